/*
 * Writes resource files byte by byte into a scratch directory and checks what the resource manager
 * makes of them. A StoredRes becomes header, fluff and stored bytes, which go into a stuff file or
 * a loose file. Stuff and TypeRow also gather index entries and table rows in memory, and Finish
 * writes those out, so it has to come after the last of them. Poke and Truncate then change files
 * that already exist.
 */
#include "res_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "SOUNDMGR.HPP"
#include "T12.HPP"
#include "mkdata.hpp"
#include "mkdata_sounds.hpp"

namespace fs = std::filesystem;

namespace vrhtest {

StoredRes Plain(uint8 type, uint32 number, std::vector<uint8> data) {
    StoredRes r;
    r.type = type;
    r.number = number;
    // The size is read before the move on the next line empties data.
    r.dataSize = uint32(data.size());
    r.stored = std::move(data);
    return r;
}

StoredRes Packed(uint8 type, uint32 number, const std::vector<uint8>& data) {
    StoredRes r;
    r.type = type;
    r.number = number;
    r.flags = RES_PACK_T12;
    r.dataSize = uint32(data.size());
    ByteWriter w;
    T12Encode(data.data(), data.size(), w);
    r.stored = w.data();
    return r;
}

std::vector<uint8> Pattern(size_t n, uint8 seed) {
    std::vector<uint8> v(n);
    // The base value steps every 7 bytes and every fifth byte is 40 higher: with seed 1, byte 10
    // is 1 + 1 + 40 = 42.
    for (size_t i = 0; i < n; ++i) v[i] = uint8(seed + (i / 7) % 13 + (i % 5 == 0 ? 40 : 0));
    return v;
}

// The header is 26 bytes long. Its stored size and fluff size come from the vectors, while the
// data size, mark and type can be set to disagree with the contents.
std::vector<uint8> HeaderBytes(const StoredRes& r) {
    ByteWriter w;
    w.u16(r.flags);
    w.u16(0);
    w.u32(r.dataSize);
    w.u32(uint32(r.stored.size()));
    w.u16(r.headerType == 0xFFFF ? r.type : r.headerType);
    w.u16(r.cels);
    w.u16(uint16(r.fluff.size()));
    for (uint16 u : r.user) w.u16(u);
    w.u16(r.mark);
    return w.data();
}

std::vector<uint8> LooseBytes(const StoredRes& r) {
    std::vector<uint8> b = HeaderBytes(r);
    b.insert(b.end(), r.fluff.begin(), r.fluff.end());
    b.insert(b.end(), r.stored.begin(), r.stored.end());
    return b;
}

ResDir::ResDir() {
    cwd_ = std::make_unique<CwdGuard>(dir_.path());
    std::istringstream in(mkdata::ResConfigText());
    std::string line;
    while (std::getline(in, line)) rows_.push_back(line);
}

// Leaves the scratch directory before dir_ is destroyed.
ResDir::~ResDir() { cwd_.reset(); }

void ResDir::Raw(const std::string& relative, const std::vector<uint8>& bytes) {
    fs::path p = dir_.path() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// With patch set, the entries become loose files, the stuff file stays empty and all map offsets
// are 0.
void ResDir::Stuff(const std::string& name, const std::vector<StoredRes>& entries, bool patch) {
    ByteWriter stuff, map;
    Index idx{name, uint16(entries.size()), patch, {}};
    std::vector<std::pair<uint32, uint32>> keys;  // key, offset
    for (const StoredRes& r : entries) {
        const uint32 offset = patch ? 0 : uint32(stuff.size());
        idx.offsets.push_back(stuff.size());
        // The type sits above the 16-bit number, so type 2, number 5 gives 0x20005 and the map
        // sorts by type first. Entries with equal keys sort by offset, which keeps them in stored
        // order.
        keys.push_back({(uint32(r.type) << 16) | r.number, offset});
        if (patch) {
            Loose(r);
        } else {
            // The number goes in front of the header, so an entry's offset points at this word and
            // its header starts 2 bytes later.
            stuff.u16(uint16(r.number));
            std::vector<uint8> b = LooseBytes(r);
            stuff.bytes(b.data(), b.size());
        }
    }
    std::sort(keys.begin(), keys.end());
    for (auto [key, offset] : keys) {
        // A map row takes 1 + 4 + 2 + 4 = 11 bytes.
        map.u8(uint8(key >> 16));
        map.u32(key & 0xFFFF);
        map.u16(0);
        map.u32(offset);
    }
    Raw(name + ".stf", stuff.data());  // empty for a patch, which must exist all the same
    Raw(name + ".map", map.data());
    index_.push_back(idx);
}

void ResDir::Loose(const StoredRes& r, const std::string& name) {
    Raw(name.empty() ? mkdata::LooseName(r.type, r.number) : name, LooseBytes(r));
}

// Type 0 has its row at the third line of the table, hence the 2. The change reaches the disk with
// Finish.
void ResDir::TypeRow(int type, const std::string& line) { rows_[size_t(type) + 2] = "#define " + line; }

void ResDir::Finish() {
    ByteWriter w;
    for (const Index& i : index_) {
        w.fixedString(i.name, 9);
        w.u16(11);
        w.u16(i.count);
        w.u16(0);
        w.u8(0);
        w.u8(0);
        w.u8(i.patch ? 1 : 0);
    }
    Raw("map.idx", w.data());
    std::string cfg;
    for (const auto& r : rows_) cfg += r + "\n";
    Raw("RES_CFG.HPP", std::vector<uint8>(cfg.begin(), cfg.end()));
}

void ResDir::Poke(const std::string& relative, size_t offset, const std::vector<uint8>& bytes) {
    // Opening for both reading and writing keeps the other bytes; writing alone would empty the
    // file. The file must exist.
    std::fstream f(dir_.path() / relative, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void ResDir::Truncate(const std::string& relative, size_t length) {
    fs::resize_file(dir_.path() / relative, length);
}

// An unknown name gives 0, which is also the offset of a first entry; an index past the end
// throws.
size_t ResDir::EntryOffset(const std::string& name, size_t i) const {
    for (const Index& x : index_)
        if (x.name == name) return x.offsets.at(i);
    return 0;
}

ResMgrHolder::ResMgrHolder() : mgr_(new (NewSystem) ResourceMgr) {}

ResMgrHolder::~ResMgrHolder() { delete mgr_; }

std::vector<int16> BuilderSoundSamples(uint32 number) {
    for (const auto& s : mkdata::SampleSounds()) {
        if (s.number != number) continue;
        const std::vector<uint8> file = mkdata::SampleSoundFile(s);
        WaveData w;
        EXPECT_EQ(WaveFind(file.data(), file.size(), &w), WaveStatus::Ok) << number;
        int frames = 0;
        int16* p = WaveToMono16(w, &frames);
        // The samples are copied out because the buffer has to be released with std::free.
        std::vector<int16> v(p, p + frames);
        std::free(p);
        return v;
    }
    ADD_FAILURE() << "no sound " << number;
    return {};
}

std::vector<uint8> ResBytes(grip g) {
    Resource* r = static_cast<Resource*>(ADeref(g));
    return std::vector<uint8>(r->Data(), r->Data() + r->Size());
}

void ExpectFoundAsListed() {
    std::map<std::pair<int, int32>, grip> first;
    // Positions count from 1 up to and including LoadedCount().
    for (uint16 pos = 1; pos <= gResMgr->LoadedCount(); ++pos) {
        const grip g = gResMgr->LoadedAt(pos);
        const Resource* r = AObject<Resource>(g);
        // try_emplace leaves an existing key alone, so a later duplicate does not replace the
        // first grip.
        first.try_emplace({r->Type(), r->Number()}, g);
    }
    for (const auto& [key, g] : first)
        EXPECT_EQ(gResMgr->Find(uint8(key.first), key.second, false), g)
            << "type " << key.first << " number " << key.second;
}

}  // namespace vrhtest
