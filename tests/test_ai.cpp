// The computer opponent in the running battle (the open field: side 4 is
// the computer's, the map starts without units; 9195 carries the
// opponent's lines): set-up, tunables and preferences; the cycle's timing,
// scan, quotas, goal list and the exact number of its draws; the hooks that
// units and structures call; the assignment of units and the choice of
// places; and the opponent's state through a save restored in a fresh
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AI.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDSCN.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "fresh_restore.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kSide = 4;  // the computer's side in a battle of one player

// A battle of the open field with no unit on the map and the computer's own cycles
// held back, so that a test runs the cycle itself.
struct Scene {
    BattleFixture b;
    explicit Scene(int32 scenario = kOpenField) : b(Options(scenario)) {
        b.Step(2);
        UnitLib& lib = b.world().Units();
        for (int32 s = 0; s < SIDES; ++s)
            while (lib.SideCount(s) > 0) lib.FreeUnit(grip(lib.SideList(s).First()));
        for (int32 s = 0; s < SIDES; ++s) ai().nextCycle[s] = 0xFFFFFFF0u;
        world().Record().mana[kSide] = 0;
        ai().attNow[kSide] = 0;
        ai().attTime[kSide] = 0xFFFFFFF0u;
    }
    static BattleOptions Options(int32 scenario) {
        BattleOptions o;
        o.scenario = scenario;
        return o;
    }
    AI& ai() { return b.world().GetAI(); }
    World& world() { return b.world(); }
    UnitLib& lib() { return b.world().Units(); }
    Map& map() { return b.map(); }

    // A unit of the type and side standing exactly at (x, y), idle on guard
    // at its post, with full hit points.
    Unit* Place(int32 type, int32 side, int32 x, int32 y) {
        const grip g = lib().CreateUnit(type, side, x, y, 0, UA_GUARD);
        if (!g) return nullptr;
        Unit* u = AObject<Unit>(g);
        if (u->TileX() != x || u->TileY() != y) u->SetTilePos(x, y, 9, 18);
        u->currentAction = UA_GUARD;
        u->primaryAction = UA_GUARD;
        u->targetWasInRange = 1;
        u->asleep = 0;
        u->uncontrollable = 0;
        u->aiMission = AINONE;
        u->aiMissionData = 0;
        return u;
    }
    void Tunables(int32 aggr, int32 wits, int32 caut, int32 terr, int32 item, int32 spel) {
        ai().SetAggr(aggr);
        ai().SetWits(wits);
        ai().SetCaut(caut);
        ai().SetTerr(terr);
        ai().SetItem(item);
        ai().SetSpel(spel);
    }
    // One cycle of the side now.
    void Cycle(int32 side = kSide) {
        ai().nextCycle[side] = 1;
        ai().Cycle(side);
        ai().nextCycle[side] = 0xFFFFFFF0u;
    }
};

// The stages of the cycles run while it is installed, with the draw count
// at each.
struct StageLog {
    struct Entry {
        std::string stage;
        uint32 draws;
        int32 goals;
        int32 available;
    };
    static inline std::vector<Entry> entries;
    static inline AI* ai = nullptr;
    // Run at the start of the passes: what the scan and the goal list did,
    // before the passes carry the missions on.
    static inline std::function<void()> beforePasses;
    explicit StageLog(AI& a) {
        entries.clear();
        ai = &a;
        beforePasses = nullptr;
        AI::SetStageHookForTest(&Hook);
    }
    ~StageLog() {
        AI::SetStageHookForTest(nullptr);
        beforePasses = nullptr;
    }
    static void Hook(const char* stage, int32) {
        entries.push_back({stage, gGlobals.randGenCalls, ai ? ai->goalCount : 0, ai ? ai->availableCount : 0});
        if (std::string(stage) == "passes" && beforePasses) beforePasses();
    }
    const Entry& At(const char* stage) const {
        for (const Entry& e : entries)
            if (e.stage == stage) return e;
        static const Entry none{"", 0, 0, 0};
        ADD_FAILURE() << "no stage " << stage;
        return none;
    }
    // Draws from one stage to the next.
    uint32 Between(const char* from, const char* to) const { return At(to).draws - At(from).draws; }
};

// A seed whose draw number `skip` (0-based) with bound n gives want.
uint32 SeedFor(int skip, int32 n, int32 want) {
    for (uint32 s = 1; s < 1000000; ++s) {
        TRandom t;
        t.SetSeed(s);
        for (int i = 0; i < skip; ++i) t.Next(100);
        if (t.Next(n) == want) return s;
    }
    ADD_FAILURE() << "no seed";
    return 1;
}

std::vector<int32> PrefTypes(const AI& ai, int32 side) {
    std::vector<int32> v;
    for (int32 i = 0; i < ai.unitPrefCount[side]; ++i) v.push_back(ai.unitPrefs[side][i].type);
    return v;
}

std::string GoalText(const AI& ai) {
    std::ostringstream s;
    for (int32 i = 0; i < ai.goalCount; ++i) {
        const AIGoal& g = ai.goals[i];
        s << int(g.mission) << ":" << g.target << ":" << g.side << ":" << g.percent << " ";
    }
    return s.str();
}

