// The save service: the registry, saved-game files, restores that fail
// without changing the game, saves that fail without losing the old file,
// the listing and the header reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "SAVEMGR.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;

namespace {

using vrhtest::CwdGuard;
using vrhtest::EnvGuard;
using vrhtest::ReadWholeFile;
using vrhtest::ScratchDir;

// ---------------------------------------------------------------------------
// Two subsystems with state outside grips, and a way to make them fail.

// One failure of one callback in one mode: the next call that matches fails
// and the fault is gone.
struct Fault {
    int who = 0;        // 1 Clock, 2 Queue, 0 none
    uint16 mode = 0;
};
Fault gFault;
bool Faults(int who, uint16 mode) {
    if (gFault.who != who || gFault.mode != mode) return false;
    gFault = {};
    return true;
}
std::vector<std::pair<int, uint16>> gCalls;  // (who, mode) in calling order

// A clock that saves and restores pause like the game clock: a begin mode
// pauses it, an end mode lets it go on; its value travels in saves.
struct ClockState {
    uint32 value = 0;
    int paused = 0;
} gClock;

// A mode that fails does nothing.
int ClockCallback(uint16 mode, FILE* f) {
    gCalls.emplace_back(1, mode);
    if (Faults(1, mode)) return 0x101;  // the low byte is tested
    if (mode == SAVE_BEGIN || mode == RESTORE_BEGIN) ++gClock.paused;
    if (mode == SAVE_END || mode == RESTORE_END) --gClock.paused;
    if (mode == SAVE_WRITE) {
        uint8 b[4] = {uint8(gClock.value), uint8(gClock.value >> 8), uint8(gClock.value >> 16),
                      uint8(gClock.value >> 24)};
        return std::fwrite(b, 1, 4, f) == 4 ? 0 : 1;
    }
    if (mode == RESTORE_READ) {
        uint8 b[4];
        if (std::fread(b, 1, 4, f) != 4) return 1;
        gClock.value = ByteReader(b, 4).u32();
    }
    return 0;
}

// A queue of up to 16 bytes: a count and the bytes. Reading checks the count
// and uses a temporary grip, freed before the memory manager's turn.
std::vector<uint8> gQueue;
int gQueueOpen = 0;  // begun and not yet ended

int QueueCallback(uint16 mode, FILE* f) {
    gCalls.emplace_back(2, mode);
    if (Faults(2, mode)) return 1;
    if (mode == SAVE_BEGIN || mode == RESTORE_BEGIN) ++gQueueOpen;
    if (mode == SAVE_END || mode == RESTORE_END) --gQueueOpen;
    if (mode == SAVE_WRITE) {
        uint8 n = uint8(gQueue.size());
        bool ok = std::fwrite(&n, 1, 1, f) == 1;
        return ok && (n == 0 || std::fwrite(gQueue.data(), 1, n, f) == n) ? 0 : 1;
    }
    if (mode == RESTORE_READ) {
        uint8 n;
        if (std::fread(&n, 1, 1, f) != 1 || n > 16) return 1;
        grip temp = AAlloc(16);
        uint8* p = static_cast<uint8*>(ADeref(temp));
        bool ok = std::fread(p, 1, n, f) == n;
        if (ok) gQueue.assign(p, p + n);
        AFree(temp);
        return ok ? 0 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The grip table as a test sees it.

struct GripImage {
    grip g;
    const void* address;
    uint16 flags;
    uint32 size;
    uint32 owner;
    std::vector<uint8> bytes;
    bool operator==(const GripImage&) const = default;
};

std::vector<GripImage> Grips(bool withAddresses = true) {
    std::vector<GripImage> out;
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        const GripEntry* e = gMemMgr->Entry(g);
        if (!e || !e->address) continue;
        GripImage im{g, withAddresses ? e->address : nullptr, e->flags, e->size, e->owner, {}};
        if (e->flags & GRIP_DATA) {
            const uint8* p = static_cast<const uint8*>(e->address);
            im.bytes.assign(p, p + e->size);
        }
        out.push_back(std::move(im));
    }
    return out;
}

void Fill(grip g, uint8 seed) {
    uint8* p = static_cast<uint8*>(ADeref(g));
    for (uint32 i = 0; i < AGetGripSize(g); ++i) p[i] = uint8(seed + i * 13);
}

std::vector<uint8> Bytes(const fs::path& p) {
    auto s = ReadWholeFile(p);
    return s ? std::vector<uint8>(s->begin(), s->end()) : std::vector<uint8>();
}
void WriteBytes(const fs::path& p, const std::vector<uint8>& b) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

constexpr char kDescription[] = "Region two, day 3..."; // 20 characters

// Each test has its own data and save directories and a registry like the
// program's: the memory manager first, then the clock and the queue.
class SaveTest : public testing::Test {
protected:
    SaveTest() : cwd_(data_.path()), mgr_(gSaveMgr) {
        env_.Set("APPDATA", data_.path().string() + "/appdata");
        env_.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
        saveDir_ = fs::path(OsSaveDir());
        gMemMgr->FreeAll();
        gFault = {};
        gCalls.clear();
        gClock = {};
        gQueue.clear();
        gQueueOpen = 0;
        OsSetReplaceWriteLimitForTest(-1);
        EXPECT_EQ(mgr_.Register(&ClockCallback, "test clock u32"), 0);
        EXPECT_EQ(mgr_.Register(&QueueCallback, "test queue u8 n, n bytes"), 0);
    }
    ~SaveTest() override {
        OsSetReplaceWriteLimitForTest(-1);
        gMemMgr->FreeAll();
        OsForgetSaveDir();
    }

    // A few data grips with known bytes and a pointer grip inside one of them.
    void MakeWorld(uint8 seed) {
        a_ = AAlloc(100);
        b_ = AAlloc(7);
        c_ = AAlloc(300);
        Fill(a_, seed);
        Fill(b_, uint8(seed + 1));
        Fill(c_, uint8(seed + 2));
        inner_ = ARegisterPointer(static_cast<uint8*>(ADeref(c_)) + 40, false, 0);
        gClock.value = 1000u + seed;
        gQueue = {seed, uint8(seed + 1), 9};
    }

    std::vector<uint8> SavedFile(int slot) { return Bytes(saveDir_ / (std::to_string(slot) + ".sav")); }

    ScratchDir data_;
    CwdGuard cwd_;
    EnvGuard env_;
    SaveMgr mgr_;
    fs::path saveDir_;
    grip a_ = 0, b_ = 0, c_ = 0, inner_ = 0;
};

// ---------------------------------------------------------------------------
// Registry

volatile int gSink;
template <int... N>
constexpr auto MakeCallbacks(std::integer_sequence<int, N...>) {
    return std::array<ArchiveCallback, sizeof...(N)>{[](uint16, FILE*) {
        gSink = N;
        return 0;
    }...};
}

TEST(SaveRegistry, OneEntryPerCallbackAndThirtyTwoAtMost) {
    SaveMgr mgr = gSaveMgr;
    ASSERT_EQ(mgr.Count(), 1);
    EXPECT_EQ(mgr.Callback(0), &ObjectMgr::SaveCallback);
    EXPECT_EQ(mgr.Register(&ObjectMgr::SaveCallback), 0);
    EXPECT_EQ(mgr.Count(), 1);
    EXPECT_EQ(mgr.Register(nullptr), 1);

    static constexpr auto callbacks = MakeCallbacks(std::make_integer_sequence<int, 32>{});
    for (int i = 0; i < 31; ++i) EXPECT_EQ(mgr.Register(callbacks[i]), 0) << i;
    EXPECT_EQ(mgr.Register(callbacks[3]), 0);  // again: nothing added
    EXPECT_EQ(mgr.Count(), 32);
    EXPECT_EQ(mgr.Register(callbacks[31]), 1);  // the 33rd
    EXPECT_EQ(mgr.Count(), 32);
}

TEST(SaveRegistry, LayoutTextsMakeTheLayoutWord) {
    SaveMgr a = gSaveMgr, b = gSaveMgr;
    EXPECT_EQ(a.LayoutHash(), b.LayoutHash());
    a.AddLayout("GameGlobals 944 v1");
    a.AddLayout("World 2001 v3");
    b.AddLayout("World 2001 v3");  // the order does not matter
    b.AddLayout("GameGlobals 944 v1");
    EXPECT_EQ(a.LayoutHash(), b.LayoutHash());
    b.AddLayout("World 2001 v4");
    EXPECT_NE(a.LayoutHash(), b.LayoutHash());
    EXPECT_NE(SaveMgr().LayoutHash(), gSaveMgr.LayoutHash());
}

// ---------------------------------------------------------------------------
// Saving and restoring

TEST_F(SaveTest, SaveWritesTheHeaderAndEveryCallbackLastRegisteredFirst) {
    MakeWorld(10);
    ASSERT_EQ(mgr_.Save(3, 0x0102, 0x0304, 0x0506, kDescription), SAVE_OK);
    std::vector<uint8> file = SavedFile(3);
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(fs::exists(saveDir_ / "3.sav.tmp"));

    ByteReader r(file);
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.u16(), 0x0304);
    EXPECT_EQ(r.u16(), 0x0506);
    EXPECT_EQ(r.u32(), 21u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.view(21))), kDescription);
    EXPECT_EQ(r.u32(), mgr_.LayoutHash());
    // The queue (registered last) first, then the clock, then the grips.
    EXPECT_EQ(r.u8(), 3);
    EXPECT_EQ(r.u8(), 10);
    EXPECT_EQ(r.u8(), 11);
    EXPECT_EQ(r.u8(), 9);
    EXPECT_EQ(r.u32(), 1010u);
    // The object table (no engine objects here), then the grip list: a, b, c
    // and the pointer grip, then the end marker.
    EXPECT_EQ(r.u32(), 0u);
    std::vector<grip> listed;
    for (;;) {
        uint32 n = r.u32();
        if (!r.ok() || n == GRIP_LIST_END) break;
        listed.push_back(grip(n));
        r.skip(1 + 44);
        r.skip(4);
        uint16 flags = r.u16();
        r.skip(2);
        uint32 size = r.u32();
        r.skip(4);
        if (flags & GRIP_DATA) r.skip(size);
    }
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(listed, (std::vector<grip>{a_, b_, c_, inner_}));
    EXPECT_EQ(r.remaining(), 0u);  // nothing after the memory manager's data

    const std::vector<std::pair<int, uint16>> order = {
        {2, SAVE_BEGIN}, {1, SAVE_BEGIN}, {2, SAVE_WRITE}, {1, SAVE_WRITE}, {2, SAVE_END}, {1, SAVE_END}};
    EXPECT_EQ(gCalls, order);
    EXPECT_EQ(gClock.paused, 0);

    // An empty description is its NUL alone.
    ASSERT_EQ(mgr_.Save(4, 1, 2, 3, ""), SAVE_OK);
    file = SavedFile(4);
    ASSERT_GT(file.size(), 15u);
    EXPECT_EQ(ByteReader(file.data() + 6, 4).u32(), 1u);
    EXPECT_EQ(file[10], 0);
    EXPECT_EQ(ByteReader(file.data() + 11, 4).u32(), mgr_.LayoutHash());
}

