// The roads into a first battle through the program's own main loop, the
// built movies and the sample data, on the test's clock, entered as the main
// menu's buttons enter them: New story (gameMode 0, room 1) to the campaign
// map, a story line's cinematic, the hero choice, the region's cinematic,
// the map's wait and the battle; Legend (gameMode 6, cinematic 3805, room 8)
// to character creation, the introduction, the map's starting points and
// the battle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CAMPFILE.HPP"
#include "CHOOSE.HPP"
#include "HALL.HPP"
#include "INTROHALL.HPP"
#include "MAKECHAR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "STORY.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"
#include "cine_fixture.hpp"
#include "engine_fixture.hpp"
#include "key_event.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "movie_linux.hpp"
#include "os_linux.hpp"
#include "road_fixture.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

using namespace vrhtest;

namespace {

ManualClock* gClock = nullptr;

// The program's sleeps move the test's clock on by as long.
void Sleep(uint32 ms) { gClock->AdvanceNanos(int64_t(ms) * 1000000); }

class Road : public testing::Test {
protected:
    Road() : cwd_(data_.path()) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        env_.Set("APPDATA", (data_.path() / "appdata").string());
        OsForgetSaveDir();
        gClock = &clock_;
        OsSetSleeper(&Sleep);
        OsResetPacer();
        MovieResetPacer();
        gGlobals = GameGlobals();
        SquibRes::SetBase(0);
        MainSetStartPauseForTest(0);
        char name[] = "vrh";
        char option[] = "-NOINTRO";
        char* argv[] = {name, option, nullptr};
        MainStartUp(2, argv, 12345);
        Pass(2);
    }
    ~Road() override {
        MainShutDown();
        OsSetSleeper(nullptr);
        OsForgetSaveDir();
        MainSetStartPauseForTest(4000);
        gGlobals = GameGlobals();
    }
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(MainPass());
    }
    // Passes until the room is current (at most a bound).
    bool PassTo(int32 room, int bound = 400) {
        for (int i = 0; i < bound && VRH_RoomMgr::CurrentRoom() != room; ++i)
            if (!MainPass()) return false;
        return VRH_RoomMgr::CurrentRoom() == room;
    }
    void ClickAt(int32 x, int32 y) {
        if (MouseInt* m = AMouseInt()) m->SetPos(x, y);
        Pass();
        for (bool down : {true, false}) {
            PushMouseButton(down);
            Pass(2);
        }
    }
    void Wait(uint32 ms) { clock_.AdvanceNanos(int64_t(ms) * 1000000); }
    const AppState& App() { return *CurrentAppState(); }
    static void Shot(const char* name) { PersonShot(name); }

    LinkedDataDir data_;
    CwdGuard cwd_;
    EnvGuard env_;
    ManualClock clock_;
};

TEST_F(Road, NewStoryToTheFirstBattleOfALine) {
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    // New story: the main menu's single-player page leaves gameMode 0.
    gGlobals.gameMode = GM_NONE;
    VRH_RoomMgr::NewRoom(ROOM_STORY);
    ASSERT_TRUE(PassTo(ROOM_STORY));
    Pass();
    // Line 2 is closed: its region takes no click.
    const auto [cx, cy] = RoadFixture::InRegion(4);
    if (MouseInt* m = AMouseInt()) m->SetPos(cx, cy);
    Pass(2);
    Shot("map_hover_closed");
    ClickAt(cx, cy);
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
    const auto [x, y] = RoadFixture::InRegion(2);
    ClickAt(x, y);
    EXPECT_EQ(gGlobals.gameMode, 1);
    EXPECT_EQ(gGlobals.cinematicNumber, 3502);
    Wait(2100);
    ASSERT_TRUE(PassTo(ROOM_CINE));
    ASSERT_TRUE(PassTo(ROOM_CHOOSE));
    Pass(2);
    Shot("hero_choice");
    // Hero 2: the line's second path (inside the pressed picture too, the
    // 36 x 30 of ANIM 104, where the release must land).
    ClickAt(213 + 15, 85 + 15);
    EXPECT_EQ(gGlobals.storyPath, 2);
    EXPECT_EQ(gGlobals.cinematicNumber, 3545);
    ASSERT_TRUE(PassTo(ROOM_CINE));
    ASSERT_TRUE(PassTo(ROOM_STORY));
    Story* story = AFindObject<Story>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->Selection(), 2) << "path 2 starts at the line's last region";
    EXPECT_EQ(story->PendingRoom(), ROOM_WORLD);
    Shot("map_stage");
    Wait(3100);
    ASSERT_TRUE(PassTo(ROOM_WORLD, 20));
    Pass(2);
    EXPECT_STREQ(App().scenarioName, "9155");
    EXPECT_EQ(gGlobals.gameMode, 1);
    EXPECT_EQ(gGlobals.level, 0);
    EXPECT_EQ(App().sideColours[2], 1);
    EXPECT_EQ(App().sideColours[4], 2);
    ASSERT_NE(CurrentWorld(), nullptr);
}

