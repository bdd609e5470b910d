// The scenario's sections and the placement of its units and items: texts
// written by the builder's scenario writer, read by the running battle's
// readers, and what they leave in the battle.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "VRH.HPP"
#include "VRHANI.HPP"
#include "WORLDSCN.HPP"
#include "battle_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_units.hpp"

using namespace vrhtest;
using mkdata::ScenarioText;

namespace {

// Unit names and speeds as the builder's unit types have them, for as long
// as the unit library's own types are not asked.
struct TypesHook : World::ScenarioHook {
    // Keys hold blanks where the sample types have underscores, because the token reader turns '_'
    // into a blank before a name is looked up: GREY_ACOLYTE in a line is asked for as "GREY
    // ACOLYTE".
    std::map<std::string, int32> types;
    std::map<int32, int32> speeds;
    // One string for each AICall, in call order, so a test can compare the whole sequence of calls
    // at once.
    std::vector<std::string> ai;
    TypesHook() {
        for (const mkdata::SampleUnitType& t : mkdata::SampleUnitTypes()) {
            std::string name = t.name;
            for (char& c : name)
                if (c == '_') c = ' ';
            types[name] = t.id;
            speeds[t.id] = t.speed;
        }
    }
    // An unknown name gives 0 rather than an error. This is why a preference line for NOBODY is
    // expected to be recorded with type 0.
    int32 FindType(const char* name) override {
        auto it = types.find(name);
        return it == types.end() ? 0 : it->second;
    }
    // The count() test comes first because operator[] alone would insert a zero entry for an
    // unknown type.
    int32 Speed(int32 type) override { return speeds.count(type) ? speeds[type] : 0; }
    // Searches the name map backwards by value. Should two names share a type number, the
    // alphabetically first is returned, as the map is sorted by name.
    std::string Name(int32 type) override {
        for (const auto& [name, t] : types)
            if (t == type) return name;
        return "";
    }
    // Flattens a call to "what a b c". Calls that carry fewer values show zeros in the remaining
    // places, as in "aggr 46 0 0".
    void AICall(const char* what, int32 a, int32 b, int32 c) override {
        ai.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
};

// Installs the hook for the length of a test. The tests declare it before their BattleFixture, so
// the hook is in place while the battle is set up and, since locals are destroyed in reverse
// order, is still there when the battle is torn down.
struct HookGuard {
    TypesHook hook;
    HookGuard() { World::SetScenarioHookForTest(&hook); }
    ~HookGuard() { World::SetScenarioHookForTest(nullptr); }
};

// Takes the text through its byte form, so the tests read what a scenario writer would store. The
// byte vector dies on return, so the result must hold its own copy of the lines.
ScenarioLines Lines(const ScenarioText& text) {
    const std::vector<uint8> bytes = text.Bytes();
    return ScenarioLines::FromBytes(bytes.data(), bytes.size());
}

ScenarioText Text(const std::vector<std::string>& lines) {
    ScenarioText t;
    for (const std::string& l : lines) t.Line(l);
    return t;
}

// The side lists count from 1, hence the loop from 1 up to and including Count(). Their values are
// handles that AObject turns into objects.
std::set<Unit*> UnitsOf(World& w, int32 side) {
    std::set<Unit*> out;
    List& l = w.Units().SideList(side);
    for (int i = 1; i <= l.Count(); ++i) out.insert(AObject<Unit>(grip(l.GetValue(i))));
    return out;
}

// Gives the units that joined a side since the snapshot. They come in pointer order, not in order
// of creation, so callers must not take element 0 for the first unit placed unless there is just
// one.
std::vector<Unit*> NewUnits(World& w, int32 side, const std::set<Unit*>& before) {
    std::vector<Unit*> out;
    for (Unit* u : UnitsOf(w, side))
        if (!before.count(u)) out.push_back(u);
    return out;
}

// Distance in rings of cells, where a diagonal step counts as one: from 5,7 to 6,8 is 1. It is the
// natural measure for units scattered round a centre.
int32 Chebyshev(int32 x1, int32 y1, int32 x2, int32 y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

}  // namespace

// ---------------------------------------------------------------------------
// Win conditions

struct WinCase {
    const char* name;
    // Put into the battle's record before the lines are read, because the reader decides by the
    // number's last digit whether win lines count.
    int32 scenario;
    std::vector<std::string> lines;
    // Expected records in table order. Slots beyond this list must come out zeroed, so a dropped
    // line needs no entry here.
    std::vector<WinCondition> want;  // only the fields checked below
};

// Runs the table of win lines through one battle, overwriting the records before each case so that
// nothing carries over from the case before.
TEST(ScenarioSections, WinLinesFillTheirRecords) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    // Builds an expected record from its fields in a fixed order. The value-initialised start
    // leaves whatever is not passed at zero.
    auto W = [](int32 winner, uint8 kind, int32 target, int32 count, uint8 unit, uint8 function, uint8 item,
                uint8 terrain, int32 anim, int32 x, int32 y) {
        WinCondition c{};
        c.winner = winner, c.kind = kind, c.target = target, c.count = count, c.unitType = unit;
        c.function = function, c.itemType = item, c.terrainKind = terrain, c.anim = anim, c.animX = x, c.animY = y;
        return c;
    };
    // Asked of the map rather than written as a number, so the expectation follows the terrain
    // table. It is narrowed to uint8 below to fit the record's field.
    const int32 bridge = w.GetMap().TerrainNameToIndex("BRIDGE");
    // Side words do not map to their own digit: SIDE0 is side 1, SIDE1 is 2, SIDE2 is 4 and SIDE3
    // is 0. Kinds are 1 for terrain, 2 for a unit, 3 for a structure and 4 for an item. So "#WIN
    // SIDE1 STRUCT PORTAL SIDE2 1" expects winner 2, kind 3, target 4, count 1. Unknown names
    // still fill a record, with unit type 39 or item type 25.
    const std::vector<WinCase> cases = {
        {"every kind and every side",
         9110,
         {"#WIN SIDE1 STRUCT PORTAL SIDE2 1", "#win side2 unit goblin side3 4", "#WIN SIDE3 ITEM DOWRY_CHEST SIDE0 1 322 16 38",
          "#WIN SIDE0 TERRAIN BRIDGE SIDE1 2"},
         {W(2, 3, 4, 1, 0, SF_PORTAL, 0, 0, 0, 0, 0), W(4, 2, 0, 4, 29, 0, 0, 0, 0, 0, 0),
          W(0, 4, 1, 1, 0, 0, ITEM_DOWRY_CHEST, 0, 322, 16, 38), W(1, 1, 2, 2, 0, 0, 0, uint8(bridge), 0, 0, 0)}},
        {"a side without a fifth character that names one is dropped; the next line takes its record",
         9110,
         {"#WIN SIDE9 UNIT GOBLIN SIDE1 1", "#WIN ABC UNIT GOBLIN SIDE1 1", "#WIN SIDE2 UNIT GOBLIN SIDE1 3"},
         {W(4, 2, 2, 3, 29, 0, 0, 0, 0, 0, 0)}},
        {"an owner that names no side is dropped as a winner that names none is",
         9110,
         {"#WIN SIDE1 UNIT GOBLIN SIDE9 1", "#WIN SIDE1 STRUCT PORTAL 1", "#WIN SIDE2 UNIT GOBLIN SIDE1 3"},
         {W(4, 2, 2, 3, 29, 0, 0, 0, 0, 0, 0)}},
        {"unknown names", 9110, {"#WIN SIDE1 UNIT NOBODY SIDE2 1", "#WIN SIDE1 ITEM NOTHING SIDE2 1"},
         {W(2, 2, 4, 1, 39, 0, 0, 0, 0, 0, 0), W(2, 4, 4, 1, 0, 0, 25, 0, 0, 0, 0)}},
        {"another kind word takes no name", 9110, {"#WIN SIDE1 CASTLE SIDE2 5"}, {W(2, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0)}},
        {"more than four lines", 9110,
         {"#WIN SIDE1 UNIT GOBLIN SIDE2 1", "#WIN SIDE1 UNIT GOBLIN SIDE2 2", "#WIN SIDE1 UNIT GOBLIN SIDE2 3",
          "#WIN SIDE1 UNIT GOBLIN SIDE2 4", "#WIN SIDE1 UNIT GOBLIN SIDE2 5"},
         {W(2, 2, 4, 1, 29, 0, 0, 0, 0, 0, 0), W(2, 2, 4, 2, 29, 0, 0, 0, 0, 0, 0), W(2, 2, 4, 3, 29, 0, 0, 0, 0, 0, 0),
          W(2, 2, 4, 4, 29, 0, 0, 0, 0, 0, 0)}},
        {"a number ending in 2 reads none", 9112, {"#WIN SIDE1 UNIT GOBLIN SIDE2 1"}, {}},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern makes untouched bytes visible: the reader has to clear the slots it does not
        // fill, and in the case of a number ending in 2 it has to leave the whole table alone.
        std::memset(w.Record().wins, 0x5a, sizeof w.Record().wins);
        const int32 scenario = w.Record().scenario;
        // The number is swapped just for the read and put back before the checks, because the
        // battle itself was set up under the old one.
        w.Record().scenario = c.scenario;
        // Starts at -1 so that the 0 expected below can only come from the reader, which resets
        // the count even when the text has no defog line.
        int32 defogs = -1;
        EXPECT_EQ(w.ReadScenarioSections(Lines(Text(c.lines)), nullptr, &defogs), 1);
        w.Record().scenario = scenario;
        EXPECT_EQ(defogs, 0);
        if (c.scenario % 10 == 2) {
            EXPECT_EQ(w.Record().wins[0].winner, 0x5a5a5a5a) << "the records stay as they were";
            continue;
        }
        for (int i = 0; i < WIN_CONDITIONS; ++i) {
            SCOPED_TRACE(i);
            const WinCondition& got = w.Record().wins[i];
            // Slots past the expected list are compared with an empty record, which also catches a
            // dropped line that left half a record behind.
            const WinCondition want = i < int(c.want.size()) ? c.want[size_t(i)] : WinCondition{};
            EXPECT_EQ(got.winner, want.winner);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.target, want.target);
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.unitType, want.unitType);
            EXPECT_EQ(got.function, want.function);
            EXPECT_EQ(got.itemType, want.itemType);
            EXPECT_EQ(got.terrainKind, want.terrainKind);
            EXPECT_EQ(got.met, 0);
            EXPECT_EQ(got.anim, want.anim);
            EXPECT_EQ(got.animX, want.animX);
            EXPECT_EQ(got.animY, want.animY);
        }
    }
}

