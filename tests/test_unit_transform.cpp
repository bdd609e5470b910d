// Transformation, building and disbanding in the running battle (the open
// field): an acolyte beside its arbor lodge pays, waits its seven stages and
// becomes a woodsman, who turns back at the portal at once; the randomizer
// of another side offers a random type (from the synchronised generator in a
// link game); an abort keeps the old type and the mana spent; a request far
// from any producer aborts without payment; walls join their neighbours with
// the hit points of their size and leave no structure with a serial behind;
// a foundation becomes a building; a disband gives 20 mana.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "fresh_restore.hpp"


using namespace vrhtest;

namespace {

constexpr int32 kTransformBit = 1 << 6;

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

// A free cell next to the space (its own cells excluded) that the type can
// enter.
bool BesideSpace(BattleFixture& b, MapSpace* s, Unit& probe, int32* x, int32* y) {
    for (uint32 i = 0; i < s->CellCount(); ++i)
        for (int32 dy = -1; dy <= 1; ++dy)
            for (int32 dx = -1; dx <= 1; ++dx) {
                const int32 cx = s->Cell(i).x + dx, cy = s->Cell(i).y + dy;
                if (OnMap(cx, cy) && !b.map().GetSpace(cx, cy) && probe.CanEnterTile(cx, cy, true)) {
                    *x = cx;
                    *y = cy;
                    return true;
                }
            }
    return false;
}

void HoldMana(BattleFixture& b, int32 mana) {
    b.world().AdjustManaLevel(2, mana - b.world().GetManaLevel(2));
    b.world().Record().nextManaTick = 1u << 30;
}

}  // namespace

TEST(UnitTransform, AnAcolyteBesideItsLodgeBecomesAWoodsmanAndTurnsBackAtThePortal) {
    BattleFixture b;
    b.Step(3);
    World& w = b.world();
    HoldMana(b, 100);
    MapSpace* lodge = b.map().GetSpace(9, 33);
    ASSERT_TRUE(lodge && lodge->function == SF_ARBOR_LODGE && lodge->owner == 2);
    Unit* u = Place(b, 1, 2, 0, 0);
    ASSERT_TRUE(u);
    int32 x = 0, y = 0;
    ASSERT_TRUE(BesideSpace(b, lodge, *u, &x, &y));
    u->SetTilePos(x, y, 9, 18);
    EXPECT_EQ(u->adjacentProducer, SF_ARBOR_LODGE);
    EXPECT_TRUE(u->commandMask & kTransformBit);
    b.Step(2);

    UnitGroup* woodsman = w.Units().GetType(5);
    const int32 cost = woodsman->TransformCost();
    const uint32 length = uint32(woodsman->TransformTime()) * 100 / 35;
    ASSERT_GT(length, 0u);
    const int32 exp = gGlobals.sideExperience[2];
    EXPECT_EQ(u->RequestTransform(5), 5);
    EXPECT_EQ(u->primaryAction, UA_TRANSFORM);
    ASSERT_TRUE(StepUntil(b, 60, [&] { return u->uncontrollable != 0; }));
    const uint32 start = u->TransformStart();
    EXPECT_EQ(w.GetManaLevel(2), 100 - cost);
    ASSERT_TRUE(StepUntil(b, 7 * int(length) + 20, [&] { return u->type == 5; }));
    // The type changes at the first check at least seven stages after the
    // start.
    EXPECT_GE(b.Tick(), start + 7 * length);
    EXPECT_LE(b.Tick(), start + 8 * length + 1);
    EXPECT_FALSE(u->uncontrollable);
    EXPECT_EQ(u->pendingType, 0);
    EXPECT_EQ(u->hitPoints, woodsman->HitPoints());
    EXPECT_EQ(gGlobals.sideExperience[2], exp + woodsman->Experience());
    b.Step(5);

    // At the portal the woodsman may only turn back; type 1 takes no time.
    MapSpace* portal = b.map().GetSpace(15, 36);
    ASSERT_TRUE(portal && portal->function == SF_PORTAL);
    ASSERT_TRUE(BesideSpace(b, portal, *u, &x, &y));
    u->SetTilePos(x, y, 9, 18);
    EXPECT_EQ(u->adjacentProducer, SF_PORTAL);
    EXPECT_EQ(u->RequestTransform(27), 0);
    const int32 mana = w.GetManaLevel(2);
    EXPECT_EQ(u->RequestTransform(1), 1);
    ASSERT_TRUE(StepUntil(b, 20, [&] { return u->type == 1; }));
    EXPECT_EQ(w.GetManaLevel(2), mana - w.Units().GetType(1)->TransformCost());
    EXPECT_FALSE(u->uncontrollable);
}