TEST_F(Road, LegendToTheFirstBattleOfTheCampaign) {
    // Legend: gameMode 6 and cinematic 3805.
    gGlobals.gameMode = GM_LEGEND;
    gGlobals.cinematicNumber = 3805;
    VRH_RoomMgr::NewRoom(ROOM_CINE);
    ASSERT_TRUE(PassTo(ROOM_MAKECHAR));
    Pass(2);
    MakeChar* room = AFindObject<MakeChar>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(room, nullptr);
    Shot("makechar_0");
    for (const char* name : {"makechar_1", "makechar_2", "makechar_3", "makechar_4"}) {
        ClickAt(159 + 20, 163 + 8);  // Random Char.
        Pass(2);
        Shot(name);
    }
    ClickAt(110 + 20, 256 + 8);  // Done
    ASSERT_TRUE(PassTo(ROOM_INTROHALL, 20));
    EXPECT_EQ(gGlobals.playerChar.id, 1);
    Pass(2);
    Shot("introhall");
    ClickAt(291 + 13, 236 + 13);  // the exit
    ASSERT_TRUE(PassTo(ROOM_STORY, 20));
    Pass();
    const auto [x, y] = RoadFixture::InRegion(9);
    if (MouseInt* m = AMouseInt()) m->SetPos(x, y);
    Pass(2);
    Shot("map_legend_hover");
    ClickAt(x, y);
    EXPECT_EQ(gGlobals.legendRegion, 9);
    EXPECT_EQ(gGlobals.legendRow / 4, 9);
    Wait(2100);
    ASSERT_TRUE(PassTo(ROOM_WORLD, 20));
    Pass(2);
    EXPECT_STREQ(App().scenarioName, "9292");
    ASSERT_NE(CurrentWorld(), nullptr);
}

// The hall of legends from the main menu's button, on a file of two
// legends, and back.
TEST_F(Road, TheHallFromTheMainMenuShowsItsFile) {
    CampaignHeader header{};
    header.count = 2;
    header.current = 1;
    LegendRecord legends[2]{};
    const char* names[2] = {"Oriel", "Falk"};
    for (int i = 0; i < 2; ++i) {
        LegendRecord& r = legends[i];
        r.id = i + 1;
        r.stages = 2 + i;
        r.legendCode = 8 * i;
        r.head = 2850 + 4 * i;
        r.face = 2940 + 2 * i;
        r.body = 3000 + 2 * i;
        r.colour = 2 * i;
        std::strcpy(r.name, names[i]);
        r.score = 300 + 500 * i;
    }
    ASSERT_TRUE(WriteCampaignFile(header, legends, 2, 1));
    ClickAt(160, 168);  // Single Player
    ClickAt(160, 212);  // Hall of Legends
    ASSERT_TRUE(PassTo(ROOM_HALL, 20));
    Pass(2);
    Shot("hall_from_menu");
    Hall* hall = AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->Count(), 2);
    EXPECT_EQ(hall->Shown(), 1);
    EXPECT_STREQ(hall->Record(1)->name, "Falk");
    ClickAt(23 + 12, 64 + 12);  // the left arrow
    EXPECT_TRUE(hall->Sliding());
    Shot("hall_sliding");
    Pass(6);
    EXPECT_EQ(hall->Shown(), 0);
    ClickAt(291 + 13, 236 + 13);  // the exit
    ASSERT_TRUE(PassTo(ROOM_MAINMENU, 20));
}

