// Text tables: a table of any bytes, looked up through the text-table handle
// in each language base by the ids its own entries give and by ids from the
// input. A lookup finds nothing or a terminated text inside the table.
//
// Input: u8 language base (0 to 2), u8 count n, n u32 ids, then the table's
// bytes (stored plain behind a header, as a loose text-table file).
#include <cstdint>
#include <cstring>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "RESMGR.HPP"
#include "TEXT.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ResourceMgr* mgr = [] {
        EnterScratch("text");
        const std::vector<uint8> types = GetFile(DataDir() + "/RES_CFG.HPP");
        Check(!types.empty(), "the sample data's type table is missing");
        PutFile("RES_CFG.HPP", types.data(), types.size());
        return new (NewSystem) ResourceMgr;
    }();
    if (size > (1u << 20)) return 0;
    Input in(data, size);
    const int32 base = in.u8() % 3;
    std::vector<uint32> ids(in.u8());
    for (uint32& id : ids) id = in.u32();
    const std::vector<uint8> table = in.rest();

    // The table as the loose file of text table 1000 + base.
    const std::vector<uint8> file = LooseResourceFile(RES_TEXT, table);
    char name[RES_PATH_MAX];
    Check(mgr->LooseFileName(name, RES_TEXT, 1000 + base, 0), "no loose name for text tables");
    PutFile(name, file.data(), file.size());

    // The ids of the first entries, as the table gives them, and their neighbours.
    ByteReader r(table.data(), table.size());
    const uint32 n = r.u32();
    for (uint32 k = 0; k < n && k < 32 && r.ok(); ++k) {
        r.u32();
        const uint32 id = r.u32();
        if (r.ok()) ids.insert(ids.end(), {id, id + 1, id - 1});
    }
    SquibRes::SetBase(base);
    SquibRes* texts = new SquibRes;
    for (uint32 id : ids) {
        const char* text = texts->GetSquib(1000, id, true);
        if (!text) continue;
        const grip g = AFindRes(RES_TEXT, 1000 + base, false);
        Check(g != 0, "a text from a table that is not loaded");
        const uint8* start = AGetResData(g);
        const uint32 bytes = static_cast<Resource*>(ADeref(g))->Size();
        const uint8* t = reinterpret_cast<const uint8*>(text);
        Check(t >= start && t < start + bytes, "a text outside its table");
        Check(std::memchr(t, 0, size_t(start + bytes - t)) != nullptr, "a text without its end inside the table");
    }
    delete texts;
    mgr->PurgeAll();
    SquibRes::SetBase(0);
    return 0;
}