TEST_F(SaveTest, LoadBringsTheSavedGameBack) {
    MakeWorld(20);
    const auto saved = Grips(false);
    ASSERT_EQ(mgr_.Save(2, 1, 2, 3, "two"), SAVE_OK);

    // The game moves on.
    Fill(a_, 99);
    AFree(b_);
    grip extra = AAlloc(55);
    gClock.value = 5;
    gQueue = {1};
    gCalls.clear();

    ASSERT_EQ(mgr_.Load(2, 0, 0, 0), SAVE_OK);
    EXPECT_EQ(Grips(false), saved);
    (void)extra;
    EXPECT_EQ(ADeref(inner_), static_cast<uint8*>(ADeref(c_)) + 40);
    EXPECT_EQ(gClock.value, 1020u);
    EXPECT_EQ(gQueue, (std::vector<uint8>{20, 21, 9}));
    EXPECT_EQ(gClock.paused, 0);
    const std::vector<std::pair<int, uint16>> order = {{2, RESTORE_BEGIN}, {1, RESTORE_BEGIN},
                                                       {2, RESTORE_READ},  {1, RESTORE_READ},
                                                       {2, RESTORE_END},   {1, RESTORE_END}};
    // The snapshot of the running game is taken first.
    ASSERT_GE(gCalls.size(), order.size());
    using Calls = std::vector<std::pair<int, uint16>>;
    EXPECT_EQ(Calls(gCalls.end() - 6, gCalls.end()), order);

    EXPECT_EQ(mgr_.Load(7, 0, 0, 0), SAVE_ERR_OPEN);
}

