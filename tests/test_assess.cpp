// The assessment (room 4): the score of a battle from its statistics and the
// campaign's totals, the figures the pens write (clamped to their
// positions), the writing, the skip and the way on, and the replay from the
// score screen that takes the stage off the totals again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "APIRES.HPP"
#include "ASSESS.HPP"
#include "GRAPHMGR.HPP"
#include "RESOURCE.HPP"
#include "OPTMENU.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "room_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr uint8 kSpace = 57;

struct Stats {
    int32 fielded[2], lost[2], killed[2], held[2], razed[2];
    int32 foundations;
};

class AssessRoom : public RoomTest {
protected:
    void SetStats(const Stats& s) {
        AppState& a = App();
        a.ClearBattleStats();
        for (int k = 0; k < 2; ++k) {
            const int side = k ? 4 : 2;
            a.unitsFielded[side] = s.fielded[k];
            a.unitsLost[side] = s.lost[k];
            a.unitsKilled[side] = s.killed[k];
            a.buildingsHeld[side] = s.held[k];
            a.structuresRazed[side] = s.razed[k];
        }
        a.freeFoundations = s.foundations;
    }
    // The figure a row shows, read back from its digit pictures.
    static int32 Figure(const Assess* room, int row, int column) {
        int32 v = 0;
        for (int p = 0; p < (row < 6 ? 4 : 5); ++p) {
            const int32 d = room->Digit(row, column, p);
            if (d) v = v * 10 + (d - ASSESS_DIGIT_BASE);
        }
        return v;
    }
    // Input until the room asks for another (at most a bound of passes).
    void PressUntilLeft(Assess* room) {
        ui_.Key(kSpace);
        Run(1);
        ASSERT_TRUE(room->Finished());
        ui_.Key(kSpace);
        ui_.Pass();
    }
};