// ---------------------------------------------------------------------------
// The computer opponent, research, music, defog

TEST(ScenarioSections, TheComputerOpponentsLinesResearchAndMusic) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    ScenarioText t;
    t.AI({40, 50, 30, 20, 10, 98});
    t.AIUnitPrefs({{"SLINGER", 30}, {"NOBODY", 20}});
    // A name with no number after it adds no preference, so no call for it appears in the expected
    // list.
    t.Line("#AIUNITPREFS GOBLIN");
    t.AIArg(1, 7);
    t.AIArg(4, -2);
    t.AIArg(5, 9);
    t.Researched("SLINGER");
    t.Researched("NOBODY");
    t.Music(3);

    // The level raises the opponent's values. At level 2 the expected calls are 6 higher than the
    // line: 40 becomes 46 and 10 becomes 16, while 98 stops at 99.
    gGlobals.level = 2;
    // Cleared so that the count of ones below sees just what these lines researched.
    std::memset(gGlobals.researched, 0, sizeof gGlobals.researched);
    AI& ai = w.GetAI();
    // Zeroed first, since the checks below tell a stored argument from an ignored one by these
    // fields.
    ai.exTransCheat = ai.skillCheat = ai.summonCheat = 0;
    w.ReadScenarioSections(Lines(t), nullptr, nullptr);
    // Calls are expected in the order of the lines. NOBODY still makes a preference, with type 0,
    // while argument 5 makes no call.
    EXPECT_EQ(h.hook.ai, (std::vector<std::string>{"aggr 46 0 0", "wits 56 0 0", "caut 36 0 0", "terr 26 0 0",
                                                  "item 16 0 0", "spel 99 0 0", "pref 4 11 30", "pref 4 0 20",
                                                  "arg 1 7 0", "arg 4 -2 0"}));
    // Argument 1 ends in exTransCheat and argument 4 in skillCheat, negative values included.
    // Argument 5 is ignored, so its 9 does not show up in summonCheat.
    EXPECT_EQ(ai.exTransCheat, 7);
    EXPECT_EQ(ai.skillCheat, -2);
    EXPECT_EQ(ai.summonCheat, 0);
    EXPECT_EQ(gGlobals.researched[11], 1);
    // Together with the check before it, this shows that slingers are the one type researched: the
    // unknown NOBODY must not mark an entry, not even entry 0.
    EXPECT_EQ(std::count(std::begin(gGlobals.researched), std::end(gGlobals.researched), 1), 1);
    EXPECT_EQ(w.Record().music, 3);

    // The options' overrides keep the scenario's values out.
    h.hook.ai.clear();
    w.Record().music = 0;
    // This override holds back just the six values of the #AI line. Preferences are still read, so
    // the first call recorded is now a preference.
    gGlobals.aiOverride = 1;
    gGlobals.musicOverride = 5;
    w.ReadScenarioSections(Lines(t), nullptr, nullptr);
    EXPECT_EQ(h.hook.ai.front(), "pref 4 11 30");
    EXPECT_EQ(w.Record().music, 0);
}