TEST(UnitTransform, TheRandomizerOfAnotherSideOffersARandomType) {
    BattleFixture b;
    b.Step(3);
    HoldMana(b, 300);
    MapSpace* r = b.map().GetSpace(18, 16);
    ASSERT_TRUE(r && r->function == SF_RANDOMIZER);
    ASSERT_NE(r->owner, 2);
    std::set<int32> offered;
    for (int32 code = 1; code <= 5; ++code)
        for (int32 slot = 0; slot < 4; ++slot)
            if (int32 t = r->GetUnitChoice(slot, code)) offered.insert(t);
    Unit* u = Place(b, 1, 2, 0, 0);
    int32 x = 0, y = 0;
    ASSERT_TRUE(BesideSpace(b, r, *u, &x, &y));
    u->SetTilePos(x, y, 9, 18);
    EXPECT_EQ(u->adjacentProducer, SF_RANDOMIZER);
    for (int i = 0; i < 10; ++i) {
        const int32 t = u->RequestTransform(0);
        EXPECT_TRUE(offered.count(t)) << t;
    }
    // Outside a link game the pick is the saved local generator's: the same
    // state of it picks the same types, whatever the runtime's rand() would
    // give, and a restored battle picks as the saved one would have.
    const TRandom local = gGlobals.localRandom;
    std::vector<int32> picks[2];
    for (unsigned runtimeSeed : {1u, 977u}) {
        std::srand(runtimeSeed);
        gGlobals.localRandom = local;
        std::vector<int32>& p = picks[runtimeSeed == 1u ? 0 : 1];
        for (int i = 0; i < 12; ++i) p.push_back(u->RequestTransform(0));
        EXPECT_NE(gGlobals.localRandom.GetSeed(), local.GetSeed()) << "drawn from the local generator";
    }
    EXPECT_EQ(picks[0], picks[1]);
    EXPECT_GT(std::set<int32>(picks[0].begin(), picks[0].end()).size(), 1u) << "a random type";
    // In a link game the draw is the synchronised generator's.
    const int32 mode = gGlobals.gameMode;
    gGlobals.gameMode = GM_LINK;
    const uint32 calls = gGlobals.randGenCalls;
    const int32 t = u->RequestTransform(0);
    EXPECT_TRUE(offered.count(t)) << t;
    EXPECT_GE(gGlobals.randGenCalls, calls + 2);
    EXPECT_EQ((gGlobals.randGenCalls - calls) % 2, 0u);
    gGlobals.gameMode = mode;
}

