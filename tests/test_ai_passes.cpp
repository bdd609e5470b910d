// The computer opponent's three passes decided on the battle's state: goals
// acted on by their own chance (summons, mana delivery, items, hot spots,
// foundation teams, transformations, attacks), the win conditions turned into
// goals and deliveries, the mission pass's decisions for wounded, idle,
// fetching, escorting and blocked units, and the acolyte pass's
// transformations and foundations. The battle runs on a built scenario with
// the opponent's own cycle held back, so each test sets up one situation,
// runs one pass and reads what the units were told and how many draws were
// made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "AI.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

BattleOptions NoFog(int32 scenario) {
    BattleOptions o;
    o.scenario = scenario;
    o.options = {"-NOFOG"};
    return o;
}

// A battle (of the open field unless said) with side 4 as the opponent's
// current side and its cycle held back; the tunables at 100 make every
// chance hold, at 0 none.
class Opponent {
public:
    explicit Opponent(int32 scenario = kOpenField) : b(NoFog(scenario)), w(b.world()), ai(w.GetAI()) {
        b.Step(2);
        for (uint32& n : ai.nextCycle) n = UINT32_MAX;
        b.StepTo(700);  // a clock with a past to be hurt in
        ai.curSide = 4;
        ai.enemy = 2;
        ai.goalCount = 0;
        ai.availableCount = 0;
        Tunables(100);
    }

    void Tunables(int32 v) { ai.Aggr = ai.Wits = ai.Caut = ai.Terr = ai.Item = ai.Spel = v; }

    // A unit standing idle at its post (the guard cycle's flag set).
    Unit* Place(int32 type, int32 side, int32 x, int32 y) {
        const grip g = w.Units().CreateUnit(type, side, x, y, 0, UA_GUARD);
        Unit* u = g ? AObject<Unit>(g) : nullptr;
        EXPECT_TRUE(u) << "a unit of type " << type << " at " << x << "," << y;
        if (!u) return nullptr;
        EXPECT_EQ(u->TileX(), x);
        EXPECT_EQ(u->TileY(), y);
        u->currentAction = UA_GUARD;
        u->primaryAction = UA_GUARD;
        u->targetWasInRange = 1;
        return u;
    }
    void Goal(uint8 mission, int32 target, int32 side, int32 percent) {
        AIGoal& g = ai.goals[ai.goalCount++];
        g = AIGoal{};
        g.mission = mission;
        g.target = target;
        g.side = side;
        g.percent = percent;
    }
    // The draws fn makes.
    uint32 Draws(const std::function<void()>& fn) {
        const uint32 before = gGlobals.randGenCalls;
        fn();
        return gGlobals.randGenCalls - before;
    }
    int32 Count(int32 side, int32 type) {
        int32 n = 0;
        List& l = w.Units().SideList(side);
        for (int i = 1; i <= l.Count(); ++i)
            if (Unit* u = AFindObject<Unit>(grip(l.GetValue(i))); u && u->type == type) ++n;
        return n;
    }

    BattleFixture b;
    World& w;
    AI& ai;
};

}  // namespace

// ---------------------------------------------------------------------------
// Goal processing

// Every goal draws once, and is acted on when the draw is at most its
// percent: a summons goal of percent p summons exactly when the next draw
// is p or less; goals that are listed only (escorts, heal, codes above 12)
// draw and do nothing.
TEST(OpponentGoals, EachGoalHasItsOwnChance) {
    Opponent o;
    const PortalCell portal = o.w.GetMap().Portal(4);
    ASSERT_EQ(o.ai.sideState[4].portalX, portal.x);
    for (int32 percent : {0, 60, 100}) {
        for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(testing::Message() << "percent " << percent << " trial " << trial);
            if (Unit* there = o.w.Units().GetUnitAt(portal.x, portal.y)) o.w.Units().FreeUnit(there->OwnGrip());
            o.w.Record().mana[4] = 45;
            o.ai.goalCount = 0;
            o.Goal(AIDEFUNIT, 5, 4, 100);
            o.Goal(AIHEAL, 0, 4, 100);
            o.Goal(20, 0, 4, 100);
            o.Goal(AISUMMON, 1, 4, percent);
            const int32 before = o.Count(4, 1);
            TRandom peek = gGlobals.syncRandom;
            for (int i = 0; i < 3; ++i) peek.Next(100);
            const bool wins = peek.Next(100) <= percent;
            EXPECT_EQ(o.Draws([&] { o.ai.ProcessGoals(4); }), 4u) << "one draw a goal, none to summon with mana";
            EXPECT_EQ(o.Count(4, 1), before + (wins ? 1 : 0));
            EXPECT_EQ(o.w.Mana(4), wins ? 5 : 45);
        }
    }
}

