// The screen palette's access functions, fade levels and colour cycling.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "os_linux.hpp"
#include "PALETTE.HPP"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "fatal_fixture.hpp"
#include "res_fixture.hpp"
#include "tick_fixture.hpp"
#include "video_linux.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

using Table = std::array<uint8, PALETTE_BYTES>;

Table Screen() {
    Table t{};
    VideoGetPalette(t.data(), 0, 255);
    return t;
}

void SetScreen(const Table& t) { VideoSetPalette(t.data(), 0, 255); }

Table Ramp() {
    Table t{};
    for (int i = 0; i < PALETTE_BYTES; ++i) t[i] = uint8(i * 7 + 3);
    return t;
}

TEST(ScreenPalette, SetWritesConsecutiveTriplesAtTheirEntries) {
    SetScreen(Table{});
    const uint8 triples[] = {1, 2, 3, 4, 5, 6};
    ASetPalette(triples, 10, 11);
    Table s = Screen();
    EXPECT_EQ(s[30], 1);
    EXPECT_EQ(s[35], 6);
    EXPECT_EQ(s[29], 0);
    EXPECT_EQ(s[36], 0);

    uint8 back[6] = {};
    AGetPalette(back, 10, 11);
    EXPECT_EQ(std::vector<uint8>(back, back + 6), std::vector<uint8>(triples, triples + 6));
}

TEST(ScreenPalette, RangesOutsideThePaletteAreCutOrIgnored) {
    const Table ramp = Ramp();
    SetScreen(Table{});
    // last < first: nothing.
    ASetPalette(ramp.data(), 10, 5);
    EXPECT_EQ(Screen(), Table{});
    // last past 255: entries 250..255 from the first six triples.
    ASetPalette(ramp.data(), 250, 300);
    Table s = Screen();
    for (int i = 0; i < 18; ++i) EXPECT_EQ(s[250 * 3 + i], ramp[i]) << i;
    EXPECT_EQ(s[249 * 3 + 2], 0);
    // A first entry outside the palette writes nothing, reads nothing.
    SetScreen(Table{});
    ASetPalette(ramp.data(), -1, 3);
    ASetPalette(ramp.data(), 256, 300);
    EXPECT_EQ(Screen(), Table{});
    uint8 out[6] = {9, 9, 9, 9, 9, 9};
    AGetPalette(out, 300, 301);
    AGetPalette(out, 5, 4);
    EXPECT_EQ(out[0], 9);
    ASetPalette(nullptr, 0, 255);
    AGetPalette(nullptr, 0, 255);
}

TEST(PaletteFade, LevelsAreComponentTimesLevelOverSteps) {
    Table from{};
    from[0] = 200;
    from[1] = 100;
    from[2] = 40;
    from[3] = 255;
    const int expect[5][4] = {{200, 100, 40, 255}, {150, 75, 30, 191}, {100, 50, 20, 127},
                              {50, 25, 10, 63}, {0, 0, 0, 0}};
    for (int level = 4, k = 0; level >= 0; --level, ++k) {
        Table out{};
        PalFadeLevel(from.data(), out.data(), level, 4);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], expect[k][c]) << level << " " << c;
    }
}

std::array<uint8, 12> Entries(const Table& t, int first) {
    std::array<uint8, 12> e{};
    for (int i = 0; i < 12; ++i) e[i] = t[first * 3 + i];
    return e;
}

