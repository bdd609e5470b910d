// The computer opponent playing whole battles: the show-off demonstration,
// computer against computer on the sample scenarios, with the dummy drivers
// and no pacing. It runs to its end within a tick budget for several seeds,
// its sides summon, transform, build, defend, fetch, roam, attack and
// retreat as they go, two runs with one seed draw and hash alike at every
// tick, and a save made in the middle and restored in a fresh process goes
// on to the same end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AI.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "fresh_restore.hpp"

using namespace vrhtest;

namespace {

// The demonstration ends by itself at tick 3600; a little room beyond.
constexpr uint32 kTickBudget = 3800;

BattleOptions ShowOff(uint32 seed) {
    BattleOptions o;
    o.scenario = 0;
    o.options = {"-SHOWOFF", "-NOINTRO"};
    o.seed = seed;
    return o;
}

bool InBattle() { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD; }

// What a run shows: per tick the draws and the state hash, the tick the
// battle room closed at, and what the opponent was seen doing.
struct Record {
    std::vector<std::pair<uint32, uint64_t>> ticks;
    uint32 endTick = 0;
    int32 scenario = 0;
    int32 winner = 0;                 // as it stood when the room closed
    std::set<int32> missions;         // mission codes seen on the sides' units
    std::set<int32> startTypes;       // unit types of sides 2 and 4 at the start
    std::set<int32> typesMade;        // unit types of theirs that were not there at the start
    int32 acolytesSummoned = 0;       // acolytes that appeared on their side's portal
    bool retreatedWounded = false;    // a non-acolyte with the mission to turn back
    bool sneaked = false;             // an attacker walking to a way point first
    bool foundationRaised = false;    // a unit building on a foundation
    bool transformed = false;         // a unit of a side transforming
    int32 atRandomizer = 0;           // transformations begun beside a randomizer
    int32 lost = 0;                   // units of sides 2 and 4 lost, when last seen
};

// Transformations that begin beside a randomizer draw the type they give.
void CountRandomizerDraws(Record& run, std::set<int32>& transforming) {
    for (int32 side : {2, 4}) {
        AISideWalk walk(side);
        while (Unit* u = walk.Next()) {
            const bool now = u->currentAction == UA_TRANSFORM && u->adjacentProducer == SF_RANDOMIZER;
            if (now && transforming.insert(u->serialNum).second) ++run.atRandomizer;
            if (!now) transforming.erase(u->serialNum);
        }
    }
}

void Observe(BattleFixture& b, Record& run, std::set<int32>& seen) {
    World& w = b.world();
    AI& ai = w.GetAI();
    for (int32 side : {2, 4}) {
        AISideWalk walk(side);
        while (Unit* u = walk.Next()) {
            run.missions.insert(u->aiMission);
            if (!run.startTypes.count(u->type)) run.typesMade.insert(u->type);
            if (seen.insert(u->serialNum).second && b.Tick() > 5) {
                const PortalCell p = w.GetMap().Portal(side);
                if (u->type == 1 && std::abs(u->TileX() - p.x) <= 2 && std::abs(u->TileY() - p.y) <= 2)
                    ++run.acolytesSummoned;
            }
            if (u->type != 1 && u->aiMission == AITRANSFORM && u->aiMissionData == 1) run.retreatedWounded = true;
            if (u->aiMission == AIRETREAT) run.retreatedWounded = true;
            if ((u->aiMission == AIATTUNIT || u->aiMission == AIATTBLDG) && u->primaryAction == UA_MOVE_TO)
                for (int32 i = 0; i < ai.hotSpotCount; ++i)
                    if (ai.hotSpots[i].x == u->targetX && ai.hotSpots[i].y == u->targetY) run.sneaked = true;
            if (u->currentAction == UA_BUILD) run.foundationRaised = true;
            if (u->currentAction == UA_TRANSFORM) run.transformed = true;
        }
    }
}

// Steps until the battle room closes (or the budget runs out), recording
// every tick.
void PlayOut(BattleFixture& b, Record& run, bool observe) {
    std::set<int32> seen, transforming;
    if (observe)
        for (int32 side : {2, 4}) {
            AISideWalk walk(side);
            while (Unit* u = walk.Next()) {
                seen.insert(u->serialNum);
                run.startTypes.insert(u->type);
            }
        }
    while (InBattle() && b.Tick() < kTickBudget) {
        run.ticks.emplace_back(gGlobals.randGenCalls, b.Hash());
        if (observe) Observe(b, run, seen);
        CountRandomizerDraws(run, transforming);
        run.endTick = b.Tick();
        run.winner = b.world().Winner();
        run.lost = b.world().Record().unitsLost[2] + b.world().Record().unitsLost[4];
        b.Step();
    }
}

std::string Describe(const Record& r) {
    std::ostringstream s;
    s << r.endTick << '\n';
    for (const auto& [calls, hash] : r.ticks) s << calls << ' ' << std::hex << hash << std::dec << '\n';
    return s.str();
}

}  // namespace