// Short lines leave what they do not name as it was.
TEST(ScenarioSections, ShortComputerOpponentLinesLeaveTheRestAsItWas) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    AI& ai = w.GetAI();
    ScenarioText t;
    t.Line("#AI 10 20");
    t.Line("#AIUNITPREFS SLINGER 30 ARCHER");
    t.Line("#AIARG 2");
    // At level 0 nothing is added to the values, so 10 and 20 arrive as written.
    gGlobals.level = 0;
    // With the override on, the #AI line would be skipped and the first two values would stay at
    // 77.
    gGlobals.aiOverride = 0;
    // A marker value: the two numbers in the line replace Aggr and Wits, and the other four must
    // still read 77 afterwards.
    for (int32* v : {&ai.Aggr, &ai.Wits, &ai.Caut, &ai.Terr, &ai.Item, &ai.Spel}) *v = 77;
    ai.ex2TransCheat = 5;
    // Emptied so that the slinger preference lands in slot 0, where it is checked below.
    ai.unitPrefCount[4] = 0;
    w.ReadScenarioSections(Lines(t), nullptr, nullptr);
    EXPECT_EQ((std::vector<int32>{ai.Aggr, ai.Wits, ai.Caut, ai.Terr, ai.Item, ai.Spel}),
              (std::vector<int32>{10, 20, 77, 77, 77, 77}));
    EXPECT_EQ(ai.unitPrefCount[4], 1) << "a name without a number adds nothing";
    EXPECT_EQ(ai.unitPrefs[4][0].type, 11);
    // "#AIARG 2" names the argument but gives no value, so the old 5 stays and no call is
    // recorded.
    EXPECT_EQ(ai.ex2TransCheat, 5);
    EXPECT_EQ(h.hook.ai, (std::vector<std::string>{"aggr 10 0 0", "wits 20 0 0", "pref 4 11 30"}));
}

TEST(ScenarioSections, DefogRectanglesAreCollectedUpToTen) {
    BattleFixture b;
    ScenarioText t;
    // Twelve rectangles that differ by their index: number i is i, i+1, i+2, i+3, which shows
    // which line filled which slot.
    for (int i = 0; i < 12; ++i) t.Defog(i, i + 1, i + 2, i + 3);
    t.Line("#DEFOG 1 2 3");  // too short: no rectangle
    // Two zeroed slots beyond the limit serve as a guard area. The eleventh line would leave x1 =
    // 10 in slot 10 if the reader ran on.
    ScenarioRect rects[DEFOG_RECTS_MAX + 2] = {};
    int32 n = 0;
    b.world().ReadScenarioSections(Lines(t), rects, &n);
    EXPECT_EQ(n, DEFOG_RECTS_MAX);
    EXPECT_EQ(rects[9].x1, 9);
    // The tenth line is 9, 10, 11, 12, so its last number proves that the table was filled to the
    // end in line order.
    EXPECT_EQ(rects[9].y2, 12);
    EXPECT_EQ(rects[10].x1, 0) << "nothing is written past the table";
}

// ---------------------------------------------------------------------------
// Map objects: fires, animations, palette cycles, swap series

