// A battle that plays itself (scenario 9114: two hostile armies left
// guarding): guards spot their enemies and close in, blows and missiles land,
// the acolytes gather mana, the goblins' leader wanders, the dead are counted
// and leave; it is decided with no input, alike on every run and after a save
// restored in a fresh process.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LIST.HPP"
#include "PROJECTL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "fresh_restore.hpp"

using namespace vrhtest;

namespace {

constexpr int kTickLimit = 8000;

BattleOptions Skirmish() {
    BattleOptions o;
    o.scenario = 9114;
    o.computerPlays = false;  // the units' own fight, without the opponent's orders
    return o;
}

std::vector<Unit*> AllUnits(BattleFixture& b) {
    std::vector<Unit*> out;
    UnitLib& lib = b.world().Units();
    for (int32 side = 0; side < 5; ++side) {
        List& l = lib.SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
            if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u);
    }
    return out;
}

// The living units by serial: type, side, hit points.
std::string Survivors(BattleFixture& b) {
    std::ostringstream s;
    for (Unit* u : AllUnits(b))
        if (u->primaryAction != UA_DIE)
            s << u->serialNum << ':' << int(u->type) << '/' << u->side << '/' << u->hitPoints << ' ';
    return s.str();
}

int32 CountProjectiles(BattleFixture& b) {
    int32 n = 0;
    ViewPort& v = b.view();
    for (int32 i = 0; i <= v.HighestSlot(); ++i)
        if (grip g = v.Slot(i); g && AFindObject<Projectile>(g)) ++n;
    return n;
}

struct Outcome {
    uint32 endTick = 0;
    int32 winner = 0;
    std::string survivors;
    std::vector<uint64_t> hashes;
};

// Steps until the battle is decided (or the limit), a hash a tick.
Outcome PlayOut(BattleFixture& b, int limit = kTickLimit) {
    Outcome o;
    for (int i = 0; i < limit && b.world().Winner() == 0; ++i) {
        b.Step();
        o.hashes.push_back(b.Hash());
    }
    o.endTick = b.Tick();
    o.winner = b.world().Winner();
    o.survivors = Survivors(b);
    return o;
}

// The outcome as lines: the end tick and the winner, the survivors, then a
// hash a tick.
std::string Lines(const Outcome& o) {
    std::ostringstream out;
    out << o.endTick << ' ' << o.winner << '\n' << o.survivors << '\n';
    for (uint64_t h : o.hashes) out << std::hex << h << '\n';
    return out.str();
}

}  // namespace