// The child half of the fresh-process test: it runs only when the parent
// starts this program with VRH_SAVE_CHILD naming the scratch directory.
TEST(SaveChild, LoadsInAFreshProcess) {
    const char* dir = std::getenv("VRH_SAVE_CHILD");
    if (!dir) GTEST_SKIP() << "run by SaveTest.LoadInAFreshProcess";
    SaveMgr mgr = gSaveMgr;
    mgr.Register(&ClockCallback, "test clock u32");
    mgr.Register(&QueueCallback, "test queue u8 n, n bytes");
    ASSERT_EQ(mgr.Load(6, 0, 0, 0), SAVE_OK);

    std::vector<uint8> expect = Bytes(fs::path(dir) / "expect.bin");
    ByteReader r(expect);
    EXPECT_EQ(gClock.value, r.u32());
    std::vector<uint8> queue(r.u8());
    r.bytes(queue.data(), queue.size());
    EXPECT_EQ(gQueue, queue);
    std::vector<GripImage> want;
    uint32 n = r.u32();
    for (uint32 i = 0; i < n && r.ok(); ++i) {
        GripImage im{};
        im.g = grip(r.u32());
        im.flags = r.u16();
        im.size = r.u32();
        im.owner = r.u32();
        im.bytes.resize(r.u32());
        r.bytes(im.bytes.data(), im.bytes.size());
        want.push_back(std::move(im));
    }
    ASSERT_TRUE(r.ok());
    std::vector<GripImage> have;
    for (GripImage& im : Grips(false))
        if (im.g >= FIRST_REGULAR_GRIP) have.push_back(std::move(im));
    EXPECT_EQ(have, want);
    for (const GripImage& im : have) {
        if (im.flags & GRIP_POINTER) {
            EXPECT_EQ(ADeref(im.g), static_cast<uint8*>(ADeref(grip(im.owner))) + im.size);
        }
    }
}