uint64_t RecordHash(const AI& ai) {
    const AIRecord& r = ai;
    const auto* p = reinterpret_cast<const uint8*>(&r);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < sizeof(AIRecord); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up, tunables and preferences

TEST(AISetup, TheScenarioLinesReachTheOpponentOfABuiltBattle) {
    {
        // 9195: "#AI 40 50 30 20 10 60", preferences with an unknown name,
        // "#AIARG 1 0" and "#AIARG 3 1".
        BattleFixture b(Scene::Options(9195));
        const AI& ai = b.world().GetAI();
        // Each value plus 3 for each level of the story line, at most 99.
        const int32 l = 3 * gGlobals.level;
        EXPECT_EQ((std::vector<int32>{ai.Aggr, ai.Wits, ai.Caut, ai.Terr, ai.Item, ai.Spel}),
                  (std::vector<int32>{40 + l, 50 + l, 30 + l, 20 + l, 10 + l, std::min(99, 60 + l)}));
        EXPECT_EQ((std::vector<int32>{ai.exTransCheat, ai.ex2TransCheat, ai.summonCheat, ai.skillCheat}),
                  (std::vector<int32>{0, 20, 1, 50}));
        // The preferences from the scenario are the side's: no producer's
        // offers are added; the unknown name is type 0.
        EXPECT_EQ(PrefTypes(ai, kSide), (std::vector<int32>{11, 22, 0}));
        EXPECT_EQ(ai.unitPrefs[kSide][2].percent, 10);
        EXPECT_EQ(ai.sideState[kSide].portalX, b.map().Portal(kSide).x);
        EXPECT_EQ(ai.sideState[kSide].portalY, b.map().Portal(kSide).y);
        EXPECT_EQ(ai.cycleInterval, 160);
    }
    {
        // The open field has no lines: the defaults, and the offers of side 4's
        // producers at 20 percent, in list order.
        BattleFixture b(Scene::Options(kOpenField));
        const AI& ai = b.world().GetAI();
        EXPECT_EQ((std::vector<int32>{ai.Aggr, ai.Wits, ai.Caut, ai.Terr, ai.Item, ai.Spel}),
                  (std::vector<int32>(6, 99)));
        EXPECT_EQ((std::vector<int32>{ai.exTransCheat, ai.ex2TransCheat, ai.summonCheat, ai.skillCheat}),
                  (std::vector<int32>{25, 20, 33, 50}));
        std::vector<int32> want;
        List& list = b.map().SideList(kSide);
        for (uint32 i = list.Head(); i; i = list.NodeAt(i)->next) {
            MapSpace* s = AObject<MapSpace>(grip(list.NodeAt(i)->value));
            if (s->owner != kSide || !s->IsProducer()) continue;
            for (int32 slot = 0; s->GetUnitChoice(slot, 0) != 0; ++slot) {
                const int32 t = s->GetUnitChoice(slot, 0);
                if (b.map().IsUnitTypeAllowed(t, kSide) && std::find(want.begin(), want.end(), t) == want.end())
                    want.push_back(t);
            }
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(PrefTypes(ai, kSide), want);
        for (int32 i = 0; i < ai.unitPrefCount[kSide]; ++i) EXPECT_EQ(ai.unitPrefs[kSide][i].percent, 20);
    }
    {
        // The "-AI" option: every tunable its value, above 99 too.
        BattleOptions o = Scene::Options(9195);
        o.options = {"-AI150"};
        BattleFixture b(o);
        const AI& ai = b.world().GetAI();
        EXPECT_EQ((std::vector<int32>{ai.Aggr, ai.Wits, ai.Caut, ai.Terr, ai.Item, ai.Spel}),
                  (std::vector<int32>(6, 150)));
        gGlobals.aiOverride = 0;
    }
}

TEST(AISetup, PreferencesOfASideBySetUp) {
    Scene sc;
    AI& ai = sc.ai();
    // A side with no structure, no preferences and no map flag: the five
    // defaults.
    ai.unitPrefCount[0] = 0;
    ai.Setup(0);
    EXPECT_EQ(PrefTypes(ai, 0), (std::vector<int32>{4, 22, 27, 28, 32}));
    // A second set-up keeps them (no duplicates, no more).
    ai.Setup(0);
    EXPECT_EQ(PrefTypes(ai, 0), (std::vector<int32>{4, 22, 27, 28, 32}));

    // AddUnitPref: a listed type takes the new percent, percent 0 changes
    // nothing, the type is compared as a byte, a 40th type is refused.
    ai.AddUnitPref(0, 22, 70);
    ai.AddUnitPref(0, 27, 0);
    ai.AddUnitPref(0, 256 + 28, 45);
    EXPECT_EQ(ai.unitPrefs[0][1].percent, 70);
    EXPECT_EQ(ai.unitPrefs[0][2].percent, 20);
    EXPECT_EQ(ai.unitPrefs[0][3].percent, 45);
    for (int32 t = 100; ai.unitPrefCount[0] < AI_PREFS_MAX; ++t) ai.AddUnitPref(0, t, 5);
    ai.AddUnitPref(0, 200, 5);
    ai.AddUnitPref(0, 4, 90);
    EXPECT_EQ(ai.unitPrefCount[0], AI_PREFS_MAX);
    EXPECT_EQ(ai.unitPrefs[0][0].percent, 20) << "a full list changes nothing";
    ai.AddUnitPref(5, 4, 20);  // no such side: nothing
}

TEST(AISetup, OnAMapWhoseNumberEndsInTwoEverySetUpAddsThreeRandomAllowedTypes) {
    Scene sc(9112);
    AI& ai = sc.ai();
    ASSERT_TRUE(sc.map().SecondDigit());
    ai.unitPrefCount[kSide] = 0;
    ai.AddUnitPref(kSide, 11, 30);  // as from "#AIUNITPREFS"
    ASSERT_EQ(ai.unitPrefCount[kSide], 1);
    TRandom copy = gGlobals.syncRandom;
    std::vector<int32> want{11};
    for (int k = 0; k < 3; ++k) {
        int32 t;
        do t = copy.Next(32) + 1;
        while (!sc.map().IsUnitTypeAllowed(t, kSide));
        if (std::find(want.begin(), want.end(), t) == want.end()) want.push_back(t);
    }
    const uint32 before = gGlobals.randGenCalls;
    ai.Setup(kSide);
    EXPECT_EQ(PrefTypes(ai, kSide), want);
    EXPECT_EQ(ai.unitPrefs[kSide][1].percent, 20);
    EXPECT_GE(gGlobals.randGenCalls - before, 3u);
    EXPECT_EQ(gGlobals.syncRandom.GetSeed(), copy.GetSeed());
}

TEST(AISetup, TheFirstAggressionPhaseByAggr) {
    Scene sc;
    AI& ai = sc.ai();
    struct Case {
        int32 aggr;
        uint32 delay;
    };
    for (const Case c : {Case{99, 0}, Case{96, 0}, Case{95, 1200}, Case{50, 12000}, Case{0, 24000}, Case{150, 0}}) {
        SCOPED_TRACE(c.aggr);
        ai.SetAggr(c.aggr);
        ai.Setup(kSide);
        EXPECT_EQ(ai.attTime[kSide] - sc.b.Tick(), c.delay);
        EXPECT_EQ(ai.nextCycle[kSide], 0u);
        EXPECT_EQ(ai.attNow[kSide], 0);
        EXPECT_EQ(ai.helpCount[kSide], 0);
        EXPECT_EQ(ai.curSide, kSide);
        EXPECT_EQ(ai.enemy, 2);
    }
    ai.Setup(2);
    EXPECT_EQ(ai.enemy, 4);
}

TEST(AISetup, AHotSpotWhoseSpaceNoLongerStandsAtItsCellIsLeftOutAndTheTableStaysPacked) {
    Scene sc;
    AI& ai = sc.ai();
    Map& map = sc.map();
    ASSERT_GE(map.HotSpotCount(), 3);
    ai.Setup(kSide);
    ASSERT_EQ(ai.hotSpotCount, map.HotSpotCount());
    MapSpace* first = AObject<MapSpace>(map.HotSpot(0));
    const int32 number = map.GetSpaceNumber(first->x, first->y);
    map.SetSpaceNumber(first->x, first->y, 0);
    ai.Setup(kSide);
    map.SetSpaceNumber(first->x, first->y, number);
    ASSERT_EQ(ai.hotSpotCount, map.HotSpotCount() - 1);
    for (int32 i = 0; i < ai.hotSpotCount; ++i) {
        MapSpace* s = AObject<MapSpace>(map.HotSpot(i + 1));
        EXPECT_EQ(ai.hotSpots[i].self, map.HotSpot(i + 1));
        EXPECT_EQ(ai.hotSpots[i].x, s->x);
        EXPECT_EQ(ai.hotSpots[i].y, s->y);
    }
}

TEST(AISetup, TheRollsDrawOnceAndCompareWithTheirValue) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(0, 100, 0, 100, 0, 100);
    const uint32 before = gGlobals.randGenCalls;
    EXPECT_TRUE(ai.RollWits());
    EXPECT_FALSE(ai.RollCaut());
    EXPECT_TRUE(ai.RollTerr());
    EXPECT_FALSE(ai.RollItem());
    EXPECT_TRUE(ai.RollSpel());
    ai.SetArg(1, 100);
    ai.SetArg(4, 0);
    ai.SetArg(5, 100);  // no such value
    EXPECT_TRUE(ai.RollArg(0));
    EXPECT_FALSE(ai.RollArg(3));
    EXPECT_FALSE(ai.RollArg(4));
    EXPECT_EQ(gGlobals.randGenCalls - before, 8u);
    EXPECT_EQ(ai.skillCheat, 0);
    // The sense of strength: theirs x r < own x Aggr, each count at least 1.
    ai.curSide = kSide;
    ai.enemy = 2;
    ai.sideState[kSide].curFig = 0;
    ai.sideState[2].curFig = 0;
    ai.SetAggr(100);
    EXPECT_TRUE(ai.StrengthRoll());
    ai.SetAggr(0);
    EXPECT_FALSE(ai.StrengthRoll());
    ai.SetAggr(50);
    ai.sideState[2].curFig = 200;  // 200 x r < 50 only for r = 0
    TRandom copy = gGlobals.syncRandom;
    EXPECT_EQ(ai.StrengthRoll(), copy.Next(100) == 0);
}

// ---------------------------------------------------------------------------
// Side walks

// A walk takes the next unit before it hands out the current one, so the
// unit in hand may go; what goes ahead of the walk is passed by, and a next
// unit that goes ends the walk. The side list keeps its nodes in its array's
// first places, so each unit that goes moves the list's last node into its
// place: the walk must follow the units, not the places.
TEST(AISideWalks, TheUnitsThatGoWhileTheWalkIsInHandMoveNoUnitItHandsOut) {
    struct Case {
        const char* what;
        // For the unit handed out n-th (from 0), the units (by the order they
        // were made) that go while it is in hand.
        std::map<int, std::vector<int>> gone;
        std::vector<int> handed;  // by the order they were made
    };
    const Case cases[] = {
        {"each in hand goes", {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}, {6, {6}}},
         {0, 1, 2, 3, 4, 5, 6}},
        {"some ahead go", {{0, {0}}, {1, {3}}, {2, {5}}}, {0, 1, 2, 4, 6}},
        {"the last goes, its place taken", {{0, {6}}, {1, {0}}}, {0, 1, 2, 3, 4, 5}},
        {"the next goes", {{1, {2}}}, {0, 1}},
        {"the next goes, a place taken before", {{0, {0}}, {1, {2}}}, {0, 1}},
        {"nothing goes", {}, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        BattleFixture b(Scene::Options(kOpenField));
        World& w = b.world();
        const auto open = OpenCells(b);
        ASSERT_GE(open.size(), 7u);
        std::vector<grip> made;
        for (int i = 0; i < 7; ++i)
            made.push_back(w.Units().CreateUnit(5, 2, open[size_t(i)].first, open[size_t(i)].second, 0, UA_GUARD));
        // The side's own units of the scenario come first; the test's follow
        // in the order they were made.
        std::vector<int> handed;
        AISideWalk walk(2);
        int n = 0;
        while (Unit* u = walk.Next()) {
            const auto at = std::find(made.begin(), made.end(), u->OwnGrip());
            if (at == made.end()) continue;
            handed.push_back(int(at - made.begin()));
            if (auto g = c.gone.find(n++); g != c.gone.end())
                for (int k : g->second) w.Units().FreeUnit(made[size_t(k)]);
        }
        EXPECT_EQ(handed, c.handed) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The cycle

TEST(AICycle, TheFirstCallOnlySchedulesThenEveryIntervalPlusTheSide) {
    for (const std::vector<std::string>& opts : {std::vector<std::string>{}, std::vector<std::string>{"-SIDE2"}}) {
        BattleOptions o = Scene::Options(kOpenField);
        o.options = opts;
        BattleFixture b(o);
        const int32 side = opts.empty() ? 4 : 2;
        SCOPED_TRACE(side);
        AI& ai = b.world().GetAI();
        StageLog log(ai);
        std::vector<uint32> changes, cycles;
        uint32 last = ai.nextCycle[side];
        for (int i = 0; i < 420; ++i) {
            const size_t before = StageLog::entries.size();
            b.Step();
            if (ai.nextCycle[side] != last) changes.push_back(b.Tick());
            if (StageLog::entries.size() != before) cycles.push_back(b.Tick());
            last = ai.nextCycle[side];
        }
        ASSERT_GE(changes.size(), 3u);
        const uint32 t = changes[0];
        EXPECT_EQ(changes[1], t + 40);
        EXPECT_EQ(changes[2], t + 40 + 160 + uint32(side));
        ASSERT_GE(cycles.size(), 2u);
        EXPECT_EQ(cycles[0], t + 40) << "the first real cycle";
        EXPECT_EQ(cycles[1], t + 40 + 160 + uint32(side));
    }
}

TEST(AICycle, TheDrawsOfOneCycleStageByStage) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 100, 100, 100, 99);
    ai.unitPrefCount[kSide] = 0;
    ai.AddUnitPref(kSide, 27, 100);
    Unit* a1 = sc.Place(1, kSide, 3, 20);
    Unit* a2 = sc.Place(1, kSide, 4, 20);
    Unit* f = sc.Place(27, kSide, 20, 20);
    Unit* w = sc.Place(27, kSide, 22, 20);
    Unit* e = sc.Place(27, 2, 24, 22);
    ASSERT_TRUE(a1 && a2 && f && w && e);
    w->hitPoints = 3;
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, f->serialNum, 2, e->serialNum);
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, 398, 2, 399);  // both gone: nothing

    StageLog log(ai);
    std::vector<int32> wounded, fighter;
    StageLog::beforePasses = [&] {
        wounded = {w->primaryAction, w->targetX, w->targetY, w->aiMission, w->aiMissionData};
        fighter = {f->primaryAction, f->primaryTargetSerial};
    };
    sc.Cycle();
    // The scan draws once, for the wounded unit, which is sent to be made an
    // acolyte at the portal.
    EXPECT_EQ(log.Between("scan", "quotas"), 1u);
    EXPECT_EQ(wounded, (std::vector<int32>{UA_MOVE_TO, ai.sideState[kSide].portalX, ai.sideState[kSide].portalY,
                                           AITRANSFORM, 1}));
    // Up to the objectives: the two transformation draws, four unused ones,
    // the number of defenders sent against the attacker, the mana draw.
    EXPECT_EQ(log.Between("goals", "objectives"), 8u);
    // After them: defence, hot spots, items, and two summons draws.
    EXPECT_EQ(log.Between("objectives done", "passes"), 5u);
    EXPECT_EQ(log.Between("quotas", "goals"), 0u);
    // The fighter near the attacker strikes back and its entry is gone; the
    // acolytes far away stay available.
    EXPECT_EQ(fighter, (std::vector<int32>{UA_ATTACK, e->serialNum}));
    EXPECT_EQ(log.At("passes").available, 2);
    // Quotas and counts.
    const AISideState& st = ai.sideState[kSide];
    EXPECT_EQ(st.curFig, 1);
    EXPECT_EQ(st.absMinAc, 5);
    EXPECT_EQ(st.comfMinAc, 7);
    EXPECT_EQ(st.maxAc, 8);
    EXPECT_EQ(st.minFig, 15);
    EXPECT_EQ(st.manaReserve, 40);
    EXPECT_EQ(ai.helpCount[kSide], 0);
}