// The player's name at (98, 17), 100 pixels wide: a name too long for one
// line goes on 14 pixels lower, as the first.
TEST_F(AssessRoom, TheNameWrapsFourteenPixelsALine) {
    struct Case {
        const char* name;
        size_t lines;
    };
    const Case cases[] = {{"Maren", 1}, {"Maren Ashby the Bold", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobals.playerChar.SetName(c.name);
        Assess* room = Enter<Assess>(ROOM_ASSESS);
        ASSERT_NE(room, nullptr);
        const uint8* canvas = AGetResData(room->CanvasCel()) + CEL_HEADER_BYTES;
        // The first row of each band of the name (x 98 to 197, above the
        // picture at y 47), where the canvas differs from the parchment.
        std::vector<int32> tops;
        bool inBand = false;
        for (int32 y = 12; y < 47; ++y) {
            bool ink = false;
            for (int32 x = 98; x < 198 && !ink; ++x)
                ink = canvas[y * SCREEN_WIDTH + x] != GetCelPixel(x, y, RES_ANIM, ASSESS_BACKGROUND, 1);
            if (ink && !inBand) tops.push_back(y);
            inBand = ink;
        }
        ASSERT_EQ(tops.size(), c.lines);
        for (size_t i = 0; i < tops.size(); ++i) {
            EXPECT_GE(tops[i], 17 + 14 * int32(i)) << "line " << i;
            EXPECT_LT(tops[i], 17 + 14 * int32(i) + 4) << "line " << i;
        }
        PersonShot(c.lines > 1 ? "assess_long_name" : "assess_name");
    }
}

TEST_F(AssessRoom, TheScoreAndTheCampaignsTotalsFollowTheBattlesStatistics) {
    struct Case {
        const char* what;
        int32 mode, level;
        uint8 won;
        Stats stats;
        int32 bonusLeft, bonusRight, score, maximum, gain, addedScore, addedPossible;
    };
    const Case cases[] = {
        // 100 + 600/40 + 750/40 + 750/20.
        {"an ordinary victory", 1, 0, 1, {{10, 0}, {4, 0}, {6, 2}, {3, 1}, {1, 0}, 0}, 100, 0, 170, 200, 850, 170, 200},
        // No units fielded: no survival term; no kills on either side and no
        // buildings nor foundations: the whole of both.
        {"nothing fielded, killed or held", 2, 1, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0}, 200, 0, 350, 400,
         1750, 350, 400},
        // 100 + 1000/40 + (1000/4)/20.
        {"free foundations count against the buildings", 1, 0, 1, {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, 3}, 100,
         0, 137, 200, 685, 137, 200},
        // A lost link game: the bonus goes to the other side, the score can
        // be nothing.
        {"a lost link game", GM_LINK, 0, 0, {{0, 4}, {0, 0}, {0, 5}, {0, 2}, {0, 0}, 0}, 0, 100, 0, 200, 0, 0, 200},
        // The sixteenth stage adds 4600 to both totals; the legend's gain is
        // the score itself.
        {"the legend's last stage", GM_LEGEND, 15, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0}, 1600, 0, 2800, 3200,
         2800, 2800 + 4600, 3200 + 4600},
        // More lost than fielded (units converted away): no survival, never a
        // deduction.
        {"more lost than fielded", 1, 0, 1, {{10, 0}, {15, 0}, {0, 0}, {0, 0}, {0, 0}, 0}, 100, 0, 175, 200, 875,
         175, 200},
        // Statistics that a saved game brings may be any numbers: nothing
        // overflows.
        {"huge kills", 1, 0, 1, {{0, 0}, {0, 0}, {2000000000, 2000000000}, {0, 0}, {0, 0}, 0}, 100, 0, 162, 200, 810,
         162, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VRH_RoomMgr::CloseRoom();
        gGlobals = GameGlobals();
        gGlobals.appGrip = app_->OwnGrip();
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        gGlobals.storyPath = c.mode <= 5 ? 1 : 0;
        gGlobals.lastBattleWon = c.won;
        gGlobals.assessTotalA = 1000;
        gGlobals.assessTotalB = 2000;
        gGlobals.stageScores[c.level] = 77;
        gGlobals.sideExperience[2] = 40;
        gGlobals.linkDown = 1;
        SetStats(c.stats);
        Assess* room = Enter<Assess>(ROOM_ASSESS);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->VictoryBonus(2), c.bonusLeft);
        EXPECT_EQ(room->VictoryBonus(4), c.bonusRight);
        EXPECT_EQ(room->Score(), c.score);
        EXPECT_EQ(room->Maximum(), c.maximum);
        EXPECT_EQ(room->ExperienceGain(), c.mode == GM_LINK ? 0 : c.gain);
        EXPECT_EQ(gGlobals.assessTotalA, 1000 + c.addedScore);
        EXPECT_EQ(gGlobals.assessTotalB, 2000 + c.addedPossible);
        EXPECT_EQ(gGlobals.stageScores[c.level], c.score);
        EXPECT_EQ(gGlobals.sideExperience[2], 40 + room->ExperienceGain());
        // What a replay goes back to.
        EXPECT_EQ(gGlobals.scoreBeforeAssess, 1000);
        EXPECT_EQ(gGlobals.possibleBeforeAssess, 2000);
        EXPECT_EQ(gGlobals.stageBeforeAssess, 77);
        EXPECT_EQ(gGlobals.expAtStart, 40 + room->ExperienceGain());
        EXPECT_EQ(gGlobals.level, c.level + 1);
        // The table shows the same figures.
        EXPECT_EQ(Figure(room, 0, 0), c.bonusLeft);
        EXPECT_EQ(Figure(room, 0, 1), c.bonusRight);
        EXPECT_EQ(Figure(room, 6, 0), c.score);
        EXPECT_EQ(Figure(room, 6, 1), c.maximum);
        EXPECT_EQ(room->RowCount(), c.mode == GM_LINK ? 7 : 8);
    }
}

TEST_F(AssessRoom, FiguresAreClampedToTheirPositionsAndLeadingBlanksHaveNoStroke) {
    // 12345 units fielded does not fit four positions, -3 lost is no count;
    // nothing killed is a single 0 in the last position.
    SetStats({{12345, 7}, {-3, 0}, {0, 0}, {0, 0}, {0, 0}, 0});
    gGlobals.gameMode = 1;
    gGlobals.storyPath = 1;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(Figure(room, 1, 0), 9999);
    EXPECT_EQ(Figure(room, 1, 1), 7);
    EXPECT_EQ(Figure(room, 2, 0), 0);
    for (int row : {2, 3})
        for (int column : {0, 1}) {
            for (int p = 0; p < 3; ++p) EXPECT_EQ(room->Digit(row, column, p), 0) << row << column << p;
            EXPECT_EQ(room->Digit(row, column, 3), ASSESS_DIGIT_BASE) << row << column;
        }
    EXPECT_EQ(room->Digit(1, 1, 2), 0);
    EXPECT_EQ(room->Digit(1, 1, 3), ASSESS_DIGIT_BASE + 7);
    // No fifth position for rows 0 to 5, no right figure for the experience.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(room->Digit(row, 0, 4), 0);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(room->Digit(7, 1, p), 0);
    EXPECT_EQ(Assess::ClampFigure(-1, 5), 0);
    EXPECT_EQ(Assess::ClampFigure(100000, 5), 99999);
    EXPECT_EQ(Assess::ClampFigure(42, 4), 42);
}