// Red, green, blue and white in entries 10 to 13.
Table FourColours() {
    Table t = Ramp();
    const uint8 c[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (int i = 0; i < 12; ++i) t[30 + i] = c[i];
    return t;
}

const std::array<uint8, 12> kGreenFirst = {0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0};

TEST(PaletteCycle, RotationMovesColoursOnePlaceEitherWay) {
    Table t = FourColours();
    const Table before = t;
    PalRotate(t.data(), 10, 13, true);
    EXPECT_EQ(Entries(t, 10), kGreenFirst);  // green, blue, white, red
    PalRotate(t.data(), 10, 13, false);
    EXPECT_EQ(t, before);
    PalRotate(t.data(), 10, 13, false);  // white, red, green, blue
    const std::array<uint8, 12> whiteFirst = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(Entries(t, 10), whiteFirst);
    // Entries outside the range never move; a bad range does nothing.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(t[i], before[i]);
    for (int i = 42; i < PALETTE_BYTES; ++i) EXPECT_EQ(t[i], before[i]);
    Table u = before;
    PalRotate(u.data(), 13, 13, true);
    PalRotate(u.data(), 14, 10, true);
    PalRotate(u.data(), 250, 256, true);
    PalRotate(u.data(), -1, 3, true);
    EXPECT_EQ(u, before);
    // The whole palette.
    PalRotate(u.data(), 0, 255, true);
    EXPECT_EQ(u[0], before[3]);
    EXPECT_EQ(u[765], before[0]);
}

struct CycleCase {
    const char* name;
    uint8 type;
    uint16 laps;
    std::vector<int> directions;  // 1 toward lower, 0 toward higher, per step
    int doneAt;                   // step (from 1) after which it is done, 0 never
};

TEST(PaletteCycle, CountsLapsAndTurnsByType) {
    // Range 10..13: three steps a lap.
    const CycleCase cases[] = {
        {"type 1, 2 laps", 1, 2, {1, 1, 1, 1, 1, 1}, 6},
        {"type 2, endless", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"type 3, 1 lap each way", 3, 1, {1, 1, 1, 0, 0, 0}, 6},
        {"type 4, turns after each lap", 4, 2, {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}, 12},
        {"type 3, endless", 3, 0, {1, 1, 1, 0, 0, 0, 1, 1, 1}, 0},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PalCycleCount k{};
        ASSERT_TRUE(k.Setup(c.type, 10, 13, c.laps));
        EXPECT_EQ(k.range, 3u);
        EXPECT_EQ(k.limit, (c.type >= 3 ? 2 : 1) * c.laps);
        for (size_t i = 0; i < c.directions.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            PalCycleCount::Step s = k.Advance();
            EXPECT_TRUE(s.rotate);
            EXPECT_EQ(s.towardLower, c.directions[i] == 1);
            EXPECT_EQ(s.done, int(i + 1) == c.doneAt);
            if (s.done) break;
        }
    }
}

TEST(PaletteCycle, SetupRefusesBadTypesAndRanges) {
    PalCycleCount k{};
    EXPECT_FALSE(k.Setup(0, 10, 13, 1));
    EXPECT_FALSE(k.Setup(5, 10, 13, 1));
    EXPECT_FALSE(k.Setup(1, 13, 13, 1));
    EXPECT_FALSE(k.Setup(1, 14, 13, 1));
    EXPECT_FALSE(k.Setup(1, 200, 256, 1));
    EXPECT_TRUE(k.Setup(1, 0, 255, 1));
    EXPECT_EQ(k.range, 255u);
    // Doubling a large lap count does not wrap to "endless".
    ASSERT_TRUE(k.Setup(3, 0, 1, 40000));
    EXPECT_EQ(k.limit, 0xFFFF);
    // Type 0 (an idle counter) does nothing.
    PalCycleCount idle{};
    EXPECT_FALSE(idle.Advance().rotate);
}

// ---------------------------------------------------------------------------
// TPalette and PalCycler

// Every palette the screen showed, in order.
std::vector<Table> gShown;
void Record(const uint8* screen) {
    Table t;
    std::copy(screen, screen + PALETTE_BYTES, t.begin());
    gShown.push_back(t);
}

std::vector<uint8> Bytes(const Table& t) { return std::vector<uint8>(t.begin(), t.end()); }

class PaletteObjects : public testing::Test {
protected:
    void SetUp() override {
        gShown.clear();
        SetScreen(Table{});
        ASetPaletteObserver(&Record);
    }
    void TearDown() override { ASetPaletteObserver(nullptr); }
    // Palettes 7 (a ramp) and 8 (red, green, blue and white in 10..13) and a
    // damaged palette 9 of 700 bytes, for the resource manager.
    void MakeData() {
        Table four = FourColours();
        dir_.Stuff("MAIN", {Plain(5, 7, Bytes(Ramp())), Plain(5, 8, Bytes(four)),
                            Plain(5, 9, std::vector<uint8>(700, 1))});
        dir_.Finish();
        res_ = std::make_unique<ResMgrHolder>();
    }
    ResDir dir_;
    std::unique_ptr<ResMgrHolder> res_;
};

TEST_F(PaletteObjects, ANewPaletteHoldsTheStartingColours) {
    TPalette* p = new TPalette;
    const uint8* t = p->Table();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[2], 0);
    for (int i = 1; i <= 252; ++i) ASSERT_EQ(t[i * 3 + 1], 119) << i;
    EXPECT_EQ((std::vector<uint8>(t + 253 * 3, t + 768)),
              (std::vector<uint8>{255, 255, 0, 0, 255, 255, 255, 255, 255}));
    EXPECT_EQ(p->ClassId(), CID_UTILIZER);
    EXPECT_EQ(p->UtilityCount(), 0);
    delete p;
}