TEST(AICycle, APreferenceListShortOfTheDrawPicksByAnExtraDraw) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 0, 0, 0, 0);
    ai.unitPrefCount[kSide] = 0;
    ai.AddUnitPref(kSide, 27, 30);
    ai.AddUnitPref(kSide, 22, 30);
    sc.Place(1, kSide, 3, 20);
    struct Case {
        int32 r1;
        bool extra;
    };
    for (const Case c : {Case{70, true}, Case{59, false}, Case{29, false}}) {
        SCOPED_TRACE(c.r1);
        // The scan draws nothing here: r1 is the cycle's first draw.
        ASeedRandom(SeedFor(0, 100, c.r1));
        TRandom copy = gGlobals.syncRandom;
        copy.Next(100);
        copy.Next(100);
        const int32 k = copy.Next(2);
        StageLog log(ai);
        sc.Cycle();
        EXPECT_EQ(log.Between("goals", "objectives"), (c.extra ? 3u : 2u) + 4u + 1u);
        ASSERT_GE(ai.goalCount, 1);
        EXPECT_EQ(ai.goals[0].mission, AITRANSFORM);
        const int32 want = c.extra ? (k == 0 ? 27 : 22) : (c.r1 < 30 ? 27 : 22);
        EXPECT_EQ(ai.goals[0].target, want);
    }
}

TEST(AICycle, HelpRequestsAgainstTheGiantSendNobody) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 0, 0, 0, 0);
    ai.unitPrefCount[kSide] = 0;
    Unit* f = sc.Place(27, kSide, 20, 20);
    Unit* giant = sc.Place(17, 2, 23, 21);
    ASSERT_TRUE(f && giant);
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, f->serialNum, 2, giant->serialNum);
    StageLog log(ai);
    uint8 order = 0;
    StageLog::beforePasses = [&] { order = f->primaryAction; };
    sc.Cycle();
    EXPECT_EQ(log.Between("goals", "objectives"), 2u + 4u + 1u) << "no draw for defenders";
    EXPECT_EQ(order, UA_GUARD);
    EXPECT_EQ(log.At("passes").available, 1);
}

TEST(AICycle, TheGoalListAndItsOdds) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 100, 100, 100, 99);
    ai.unitPrefCount[kSide] = 0;
    ai.AddUnitPref(kSide, 27, 100);
    sc.Place(1, kSide, 3, 20);
    StageLog log(ai);
    sc.Cycle();
    // (mission:target:side:percent) of the list before the passes.
    ASSERT_EQ(log.At("passes").goals, 6);
    std::vector<int32> odds;
    AIGoal g[6];
    std::memcpy(g, ai.goals, sizeof g);
    EXPECT_EQ(g[0].mission, AITRANSFORM);
    EXPECT_EQ(g[0].target, 27);
    EXPECT_EQ(g[1].mission, AIMANA);
    EXPECT_EQ(g[2].mission, AIDEFBLDG);
    EXPECT_EQ(g[2].target, AnyStructure);
    EXPECT_EQ(g[3].mission, AIGOTOHOT);
    EXPECT_EQ(g[3].percent, 60);
    EXPECT_EQ(g[4].mission, AIGETITEM);
    EXPECT_EQ(g[4].percent, 40);
    EXPECT_EQ(g[5].mission, AISUMMON);
    EXPECT_EQ(g[5].percent, 100);
    for (const AIGoal& x : g) odds.push_back(x.odds);
    EXPECT_EQ(odds, (std::vector<int32>{20, 40, 60, 72, 80, 100}));
}

TEST(AICycle, ComputeGoalOddsPickGoalAndTheListsRules) {
    Scene sc;
    AI& ai = sc.ai();
    struct Case {
        std::vector<int32> percents;
        std::vector<int32> odds;
    };
    const Case cases[] = {
        {{100, 60, 40}, {50, 80, 100}},
        {{1, 1, 1}, {33, 66, 100}},  // each term truncated; the last is 100
        {{100}, {100}},
        {{0, 0}, {0, 100}},          // no sum to divide by
    };
    for (const Case& c : cases) {
        ai.goalCount = 0;
        for (int32 p : c.percents) ai.AddGoal(AIGOTOHOT, 39, kSide, p);
        ai.ComputeGoalOdds();
        std::vector<int32> got;
        for (int32 i = 0; i < ai.goalCount; ++i) got.push_back(ai.goals[i].odds);
        EXPECT_EQ(got, c.odds);
    }
    // Percents clamp to 0..100; one summons goal only; 24 at most.
    ai.goalCount = 0;
    ai.AddGoal(AISUMMON, 1, kSide, 150);
    ai.AddGoal(AISUMMON, 1, kSide, 50);
    ai.AddGoal(AIATTUNIT, 39, 2, -5);
    ai.AddGoal(AIATTUNIT, 6, 2, 100);
    EXPECT_EQ(GoalText(ai), "12:1:4:100 2:39:2:0 2:6:2:100 ");
    EXPECT_EQ(ai.FindSpecificGoal(AIATTUNIT), &ai.goals[2]);
    EXPECT_EQ(ai.FindSpecificGoal(AISUMMON), nullptr);
    ai.RemoveGoal(0);
    ai.RemoveGoal(7);
    EXPECT_EQ(GoalText(ai), "2:39:2:0 2:6:2:100 ");
    for (int i = 0; i < 30; ++i) ai.AddGoal(AIMANA, 39, kSide, 10);
    EXPECT_EQ(ai.goalCount, AI_GOALS_MAX);

    // PickGoal: one draw even with no goal; transformation goals passed
    // over for a unit that is not an acolyte.
    ai.goalCount = 0;
    uint32 before = gGlobals.randGenCalls;
    EXPECT_EQ(ai.PickGoal(nullptr), -1);
    EXPECT_EQ(gGlobals.randGenCalls - before, 1u);
    ai.AddGoal(AITRANSFORM, 5, kSide, 100);
    ai.AddGoal(AIMANA, 39, kSide, 100);
    ai.ComputeGoalOdds();  // 50, 100
    Unit* fighter = sc.Place(27, kSide, 3, 3);
    Unit* acolyte = sc.Place(1, kSide, 5, 3);
    for (int i = 0; i < 20; ++i) {
        TRandom copy = gGlobals.syncRandom;
        const int32 r = copy.Next(100);
        EXPECT_EQ(ai.PickGoal(fighter), 1);
        copy = gGlobals.syncRandom;
        const int32 r2 = copy.Next(100);
        EXPECT_EQ(ai.PickGoal(acolyte), r2 < 50 ? 0 : 1);
        (void)r;
    }
}