TEST_F(AssessRoom, ThePensWriteTheTableAndASkipCompletesItInOnePass) {
    SetStats({{3, 2}, {1, 2}, {4, 1}, {2, 1}, {1, 0}, 0});
    gGlobals.gameMode = 1;
    gGlobals.storyPath = 1;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->MusicStarted()) << "the first pass starts the music";
    Pen_Guy* pen0 = AFindObject<Pen_Guy>(room->Pen(0));
    Pen_Guy* pen1 = AFindObject<Pen_Guy>(room->Pen(1));
    ASSERT_TRUE(pen0 && pen1);
    // Both pens start on row 0, position 0: blank in " 100" and "   0", so
    // the first pass moves both on at once, the left pen to its "1", the
    // right one past another blank.
    EXPECT_EQ(room->Row(), 0);
    EXPECT_EQ(room->Position(), 1);
    EXPECT_FALSE(pen0->Done());
    EXPECT_FALSE(pen0->Scrim().TestFlag(SCRIM_HIDDEN));
    EXPECT_EQ(pen0->Scrim().resNumber, ASSESS_DIGIT_BASE + 1);
    EXPECT_TRUE(pen1->Done()) << "a blank position passes without a stroke";
    EXPECT_TRUE(pen1->Scrim().TestFlag(SCRIM_HIDDEN));
    // The pen's digit lands in the canvas when its animation ends.
    const uint8* canvas = AGetResData(room->CanvasCel()) + CEL_HEADER_BYTES;
    auto inked = [&](int row, int column, int position) {
        const int x0 = Assess::DigitX(row, column, position), y0 = Assess::DigitY(row);
        int n = 0;
        for (int y = y0; y < y0 + 10; ++y)
            for (int x = x0; x < x0 + 8; ++x) n += canvas[y * SCREEN_WIDTH + x] >= 192 && canvas[y * SCREEN_WIDTH + x] < 208;
        return n;
    };
    EXPECT_EQ(inked(0, 0, 1), 0);
    Run(40);
    EXPECT_GT(inked(0, 0, 1), 0) << "the first digit written";
    EXPECT_FALSE(room->Finished());
    EXPECT_EQ(inked(6, 0, 4), 0);
    // The first key completes the table at once, down to the last digit of
    // the experience; the second leaves.
    ui_.Key(kSpace);
    EXPECT_TRUE(room->SkipRequested());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    Run(1);
    EXPECT_TRUE(room->Finished());
    EXPECT_GT(inked(6, 0, 4), 0);
    EXPECT_GT(inked(7, 0, 4), 0);
    EXPECT_TRUE(pen0->Scrim().TestFlag(SCRIM_HIDDEN));
    ui_.Key(kSpace);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
}

TEST_F(AssessRoom, UnskippedThePensReachTheEndByThemselves) {
    gGlobals.gameMode = 1;
    gGlobals.storyPath = 1;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    for (int i = 0; i < 2000 && !room->Finished(); ++i) Run(1);
    ASSERT_TRUE(room->Finished());
    EXPECT_FALSE(room->SkipRequested());
    EXPECT_EQ(room->Row(), 8);
    // Finished, the next input leaves at once.
    ui_.Key(kSpace);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
}

