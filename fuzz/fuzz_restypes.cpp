// A hostile resource type table ("RES_CFG.HPP", read from the data
// directory at start-up) as the resource manager uses it: a data directory
// holding the sample data's stuff files and loose files gets the input as
// its type table; the manager starts on it and then names the loose and
// stuff files of every type, the save slots, finds and loads (quietly) the
// resources the program loads first, and tests every type's flags. A table
// that the manager ends the program on by design ("Can't find res_cfg." when
// the file ends within its first lines, "Res Path is too long" for a type
// whose names can reach 80 characters) is passed over; on any other the
// program goes on.
//
// Input: the type table's text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "APIRES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "SAVEMGR.HPP"
#include "SCONFIG.HPP"
#include "fuzz_support.hpp"
#include "os_linux.hpp"
#include "file_linux.hpp"

using namespace vrhfuzz;

namespace {

// What the program loads first, and a few of the battle's.
struct Wanted {
    uint8 type;
    int32 number;
} const kWanted[] = {{RES_ANIM, 9000}, {RES_FONT, 9050}, {RES_PALETTE, 9100}, {RES_TEXT, 1100},
                     {RES_MAP, 9110},  {RES_WORLD, 9100}, {RES_SOUND, 7226}, {RES_CEL, 8805},
                     {RES_MOVIE, 15},  {RES_MOVIE_SCRIPT, 15}};

// Whether every name the table can make fits: a directory entry, its "/",
// a number of ten digits or a stuff file's base of eight characters, ".",
// the extension.
bool NamesFit() {
    ConfigTable t(0, 0, 0);
    if (!t.OpenFile("res_cfg.hpp", 2, 26, 10)) return false;
    for (int type = 0; type < RES_TYPES; ++type) {
        char ext[CONFIG_CELL], dirs[CONFIG_CELL];
        if (!t.GetCell(ext, type, 2) || !t.GetCell(dirs, type, 3)) continue;
        size_t longest = 0;
        for (const char* p = dirs;;) {
            const char* end = std::strchr(p, ';');
            longest = std::max(longest, end ? size_t(end - p) : std::strlen(p));
            if (!end) break;
            p = end + 1;
        }
        if (longest + 1 + 10 + 1 + std::strlen(ext) >= RES_PATH_MAX) return false;
    }
    return true;
}

void Use(ResourceMgr& mgr) {
    char name[RES_STUFF_PATH];
    for (int t = 0; t <= 255; t += t < RES_TYPES + 1 ? 1 : 50) {
        const uint8 type = uint8(t);
        for (int dir = 0; dir < 8 && mgr.LooseFileName(name, type, 123456789, dir); ++dir)
            Check(std::strlen(name) < RES_PATH_MAX, "a loose name longer than its buffer");
        for (int dir = 0; dir < 8 && mgr.StuffFileName(name, type, "MAIN", dir); ++dir)
            Check(std::strlen(name) < RES_PATH_MAX, "a stuff name longer than its buffer");
        for (const char* flag : {"H", "G", "", "$"}) (void)mgr.TypeHasFlag(type, flag);
    }
    char slot[SAVE_NAME_MAX];
    for (int i = 0; i < 4 && gSaveMgr.SlotName(slot, sizeof slot, 3, i); ++i)
        Check(std::strlen(slot) < sizeof slot, "a slot name longer than its buffer");
    for (const Wanted& w : kWanted) {
        (void)mgr.Holds(w.type, w.number);
        const grip g = mgr.Load(w.type, w.number, nullptr, true);
        if (!g) continue;
        Resource* r = AFindObject<Resource>(g);
        Check(r && r->Type() == w.type && r->Number() == w.number, "a load gave another resource");
        Check(AGetGripSize(g) == RES_HEADER_BYTES + r->Size(), "a resource larger than its grip");
    }
    mgr.PurgeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        EnterDataCopy("restypes");
        ResourceMgr::SetRetryDelayForTest(0);
        OsSetSleeper([](uint32) {});
        return true;
    }();
    (void)started;
    if (size > 8192) return 0;
    PutFile("RES_CFG.HPP", data, size);
    OsClearNameCache();
    if (!NamesFit()) return 0;
    ResourceMgr* mgr = new (NewSystem) ResourceMgr;
    Use(*mgr);
    delete mgr;
    return 0;
}