TEST_F(SaveTest, LoadInAFreshProcess) {
    MakeWorld(30);
    ASSERT_EQ(mgr_.Save(6, 1, 2, 3, "fresh"), SAVE_OK);
    ByteWriter w;
    w.u32(gClock.value);
    w.u8(uint8(gQueue.size()));
    w.bytes(gQueue.data(), gQueue.size());
    auto grips = Grips(false);
    std::erase_if(grips, [](const GripImage& im) { return im.g < FIRST_REGULAR_GRIP; });
    w.u32(uint32(grips.size()));
    for (const GripImage& im : grips) {
        w.u32(uint32(im.g));
        w.u16(im.flags);
        w.u32(im.size);
        w.u32(im.owner);
        w.u32(uint32(im.bytes.size()));
        w.bytes(im.bytes.data(), im.bytes.size());
    }
    WriteBytes(data_.path() / "expect.bin", w.data());

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult res = RunProgram(self, {self, "--gtest_filter=SaveChild.*"},
                                   {{"VRH_SAVE_CHILD", data_.path().string()},
                                    {"APPDATA", data_.path().string() + "/appdata"}});
    EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
    EXPECT_NE(res.out.find("[  PASSED  ] 1 test"), std::string::npos) << res.out;
    EXPECT_EQ(res.out.find("SKIPPED"), std::string::npos) << res.out;
}

// ---------------------------------------------------------------------------
// Failed restores leave the game as it was.

struct RunningGame {
    std::vector<GripImage> grips;
    uint32 clock;
    std::vector<uint8> queue;
};

RunningGame Running() { return {Grips(), gClock.value, gQueue}; }

void ExpectUnchanged(const RunningGame& before) {
    EXPECT_EQ(Grips(), before.grips);
    EXPECT_EQ(gClock.value, before.clock);
    EXPECT_EQ(gQueue, before.queue);
    EXPECT_EQ(gClock.paused, 0);
    EXPECT_EQ(gQueueOpen, 0);
    EXPECT_FALSE(gMemMgr->RestorePending());
}

TEST_F(SaveTest, AFailingCallbackLeavesTheGameAsItWas) {
    MakeWorld(40);
    ASSERT_EQ(mgr_.Save(1, 1, 2, 3, "one"), SAVE_OK);
    gMemMgr->FreeAll();
    MakeWorld(41);
    AFree(b_);  // the running game differs from the save
    const RunningGame before = Running();

    const Fault faults[] = {{2, RESTORE_BEGIN}, {1, RESTORE_BEGIN}, {2, RESTORE_READ},
                            {1, RESTORE_READ},  {2, RESTORE_END},  {1, RESTORE_END}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "callback " << f.who << " mode " << f.mode);
        gFault = f;
        EXPECT_EQ(mgr_.Load(1, 0, 0, 0), SAVE_ERR_READ);
        gFault = {};
        ExpectUnchanged(before);
    }
    // And then the save still loads.
    EXPECT_EQ(mgr_.Load(1, 0, 0, 0), SAVE_OK);
    EXPECT_EQ(gClock.value, 1040u);
}