TEST_F(AssessRoom, TheWayOnFollowsTheGameMode) {
    struct Case {
        const char* what;
        int32 mode, level, path;
        int32 room;
        int32 levelAfter;
        bool lineDone;
    };
    const Case cases[] = {
        {"a story's first stage", 1, 0, 1, ROOM_CINE, 1, false},
        {"a story's third stage", 2, 2, 2, ROOM_CINE, 3, true},
        {"a legend stage", GM_LEGEND, 4, 0, ROOM_HALL, 5, false},
        {"a link game", GM_LINK, 0, 0, ROOM_NETHALL, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VRH_RoomMgr::CloseRoom();
        std::filesystem::remove(data_.path() / "done.dat");
        gGlobals = GameGlobals();
        gGlobals.appGrip = app_->OwnGrip();
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        gGlobals.storyPath = c.path;
        gGlobals.legendRow = 17;
        gGlobals.linkDown = 1;
        Assess* room = Enter<Assess>(ROOM_ASSESS);
        ASSERT_NE(room, nullptr);
        VRH_Button* disk = AFindObject<VRH_Button>(room->DiskButton());
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->State(), c.mode == GM_LINK ? BUTTON_DISABLED : BUTTON_FALSE);
        PressUntilLeft(room);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gGlobals.level, c.levelAfter);
        char name[8];
        if (c.mode == GM_LEGEND) {
            EXPECT_STREQ(App().scenarioName, MakeScenarioName(name, GM_LEGEND, c.levelAfter, 0));
        } else if (c.mode != GM_LINK) {
            EXPECT_EQ(gGlobals.cinematicNumber, GetCinematicNumber(c.mode, c.levelAfter, c.path));
            EXPECT_STREQ(App().scenarioName, MakeScenarioName(name, c.mode, c.levelAfter, c.path));
        }
        EXPECT_EQ((ReadDoneFlags() >> (c.mode - 1)) & 1, c.lineDone ? 1 : 0);
    }
}

TEST_F(AssessRoom, TheStageScoreIsWrittenOnlyForOneOfTheSixteenStages) {
    // A level past the last stage (from a damaged game) scores but writes no
    // stage past the table.
    gGlobals.gameMode = GM_LEGEND;
    gGlobals.level = 16;
    const GameGlobals before = gGlobals;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    for (int i = 0; i < STAGE_SCORES; ++i) EXPECT_EQ(gGlobals.stageScores[i], before.stageScores[i]) << i;
    EXPECT_EQ(gGlobals.expAtPrevStart, before.expAtStart) << "the field after the table is the snapshot";
    EXPECT_EQ(gGlobals.assessTotalA, room->Score());
}

TEST_F(AssessRoom, AReplayFromTheScoreScreenTakesTheStageOffTheTotals) {
    gGlobals.gameMode = 1;
    gGlobals.storyPath = 1;
    gGlobals.level = 1;
    gGlobals.assessTotalA = 300;
    gGlobals.assessTotalB = 400;
    gGlobals.stageScores[1] = 0;
    gGlobals.sideExperience[2] = 1500;
    gGlobals.expAtStart = 1500;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    ASSERT_GT(gGlobals.assessTotalA, 300);
    // Replay confirmed on the score screen.
    SubOptionMenu* menu = new SubOptionMenu;
    menu->Setup(0, OPT_REPLAY);
    ASendNotice(NOTICE_CONTROL, menu->OwnGrip(), menu->DoneButton(), CTRL_CLICK);
    ui_.Drain();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
    EXPECT_EQ(gGlobals.level, 1);
    EXPECT_EQ(gGlobals.assessTotalA, 300) << "the stage does not count twice";
    EXPECT_EQ(gGlobals.assessTotalB, 400);
    EXPECT_EQ(gGlobals.stageScores[1], 0);
    EXPECT_EQ(gGlobals.sideExperience[2], 1500);
    char name[8];
    EXPECT_STREQ(App().scenarioName, MakeScenarioName(name, 1, 1, 1));
}

TEST_F(AssessRoom, TheDiskButtonOpensTheOptionsAndXAndFunctionKeysAreNotTaken) {
    gGlobals.gameMode = 1;
    gGlobals.storyPath = 1;
    Assess* room = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(room, nullptr);
    Message x{};
    x.msgClass = MSG_EVENT;
    x.type = EV_KEY_DOWN;
    x.value = 45;
    EXPECT_EQ(room->HandleMsg(x), 0);
    x.value = 59;
    EXPECT_EQ(room->HandleMsg(x), 0);
    EXPECT_FALSE(room->SkipRequested());
    ASendNotice(NOTICE_CONTROL, room->OwnGrip(), room->DiskButton(), CTRL_CLICK);
    ui_.Drain();
    EXPECT_NE(dynamic_cast<OptionMenu*>(AFindObject<Object>(grip(gContextMgr->Contexts().GetValue(1)))), nullptr);
    EXPECT_FALSE(room->SkipRequested()) << "the button's click is no input of the table";
}

}  // namespace