// Computer against computer to the demonstration's end, on each of its six
// battlefields: the win check decides no demonstration (its winner is set
// at its start), so each room closes at the demonstration's own timer,
// within the budget. On the way the two sides summon acolytes at their
// portals, send them to buildings to transform and make types they did not
// have, defend their structures, fetch items and roam to hot spots, attack,
// some by way of a hot spot, retreat when wounded, and fight until units
// die.
TEST(OpponentBattle, TheShowOffPlaysToItsEnd) {
    std::set<int32> missions, types;
    bool sneaked = false, retreated = false, built = false, transformed = false;
    int32 summoned = 0, lost = 0;
    std::set<int32> scenarios;
    // The battlefield is the first draw of the game: these seeds give each
    // of the six once.
    for (uint32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BattleFixture b(ShowOff(seed));
        ASSERT_TRUE(InBattle());
        Record run;
        run.scenario = b.world().Scenario();
        const uint32 end = b.world().EndTimer();
        EXPECT_EQ(b.world().Winner(), 1);
        EXPECT_EQ(end, b.Tick() + 3600 - 1) << "the demonstration's timer";
        PlayOut(b, run, true);
        EXPECT_FALSE(InBattle()) << "scenario " << run.scenario << " still runs at tick " << b.Tick();
        EXPECT_EQ(run.winner, 1);
        EXPECT_EQ(run.endTick, end) << "the room closes at the timer";
        RecordProperty("end of " + std::to_string(run.scenario),
                       "tick " + std::to_string(run.endTick) + ", winner " + std::to_string(run.winner));
        scenarios.insert(run.scenario);
        missions.insert(run.missions.begin(), run.missions.end());
        types.insert(run.typesMade.begin(), run.typesMade.end());
        summoned += run.acolytesSummoned;
        lost += run.lost;
        sneaked = sneaked || run.sneaked;
        retreated = retreated || run.retreatedWounded;
        built = built || run.foundationRaised;
        transformed = transformed || run.transformed;
    }
    EXPECT_EQ(scenarios, (std::set<int32>{9115, 9195, 9235, 9250, 9310, 9355}));
    EXPECT_GT(summoned, 0) << "no acolyte was summoned at a portal";
    EXPECT_TRUE(missions.count(AITRANSFORM)) << "no unit was sent to transform";
    EXPECT_TRUE(transformed) << "no unit transformed";
    EXPECT_FALSE(types.empty()) << "no type was made that the sides did not have";
    EXPECT_TRUE(missions.count(AIDEFBLDG)) << "nobody defended a structure";
    EXPECT_TRUE(missions.count(AIGETITEM)) << "nobody fetched an item";
    EXPECT_TRUE(missions.count(AIGOTOHOT)) << "nobody roamed to a hot spot";
    EXPECT_TRUE(missions.count(AIATTUNIT) || missions.count(AIATTBLDG)) << "nobody was sent to attack";
    EXPECT_TRUE(sneaked) << "no attacker went by way of a hot spot";
    EXPECT_TRUE(retreated) << "no wounded unit turned back";
    EXPECT_GT(lost, 0) << "no unit of either side died";
    // Seen or not in these runs (they depend on how the fights go): reported;
    // the decisions themselves are tested on the state.
    RecordProperty("foundation team", missions.count(AITRANSFOUND) ? "yes" : "no");
    RecordProperty("built", built ? "yes" : "no");
}

// Two runs with one seed make the same draws and reach the same state at
// every tick, to the same end.
TEST(OpponentBattle, OneSeedPlaysAlikeTwice) {
    auto play = [](uint32 seed) {
        BattleFixture b(ShowOff(seed));
        Record run;
        run.scenario = b.world().Scenario();
        PlayOut(b, run, false);
        return run;
    };
    // The fen gate, where the sides also transform at the randomizer.
    const Record a = play(775), c = play(775);
    EXPECT_EQ(a.scenario, 9195);
    EXPECT_GT(a.atRandomizer, 0) << "no transformation at the randomizer";
    ASSERT_GT(a.ticks.size(), 3000u);
    EXPECT_EQ(a.endTick, c.endTick);
    ASSERT_EQ(a.ticks.size(), c.ticks.size());
    for (size_t i = 0; i < a.ticks.size(); ++i) {
        ASSERT_EQ(a.ticks[i].first, c.ticks[i].first) << "draws at tick " << i;
        ASSERT_EQ(a.ticks[i].second, c.ticks[i].second) << "state at tick " << i;
    }
}

// The half of the test below that runs in a fresh process.
TEST(OpponentBattleChild, GoesOnFromTheSave) {
    FreshRestore::Child([](BattleFixture& b) {
        Record run;
        PlayOut(b, run, false);
        FreshRestore::Report(Describe(run));
    });
}

// A save in the middle of the demonstration, restored in a fresh process
// with a clock of its own, goes on with the same draws and states to the
// same end.
TEST(OpponentBattle, ASaveInTheMiddleGoesOnToTheSameEndInAFreshProcess) {
    FreshRestore fresh;
    // The fen gate again: transformations at its randomizer follow the save.
    BattleFixture b(fresh.Options(ShowOff(4243)));
    EXPECT_EQ(b.world().Scenario(), 9195);
    b.StepTo(1500);
    ASSERT_TRUE(InBattle());
    ASSERT_TRUE(fresh.Save(b));
    Record mine;
    PlayOut(b, mine, false);
    ASSERT_FALSE(InBattle());
    EXPECT_GT(mine.atRandomizer, 0) << "no transformation at the randomizer after the save";
    ASSERT_TRUE(fresh.RunChild("OpponentBattleChild.GoesOnFromTheSave"));
    EXPECT_TRUE(SameLines(Describe(mine), fresh.Reported()));
}