// One valid file, each case damaging one thing.
TEST_F(SaveTest, CraftedFilesGiveTheirCodesAndChangeNothing) {
    MakeWorld(50);
    ASSERT_EQ(mgr_.Save(1, 0xAAAA, 0xBBBB, 0xCCCC, kDescription), SAVE_OK);
    const std::vector<uint8> good = SavedFile(1);
    const size_t descAt = 10, layoutAt = 10 + 21, queueAt = layoutAt + 4;
    // queue: 1 + 3 bytes; clock: 4; the object table: its count of 0
    const size_t gripsAt = queueAt + 4 + 4 + 4;
    ASSERT_EQ(ByteReader(good.data() + gripsAt, 4).u32(), uint32(a_));
    gMemMgr->FreeAll();
    MakeWorld(51);
    RunningGame before = Running();
    const fs::path path = saveDir_ / "9.sav";

    auto put32 = [](std::vector<uint8>& b, size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8(v >> (8 * i));
    };
    struct Case {
        std::string what;
        std::vector<uint8> bytes;
        int load;
        int info;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, SAVE_ERR_READ, SAVE_ERR_READ});
    // Cut at every byte up to the end: inside the header and description the
    // header reader fails too; after it, only the restore does.
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8>(good.begin(), good.begin() + cut),
                         SAVE_ERR_READ, cut < layoutAt ? SAVE_ERR_READ : SAVE_OK});
    {
        auto b = good;
        b[layoutAt - 1] = '!';
        cases.push_back({"description without its NUL", b, SAVE_OK, SAVE_ERR_READ});
    }
    {
        auto b = good;
        put32(b, 6, 0);
        cases.push_back({"description length 0", b, SAVE_ERR_READ, SAVE_ERR_READ});
    }
    {
        auto b = good;
        put32(b, 6, 0xFFFFFFF0u);
        cases.push_back({"description longer than the file", b, SAVE_ERR_READ, SAVE_ERR_CUT});
    }
    {
        auto b = good;
        put32(b, layoutAt, mgr_.LayoutHash() ^ 1);
        cases.push_back({"another build's layouts", b, SAVE_ERR_LAYOUT, SAVE_OK});
    }
    {
        auto b = good;
        put32(b, gripsAt, 3000);
        cases.push_back({"grip number 3000", b, SAVE_ERR_READ, SAVE_OK});
    }
    {
        auto b = good;
        b[queueAt] = 17;  // the queue refuses more than 16 bytes
        cases.push_back({"a callback's damaged record", b, SAVE_ERR_READ, SAVE_OK});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        char desc[33];
        uint16 v1 = 1, v2 = 1;
        EXPECT_EQ(GetSaveInfo("9.sav", desc, sizeof desc, &v1, &v2), c.info);
        EXPECT_LE(std::strlen(desc), 32u);
        if (c.info == SAVE_OK) {
            EXPECT_STREQ(desc, kDescription);
            EXPECT_EQ(v1, 0xAAAA);
            EXPECT_EQ(v2, 0xBBBB);
        }
        EXPECT_EQ(mgr_.Load(9, 0, 0, 0), c.load);
        if (c.load == SAVE_OK)
            before = Running();  // the restored game is the running one now
        else
            ExpectUnchanged(before);
    }

    // One byte too many: restored, and reported.
    auto b = good;
    b.push_back(0);
    WriteBytes(path, b);
    EXPECT_EQ(mgr_.Load(9, 0, 0, 0), SAVE_ERR_LEFTOVER);
    EXPECT_EQ(gClock.value, 1050u);
    EXPECT_FALSE(gMemMgr->RestorePending());
    EXPECT_EQ(descAt, 10u);
}