TEST(ScenarioSections, FiresWanderAndDefaultTakesARandomOpenCell) {
    BattleFixture b;
    World& w = b.world();
    ViewPort& v = w.View();
    Map& m = w.GetMap();
    ASSERT_TRUE(m.IsFlammable(1, 12)) << "the forest";
    // Looks for the first cell of row 19 that cannot burn. The bound is tested before the map is
    // asked, so the search stops at the edge when there is none.
    int32 wetX = 0;
    while (wetX < MAP_W && m.IsFlammable(wetX, 19)) ++wetX;
    ASSERT_LT(wetX, MAP_W) << "the river";
    ScenarioText t;
    t.Fire(1, 12);
    t.Fire(wetX, 19);
    t.Fire(40, 3);
    w.ReadScenarioSections(Lines(t), nullptr, nullptr);
    ASSERT_NE(v.GetTerrainUnit(1, 12), nullptr);
    EXPECT_TRUE(v.GetTerrainUnit(1, 12)->Wander());
    // A fire line on a cell that cannot burn is passed over without harm to the lines round it.
    EXPECT_EQ(v.GetTerrainUnit(wetX, 19), nullptr);

    // DEFAULT: the open cell of Map::RandomOpenCell, two draws.
    TRandom copy = gGlobals.syncRandom;
    // The generator's state and its draw count are kept together, since both must be put back for
    // the replay below.
    const int32 calls = gGlobals.randGenCalls;
    ScenarioText d;
    d.Fire(-1, 0);
    w.ReadScenarioSections(Lines(d), nullptr, nullptr);
    // Back to the state before the read, so the direct call to RandomOpenCell makes the same draws
    // and names the cell where the fire must now be. Without this it would draw a different one.
    gGlobals.syncRandom = copy;
    gGlobals.randGenCalls = calls;
    int32 x = -1, y = -1;
    ASSERT_TRUE(m.RandomOpenCell(&x, &y));
    ASSERT_NE(v.GetTerrainUnit(x, y), nullptr);
    EXPECT_TRUE(v.GetTerrainUnit(x, y)->Wander());
}

TEST(ScenarioSections, AnimationsTakeTheirSidesColours) {
    BattleFixture b;
    World& w = b.world();
    const int before = w.Anims().Count();
    ScenarioText t;
    t.Anim(322, 3, 22, 3, 1, 4);
    t.Anim(322, 4, 22, 3, 1, 0);
    t.Line("#ANIM 322 5 22 3 1 SIDE7");  // no such side: its own colours
    t.Line("#ANIM 322 6 22 3 1 S2");     // too short to name a side
    w.ReadScenarioSections(Lines(t), nullptr, nullptr);
    // The bad side words do not cost their lines the animation: four lines make four animations.
    ASSERT_EQ(w.Anims().Count(), before + 4);
    std::vector<VRH_Ani*> made;
    // New animations are expected behind the old ones in this list, which counts from 1, so the
    // first made stands at before + 1.
    for (int i = before + 1; i <= w.Anims().Count(); ++i) made.push_back(AObject<VRH_Ani>(grip(w.Anims().GetValue(i))));
    EXPECT_EQ(made[0]->TileX(), 3);
    // Side 4 uses its own colour table, while 0 in the checks below means no remapping. A wrong
    // side word falls back to that.
    EXPECT_EQ(made[0]->Scrim().remapTable, w.ColourTable(4));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(made[size_t(i)]->Scrim().remapTable, 0u) << i;
}

// Bad palette lines must be skipped with the reader still returning 1. Stepping the battle
// afterwards makes sure that whatever was accepted also runs.
TEST(ScenarioSections, PaletteCyclesAreCheckedAndSwapSeriesCounted) {
    BattleFixture b;
    World& w = b.world();
    const int32 series = w.GetMap().SeriesCount();
    ScenarioText t;
    t.Line("#PALCYCLE FOR 250 247 4");  // backwards range: refused, not fatal
    // The end lies past the last index of a 256-colour palette.
    t.Line("#PALCYCLE FOR 250 300 4");
    t.Line("#PALCYCLE FOR 1");
    t.PalCycle(true, 247, 250, 4);
    for (int i = 0; i < 12; ++i) t.SwapSeries({100 + i, 1, 2});
    EXPECT_EQ(w.ReadPaletteSections(Lines(t)), 1);
    // The count is expected to end ten above the earlier one, or at SWAP_SERIES_MAX where that is
    // smaller.
    EXPECT_EQ(w.GetMap().SeriesCount(), std::min(SWAP_SERIES_MAX, series + 12 - 2));
    b.Step(3);

    // More cycles than the background carries utilities: the rest are left
    // out and the battle goes on.
    ScenarioText many;
    for (int i = 0; i < 20; ++i) many.PalCycle(i % 2 == 0, 224, 227, 3);
    EXPECT_EQ(w.ReadPaletteSections(Lines(many)), 1);
    // The cycle accepted earlier already sits on the background, so these twenty meet a partly
    // filled table. The count must stop exactly at the limit.
    EXPECT_EQ(AObject<Guy>(w.Record().background)->UtilityCount(), UTILITIES_MAX);
    b.Step(3);
}

// ---------------------------------------------------------------------------
// Unit lines