// An idle acolyte of the side on the portal either goes to transform (a
// Wits draw, then the draw of a preference) or steps aside; nothing is
// summoned. Without preferences the draw is made and the acolyte stays.
// An enemy there does not stop the summons, which here is paid for by the
// free top-up.
TEST(OpponentGoals, TheSummonsAndWhoStandsOnThePortal) {
    Opponent o;
    const PortalCell p = o.w.GetMap().Portal(4);
    const int32 prefs = o.ai.unitPrefCount[4];
    ASSERT_GT(prefs, 0);
    struct Case {
        const char* what;
        int32 side;
        int32 wits;
        bool summonsTried;
        bool noPreferences;
    } cases[] = {
        {"own idle acolyte, Wits 0: it steps aside", 4, 0, false, false},
        {"own idle acolyte, Wits 100: it goes to transform", 4, 100, false, false},
        {"own idle acolyte, Wits 100, no preferences: it stays", 4, 100, false, true},
        {"an enemy on the portal", 2, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o.ai.unitPrefCount[4] = c.noPreferences ? 0 : prefs;
        if (Unit* there = o.w.Units().GetUnitAt(p.x, p.y)) o.w.Units().FreeUnit(there->OwnGrip());
        Unit* u = o.Place(1, c.side, p.x, p.y);
        ASSERT_TRUE(u);
        u->aiMission = AIGETITEM;
        u->aiMissionData = 0;
        o.ai.Wits = c.wits;
        o.ai.summonCheat = 100;
        o.ai.sideState[4].acolytes = 0;
        o.w.Record().mana[4] = 30;
        o.ai.goalCount = 0;
        o.Goal(AISUMMON, 1, 4, 100);
        const uint32 draws = o.Draws([&] { o.ai.ProcessGoals(4); });
        EXPECT_EQ(o.w.Mana(4), c.summonsTried ? 40 : 30);
        if (c.summonsTried) continue;
        if (c.noPreferences) {
            EXPECT_EQ(draws, 3u) << "the goal, Wits and the preference";
            EXPECT_EQ(u->primaryAction, UA_GUARD);
            EXPECT_EQ(u->aiMission, AIGETITEM) << "no mission to become a stale type";
            continue;
        }
        EXPECT_EQ(u->primaryAction, UA_MOVE_TO) << "sent off the portal";
        EXPECT_FALSE(u->targetX == p.x && u->targetY == p.y);
        if (c.wits == 0) {
            EXPECT_EQ(u->aiMission, AINONE) << "its mission dropped";
            EXPECT_LE(std::abs(u->targetX - (p.x + 1)), 2);
            EXPECT_LE(std::abs(u->targetY - (p.y + 1)), 2);
        } else {
            EXPECT_EQ(u->aiMission, AITRANSFORM);
        }
    }
}

// With 30 mana, Wits and Spel 99, a summonCheat of 33 and few acolytes,
// about a third of the summons goals top the mana up to 40 and summon.
TEST(OpponentGoals, TheFreeSummonsComesAboutAThirdOfTheTime) {
    Opponent o;
    o.Tunables(99);
    o.ai.summonCheat = 33;
    o.ai.sideState[4].acolytes = 0;
    const PortalCell p = o.w.GetMap().Portal(4);
    int32 summoned = 0;
    const int trials = 300;
    for (int i = 0; i < trials; ++i) {
        if (Unit* there = o.w.Units().GetUnitAt(p.x, p.y)) o.w.Units().FreeUnit(there->OwnGrip());
        o.w.Record().mana[4] = 30;
        o.ai.goalCount = 0;
        o.Goal(AISUMMON, 1, 4, 100);
        o.ai.ProcessGoals(4);
        if (o.w.Units().GetUnitAt(p.x, p.y)) ++summoned;
    }
    EXPECT_GT(summoned, trials * 20 / 100);
    EXPECT_LT(summoned, trials * 45 / 100);
}

// The acolyte with the most gathered mana delivers it; below the side's
// reserve even a little will do; busy or uncontrollable acolytes are passed.
TEST(OpponentGoals, TheRichestIdleAcolyteDeliversItsMana) {
    struct Case {
        const char* what;
        int32 sideMana;
        int32 stored[3];
        bool busy[3];
        int expected;  // index, -1 none
    } cases[] = {
        {"the first of two equal ones", 100, {3, 7, 7}, {false, false, false}, 1},
        {"little mana and a full side: nobody", 100, {1, 4, 2}, {false, false, false}, -1},
        {"below the reserve a little will do", 10, {1, 4, 2}, {false, false, false}, 1},
        {"a busy one is passed", 100, {9, 6, 2}, {true, false, false}, 1},
    };
    Opponent o;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = o.Place(1, 4, 20 + 2 * i, 30);
            ASSERT_TRUE(u[i]);
            u[i]->storedMana = c.stored[i];
            if (c.busy[i]) u[i]->currentAction = UA_ATTACK;
        }
        o.w.Record().mana[4] = c.sideMana;
        o.ai.sideState[4].manaReserve = 40;
        o.ai.goalCount = 0;
        o.Goal(AIMANA, 39, 4, 100);
        o.ai.ProcessGoals(4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(u[i]->currentAction == UA_SKILL, i == c.expected) << "acolyte " << i;
            o.w.Units().FreeUnit(u[i]->OwnGrip());
        }
    }
}