TEST(UnitBattle, TwoGuardingArmiesFightItOutWithNoInput) {
    BattleFixture b(Skirmish());
    b.Step(2);
    const std::vector<Unit*> start = AllUnits(b);
    ASSERT_GE(start.size(), 13u);
    std::map<int32, int32> startHp;
    for (Unit* u : start) startHp[u->serialNum] = u->hitPoints;

    bool projectile = false, mana = false, wandered = false, suspended = false, resumed = false, chased = false;
    int32 firstDead = 0;
    bool deadLeft = false;
    std::map<int32, bool> suspendedGuards;
    // Until it is decided, and on for a while as the battle ends (the units
    // go on until the room closes).
    uint32 stopAt = 0;
    for (int i = 0; i < kTickLimit && (stopAt == 0 || b.Tick() < stopAt); ++i) {
        b.Step();
        if (stopAt == 0 && b.world().Winner() != 0) stopAt = b.world().EndTimer() - 10;
        projectile = projectile || CountProjectiles(b) > 0;
        for (Unit* u : AllUnits(b)) {
            if (u->type == 1 && u->storedMana > 0) mana = true;
            if (u->type == 29 && u->leaderFlag && u->primaryAction == UA_MOVE_TO &&
                (u->targetX != u->TileX() || u->targetY != u->TileY()))
                wandered = true;
            if (u->currentAction == UA_MOVE_TO && u->primaryAction == UA_ATTACK) chased = true;
            if (u->suspendedAction == UA_GUARD) {
                suspended = true;
                suspendedGuards[u->serialNum] = true;
            } else if (suspendedGuards.count(u->serialNum) && u->primaryAction == UA_GUARD) {
                resumed = true;
            }
            if (!firstDead && u->primaryAction == UA_DIE) firstDead = u->serialNum;
        }
        if (firstDead && !deadLeft) {
            int32 kind = 0;
            TMovable* o = b.world().GetSerials().DerefSerial(firstDead, &kind);
            deadLeft = !o || kind != SERIAL_UNIT || static_cast<Unit*>(o)->primaryAction != UA_DIE;
        }
    }
    ASSERT_NE(b.world().Winner(), 0) << "not decided in " << kTickLimit << " ticks; " << Survivors(b);
    EXPECT_TRUE(projectile) << "no missile flew";
    EXPECT_TRUE(mana) << "no acolyte gathered mana";
    EXPECT_TRUE(wandered) << "the goblins' leader never wandered";
    EXPECT_TRUE(chased) << "nobody closed in on an enemy";
    EXPECT_TRUE(suspended) << "no guard was put aside to fight";
    EXPECT_TRUE(resumed) << "no guard was taken up again";
    EXPECT_TRUE(deadLeft) << "the first of the dead never left";

    // The dead are counted.
    const WorldRecord& r = b.world().Record();
    int32 lost = 0, killed = 0;
    for (int32 s = 0; s < 5; ++s) {
        lost += r.unitsLost[s];
        for (int32 k = 0; k < 5; ++k) killed += r.kills[s][k];
    }
    EXPECT_GE(lost, 3);
    EXPECT_GE(killed, 1);
    EXPECT_LE(killed, lost);
    EXPECT_GT(r.kills[4][2] + r.kills[2][4], 0) << "the two armies killed each other's units";
    // Hit points went down, and every living unit is found at its tile.
    int32 hurt = 0;
    for (Unit* u : AllUnits(b)) {
        if (startHp.count(u->serialNum) && u->hitPoints < startHp[u->serialNum]) ++hurt;
        if (u->primaryAction != UA_DIE && !u->Done()) {
            EXPECT_EQ(b.world().Units().GetUnitGripAt(u->TileX(), u->TileY()), u->OwnGrip())
                << "unit " << u->serialNum << " is not found at its tile";
        }
    }
    EXPECT_GT(hurt, 0);
}

TEST(UnitBattle, TheSameBattleTwiceEndsAlike) {
    auto run = [] {
        BattleFixture b(Skirmish());
        b.Step(2);
        return PlayOut(b);
    };
    const Outcome a = run(), c = run();
    ASSERT_NE(a.winner, 0);
    EXPECT_EQ(a.endTick, c.endTick);
    EXPECT_EQ(a.winner, c.winner);
    EXPECT_EQ(a.survivors, c.survivors);
    ASSERT_EQ(a.hashes.size(), c.hashes.size());
    for (size_t i = 0; i < a.hashes.size(); ++i) ASSERT_EQ(a.hashes[i], c.hashes[i]) << "tick " << i;
}

// The half of the test below that runs in a fresh process.
TEST(UnitBattleChild, GoesOnFromTheSave) {
    FreshRestore::Child([](BattleFixture& b) { FreshRestore::Report(Lines(PlayOut(b))); });
}

TEST(UnitBattle, ABattleSavedInTheFightGoesOnToTheSameEndInAFreshProcess) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(Skirmish()));
    b.Step(2);
    // Into the thick of it: until a missile is in flight and a unit is hurt.
    bool hurt = false;
    for (int i = 0; i < 3000 && !(hurt && CountProjectiles(b) > 0); ++i) {
        b.Step();
        for (Unit* u : AllUnits(b)) hurt = hurt || u->hitPoints < u->maxHitPoints;
    }
    ASSERT_GT(CountProjectiles(b), 0);
    ASSERT_TRUE(fresh.Save(b));
    const Outcome mine = PlayOut(b);
    ASSERT_NE(mine.winner, 0);
    ASSERT_TRUE(fresh.RunChild("UnitBattleChild.GoesOnFromTheSave"));
    EXPECT_TRUE(SameLines(Lines(mine), fresh.Reported()));
}

