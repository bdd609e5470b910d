// Every battle that a room can start is in the sample data and plays: the
// list comes from the game's own tables (the story lines' stages on both
// paths, the legend campaign's stage table, the link game's starting points,
// the tutorial, the show-off's picks); each battle is started as its room
// starts it and runs 200 ticks with both sides on the map. And every
// resource that the rooms and the battles ask for is in the data: a load that
// finds nothing (a fatal one or a quiet one that gives null) is a fault of
// the data builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AI.HPP"
#include "APIRES.HPP"
#include "CINE.HPP"
#include "MAINMENU.HPP"
#include "NETSTORY.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "TRANDOM.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VICTORY.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"

using namespace vrhtest;

namespace {

// ---------------------------------------------------------------------------
// The resources asked for

// Every (type, number) that reached the resource manager's loader (the first
// ask of each; the manager itself keeps the ones it found, and the ones it
// found missing, from asking again) while one of these lives.
std::set<std::pair<int, int32>>* gAsked = nullptr;

class ResourceAsks {
public:
    ResourceAsks() {
        gAsked = &asked_;
        ResourceMgr::SetLoadHookForTest([](uint8 type, int32 number) { gAsked->insert({type, number}); });
    }
    ~ResourceAsks() {
        ResourceMgr::SetLoadHookForTest(nullptr);
        gAsked = nullptr;
    }
    ResourceAsks(const ResourceAsks&) = delete;
    ResourceAsks& operator=(const ResourceAsks&) = delete;

