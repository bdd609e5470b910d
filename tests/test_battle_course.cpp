// One battle, one course: a battle follows from its seeds, its input and its
// ticks alone. The show-off demonstration on each of its six battlefields is
// played twice in this process and once in a fresh one, each run started at
// another phase of the platform clock's seconds and ticks (the fresh process
// with its own numbering of everything a program start numbers): every run
// shows the same battle-state hash and the same count of synchronised draws
// at every tick, and writes the same saved game, byte for byte, at the same
// tick.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "VRH.HPP"
#include "VRH_DG.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "fresh_restore.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr const char* kSeedVar = "VRH_COURSE_SEED";
constexpr const char* kDirVar = "VRH_COURSE_DIR";
// How long each seed's runs are, and the tick of their save: seed 1's
// battle (9195) has an acolyte transformed at a randomizer at about tick
// 2170, the others run long enough for the clock's phases to have parted
// them (within 400 ticks) many times over.
int RunTicks(uint32 seed) { return seed == 1 ? 2400 : 1200; }
uint32 SaveTick(uint32 seed) { return uint32(RunTicks(seed)) - 100; }
// How much later than the fixture's usual start each run's platform clock
// reads: a quarter of a second, and 730 ms (also 30 ms into a tick).
constexpr int64_t kPhases[] = {0, 250'000'000, 730'000'000};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Course {
    int32 scenario = 0;
    std::string ticks;  // a line a tick: tick, synchronised draws, hash
    std::string save;   // the saved game written at SaveTick
};

Course Play(uint32 seed, int64_t later) {
    BattleOptions o;
    o.scenario = 0;
    o.options = {"-SHOWOFF", "-NOINTRO"};
    o.seed = seed;
    o.clockLaterNanos = later;
    BattleFixture b(o);
    Course c;
    c.scenario = b.world().Scenario();
    std::ostringstream lines;
    for (int i = 0; i < RunTicks(seed) && VRH_RoomMgr::CurrentRoom() == ROOM_WORLD; ++i) {
        if (b.Tick() + 1 == SaveTick(seed)) {
            if (!b.Save(1)) ADD_FAILURE() << "no save at tick " << SaveTick(seed);
            c.save = ReadAll(fs::path(OsSaveDir()) / "1.sav");
        } else {
            b.Step();
        }
        lines << b.Tick() << ' ' << gGlobals.randGenCalls << ' ' << std::hex << b.Hash() << std::dec << '\n';
    }
    c.ticks = lines.str();
    return c;
}

// Where two saved games first differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "byte " + std::to_string(i);
    return a.size() == b.size() ? "nowhere" : "in their length";
}

class BattleCourse : public testing::TestWithParam<uint32> {};

}  // namespace

// The run in a fresh process, for its parent below.
TEST(BattleCourseChild, PlaysTheSeed) {
    const char* seed = std::getenv(kSeedVar);
    const char* dir = std::getenv(kDirVar);
    if (!seed || !dir) GTEST_SKIP() << "run by its parent";
    const Course c = Play(uint32(std::atoi(seed)), kPhases[2]);
    std::ofstream(fs::path(dir) / "ticks", std::ios::binary) << c.ticks;
    std::ofstream(fs::path(dir) / "save", std::ios::binary) << c.save;
}

// Per seed, three runs (one in a fresh process) of 1200 ticks, 2400 for
// seed 1: in the plain build about a second a run.
TEST_P(BattleCourse, RunsAtOtherClockPhasesAndInAFreshProcessAgreeEveryTickAndSaveAlike) {
    const uint32 seed = GetParam();
    const Course first = Play(seed, kPhases[0]);
    RecordProperty("scenario", first.scenario);
    ASSERT_EQ(size_t(std::count(first.ticks.begin(), first.ticks.end(), '\n')), size_t(RunTicks(seed)))
        << "the demonstration runs through the ticks";
    ASSERT_FALSE(first.save.empty());

    const Course second = Play(seed, kPhases[1]);
    EXPECT_EQ(second.scenario, first.scenario);
    EXPECT_TRUE(SameLines(first.ticks, second.ticks)) << "in one process";
    EXPECT_TRUE(first.save == second.save) << "the saves differ " << FirstDifference(first.save, second.save);

    ScratchDir dir;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const ProgramResult r = RunProgram(self, {self, "--gtest_filter=BattleCourseChild.PlaysTheSeed"},
                                       {{kSeedVar, std::to_string(seed)}, {kDirVar, dir.path().string()}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(SameLines(first.ticks, ReadAll(dir.path() / "ticks"))) << "in a fresh process";
    const std::string fresh = ReadAll(dir.path() / "save");
    EXPECT_TRUE(first.save == fresh) << "the saves differ " << FirstDifference(first.save, fresh);
}

// The battlefield is the game's first synchronised draw: these seeds give
// each of the six once (9195 for seed 1).
INSTANTIATE_TEST_SUITE_P(ShowOff, BattleCourse, testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const testing::TestParamInfo<uint32>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

// A paused battle blinks its pause button by the real clock; what it saves
// follows from the game alone: runs at other phases of the platform clock
// write the same saved games, byte for byte, after the same passes, paused
// and after the pause. The saving run's button goes on blinking.
TEST(BattleCourseOfAPause, SavesAlikeAtEveryPhaseOfTheClock) {
    std::string saves[2][2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        BattleOptions o;
        o.clockLaterNanos = run == 0 ? 0 : 250'000'000 + 13'000'000;
        BattleFixture b(o);
        b.Step(20);
        PressKey(b, SDL_SCANCODE_P);
        ASSERT_TRUE(b.world().Paused());
        b.Step(7);
        ASSERT_TRUE(b.Save(1));
        saves[run][0] = ReadAll(fs::path(OsSaveDir()) / "1.sav");
        const VRH_Button* pause = AObject<VRH_Button>(b.world().Record().menuButtons[0]);
        std::string cels;
        for (int i = 0; i < 4; ++i) {
            b.Step();
            cels += std::to_string(pause->Scrim().cel);
        }
        EXPECT_TRUE(cels == "1313" || cels == "3131") << "the pause button's cels pass by pass: " << cels;

        PressKey(b, SDL_SCANCODE_P);
        ASSERT_FALSE(b.world().Paused());
        b.Step(5);
        ASSERT_TRUE(b.Save(1));
        saves[run][1] = ReadAll(fs::path(OsSaveDir()) / "1.sav");
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "paused" : "after the pause");
        ASSERT_FALSE(saves[0][k].empty());
        EXPECT_TRUE(saves[0][k] == saves[1][k]) << "the saves differ " << FirstDifference(saves[0][k], saves[1][k]);
    }
}