TEST(ScenarioUnits, FixedCellsScatterSleepAndCaps) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    // The candidate structures for DEFAULT placement. The lines in this test name fixed cells, so
    // both lists can stay empty.
    std::vector<grip> working, all;
    const std::set<Unit*> before4 = UnitsOf(w, 4);

    // Three units of side 4 at 5,7: the first on the cell, the others round it.
    ASSERT_EQ(w.SetupUnits("# SWORDSMAN 2 5,7 3", working, all), 1);
    // The side digit in the line is not the side number: 0 to 3 stand for sides 1, 2, 4 and 0, so
    // the 2 here makes units of side 4.
    std::vector<Unit*> placed = NewUnits(w, 4, before4);
    ASSERT_EQ(placed.size(), 3u);
    std::set<std::pair<int32, int32>> cells;
    int onCell = 0;
    for (Unit* u : placed) {
        EXPECT_EQ(u->type, 27);
        EXPECT_EQ(u->side, 4);
        cells.insert({u->TileX(), u->TileY()});
        // Adds 1 for a unit on the named cell. The total of 1 below shows that one unit has the
        // centre and the other two were moved to neighbouring cells.
        onCell += u->TileX() == 5 && u->TileY() == 7;
        EXPECT_LE(Chebyshev(u->TileX(), u->TileY(), 5, 7), 1);
        // The lookup by cell must agree with the unit's own position, or later placements would
        // take the cell for free.
        EXPECT_EQ(w.Units().GetUnitAt(u->TileX(), u->TileY()), u);
    }
    EXPECT_EQ(onCell, 1);
    EXPECT_EQ(cells.size(), 3u) << "one unit a cell";

    // SLEEP, a two-digit row after a comma in the third place.
    const std::set<Unit*> before2 = UnitsOf(w, 2);
    ASSERT_EQ(w.SetupUnits("# SLINGER 1 12,34 1 SLEEP", working, all), 1);
    placed = NewUnits(w, 2, before2);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->TileX(), 12);
    EXPECT_EQ(placed[0]->TileY(), 34);
    EXPECT_TRUE(placed[0]->asleep);

    // A number: the units come with at most that many hit points, their
    // maximum the type's (a cleric can make them whole); a number above the
    // maximum changes nothing.
    for (const auto& [extra, hitPoints] : std::vector<std::pair<const char*, int32>>{{"5", 5}, {"40", 12}}) {
        SCOPED_TRACE(extra);
        // Taken anew in each pass, because the wolf of the first pass remains in the battle and
        // would otherwise count as new in the second.
        const std::set<Unit*> wolves = UnitsOf(w, 2);
        ASSERT_EQ(w.SetupUnits((std::string("# WOLF 1 20,30 1 ") + extra).c_str(), working, all), 1);
        placed = NewUnits(w, 2, wolves);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0]->maxHitPoints, 12);
        EXPECT_EQ(placed[0]->hitPoints, hitPoints);
    }

    // A unit that cannot move stays on its cell even when it is taken.
    const std::set<Unit*> before1 = UnitsOf(w, 1);
    ASSERT_EQ(w.SetupUnits("# ROC_EGG 0 12,34 1", working, all), 1);
    placed = NewUnits(w, 1, before1);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->TileX(), 12);

    // Guard orders for the local side and the computer's, through the pool.
    const ActionPool& pool = w.CollectingPool();
    bool guarded = false;
    // The slinger placed above belongs to side 2 and stands at 12,34. Its guard order is searched
    // for among that side's filled entries, as its position there depends on the lines before it.
    for (int i = 0; i < pool.count[2]; ++i)
        guarded = guarded || (pool.code[2][i] == UA_GUARD && pool.tile[2][i].x == 12 && pool.tile[2][i].y == 34);
    EXPECT_TRUE(guarded);
}

TEST(ScenarioUnits, TheScatterStaysOnTheMap) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    std::vector<grip> working, all;
    const std::set<Unit*> before = UnitsOf(w, 0);
    // A corner is the hardest centre, since three quarters of the cells round it lie off the map.
    // Within four cells of 0,0 there are 5 × 5 = 25 cells on the map, enough for twelve units.
    ASSERT_EQ(w.SetupUnits("# SWORDSMAN 3 0,0 12", working, all), 1);
    const std::vector<Unit*> placed = NewUnits(w, 0, before);
    ASSERT_EQ(placed.size(), 12u);
    for (Unit* u : placed) {
        EXPECT_TRUE(OnMap(u->TileX(), u->TileY())) << u->TileX() << "," << u->TileY();
        EXPECT_LE(Chebyshev(u->TileX(), u->TileY(), 0, 0), 4);
    }
}

TEST(ScenarioUnits, LinesThatPlaceNothing) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    std::vector<grip> working, all;
    int total = 0;
    for (int s = 0; s < SIDES; ++s) total += w.Units().SideCount(s);
    // Lines that place nothing must not draw from the random generator either, which the unchanged
    // call count shows at the end.
    const int32 calls = gGlobals.randGenCalls;
    // The return value tells two cases apart: 0 for a line whose type cannot be found, 1 for a
    // known type that merely ends up placing no unit.
    EXPECT_EQ(w.SetupUnits("# NOBODY 1 5,7 3", working, all), 0);
    EXPECT_EQ(w.SetupUnits("#", working, all), 0);
    EXPECT_EQ(w.SetupUnits("# GOBLIN 1 5 3", working, all), 1) << "a placement too short to hold a cell";
    EXPECT_EQ(w.SetupUnits("# GOBLIN 1 5,7 0", working, all), 1);
    // The largest int32 in both places: the cell has to be refused before a scatter offset is
    // added, as the sum would overflow. The next line does the same with the smallest value.
    EXPECT_EQ(w.SetupUnits("# GOBLIN 1 2147483647,2147483647 3", working, all), 1) << "a cell off the map";
    EXPECT_EQ(w.SetupUnits("# GOBLIN 1 -2147483648,5 3", working, all), 1);
    EXPECT_EQ(gGlobals.randGenCalls, calls);
    int after = 0;
    for (int s = 0; s < SIDES; ++s) after += w.Units().SideCount(s);
    EXPECT_EQ(after, total);
}