// Damaged saved games, each refused with a log line that names the file and
// what is wrong with it, and the game left as it was.
TEST_F(SaveTest, DamagedFilesAreRefusedWithAMessageNamingTheFault) {
    MakeWorld(70);
    ASSERT_EQ(mgr_.Save(1, 1, 2, 3, kDescription), SAVE_OK);
    const std::vector<uint8> good = SavedFile(1);
    const size_t layoutAt = 10 + std::strlen(kDescription) + 1;
    auto with = [&](size_t at, std::vector<uint8> bytes) {
        std::vector<uint8> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    std::vector<uint8> longLength = with(6, {0xFF, 0xFF, 0, 0});
    longLength.insert(longLength.end(), 70000, 0xAB);
    std::vector<uint8> extra = good;
    extra.push_back(0);
    const uint32 other = mgr_.LayoutHash() ^ 1;
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        int load;
        std::string log;  // a regular expression
    };
    const std::vector<Case> cases = {
        {"an empty file", {}, SAVE_ERR_READ, "9\\.sav is empty; it is not a saved game"},
        {"a file shorter than the header", {1, 0, 2, 0, 3}, SAVE_ERR_READ,
         "9\\.sav is cut short: 5 bytes, fewer than the 10 of a saved game's header"},
        {"the header alone", std::vector<uint8>(good.begin(), good.begin() + 10), SAVE_ERR_READ,
         "9\\.sav is cut short or damaged: its description length at offset 6 is 21, and the 0 bytes after "
         "the header hold no description of that length and layout word"},
        {"a description length of 0", with(6, {0, 0, 0, 0}), SAVE_ERR_READ,
         "9\\.sav is damaged: its description length at offset 6 is 0 \\(it counts the description's NUL\\)"},
        {"a description length of 65535", longLength, SAVE_ERR_READ,
         "9\\.sav is damaged: its description length at offset 6 is 65535, but no NUL ends a description of "
         "that length"},
        {"a description length past the end", with(6, {0xFF, 0xFF, 0, 0}), SAVE_ERR_READ,
         "9\\.sav is cut short or damaged: its description length at offset 6 is 65535, and the [0-9]+ bytes"},
        {"another build's layouts",
         with(layoutAt, {uint8(other), uint8(other >> 8), uint8(other >> 16), uint8(other >> 24)}),
         SAVE_ERR_LAYOUT, "9\\.sav was saved by a build with other saved layouts \\(layout [0-9a-f]{8}, this build"},
        {"a callback's damaged record", with(layoutAt + 4, {17}), SAVE_ERR_READ,
         "restoring 9\\.sav failed \\(error 2\\); the game goes on unchanged"},
        {"a byte after the last record", extra, SAVE_ERR_LEFTOVER, "9\\.sav holds data after its last record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gMemMgr->FreeAll();
        MakeWorld(71);
        const RunningGame before = Running();
        WriteBytes(saveDir_ / "9.sav", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mgr_.Load(9, 0, 0, 0), c.load);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::regex_search(err, std::regex("SaveMgr::Load - .*" + c.log))) << err;
        if (c.load != SAVE_ERR_LEFTOVER) ExpectUnchanged(before);
    }
}

TEST_F(SaveTest, AnotherBuildsSaveIsRefusedWithAMessage) {
    MakeWorld(60);
    ASSERT_EQ(mgr_.Save(5, 1, 2, 3, "old build"), SAVE_OK);
    SaveMgr newer = mgr_;
    newer.AddLayout("test clock u64");  // a record changed
    const RunningGame before = Running();
    testing::internal::CaptureStderr();
    EXPECT_EQ(newer.Load(5, 0, 0, 0), SAVE_ERR_LAYOUT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("5.sav was saved by a build with other saved layouts"), std::string::npos) << err;
    ExpectUnchanged(before);
    EXPECT_TRUE(std::none_of(gCalls.begin(), gCalls.end(),
                             [](auto& c) { return c.second >= RESTORE_BEGIN; }));
}

// A callback that runs after the memory manager (registered before it) and
// takes away the system block that a saved pointer grip lives in: the grip
// table cannot be rebuilt.
grip gOwnerToDrop = 0;
int DropOwnerCallback(uint16 mode, FILE*) {
    if (mode == RESTORE_READ && gOwnerToDrop) {
        AFree(gOwnerToDrop);
        gOwnerToDrop = 0;
    }
    return 0;
}

TEST_F(SaveTest, AGripTableThatCannotBeRebuiltGivesSevenAndIsPutBack) {
    SaveMgr mgr;
    mgr.Register(&DropOwnerCallback);
    mgr.Register(&ObjectMgr::SaveCallback);
    grip sys = AAllocSystem(64);
    grip data = AAlloc(32);
    Fill(data, 3);
    grip inner = ARegisterPointer(static_cast<uint8*>(ADeref(sys)) + 8, false, 0);
    ASSERT_EQ(gMemMgr->Entry(inner)->owner, uint32(sys));
    ASSERT_EQ(mgr.Save(8, 0, 0, 0, "seven"), SAVE_OK);

    Fill(data, 4);
    std::vector<GripImage> before = Grips();
    std::erase_if(before, [&](const GripImage& im) { return im.g == sys; });
    gOwnerToDrop = sys;
    EXPECT_EQ(mgr.Load(8, 0, 0, 0), SAVE_ERR_GRIPS);
    EXPECT_EQ(Grips(), before);
    EXPECT_FALSE(gMemMgr->RestorePending());
    AReleasePointer(inner);
}

// ---------------------------------------------------------------------------
// Failed saves keep the old file.

