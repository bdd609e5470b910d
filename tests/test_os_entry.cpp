// Program entry, environment settings, log lines, fatal errors, pacer, clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_fixture.hpp"
#include "os_linux.hpp"

namespace {

// Even with a count of 0 and a null array the result has one entry, so args[0] can be read.
TEST(Entry, NoArgumentsGiveTheProgramName) {
    auto args = OsBuildArgs(0, nullptr);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "vrh.exe");
}

// A bad argument is emptied and not dropped, so those after it keep their index: -NOINTRO stays at
// 2.
TEST(Entry, BadUtf8BecomesEmptyAndCountStays) {
    char a0[] = "vrh";
    // The bytes FF and FE occur nowhere in valid UTF-8.
    char a1[] = "\xff\xfe";
    char a2[] = "-NOINTRO";
    char a3[] = "Sch\xc3\xb6n";
    // The bit patterns of lead and continuation byte are right here, so only a check for the
    // shortest form rejects it.
    char a4[] = "\xc0\xaf";  // overlong slash
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    auto args = OsBuildArgs(5, argv);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "vrh");
    EXPECT_EQ(args[1], "");
    EXPECT_EQ(args[2], "-NOINTRO");
    EXPECT_EQ(args[3], "Sch\xc3\xb6n");
    EXPECT_EQ(args[4], "");
}

// RecordingMain is a plain function and can't capture anything, so it leaves what it saw in these
// globals for the test to read.
int gSeenArgc;
std::vector<std::string> gSeenArgs;
// Copies the strings, so the test doesn't depend on the array outliving the call. It returns 42 so
// that a passed-on result can't be mistaken for a plain 0 or 1.
int RecordingMain(int argc, char** argv) {
    gSeenArgc = argc;
    gSeenArgs.clear();
    for (int i = 0; i < argc; ++i) gSeenArgs.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    return 42;
}

TEST(Entry, MainGetsTerminatedArrayAndItsResultIsReturned) {
    char a0[] = "vrh";
    char a1[] = "7";
    char* argv[] = {a0, a1, nullptr};
    EXPECT_EQ(OsRunEntry(2, argv, RecordingMain), 42);
    EXPECT_EQ(gSeenArgc, 2);
    EXPECT_EQ(gSeenArgs, (std::vector<std::string>{"vrh", "7"}));
}

struct EnvIntCase {
    const char* value;  // null: unset
    int expected;
};

// The default is 2 and the range 0 to 8. A number outside the range is clamped, 12 to 8 and -1 to
// 0, but one too large to parse gives the default 2, not 8. Leading blanks and trailing text are
// accepted.
TEST(Environment, IntegerSettingsParseAndClamp) {
    const EnvIntCase cases[] = {
        {nullptr, 2}, {"", 2},      {"12", 8},   {"-1", 0},   {"abc", 2},
        {"3x", 3},    {"  5", 5},   {"+4", 4},   {"99999999999999999999", 2},
        {"0", 0},     {"8", 8},
    };
    for (const auto& c : cases) {
        // A null can't be passed to setenv, so it stands for unset. The 1 lets each row overwrite
        // the value of the row before.
        if (c.value)
            setenv("VRH_TEST_INT", c.value, 1);
        else
            unsetenv("VRH_TEST_INT");
        EXPECT_EQ(OsEnvInt("VRH_TEST_INT", 2, 0, 8), c.expected)
            << "value " << (c.value ? c.value : "(unset)");
    }
    EXPECT_EQ(OsEnvInt(nullptr, 5, 0, 8), 5);
    unsetenv("VRH_TEST_INT");
}

// The whole value has to match, in either case. Unlike the integers, blanks are not skipped: " on"
// is false while "  5" is 5.
TEST(Environment, BooleanSettings) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},  {"true", true}, {"YES", true}, {"On", true},  {"on", true},
        {"2", false}, {"0", false},   {"no", false}, {"", false},   {" on", false},
        {"on ", false},
    };
    for (const auto& [v, want] : cases) {
        setenv("VRH_TEST_BOOL", v, 1);
        EXPECT_EQ(OsEnvBool("VRH_TEST_BOOL"), want) << "value '" << v << "'";
    }
    unsetenv("VRH_TEST_BOOL");
    EXPECT_FALSE(OsEnvBool("VRH_TEST_BOOL"));
    EXPECT_FALSE(OsEnvBool(nullptr));
}

