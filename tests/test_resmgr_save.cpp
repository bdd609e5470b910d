// The resource manager's state through a saved game: restored in a fresh
// process, and kept as it was when a restore fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "SAVEMGR.HPP"
#include "file_linux.hpp"
#include "res_fixture.hpp"
#include "run_program.hpp"

using namespace vrhtest;
namespace fs = std::filesystem;

namespace {

// One loaded resource as a line of text: grip, type, number, locks, flags,
// size and the data's bytes summed with their positions.
std::string Describe() {
    std::ostringstream out;
    for (uint16 pos = 1; pos <= gResMgr->LoadedCount(); ++pos) {
        grip g = gResMgr->LoadedAt(pos);
        Resource* r = static_cast<Resource*>(ADeref(g));
        uint64_t sum = 0;
        for (uint32 i = 0; i < r->Size(); ++i) sum += uint64_t(r->Data()[i]) * (i + 1);
        // Each is the live object at its own grip, as a loaded one is.
        const bool own = AFindObject<Resource>(g) == r && r->OwnGrip() == g;
        out << g << ' ' << int(r->Type()) << ' ' << r->Number() << ' ' << r->LockCount() << ' '
            << r->Flags() << ' ' << r->Size() << ' ' << r->CelCount() << ' ' << sum
            << (own ? "" : " not its own object") << '\n';
    }
    return out.str();
}

void MakeData(ResDir& d) {
    d.TypeRow(6, "RES_Z 6 r06 misc/;$ S");
    d.Stuff("MAIN", {Plain(5, 1, Pattern(768, 1)), Plain(5, 2, Pattern(768, 2)),
                     Packed(8, 100, Pattern(900, 3)), Plain(6, 1, {5, 6, 7}),
                     Plain(5, 3, Pattern(100, 4))});
    d.Finish();
}

// The running state the save carries: a locked file resource (twice), an
// unlocked one (not carried), a dynamic cel, a resource saved whole.
void MakeState() {
    grip p1 = ALoad(5, 1, false);
    gResMgr->Lock(p1);
    gResMgr->Lock(p1);
    ALoad(5, 2, false);
    gResMgr->Lock(ALoad(8, 100, false));
    ACreateCel(nullptr, 1, 2, 6, 3, 99, 4);
    ALoad(6, 1, false);
}

// The state without the unlocked file resource, which a save does not keep.
std::string Expected() {
    std::istringstream in(Describe());
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        int g, type, number, locks, flags;
        w >> g >> type >> number >> locks >> flags;
        if (type == 5 && number == 2) continue;
        out += line + "\n";
    }
    return out;
}

// Sorted by grip: a restore adds the resources in the order of the file.
std::string Sorted(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back({std::atoi(line.c_str()), line});
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& [g, l] : lines) out += l + "\n";
    return out;
}

// Without the stamps (they are new after a restore) the descriptions compare.
TEST(ResSaveChild, RestoresInAFreshProcess) {
    const char* dir = std::getenv("VRH_RES_CHILD");
    if (!dir) GTEST_SKIP() << "run by ResSave.RestoresInAFreshProcess";
    CwdGuard cwd(dir);
    ResMgrHolder mgr;
    // Something else loaded first, so the grips of this run differ.
    ALoad(5, 3, false);
    for (int i = 0; i < 5; ++i) AAlloc(100);
    ASSERT_EQ(gSaveMgr.Load(4, 0, 0, 0), SAVE_OK);
    std::ifstream f(fs::path(dir) / "expect.txt");
    std::stringstream want;
    want << f.rdbuf();
    EXPECT_EQ(Sorted(Describe()), Sorted(want.str()));
    // Restored resources work as loaded ones: a squib-free check of a lookup.
    EXPECT_NE(AFindRes(5, 1, false), 0);
    EXPECT_EQ(AFindRes(5, 2, false), 0);
}

TEST(ResSave, RestoresInAFreshProcess) {
    ResDir d;
    MakeData(d);
    EnvGuard env;
    env.Set("APPDATA", (d.path() / "appdata").string());
    OsForgetSaveDir();
    std::string expect;
    {
        ResMgrHolder mgr;
        MakeState();
        expect = Expected();
        ASSERT_EQ(gSaveMgr.Save(4, 1, 2, 3, "resources"), SAVE_OK);
    }
    OsForgetSaveDir();
    std::ofstream(d.path() / "expect.txt") << expect;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult res = RunProgram(self, {self, "--gtest_filter=ResSaveChild.*"},
                                   {{"VRH_RES_CHILD", d.path().string()},
                                    {"APPDATA", (d.path() / "appdata").string()}});
    EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
    EXPECT_NE(res.out.find("[  PASSED  ] 1 test"), std::string::npos) << res.out;
}