TEST(UnitTransform, AnAbortKeepsTheOldTypeAndAFarRequestAbortsWithoutPayment) {
    BattleFixture b;
    b.Step(3);
    World& w = b.world();
    HoldMana(b, 100);
    MapSpace* lodge = b.map().GetSpace(9, 33);
    Unit* u = Place(b, 1, 2, 0, 0);
    int32 x = 0, y = 0;
    ASSERT_TRUE(BesideSpace(b, lodge, *u, &x, &y));
    u->SetTilePos(x, y, 9, 18);
    b.Step(2);
    ASSERT_EQ(u->RequestTransform(5), 5);
    ASSERT_TRUE(StepUntil(b, 60, [&] { return u->uncontrollable != 0; }));
    b.Step(20);
    const int32 spent = w.GetManaLevel(2);
    EXPECT_LT(spent, 100);
    u->AbortTransform(b.Tick());
    ASSERT_TRUE(StepUntil(b, 3, [&] { return u->uncontrollable == 0; }));
    b.Step(5);
    EXPECT_EQ(u->type, 1);
    EXPECT_EQ(u->pendingType, 0);
    EXPECT_EQ(w.GetManaLevel(2), spent);
    EXPECT_NE(u->primaryAction, UA_TRANSFORM);

    // Far from any producer an acolyte keeps its TRANSFORM bit (it is on
    // plain ground), but what it asks for aborts on its next tick unpaid.
    int32 fx = 0, fy = 0;
    ASSERT_TRUE(FindGround(b, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}, &fx,
                           &fy, 22));
    u->SetTilePos(fx, fy, 9, 18);
    EXPECT_EQ(u->adjacentProducer, 0);
    EXPECT_TRUE(u->commandMask & kTransformBit);
    ASSERT_EQ(u->RequestTransform(5), 5);
    EXPECT_TRUE(StepUntil(b, 60, [&] { return u->pendingType == 0; }));
    EXPECT_EQ(u->type, 1);
    EXPECT_FALSE(u->uncontrollable);
    EXPECT_EQ(w.GetManaLevel(2), spent);
    // A computer side's request it cannot pay for is refused at once.
    Unit* c = Place(b, 1, 4, fx, fy - 1);
    ASSERT_TRUE(c);
    w.AdjustManaLevel(4, -w.GetManaLevel(4));
    EXPECT_EQ(c->RequestTransform(5), 0);
}

TEST(UnitTransform, WallsJoinTheirNeighboursAndLeaveNoStructureBehind) {
    BattleFixture b;
    b.Step(3);
    World& w = b.world();
    HoldMana(b, 300);
    std::vector<std::pair<int32, int32>> row;
    for (int32 i = 0; i < 21; ++i) row.push_back({i, 0});
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, row, &x, &y, 22));
    auto build = [&](int32 cx) {
        Unit* u = Place(b, 1, 2, cx, y);
        EXPECT_TRUE(u);
        if (!u) return;
        const grip g = u->OwnGrip();
        u->SetPrimaryAction(UA_BUILD, -1, -1);
        EXPECT_TRUE(StepUntil(b, 60, [&] { return !AFindObject<Unit>(g); })) << "at " << cx;
    };
    // One segment: 40 hit points, paid with the builder's skill cost.
    const int32 cost = w.Units().GetType(1)->SkillCost();
    build(x);
    MapSpace* first = b.map().GetSpace(x, y);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CellCount(), 1u);
    EXPECT_EQ(first->maxHitPoints, 40);
    EXPECT_EQ(first->owner, 2);
    EXPECT_GT(first->Serial(), 0);
    EXPECT_EQ(w.GetManaLevel(2), 300 - cost);
    build(x + 1);
    EXPECT_EQ(b.map().GetSpace(x + 1, y), first);
    EXPECT_EQ(first->maxHitPoints, 80);
    build(x + 2);
    EXPECT_EQ(first->hitPoints, 125);
    for (int32 i = 3; i < 10; ++i) build(x + i);
    // A second wall of ten, one cell apart.
    for (int32 i = 11; i < 21; ++i) build(x + i);
    MapSpace* second = b.map().GetSpace(x + 11, y);
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(first->CellCount(), 10u);
    EXPECT_EQ(second->CellCount(), 10u);
    const int32 secondSerial = second->Serial();
    // The gap: one wall of 21 cells, 1620 hit points; the other is empty and
    // holds no serial, which is free again.
    build(x + 10);
    EXPECT_EQ(first->CellCount(), 21u);
    EXPECT_EQ(first->maxHitPoints, 1620);
    EXPECT_EQ(first->hitPoints, 1620);
    for (int32 i = 0; i < 21; ++i) EXPECT_EQ(b.map().GetSpace(x + i, y), first) << i;
    EXPECT_EQ(second->CellCount(), 0u);
    EXPECT_EQ(second->Serial(), 0);
    EXPECT_EQ(w.GetSerials().table[secondSerial].kind, SERIAL_FREE);
    EXPECT_FALSE(b.map().SideList(2).FindNode(uint32(second->OwnGrip())));
    for (int32 i = 0; i < 21; ++i) EXPECT_TRUE(IsWallKind(b.map().GetTerrainType(x + i, y))) << i;

    // On a mine shaft the builder is refused without payment.
    const int32 mana = w.GetManaLevel(2);
    Unit* u = Place(b, 1, 2, 3, 33);
    ASSERT_TRUE(u);
    u->SetTilePos(2, 33, 9, 18);
    u->SetPrimaryAction(UA_BUILD, -1, -1);
    b.Step(10);
    EXPECT_TRUE(AFindObject<Unit>(u->OwnGrip()));
    EXPECT_EQ(w.GetManaLevel(2), mana);
    EXPECT_EQ(b.map().GetSpace(2, 33)->function, SF_MINESHAFT);
}