// A legend stage ends in the hall (the assessment asks for it), which merges
// the legend into campaign.dat; its exit goes on to the campaign map, whose
// legend branch shows the next stage and then its battle.
TEST_F(Road, ALegendStageEndsInTheHallAndTheMapShowsTheNextStage) {
    GameGlobals& g = gGlobals;
    g.gameMode = GM_LEGEND;
    g.legendRow = 37;
    g.legendRegion = 37 / 4;
    g.level = 2;
    g.playerChar.id = 3;
    g.playerChar.head = 2852;
    g.playerChar.face = 2904;
    g.playerChar.body = 3002;
    g.playerChar.colour = 2;
    g.playerChar.SetName("Ivo");
    g.assessTotalA = 350;
    g.assessTotalB = 600;
    g.stageScores[0] = 150;
    g.stageScores[1] = 200;
    MakeScenarioName(CurrentAppState()->scenarioName, GM_LEGEND, g.level, 0);
    // One legend in the hall already, of a higher score.
    CampaignHeader header{};
    LegendRecord other{};
    other.id = 1;
    other.stages = 4;
    other.head = 2850;
    other.face = 2900;
    other.body = 3000;
    std::strcpy(other.name, "Borin");
    other.score = 5000;
    ASSERT_TRUE(WriteCampaignFile(header, &other, 1, 0));
    // The stage's assessment scores it and, clicked through, leads to the
    // hall with the stage counted.
    VRH_RoomMgr::NewRoom(ROOM_ASSESS);
    ASSERT_TRUE(PassTo(ROOM_ASSESS, 20));
    for (int i = 0; i < 40 && VRH_RoomMgr::CurrentRoom() == ROOM_ASSESS; ++i) ClickAt(160, 200);
    ASSERT_TRUE(PassTo(ROOM_HALL, 20));
    ASSERT_EQ(g.level, 3);
    const int32 score = g.assessTotalA;
    EXPECT_GT(score, 350) << "this stage's score added";
    Pass(2);
    Shot("hall_after_stage");
    CampaignContents file;
    ASSERT_EQ(ReadCampaignFile(file), HALL_FILE_READ);
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.current, 0);
    EXPECT_STREQ(file.records[0].name, "Ivo");
    EXPECT_STREQ(file.records[1].name, "Borin");
    EXPECT_EQ(file.records[0].stages, 3);
    EXPECT_EQ(file.records[0].score, score);
    // Saved in the hall and restored there: the same legends, the same one
    // shown, and the room goes on.
    saveSlot = 2;
    Pass();
    ASSERT_EQ(saveSlot, 0);
    Hall* hall = AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->Shown(), 0);
    ClickAt(268 + 12, 64 + 12);  // the right arrow
    Pass(6);
    ASSERT_EQ(hall->Shown(), 1);
    restoreNum = 2;
    Pass(2);
    EXPECT_EQ(restoreNum, 0);
    hall = AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->Count(), 2);
    EXPECT_EQ(hall->Shown(), 0) << "the legend shown when it was saved";
    EXPECT_STREQ(hall->Record(0)->name, "Ivo");
    ClickAt(268 + 12, 64 + 12);  // the right arrow, after the restore
    Pass(6);
    EXPECT_EQ(hall->Shown(), 1);
    ClickAt(291 + 13, 236 + 13);  // the exit
    ASSERT_TRUE(PassTo(ROOM_STORY, 20));
    Pass();
    Story* story = AFindObject<Story>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(story, nullptr);
    int32 stages[16];
    GetLegendStages(stages, 37);
    EXPECT_EQ(story->Selection(), stages[3]) << "the next stage's region";
    EXPECT_EQ(story->PendingRoom(), ROOM_WORLD);
    Pass(2);
    Shot("map_legend_next_stage");
    Wait(3100);
    ASSERT_TRUE(PassTo(ROOM_WORLD, 20));
    EXPECT_EQ(g.level, 3);
}

}  // namespace
