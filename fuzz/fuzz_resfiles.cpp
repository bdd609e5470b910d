// Start-up's reading of "map.idx" and the maps it lists, and loads from
// every kind of resource file: stuff files (several, with labels and patch
// maps), loose files, headerless files and the loose files patch maps name.
//
// Input: a flag byte (1: loose files first, as "-HACKRES" asks), then a set
// of files (see FileSet) written into a data directory whose type table is
// the sample data's. Start-up either refuses the stuff files with a message
// that names what is at fault, or takes them; then every resource a map
// lists (and a number either side of it) and every file that is a loose file
// of some type is loaded quietly: a load gives 0 or a resource of its type
// and number whose bytes all lie in its grip.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include "APIRES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "file_linux.hpp"
#include "fuzz_support.hpp"
#include "os_linux.hpp"

using namespace vrhfuzz;
namespace fs = std::filesystem;

namespace {

volatile uint32 gSink;

void LoadAndTouch(ResourceMgr& mgr, uint8 type, int32 number) {
    if (number < 0) return;
    const grip g = mgr.Load(type, number, nullptr, true);
    if (!g) return;
    Resource* r = static_cast<Resource*>(ADeref(g));
    Check(r->Type() == type && r->Number() == number, "a load gave another resource");
    Check(AGetGripSize(g) == RES_HEADER_BYTES + r->Size(), "a resource larger than its grip");
    uint32 sum = 0;
    const uint8* p = r->Data();
    for (uint32 i = 0; i < r->Size(); ++i) sum += p[i];
    gSink = sum;
    Check(mgr.Load(type, number, nullptr, true) == g, "a second load gave another grip");
    Check(mgr.Exists(type, number), "a loaded resource does not exist");
}

bool Named(const std::string& name, const char* what) { return strcasecmp(name.c_str(), what) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = EnterScratch("resfiles");
        const std::vector<uint8> types = GetFile(DataDir() + "/RES_CFG.HPP");
        Check(!types.empty(), "the sample data's type table is missing");
        PutFile("RES_CFG.HPP", types.data(), types.size());
        ResourceMgr::SetRetryDelayForTest(0);
        OsSetSleeper([](uint32) {});
        return d;
    }();
    if (size > (1u << 20)) return 0;

    // The previous input's files go.
    for (const std::string& f : ListFiles(dir))
        if (f != "RES_CFG.HPP") fs::remove(fs::path(dir) / f);
    OsClearNameCache();

    Input in(data, size);
    const uint8 flags = in.u8();
    const FileSet set = FileSet::Read(in);
    const FileSet::File* index = nullptr;
    for (const FileSet::File& f : set.files) {
        if (Named(f.name, "RES_CFG.HPP")) continue;
        if (Named(f.name, "map.idx")) {
            index = &f;
            continue;
        }
        PutFile(f.name, f.bytes.data(), f.bytes.size());
    }

    // A manager without stuff files checks the list as start-up reads it.
    ResourceMgr* mgr = new (NewSystem) ResourceMgr;
    if (index) PutFile("map.idx", index->bytes.data(), index->bytes.size());
    std::string fault;
    const bool usable = mgr->CheckStuffFiles(&fault);
    Check(mgr->StuffCount() == 0, "a check kept stuff files");
    delete mgr;
    if (!usable) {
        bool known = false;
        for (const char* start : {"Too many stuff files", "Can't open map file: ", "Bad map file: ",
                                  "Stuff file is cut short: "})
            known = known || fault.rfind(start, 0) == 0;
        Check(known, "start-up refused the stuff files without saying why");
        return 0;
    }

    // Start-up takes them now; every resource is then loaded quietly.
    mgr = new (NewSystem) ResourceMgr;
    mgr->SetStuffFirst(!(flags & 1));
    for (uint16 s = 0; s < mgr->StuffCount(); ++s) {
        for (uint16 k = 0; k < mgr->StuffEntry(s).recordCount && k < 256; ++k) {
            MapRecord m;
            Check(mgr->ReadMapRecord(s, k, &m), "a map record start-up took cannot be read");
            Check(mgr->Exists(m.type, int32(m.number)), "a listed resource does not exist");
            for (int32 n : {int32(m.number), int32(m.number) + 1, int32(m.number) - 1})
                LoadAndTouch(*mgr, m.type, n);
        }
    }
    for (const FileSet::File& f : set.files) {
        // "dir/N.ext": the loose file of every type whose name it is.
        const size_t slash = f.name.rfind('/'), dot = f.name.rfind('.');
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        if (dot == std::string::npos || dot <= from || dot - from > 9) continue;
        const std::string digits = f.name.substr(from, dot - from);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int32 number = int32(std::stoul(digits));
        char name[RES_PATH_MAX];
        for (uint8 t = 0; t < RES_TYPES; ++t)
            if (mgr->LooseFileName(name, t, number, 0) && Named(f.name, name)) LoadAndTouch(*mgr, t, number);
    }
    mgr->PurgeAll();
    delete mgr;
    return 0;
}