TEST(UnitTransform, AFoundationBecomesABuildingAndADisbandGivesMana) {
    BattleFixture b;
    b.Step(3);
    World& w = b.world();
    HoldMana(b, 100);
    MapSpace* f = b.map().GetSpace(5, 27);
    ASSERT_TRUE(f && f->IsFoundation());
    std::vector<grip> builders;
    for (uint32 i = 0; i < f->CellCount(); ++i) {
        Unit* u = Place(b, 1, 2, f->Cell(i).x, f->Cell(i).y);
        ASSERT_TRUE(u);
        ASSERT_EQ(u->TileX(), f->Cell(i).x);
        builders.push_back(u->OwnGrip());
    }
    b.Step(1);
    for (grip g : builders)
        if (Unit* u = AFindObject<Unit>(g)) {
            u->currentAction = UA_GUARD;
            u->posture = 2;
        }
    ASSERT_EQ(f->CheckOccupied(), 1);
    // Settled in their stance, as guarding acolytes sit.
    ASSERT_EQ(f->BuildOnFoundation(1), 1);
    ASSERT_TRUE(StepUntil(b, 80, [&] {
        for (grip g : builders)
            if (AFindObject<Unit>(g)) return false;
        return true;
    }));
    EXPECT_EQ(f->function, SF_ARBOR_LODGE);
    EXPECT_EQ(f->owner, 2);
    EXPECT_GT(f->hitPoints, 0);
    EXPECT_EQ(f->hitPoints, int32(f->CellCount()) * HitPointsPerCell(SF_ARBOR_LODGE));
    for (uint32 i = 0; i < f->CellCount(); ++i) {
        EXPECT_FALSE(w.Units().GetUnitAt(f->Cell(i).x, f->Cell(i).y));
        // The builders that finish after the first stand on the building's
        // ground by then: they become part of it, never a wall on its cells.
        EXPECT_EQ(b.map().GetSpace(f->Cell(i).x, f->Cell(i).y), f) << "cell " << i;
    }

    // A disbanding thief leaves its item and its stash on the map and gives
    // its side 20 mana; it is no death of anyone's.
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}, &x, &y,
                           22));
    Unit* t = Place(b, 3, 2, x, y);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->AcquireItem(ITEM_KEY));
    ASSERT_TRUE(t->AcquireItem(8));
    ASSERT_TRUE(t->AcquireItem(3));
    const grip g = t->OwnGrip();
    const int32 serial = t->serialNum;
    const int32 lost = w.Record().unitsLost[2];
    const int32 mana = w.GetManaLevel(2);
    t->SetPrimaryAction(UA_DISBAND, -1, -1);
    ASSERT_TRUE(StepUntil(b, 80, [&] { return !AFindObject<Unit>(g); }));
    EXPECT_EQ(w.GetManaLevel(2), mana + 20);
    EXPECT_EQ(w.Record().unitsLost[2], lost + 1);
    EXPECT_EQ(w.GetSerials().table[serial].kind, SERIAL_FREE);
    int items = 0;
    for (int32 cy = y - 3; cy <= y + 3; ++cy)
        for (int32 cx = x - 3; cx <= x + 3; ++cx)
            if (VRHItem* i = w.Items().GetItem(cx, cy)) items += IsAnyOf(i->ItemType(), {ITEM_KEY, 8, 3});
    EXPECT_EQ(items, 3);
}