TEST_F(SaveTest, AFailedSaveKeepsTheOldFileAndTheGameGoesOn) {
    MakeWorld(70);
    ASSERT_EQ(mgr_.Save(3, 1, 2, 3, "the old one"), SAVE_OK);
    const std::vector<uint8> old = SavedFile(3);
    gClock.value = 71;

    // A full disk at every point of the header and some of the data.
    for (long limit : {0L, 1L, 5L, 10L, 20L, 40L, 100L, long(old.size()) - 1}) {
        SCOPED_TRACE(limit);
        OsSetReplaceWriteLimitForTest(limit);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mgr_.Save(3, 1, 2, 3, "the old one"), SAVE_ERR_WRITE);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("the previous saved game is kept"), std::string::npos) << err;
        EXPECT_EQ(SavedFile(3), old);
        EXPECT_FALSE(fs::exists(saveDir_ / "3.sav.tmp"));
        EXPECT_EQ(gClock.paused, 0);
        EXPECT_EQ(gQueueOpen, 0);
    }
    // Exactly enough room is enough.
    OsSetReplaceWriteLimitForTest(long(old.size()));
    EXPECT_EQ(mgr_.Save(4, 1, 2, 3, "the old one"), SAVE_OK);
    OsSetReplaceWriteLimitForTest(-1);

    // A callback that fails: every callback that began still ends.
    for (const Fault& f : {Fault{2, SAVE_BEGIN}, Fault{1, SAVE_BEGIN}, Fault{2, SAVE_WRITE},
                           Fault{1, SAVE_WRITE}, Fault{2, SAVE_END}, Fault{1, SAVE_END}}) {
        SCOPED_TRACE(testing::Message() << "callback " << f.who << " mode " << f.mode);
        gFault = f;
        gCalls.clear();
        EXPECT_EQ(mgr_.Save(3, 1, 2, 3, "new"), SAVE_ERR_WRITE);
        EXPECT_EQ(SavedFile(3), old);
        // Only a callback whose own SAVE_END failed is left unfinished.
        EXPECT_EQ(gClock.paused, f.who == 1 && f.mode == SAVE_END);
        EXPECT_EQ(gQueueOpen, f.who == 2 && f.mode == SAVE_END);
        gClock.paused = gQueueOpen = 0;
    }
    gFault = {};

    // No temporary file can be made beside the slot.
    fs::create_directory(saveDir_ / "3.sav.tmp");
    EXPECT_EQ(mgr_.Save(3, 1, 2, 3, "new"), SAVE_ERR_OPEN);
    EXPECT_EQ(SavedFile(3), old);
    fs::remove(saveDir_ / "3.sav.tmp");
    // The slot's name is taken by a directory: the rename fails.
    fs::create_directory(saveDir_ / "12.sav");
    EXPECT_EQ(mgr_.Save(12, 1, 2, 3, "new"), SAVE_ERR_WRITE);
    EXPECT_FALSE(fs::exists(saveDir_ / "12.sav.tmp"));

    // The game goes on, and the next save works and loads.
    EXPECT_EQ(mgr_.Save(3, 1, 2, 3, "new"), SAVE_OK);
    EXPECT_EQ(mgr_.Load(3, 0, 0, 0), SAVE_OK);
    EXPECT_EQ(gClock.value, 71u);
}

TEST_F(SaveTest, NoSaveDirectoryMeansNoFile) {
    data_.Write("blocked", "a file where the save directory should be");
    env_.Set("APPDATA", (data_.path() / "blocked").string());
    OsForgetSaveDir();
    EXPECT_EQ(mgr_.Save(1, 1, 2, 3, "x"), SAVE_ERR_OPEN);
    EXPECT_EQ(mgr_.Load(1, 0, 0, 0), SAVE_ERR_OPEN);
    char name[SAVE_NAME_MAX];
    EXPECT_EQ(mgr_.FindFirst(name, sizeof name), SAVE_ERR_NO_FILE);
}

// ---------------------------------------------------------------------------
// Listing, the header reader and the resource manager's naming