TEST_F(PaletteObjects, LoadCopyAndApply) {
    MakeData();
    TPalette* p = new TPalette;
    p->Load(7);
    EXPECT_EQ(Bytes(Ramp()), std::vector<uint8>(p->Table(), p->Table() + 768));
    EXPECT_TRUE(gShown.empty()) << "loading shows nothing";
    p->Apply();
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0], Ramp());

    // Four entries of palette 8 from entry 10 into entries 100..103.
    p->CopyFromRes(8, 10, 4, 100);
    Table now;
    std::copy(p->Table(), p->Table() + 768, now.begin());
    EXPECT_EQ(Entries(now, 100), Entries(FourColours(), 10));
    EXPECT_EQ(now[99 * 3], Ramp()[99 * 3]);
    EXPECT_EQ(now[104 * 3], Ramp()[104 * 3]);
    // Entries that would fall outside either palette are not copied.
    p->CopyFromRes(8, 250, 20, 0);
    EXPECT_EQ(p->Table()[5 * 3], FourColours()[255 * 3]);
    EXPECT_EQ(p->Table()[6 * 3], Ramp()[6 * 3]);
    p->CopyFromRes(8, 0, 20, 250);
    p->CopyFromRes(8, -1, 5, 0);
    p->CopyFromRes(8, 0, 5, 300);
    EXPECT_EQ(p->Table()[255 * 3], FourColours()[5 * 3]);

    // A range to the screen, and back out of it.
    gShown.clear();
    SetScreen(Table{});
    p->ApplyRange(100, 103);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(Entries(gShown[0], 100), Entries(FourColours(), 10));
    EXPECT_EQ(gShown[0][99 * 3], 0);
    uint8 out[768] = {};
    p->GetScreenRange(out, 101, 102);
    EXPECT_EQ(out[101 * 3 + 1], 255);  // green
    EXPECT_EQ(out[102 * 3 + 2], 255);  // blue
    EXPECT_EQ(out[100 * 3], 0);
    delete p;
}

TEST_F(PaletteObjects, BadRangesAndDamagedResourcesAreFatal) {
    MakeData();
    TPalette* p = new TPalette;
    EXPECT_EXIT(p->ApplyRange(20, 10), ExitedWithCode(1), "endGun less than startGun");
    uint8 out[768];
    EXPECT_EXIT(p->GetScreenRange(out, 20, 10), ExitedWithCode(1), "endGun less than startGun");
    EXPECT_EXIT(p->Load(9), ExitedWithCode(1), "TPalette::Load\\(9\\) - palette resource holds 700 bytes");
    // Reported at the line of the load that found it, not inside the helper.
    const vrhtest::FatalReport r = vrhtest::CatchFatal([&] { p->Load(9); });
    EXPECT_TRUE(vrhtest::RaisedAtItsLine(r, "PaletteData(number, \"TPalette::Load\")")) << r.line;
    EXPECT_EXIT(p->Load(77), ExitedWithCode(1), "");
    delete p;
}

TEST_F(PaletteObjects, FadeOutSendsEveryLevelDownToBlack) {
    Table screen{};
    screen[200 * 3 + 0] = 200;
    screen[200 * 3 + 1] = 100;
    screen[200 * 3 + 2] = 40;
    SetScreen(screen);
    TPalette* p = new TPalette;
    p->FadeOut(4);
    const int levels[5][3] = {{200, 100, 40}, {150, 75, 30}, {100, 50, 20}, {50, 25, 10}, {0, 0, 0}};
    ASSERT_EQ(gShown.size(), 5u);
    for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(gShown[k][200 * 3 + c], levels[k][c]) << k << " " << c;
    EXPECT_EQ(std::vector<uint8>(p->Table(), p->Table() + 768), std::vector<uint8>(768, 0));
    // One step or none: black at once.
    for (int steps : {1, 0, -3}) {
        gShown.clear();
        SetScreen(screen);
        p->FadeOut(steps);
        ASSERT_EQ(gShown.size(), 1u) << steps;
        EXPECT_EQ(gShown[0], Table{});
    }
    delete p;
}

