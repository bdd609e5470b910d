// Loading from a stuff file and its index. The input is split into a map
// (first byte: the record count) and the stuff file (the rest); the map's
// records are checked as start-up checks them, then every record and a few
// numbers around them are loaded quietly, and the cels of pictures are
// unpacked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "T12.HPP"
#include "TRLE.HPP"
#include "fuzz_support.hpp"

namespace {

void Put(const std::string& name, const uint8_t* p, size_t n) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(p), std::streamsize(n));
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // A scratch directory of the run, removed when the run ends.
    vrhfuzz::EnterScratch("resload");
    // Types 0 to 24, each with its own directory; stuff files in the data
    // directory itself.
    std::string cfg = "// types\n// #define name type extension directories flags\n";
    for (int t = 0; t < 25; ++t)
        cfg += "#define RES_T" + std::to_string(t) + " " + std::to_string(t) + " r" +
               std::to_string(t) + (t == 20 ? " ;$" : " d" + std::to_string(t) + "/;$") +
               (t == 4 ? " H" : "") + "\n";
    Put("RES_CFG.HPP", reinterpret_cast<const uint8_t*>(cfg.data()), cfg.size());
    ResourceMgr::SetRetryDelayForTest(0);
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 1 || size > (1u << 20)) return 0;
    const uint16 count = data[0];
    const size_t mapBytes = std::min(size - 1, size_t(count) * MAP_RECORD_MIN);
    const uint8_t* map = data + 1;
    const uint8_t* stuff = map + mapBytes;
    const size_t stuffBytes = size - 1 - mapBytes;

    StuffFileEntry e{};
    std::snprintf(e.name, sizeof e.name, "FUZ");
    e.recordSize = uint16(MAP_RECORD_MIN);
    e.recordCount = uint16(mapBytes / MAP_RECORD_MIN);
    // A map that start-up would refuse stops the program there; this checks
    // the same rule and goes no further.
    if (!ResMapIsSound(e, map, mapBytes, stuffBytes)) return 0;

    ByteWriter idx;
    idx.fixedString("FUZ", 9);
    idx.u16(e.recordSize);
    idx.u16(e.recordCount);
    idx.u16(0);
    idx.u8(0);
    idx.u8(0);
    idx.u8(0);
    Put("map.idx", idx.data().data(), idx.size());
    Put("FUZ.map", map, mapBytes);
    Put("FUZ.r20", stuff, stuffBytes);

    ResourceMgr* mgr = new (NewSystem) ResourceMgr;
    for (uint16 k = 0; k < e.recordCount; ++k) {
        MapRecord m;
        Check(mgr->ReadMapRecord(0, k, &m));
        for (uint32 n : {m.number, m.number + 1}) {
            grip g = mgr->Load(m.type, int32(n), nullptr, true);
            if (!g) continue;
            Resource* r = static_cast<Resource*>(ADeref(g));
            Check(r->Type() == m.type && AGetGripSize(g) == RES_HEADER_BYTES + r->Size());
            if (r->Type() > RES_ANIM) continue;
            // Every cel the resource claims, unpacked within its bytes.
            for (uint32 c = 1; c <= r->CelCount() && c <= 64; ++c) {
                const uint8* h = r->GetCel(int(c));
                if (!h) break;
                const CelHeader ch = ReadCelHeader(h);
                const uint64_t start = uint64_t(r->CelCount()) * CEL_HEADER_BYTES + ch.pixelOffset;
                const uint64_t pixels = uint64_t(ch.width) * ch.height;
                if (start > r->Size() || pixels > (1u << 20)) continue;
                std::vector<uint8> out(static_cast<size_t>(pixels));
                if (r->Packing() & RES_PACK_TRLE)
                    TRLEDecodeCel(r->Data() + start, r->Size() - size_t(start), out.data(), out.size(),
                                  ch.width, ch.height);
            }
        }
    }
    mgr->PurgeAll();
    delete mgr;
    return 0;
}