// A disband ends when its effect shows cel 6 and a wall is raised when its
// effect shows cel 3, both counted from 0 as the blow's and the hurt's cels
// are.
TEST(UnitTransform, DisbandAndWallWaitForTheCelOfTheirEffect) {
    BattleFixture b;
    b.Step(3);
    HoldMana(b, 300);
    struct Case {
        const char* what;
        uint8 order;
        uint8 endPosture;  // 0: the unit is gone
        int32 cel;
    } cases[] = {
        {"a disband", UA_DISBAND, 8, 6},
        {"a wall", UA_BUILD, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32 x = 0, y = 0;
        ASSERT_TRUE(FindGround(b, {{0, 0}}, &x, &y, 22));
        Unit* u = Place(b, 1, 2, x, y);
        ASSERT_TRUE(u);
        const grip g = u->OwnGrip();
        u->SetPrimaryAction(c.order, -1, -1);
        grip effect = 0;
        int32 shown = -1;
        for (int i = 0; i < 80 && shown < 0; ++i) {
            if (Unit* now = AFindObject<Unit>(g); now && now->attachedEffect) effect = now->attachedEffect;
            b.Step();
            Unit* now = AFindObject<Unit>(g);
            if (effect && (!now || now->Done() || (c.endPosture && now->posture == c.endPosture))) {
                const VRH_Ani* e = AFindObject<VRH_Ani>(effect);
                ASSERT_TRUE(e) << "the effect plays on";
                shown = e->ShownCel();
            }
        }
        EXPECT_EQ(shown, c.cel);
    }
}

// The half of the test below that runs in a fresh process.
TEST(UnitTransformChild, GoesOnFromTheSave) {
    FreshRestore::Child([](BattleFixture& b) { FreshRestore::Report(HashLines(b, 200)); });
}

TEST(UnitTransform, ABattleSavedWithATransformationACaptiveAndAStashGoesOnAlikeInAFreshProcess) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(BattleOptions()));
    b.Step(3);
    HoldMana(b, 200);
    MapSpace* lodge = b.map().GetSpace(9, 33);
    Unit* u = Place(b, 1, 2, 0, 0);
    int32 x = 0, y = 0;
    ASSERT_TRUE(BesideSpace(b, lodge, *u, &x, &y));
    u->SetTilePos(x, y, 9, 18);
    int32 gx = 0, gy = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}, {3, 0}}, &gx, &gy, 22));
    Unit* harpy = Place(b, 16, 2, gx, gy);
    Unit* foe = Place(b, 27, 4, gx + 1, gy);
    Unit* thief = Place(b, 3, 0, gx + 3, gy);
    ASSERT_TRUE(harpy && foe && thief);
    ASSERT_TRUE(thief->AcquireItem(ITEM_KEY) && thief->AcquireItem(8));
    b.Step(2);
    ASSERT_EQ(u->RequestTransform(5), 5);
    harpy->SetPrimaryAction(UA_SKILL, foe->TileX(), foe->TileY());
    ASSERT_TRUE(StepUntil(b, 80, [&] { return harpy->captiveSerial != 0 && u->posture == 11; }));
    b.Step(5);
    ASSERT_EQ(u->type, 1);
    ASSERT_TRUE(fresh.Save(b));
    const std::string hashes = HashLines(b, 200);
    EXPECT_EQ(u->type, 5);
    ASSERT_TRUE(fresh.RunChild("UnitTransformChild.GoesOnFromTheSave"));
    EXPECT_TRUE(SameLines(hashes, fresh.Reported()));
}