TEST_F(PaletteObjects, FadeInRisesFromBlackToThePalette) {
    TPalette* p = new TPalette;
    uint8* t = p->Table();
    t[5 * 3] = 200;
    t[5 * 3 + 1] = 100;
    t[5 * 3 + 2] = 3;
    const std::vector<uint8> target(t, t + 768);
    p->FadeIn(4);
    const int levels[4][3] = {{50, 25, 0}, {100, 50, 1}, {150, 75, 2}, {200, 100, 3}};
    ASSERT_EQ(gShown.size(), 4u);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(gShown[k][5 * 3 + c], levels[k][c]) << k << " " << c;
    EXPECT_EQ(Bytes(gShown[3]), target);
    EXPECT_EQ(std::vector<uint8>(t, t + 768), target);
    gShown.clear();
    p->FadeIn(1);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(Bytes(gShown[0]), target);
    delete p;
}

// A palette holding red, green, blue and white in entries 10..13.
TPalette* FourColourPalette() {
    TPalette* p = new TPalette;
    Table four = FourColours();
    std::copy(four.begin(), four.end(), p->Table());
    return p;
}

TEST_F(PaletteObjects, ACyclerRotatesOnTheScreenTickByTick) {
    TickClock clock;
    TPalette* p = FourColourPalette();
    p->Apply();
    NoticeLog log;
    PalCycler* c = new PalCycler(1, 10, 13, p->OwnGrip(), 2, 1, log.OwnGrip());
    const grip cg = c->OwnGrip();
    p->AddUtility(c);
    gShown.clear();
    // The palette is cycled every tick; the cycler acts every second tick,
    // first two ticks after it was made.
    const std::vector<std::array<uint8, 12>> expect = {
        {0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0},   // green, blue, white, red
        {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0},   // blue, white, red, green
        {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255},   // white, red, green, blue
    };
    size_t shown = 0;
    for (int tick = 1; tick <= 8; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        clock.Set(uint32(tick));
        p->Cycle();
        const bool due = tick == 3 || tick == 5 || tick == 7;
        ASSERT_EQ(gShown.size(), shown + (due ? 1 : 0));
        if (due) {
            EXPECT_EQ(Entries(gShown.back(), 10), expect[shown]);
            // Nothing outside the range changes on the screen.
            EXPECT_EQ(gShown.back()[9 * 3 + 1], FourColours()[9 * 3 + 1]);
            EXPECT_EQ(gShown.back()[14 * 3 + 1], FourColours()[14 * 3 + 1]);
            ++shown;
        }
    }
    // One lap of three steps was the limit: the cycler told its target and left.
    EXPECT_EQ(p->UtilityCount(), 0);
    EXPECT_EQ(AFindObject<PalCycler>(cg), nullptr);
    clock.Deliver();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, 1);
    // The palette's own table never turned.
    EXPECT_EQ(p->Table()[30], 255);
    EXPECT_EQ(p->Table()[31], 0);
    delete p;
}

TEST_F(PaletteObjects, AReversingCyclerGoesThereAndBackThenEndsAndNotifies) {
    TPalette* p = FourColourPalette();
    TickClock clock;
    NoticeLog log, after;
    PalCycler* c = new PalCycler(3, 10, 13, p->OwnGrip(), 1, 1, log.OwnGrip());
    c->SetSuccessor(after.OwnGrip());
    p->AddUtility(c);
    gShown.clear();
    for (int tick = 2; tick <= 20 && p->UtilityCount() > 0; ++tick) {
        clock.Set(uint32(tick));
        p->Cycle();
    }
    ASSERT_EQ(gShown.size(), 6u);  // one lap each way
    // A lap is three steps over four entries: white, red, green, blue after
    // the first, then back the other way through blue, white, red, green to
    // where it began.
    const std::array<uint8, 12> whiteRedGreenBlue = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::array<uint8, 12> blueWhiteRedGreen = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    EXPECT_EQ(Entries(gShown[0], 10), kGreenFirst);
    EXPECT_EQ(Entries(gShown[2], 10), whiteRedGreenBlue);
    EXPECT_EQ(Entries(gShown[3], 10), blueWhiteRedGreen) << "the second lap turns the other way";
    EXPECT_EQ(Entries(gShown[5], 10), Entries(FourColours(), 10));
    clock.Deliver();
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(after.entries.size(), 1u) << "the successor hears of the removal too";
    delete p;
}