TEST(UnitBattle, AnAttackOnAFarEnemyChasesItAndStrikesOnceInRange) {
    BattleOptions o;
    o.options = {"-NOFOG"};
    BattleFixture b(o);
    b.Step(2);
    // Two open cells of one row, six apart.
    const std::vector<std::pair<int32, int32>> open = OpenCells(b);
    int32 ax = -1, ay = -1;
    for (const auto& [x, y] : open)
        for (const auto& [x2, y2] : open)
            if (ax < 0 && y2 == y && x2 == x + 6) {
                ax = x;
                ay = y;
            }
    ASSERT_GE(ax, 0);
    World& w = b.world();
    Unit* a = AFindObject<Unit>(w.Units().CreateUnit(27, 2, ax, ay, 0, UA_GUARD));
    Unit* v = AFindObject<Unit>(w.Units().CreateUnit(26, 4, ax + 6, ay, 0, UA_GUARD));
    ASSERT_TRUE(a && v);
    v->maxHitPoints = v->hitPoints = 300;
    v->attack = 0;  // it only stands its ground
    b.Step(5);
    a->SetPrimaryAction(UA_ATTACK, v->TileX(), v->TileY());
    bool walked = false;
    int32 struckFrom = -1;
    for (int i = 0; i < 1500 && struckFrom < 0; ++i) {
        b.Step();
        walked = walked || (a->currentAction == UA_MOVE_TO && a->primaryAction == UA_ATTACK);
        if (v->hitPoints < 300) struckFrom = a->DistanceToTarget(v, TARGET_UNIT);
    }
    EXPECT_TRUE(walked) << "it never went after the enemy";
    ASSERT_GE(struckFrom, 0) << "it never struck";
    EXPECT_LE(struckFrom, a->attackRange);
    EXPECT_EQ(a->currentAction, UA_ATTACK);
}

namespace {

// A map object that crushes a unit from inside the view's walk of its
// objects, and notes what it saw.
class Crusher : public VRH_Ani {
public:
    grip victim = 0;
    bool acted = false, walking = false, stillThere = false, offTheMap = false;
    void Cycle(int32 flag) override {
        VRH_Ani::Cycle(flag);
        if (acted || !victim) return;
        acted = true;
        World* w = CurrentWorld();
        walking = w->View().Walking();
        Unit* u = AFindObject<Unit>(victim);
        if (!u) return;
        const int32 x = u->TileX(), y = u->TileY();
        u->Perish(nullptr);
        stillThere = AFindObject<Unit>(victim) == u;
        offTheMap = w->Units().GetUnitGripAt(x, y) == 0;
    }
};

}  // namespace

TEST(UnitBattle, AUnitCrushedWhileTheViewWalksItsObjectsIsFreedAfterTheWalk) {
    BattleOptions o;
    o.options = {"-NOFOG"};
    BattleFixture b(o);
    b.Step(2);
    const auto [x, y] = OpenCells(b).front();
    World& w = b.world();
    const grip g = w.Units().CreateUnit(27, 2, x, y, 0, UA_GUARD);
    ASSERT_TRUE(g);
    const int32 lost = w.Record().unitsLost[2];
    Crusher* c = new Crusher;
    c->victim = g;
    c->SetTilePos(x, y, 9, 18);
    w.View().AddAni(c->OwnGrip());
    b.Step();
    ASSERT_TRUE(c->acted);
    EXPECT_TRUE(c->walking);
    EXPECT_TRUE(c->stillThere) << "freed under the walk";
    EXPECT_TRUE(c->offTheMap) << "still found at its tile";
    EXPECT_EQ(AFindObject<Unit>(g), nullptr) << "not freed after the walk";
    EXPECT_EQ(w.Record().unitsLost[2], lost + 1);
    c->SetDone(true);
    b.Step(2);
}