TEST(AICycle, WhoIsAvailableAndWhoCountsAsAFighter) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 50, 0, 0, 0);
    const uint32 now = sc.b.Tick();
    struct Case {
        const char* name;
        int32 type;
        uint8 mission;
        int32 data;
        uint8 current, primary;
        bool asleep, uncontrollable;
        bool available, fighter;
        uint8 missionAfter;
    };
    const Case cases[] = {
        {"idle", 27, AINONE, 0, UA_GUARD, UA_GUARD, false, false, true, true, AINONE},
        {"asleep", 27, AINONE, 0, UA_GUARD, UA_GUARD, true, false, false, true, AINONE},
        {"guard over", 27, AIGUARD, 1, UA_GUARD, UA_GUARD, false, false, true, true, AINONE},
        {"guard on", 27, AIGUARD, int32(now + 500), UA_GUARD, UA_GUARD, false, false, true, true, AIGUARD},
        {"hot spot", 27, AIGOTOHOT, 0, UA_GUARD, UA_GUARD, false, false, true, true, AIGOTOHOT},
        {"fetching", 27, AIGETITEM, 0, UA_GUARD, UA_GUARD, false, false, true, true, AIGETITEM},
        {"defending", 27, AIDEFBLDG, 7, UA_GUARD, UA_GUARD, false, false, true, true, AIDEFBLDG},
        {"defender attacks", 27, AIDEFUNIT, 7, UA_GUARD, UA_ATTACK, false, false, false, false, AIDEFUNIT},
        {"back from retreat", 27, AIRETREAT, 0, UA_GUARD, UA_GUARD, false, false, false, true, AINONE},
        {"transforming", 27, AITRANSFORM, 5, UA_GUARD, UA_GUARD, false, false, false, true, AITRANSFORM},
        {"walking", 27, AINONE, 0, UA_MOVE_TO, UA_MOVE_TO, false, false, false, true, AINONE},
        {"using a skill", 27, AINONE, 0, UA_GUARD, UA_SKILL, false, false, true, false, AINONE},
        {"uncontrollable", 27, AINONE, 0, UA_GUARD, UA_GUARD, false, true, false, false, AINONE},
        {"idle acolyte", 1, AINONE, 0, UA_GUARD, UA_GUARD, false, false, true, false, AINONE},
        {"foundation team", 1, AITRANSFOUND, 3, UA_GUARD, UA_GUARD, false, false, false, false, AITRANSFOUND},
    };
    std::vector<Unit*> units;
    int32 fighters = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Unit* u = sc.Place(c.type, kSide, 2 + int32(i % 10) * 2, 18 + int32(i / 10) * 2);
        ASSERT_TRUE(u) << c.name;
        u->aiMission = c.mission;
        u->aiMissionData = c.data;
        u->currentAction = c.current;
        u->primaryAction = c.primary;
        u->asleep = c.asleep;
        u->uncontrollable = c.uncontrollable;
        u->targetX = 26;  // a foundation team's target: no space there
        u->targetY = 39;
        units.push_back(u);
        fighters += c.fighter;
    }
    StageLog log(ai);
    std::vector<grip> avail;
    std::vector<uint8> missions;
    AIUnitEntry first{};
    StageLog::beforePasses = [&] {
        for (int32 i = 0; i < ai.availableCount; ++i) avail.push_back(ai.available[i].self);
        for (Unit* u : units) missions.push_back(u->aiMission);
        first = ai.available[0];
    };
    sc.Cycle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool listed = std::find(avail.begin(), avail.end(), units[i]->OwnGrip()) != avail.end();
        EXPECT_EQ(listed, cases[i].available);
        EXPECT_EQ(missions[i], cases[i].missionAfter);
    }
    EXPECT_EQ(ai.sideState[kSide].curFig, fighters);
    EXPECT_EQ(ai.sideState[kSide].acolytes, 1);
    // Entries carry the unit's type, tile and item.
    ASSERT_FALSE(avail.empty());
    EXPECT_EQ(first.unit, units[0]->OwnGrip());
    EXPECT_EQ(first.type, 27);
    EXPECT_EQ(first.x, units[0]->TileX());
    EXPECT_EQ(first.y, units[0]->TileY());
}

TEST(AICycle, WoundedUnitsAreSentToThePortalToBeMadeAcolytes) {
    struct Case {
        const char* name;
        int32 wits;
        uint8 mission;
        uint8 adjacent;
        bool uncontrollable;
        uint32 draws;
        bool sent;
    };
    const Case cases[] = {
        {"a won draw", 100, AINONE, 0, false, 1, true},
        {"a lost draw", 0, AINONE, 0, false, 1, false},
        {"retreating", 100, AIRETREAT, 0, false, 1, false},
        {"retreated to the portal", 100, AIRETREAT, 8, false, 1, true},
        {"already transforming", 100, AITRANSFORM, 0, false, 0, false},
        {"uncontrollable", 100, AINONE, 0, true, 0, false},
    };
    Scene sc;
    AI& ai = sc.ai();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sc.Tunables(99, c.wits, 50, 0, 0, 0);
        Unit* u = sc.Place(27, kSide, 20, 20);
        ASSERT_TRUE(u);
        u->hitPoints = 5;
        u->aiMission = c.mission;
        u->aiMissionData = 3;
        u->adjacentProducer = c.adjacent;
        u->uncontrollable = c.uncontrollable;
        StageLog log(ai);
        bool sent = false;
        StageLog::beforePasses = [&] { sent = u->aiMission == AITRANSFORM && u->aiMissionData == 1; };
        sc.Cycle();
        EXPECT_EQ(log.Between("scan", "quotas"), c.draws);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(ai.sideState[kSide].curFig, 0);
        EXPECT_EQ(log.At("passes").available, 0) << "a wounded unit is never available";
        sc.lib().FreeUnit(u->OwnGrip());
    }
}

TEST(AICycle, FoundationTeamsAndTheHarpysCaptive) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 50, 0, 0, 0);
    // A generic foundation of the neutral side.
    MapSpace* f = ai.FindNearestStructure(SF_GEN_FOUND, 1, 0, 0);
    ASSERT_TRUE(f);
    std::vector<Unit*> team;
    for (int k = 0; k < 4; ++k) {
        Unit* u = sc.Place(1, kSide, 2 + 2 * k, 22);
        u->aiMission = AITRANSFOUND;
        u->aiMissionData = k == 0 ? 3 : 9;
        u->targetX = f->Cell(0).x;
        u->targetY = f->Cell(0).y;
        team.push_back(u);
    }
    StageLog log(ai);
    sc.Cycle();
    EXPECT_EQ(GoalText(ai).find("7:"), std::string::npos) << "four on one foundation: no goal";
    sc.lib().FreeUnit(team[3]->OwnGrip());
    sc.Cycle();
    EXPECT_EQ(GoalText(ai).rfind("7:3:4:100 ", 0), 0u) << GoalText(ai) << ": the first member's building";

    // A harpy with a captive and no cauldron of its side drops it at the
    // nearest river or lava tile.
    Unit* h = sc.Place(16, kSide, 20, 30);
    ASSERT_TRUE(h);
    h->carriedItem = 23;
    int32 wx = -1, wy = -1;
    ASSERT_TRUE(sc.map().FindNearestTerrain(20, 30, &wx, &wy, 15, 2));
    std::vector<int32> drop;
    StageLog::beforePasses = [&] { drop = {h->primaryAction, h->targetX, h->targetY}; };
    sc.Cycle();
    EXPECT_EQ(drop, (std::vector<int32>{UA_DROP, wx, wy}));
}

TEST(AICycle, QuotasOfTheSide) {
    struct Case {
        int32 wits, caut, aggr, enemyAcolytes;
        int32 absMinAc, comfMinAc, maxAc, minFig;
    };
    const Case cases[] = {
        {99, 50, 99, 0, 4, 6, 7, 8},
        {0, 0, 99, 12, 1, 9, 36, 1},
        {50, 99, 24, 8, 3, 6, 7, 15},
    };
    Scene sc;
    AI& ai = sc.ai();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enemyAcolytes);
        while (sc.lib().SideCount(2) > 0) sc.lib().FreeUnit(grip(sc.lib().SideList(2).First()));
        for (int32 i = 0; i < c.enemyAcolytes; ++i) sc.Place(1, 2, 2 + (i % 8) * 3, 25 + (i / 8) * 2);
        sc.Tunables(c.aggr, c.wits, c.caut, 0, 0, 0);
        sc.Cycle();
        const AISideState& st = ai.sideState[kSide];
        EXPECT_EQ(ai.sideState[2].acolytes, c.enemyAcolytes);
        EXPECT_EQ(st.absMinAc, c.absMinAc);
        EXPECT_EQ(st.comfMinAc, c.comfMinAc);
        EXPECT_EQ(st.maxAc, c.maxAc);
        EXPECT_EQ(st.minFig, c.minFig);
    }
    // In the demonstration the comfortable number never falls.
    const int32 mode = gGlobals.gameMode;
    gGlobals.gameMode = GM_SHOWOFF;
    sc.Tunables(99, 0, 0, 0, 0, 0);
    sc.Cycle();
    EXPECT_EQ(ai.sideState[kSide].comfMinAc, 6);
    gGlobals.gameMode = mode;
}