TEST_F(PaletteObjects, AnEndlessCyclerRunsUntilThePaletteGoes) {
    TPalette* p = FourColourPalette();
    PalCycler* c = new PalCycler(2, 10, 13, p->OwnGrip(), 1, 0, 0);
    const grip cg = c->OwnGrip();
    p->AddUtility(c);
    for (int i = 0; i < 50; ++i) p->Cycle();  // without an event manager: every cycle steps
    EXPECT_EQ(gShown.size(), 50u);
    EXPECT_EQ(Entries(gShown.back(), 10), (std::array<uint8, 12>{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(p->UtilityCount(), 1);
    delete p;
    EXPECT_EQ(AFindObject<PalCycler>(cg), nullptr);
}

TEST_F(PaletteObjects, CyclerArgumentsAreChecked) {
    TPalette* p = FourColourPalette();
    const grip g = p->OwnGrip();
    EXPECT_EXIT(new PalCycler(5, 10, 13, g, 1, 1, 0), ExitedWithCode(1), "Invalid cycle type: 5");
    EXPECT_EXIT(new PalCycler(0, 10, 13, g, 1, 1, 0), ExitedWithCode(1), "Invalid cycle type: 0");
    EXPECT_EXIT(new PalCycler(1, 13, 13, g, 1, 1, 0), ExitedWithCode(1), "Invalid cycle range: 13 13");
    EXPECT_EXIT(new PalCycler(1, 200, 300, g, 1, 1, 0), ExitedWithCode(1), "Invalid cycle range: 200 300");
    // Only a palette can own a cycler.
    NoticeLog notAPalette;
    EXPECT_EXIT(new PalCycler(1, 10, 13, notAPalette.OwnGrip(), 1, 1, 0), ExitedWithCode(1), "AObject");
    delete p;
}

}  // namespace

namespace {

// A fade is seen as a fade: every level reaches the window, so the screen at
// the 32nd of 64 steps shows the colours at half their strength.
TEST(PaletteFadeOnScreen, EveryLevelIsPresented) {
    vrhtest::ScratchDir dir;
    const std::filesystem::path shot = dir.path() / "fade.ppm";
    setenv("VRH_SCREENSHOT", shot.string().c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "33", 1);  // the first present, then 32 steps
    VideoResetScreenshotForTest();
    int32 maxX, maxY, mode;
    VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
    VideoFillDraw(5);
    SetScreen(Table{});
    VideoPresentCurrent();
    TPalette* p = new TPalette;
    p->Table()[5 * 3 + 0] = 200;
    p->Table()[5 * 3 + 1] = 100;
    p->Table()[5 * 3 + 2] = 40;
    p->FadeIn(64);
    delete p;
    std::ifstream in(shot, std::ios::binary);
    ASSERT_TRUE(in.good()) << "the fade's steps were presented";
    std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(ppm.size(), 15u + 384000u);
    EXPECT_EQ(uint8(ppm[15]), 100);
    EXPECT_EQ(uint8(ppm[16]), 50);
    EXPECT_EQ(uint8(ppm[17]), 20);
    VideoShutdown();
    unsetenv("VRH_SCREENSHOT");
    unsetenv("VRH_SCREENSHOT_FRAME");
}

// Shown in a window, the steps are paced: 64 of them take 63 step times of
// the clock at least, waited for in sleeps of the platform.
vrhtest::ManualClock* gFadeClock = nullptr;
uint32 gSlept = 0;
void FadeSleep(uint32 ms) {
    gSlept += ms;
    gFadeClock->AdvanceNanos(int64_t(ms) * 1000000);
}

TEST(PaletteFadeOnScreen, StepsArePacedInAWindow) {
    vrhtest::ManualClock clock;
    gFadeClock = &clock;
    gSlept = 0;
    OsSetSleeper(&FadeSleep);
    VideoSetFadePacingForTest(1);
    int32 maxX, maxY, mode;
    VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
    TPalette* p = new TPalette;
    p->FadeIn(64);
    EXPECT_GE(gSlept, 63 * VIDEO_FADE_STEP_MS);
    EXPECT_LE(gSlept, 64 * VIDEO_FADE_STEP_MS);
    // Unpaced (headless), nothing waits.
    VideoSetFadePacingForTest(0);
    gSlept = 0;
    p->FadeOut(64);
    EXPECT_EQ(gSlept, 0u);
    delete p;
    VideoSetFadePacingForTest(-1);
    OsSetSleeper(nullptr);
    VideoShutdown();
}

}  // namespace