// An empty value counts as unset, but blanks in a value that is there are kept.
TEST(Environment, StringSettings) {
    unsetenv("VRH_TEST_STR");
    EXPECT_FALSE(OsEnvString("VRH_TEST_STR"));
    setenv("VRH_TEST_STR", "", 1);
    EXPECT_FALSE(OsEnvString("VRH_TEST_STR"));
    setenv("VRH_TEST_STR", " a b ", 1);
    EXPECT_EQ(OsEnvString("VRH_TEST_STR").value(), " a b ");
    unsetenv("VRH_TEST_STR");
}

// The newline is added after the cut, so 2000 characters come out as 1023 plus the newline and the
// line still ends.
TEST(Log, LongTextIsCutTo1023Characters) {
    std::string text(2000, 'x');
    testing::internal::CaptureStderr();
    OsLog("%s", text.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::string(1023, 'x') + "\n");
}

// The statement runs in a child process, so its exit doesn't end the test program. The expected
// text is a regular expression, hence the escaped brackets.
TEST(Fatal, ReportsMessageLineAndFileAndExitsOne) {
    EXPECT_EXIT(ReportFatalError("MemMgr::Deref(g7) - null grip!", "src/KORVE/MEMMGR.CPP", 123),
                testing::ExitedWithCode(1),
                "\nMemMgr::Deref\\(g7\\) - null grip!\n\tat line 123, file src/KORVE/MEMMGR.CPP\n");
}

// The line number is matched loosely so that edits above don't break the test, but the path has to
// follow if the file moves.
TEST(Fatal, FormattedFormAndSourceNameOfTheTree) {
    EXPECT_EXIT(APanicF("Thing::Do(%d) - bad", 5), testing::ExitedWithCode(1),
                "Thing::Do\\(5\\) - bad\n\tat line [0-9]+, file tests/test_os_entry.cpp");
}

struct Reentrant {
    ~Reentrant() { ReportFatalError("second", "b", 2); }
};

// The static object exists only in the child, and exit destroys it, which raises the second error
// while the first is still exiting.
TEST(Fatal, FatalInsideFatalAborts) {
    // A destructor that runs during exit raises a second fatal error.
    EXPECT_DEATH(
        {
            static Reentrant r;
            ReportFatalError("first", "a", 1);
        },
        "first");
    // EXPECT_DEATH accepts any failing exit, so this second run is what pins the end to SIGABRT.
    EXPECT_EXIT(
        {
            static Reentrant r;
            ReportFatalError("first", "a", 1);
        },
        testing::KilledBySignal(SIGABRT), "");
}

// A fake monotonic clock that the fake sleeper advances.
int64_t gNow;
std::vector<uint32> gSleeps;
int64_t FakeNow() { return gNow; }
// Moves the clock by exactly the time asked for, so the tests take no real time. The cast comes
// first because from 4295 ms on the product no longer fits 32 bits.
void FakeSleep(uint32 ms) {
    gSleeps.push_back(ms);
    gNow += int64_t(ms) * 1000000;
}

class PacerTest : public testing::Test {
protected:
    void SetUp() override {
        gNow = 1'000'000'000;
        gSleeps.clear();
        OsSetClockSource(FakeNow);
        OsSetSleeper(FakeSleep);
        OsResetPacer();
    }
    // Later tests read the real clock, so both fakes have to be taken out again.
    void TearDown() override {
        OsSetClockSource(nullptr);
        OsSetSleeper(nullptr);
        OsResetPacer();
    }
};

// A whole 50 ms tick is left to wait, plus one millisecond for rounding.
TEST_F(PacerTest, FirstCallSleepsFiftyOneMs) {
    OsPaceGameTick();
    ASSERT_EQ(gSleeps.size(), 1u);
    EXPECT_EQ(gSleeps[0], 51u);
}