    size_t Count() const { return asked_.size(); }
    // The ones asked for that the data does not hold, as "type/number" words
    // ("" when none); the resource manager must be running.
    std::string Missing() const {
        std::ostringstream out;
        for (const auto& [type, number] : asked_)
            if (!AResExists(uint8(type), number)) out << ' ' << type << '/' << number;
        return out.str();
    }

private:
    std::set<std::pair<int, int32>> asked_;
};

// The options of a run that starts at the main menu, on the sample data seen
// through the directory (the rooms write the player's files, campaign.dat
// and the rest, into their data directory).
BattleOptions MenuFirst(const LinkedDataDir& data) { return MainMenuOptions(data.path()); }

// ---------------------------------------------------------------------------
// The battles

struct Start {
    std::string name;  // the case's name: its road and number
    int32 mode;        // the game mode its room leaves
    int32 scenario;    // the battle's number (the show-off's: the one it picks)
};

std::vector<Start> EveryStart() {
    std::vector<Start> out;
    auto add = [&](const std::string& road, int32 mode, int32 scenario) {
        for (const Start& s : out)
            if (s.mode == mode && s.scenario == scenario) return;
        out.push_back({road + "_" + std::to_string(scenario), mode, scenario});
    };
    char name[8];
    // The story lines: each stage (until the table gives none) on each path.
    for (int32 line = 1; line < GM_LEGEND; ++line)
        for (int32 path = 1; path <= 2; ++path)
            for (int32 level = 0; std::atoi(MakeScenarioName(name, line, level, path)) != 0; ++level)
                add("Line" + std::to_string(line), line, std::atoi(name));
    // The legend campaign: every stage of every row of its stage table.
    const int32 row = gGlobals.legendRow;
    for (int32 r = 0; r < LEGEND_ROWS; ++r) {
        gGlobals.legendRow = r;
        for (int32 level = 0; level < LEGEND_STAGES; ++level)
            add("Legend", GM_LEGEND, std::atoi(MakeScenarioName(name, GM_LEGEND, level, 0)));
    }
    gGlobals.legendRow = row;
    for (int32 region = 0; region < NETSTORY_REGIONS; ++region) add("Link", GM_LINK, NetStoryScenario(region));
    add("Tutorial", GM_TUTORIAL, std::atoi(MM_TUTORIAL_SCENARIO));
    for (int32 s : SHOWOFF_SCENARIOS) add("ShowOff", GM_SHOWOFF, s);
    return out;
}

// A seed of the synchronised generator whose next draw out of n is k.
uint32 SeedDrawing(int32 n, int32 k) {
    for (uint32 seed = 1;; ++seed) {
        TRandom r;
        r.SetSeed(seed);
        if (r.Next(n) == k) return seed;
    }
}

// What the program writes to its log (the standard error stream) while one
// of these lives, or until Take.
class LogCapture {
public:
    LogCapture() { testing::internal::CaptureStderr(); }
    ~LogCapture() {
        if (!taken_) testing::internal::GetCapturedStderr();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Take() {
        taken_ = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

// The story line's fields (line, path, level, legend row, the hero) as a
// campaign room leaves them for the scenario of that number.
void SetStoryLineOf(int32 scenario) {
    char name[8];
    std::snprintf(name, sizeof name, "%d", int(scenario));
    SetStoryLine(name);
}

class EveryBattle : public testing::TestWithParam<Start> {};

TEST_P(EveryBattle, StartsAndPlays) {
    const Start& s = GetParam();
    ResourceAsks asks;
    LinkedDataDir data;
    BattleFixture b(MenuFirst(data));
    ASSERT_EQ(CurrentWorld(), nullptr) << "the main menu first";
    char name[8];
    std::snprintf(name, sizeof name, "%d", int(s.scenario));
    if (s.mode >= 1 && s.mode <= GM_LEGEND) {
        // The campaign's rooms leave the story line's fields set (path,
        // level, legend row, the hero) as the scenario's number gives them.
        SetStoryLine(name);
        ASSERT_EQ(gGlobals.gameMode, s.mode);
    }
    if (s.mode == GM_SHOWOFF) {
        // The show-off picks its battle with the synchronised generator.
        int32 k = 0;
        while (SHOWOFF_SCENARIOS[k] != s.scenario) ++k;
        ASeedRandom(SeedDrawing(int32(std::size(SHOWOFF_SCENARIOS)), k));
    }
    // The program logs what it finds wrong with a battle's data (a trigger
    // ring without its spaces, a list that is full) and goes on.
    LogCapture log;
    b.Enter(s.mode == GM_SHOWOFF ? 0 : s.scenario, s.mode);
    ASSERT_NE(CurrentWorld(), nullptr);
    EXPECT_EQ(b.world().Record().scenario, s.scenario);
    // 200 ticks; the show-off, computer against computer, until its sides
    // have fought (the message line then speaks of deaths and transforms,
    // and its spoken parts are asked for only then).
    const uint32 ticks = s.mode == GM_SHOWOFF ? 3000 : 200;
    const uint32 start = b.Tick();
    b.StepTo(start + ticks);
    ASSERT_NE(CurrentWorld(), nullptr) << "the battle ended its room";
    EXPECT_GE(b.Tick(), start + ticks);
    EXPECT_EQ(log.Take(), "") << "the battle's log";
    // Each of the two sides holds the map: units, or the structures that
    // make them.
    for (int32 side : {2, 4})
        EXPECT_GT(b.world().Units().SideCount(side) + b.map().SideList(side).Count(), 0) << "side " << side;
    EXPECT_GT(asks.Count(), 0u);
    EXPECT_EQ(asks.Missing(), "") << "resources asked for and not in the data (type/number)";
}

// A stage of the campaign is a battle that ends: the player has units on the
// field from its start, and it has win conditions for either side, the
// player's victory and the player's defeat. (A stage once came with neither:
// nothing the player did could end it.)
std::vector<Start> EveryStage() {
    std::vector<Start> out;
    for (const Start& s : EveryStart())
        if (s.mode >= 1 && s.mode <= GM_LEGEND) out.push_back(s);
    return out;
}

class EveryStageBattle : public testing::TestWithParam<Start> {};

TEST_P(EveryStageBattle, FieldsThePlayerAndCanBeWonAndLost) {
    const Start& s = GetParam();
    LinkedDataDir data;
    BattleFixture b(MenuFirst(data));
    SetStoryLineOf(s.scenario);
    b.Enter(s.scenario, s.mode);
    ASSERT_NE(CurrentWorld(), nullptr);
    const int32 player = b.world().PlayerSide();
    const int32 enemy = player == 2 ? 4 : 2;
    EXPECT_GT(b.world().Units().SideCount(player), 0) << "the player's units on the field";
    bool wins[SIDES] = {};
    for (const WinCondition& w : b.world().Record().wins)
        if (w.kind != WIN_NONE && w.winner >= 0 && w.winner < SIDES) wins[w.winner] = true;
    EXPECT_TRUE(wins[player]) << "no win condition for the player's victory";
    EXPECT_TRUE(wins[enemy]) << "no win condition for the player's defeat";
}

INSTANTIATE_TEST_SUITE_P(Stages, EveryStageBattle, testing::ValuesIn(EveryStage()),
                         [](const testing::TestParamInfo<Start>& i) { return i.param.name; });

// A story stage ends with the fall of either side: the other side left no
// structure and no creature wins it, and the panel of the player's victory
// or defeat comes. (The ford of Ashmantle; the old quarry, a field of the
// show-off demonstration too.)
TEST(EveryStageEnd, TheFallOfEitherSideEndsTheBattle) {
    struct Case {
        int32 scenario, fallen;
    } cases[] = {{9110, 4}, {9110, 2}, {9235, 4}, {9235, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scenario << ", side " << c.fallen << " falls");
        LinkedDataDir data;
        BattleFixture b(MenuFirst(data));
        SetStoryLineOf(c.scenario);
        b.Enter(c.scenario, gGlobals.gameMode);
        ASSERT_NE(CurrentWorld(), nullptr);
        World& w = b.world();
        Map& map = b.map();
        b.Step(5);
        ASSERT_EQ(w.Winner(), 0);
        // The side leaves the field: its creatures gone, its structures
        // handed to the wild side.
        UnitLib& lib = w.Units();
        while (lib.SideCount(c.fallen) > 0) lib.FreeUnit(grip(lib.SideList(c.fallen).First()));
        std::vector<MapSpace*> held;
        for (int32 i = 0; i < map.SpaceCount(); ++i)
            if (MapSpace* sp = map.SpaceAt(i); sp && sp->owner == c.fallen && map.GetSpace(sp->x, sp->y) == sp)
                held.push_back(sp);
        for (MapSpace* sp : held) {
            map.RemoveFromSideLists(sp);
            sp->owner = 1;
            map.AddToSideList(1, sp);
        }
        // The next of the battle's checks, every 600 ticks, brought forward.
        w.Record().nextWinCheck = b.Tick() + 2;
        for (int i = 0; i < 100 && w.Winner() == 0; ++i) b.Step();
        EXPECT_EQ(w.Winner(), 6 - c.fallen);
        for (int i = 0; i < 400 && !FrontPopup<VictoryDefeat>(); ++i) b.Step();
        ASSERT_NE(FrontPopup<VictoryDefeat>(), nullptr) << "the panel of the battle's end";
        EXPECT_EQ(gGlobals.lastBattleWon, c.fallen == w.PlayerSide() ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryBattle, testing::ValuesIn(EveryStart()),
                         [](const testing::TestParamInfo<Start>& i) { return i.param.name; });

// The open field of the tests is no battle of a room, and it finds what it
// asks for as a story stage of its line does: its map, the objectives shown
// at its start, their voices; it holds no unit and no win condition.
TEST(OpenField, IsNoRoomsBattleAndFindsEveryResourceItAsksFor) {
    for (const Start& s : EveryStart()) EXPECT_NE(s.scenario, kOpenField) << s.name;
    ResourceAsks asks;
    LinkedDataDir data;
    BattleOptions o = MenuFirst(data);
    o.keepStartWindows = true;
    BattleFixture b(o);
    SetStoryLineOf(kOpenField);
    ASSERT_EQ(gGlobals.gameMode, 1) << "the first story line, as its number gives";
    LogCapture log;
    b.Enter(kOpenField, gGlobals.gameMode);
    ASSERT_NE(CurrentWorld(), nullptr);
    EXPECT_EQ(b.world().Record().scenario, kOpenField);
    EXPECT_NE(dynamic_cast<WinLose*>(FrontContext()), nullptr) << "the objectives over the battle";
    for (int32 side = 0; side < SIDES; ++side) EXPECT_EQ(b.world().Units().SideCount(side), 0) << "side " << side;
    for (const WinCondition& w : b.world().Record().wins) EXPECT_EQ(w.kind, WIN_NONE);
    b.CloseStartWindows();
    b.Step(200);
    ASSERT_NE(CurrentWorld(), nullptr);
    EXPECT_EQ(log.Take(), "") << "the battle's log";
    EXPECT_GT(asks.Count(), 0u);
    EXPECT_EQ(asks.Missing(), "") << "resources asked for and not in the data (type/number)";
}

// A legend stage's opponent plays at the strength its stage gives it: the
// stage's own temper at the campaign's first stage (not the opponent's full
// strength of 99), sharpened by 3 a stage after. The stages of the legend
// whose first stage is the road's 9292, early, midway and last but one; and
// the first stage of a legend begun in region 0, the marches (a map of their
// own, which carries the legend stages' temper too).
TEST(EveryBattleLegend, TheOpponentGrowsStrongerStageByStage) {
    const int32 base[6] = {0, 0, 0, 0, 0, 0};  // aggression, wit, caution, roaming, items, spells
    struct Case {
        int32 row, level, scenario;  // scenario 0: whichever the row gives
    } cases[] = {{36, 0, 9292}, {36, 1, 0}, {36, 7, 0}, {36, 14, 0}, {0, 0, 9112}};
    for (const Case& c : cases) {
        char name[8];
        gGlobals.legendRow = c.row;
        const int32 scenario = std::atoi(MakeScenarioName(name, GM_LEGEND, c.level, 0));
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", stage " << c.level << ", scenario " << scenario);
        ASSERT_EQ(scenario % 10, 2);
        if (c.scenario) {
            EXPECT_EQ(scenario, c.scenario);
        }
        LinkedDataDir data;
        BattleFixture b(MenuFirst(data));
        SetStoryLine(name);
        gGlobals.legendRow = c.row;
        gGlobals.level = c.level;
        b.Enter(scenario, GM_LEGEND);
        ASSERT_NE(CurrentWorld(), nullptr);
        const AI& ai = b.world().GetAI();
        const int32 got[6] = {ai.Aggr, ai.Wits, ai.Caut, ai.Terr, ai.Item, ai.Spel};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], std::min(99, base[i] + 3 * c.level)) << "value " << i;
    }
}

// The windows a key opens over the battle (the option panel, the save and
// the load screens) ask for their own pictures and texts.
TEST(EveryBattleWindow, FindsEveryResourceItAsksFor) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F2, SDL_SCANCODE_F3};
    for (const SDL_Scancode key : keys) {
        SCOPED_TRACE(testing::Message() << "scan code " << int(key));
        LinkedDataDir data;
        BattleFixture b(MenuFirst(data));
        b.Enter(kOpenField, GM_NONE);
        b.Step(5);
        ResourceAsks asks;
        PressKey(b, key);
        b.Step(20);
        EXPECT_NE(dynamic_cast<World*>(FrontContext()), CurrentWorld()) << "a window in front of the battle";
        EXPECT_GT(asks.Count(), 0u);
        EXPECT_EQ(asks.Missing(), "") << "resources asked for and not in the data (type/number)";
    }
}

// ---------------------------------------------------------------------------
// The rooms

struct RoomVisit {
    std::string name;
    int32 room;
    int32 mode;      // the game mode the room finds
    int32 scenario;  // the battle it comes after (0: none)
    int32 level;
};

std::vector<RoomVisit> EveryVisit() {
    std::vector<RoomVisit> out = {
        {"MainMenu", ROOM_MAINMENU, GM_NONE, 0, 0},
        {"Introduction", ROOM_CINE, GM_NONE, 0, 0},
        {"LegendMap", ROOM_STORY, GM_LEGEND, 0, 0},
        {"CharacterCreation", ROOM_MAKECHAR, GM_LEGEND, 0, 0},
        {"Hall", ROOM_HALL, GM_LEGEND, 0, 0},
        {"IntroHall", ROOM_INTROHALL, GM_NONE, 0, 0},
        {"Credits", ROOM_CREDITS, GM_NONE, 0, 0},
        {"LegendAssessment", ROOM_ASSESS, GM_LEGEND, 9112, 0},
        {"LinkAssessment", ROOM_ASSESS, GM_LINK, 9112, 0},
        {"LegendDeath", ROOM_DEATH, GM_LEGEND, 9112, 0},
        {"LinkCharacters", ROOM_NETCHAR, GM_LINK, 0, 0},
        {"LinkMap", ROOM_NETSTORY, GM_LINK, 0, 0},
        {"LinkHall", ROOM_NETHALL, GM_LINK, 0, 0},
    };
    // Each story line's map, hero choice, assessment and death screen, at
    // each stage the line has.
    char name[8];
    for (int32 line = 1; line < GM_LEGEND; ++line) {
        const std::string l = "Line" + std::to_string(line);
        out.push_back({l + "Map", ROOM_STORY, line, 0, 0});
        for (int32 level = 0; std::atoi(MakeScenarioName(name, line, level, 1)) != 0; ++level) {
            const int32 s = std::atoi(name);
            const std::string at = l + "Stage" + std::to_string(level);
            out.push_back({at + "HeroChoice", ROOM_CHOOSE, line, 0, level});
            out.push_back({at + "Assessment", ROOM_ASSESS, line, s, level});
            out.push_back({at + "Death", ROOM_DEATH, line, s, level});
        }
    }
    return out;
}

// The table above visits every room of the game but the battle (which the
// battles' cases go through).
TEST(EveryRoom, HasAVisit) {
    const std::vector<RoomVisit> visits = EveryVisit();
    for (int32 room = 1; room <= ROOM_NUMBER_MAX; ++room) {
        if (room == ROOM_WORLD) continue;
        bool found = false;
        for (const RoomVisit& v : visits) found = found || v.room == room;
        EXPECT_TRUE(found) << "room " << room;
    }
}

// The cinematics room looks for its movie before it plays it (a missing one
// shows the room's retry box, not a failed load): every row of its table
// has one.
TEST(EveryRoom, EveryCinematicOfTheTableHasItsMovie) {
    LinkedDataDir data;
    BattleFixture b(MenuFirst(data));
    int rows = 0;
    for (const CineRow* row = CineTable(); row->number != 0; ++row, ++rows)
        EXPECT_TRUE(AResExists(RES_MOVIE, row->number)) << "cinematic " << row->number;
    EXPECT_EQ(rows, CINE_TABLE_ROWS - 1);
}

class EveryRoomVisit : public testing::TestWithParam<RoomVisit> {};

TEST_P(EveryRoomVisit, FindsEveryResourceItAsksFor) {
    const RoomVisit& v = GetParam();
    ResourceAsks asks;
    LinkedDataDir data;
    BattleFixture b(MenuFirst(data));
    b.Step(5);
    gGlobals.gameMode = v.mode;
    gGlobals.level = v.level;
    gGlobals.storyPath = v.mode >= 1 && v.mode < GM_LEGEND ? 1 : 0;
    if (v.room == ROOM_CINE) gGlobals.cinematicNumber = CINE_INTRO_FIRST;
    if (v.scenario)
        if (AppState* s = CurrentAppState())
            std::snprintf(s->scenarioName, sizeof s->scenarioName, "%d", int(v.scenario));
    VRH_RoomMgr::NewRoom(v.room);
    b.Step();
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), v.room);
    b.Step(60);
    EXPECT_GT(asks.Count(), 0u);
    EXPECT_EQ(asks.Missing(), "") << "resources asked for and not in the data (type/number)";
}

INSTANTIATE_TEST_SUITE_P(Rooms, EveryRoomVisit, testing::ValuesIn(EveryVisit()),
                         [](const testing::TestParamInfo<RoomVisit>& i) { return i.param.name; });

}  // namespace