TEST(AICycle, AFullGoalListTakesNoSummonsButEveryDrawIsMade) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 100, 100, 100, 99);
    ai.unitPrefCount[kSide] = 0;
    MapSpace* crypt = ai.FindNearestStructure(SF_CRYPT, kSide, 0, 0);
    ASSERT_TRUE(crypt);
    // Thirty hits on one structure by thirty attackers: thirty requests,
    // each a defence goal.
    for (int32 a = 1; a <= 30; ++a) ai.AddHelpRequest(kSide, AI_HELP_STRUCTURE, crypt->Serial(), 2, 300 + a);
    EXPECT_EQ(ai.helpCount[kSide], 30);
    sc.Place(1, kSide, 3, 20);
    StageLog log(ai);
    sc.Cycle();
    EXPECT_EQ(log.At("passes").goals, AI_GOALS_MAX);
    EXPECT_EQ(GoalText(ai).find("12:"), std::string::npos);
    EXPECT_EQ(ai.goals[0].mission, AIDEFBLDG);
    EXPECT_EQ(ai.goals[0].target, SF_CRYPT);
    EXPECT_EQ(log.Between("goals", "objectives"), 2u + 4u + 1u);
    EXPECT_EQ(log.Between("objectives done", "passes"), 5u);
}

TEST(AICycle, ASummonsOfHalfChanceWhenTheSideHasManaAndRoomForAcolytes) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 10, 0, 0, 0);  // comfMinAc 7; maxAc 3 x 3 enemy acolytes
    ai.unitPrefCount[kSide] = 0;
    for (int32 i = 0; i < 8; ++i) sc.Place(1, kSide, 2 + i * 2, 20);
    for (int32 i = 0; i < 3; ++i) sc.Place(1, 2, 2 + i * 2, 30);
    sc.world().Record().mana[kSide] = 80;  // at least Caut x 4 + 40
    sc.Cycle();
    EXPECT_NE(GoalText(ai).find("12:1:4:50 "), std::string::npos) << GoalText(ai);
    sc.world().Record().mana[kSide] = 79;
    sc.Cycle();
    EXPECT_EQ(GoalText(ai).find("12:"), std::string::npos) << GoalText(ai);
}

TEST(AICycle, ATypeSevenFighterKeepsTheSideInItsAggressionPhase) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(50, 0, 0, 0, 0, 0);
    sc.Place(7, kSide, 20, 20);
    for (int k = 0; k < 2; ++k) {
        StageLog log(ai);
        sc.Cycle();
        EXPECT_EQ(log.At("passes").goals, 5);
        EXPECT_EQ(GoalText(ai), "2:6:2:100 2:16:2:100 2:1:2:100 3:28:2:100 2:39:2:100 ");
        EXPECT_EQ(ai.attNow[kSide], 0);
        EXPECT_EQ(ai.attTime[kSide], sc.b.Tick() + 12000);
    }
}

// ---------------------------------------------------------------------------
// Hooks

TEST(AIHooks, HelpRequestsAreFiledOnceAndFortyAtMost) {
    Scene sc;
    AI& ai = sc.ai();
    ai.helpCount[kSide] = 0;
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, 10, 2, 20);
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, 10, 2, 20);  // the same hit again
    ai.AddHelpRequest(kSide, AI_HELP_UNIT, 10, 2, 21);
    EXPECT_EQ(ai.helpCount[kSide], 2);
    for (int32 i = 0; i < 50; ++i) ai.AddHelpRequest(kSide, AI_HELP_UNIT, 100 + i, 2, 1);
    EXPECT_EQ(ai.helpCount[kSide], AI_HELP_MAX);
    EXPECT_EQ(ai.helpRequests[kSide][39].victim, 137);
    ai.AddHelpRequest(7, AI_HELP_UNIT, 1, 2, 1);  // no such side
    ai.AddHelpRequest(-1, AI_HELP_UNIT, 1, 2, 1);
    sc.Cycle();
    EXPECT_EQ(ai.helpCount[kSide], 0) << "the side's cycle empties the list";
}

TEST(AIHooks, AStructureHitFilesARequestForTheSideThatDefendsIt) {
    Scene sc;
    AI& ai = sc.ai();
    Unit* a = sc.Place(27, 2, 10, 10);
    MapSpace* crypt = ai.FindNearestStructure(SF_CRYPT, kSide, 0, 0);
    MapSpace* lodge = ai.FindNearestStructure(SF_ARBOR_LODGE, 2, 0, 0);
    MapSpace* cottage = ai.FindNearestStructure(SF_HOME, 1, 0, 0);
    ASSERT_TRUE(crypt && lodge && cottage);
    for (int32& n : ai.helpCount) n = 0;
    ai.unitPrefCount[kSide] = 0;
    ai.StructureAttacked(crypt, a);
    ai.StructureAttacked(lodge, a);  // the human's own: nobody
    ai.StructureAttacked(cottage, a);  // no win condition names it
    EXPECT_EQ(ai.helpCount[kSide], 1);
    EXPECT_EQ(ai.helpRequests[kSide][0].kind, AI_HELP_STRUCTURE);
    EXPECT_EQ(ai.helpRequests[kSide][0].victim, crypt->Serial());
    EXPECT_EQ(ai.helpRequests[kSide][0].b, 2);
    EXPECT_EQ(ai.helpRequests[kSide][0].attacker, a->serialNum);
    EXPECT_EQ(ai.helpCount[2], 0);

    // A neutral structure the human must take is defended by the computer
    // side opposing the human; here hit by no unit.
    WinCondition& w = sc.world().Record().wins[0];
    w = WinCondition{};
    w.winner = 2;
    w.kind = WIN_STRUCT;
    w.target = 1;
    w.function = uint8(AnyStructure);
    ai.StructureAttacked(cottage, nullptr);
    ASSERT_EQ(ai.helpCount[kSide], 2);
    EXPECT_EQ(ai.helpRequests[kSide][1].victim, cottage->Serial());
    EXPECT_EQ(ai.helpRequests[kSide][1].attacker, 0);
    // The side's cycle turns both into defence goals; with no attacker
    // nobody is sent, and no draw is made for it.
    sc.Tunables(99, 0, 0, 0, 0, 0);
    StageLog log(ai);
    sc.Cycle();
    EXPECT_EQ(GoalText(ai).substr(0, 22), "6:" + std::to_string(SF_CRYPT) + ":4:100 6:10:4:100 ");
    EXPECT_EQ(log.Between("goals", "objectives"), 2u + 4u + 1u);
}

TEST(AIHooks, MayUseSkillByType) {
    Scene sc;
    AI& ai = sc.ai();
    Unit* harpy = sc.Place(16, kSide, 10, 10);
    Unit* w = sc.Place(27, 2, 11, 11);
    Unit* banshee = sc.Place(30, kSide, 20, 10);
    Unit* healer = sc.Place(4, kSide, 20, 20);
    Unit* big = sc.Place(27, 2, 22, 20);
    Unit* other = sc.Place(27, kSide, 25, 25);
    ASSERT_TRUE(harpy && w && banshee && healer && big && other);
    EXPECT_TRUE(ai.MayUseSkill(harpy, nullptr));
    w->currTargetKind = TARGET_UNIT;
    w->currTargetSerial = harpy->serialNum;
    EXPECT_FALSE(ai.MayUseSkill(harpy, nullptr)) << "an enemy next to it attacks it";
    harpy->currTargetKind = TARGET_UNIT;
    harpy->currTargetSerial = w->serialNum;
    EXPECT_TRUE(ai.MayUseSkill(harpy, nullptr)) << "it is the harpy's own target";
    harpy->carriedItem = 23;
    EXPECT_FALSE(ai.MayUseSkill(harpy, nullptr)) << "a harpy carrying something";
    banshee->hitPoints = 15;
    EXPECT_TRUE(ai.MayUseSkill(banshee, nullptr));
    banshee->hitPoints = 16;
    EXPECT_FALSE(ai.MayUseSkill(banshee, nullptr));
    EXPECT_TRUE(ai.MayUseSkill(other, nullptr));
    // Healers below the mana reserve need a Spel draw; a strong target
    // another.
    ai.sideState[kSide].manaReserve = 40;
    sc.world().Record().mana[kSide] = 10;
    ai.SetSpel(0);
    EXPECT_FALSE(ai.MayUseSkill(healer, nullptr));
    ai.SetSpel(100);
    big->hitPoints = 16;
    uint32 before = gGlobals.randGenCalls;
    EXPECT_TRUE(ai.MayUseSkill(healer, big));
    EXPECT_EQ(gGlobals.randGenCalls - before, 2u);
    sc.world().Record().mana[kSide] = 40;
    big->hitPoints = 15;
    before = gGlobals.randGenCalls;
    EXPECT_TRUE(ai.MayUseSkill(healer, big));
    EXPECT_EQ(gGlobals.randGenCalls - before, 0u);
}