TEST_F(PacerTest, ShortPassesKeepAFiftyMsGrid) {
    OsPaceGameTick();
    // Taken after the first sleep, so the span covers just the five passes: 5 x (10 + 40) = 250
    // ms.
    int64_t gridStart = gNow;
    for (int i = 0; i < 5; ++i) {
        gNow += 10'000'000;  // a 10 ms pass
        OsPaceGameTick();
    }
    // each sleep is about 40 ms (plus the rounding millisecond)
    for (size_t i = 1; i < gSleeps.size(); ++i) EXPECT_NEAR(gSleeps[i], 40u, 1u);
    // the deadline stays on the grid: 5 passes take 5 x 50 ms, give or take the slack
    EXPECT_NEAR(double(gNow - gridStart), 5 * 50e6, 5e6);
}

TEST_F(PacerTest, LatePassStartsAFreshGrid) {
    OsPaceGameTick();
    gSleeps.clear();
    // Longer than the 50 ms tick, so nothing is left to sleep. The lost time is not made up by
    // shortening the next wait.
    gNow += 80'000'000;  // an 80 ms pass
    OsPaceGameTick();
    EXPECT_TRUE(gSleeps.empty());
    int64_t lateNow = gNow;
    gNow += 10'000'000;
    OsPaceGameTick();
    ASSERT_EQ(gSleeps.size(), 1u);
    // the new grid starts at the late call: 50 ms after it, less the 10 ms pass
    EXPECT_EQ(gSleeps[0], 41u);
    EXPECT_GE(gNow, lateNow + 50'000'000);
}

TEST(Clock, SplitsIntoSecondsAndNanoseconds) {
    OsSetClockSource([]() -> int64_t { return 7'123'456'789; });
    uint32 out[2] = {0, 0};
    EXPECT_EQ(OsClockGetTime(1, out), 0);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[1], 123456789u);
    EXPECT_EQ(OsClockGetTime(1, nullptr), -1);
    OsSetClockSource(nullptr);
    // Now the real clock. Seconds and nanoseconds are joined before comparing, since the
    // nanoseconds alone drop back at each full second. Two equal readings are allowed.
    uint32 a[2], b[2];
    ASSERT_EQ(OsClockGetTime(1, a), 0);
    ASSERT_EQ(OsClockGetTime(1, b), 0);
    EXPECT_LE(uint64_t(a[0]) * 1000000000 + a[1], uint64_t(b[0]) * 1000000000 + b[1]);
}

TEST(Memory, DosQueriesAnswerTwoHundredFiftySixMiB) {
    OsMemoryInit();
    EXPECT_EQ(OsLargestFreeBlock(), 0x10000000u);
    EXPECT_EQ(OsTotalFreeMemory(), 0x10000000u);
}

TEST(Start, SecondInitChangesNothing) {
    // Two data directories; the first call takes the one VRH_DATA_DIR names.
    vrhtest::ScratchDir first, second;
    // Both directories get the same files, so the second would be as good a choice as the first,
    // and staying in the first means something.
    for (const vrhtest::ScratchDir* d : {&first, &second}) {
        d->Write("MAIN.MAP");
        d->Write("RES_CFG.HPP");
    }
    // OsInit changes the working directory. Declared after the scratch directories, this guard is
    // destroyed before them.
    vrhtest::CwdGuard back(std::filesystem::current_path());
    vrhtest::EnvGuard env;
    env.Set("VRH_DATA_DIR", first.path().string());
    env.Set("VRH_VERBOSE", std::nullopt);
    // The start happens once per process. If an earlier test already did it, the first call here
    // changes nothing and the directory can't be expected to be first.
    const bool fresh = !OsIsStarted();
    OsInit();
    EXPECT_TRUE(OsIsStarted());
    if (fresh) { EXPECT_EQ(std::filesystem::current_path(), first.path()); }
    const std::filesystem::path chosen = std::filesystem::current_path();

    // The second call neither looks for a data directory again nor logs.
    env.Set("VRH_DATA_DIR", second.path().string());
    // Turned on so that an empty log shows the call did nothing, not that logging was off.
    env.Set("VRH_VERBOSE", "1");
    testing::internal::CaptureStderr();
    OsInit();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(OsIsStarted());
    EXPECT_EQ(std::filesystem::current_path(), chosen);
    EXPECT_EQ(log, "");
}

}  // namespace
