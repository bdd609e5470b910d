// The scenario objectives popup over the battle: the objectives it composes
// for each kind of win condition and game mode, its opening at the battle's
// start and from the objectives button, the frozen battle behind it, its
// narration, its keys and buttons, story line 4's Undone, and its closing at
// the battle's end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "MAPSBASE.HPP"
#include "TUTORIAL.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "WINLOSE.HPP"
#include "WORLDSCN.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "mkdata.hpp"
#include "mkdata_scenario.hpp"
#include "res_fixture.hpp"

using namespace vrhtest;
using mkdata::ScenarioText;

namespace {

BattleOptions Opening(int32 scenario = 9110) {
    BattleOptions o;
    o.scenario = scenario;
    o.computerPlays = false;
    o.keepStartWindows = true;
    return o;
}

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, uint32(entry), true);
    return t ? t : "";
}

int32 SpeechCount() { return CurrentAppState()->speechCount; }

}  // namespace

// The entries of table 2010 and the composed texts, over the game mode, the
// scenario and the win records its "#WIN" lines make.
TEST(WinLose, TheObjectivesForEachKindOfWinLineAndGameMode) {
    BattleFixture b(Opening());
    World& w = b.world();
    ASSERT_NE(FrontPopup<WinLose>(), nullptr) << "opened by the battle's start";
    b.CloseStartWindows();
    AppState* app = CurrentAppState();
    using Win = ScenarioText::WinLine;
    const Win ourKeep{2, "STRUCT", "KEEP", 4, 0}, theirKeep{4, "STRUCT", "KEEP", 2, 0};
    struct Case {
        const char* name;
        int32 mode;
        const char* scenario;
        uint8 local;
        std::vector<Win> lines;  // none: the default conditions of the map
        int32 first, second;
    } cases[] = {
        {"a story battle: its number, whatever it holds", 1, "9114", 2, {ourKeep, theirKeep}, 9114, 9115},
        {"a story battle with its unit lines", 1, "9195", 2, {{2, "UNIT", "GHOUL", 4, 0}}, 9195, 9196},
        {"the legend's defaults, no keep", GM_LEGEND, "9132", 2, {}, 10, 20},
        {"the legend, our keep's fall wins", GM_LEGEND, "9132", 2, {ourKeep}, 11, 20},
        {"a link game, our keep's fall loses", GM_LINK, "9110", 2, {theirKeep}, 10, 21},
        {"a link game, both keeps", GM_LINK, "9110", 2, {ourKeep, theirKeep}, 11, 21},
        {"a link game seen from side 4", GM_LINK, "9110", 4, {ourKeep}, 10, 21},
        {"a structure that is no keep", GM_LEGEND, "9132", 2, {{2, "STRUCT", "PORTAL", 4, 1}}, 10, 20},
        {"units, items and terrain",
         GM_LINK,
         "9110",
         2,
         {{2, "UNIT", "ANY", 4, 0}, {2, "ITEM", "DOWRY CHEST", 2, 1}, {4, "TERRAIN", "BRIDGE", 4, 2}},
         10,
         20},
        {"the legend's last battle", GM_LEGEND, "9410", 2, {ourKeep}, 9410, 9411},
    };
    const int32 mode = gGlobals.gameMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioText text;
        for (const Win& l : c.lines) text.Win(l);
        const std::vector<uint8> bytes = text.Bytes();
        w.ReadScenarioSections(ScenarioLines::FromBytes(bytes.data(), bytes.size()), nullptr, nullptr);
        if (c.lines.empty()) w.SetDefaultWins();
        gGlobals.gameMode = c.mode;
        std::strcpy(app->scenarioName, c.scenario);
        app->localSideFlag = c.local;
        WinLose* p = new WinLose;
        p->Setup(w.Record().palette, false);
        EXPECT_EQ(p->FirstEntry(), c.first);
        EXPECT_EQ(p->SecondEntry(), c.second);
        EXPECT_EQ(std::string(p->Text(0)), Squib(2010, 1) + " " + Squib(2010, c.first));
        EXPECT_EQ(std::string(p->Text(1)), Squib(2010, 2) + " " + Squib(2010, c.second));
        // Spoken as one narration of two parts.
        ASSERT_EQ(SpeechCount(), 1);
        const SpeechEntry& e = app->speechQueue[0];
        EXPECT_EQ(e.part[0], 2010 * 10000 + c.first);
        EXPECT_EQ(e.part[1], 2010 * 10000 + c.second);
        EXPECT_EQ(e.part[2], 0);
        p->Cleanup();
        EXPECT_EQ(SpeechCount(), 0) << "closing empties the queue";
    }
    gGlobals.gameMode = mode;
    std::strcpy(app->scenarioName, "9110");
    app->localSideFlag = 2;
}