// Lines asking for more units than the serial table holds: the table fills,
// the rest are not made (logged), and the battle goes on.
TEST(ScenarioUnits, MoreUnitsThanSerialNumbers) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    std::vector<grip> working, all;
    // Six lines of a hundred ask for 600 goblins. A line still returns 1 when the serial numbers
    // run out part of the way through.
    for (int line = 0; line < 6; ++line) EXPECT_EQ(w.SetupUnits("# GOBLIN 3 16,20 100", working, all), 1);
    EXPECT_FALSE(w.Record().serials.HasFree());
    int32 units = 0;
    for (int s = 0; s < SIDES; ++s) units += w.Units().SideCount(s);
    EXPECT_LT(units, SERIALS_MAX);
    // Nothing else that asks for a number ends the program either.
    EXPECT_EQ(w.Units().CreateUnit(1, 2, 5, 5, 0, UA_GUARD), 0u);
    b.Step(5);
}

TEST(ScenarioUnits, DefaultPlacementGoesToTheSidesStructures) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    Map& m = w.GetMap();
    // all keeps the full list of candidates, and working holds those not yet used. working starts
    // empty, yet after the first DEFAULT line it is one shorter than all, so SetupUnits fills it
    // from all before it picks.
    std::vector<grip> all, working;
    // Keeps a structure just when the map gives the same record back for its reference cell, which
    // leaves out records that do not stand for their own cell.
    for (int32 i = 0; i < m.SpaceCount(); ++i)
        if (MapSpace* s = m.SpaceAt(i); s && m.GetSpace(s->x, s->y) == s && (s->function == SF_PORTAL || s->function == SF_BARRACKS))
            all.push_back(s->OwnGrip());
    const MapSpace* portal2 = m.FindSpaceByFunc(SF_PORTAL, 2);
    const MapSpace* barracks2 = m.FindSpaceByFunc(SF_BARRACKS, 2);
    ASSERT_TRUE(portal2 && barracks2);

    // Grey acolytes start at the portal, slingers at the barracks, scattered
    // round the structure's reference cell.
    std::set<Unit*> before = UnitsOf(w, 2);
    ASSERT_EQ(w.SetupUnits("# GREY_ACOLYTE 1 DEFAULT 2", working, all), 1);
    for (Unit* u : NewUnits(w, 2, before)) EXPECT_LE(Chebyshev(u->TileX(), u->TileY(), portal2->x, portal2->y), 2);
    EXPECT_EQ(working.size(), all.size() - 1) << "the structure leaves the working copy";
    before = UnitsOf(w, 2);
    ASSERT_EQ(w.SetupUnits("# SLINGER 1 DEFAULT 1", working, all), 1);
    for (Unit* u : NewUnits(w, 2, before)) EXPECT_LE(Chebyshev(u->TileX(), u->TileY(), barracks2->x, barracks2->y), 2);

    // Side 1 holds no portal nor cauldron among the candidates: nothing.
    EXPECT_EQ(w.SetupUnits("# SLINGER 0 DEFAULT 1", working, all), 0);

    // Without any candidate, a random centre.
    std::vector<grip> none, empty;
    // With both lists empty there is nothing to refill from, so the line falls back to a random
    // centre and still places its unit, unlike the line above whose candidates held no match.
    before = UnitsOf(w, 1);
    EXPECT_EQ(w.SetupUnits("# SLINGER 0 DEFAULT 1", empty, none), 1);
    EXPECT_EQ(NewUnits(w, 1, before).size(), 1u);

    // Mud golems look for water; the roamers for a free cell.
    before = UnitsOf(w, 1);
    ASSERT_EQ(w.SetupUnits("# MUD_GOLEM 0 DEFAULT 1", working, all), 1);
    ASSERT_EQ(w.SetupUnits("# STORM_HAG 0 DEFAULT 1", working, all), 1);
    const std::vector<Unit*> roamers = NewUnits(w, 1, before);
    ASSERT_EQ(roamers.size(), 2u);
    for (Unit* u : roamers) {
        if (u->type == 25) {
            // On water, which is no hazard to it, and off which it can walk.
            EXPECT_EQ(m.GetTerrainType(u->TileX(), u->TileY()), 15);
            EXPECT_TRUE(u->CanEnterTile(u->TileX(), u->TileY(), true));
            EXPECT_NE(MoveClass(u->moveClass), MoveClass::W);
            EXPECT_GT(u->GetTerrainSpeed(4), 0);
        } else if (const MapSpace* s = m.GetSpace(u->TileX(), u->TileY())) {
            // A cell that belongs to a structure record counts as free when the structure has no
            // hit points left.
            EXPECT_EQ(s->hitPoints, 0);
        }
    }
}

TEST(ScenarioUnits, TheComputersSidesGetMoreUnits) {
    HookGuard h;
    BattleFixture b;
    World& w = b.world();
    AppState* s = CurrentAppState();
    ASSERT_NE(s, nullptr);
    // Set by hand, because the multiplier applies to sides the computer plays. The line below asks
    // for 2 units, and 2 × 3 gives the 6 expected.
    s->sideControllers[4] = SIDE_COMPUTER;
    gGlobals.aiUnitMultiplier = 3;
    std::vector<grip> working, all;
    const std::set<Unit*> before = UnitsOf(w, 4);
    ASSERT_EQ(w.SetupUnits("# SWORDSMAN 2 20,20 2", working, all), 1);
    EXPECT_EQ(NewUnits(w, 4, before).size(), 6u);
}

