// The computer opponent at war, seen in running battles: side 4 is played by
// the opponent's own cycle, side 2 (the local player's) stands idle, and each
// test stages a battle in which one of the opponent's ways of fighting has
// something to do, then checks what came of it on the map. Attackers go by a
// hot spot before they fall on their target; a badly wounded fighter walks
// back to its portal and becomes an acolyte again; a way shut by a wall is
// broken through, a way held by the side's own idle units is cleared, and the
// attacker goes on to its target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "AI.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kSwordsman = 27;

// A battle of a built scenario without fog, side 4 played by the opponent.
class War {
public:
    explicit War(int32 scenario, uint32 seed = BattleOptions().seed)
        : b(Options(scenario, seed)), w(b.world()), ai(w.GetAI()) {
        b.Step(2);
    }

    static BattleOptions Options(int32 scenario, uint32 seed) {
        BattleOptions o;
        o.scenario = scenario;
        o.options = {"-NOFOG"};
        o.seed = seed;
        return o;
    }

    // The tunables in the order of the scenario's "#AI" line.
    void Tunables(int32 aggr, int32 wits, int32 caut, int32 terr, int32 item, int32 spel) {
        ai.Aggr = aggr;
        ai.Wits = wits;
        ai.Caut = caut;
        ai.Terr = terr;
        ai.Item = item;
        ai.Spel = spel;
    }

    // A unit standing guard where it is placed.
    Unit* Place(int32 type, int32 side, int32 x, int32 y) {
        const grip g = w.Units().CreateUnit(type, side, x, y, 0, UA_GUARD);
        Unit* u = g ? AObject<Unit>(g) : nullptr;
        EXPECT_TRUE(u) << "a unit of type " << type << " at " << x << "," << y;
        return u;
    }

    bool OnHotSpot(int32 x, int32 y) const {
        for (int32 i = 0; i < ai.hotSpotCount; ++i)
            if (ai.hotSpots[i].x == x && ai.hotSpots[i].y == y) return true;
        return false;
    }

    BattleFixture b;
    World& w;
    AI& ai;
};

std::string Where(const Unit* u) {
    return "unit " + std::to_string(u->serialNum) + " at " + std::to_string(u->TileX()) + "," +
           std::to_string(u->TileY());
}

}  // namespace

// ---------------------------------------------------------------------------
// Attacks by way of a hot spot