// A scenario that other data brings, without objectives of its own in table
// 2010 (a battlefield of the builder under a story line's number that no
// text names), starts: the popup shows the general objectives of its win
// records in their place, speaks them, and the log names what is missing.
TEST(WinLose, AScenarioWithoutItsObjectiveTextsShowsTheGeneralOnes) {
    constexpr int32 kStranger = 9127;
    LinkedDataDir data;
    mkdata::ScenarioMap map = mkdata::MakeScenarioMap(kOpenField);
    map.number = kStranger;
    const std::vector<uint8> file =
        LooseBytes(Plain(mkdata::RT_MAP, uint32(kStranger), mkdata::MapResourceBytes(map)));
    const std::filesystem::path path = data.path() / mkdata::LooseName(mkdata::RT_MAP, uint32(kStranger));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    BattleOptions o = Opening(kStranger);
    o.dataDir = data.path();
    testing::internal::CaptureStderr();
    BattleFixture b(o);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Squib(2010, kStranger).empty());
    ASSERT_TRUE(Squib(2010, kStranger + 1).empty());
    WinLose* p = FrontPopup<WinLose>();
    ASSERT_NE(p, nullptr) << "opened by the battle's start";
    EXPECT_EQ(p->FirstEntry(), 10);
    EXPECT_EQ(p->SecondEntry(), 20);
    EXPECT_EQ(std::string(p->Text(0)), Squib(2010, 1) + " " + Squib(2010, 10));
    EXPECT_EQ(std::string(p->Text(1)), Squib(2010, 2) + " " + Squib(2010, 20));
    const SpeechEntry& spoken = CurrentAppState()->speechQueue[0];
    ASSERT_EQ(SpeechCount(), 1);
    EXPECT_EQ(spoken.part[0], 2010 * 10000 + 10);
    EXPECT_EQ(spoken.part[1], 2010 * 10000 + 20);
    EXPECT_NE(log.find("Scenario 9127 has no objective text 2010 - 9127; 2010 - 10 is shown"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Scenario 9127 has no objective text 2010 - 9128; 2010 - 20 is shown"), std::string::npos)
        << log;
    ClickButton(b, p->DoneButton());
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    b.Step(20);
    EXPECT_EQ(b.world().Record().winner, 0) << "the battle goes on";
}

// A heading, one blank and the objective, cut to the 100-byte buffer.
TEST(WinLose, TheComposedTextsAreBounded) {
    const std::string longText(200, 'x'), heading98(98, 'h'), heading120(120, 'h');
    struct Case {
        const char* name;
        std::string heading, objective, want;
    } cases[] = {
        {"both whole", "Victory:", "Hold the ford.", "Victory: Hold the ford."},
        {"the objective cut", "Victory:", longText, "Victory: " + std::string(90, 'x')},
        {"room for the blank only", heading98, "Hold", heading98 + " "},
        {"the heading cut", heading120, "Hold", std::string(99, 'h')},
        {"no objective", "Defeat:", "", "Defeat: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[WINLOSE_TEXT_BYTES + 8];
        std::memset(out, '#', sizeof out);
        WinLose::Compose(out, c.heading.c_str(), c.objective.c_str());
        EXPECT_EQ(std::string(out), c.want);
        EXPECT_EQ(out[WINLOSE_TEXT_BYTES], '#') << "nothing written past the buffer";
    }
}

// At the battle's start the popup stands over the frozen battle: modal,
// tinted, nothing paused, a unit ordered to move holds still until Done.
// The objectives button (V) opens it again, Esc, Q and C close it, F3 goes
// on to the battle (its restore screen); in the tutorial the button opens
// the tutorial's page instead.
TEST(WinLose, OverTheFrozenBattleFromItsStartAndTheObjectivesButton) {
    BattleFixture b(Opening());
    World& w = b.world();
    WinLose* p = FrontPopup<WinLose>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    EXPECT_TRUE(p->Tinted());
    EXPECT_FALSE(w.Paused()) << "modal, not paused";
    EXPECT_EQ(p->FirstEntry(), 9110);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 6u);
    Unit* u = AObject<Unit>(w.Units().CreateUnit(5, w.PlayerSide(), open[0].first, open[0].second, 0, UA_GUARD));
    w.AddUnitAction(u->serialNum, UA_MOVE_TO, open[5].first, open[5].second, 0);
    const int32 x = u->TileX(), y = u->TileY();
    b.Step(60);
    EXPECT_EQ(u->TileX(), x);
    EXPECT_EQ(u->TileY(), y);
    const int32 canvas = p->CanvasNumber();
    ASSERT_NE(AFindRes(RES_CEL, canvas, false), 0);
    ClickButton(b, p->DoneButton());
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    EXPECT_EQ(AFindRes(RES_CEL, canvas, false), 0) << "its canvas goes with it";
    b.Step(60);
    EXPECT_TRUE(u->TileX() != x || u->TileY() != y) << "the battle runs again";

    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Q, SDL_SCANCODE_C}) {
        SCOPED_TRACE(int(key));
        PressKey(b, SDL_SCANCODE_V);
        WinLose* again = FrontPopup<WinLose>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->FirstEntry(), 9110);
        PressKey(b, key);
        EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    }
    PressKey(b, SDL_SCANCODE_V);
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    PressKey(b, SDL_SCANCODE_F3);
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr) << "the battle's restore screen opens over it";
    FrontPopup<VRH_Room>()->Cleanup();
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    FrontPopup<WinLose>()->Cleanup();

    b.Enter(9430, GM_TUTORIAL);
    ASSERT_NE(FrontPopup<Tutorial>(), nullptr) << "the first lesson";
    b.CloseStartWindows();
    ASSERT_EQ(FrontPopup<Tutorial>(), nullptr);
    PressKey(b, SDL_SCANCODE_V);
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    ASSERT_NE(FrontPopup<Tutorial>(), nullptr);
    EXPECT_FALSE(FrontPopup<Tutorial>()->Chained());
    EXPECT_TRUE(FrontPopup<Tutorial>()->Waiting());
}