TEST(AIHooks, ShouldUseItemByItemAndType) {
    Scene sc;
    AI& ai = sc.ai();
    struct Case {
        int32 item, type;
        uint8 primary;
        int32 itemTunable;
        bool result;
        uint32 draws;
    };
    const Case cases[] = {
        {2, 27, UA_GUARD, 100, true, 1},    // a boar burger
        {8, 27, UA_GUARD, 100, true, 1},    // a salve
        {8, 7, UA_GUARD, 100, false, 1},    // a salve is not for type 7
        {8, 26, UA_GUARD, 100, false, 1},
        {3, 27, UA_GUARD, 100, false, 1},   // another item
        {2, 27, UA_GUARD, 0, false, 1},     // Item 0 never
        {2, 27, UA_BERSERK, 100, false, 0}, // berserk: no draw
        {2, 12, UA_GUARD, 100, false, 0},
        {2, 30, UA_GUARD, 100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " type " << c.type);
        Unit* u = sc.Place(c.type, kSide, 20, 20);
        ASSERT_TRUE(u);
        u->primaryAction = c.primary;
        ai.SetItem(c.itemTunable);
        const uint32 before = gGlobals.randGenCalls;
        EXPECT_EQ(ai.ShouldUseItem(c.item, u), c.result);
        EXPECT_EQ(gGlobals.randGenCalls - before, c.draws);
        sc.lib().FreeUnit(u->OwnGrip());
    }
}

TEST(AIHooks, AHitUnitFilesARequestRetreatsOrDisbandsWhenLosing) {
    Scene sc;
    AI& ai = sc.ai();
    const int32 px = ai.sideState[kSide].portalX, py = ai.sideState[kSide].portalY;
    ASSERT_GE(px, 0);
    struct Case {
        const char* name;
        int32 hp;
        int32 dx;  // from the portal
        uint8 primary;
        uint8 mission;
    };
    const Case cases[] = {
        {"losing at 5, far from the portal", 5, 10, UA_MOVE_TO, AIRETREAT},
        {"losing at 5, near the portal", 5, 3, UA_GUARD, AINONE},
        {"losing at 2", 2, 10, UA_DISBAND, AINONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sc.Tunables(0, 100, 0, 0, 0, 0);
        for (int32& n : ai.helpCount) n = 0;
        Unit* u = sc.Place(27, kSide, px + c.dx, py + 1);
        Unit* a = sc.Place(27, 2, px + c.dx + 1, py + 1);
        ASSERT_TRUE(u && a);
        u->hitPoints = c.hp;
        u->attack = 1;
        u->defence = 0;
        a->hitPoints = 30;
        a->attack = 5;
        a->defence = 3;
        // The draws: the item (Item 0 stops it), Wits, Wits, then 1 in 4.
        ASeedRandom(SeedFor(3, 4, 1));
        ai.UnitAttacked(u, a);
        EXPECT_EQ(ai.helpCount[kSide], 1);
        EXPECT_EQ(ai.helpRequests[kSide][0].victim, u->serialNum);
        EXPECT_EQ(ai.helpRequests[kSide][0].attacker, a->serialNum);
        EXPECT_EQ(u->primaryAction, c.primary);
        EXPECT_EQ(u->aiMission, c.mission);
        if (c.mission == AIRETREAT) {
            EXPECT_EQ(u->chasing, 1);
            EXPECT_EQ(u->targetX, px);
            EXPECT_EQ(u->targetY, py);
        }
        sc.lib().FreeUnit(u->OwnGrip());
        sc.lib().FreeUnit(a->OwnGrip());
    }
    // Hits on a unit of the human's side file nothing.
    Unit* mine = sc.Place(27, 2, 5, 5);
    Unit* foe = sc.Place(27, kSide, 6, 5);
    for (int32& n : ai.helpCount) n = 0;
    const uint32 before = gGlobals.randGenCalls;
    ai.UnitAttacked(mine, foe);
    ai.UnitDamaged(mine, 3);
    EXPECT_EQ(ai.helpCount[2], 0);
    EXPECT_EQ(gGlobals.randGenCalls, before);
}

TEST(AIHooks, AHitUnitStrikesBackOnThreeStrengthRolls) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(100, 0, 0, 0, 0, 0);
    Unit* u = sc.Place(27, kSide, 10, 20);
    Unit* a = sc.Place(27, 2, 11, 20);
    ai.curSide = kSide;
    ai.enemy = 2;
    u->aiMission = AIGOTOHOT;
    // Its order names a tile (a guard's names the unit itself, which no
    // attacker is nearer than).
    u->primaryTargetKind = TARGET_TILE;
    // Unhurt, it draws once for the weaker attacker and then rolls its
    // strength three times; every roll holds at an aggression of 100.
    uint32 before = gGlobals.randGenCalls;
    ai.UnitAttacked(u, a);
    EXPECT_EQ(gGlobals.randGenCalls - before, 4u);
    EXPECT_EQ(u->primaryAction, UA_ATTACK);
    EXPECT_EQ(u->primaryTargetSerial, a->serialNum);
    EXPECT_EQ(u->aiMission, AINONE);
    // At an aggression of 0 the first roll fails and ends the rolls.
    Unit* w = sc.Place(27, kSide, 10, 24);
    Unit* b = sc.Place(27, 2, 11, 24);
    ASSERT_TRUE(w && b);
    w->aiMission = AIGOTOHOT;
    w->primaryTargetKind = TARGET_TILE;
    ai.SetAggr(0);
    before = gGlobals.randGenCalls;
    ai.UnitAttacked(w, b);
    EXPECT_EQ(gGlobals.randGenCalls - before, 2u);
    EXPECT_EQ(w->primaryAction, UA_GUARD);
    EXPECT_EQ(w->aiMission, AIGOTOHOT);
    ai.SetAggr(100);
    // Not against the 2 x 2 creature.
    Unit* v = sc.Place(27, kSide, 20, 30);
    Unit* giant = sc.Place(17, 2, 22, 30);
    ASSERT_TRUE(v && giant);
    ai.UnitAttacked(v, giant);
    EXPECT_EQ(v->primaryAction, UA_GUARD);
}

TEST(AIHooks, HealingAndRepairHelp) {
    Scene sc;
    AI& ai = sc.ai();
    Unit* healer = sc.Place(4, kSide, 10, 20);
    ASSERT_TRUE(healer);
    sc.world().Record().mana[kSide] = healer->skillCost;
    healer->hitPoints = healer->maxHitPoints - 8;
    ai.HelpHeal(healer);
    EXPECT_EQ(healer->currentAction, UA_SKILL);
    Unit* poor = sc.Place(4, kSide, 14, 20);
    sc.world().Record().mana[kSide] = poor->skillCost - 1;
    ai.HelpHeal(poor);
    EXPECT_EQ(poor->currentAction, UA_GUARD) << "not enough mana";

    // A hurt healer heals itself on the Spel draw when nothing else is done.
    Unit* h2 = sc.Place(20, kSide, 18, 20);
    sc.world().Record().mana[kSide] = 300;
    sc.Tunables(0, 0, 0, 0, 0, 100);
    h2->hitPoints = 9;
    ai.UnitDamaged(h2, 4);
    EXPECT_EQ(h2->currentAction, UA_SKILL);

    // A repair request is answered by the wounded unit itself, with its
    // MASON MIX when it is a construct that takes it, and by nobody else.
    struct Repair {
        const char* what;
        int32 type, item;
        bool used;
    } repairs[] = {
        {"an iron golem with mason mix", 12, 21, true},
        {"a bombard with mason mix", 15, 21, true},
        {"a woodsman with a boar burger", 5, 2, false},
    };
    int32 x = 22;
    for (const Repair& r : repairs) {
        SCOPED_TRACE(r.what);
        Unit* u = sc.Place(r.type, kSide, x, 20);
        x += 2;
        ASSERT_TRUE(u);
        ASSERT_TRUE(u->AcquireItem(r.item));
        u->hitPoints = u->maxHitPoints - 12;
        ai.HelpRepair(nullptr, u);
        EXPECT_EQ(u->carriedItem, r.used ? 0 : r.item);
        EXPECT_EQ(u->hitPoints, r.used ? u->maxHitPoints : u->maxHitPoints - 12);
    }
    ai.HelpRepair(nullptr, nullptr);
}