// The records of resources saved whole carry no address: the 8 bytes where
// the object keeps its class link are 0 in the file, and the running object
// keeps its link.
TEST(ResSave, WholeResourcesCarryNoAddress) {
    ResDir d;
    MakeData(d);
    EnvGuard env;
    env.Set("APPDATA", (d.path() / "appdata").string());
    OsForgetSaveDir();
    ResMgrHolder mgr;
    MakeState();
    ASSERT_EQ(gSaveMgr.Save(6, 1, 2, 3, "links"), SAVE_OK);
    std::ifstream in(d.path() / "appdata" / "Varnhold" / "6.sav", std::ios::binary);
    const std::vector<uint8> b((std::istreambuf_iterator<char>(in)), {});
    ByteReader r(b);
    r.skip(6);
    r.skip(r.u32() + 4);  // the description, the layout word
    int whole = 0;
    for (uint32 tag = r.u32(); r.ok() && tag != RES_SAVE_END; tag = r.u32()) {
        if (tag == 2) {
            r.skip(RES_IMAGE_BYTES);
            continue;
        }
        ASSERT_EQ(tag, 1u);
        const grip g = grip(r.u32());
        r.skip(1 + 44 + 8);
        const uint32 size = r.u32();
        r.skip(4);
        const uint8* data = r.view(size);
        ASSERT_TRUE(r.ok());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0) << "g" << g << " byte " << i;
        EXPECT_EQ(AObject<Resource>(g)->OwnGrip(), g);
        ++whole;
    }
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(whole, 2) << "the dynamic cel and the resource of type 6";
    OsForgetSaveDir();
}

TEST(ResSave, AFailedRestoreLeavesTheResourcesAsTheyWere) {
    ResDir d;
    MakeData(d);
    EnvGuard env;
    env.Set("APPDATA", (d.path() / "appdata").string());
    OsForgetSaveDir();
    ResMgrHolder mgr;
    MakeState();
    ASSERT_EQ(gSaveMgr.Save(5, 1, 2, 3, "resources"), SAVE_OK);
    const fs::path file = d.path() / "appdata" / "Varnhold" / "5.sav";
    ASSERT_TRUE(fs::exists(file));
    const auto length = fs::file_size(file);

    // The state changes after the save; each damaged file must leave this.
    gResMgr->Unlock(AFindRes(5, 1, false), true);
    ALoad(5, 3, false);
    const std::string before = Describe();
    struct Case {
        const char* what;
        uintmax_t cut;
    };
    // The memory manager's list is last: cutting its end fails after the
    // resource manager has read; cutting inside the resource records fails
    // in its own read.
    for (uintmax_t cut : {length - 2, length / 2, uintmax_t(40)}) {
        SCOPED_TRACE(cut);
        fs::copy_file(file, d.path() / "keep.sav", fs::copy_options::overwrite_existing);
        fs::resize_file(file, cut);
        EXPECT_NE(gSaveMgr.Load(5, 0, 0, 0), SAVE_OK);
        EXPECT_EQ(Describe(), before);
        ExpectFoundAsListed();
        fs::copy_file(d.path() / "keep.sav", file, fs::copy_options::overwrite_existing);
    }
    // The whole file restores.
    EXPECT_EQ(gSaveMgr.Load(5, 0, 0, 0), SAVE_OK) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(AFindRes(5, 3, false), 0);
    EXPECT_EQ(static_cast<Resource*>(ADeref(AFindRes(5, 1, false)))->LockCount(), 2);
    ExpectFoundAsListed();
    OsForgetSaveDir();
}

// A damaged saved game that carries one resource twice, under two grips:
// refused, the state as it was; or restored with both listed, where a
// look-up finds the first, and the second once the first is gone.
TEST(ResSave, AResourceCarriedTwiceIsFoundInListOrder) {
    ResDir d;
    MakeData(d);
    EnvGuard env;
    env.Set("APPDATA", (d.path() / "appdata").string());
    OsForgetSaveDir();
    ResMgrHolder mgr;
    MakeState();
    ASSERT_EQ(gSaveMgr.Save(7, 1, 2, 3, "twice"), SAVE_OK);
    const fs::path file = d.path() / "appdata" / "Varnhold" / "7.sav";
    std::vector<uint8> b;
    {
        std::ifstream in(file, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The record of the resource of type 6 (saved whole), copied behind
    // itself under a grip number nothing uses.
    ByteReader r(b);
    r.skip(6);
    r.skip(r.u32() + 4);
    size_t start = 0, end = 0;
    for (uint32 tag = r.u32(); r.ok() && tag != RES_SAVE_END && !end; tag = r.u32()) {
        const size_t at = r.pos() - 4;
        if (tag == 2) {
            r.skip(RES_IMAGE_BYTES);
            continue;
        }
        const grip g = grip(r.u32());
        r.skip(1 + 44 + 8);
        const uint32 size = r.u32();
        r.skip(4 + size);
        if (AObject<Resource>(g)->Type() == 6) start = at, end = r.pos();
    }
    ASSERT_TRUE(r.ok() && end > start);
    std::vector<uint8> copy(b.begin() + long(start), b.begin() + long(end));
    copy[4] = uint8(2990 & 0xFF);
    copy[5] = uint8(2990 >> 8);
    copy[6] = copy[7] = 0;
    b.insert(b.begin() + long(end), copy.begin(), copy.end());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    const std::string before = Describe();
    if (gSaveMgr.Load(7, 0, 0, 0) != SAVE_OK) {
        EXPECT_EQ(Describe(), before);
        ExpectFoundAsListed();
    } else {
        ExpectFoundAsListed();
        const grip first = AFindRes(6, 1, false);
        ASSERT_NE(first, 0);
        mgr->Release(first, true);
        const grip second = AFindRes(6, 1, false);
        EXPECT_NE(second, 0);
        EXPECT_NE(second, first);
        ExpectFoundAsListed();
        mgr->Release(second, true);
        EXPECT_EQ(AFindRes(6, 1, false), 0);
    }
    OsForgetSaveDir();
}

}  // namespace