// The popup pauses nothing, so closing it lifts no pause: a battle the
// player paused stays paused behind it and after it.
TEST(WinLose, ClosingItLeavesABattleThePlayerPausedPaused) {
    BattleFixture b(Opening());
    b.CloseStartWindows();
    World& w = b.world();
    PressKey(b, SDL_SCANCODE_P);
    ASSERT_TRUE(w.Paused());
    PressKey(b, SDL_SCANCODE_V);
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    EXPECT_TRUE(w.Paused());
    PressKey(b, SDL_SCANCODE_P);
    EXPECT_FALSE(w.Paused());
}

// The narration plays from the application's queue: once, and not again
// when the same one is queued while the popup is open; a new popup speaks
// its objectives again.
TEST(WinLose, ItSpeaksItsObjectivesOnce) {
    BattleFixture b(Opening());
    WinLose* p = FrontPopup<WinLose>();
    ASSERT_NE(p, nullptr);
    const int32 first = 2010 * 10000 + 9110;
    EXPECT_EQ(SpeechCount(), 1);
    b.Step();
    EXPECT_EQ(SpeechCount(), 0);
    EXPECT_EQ(p->LastSpoken(), first);
    gApp->roomSound.Stop();
    gApp->QueueSpeech(2010, 9110, 2010, 9111, 0, 0);
    b.Step();
    EXPECT_EQ(SpeechCount(), 0) << "taken from the queue";
    EXPECT_FALSE(gApp->roomSound.IsPlaying()) << "and not played again";
    ClickButton(b, p->DoneButton());
    PressKey(b, SDL_SCANCODE_V);
    WinLose* again = FrontPopup<WinLose>();
    ASSERT_NE(again, nullptr);
    b.Step();
    EXPECT_EQ(again->LastSpoken(), first);
    EXPECT_TRUE(gApp->roomSound.Sounding()) << "spoken again";
}

// Story line 4: Done with picture 8158 and 1910/23, and Undone, whose
// caption only moves on: 24 at the start, then 25, 26, 27, 24, ...
TEST(WinLose, StoryLineFourHasAnUndoneThatOnlyTurnsItsCaption) {
    BattleFixture b(Opening());
    b.CloseStartWindows();
    const int32 mode = gGlobals.gameMode;
    gGlobals.gameMode = 4;
    WinLose* p = new WinLose;
    p->Setup(b.world().Record().palette, false);
    VRH_Button* done = AObject<VRH_Button>(p->DoneButton());
    EXPECT_EQ(done->Image(BUTTON_FALSE).number, 8158);
    EXPECT_EQ(std::string(done->Label(1)), Squib(1910, 23));
    ASSERT_NE(p->UndoneButton(), 0);
    VRH_Button* undone = AObject<VRH_Button>(p->UndoneButton());
    EXPECT_EQ(undone->Image(BUTTON_FALSE).number, 8160);
    for (int32 entry : {24, 25, 26, 27, 24, 25}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(std::string(undone->Label(1)), Squib(1910, entry));
        EXPECT_EQ(std::string(undone->Label(2)), Squib(1910, entry));
        ClickButton(b, p->UndoneButton());
        ASSERT_EQ(FrontPopup<WinLose>(), p) << "Undone leaves it open";
    }
    ClickButton(b, p->DoneButton());
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    gGlobals.gameMode = mode;
    PressKey(b, SDL_SCANCODE_V);
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    EXPECT_EQ(FrontPopup<WinLose>()->UndoneButton(), 0) << "not in the other story lines";
}

// Once the battle has a winner the popup closes by itself at its next cycle.
TEST(WinLose, ItClosesWhenTheBattleIsDecided) {
    BattleFixture b(Opening());
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    b.Step(2);
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    b.world().Record().winner = b.world().OtherSide();
    b.Step();
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    EXPECT_EQ(SpeechCount(), 0);
}

// A battle saved with the popup open comes back with it, and Done closes it.
TEST(WinLose, ASavedBattleKeepsItsOpenObjectives) {
    BattleFixture b(Opening());
    b.Step(3);
    ASSERT_NE(FrontPopup<WinLose>(), nullptr);
    ASSERT_TRUE(b.Save(3));
    FrontPopup<WinLose>()->Cleanup();
    b.Step(3);
    ASSERT_EQ(FrontPopup<WinLose>(), nullptr);
    b.Restore(3);
    WinLose* p = FrontPopup<WinLose>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FirstEntry(), 9110);
    b.Step(2);
    ClickButton(b, p->DoneButton());
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    b.Step(2);
}