TEST(ScenarioUnits, TheStoryBattlesArmiesAndTheDemonstrationsRandomLines) {
    HookGuard h;
    {
        BattleFixture b(BattleOptions{9195, {}, 12345, {}, {}, 1});
        World& w = b.world();
        // "# SLINGER 1 16,34 1", "# TROLL 0 3,24 1 SLEEP", three swordsmen
        // round 15,4, two archers and two acolytes by their structures.
        Unit* slinger = w.Units().GetUnitAt(16, 34);
        ASSERT_NE(slinger, nullptr);
        EXPECT_EQ(slinger->type, 11);
        EXPECT_EQ(slinger->side, 2);
        Unit* troll = w.Units().GetUnitAt(3, 24);
        ASSERT_NE(troll, nullptr);
        EXPECT_TRUE(troll->asleep);
        EXPECT_EQ(w.Units().SideCount(4), 5);
        EXPECT_EQ(w.Units().SideCount(2), 3);
        EXPECT_EQ(w.Units().SideCount(1), 3);
        EXPECT_EQ(w.Record().wins[2].anim, 322);
        EXPECT_EQ(w.Record().music, 3);
    }
    {
        // The demonstration places every random line (3 + 2 + 3 + 2 units)
        // besides the armies of the story stage its field is (3 + 4 + 3 for
        // side 2, 2 for side 4).
        BattleFixture b(BattleOptions{0, {"-SHOWOFF"}, 12345, {}, {}, 1});
        World& w = b.world();
        ASSERT_EQ(w.Scenario(), 9250);
        int total = 0;
        for (int s = 0; s < SIDES; ++s) total += w.Units().SideCount(s);
        // Ten units from the random lines and twelve from the stage's armies.
        EXPECT_EQ(total, 10 + 12);
        EXPECT_EQ(w.Units().SideCount(4), 3 + 2 + 2) << "the lines' acolytes and ghouls, the stage's acolytes";
    }
}

TEST(ScenarioUnits, RandomLinesByTheLevel) {
    HookGuard h;
    BattleFixture b(BattleOptions{9112, {}, 12345, {}, {}, 1});
    World& w = b.world();
    ScenarioText t;
    // Four lines of one goblin each, four columns apart, so a unit's column tells which line it
    // came from.
    t.RandUnits({{"GOBLIN", 3, "2,2", 1}, {"GOBLIN", 3, "6,2", 1}, {"GOBLIN", 3, "10,2", 1}, {"GOBLIN", 3, "14,2", 1}});
    gGlobals.gameMode = 1;  // a story line: no legend extras
    for (int32 level : {0, 7, 15}) {
        SCOPED_TRACE(level);
        gGlobals.level = level;
        const std::set<Unit*> before = UnitsOf(w, 0);
        // A copy of the generator foresees the draw that SetupRandUnits will make, without moving
        // the battle's own generator on.
        TRandom copy = gGlobals.syncRandom;
        const int32 r = copy.Next(100);
        const int32 th = level * 100 / 15 * 60 / 100;
        // The level and one draw decide how many of the four lines are used. At level 7, th is 46
        // * 60 / 100 = 27 in whole numbers, so r up to 32 gives three lines, up to 69 two, and
        // otherwise one. At level 0, th is 0 and r above 35 gives none. Level 15 takes all four
        // whatever the draw.
        const size_t want = level == 15 ? 4 : r <= th + 5 ? 3 : r <= 2 * th + 15 ? 2 : r <= 3 * th + 35 ? 1 : 0;
        w.SetupRandUnits(Lines(t));
        const std::vector<Unit*> placed = NewUnits(w, 0, before);
        EXPECT_EQ(placed.size(), want) << "r " << r;
        std::set<int32> columns;
        for (Unit* u : placed) columns.insert(u->TileX());
        EXPECT_EQ(columns.size(), placed.size()) << "no line is taken twice";
        // Frees the goblins so that the next level finds the four cells empty. Units left standing
        // would push the new ones into other columns.
        for (Unit* u : placed) w.Units().FreeUnit(u->OwnGrip());
    }
}

TEST(ScenarioUnits, LinkAndLegendGames) {
    HookGuard h;
    BattleFixture b;
    // A link game skips the scenario's units for two acolytes a player side.
    b.Enter(9195, GM_LINK);
    {
        World& w = b.world();
        EXPECT_EQ(w.Units().SideCount(2), 2);
        EXPECT_EQ(w.Units().SideCount(4), 2);
        EXPECT_EQ(w.Units().SideCount(1), 0);
    }
    // At level 15 a legend campaign brings no extra units.
    gGlobals.level = 15;
    b.Enter(kOpenField, GM_LEGEND);
    {
        World& w = b.world();
        int total = 0;
        for (int s = 0; s < SIDES; ++s) total += w.Units().SideCount(s);
        EXPECT_EQ(total, 0);
    }
    // At level 6: twice "# GREY_ACOLYTE 2 DEFAULT 2", then 2n = 4 units for
    // side 2 (n = 2), 2(n + 1) = 6 for a computer side 4 (their lines name
    // side 4 too), none for a side of a player.
    gGlobals.level = 6;
    b.Enter(kOpenField, GM_LEGEND);
    {
        World& w = b.world();
        // Who plays a side is asked from the battle, not assumed, and the totals below are worked
        // out from the answer.
        const bool computer = Battle().SideController(4) == SIDE_COMPUTER;
        const bool computer0 = Battle().SideController(0) == SIDE_COMPUTER;
        // Two lines of two acolytes make 4. A computer on side 4 adds 6, and a computer on side 0
        // adds 6 more here, as its lines name side 4. The total is thus 4, 10 or 16, and side 0
        // itself stays empty.
        EXPECT_EQ(w.Units().SideCount(4), 4 + (computer ? 6 : 0) + (computer0 ? 6 : 0));
        EXPECT_EQ(w.Units().SideCount(2), 4);
        EXPECT_EQ(w.Units().SideCount(0), 0);
    }
}

// ---------------------------------------------------------------------------
// Items

