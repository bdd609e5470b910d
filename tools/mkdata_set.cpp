// The builder's resource set and its layout on disk (see mkdata.hpp).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

#include "BYTES.HPP"
#include "T12.HPP"
#include "TRLE.HPP"
#include "mkdata.hpp"

namespace mkdata {

namespace fs = std::filesystem;

// Does not return, which is why callers check and then simply carry on, and why WinSide's default
// case has no return. Files written before the call stay on disk.
void Fail(const std::string& message) {
    std::fprintf(stderr, "vrh-mkdata: %s\n", message.c_str());
    std::exit(1);
}

namespace {

constexpr uint16 kGeneration = 0xFEFE;
// The size of what Write puts in a map per resource: 1 + 4 + 2 + 4 = 11 bytes. It is also written
// to map.idx, so a change to the record must change both.
constexpr uint16 kMapRecordSize = 11;  // type, number, 2 spare bytes, offset
// x and y of 4 bytes each, three 2-byte words and a 4-byte offset: 8 + 6 + 4 = 18. MakeCels checks
// its result against this.
constexpr size_t kCelHeaderSize = 18;

// Hashes the two arrays as one run of bytes, so the split between fluff and data does not affect
// the result. Two empty arrays give the starting value.
uint64_t Fnv1a(const std::vector<uint8>& a, const std::vector<uint8>& b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto* v : {&a, &b})
        for (uint8 c : *v) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
    return h;
}

// The stored form of a resource: header flags and the bytes behind the fluff.
struct Stored {
    uint16 flags = 0;
    std::vector<uint8> bytes;
};

// The TRLE flag only records what MakeCels has already done to the data; T12 is applied here, on
// top of it, so a resource can carry both flags. Fluff is never packed and is not part of the
// result.
Stored StoreData(const Res& r) {
    Stored s;
    s.flags = r.trle ? RES_PACK_TRLE : 0;
    if (r.t12 && !r.data.empty()) {
        // The loader reads at most as many packed bytes as the data has, so
        // packing is kept only where it makes the data smaller.
        ByteWriter w;
        T12Encode(r.data.data(), r.data.size(), w);
        // Strictly smaller: data that packs to its own size is stored plain, without the T12 flag.
        if (w.size() < r.data.size()) {
            s.flags |= RES_PACK_T12;
            s.bytes = std::move(w.data());
            return s;
        }
    }
    s.bytes = r.data;
    return s;
}

// Writes two sizes, first that of the data before T12 and then that of the stored bytes; they are
// equal when the data was not packed. Neither includes the fluff, whose length has its own 16-bit
// field. The same header serves stuff files, patches and loose files.
void WriteHeader(ByteWriter& w, const Res& r, const Stored& s) {
    w.u16(s.flags);
    w.u16(0);
    w.u32(uint32(r.data.size()));
    w.u32(uint32(s.bytes.size()));
    w.u16(r.type);
    w.u16(r.cels);
    w.u16(uint16(r.fluff.size()));
    for (uint16 u : r.user) w.u16(u);
    w.u16(kGeneration);
}

// An error from creating the directory is not looked at, because opening the file then fails and
// gives false. An existing file is replaced.
bool WriteFile(const fs::path& path, const std::vector<uint8>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

bool WriteText(const fs::path& path, const std::string& text) {
    return WriteFile(path, std::vector<uint8>(text.begin(), text.end()));
}

// These words go into the place column of mkdata.lst, which ReadListing splits at blanks, so they
// must not contain any.
const char* PlaceName(Place p) {
    switch (p) {
        case Place::Stuff: return "stuff";
        case Place::Patch: return "patch";
        case Place::Loose: return "loose";
        case Place::Headerless: return "headerless";
    }
    return "?";
}

}  // namespace

Cel BlankCel(int32 x, int32 y, uint16 w, uint16 h, uint8 fill) {
    Cel c;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    // Widening w first keeps the product out of int, which 65535 * 65535 would overflow.
    c.pixels.assign(size_t(w) * h, fill);
    return c;
}

// The result is a table of one header per cel, followed by the pixel blocks in the same order. The
// blocks are built first because a header's offset depends on the encoded sizes of the cels before
// it.
std::vector<uint8> MakeCels(const std::vector<Cel>& cels, bool trle) {
    std::vector<std::vector<uint8>> blocks;
    for (const Cel& c : cels) {
        if (c.pixels.size() != size_t(c.width) * c.height) Fail("cel pixels do not fit its size");
        if (trle) {
            std::vector<uint8> block;
            if (!TRLEEncode(block, c.pixels, c.width, c.height)) Fail("cel too large for TRLE");
            blocks.push_back(std::move(block));
        } else {
            blocks.push_back(c.pixels);
        }
    }
    ByteWriter w;
    uint32 offset = 0;
    for (size_t i = 0; i < cels.size(); ++i) {
        const Cel& c = cels[i];
        w.i32(c.x);
        w.i32(c.y);
        w.u16(c.width);
        w.u16(c.height);
        w.u16(c.lastWord);
        // Counted from the end of the table, not from the start of the data. Two plain cels of 4x2
        // and 3x3 get offsets 0 and 8, and the whole is 36 + 17 = 53 bytes.
        w.u32(offset);
        offset += uint32(blocks[i].size());
    }
    for (const auto& b : blocks) w.bytes(b.data(), b.size());
    if (w.size() != cels.size() * kCelHeaderSize + offset) Fail("cel layout");
    return std::move(w.data());
}

Res ImageRes(uint8 type, uint32 number, const std::vector<Cel>& cels, bool trle) {
    Res r;
    r.type = type;
    r.number = number;
    r.cels = uint16(cels.size());
    r.trle = trle;
    r.data = MakeCels(cels, trle);
    return r;
}

// Layout: the number of entries, an (offset, id) pair for each in rising id order, then the texts,
// each closed by a zero byte. Offsets count from the first text: {1: "AB", 5: "C"} gives 0 and 3.
std::vector<uint8> MakeTextTable(const std::map<uint32, std::string>& entries) {
    ByteWriter w;
    w.u32(uint32(entries.size()));
    uint32 offset = 0;
    for (const auto& [id, text] : entries) {
        // A zero byte marks the end of a text, so one inside it would cut it short.
        if (text.find('\0') != std::string::npos) Fail("text with a NUL");
        w.u32(offset);
        w.u32(id);
        offset += uint32(text.size() + 1);
    }
    for (const auto& [id, text] : entries) {
        w.bytes(text.data(), text.size());
        w.u8(0);
    }
    return std::move(w.data());
}

DataSet::DataSet() {
    // The order matters: Write gives the first entry's map the extra name record, and map.idx
    // lists the files in this order. The flag marks the file that takes Place::Patch resources,
    // which Add checks.
    stuffs_ = {{kMainStuff, false}, {kTextStuff, false}, {kPatchStuff, true}};
}

// The gate for every resource, including the text tables made by FinishTexts. All checks stop the
// builder, so Write can rely on them: a mapped resource has a known stuff file of the right kind,
// and no type and number occurs twice except as a correction.
void DataSet::Add(Res r) {
    const std::string what = std::string(TypeInfo(r.type).symbol) + " " + std::to_string(r.number);
    bool mapped = r.place == Place::Stuff || r.place == Place::Patch;
    if (mapped) {
        // Stuff entries and map keys hold 16 bits of the number.
        if (r.number >= 65536) Fail(what + ": numbers of 65536 and more must be loose files");
        auto it = std::find_if(stuffs_.begin(), stuffs_.end(),
                               [&](const Stuff& s) { return s.name == r.stuff; });
        if (it == stuffs_.end()) Fail(what + ": no stuff file " + r.stuff);
        if (it->patch != (r.place == Place::Patch)) Fail(what + ": wrong kind of stuff file");
    }
    if (r.place == Place::Headerless && !TypeIsHeaderless(r.type))
        Fail(what + ": the type has headers");
    if (r.place == Place::Headerless && (!r.fluff.empty() || r.trle || r.cels))
        Fail(what + ": a headerless file holds only data");
    // A picture's data area starts with its cel table, and every reader of
    // the engine reads a resource's data area from its start: bytes in front
    // of a picture would be read as its first cel's header.
    if ((r.type == RT_CEL || r.type == RT_ANIM) && !r.fluff.empty())
        Fail(what + ": a picture's data area starts with its cel table, no fluff in front of it");
    // Without a header there is no flag to say that the data is packed, so it must be stored
    // plain.
    if (r.place == Place::Headerless) r.t12 = false;
    if (r.number & 0x80000000u) Fail(what + ": numbers with bit 31 are made at run time");
    // The one resource that may be given twice is a correction: a patch of
    // a resource that also lies in a normal stuff file.
    for (const Res& o : res_) {
        if (o.type != r.type || o.number != r.number) continue;
        // Two copies in different normal stuff files are still refused, and so is a third copy,
        // since it shares its place with one of the first two.
        const bool correction = (o.place == Place::Stuff && r.place == Place::Patch) ||
                                (o.place == Place::Patch && r.place == Place::Stuff);
        if (!correction) Fail(what + " is given twice");
    }
    res_.push_back(std::move(r));
}

// May be called several times for one group; the entries add up. An id that is already there stops
// the builder instead of replacing the earlier text.
void DataSet::AddTexts(uint32 group, const std::vector<TextEntry>& entries) {
    auto& g = texts_[group];
    for (const TextEntry& e : entries)
        if (!g.emplace(e.id, OwnedEntry{e.text, e.words}).second)
            Fail("text group " + std::to_string(group) + ": entry " + std::to_string(e.id) + " is given twice");
}

std::vector<uint32> DataSet::TextIds(uint32 group) const {
    std::vector<uint32> ids;
    // Uses find because operator[] would create the group, which a const method can't do. An
    // unknown group gives an empty list, and so does every group once FinishTexts has run.
    if (auto it = texts_.find(group); it != texts_.end())
        for (const auto& [id, e] : it->second) ids.push_back(id);
    return ids;
}

// Text groups count only after FinishTexts has turned them into resources; until then they are not
// in res_.
bool DataSet::Holds(uint8 type, uint32 number) const {
    for (const Res& r : res_)
        if (r.type == type && r.number == number) return true;
    return false;
}

// Turns each collected group into three resources, one per language, numbered group, group + 1 and
// group + 2. Groups therefore need to lie at least three apart: 100 and 101 would both claim 101,
// and Add would stop the builder.
void DataSet::FinishTexts() {
    for (const auto& [group, entries] : texts_) {
        TextGroup g;
        g.reserve(entries.size());
        // The entries point into the strings held by texts_, so texts_ must stay unchanged until
        // the tables of this group are made.
        for (const auto& [id, e] : entries) g.push_back(TextEntry{id, e.text.c_str(), e.words});
        for (int language = 0; language < 3; ++language) {
            Res r;
            r.type = RT_TEXT;
            r.number = group + uint32(language);
            r.data = MakeTextGroupTable(g, language);
            r.t12 = language != 0;
            r.stuff = kTextStuff;
            Add(r);
        }
    }
    // Emptied so that another call of Write does not add the same tables again, which Add would
    // refuse.
    texts_.clear();
}

bool DataSet::Write(const fs::path& dir) {
    // Must come before the pointers below are taken, since Add can make res_ move its elements.
    FinishTexts();
    // Everything in (type, number) order, whatever order the families used.
    std::vector<const Res*> all;
    for (const Res& r : res_) all.push_back(&r);
    // Sorting makes the output independent of the order of the Add calls. A correction and its
    // original compare equal and keep the order in which they were added.
    std::stable_sort(all.begin(), all.end(), [](const Res* a, const Res* b) {
        return std::tie(a->type, a->number) < std::tie(b->type, b->number);
    });

    if (!WriteText(dir / "RES_CFG.HPP", ResConfigText())) return false;

    ByteWriter index;  // map.idx
    for (const Stuff& st : stuffs_) {
        ByteWriter map, stuff;
        uint16 records = 0;
        // The first map of the list carries one 9-byte record: the stuff
        // file's name. The engine keeps such records and never reads them.
        const uint16 labels = &st == &stuffs_.front() ? 1 : 0;
        // Goes in front of the resource records, and is counted in labels, not in records.
        if (labels) map.fixedString(st.name, 9);
        for (const Res* r : all) {
            const bool here = (r->place == Place::Stuff || r->place == Place::Patch) &&
                              r->stuff == st.name;
            if (!here) continue;
            const Stored s = StoreData(*r);
            // The offset is taken before anything of this resource is written, so it points at the
            // 2-byte number in front of the header. A patch's data lies in a file of its own, so
            // its offset is 0.
            const uint32 offset = st.patch ? 0 : uint32(stuff.size());
            map.u8(r->type);
            map.u32(r->number);
            map.u16(0);
            map.u32(offset);
            ++records;
            if (st.patch) {
                ByteWriter file;
                WriteHeader(file, *r, s);
                file.bytes(r->fluff.data(), r->fluff.size());
                file.bytes(s.bytes.data(), s.bytes.size());
                // Patches and loose files share the names made by LooseName. They can't overwrite
                // each other, because Add refuses the same type and number in both places.
                if (!WriteFile(dir / LooseName(r->type, r->number), file.data())) return false;
            } else {
                stuff.u16(uint16(r->number));
                WriteHeader(stuff, *r, s);
                stuff.bytes(r->fluff.data(), r->fluff.size());
                stuff.bytes(s.bytes.data(), s.bytes.size());
            }
        }
        const std::string ext = TypeInfo(RT_STUFF).extension;
        std::string upperExt;
        // The cast matters: std::toupper is undefined for negative values, which a plain char may
        // hold.
        for (char c : ext) upperExt += char(std::toupper(uint8(c)));
        // A patch's stuff file holds nothing, but the engine only takes up
        // maps whose stuff file exists.
        if (!WriteFile(dir / (st.name + "." + upperExt), stuff.data())) return false;
        if (!WriteFile(dir / (st.name + ".MAP"), map.data())) return false;
        // One entry of map.idx, 18 bytes per stuff file: the name, the record size, the two record
        // counts and three single-byte flags.
        index.fixedString(st.name, 9);
        index.u16(kMapRecordSize);
        index.u16(records);
        index.u16(labels);
        index.u8(0);  // read the 9-byte records
        index.u8(0);  // not compact
        index.u8(st.patch ? 1 : 0);
    }
    if (!WriteFile(dir / "map.idx", index.data())) return false;

    for (const Res* r : all) {
        if (r->place != Place::Loose && r->place != Place::Headerless) continue;
        ByteWriter file;
        if (r->place == Place::Loose) {
            const Stored s = StoreData(*r);
            WriteHeader(file, *r, s);
            file.bytes(r->fluff.data(), r->fluff.size());
            file.bytes(s.bytes.data(), s.bytes.size());
        } else {
            // A headerless file is the data alone; Add has made sure that there is no fluff, TRLE
            // or cel count to lose.
            file.bytes(r->data.data(), r->data.size());
        }
        if (!WriteFile(dir / LooseName(r->type, r->number), file.data())) return false;
    }

    // The listing of what the loader must give back. A resource listed in a
    // patch map shadows its copy in a normal stuff file: only the patch is
    // listed.
    std::set<std::pair<uint8, uint32>> patched;
    for (const Res* r : all)
        if (r->place == Place::Patch) patched.insert({r->type, r->number});
    std::string list = "# type number bytes fnv1a64 place form\n";
    for (const Res* r : all) {
        if (r->place == Place::Stuff && patched.count({r->type, r->number})) continue;
        // Needed here only for the flags, which tell whether T12 was kept for this resource.
        // StoreData gives the same answer as when the file was written.
        const Stored s = r->place == Place::Headerless ? Stored{0, r->data} : StoreData(*r);
        std::string form = T12_IsPacked(s.flags) ? "t12" : "raw";
        if (r->trle) form += "+trle";
        if (r->place == Place::Headerless) form = "headerless";
        char line[160];
        std::snprintf(line, sizeof line, "%u %u %zu %016llx %s%s%s %s\n", unsigned(r->type),
                      unsigned(r->number), r->fluff.size() + r->data.size(),
                      static_cast<unsigned long long>(Fnv1a(r->fluff, r->data)),
                      PlaceName(r->place), r->place == Place::Stuff ? ":" : "",
                      r->place == Place::Stuff ? r->stuff.c_str() : "", form.c_str());
        list += line;
    }
    return WriteText(dir / "mkdata.lst", list);
}

// Reads back what Write puts into mkdata.lst. If the file can't be opened, out is left as it was;
// if a line is malformed, the result is false and out holds the entries before it.
bool ReadListing(const std::string& path, std::vector<ListedResource>* out) {
    std::ifstream in(path);
    if (!in) return false;
    out->clear();
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        ListedResource r;
        // Six words parted by blanks; the place of a stuff resource, such as "stuff:" with the
        // file's name, is read as one word. A line with fewer words fails the check below.
        w >> r.type >> r.number >> r.bytes >> r.hash >> r.place >> r.form;
        if (!w) return false;
        r.line = line;
        out->push_back(std::move(r));
    }
    return true;
}

}  // namespace mkdata