// Three swordsmen of side 4 in an aggression phase at every cycle, placed
// once a structure's or a unit's last hurt is old enough for the attackers to
// sneak. One of them is sent to a hot spot first (a way point between it and
// the target), stands on it, and then goes on and hits the target: side 2's
// lodge by way of the ruins west of the crypt, or a swordsman of side 2
// guarding south of the river by way of the ruins in the south-east (a way
// point of its own, so that the attackers of the lodge do not stand in its
// way). Seen from farther east the village cottage lies nearer on the way to
// the lodge than the ruins, but a walker cannot stand on a home that still
// stands: it is passed over and the ruins serve.
TEST(OpponentWar, AttackersGoByAHotSpotAndThenHitTheirTarget) {
    struct Case {
        const char* what;
        uint8 mission;
        bool enemyUnit;
        int32 x, y;  // the first of the three swordsmen; the others east of it
    } cases[] = {
        {"a structure", AIATTBLDG, false, 14, 5},
        {"a unit", AIATTUNIT, true, 20, 5},
        {"a structure, the cottage nearer on the way", AIATTBLDG, false, 17, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        War war(kOpenField);
        war.Tunables(99, 99, 0, 0, 0, 0);
        war.b.StepTo(250);
        Unit* enemy = c.enemyUnit ? war.Place(kSwordsman, 2, 26, 31) : nullptr;
        ASSERT_TRUE(enemy || !c.enemyUnit);
        for (int32 x : {c.x, c.x + 1, c.x + 2}) war.Place(kSwordsman, 4, x, c.y);

        // Per attacker: the hot spot it was sent to, and whether it stood on
        // it before it struck.
        struct Seen {
            int32 hx = -1, hy = -1;
            bool reached = false;
        };
        std::map<int32, Seen> seen;
        bool struck = false, sentWhereNobodyStands = false;
        std::string who;
        while (!struck && war.b.Tick() < 2400) {
            war.b.Step();
            AISideWalk walk(4);
            while (Unit* u = walk.Next()) {
                if (u->type != kSwordsman || u->aiMission != c.mission) continue;
                Seen& s = seen[u->serialNum];
                if (u->primaryAction == UA_MOVE_TO && war.OnHotSpot(u->targetX, u->targetY)) {
                    s.hx = u->targetX;
                    s.hy = u->targetY;
                    if (!u->CanEnterTile(s.hx, s.hy, false)) sentWhereNobodyStands = true;
                }
                if (s.hx >= 0 && u->TileX() == s.hx && u->TileY() == s.hy) s.reached = true;
                if (!s.reached || u->currentAction != UA_ATTACK) continue;
                if (c.enemyUnit) {
                    struck = enemy->hitPoints < enemy->maxHitPoints && enemy->lastHitSerial == u->serialNum;
                } else {
                    const MapSpace* target = war.b.map().GetSpace(u->currTarget.x, u->currTarget.y);
                    struck = target && target->owner == 2 && target->hitPoints < target->maxHitPoints &&
                             target->LastAttacker() == u->serialNum;
                }
                if (struck) who = Where(u);
            }
        }
        bool sent = false;
        for (const auto& [serial, s] : seen) sent = sent || s.hx >= 0;
        EXPECT_TRUE(sent) << "nobody was sent by way of a hot spot";
        EXPECT_FALSE(sentWhereNobodyStands) << "an attacker was sent to a hot spot it cannot stand on";
        EXPECT_TRUE(struck) << "no attacker that stood on its hot spot hit the target by tick " << war.b.Tick();
        RecordProperty(std::string("struck ") + c.what, who + " at tick " + std::to_string(war.b.Tick()));
    }
}

// ---------------------------------------------------------------------------
// The wounded

// A swordsman of side 4 with 5 hit points of 18, standing idle in the
// middle of its half, is turned back by the next cycle: it walks to its
// portal and, with mana enough, becomes an acolyte again there (the same
// unit, of type 1, beside or on the portal). With 6 hit points and nobody
// near it is not badly hurt: it stays a swordsman and does not go back.
//
// One with 7 hit points caught by two swordsmen of side 2 south of the river
// loses the exchange; each blow it takes gives it a chance (one in four) to
// run for the portal before it falls, and once there, hurt to 5 or below, it
// is made an acolyte the same way. A fight is a matter of chance: of five
// such fights (five seeds) at least one must end so.
TEST(OpponentWar, TheBadlyWoundedWalkBackToThePortalAndBecomeAcolytes) {
    enum Outcome { RECYCLED, STAYED, GONE, ELSEWHERE };
    struct Case {
        const char* what;
        int32 hitPoints;
        int32 x, y;
        bool inAFight;
    };
    auto play = [](const Case& c, uint32 seed, uint32* tick) {
        War war(kOpenField, seed);
        war.Tunables(0, 99, 0, 0, 0, 0);
        Unit* u = war.Place(kSwordsman, 4, c.x, c.y);
        if (!u) return ELSEWHERE;
        const grip g = u->OwnGrip();
        u->hitPoints = c.hitPoints;
        if (c.inAFight)
            for (int32 x : {c.x, c.x + 1}) war.Place(kSwordsman, 2, x, c.y + 1);
        war.w.Record().mana[4] = 60;
        const PortalCell portal = war.w.GetMap().Portal(4);
        bool walked = false;
        while (war.b.Tick() < 900) {
            war.b.Step();
            u = AFindObject<Unit>(g);
            *tick = war.b.Tick();
            if (!u) return GONE;
            if (u->TileY() < 10) walked = true;
            if (u->type == 1) break;
        }
        if (u->type == 1 && u->side == 4 && walked && std::abs(u->TileX() - portal.x) <= 1 &&
            std::abs(u->TileY() - portal.y) <= 1)
            return RECYCLED;
        if (u->type == kSwordsman && !walked) return STAYED;
        return ELSEWHERE;
    };
    const Case idle{"badly hurt", 5, 14, 14, false};
    const Case fine{"hurt, but not badly", 6, 14, 14, false};
    const Case fight{"losing a fight", 7, 15, 23, true};
    uint32 tick = 0;
    EXPECT_EQ(play(idle, BattleOptions().seed, &tick), RECYCLED) << idle.what << ", tick " << tick;
    RecordProperty("recycled badly hurt", "at tick " + std::to_string(tick));
    EXPECT_EQ(play(fine, BattleOptions().seed, &tick), STAYED) << fine.what;
    int32 recycled = 0;
    for (uint32 seed : {12345u, 1u, 777u, 4242u, 99u}) recycled += play(fight, seed, &tick) == RECYCLED;
    EXPECT_GE(recycled, 1) << "no fighter of five ran from a lost fight to be made an acolyte";
    RecordProperty("recycled after a fight", std::to_string(recycled) + " of 5");
}

// ---------------------------------------------------------------------------
// Blocked ways

namespace {

// The wall of the wild side on the north end of 9119's bridge.
constexpr int32 kWallX = 16, kWallY = 19;

}  // namespace

// On the shut bridge the opponent attacks at every cycle: its swordsmen set
// out for side 2's lodge across the river, find the only way shut by the
// wall, break it (the first to reach it strikes, and it calls a helper) and
// go on over the bridge to hit the lodge. A side breaks only what it is
// hostile to: with side 4 not hostile to the wild side, as the battle starts
// in most scenarios, the wall stands and nobody crosses. With the wall down
// and the bridge held by two idle acolytes of side 4, they are made to step
// aside, and the swordsmen cross all the same.
TEST(OpponentWar, AWayShutByAWallOrHeldByItsOwnIsOpenedAndTheAttackerGoesOn) {
    struct Case {
        const char* what;
        bool hostile;
        bool wallDown;
        bool held;
        bool through;
        uint32 budget;
    } cases[] = {
        {"a wall of a side it is hostile to", true, false, false, true, 1400},
        {"a wall of a side it is not hostile to", false, false, false, false, 1400},
        // Those who hold the bridge are sent the other way, over it to the
        // portal, through the swordsmen waiting at its north end: it takes a
        // while before one side gives.
        {"its own idle acolytes on the bridge", false, true, true, true, 2600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        War war(9119);
        ASSERT_EQ(war.ai.Aggr, 99) << "the scenario's tunables";
        ASSERT_EQ(war.ai.Caut, 30);
        war.w.Units().SetSideRelation(4, 1, c.hostile ? 1 : 0);
        MapSpace* wall = war.b.map().GetSpace(kWallX, kWallY);
        ASSERT_TRUE(wall && wall->owner == 1 && wall->hitPoints > 0);
        if (c.wallDown) wall->Destroy(nullptr);
        const int32 wallHitPoints = wall->hitPoints;
        grip holders[2] = {};
        if (c.held)
            for (int32 i = 0; i < 2; ++i)
                if (Unit* h = war.Place(1, 4, kWallX + i, kWallY + 1)) holders[i] = h->OwnGrip();

        bool wallStruck = false, crossed = false, struck = false;
        std::string who;
        while (!struck && war.b.Tick() < c.budget) {
            war.b.Step();
            AISideWalk walk(4);
            while (Unit* u = walk.Next()) {
                if (u->type != kSwordsman) continue;
                if (u->currentAction == UA_ATTACK && u->currTarget.y == kWallY &&
                    (u->currTarget.x == kWallX || u->currTarget.x == kWallX + 1) && wall->hitPoints > 0)
                    wallStruck = true;
                if (u->TileY() > kWallY + 1) crossed = true;
                const MapSpace* s = war.b.map().GetSpace(u->currTarget.x, u->currTarget.y);
                if (u->currentAction == UA_ATTACK && s && s->owner == 2 && s->LastAttacker() == u->serialNum &&
                    s->hitPoints < s->maxHitPoints) {
                    struck = true;
                    who = Where(u);
                }
            }
        }
        if (c.through) {
            if (!c.wallDown) {
                EXPECT_TRUE(wallStruck) << "nobody attacked the wall";
                EXPECT_EQ(wall->hitPoints, 0) << "the wall stands";
            }
            if (c.held) {
                int32 moved = 0;
                for (int32 i = 0; i < 2; ++i) {
                    const Unit* h = AFindObject<Unit>(holders[i]);
                    moved += !h || h->TileX() != kWallX + i || h->TileY() != kWallY + 1;
                }
                EXPECT_GT(moved, 0) << "the acolytes still hold the bridge";
            }
            EXPECT_TRUE(crossed) << "nobody crossed the river";
            EXPECT_TRUE(struck) << "nobody hit a structure of side 2 by tick " << war.b.Tick();
            RecordProperty(std::string("through ") + c.what, who + " at tick " + std::to_string(war.b.Tick()));
        } else {
            EXPECT_FALSE(wallStruck);
            EXPECT_EQ(wall->hitPoints, wallHitPoints);
            EXPECT_FALSE(crossed);
        }
    }
}

// A wall laid by the map keeps no ground of its own to give back; destroyed,
// it leaves the plain ground of tile 0, open to walk on, where it stood.
TEST(OpponentWar, AWallOfTheMapFallsToOpenGround) {
    War war(9119);
    Map& map = war.b.map();
    MapSpace* wall = map.GetSpace(kWallX, kWallY);
    ASSERT_TRUE(wall);
    ASSERT_TRUE(IsWallKind(map.GetTerrainType(kWallX, kWallY)));
    Unit* u = war.Place(kSwordsman, 4, kWallX, kWallY - 1);
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->CanEnterTile(kWallX, kWallY, true));
    wall->Destroy(nullptr);
    for (int32 x : {kWallX, kWallX + 1}) {
        EXPECT_EQ(map.GetTile(x, kWallY), 0) << x;
        EXPECT_EQ(map.GetSpace(x, kWallY), nullptr) << x;
        EXPECT_TRUE(u->CanEnterTile(x, kWallY, true)) << x;
    }
}