TEST_F(SaveTest, ListingAndHeaderReader) {
    char name[SAVE_NAME_MAX] = "junk";
    SaveMgr fresh;
    EXPECT_EQ(fresh.FindNext(name, sizeof name), SAVE_ERR_NO_FILE);
    EXPECT_EQ(mgr_.FindFirst(name, sizeof name), SAVE_ERR_NO_FILE);
    EXPECT_STREQ(name, "");

    for (int slot : {2, 10, 1}) ASSERT_EQ(mgr_.Save(slot, uint16(slot), 7, 8, kDescription), SAVE_OK);
    fs::rename(saveDir_ / "10.sav", saveDir_ / "10.SAV");
    std::FILE* stray = std::fopen((saveDir_ / "4.sav.tmp").c_str(), "wb");  // a crash's leftover
    std::fclose(stray);
    data_.Write("appdata/Varnhold/notes.txt");

    std::vector<std::string> names;
    for (int r = mgr_.FindFirst(name, sizeof name); r == SAVE_OK; r = mgr_.FindNext(name, sizeof name))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"1.sav", "10.SAV", "2.sav"}));
    EXPECT_STREQ(mgr_.LastName(), "2.sav");
    EXPECT_EQ(mgr_.FindNext(name, sizeof name), SAVE_ERR_NO_FILE);
    EXPECT_STREQ(name, "");
    ASSERT_EQ(mgr_.FindFirst(name, 4), SAVE_OK);  // cut to the buffer
    EXPECT_STREQ(name, "1.s");
    EXPECT_STREQ(mgr_.LastName(), "1.sav");

    char desc[33];
    uint16 v1 = 0, v2 = 0;
    EXPECT_EQ(GetSaveInfo("10.sav", desc, sizeof desc, &v1, &v2), SAVE_OK);
    EXPECT_STREQ(desc, kDescription);
    EXPECT_EQ(v1, 10);
    EXPECT_EQ(v2, 7);
    char small[8];
    EXPECT_EQ(GetSaveInfo("2.sav", small, sizeof small, &v1, &v2), SAVE_ERR_CUT);
    EXPECT_STREQ(small, "Region ");
    char exact[21];
    EXPECT_EQ(GetSaveInfo("2.sav", exact, sizeof exact, &v1, &v2), SAVE_OK);
    EXPECT_EQ(GetSaveInfo("2.sav", exact, 0, &v1, &v2), SAVE_ERR_CUT);
    EXPECT_EQ(GetSaveInfo("missing.sav", desc, sizeof desc, &v1, &v2), SAVE_ERR_OPEN);
    EXPECT_EQ(GetSaveInfo(nullptr, desc, sizeof desc, &v1, &v2), SAVE_ERR_OPEN);
}

// The resource manager's naming: "%s%u.%s" over the save type's directories.
char gDirs[64];
bool TypeSlotName(char* out, size_t size, int slot, int index) {
    std::string list = gDirs;
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = list.find(';', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    std::string dir = list.substr(start, list.find(';', start) - start);
    if (!dir.empty() && dir[0] == '$') return false;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::snprintf(out, size, "%s%u.%s", dir.c_str(), unsigned(slot), "sg");
    return true;
}
void TypeListing(char* dirs, size_t dirsSize, char* ext, size_t extSize) {
    std::snprintf(dirs, dirsSize, "%s", gDirs);
    std::snprintf(ext, extSize, "sg");
}

TEST_F(SaveTest, TheResourceManagersNamingReplacesTheBuiltInOne) {
    const SaveNaming naming{&TypeSlotName, &TypeListing};
    mgr_.SetNaming(&naming);
    std::snprintf(gDirs, sizeof gDirs, "C:SAVES;nowhere;$end;never");
    data_.MakeDir("SAVES");
    MakeWorld(80);
    char name[SAVE_NAME_MAX];
    EXPECT_EQ(mgr_.SlotName(name, sizeof name, 4, 0), true);
    EXPECT_STREQ(name, "C:SAVES/4.sg");
    EXPECT_FALSE(mgr_.SlotName(name, sizeof name, 4, 2));

    // "C:SAVES/4.sg" is written as given, relative to the data directory; the
    // listing drops the drive.
    std::snprintf(gDirs, sizeof gDirs, "SAVES;other");
    ASSERT_EQ(mgr_.Save(4, 1, 2, 3, "typed"), SAVE_OK);
    EXPECT_TRUE(fs::exists(data_.path() / "SAVES/4.sg"));
    EXPECT_FALSE(fs::exists(saveDir_ / "4.sav"));
    std::snprintf(gDirs, sizeof gDirs, "C:SAVES;other");
    ASSERT_EQ(mgr_.FindFirst(name, sizeof name), SAVE_OK);
    EXPECT_STREQ(name, "4.sg");
    EXPECT_EQ(mgr_.FindNext(name, sizeof name), SAVE_ERR_NO_FILE);

    // The first directory that works is taken, for saving and for loading.
    std::snprintf(gDirs, sizeof gDirs, "missing;SAVES");
    ASSERT_EQ(mgr_.Save(5, 1, 2, 3, "second dir"), SAVE_OK);
    EXPECT_TRUE(fs::exists(data_.path() / "SAVES/5.sg"));
    EXPECT_EQ(mgr_.Load(5, 0, 0, 0), SAVE_OK);
    std::snprintf(gDirs, sizeof gDirs, "$none");
    EXPECT_EQ(mgr_.Save(5, 1, 2, 3, "no dir"), SAVE_ERR_OPEN);
    EXPECT_EQ(mgr_.Load(5, 0, 0, 0), SAVE_ERR_OPEN);

    mgr_.SetNaming(nullptr);
    EXPECT_TRUE(mgr_.SlotName(name, sizeof name, 4, 0));
    EXPECT_STREQ(name, "4.sav");
}

}  // namespace