// An item that exists nowhere sends the nearest free unit with the mission
// and an order to its own tile; an acolyte goes only from within 7 tiles;
// a unit that cannot carry is not asked.
TEST(OpponentGoals, FetchingAnItemThatIsNowhere) {
    Opponent o;
    Unit* far = o.Place(1, 4, 20, 33);
    Unit* fighter = o.Place(5, 4, 28, 36);
    Unit* nocarry = o.Place(14, 4, 27, 36);
    ASSERT_TRUE(far && fighter && nocarry);
    o.ai.AddAvailable(nocarry);
    o.ai.AddAvailable(far);
    o.ai.AddAvailable(fighter);
    o.Goal(AIGETITEM, 22, 4, 100);  // no item of type 22 lies, is carried or is kept
    o.ai.ProcessGoals(4);
    EXPECT_EQ(fighter->aiMission, AIGETITEM);
    EXPECT_EQ(fighter->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(fighter->targetX, 28);
    EXPECT_EQ(fighter->targetY, 36);
    EXPECT_EQ(fighter->aiMissionX, 28);
    EXPECT_EQ(fighter->aiMissionY, 36);
    EXPECT_EQ(o.ai.AvailableUnit(2), nullptr) << "it left the available list";
    EXPECT_EQ(far->aiMission, AINONE) << "an acolyte more than 7 tiles away";
    EXPECT_EQ(nocarry->aiMission, AINONE);
}

// A safe hot spot is the first one more than 4 tiles away with 1 to
// Caut / 33 + 1 of the side's units about it; with none such, nobody goes.
TEST(OpponentGoals, ASafeHotSpot) {
    Opponent o;
    Unit* u = o.Place(5, 4, 4, 30);
    ASSERT_TRUE(u);
    o.ai.hotSpotCount = 3;
    const int32 spots[3][2] = {{6, 31}, {20, 8}, {26, 24}};  // too near, empty, guarded
    for (int i = 0; i < 3; ++i) {
        o.ai.hotSpots[i] = AIUnitEntry{};
        o.ai.hotSpots[i].x = spots[i][0];
        o.ai.hotSpots[i].y = spots[i][1];
    }
    Unit* guard = o.Place(5, 4, 27, 25);
    ASSERT_TRUE(guard);
    struct Case {
        int32 caut;
        int32 extra;  // more own units about the third hot spot
        bool goes;
    } cases[] = {{99, 0, true}, {99, 3, true}, {99, 4, false}, {33, 1, true}, {33, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Caut " << c.caut << ", " << 1 + c.extra << " units about it");
        std::vector<Unit*> more;
        for (int i = 0; i < c.extra; ++i) more.push_back(o.Place(1, 4, 25 + i % 2, 23 + i / 2));
        o.ai.Caut = c.caut;
        AI::ClearMission(u);
        u->primaryAction = UA_GUARD;
        o.ai.availableCount = 0;
        o.ai.AddAvailable(u);
        o.ai.goalCount = 0;
        o.Goal(AIGOTOHOT, 39, 4, 100);
        // Draws are spent until the one after the goal's own asks for a
        // safe hot spot.
        for (;;) {
            TRandom peek = gGlobals.syncRandom;
            peek.Next(100);
            if (peek.Next(100) < c.caut) break;
            ARandom(100);
        }
        o.ai.ProcessGoals(4);
        EXPECT_EQ(u->aiMission == AIGOTOHOT, c.goes);
        if (c.goes) {
            EXPECT_EQ(u->targetX, 26);
            EXPECT_EQ(u->targetY, 24);
        }
        for (Unit* m : more) o.w.Units().FreeUnit(m->OwnGrip());
    }
}

// Goals that find nothing to do make no draw beyond their own and those
// before their test: a foundation team that needs nobody, attacks on side 0
// or on the 2x2 creature.
TEST(OpponentGoals, GoalsWithNothingToDo) {
    Opponent o;
    Unit* a = o.Place(1, 4, 20, 30);
    ASSERT_TRUE(a);
    o.ai.AddAvailable(a);
    Unit* titan = o.Place(17, 2, 22, 33);
    ASSERT_TRUE(titan);
    o.ai.sideState[4].curFig = 10;
    o.ai.sideState[4].minFig = 1;
    struct Case {
        const char* what;
        uint8 mission;
        int32 target, side;
        uint32 draws;  // 0: not counted (the search for the foundation draws too)
    } cases[] = {
        {"a foundation team with acolytes 3 and absMinAc 3", AITRANSFOUND, SF_BARRACKS, 4, 0},
        {"an attack on side 0", AIATTUNIT, AnyUnitType, 0, 4},
        {"an attack on the titan's type", AIATTUNIT, 17, 2, 4},
        {"any unit of a side that has only the titan", AIATTUNIT, AnyUnitType, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o.ai.sideState[4].acolytes = 3;
        o.ai.sideState[4].absMinAc = 3;
        o.ai.goalCount = 0;
        o.Goal(c.mission, c.target, c.side, 100);
        const uint32 draws = o.Draws([&] { o.ai.ProcessGoals(4); });
        if (c.draws) {
            EXPECT_EQ(draws, c.draws);
        }
        EXPECT_EQ(a->aiMission, AINONE);
        EXPECT_EQ(a->primaryAction, UA_GUARD);
    }
}

// The transformation goal picks the first free acolyte (or, on a Wits draw,
// a weaker later one) and hands it to the transformation: it heads for a
// building of its side with the mission; one standing on a foundation, or
// already raising one, is passed over.
TEST(OpponentGoals, AnAcolyteIsSentToTransform) {
    Opponent o;
    Unit* busy = o.Place(1, 4, 20, 30);
    Unit* weak = o.Place(1, 4, 22, 30);
    Unit* strong = o.Place(1, 4, 24, 30);
    ASSERT_TRUE(busy && weak && strong);
    busy->aiMission = AITRANSFOUND;
    weak->hitPoints = 2;
    for (Unit* u : {busy, strong, weak}) o.ai.AddAvailable(u);
    o.ai.sideState[4].acolytes = 5;
    o.ai.sideState[4].comfMinAc = 4;
    o.Goal(AITRANSFORM, 8, 4, 100);  // a crypt makes type 8
    o.ai.ProcessGoals(4);
    EXPECT_EQ(weak->aiMission, AITRANSFORM) << "the weaker one, on the Wits draw";
    EXPECT_EQ(weak->aiMissionData, 8);
    EXPECT_EQ(weak->primaryAction, UA_MOVE_TO);
    const MapSpace* s = o.w.GetMap().GetSpace(weak->targetX, weak->targetY);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->function, SF_CRYPT);
    EXPECT_EQ(strong->aiMission, AINONE);
    EXPECT_EQ(busy->aiMission, AITRANSFOUND);
}

// ---------------------------------------------------------------------------
// Win conditions

// The side's own item condition becomes a goal and has carriers drop the
// item at the portal (no camp); "any item" adds the goal and orders no
// delivery; a side with neither camp nor portal orders none.
TEST(OpponentGoals, AnObjectiveItemIsFetchedAndDelivered) {
    Opponent o;
    Unit* carrier = o.Place(5, 4, 20, 30);
    ASSERT_TRUE(carrier);
    o.ai.sideState[4].curFig = 5;
    o.ai.sideState[4].minFig = 1;
    o.ai.curSide = 4;
    struct Case {
        const char* what;
        int32 item;
        bool portal;
        bool dropped;
    } cases[] = {
        {"a named item", 11, true, true},
        {"any item", AnyItem, true, false},
        {"no camp and no portal", 11, false, false},
    };
    MapSpace* portal = o.w.GetMap().FindSpaceByFunc(SF_PORTAL, 4);
    ASSERT_TRUE(portal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (WinCondition& r : o.w.Record().wins) r = WinCondition{};
        WinCondition& r = o.w.Record().wins[0];
        r.winner = 4;
        r.target = 2;
        r.kind = WIN_ITEM;
        r.itemType = uint8(c.item);
        carrier->carriedItem = 11;
        carrier->primaryAction = UA_GUARD;
        portal->owner = c.portal ? 4 : 1;
        o.ai.goalCount = 0;
        o.ai.ObjectiveGoals(4);
        ASSERT_EQ(o.ai.goalCount, 1);
        EXPECT_EQ(o.ai.goals[0].mission, AIGETITEM);
        EXPECT_EQ(o.ai.goals[0].target, c.item);
        EXPECT_EQ(carrier->primaryAction == UA_DROP, c.dropped);
        if (c.dropped) {
            EXPECT_EQ(o.w.GetMap().GetSpace(carrier->targetX, carrier->targetY), portal);
        }
    }
    portal->owner = 4;
}

// ---------------------------------------------------------------------------
// The mission pass

// A badly wounded unit hurt within the last 39 ticks disbands on a Wits
// draw; hurt longer ago it only asks for healing; one that misses 4 hit
// points or fewer draws nothing.
TEST(OpponentMissions, TheBadlyWoundedDisband) {
    Opponent o;
    struct Case {
        int32 hp;
        uint32 ago;
        bool disbands;
        uint32 draws;
    } cases[] = {{3, 30, true, 1}, {3, 50, false, 1}, {16, 10, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hp << " hit points, hurt " << c.ago << " ticks ago");
        Unit* u = o.Place(5, 4, 20, 30);
        ASSERT_TRUE(u);
        u->maxHitPoints = 20;
        u->hitPoints = c.hp;
        u->lastHitTick = o.b.Tick() - c.ago;
        u->targetWasInRange = 0;
        u->currentAction = UA_NOTHING;
        EXPECT_EQ(o.Draws([&] { o.ai.ExecuteMissions(); }), c.draws);
        EXPECT_EQ(u->primaryAction == UA_DISBAND, c.disbands);
        o.w.Units().FreeUnit(u->OwnGrip());
    }
}

// Missions whose unit or structure is gone are dropped; a hot spot reached
// ends its mission; a unit walking to a hot spot that stops within 2 tiles
// of it stays.
TEST(OpponentMissions, MissionsEndWhenTheirTargetIsGoneOrReached) {
    Opponent o;
    Unit* victim = o.Place(5, 2, 10, 30);
    ASSERT_TRUE(victim);
    const int32 goneUnit = victim->serialNum;
    o.w.Units().FreeUnit(victim->OwnGrip());
    struct Case {
        const char* what;
        uint8 mission;
        int32 data;
        bool atPost;
        uint8 missionAfter;
    } cases[] = {
        {"an attack on a unit that is gone", AIATTUNIT, goneUnit, true, AINONE},
        {"an attack on a structure that never was", AIATTBLDG, 399, true, AINONE},
        {"an attack without a target", AIATTUNIT, 0, true, AINONE},
        {"a hot spot reached", AIGOTOHOT, 0, true, AINONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u = o.Place(5, 4, 20, 30);
        ASSERT_TRUE(u);
        u->aiMission = c.mission;
        u->aiMissionData = c.data;
        u->primaryAction = UA_MOVE_TO;
        u->targetWasInRange = c.atPost;
        o.ai.ExecuteMissions();
        EXPECT_EQ(u->aiMission, c.missionAfter);
        o.w.Units().FreeUnit(u->OwnGrip());
    }
    Unit* walker = o.Place(5, 4, 20, 30);
    ASSERT_TRUE(walker);
    walker->aiMission = AIGOTOHOT;
    walker->primaryAction = UA_MOVE_TO;
    walker->targetX = 22;
    walker->targetY = 31;
    walker->targetWasInRange = 0;
    o.ai.ExecuteMissions();
    EXPECT_EQ(walker->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(walker->targetX, 20);
    EXPECT_EQ(walker->targetY, 30);
}

// An escort whose charge was hurt 10 ticks ago by a unit that has since
// died walks to the charge; once within 2 tiles it stays; a charge that is
// gone ends the escort.
TEST(OpponentMissions, AnEscortFollowsItsCharge) {
    Opponent o;
    Unit* charge = o.Place(5, 4, 26, 30);
    Unit* biter = o.Place(5, 2, 28, 30);
    Unit* escort = o.Place(5, 4, 20, 30);
    ASSERT_TRUE(charge && biter && escort);
    charge->lastHitTick = o.b.Tick() - 10;
    charge->lastHitSerial = biter->serialNum;
    o.w.Units().FreeUnit(biter->OwnGrip());
    escort->aiMission = AIDEFUNIT;
    escort->aiMissionData = charge->serialNum;
    escort->primaryAction = UA_MOVE_TO;
    escort->targetX = 20;
    escort->targetY = 30;
    escort->targetWasInRange = 0;
    o.ai.ExecuteMissions();
    EXPECT_EQ(escort->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(escort->targetX, 26);
    EXPECT_EQ(escort->aiMission, AIDEFUNIT);

    o.w.Units().FreeUnit(charge->OwnGrip());
    escort->currentAction = UA_GUARD;
    escort->primaryAction = UA_MOVE_TO;
    o.ai.ExecuteMissions();
    EXPECT_EQ(escort->aiMission, AINONE) << "the charge is gone";
    EXPECT_EQ(escort->targetX, 20);
}

// A nymph with a charmed follower close by leads it away to a random cell
// and calls escorts after her: the available units of her side walk after
// her with the mission to escort her. Without one she calls nobody.
TEST(OpponentMissions, ANymphWithACharmedFollowerCallsEscorts) {
    Opponent o;
    Unit* nymph = o.Place(18, 4, 12, 30);
    ASSERT_TRUE(nymph);
    o.ai.ExecuteMissions();
    EXPECT_EQ(nymph->aiMission, AINONE);
    EXPECT_EQ(nymph->primaryAction, UA_GUARD);

    Unit* charmed = o.Place(5, 2, 13, 31);
    Unit* escort = o.Place(27, 4, 20, 24);
    ASSERT_TRUE(charmed && escort);
    charmed->primaryAction = UA_FOLLOW_UNIT;
    charmed->primaryTargetKind = TARGET_UNIT;
    charmed->primaryTargetSerial = nymph->serialNum;
    nymph->targetWasInRange = 1;
    o.ai.AddAvailable(escort);
    // The Wits draw, then the row and the column of her new cell.
    TRandom peek = gGlobals.syncRandom;
    peek.Next(100);
    const int32 y = peek.Next(40), x = peek.Next(32);
    o.ai.ExecuteMissions();
    EXPECT_EQ(nymph->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(nymph->targetX, x);
    EXPECT_EQ(nymph->targetY, y);
    EXPECT_EQ(nymph->aiMission, AIRETREAT);
    EXPECT_EQ(escort->aiMission, AIDEFUNIT);
    EXPECT_EQ(escort->aiMissionData, nymph->serialNum);
    EXPECT_EQ(escort->primaryAction, UA_MOVE_TO);
    // Sent to her cell to be; its own escort decision may take it to where
    // she stands now.
    EXPECT_TRUE((escort->targetX == x && escort->targetY == y) ||
                (escort->targetX == nymph->TileX() && escort->targetY == nymph->TileY()))
        << escort->targetX << "," << escort->targetY;
}

// In the titans' vale (scenario 9330) a unit fighting a stone titan runs
// 5 to 9 cells away on both axes instead; elsewhere it fights on.
TEST(OpponentMissions, InTheTitansValeUnitsRunFromTheTitan) {
    for (int32 scenario : {9330, kOpenField}) {
        SCOPED_TRACE(testing::Message() << "scenario " << scenario);
        Opponent o(scenario);
        ASSERT_EQ(o.w.GetMap().ScenarioNumber(), scenario);
        // The vale's own armies leave the field: the one fight is the test's.
        UnitLib& lib = o.w.Units();
        for (int32 s = 0; s < SIDES; ++s)
            while (lib.SideCount(s) > 0) lib.FreeUnit(grip(lib.SideList(s).First()));
        Unit* u = o.Place(27, 4, 15, 27);
        Unit* titan = o.Place(17, 2, 17, 27);
        ASSERT_TRUE(u && titan);
        u->targetWasInRange = 0;
        u->skillTargets = 0;
        u->primaryAction = UA_ATTACK;
        u->currentAction = UA_ATTACK;
        u->currTargetKind = TARGET_UNIT;
        u->currTargetSerial = titan->serialNum;
        const uint32 draws = o.Draws([&] { o.ai.ExecuteMissions(); });
        if (scenario == 9330) {
            EXPECT_EQ(draws, 4u) << "a size and a sign for each axis";
            EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
            for (int32 d : {u->targetX - 15, u->targetY - 27}) {
                EXPECT_GE(std::abs(d), 5);
                EXPECT_LE(std::abs(d), 9);
            }
        } else {
            EXPECT_EQ(draws, 0u);
            EXPECT_EQ(u->primaryAction, UA_ATTACK);
        }
    }
}

// An idle unit whose way to its goal is blocked: an enemy standing on the
// first cell of the way is attacked and units are called to help; an enemy
// walking there, or a unit of its own side, is passed as one that moves on.
TEST(OpponentMissions, AWayBlockedByAUnit) {
    struct Case {
        const char* what;
        int32 side;
        uint8 blockerAction;
        bool attacked;
    } cases[] = {
        {"an enemy standing there", 2, UA_GUARD, true},
        {"an enemy walking there", 2, UA_MOVE_TO, false},
        {"a unit of its own side", 4, UA_GUARD, false},
    };
    Opponent o;
    o.ai.SetCaut(50);  // Caut / 25: two helpers called
    o.ai.sideState[4].minFig = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u = o.Place(27, 4, 10, 20);
        // Its own guards on both sides of the way ahead leave one way out.
        Unit* left = o.Place(27, 4, 11, 19);
        Unit* right = o.Place(27, 4, 11, 21);
        Unit* blocker = o.Place(27, c.side, 11, 20);
        Unit* helper = o.Place(27, 4, 6, 30);
        ASSERT_TRUE(u && left && right && blocker && helper);
        blocker->currentAction = c.blockerAction;
        o.ai.AddAvailable(helper);
        u->targetWasInRange = 0;
        u->primaryAction = UA_MOVE_TO;
        u->SetPrimaryTarget(TARGET_TILE, nullptr, 16, 20);
        u->currTarget.x = 16;
        u->currTarget.y = 20;
        o.ai.ExecuteMissions();
        EXPECT_EQ(u->currentAction == UA_ATTACK && u->currTarget.x == 11 && u->currTarget.y == 20, c.attacked);
        EXPECT_EQ(helper->primaryAction == UA_ATTACK && helper->targetX == 11 && helper->targetY == 20,
                  c.attacked);
        for (Unit* p : {u, left, right, blocker, helper}) o.w.Units().FreeUnit(p->OwnGrip());
        o.ai.availableCount = 0;
    }
}

// A fighter of the side idling on the foundation its acolyte team wants is
// sent away: by up to 2 cells, or disbanded when it is boxed in and the
// Wits draw holds; either way its mission ends.
TEST(OpponentMissions, AFighterOnTheTeamsFoundationMakesWay) {
    for (bool boxed : {false, true}) {
        SCOPED_TRACE(boxed ? "boxed in" : "with room");
        Opponent o;
        MapSpace* q = o.w.GetMap().FindSpaceByFunc(SF_GEN_FOUND, 1);
        ASSERT_TRUE(q);
        ASSERT_EQ(q->CellCount(), 4u);
        const SpaceCell first = q->Cell(0), last = q->Cell(3);
        Unit* blocker = o.Place(27, 4, first.x, first.y);
        ASSERT_TRUE(blocker);
        blocker->aiMission = AIGOTOHOT;
        if (boxed) {
            // Its other neighbours held by units of the side, the rest of
            // the foundation under water.
            for (uint32 i = 1; i < q->CellCount(); ++i)
                o.b.view().ChangeTerrain(q->Cell(i).x, q->Cell(i).y, mkdata::PlainTile(15));
            for (int32 dy = -1; dy <= 1; ++dy)
                for (int32 dx = -1; dx <= 1; ++dx) {
                    const int32 x = first.x + dx, y = first.y + dy;
                    if ((dx || dy) && o.w.GetMap().GetSpace(x, y) != q) {
                        ASSERT_TRUE(o.Place(27, 4, x, y));
                    }
                }
            ASSERT_TRUE(blocker->IsBoxedIn());
        }
        // The acolyte comes from two cells beyond the foundation's last cell.
        Unit* acolyte = o.Place(1, 4, last.x + 2, last.y);
        ASSERT_TRUE(acolyte);
        acolyte->aiMission = AITRANSFOUND;
        acolyte->targetWasInRange = 0;
        acolyte->primaryAction = UA_MOVE_TO;
        acolyte->SetPrimaryTarget(TARGET_TILE, nullptr, last.x, last.y);
        acolyte->currTarget.x = last.x;
        acolyte->currTarget.y = last.y;
        o.ai.ExecuteMissions();
        EXPECT_EQ(blocker->aiMission, AINONE);
        if (boxed) {
            EXPECT_EQ(blocker->primaryAction, UA_DISBAND);
        } else {
            EXPECT_EQ(blocker->primaryAction, UA_MOVE_TO);
            for (int32 d : {blocker->targetX - first.x, blocker->targetY - first.y})
                EXPECT_TRUE(d == -2 || d == 0 || d == 2) << d;
        }
    }
}

// A unit on fire terrain steps off it: by one tile while it transforms, by
// 0 or 2 tiles otherwise, never off the map.
TEST(OpponentMissions, OffTheBurningGround) {
    Opponent o;
    for (uint8 primary : {UA_TRANSFORM, UA_MOVE_TO})
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(testing::Message() << "primary " << int(primary) << " trial " << trial);
            Unit* u = o.Place(5, 4, 0, 39);
            ASSERT_TRUE(u);
            u->terrain = 12;
            u->primaryAction = primary;
            u->targetWasInRange = 0;
            o.ai.ExecuteMissions();
            const int32 dx = u->currTarget.x - 0, dy = u->currTarget.y - 39;
            EXPECT_EQ(u->currentAction, UA_MOVE_TO);
            EXPECT_GE(u->currTarget.x, 0);
            EXPECT_LE(u->currTarget.y, 39);
            if (primary == UA_TRANSFORM) {
                EXPECT_LE(dx, 1);
                EXPECT_GE(dy, -1);
            } else {
                EXPECT_TRUE(dx == 0 || dx == 2) << dx;
                EXPECT_TRUE(dy == 0 || dy == -2) << dy;
            }
            o.w.Units().FreeUnit(u->OwnGrip());
        }
}

// A unit whose attack target has become its own side's goes back to guard;
// Wander never moves an uncontrollable unit.
TEST(OpponentMissions, NoAttackOnItsOwnAndNoWanderingOutOfControl) {
    Opponent o;
    Unit* u = o.Place(5, 4, 20, 30);
    Unit* friendNow = o.Place(5, 4, 21, 30);
    ASSERT_TRUE(u && friendNow);
    u->targetWasInRange = 0;
    u->currentAction = UA_ATTACK;
    u->primaryAction = UA_ATTACK;
    u->currTargetKind = TARGET_UNIT;
    u->currTargetSerial = friendNow->serialNum;
    u->primaryTargetKind = TARGET_UNIT;
    u->primaryTargetSerial = friendNow->serialNum;
    u->skillTargets = 0;
    o.ai.ExecuteMissions();
    EXPECT_EQ(u->primaryAction, UA_GUARD);

    friendNow->uncontrollable = 1;
    friendNow->primaryAction = UA_GUARD;
    EXPECT_FALSE(o.ai.Wander(friendNow));
    EXPECT_EQ(friendNow->primaryAction, UA_GUARD);
    friendNow->uncontrollable = 0;
    EXPECT_TRUE(o.ai.Wander(friendNow)) << "an open field all round";
}

// ---------------------------------------------------------------------------
// The acolyte pass

// A unit of type 5 with 6 hit points of 20 at the portal with the mission to
// become an acolyte asks for it; healed to 7 it drops the mission and stays.
TEST(OpponentAcolytes, TheWoundedBecomeAcolytesAgainAtThePortal) {
    Opponent o;
    const PortalCell p = o.w.GetMap().Portal(4);
    for (int32 hp : {6, 7}) {
        SCOPED_TRACE(testing::Message() << hp << " hit points");
        Unit* u = o.Place(5, 4, p.x + 2, p.y);
        ASSERT_TRUE(u);
        u->maxHitPoints = 20;
        u->hitPoints = hp;
        u->aiMission = AITRANSFORM;
        u->aiMissionData = 1;
        o.w.Record().mana[4] = 100;
        o.ai.ExecuteAcolytes();
        if (hp == 7) {
            EXPECT_EQ(u->aiMission, AINONE);
            EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
            EXPECT_EQ(u->targetX, u->TileX());
        } else {
            EXPECT_EQ(u->primaryAction, UA_TRANSFORM) << "it asked, and was taken";
            EXPECT_EQ(u->pendingType, 1);
        }
        o.w.Units().FreeUnit(u->OwnGrip());
    }
}

// An acolyte at its building waits with a summons goal while the side would
// keep fewer than comfMinAc - 1 idle acolytes; with enough left, or hurt in
// the last 59 ticks, it asks to transform at once; refused for want of mana
// (no top-up while the side has fighters enough), it drops the mission.
TEST(OpponentAcolytes, AnAcolyteKeepsEnoughAcolytesBehind) {
    Opponent o;
    MapSpace* crypt = o.w.GetMap().FindSpaceByFunc(SF_CRYPT, 4);
    ASSERT_TRUE(crypt);
    struct Case {
        const char* what;
        int32 acolytes;
        uint32 hurtAgo;
        bool waits;
        int32 mana;
    } cases[] = {
        {"too few left", 1, 500, true, 100},
        {"enough left", 3, 500, false, 100},
        {"too few, but hurt", 1, 20, false, 100},
        {"no mana and fighters enough: no top-up, refused", 3, 500, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u = o.Place(1, 4, crypt->x - 1, crypt->y);
        ASSERT_TRUE(u);
        u->aiMission = AITRANSFORM;
        u->aiMissionData = 8;
        u->targetX = crypt->x;
        u->targetY = crypt->y;
        u->lastHitTick = o.b.Tick() - c.hurtAgo;
        u->storedMana = 0;
        o.ai.sideState[4].acolytes = c.acolytes;
        o.ai.sideState[4].comfMinAc = 4;
        o.ai.sideState[4].curFig = 5;
        o.ai.sideState[4].minFig = 3;
        o.ai.goalCount = 0;
        o.w.Record().mana[4] = c.mana;
        o.ai.ExecuteAcolytes();
        const bool summons = o.ai.goalCount == 1 && o.ai.goals[0].mission == AISUMMON;
        EXPECT_EQ(summons, c.waits);
        if (c.waits) {
            EXPECT_EQ(u->aiMission, AITRANSFORM) << "it waits with its mission";
        } else if (c.mana < 40) {
            EXPECT_EQ(o.w.Mana(4), c.mana);
            EXPECT_EQ(u->aiMission, AINONE) << "refused, it is free again";
            EXPECT_NE(u->primaryAction, UA_TRANSFORM);
        } else {
            EXPECT_EQ(u->primaryAction, UA_TRANSFORM) << "it asked, and was taken";
            EXPECT_EQ(u->pendingType, 8);
            EXPECT_EQ(o.ai.sideState[4].acolytes, c.acolytes - 1) << "one idle acolyte fewer";
        }
        o.w.Units().FreeUnit(u->OwnGrip());
    }
}

// The first acolytes of a foundation team to arrive lose their mission while
// the foundation is not full; the last one raises the building.
TEST(OpponentAcolytes, AFullFoundationTeamRaisesTheBuilding) {
    Opponent o;
    MapSpace* f = nullptr;
    for (int32 i = 0; i < o.w.GetMap().SpaceCount() && !f; ++i)
        if (MapSpace* s = o.w.GetMap().SpaceAt(i); s && s->function == SF_GEN_FOUND && s->CellCount() == 4) f = s;
    ASSERT_TRUE(f);
    std::vector<Unit*> team;
    for (uint32 i = 0; i < f->CellCount(); ++i) {
        Unit* u = o.Place(1, 4, f->Cell(i).x, f->Cell(i).y);
        ASSERT_TRUE(u);
        ASSERT_EQ(u->terrain, TK_FOUNDATION);
        u->aiMission = AITRANSFOUND;
        u->aiMissionData = SF_BARRACKS;
        u->posture = 2;
        team.push_back(u);
        o.w.Record().mana[4] = 100;
        o.ai.ExecuteAcolytes();
        if (i + 1 < f->CellCount()) {
            EXPECT_EQ(u->aiMission, AINONE) << "arrival " << i << ": not full yet";
            u->aiMission = AITRANSFOUND;  // the team's goal sends it again
            u->aiMissionData = SF_BARRACKS;
        }
    }
    EXPECT_EQ(f->BuildingKind(), SF_BARRACKS) << "the last arrival raised it";
    for (Unit* u : team) EXPECT_EQ(u->primaryAction, UA_BUILD);
}