TEST(ScenarioItems, CountLinesStashesAndPlacedItems) {
    BattleFixture b;
    World& w = b.world();
    Map& m = w.GetMap();
    ItemMgr& items = w.Items();
    // The set-up may already have placed items. They are removed here, and the stashes in the
    // structures cleared below, so that the counts reflect just the lines of this test.
    items.RemoveAll();
    for (int32 i = 0; i < m.SpaceCount(); ++i)
        if (MapSpace* s = m.SpaceAt(i)) s->item = 0;
    MapSpace* runestone = m.FindSpaceByFunc(SF_RUNESTONE, 4);
    ASSERT_NE(runestone, nullptr);
    // Marks the runestone as a structure that may take a random stash. The reader clears the mark
    // once it puts an item there, so the same structure is not chosen twice.
    runestone->randomItem = 1;

    // Five start locations: three salves and three keys ask for six.
    ScenarioText t;
    // The entry's position gives the item type, counted from 1: the eighth asks for three salves
    // (type 8), the ninth for three keys. The flag with each entry is what RandomFlag reports.
    // Locations are given out in this order, so with five of them the keys come up one short.
    t.Items({{0, true}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {3, true}, {3, false}});
    t.PlaceItemOn("MAP", 1, "ANY");
    t.PlaceItemAt("FROST CAPE", 7, 26);
    t.PlaceItemAt("BOG BOOTS", 9, 26);  // after the cell form: not read
    w.SetupItems(Lines(t));

    int salves = 0, keys = 0;
    for (int i = 1; i <= items.Items().Count(); ++i) {
        // GetValue is not a const method, hence the cast. The list is only read.
        const VRHItem* it = AObject<VRHItem>(grip(const_cast<List&>(items.Items()).GetValue(i)));
        salves += it->ItemType() == 8;
        keys += it->ItemType() == ITEM_KEY;
    }
    EXPECT_EQ(salves, 3);
    EXPECT_EQ(keys, 2) << "out of start locations";
    EXPECT_TRUE(items.RandomFlag(1));
    EXPECT_TRUE(items.RandomFlag(8));
    EXPECT_FALSE(items.RandomFlag(9));
    EXPECT_EQ(runestone->item, 10) << "the map is stashed in the structure that may drop an item";
    EXPECT_EQ(runestone->randomItem, 0);
    ASSERT_NE(items.GetItem(7, 26), nullptr);
    EXPECT_EQ(items.GetItem(7, 26)->ItemType(), 7);
    EXPECT_EQ(items.GetItem(9, 26), nullptr);
}

// ---------------------------------------------------------------------------
// The text itself

TEST(ScenarioText, ReadersWorkOnCopiesCutAtTheirLength) {
    BattleFixture b;
    World& w = b.world();
    // The map's own text is as the builder wrote it after the set-up.
    const mkdata::ScenarioMap built = mkdata::MakeScenarioMap(kOpenField);
    const ScenarioLines loaded = w.LoadedScenarioText();
    // An ASSERT, since the loop below uses one count to index both texts.
    ASSERT_EQ(loaded.Count(), built.text.LineCount());
    for (int i = 0; i < loaded.Count(); ++i) EXPECT_EQ(std::string(loaded.Line(i)), built.text.LineAt(i)) << i;

    // A line of 80 characters without its end is cut at 79; a count above
    // 130 reads as 130.
    std::vector<uint8> bytes = Text({"#DEFOG 1 2 3 4"}).Bytes();
    // A text is 4 bytes followed by lines of 80 bytes, so this is the start of the second line.
    // Filling its whole slot removes the terminating zero.
    std::memset(bytes.data() + 4 + 80, 'X', 80);
    // The line count sits behind the lines: 4 + 130 × 80 = 10404. The 200 stored here exceeds the
    // number of slots and would lead a reader past them.
    bytes[10404] = 200;
    const ScenarioLines cut = ScenarioLines::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(cut.Count(), 130);
    EXPECT_EQ(std::strlen(cut.Line(1)), 79u);
    // A line number past the count gives an empty string instead of memory beyond the table.
    EXPECT_EQ(std::string(cut.Line(200)), "");
    // 100 bytes cannot hold a whole text, so the result has no lines rather than part of one.
    const ScenarioLines shorter = ScenarioLines::FromBytes(bytes.data(), 100);
    EXPECT_EQ(shorter.Count(), 0);

    // Tokens: '_' for blanks, upper-casing, numbers with trailing text.
    const ScenarioTokens t("#win  side1\tgrey_acolyte -12abc", true);
    // Runs of blanks and tabs separate tokens without making empty ones in between.
    ASSERT_EQ(t.Count(), 4u);
    EXPECT_EQ(t[2], "GREY ACOLYTE");
    EXPECT_EQ(t.Number(3), -12);
    EXPECT_EQ(t[9], "");
    // The side is read from the fifth character of the word. "SIDE" has just four, so the answer
    // is -1 and the win line is dropped.
    EXPECT_EQ(WinTokenSide("SIDE"), -1);
    // The two readers treat a missing side differently: a unit line falls back to side 1, the same
    // side that the digit 0 names.
    EXPECT_EQ(UnitTokenSide(""), 1);
}

TEST(ScenarioText, HomeStructuresOfTheTypes) {
    struct Case {
        int32 type;
        bool alt;
        int32 want;
    };
    // For some types the flag changes the answer: 20 goes from 5 to 2, and 22 from 2 to 1. Types
    // 7, 27 and 38 are tried with the flag set alone, so their other answer is left open here.
    for (const Case& c : std::vector<Case>{{4, false, 5}, {7, true, 5}, {5, false, 1}, {37, false, 1}, {6, false, 4},
                                          {31, false, 4}, {8, false, 3}, {32, false, 3}, {11, false, 2}, {27, true, 2},
                                          {20, false, 5}, {20, true, 2}, {21, false, 10}, {22, false, 2},
                                          {22, true, 1}, {1, false, 8}, {38, true, 8}})
        EXPECT_EQ(HomeSpaceFunc(c.type, c.alt), c.want) << c.type << " " << c.alt;
}