TEST(AIHooks, AttackUnitSendsTheNearDefendersAndDropsTheEntriesItLookedAt) {
    Scene sc;
    AI& ai = sc.ai();
    Unit* a = sc.Place(27, 2, 10, 20);
    ASSERT_TRUE(a);
    struct Case {
        int32 k;  // defenders wanted
        std::vector<int32> distances;
        std::vector<bool> atPost;
        std::vector<bool> sent;
        int32 left;
    };
    const Case cases[] = {
        {4, {12, 3, 10, 9}, {true, true, true, true}, {false, true, false, true}, 2},
        {1, {3, 5, 7}, {false, true, true}, {false, true, false}, 1},
        {2, {11, 14}, {true, true}, {false, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        ai.availableCount = 0;
        std::vector<Unit*> units;
        for (size_t i = 0; i < c.distances.size(); ++i) {
            Unit* u = sc.Place(27, kSide, 10 + c.distances[i], 20 + int32(i) - 2);
            ASSERT_TRUE(u);
            u->targetWasInRange = c.atPost[i];
            ai.AddAvailable(u);
            units.push_back(u);
        }
        ASeedRandom(SeedFor(0, 4, c.k - 1));
        ai.AttackUnit(a, 10);
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i]->primaryAction == UA_ATTACK, bool(c.sent[i])) << i;
            if (c.sent[i]) {
                EXPECT_EQ(units[i]->primaryTargetSerial, a->serialNum);
            }
        }
        EXPECT_EQ(ai.availableCount, c.left);
        for (Unit* u : units) sc.lib().FreeUnit(u->OwnGrip());
    }
    ai.availableCount = 0;
    const uint32 before = gGlobals.randGenCalls;
    ai.AttackUnit(a, 10);
    EXPECT_EQ(gGlobals.randGenCalls, before) << "an empty list draws nothing";
}

// ---------------------------------------------------------------------------
// Assignment

TEST(AIAssign, AttackersRefusedWhenTooWeakAndTooFew) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 0, 0, 0, 0);
    std::vector<Unit*> f;
    for (int32 i = 0; i < 3; ++i) f.push_back(sc.Place(27, kSide, 5 + i, 30));
    ASSERT_TRUE(sc.Place(27, 2, 20, 20));  // the target
    auto fill = [&] {
        ai.availableCount = 0;
        for (Unit* u : f) {
            u->primaryAction = UA_GUARD;
            ai.AddAvailable(u);
        }
    };
    AISideState& st = ai.sideState[kSide];
    ai.curSide = kSide;
    ai.enemy = 2;
    // Fewer fighters than the minimum outside the aggression phase.
    st.curFig = 1;
    st.minFig = 3;
    ai.attNow[kSide] = 0;
    fill();
    EXPECT_FALSE(ai.AssignAttackers(kSide, UA_ATTACK, 20, 20, AIATTBLDG, 5, 1, true, false));
    EXPECT_EQ(f[0]->primaryAction, UA_GUARD);
    // In the aggression phase it goes on. Four wanted of three: refused
    // unless fewer are allowed.
    ai.attNow[kSide] = 1;
    fill();
    EXPECT_FALSE(ai.AssignAttackers(kSide, UA_ATTACK, 20, 20, AIATTBLDG, 5, 4, false, false));
    for (Unit* u : f) EXPECT_EQ(u->primaryAction, UA_GUARD);
    EXPECT_TRUE(ai.AssignAttackers(kSide, UA_ATTACK, 20, 20, AIATTBLDG, 5, 4, true, false));
    for (Unit* u : f) {
        EXPECT_EQ(u->primaryAction, UA_ATTACK);
        EXPECT_EQ(u->aiMission, AIATTBLDG);
        EXPECT_EQ(u->aiMissionData, 5);
    }
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(ai.available[i].unit, 0) << "they left the list";
}

TEST(AIAssign, AStrongBerserkerGoesAloneAndStraight) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 0, 0, 0, 0);
    ai.curSide = kSide;
    ai.attNow[kSide] = 1;
    Unit* target = sc.Place(27, 2, 20, 10);
    Unit* near1 = sc.Place(27, kSide, 20, 13);
    Unit* near2 = sc.Place(27, kSide, 21, 13);
    Unit* berserker = sc.Place(7, kSide, 20, 25);
    ASSERT_TRUE(target && near1 && near2 && berserker);
    target->hitPoints = 8;
    ai.availableCount = 0;
    for (Unit* u : {near1, near2, berserker}) ai.AddAvailable(u);
    // A hot spot on the way: sneaking is switched off all the same.
    ai.hotSpotCount = 1;
    ai.hotSpots[0] = AIUnitEntry{};
    ai.hotSpots[0].x = 20;
    ai.hotSpots[0].y = 18;
    EXPECT_TRUE(ai.AssignAttackers(kSide, UA_ATTACK, 20, 10, AIATTUNIT, target->serialNum, 3, false, true));
    EXPECT_EQ(berserker->primaryAction, UA_ATTACK);
    EXPECT_EQ(berserker->targetX, 20);
    EXPECT_EQ(berserker->targetY, 10);
    EXPECT_EQ(near1->primaryAction, UA_GUARD);
    EXPECT_EQ(near2->primaryAction, UA_GUARD);
}

TEST(AIAssign, SneakersGoByAHotSpotAndTooFewDirectOnesWait) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 0, 0, 0, 0, 0);
    ai.curSide = kSide;
    ai.attNow[kSide] = 1;
    Unit* u1 = sc.Place(27, kSide, 16, 30);  // 10 from the target
    Unit* u2 = sc.Place(27, kSide, 5, 20);   // 11 from it
    ASSERT_TRUE(u1 && u2);
    ai.hotSpotCount = 1;
    ai.hotSpots[0] = AIUnitEntry{};
    ai.hotSpots[0].x = 16;
    ai.hotSpots[0].y = 24;
    ai.availableCount = 0;
    ai.AddAvailable(u2);
    ai.AddAvailable(u1);
    EXPECT_TRUE(ai.AssignAttackers(kSide, UA_ATTACK, 16, 20, AIATTBLDG, 9, 2, false, true));
    EXPECT_EQ(u1->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u1->targetX, 16);
    EXPECT_EQ(u1->targetY, 24);
    EXPECT_EQ(u1->aiMission, AIATTBLDG);
    EXPECT_EQ(u2->primaryAction, UA_GUARD) << "the direct list holds 1 of 2: it waits";
    EXPECT_EQ(u2->aiMission, AINONE);
    // Sorted by distance, nearest first; u2 still available.
    EXPECT_EQ(ai.available[0].self, u1->OwnGrip());
    EXPECT_EQ(ai.available[0].unit, 0);
    EXPECT_EQ(ai.available[1].unit, u2->OwnGrip());
}

TEST(AIAssign, FindWayPointTakesTheNearestHotSpotOnTheWay) {
    Scene sc;
    AI& ai = sc.ai();
    Unit* u = sc.Place(27, kSide, 10, 30);
    ASSERT_TRUE(u);
    struct Case {
        std::vector<std::pair<int32, int32>> spots;
        int32 tx, ty;
        bool found;
        int32 wx, wy;
    };
    const Case cases[] = {
        {{{10, 24}}, 10, 20, true, 10, 24},
        {{{10, 39}, {10, 24}}, 10, 20, true, 10, 24},        // one behind the unit is never taken
        {{{10, 25}}, 10, 20, false, 0, 0},                   // too near the target: b + 5 >= D
        {{{4, 25}}, 10, 20, false, 0, 0},
        {{{10, 22}, {13, 24}, {10, 24}}, 10, 14, true, 13, 24},  // smallest a, the first on ties
        {{{25, 25}}, 10, 20, false, 0, 0},                   // off the way: a + b > D + 5
        {{{10, 28}}, 10, 26, false, 0, 0},                   // target 4 away: nothing is on the way
        {{{23, 17}}, 24, 12, false, 0, 0},                   // the cottage stands: nobody can stand on it
        {{}, 10, 20, false, 0, 0},
    };
    for (const Case& c : cases) {
        ai.hotSpotCount = int32(c.spots.size());
        for (size_t i = 0; i < c.spots.size(); ++i) {
            ai.hotSpots[i] = AIUnitEntry{};
            ai.hotSpots[i].x = c.spots[i].first;
            ai.hotSpots[i].y = c.spots[i].second;
        }
        int32 wx = 0, wy = 0;
        EXPECT_EQ(ai.FindWayPoint(u, c.tx, c.ty, &wx, &wy), c.found);
        if (c.found) {
            EXPECT_EQ(wx, c.wx);
            EXPECT_EQ(wy, c.wy);
        }
    }
}

TEST(AIAssign, PickHotSpotWithALowCautionAndAWinningDrawNeverReturnsOne) {
    Scene sc;
    AI& ai = sc.ai();
    ai.Setup(kSide);
    ASSERT_GE(ai.hotSpotCount, 2);
    ai.SetCaut(32);
    for (int i = 0; i < 60; ++i) {
        TRandom copy = gGlobals.syncRandom;
        const int32 r = copy.Next(100);
        const AIUnitEntry* h = ai.PickHotSpot(0, 0);
        if (r < 32) {
            EXPECT_EQ(h, nullptr);
        } else {
            ASSERT_NE(h, nullptr);
            EXPECT_GT(AI::Distance(h->x, h->y, 0, 0), 4);
        }
    }
    ai.hotSpotCount = 0;
    const uint32 before = gGlobals.randGenCalls;
    EXPECT_EQ(ai.PickHotSpot(0, 0), nullptr);
    EXPECT_EQ(gGlobals.randGenCalls - before, 1u) << "the first draw is made all the same";
}

TEST(AIAssign, TransformToAnAcolyteWithoutAPortalRaisesOneOnANeutralFoundation) {
    Scene sc;
    AI& ai = sc.ai();
    ai.curSide = 0;
    Unit* u = sc.Place(1, 0, 20, 20);  // side 0 owns no portal
    ASSERT_TRUE(u);
    ai.availableCount = 0;
    ai.AddAvailable(u);
    ai.Transform(u, 1);
    EXPECT_EQ(u->aiMission, AITRANSFOUND);
    EXPECT_EQ(u->aiMissionData, SF_PORTAL);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    MapSpace* f = sc.map().GetSpace(u->targetX, u->targetY);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->function, SF_GEN_FOUND);
    EXPECT_EQ(f->owner, 1);
    EXPECT_EQ(ai.available[0].unit, 0);

    // With the building of the type: off to one of its cells.
    ai.curSide = kSide;
    Unit* v = sc.Place(1, kSide, 12, 10);
    ai.availableCount = 0;
    ai.AddAvailable(v);
    ai.sideState[kSide].acolytes = 3;
    ai.Transform(v, 8);  // made at the crypt
    EXPECT_EQ(v->aiMission, AITRANSFORM);
    EXPECT_EQ(v->aiMissionData, 8);
    MapSpace* s = sc.map().GetSpace(v->targetX, v->targetY);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->function, HomeSpaceFunc(8, false));
    EXPECT_EQ(ai.sideState[kSide].acolytes, 2);
}

TEST(AIAssign, HelpersOfAnAcolyteKeepTheNearestIdleAcolytesBack) {
    Scene sc;
    AI& ai = sc.ai();
    sc.Tunables(99, 100, 0, 0, 0, 0);
    Unit* v = sc.Place(1, kSide, 10, 20);
    v->aiMission = AITRANSFOUND;
    v->aiMissionData = 3;
    std::vector<Unit*> ac;
    ai.availableCount = 0;
    for (int32 d = 5; d >= 1; --d) {
        ac.push_back(sc.Place(1, kSide, 10 + d, 20));
        ai.AddAvailable(ac.back());
    }
    ai.sideState[kSide].absMinAc = 3;
    ai.FindHelpers(v, UA_MOVE_TO, 12, 12, 3, 1);
    // ac[4] is 1 away, ac[0] 5 away: the three nearest stay.
    for (size_t i = 0; i < ac.size(); ++i) {
        const bool sent = i < 2;
        EXPECT_EQ(ac[i]->primaryAction == UA_MOVE_TO, sent) << i;
        if (sent) {
            EXPECT_EQ(ac[i]->aiMission, AITRANSFOUND);
            EXPECT_EQ(ac[i]->aiMissionData, 3);
        }
    }
    ai.availableCount = 0;
    ai.FindHelpers(v, UA_MOVE_TO, 12, 12, 3, 1);  // an empty list: nothing
}

TEST(AIAssign, TheSearchesAndTheSort) {
    Scene sc;
    AI& ai = sc.ai();
    // The nearest structure: the first candidate in list order, replaced by
    // each strictly nearer one on a Wits draw.
    List& list = sc.map().SideList(2);
    MapSpace* first = nullptr;
    MapSpace* nearest = nullptr;
    int32 best = 1 << 30;
    for (uint32 i = list.Head(); i; i = list.NodeAt(i)->next) {
        MapSpace* s = AObject<MapSpace>(grip(list.NodeAt(i)->value));
        if (s->hitPoints <= 0) continue;
        if (!first) first = s;
        const int32 d = AI::Distance(20, 33, s->x, s->y);
        if (d < best) {
            best = d;
            nearest = s;
        }
    }
    ASSERT_TRUE(first && nearest && first != nearest);
    ai.SetWits(0);
    EXPECT_EQ(ai.FindNearestStructure(AnyStructure, 2, 20, 33), first);
    ai.SetWits(100);
    EXPECT_EQ(ai.FindNearestStructure(AnyStructure, 2, 20, 33), nearest);
    EXPECT_EQ(ai.FindNearestStructure(SF_CAULDRON, 2, 20, 33), nullptr);

    // The function indexes.
    const std::map<int32, int32> index = {{1, 1}, {5, 5}, {8, 8}, {20, 9}, {25, 0}, {0, -1}, {6, -1}, {28, -1}};
    for (const auto& [code, want] : index) EXPECT_EQ(AI::FuncIndex(code), want) << code;

    // Sorting keeps the list order of equal distances.
    ai.availableCount = 5;
    const int32 d[5] = {7, 3, 7, 3, 1};
    for (int32 i = 0; i < 5; ++i) {
        ai.available[i] = AIUnitEntry{};
        ai.available[i].self = 100 + i;
        ai.available[i].distance = d[i];
    }
    ai.SortAvailable();
    std::vector<grip> order;
    for (int32 i = 0; i < 5; ++i) order.push_back(ai.available[i].self);
    EXPECT_EQ(order, (std::vector<grip>{104, 101, 103, 100, 102}));
    ai.sideState[kSide].absMinAc = 3;
    EXPECT_EQ(ai.SpareUnitCount(kSide), 2);
    ai.availableCount = 1;
    EXPECT_EQ(ai.SpareUnitCount(kSide), 0);

    // A random structure: one draw, none for a side without structures.
    const uint32 before = gGlobals.randGenCalls;
    EXPECT_NE(ai.RandomStructure(2), nullptr);
    EXPECT_EQ(ai.RandomStructure(5), nullptr);
    EXPECT_EQ(gGlobals.randGenCalls - before, 2u);
}

// ---------------------------------------------------------------------------
// The state in saved games

namespace {

// Besides the battle's hash, at every pass: the opponent's whole record and
// the count of synchronised draws.
std::string OpponentLines(BattleFixture& b, int n) {
    return HashLines(b, n, [&b] {
        std::ostringstream s;
        s << std::hex << RecordHash(b.world().GetAI()) << ' ' << gGlobals.randGenCalls;
        return s.str();
    });
}

}  // namespace

// The half of the test below that runs in a fresh process.
TEST(AISaveChild, GoesOnFromTheSave) {
    FreshRestore::Child([](BattleFixture& b) { FreshRestore::Report(OpponentLines(b, 400)); });
}

TEST(AISave, TheOpponentsStateGoesOnAlikeInAFreshProcess) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(Scene::Options(9195)));
    // Past the first real cycle of side 4, with a hit to answer.
    b.Step(260);
    AI& ai = b.world().GetAI();
    ASSERT_NE(ai.nextCycle[kSide], 0u);
    ASSERT_GT(ai.goalCount, 0);
    ASSERT_TRUE(fresh.Save(b));
    const std::string lines = OpponentLines(b, 400);
    ASSERT_TRUE(fresh.RunChild("AISaveChild.GoesOnFromTheSave"));
    EXPECT_TRUE(SameLines(lines, fresh.Reported()));
}

TEST(AISave, ARestoreRefusesARecordWhoseCountsLeaveTheirTables) {
    struct Case {
        const char* name;
        void (*spoil)(AI&);
        bool taken;
    };
    const Case cases[] = {
        {"nothing spoiled", nullptr, true},
        {"goals", [](AI& a) { a.goalCount = AI_GOALS_MAX + 1; }, false},
        {"available", [](AI& a) { a.availableCount = -1; }, false},
        {"hot spots", [](AI& a) { a.hotSpotCount = AI_HOT_SPOTS_MAX + 1; }, false},
        {"help", [](AI& a) { a.helpCount[3] = AI_HELP_MAX + 1; }, false},
        {"preferences", [](AI& a) { a.unitPrefCount[0] = AI_PREFS_MAX + 1; }, false},
        {"side", [](AI& a) { a.curSide = 5; }, false},
        {"a goal's side", [](AI& a) {
             a.goalCount = 1;
             a.goals[0].side = 7;
         }, false},
        // The cells it keeps and its interval.
        {"a hot spot off the map", [](AI& a) {
             a.hotSpotCount = 1;
             a.hotSpots[0].x = MAP_W;
         }, false},
        {"an available unit off the map", [](AI& a) {
             a.availableCount = 1;
             a.available[0] = AIUnitEntry{};
             a.available[0].y = -1;
         }, false},
        {"a portal half off the map", [](AI& a) {
             a.sideState[3].portalX = -1;
             a.sideState[3].portalY = 5;
         }, false},
        {"a side without a portal", [](AI& a) {
             a.sideState[3].portalX = -1;
             a.sideState[3].portalY = -1;
         }, true},
        {"a negative cycle interval", [](AI& a) { a.cycleInterval = -160; }, false},
        {"an endless cycle interval", [](AI& a) { a.cycleInterval = 1 << 30; }, false},
    };
    ScratchDir dir;
    BattleOptions o = Scene::Options(kOpenField);
    o.appData = dir.path() / "appdata";
    BattleFixture b(o);
    b.Step(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI& ai = b.world().GetAI();
        const AIRecord kept = ai;
        if (c.spoil) c.spoil(ai);
        ASSERT_TRUE(b.Save(1));
        static_cast<AIRecord&>(b.world().GetAI()) = kept;
        b.world().GetAI().cycleInterval = 77;  // the running game's mark
        testing::internal::CaptureStderr();
        b.Restore(1);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        const int32 want = c.taken ? kept.cycleInterval : 77;
        EXPECT_EQ(b.world().GetAI().cycleInterval, want) << "a spoiled record is refused, a sound one taken";
        b.world().GetAI().cycleInterval = kept.cycleInterval;
    }
}
