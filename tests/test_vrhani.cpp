// Animated map objects on the running battle: how an animation steps,
// restarts, finishes, parks and queues its steps; the straight-line moves;
// the 293-byte record; the terrain effects (fires that burn out and change
// the ground, wander and show under the fog, eruptions that come and go);
// and the terrain changes that redraw the tile and the mini-map's cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EVENTMGR.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

void At(uint32 tick) { gEventMgr->GameClock().SetTicks(tick); }

// A map object outside the view's table, cycled by the test alone.
VRH_Ani* Loose(int32 resource, bool forward, bool loop, int32 rate, bool keep) {
    VRH_Ani* a = new VRH_Ani;
    a->SetAnim(resource, forward, loop, rate);
    a->SetKeep(keep);
    a->SetTilePos(5, 5, 9, 18);
    return a;
}

// Cycles once a tick from the tick after `from` up to `to`, noting the cel.
std::vector<int32> Cels(VRH_Ani* a, uint32 from, uint32 to) {
    std::vector<int32> out;
    for (uint32 t = from + 1; t <= to; ++t) {
        At(t);
        a->Cycle(0);
        out.push_back(a->Scrim().cel);
    }
    return out;
}

uint8 MiniMapPixel(BattleFixture& b, int32 x, int32 y) {
    return b.world().CanvasPixels()[size_t(MINIMAP_Y + MINIMAP_CELL_H * y) * WORLD_CANVAS_W +
                                    size_t(MINIMAP_X + MINIMAP_CELL_W * x)];
}

}  // namespace

// Animation 304 has 4 cels, 312 has 6.
TEST(MapObjects, AnAnimationStepsAtItsRateAndEndsAsItIsTold) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    At(100);

    // Looping forward, two ticks a cel; a second cycle in one tick does nothing.
    VRH_Ani* loop = Loose(304, true, true, 2, true);
    EXPECT_EQ(Cels(loop, 100, 110), (std::vector<int32>{1, 2, 2, 3, 3, 4, 4, 1, 1, 2}));
    loop->Cycle(0);
    EXPECT_EQ(loop->Scrim().cel, 2);
    EXPECT_FALSE(loop->Finished());

    // Backward once: from the last cel down to the first, then finished; not
    // kept, it asks to be deleted.
    At(200);
    VRH_Ani* back = Loose(312, false, false, 1, false);
    EXPECT_EQ(back->Scrim().cel, 6);
    EXPECT_EQ(Cels(back, 200, 206), (std::vector<int32>{5, 4, 3, 2, 1, 1}));
    EXPECT_TRUE(back->Finished());
    EXPECT_TRUE(back->Done());

    // Kept and parked: off the map at its end.
    At(300);
    VRH_Ani* parked = Loose(304, true, false, 1, true);
    parked->SetPark(true);
    Cels(parked, 300, 304);
    EXPECT_TRUE(parked->Finished());
    EXPECT_FALSE(parked->Done());
    EXPECT_EQ(parked->TileX(), -1);
    EXPECT_EQ(parked->TileY(), -1);

    // Rate 0: finished at the next cycle on the same cel, neither done nor
    // parked.
    At(400);
    VRH_Ani* still = Loose(304, true, false, 0, false);
    still->SetPark(true);
    EXPECT_EQ(Cels(still, 400, 401), (std::vector<int32>{1}));
    EXPECT_TRUE(still->Finished());
    EXPECT_FALSE(still->Done());
    EXPECT_EQ(still->TileX(), 5);

    // The same looping animation again keeps running; a one-shot one starts
    // over (backward: from its last cel).
    loop->SetAnim(304, true, true, 2);
    EXPECT_EQ(loop->Scrim().cel, 2);
    back->SetAnim(312, false, false, 1);
    EXPECT_EQ(back->Scrim().cel, 6);
    EXPECT_FALSE(back->Finished());

    // A delayed animation starts at its tick; queued steps start one a tick
    // once the running animation is done, with their mirroring.
    At(500);
    VRH_Ani* later = Loose(304, true, false, 1, true);
    Cels(later, 500, 505);
    ASSERT_TRUE(later->Finished());
    later->SetDelayedAnim(510, 312, true, false, 1);
    Cels(later, 505, 509);
    EXPECT_EQ(later->Scrim().resNumber, 304);
    Cels(later, 509, 510);
    EXPECT_EQ(later->Scrim().resNumber, 312);
    Cels(later, 510, 520);
    ASSERT_TRUE(later->Finished());
    later->QueueStep(AniStep{3, 1, 0, 1, 0, {}, 304, 1});
    later->QueueStep(AniStep{5, 0, 1, 1, 1, {}, 312, 2});
    EXPECT_FALSE(later->QueueStep(AniStep{}) && later->QueueStep(AniStep{}));
    later->ClearSteps();
    later->QueueStep(AniStep{3, 1, 0, 1, 0, {}, 304, 1});
    later->QueueStep(AniStep{5, 0, 1, 1, 1, {}, 312, 2});
    Cels(later, 520, 521);
    EXPECT_EQ(later->Scrim().resNumber, 304);
    EXPECT_EQ(later->StepFacing(), 3);
    EXPECT_TRUE(later->Scrim().flags & SCRIM_MIRROR);
    EXPECT_EQ(later->StepCount(), 1);
    Cels(later, 521, 530);
    EXPECT_EQ(later->Scrim().resNumber, 312);
    EXPECT_EQ(later->StepFacing(), 5);
    EXPECT_TRUE(later->Scrim().flags & SCRIM_FLIP);
    EXPECT_TRUE(later->Loop());
    for (VRH_Ani* a : {loop, back, parked, still, later}) delete a;
}

// A straight-line move: y steps count double, a move with x steps 0 only
// climbs or falls, and every move ends exactly on its target, a steep one
// too (more rows to a column than a move may make: its columns run out
// before its rows).
TEST(MapObjects, MovesFollowTheirLineAndEndOnTheTarget) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    struct Case {
        const char* what;
        int32 tx, ty, px, py, xs, ys;
        int32 steps;  // moves until it arrives
        int32 fromX = 9, fromY = 18;  // the pixel it starts at in tile (5, 5)
    };
    const Case cases[] = {
        {"down a column, 2 rows a step", 5, 6, 9, 18, 1, 1, 20},
        {"along a row", 8, 5, 9, 18, 3, 1, 21},
        {"on a slope", 7, 7, 2, 30, 2, 2, 0},
        {"with a last step past the end", 6, 5, 14, 18, 4, 4, 0},
        {"steeply up to the border", 5, 5, 9, 0, 2, 2, 0, 6, 18},
        {"steeply down to the border", 5, 5, 9, 37, 2, 2, 0, 3, 8},
        {"steeply down to a corner", 5, 5, 19, 37, 2, 2, 0, 16, 7},
        {"steeply up into the next tile", 5, 4, 9, 18, 2, 2, 0, 6, 30},
    };
    uint32 t = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(t);
        VRH_Ani* a = Loose(304, true, true, 0, true);
        a->SetTilePos(5, 5, c.fromX, c.fromY);
        a->StartMove(c.tx, c.ty, c.px, c.py, c.xs, c.ys, 1);
        int32 moves = 0;
        int32 lastY = a->TileY() * TILE_H + a->PixelY();
        while (a->Moving() && moves < 500) {
            At(++t);
            a->TickMove();
            ++moves;
            const int32 y = a->TileY() * TILE_H + a->PixelY();
            if (c.tx == 5 && c.ty == 6) { EXPECT_LE(y - lastY, 2); }
            lastY = y;
        }
        EXPECT_FALSE(a->Moving());
        EXPECT_EQ(a->TileX(), c.tx);
        EXPECT_EQ(a->TileY(), c.ty);
        EXPECT_EQ(a->PixelX(), c.px);
        EXPECT_EQ(a->PixelY(), c.py);
        if (c.steps) { EXPECT_EQ(moves, c.steps); }
        delete a;
    }

    // No x steps: the object never leaves its column.
    At(++t);
    VRH_Ani* a = Loose(304, true, true, 0, true);
    a->StartMove(9, 9, 9, 18, 0, 2, 1);
    for (int i = 0; i < 80; ++i) {
        At(++t);
        a->TickMove();
        ASSERT_EQ(a->TileX() * TILE_W + a->PixelX(), 5 * TILE_W + 9);
    }
    EXPECT_EQ(a->TileY() * TILE_H + a->PixelY(), 9 * TILE_H + 18) << "it climbs down all the same";
    delete a;
}

// The 293-byte record reads back what it wrote; a record that cannot be an
// object's is refused whole.
TEST(MapObjects, TheRecordReadsBackAndRefusesWhatCannotBe) {
    BattleFixture b;
    At(50);
    VRH_Ani* a = Loose(312, false, false, 3, true);
    a->SetLayer(2002);
    a->SetDelayedAnim(77, 304, true, true, 2);
    a->StartMove(8, 9, 4, 5, 2, 3, 4);
    a->QueueStep(AniStep{2, 1, 1, 0, 1, {}, 304, 6});
    ByteWriter w;
    a->WriteRecord(w);
    ASSERT_EQ(w.size(), VRH_ANI_RECORD_BYTES);

    VRH_Ani* c = new VRH_Ani;
    ByteReader r(w.data());
    ASSERT_TRUE(c->ReadRecord(r));
    ByteWriter again;
    c->WriteRecord(again);
    EXPECT_EQ(again.data(), w.data());
    EXPECT_EQ(c->Layer(), 2002);
    EXPECT_EQ(c->Move().targetY, 9);
    EXPECT_EQ(c->StepCount(), 1);

    struct Bad {
        const char* what;
        size_t at;
        uint8 value;
    };
    for (const Bad& bad : {Bad{"a kind of 3", 5, 3}, Bad{"a done flag of 2", 26, 2}, Bad{"a step count of 4", 241, 4},
                           Bad{"a looping flag of 9", 70, 9}}) {
        SCOPED_TRACE(bad.what);
        std::vector<uint8> bytes = w.data();
        bytes[bad.at] = bad.value;
        VRH_Ani* d = new VRH_Ani;
        ByteReader rr(bytes);
        EXPECT_FALSE(d->ReadRecord(rr));
        EXPECT_EQ(d->Layer(), 0) << "nothing taken";
        delete d;
    }
    delete a;
    delete c;
}

// A fire burns its tile for 200 ticks; from the 201st it is looked at: on
// forest it turns the ground to ash (the tile and the mini-map's cell are
// drawn again) and burns out; on a tile that cannot burn nothing is lit.
TEST(TerrainEffects, AFireBurnsOutAndLeavesAsh) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    ViewPort& v = b.view();
    v.SetOrigin(0, 8, false);
    b.Step();
    const int32 x = 2, y = 12;
    const int32 forest = mkdata::PlainTile(1), ash = mkdata::PlainTile(29);
    ASSERT_EQ(b.map().GetTile(x, y), forest);
    EXPECT_EQ(v.NewTerrainUnit(EFFECT_FIRE, 2, 19), nullptr) << "water does not burn";
    EXPECT_EQ(v.NewTerrainUnit(7, x, y), nullptr);

    TerrainUnit* fire = v.NewTerrainUnit(EFFECT_FIRE, x, y);
    ASSERT_NE(fire, nullptr);
    const grip g = fire->OwnGrip();
    EXPECT_EQ(v.GetTerrainUnit(x, y), fire);
    EXPECT_EQ(v.NewTerrainUnit(EFFECT_FIRE, x, y), fire) << "the effect of the cell is used again";
    int32 entries = 0;
    for (int32 i = 0; i <= v.HighestSlot(); ++i) entries += v.Slot(i) == g;
    EXPECT_EQ(entries, 1);
    v.UpdateAniVisibility(g);
    EXPECT_TRUE(fire->Shown());
    const uint32 lit = fire->AnimStartTick();

    b.StepTo(lit + 200);
    EXPECT_TRUE(fire->Loop()) << "200 ticks: still burning";
    EXPECT_EQ(b.map().GetTile(x, y), forest);
    b.Step();
    EXPECT_EQ(b.map().GetTile(x, y), ash);
    EXPECT_FALSE(fire->Loop());
    EXPECT_EQ(b.CanvasBlock(x, y), b.TilePicture(ash)) << "the view shows the ash";
    EXPECT_EQ(MiniMapPixel(b, x, y), b.map().GetCellMapColor(x, y));
    EXPECT_EQ(b.map().GetCellMapColor(x, y), mkdata::TerrainKind(29).colour);

    // The flames end with their animation, and the view deletes the fire.
    b.Step(8);
    EXPECT_EQ(gMemMgr->GripState(g) == 3 ? AFindObject<TerrainUnit>(g) : nullptr, nullptr);
    EXPECT_EQ(v.GetTerrainUnitGrip(x, y), 0);
}

// A wandering fire moves on to an open cell when it has burned out its
// place; the cell's effect goes with it.
TEST(TerrainEffects, AWanderingFireMovesOn) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    ViewPort& v = b.view();
    TerrainUnit* fire = v.NewTerrainUnit(EFFECT_FIRE, 1, 13);
    ASSERT_NE(fire, nullptr);
    fire->SetWander(true);
    const uint32 calls = gGlobals.randGenCalls;
    b.StepTo(fire->AnimStartTick() + 201);
    EXPECT_FALSE(fire->TileX() == 1 && fire->TileY() == 13);
    EXPECT_EQ(v.GetTerrainUnit(fire->TileX(), fire->TileY()), fire);
    EXPECT_EQ(v.GetTerrainUnitGrip(1, 13), 0);
    EXPECT_GT(gGlobals.randGenCalls, calls) << "its place and its new start are drawn alike on both machines";
    EXPECT_TRUE(fire->Loop());
}

// A fire let go out (its structure destroyed under it): a wandering one
// moves on at once to another open cell, burning still; a fixed one stops
// looping and burns out.
TEST(TerrainEffects, AFireLetGoOutMovesOnWhenItWanders) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    b.StepTo(300);
    ViewPort& v = b.view();
    TerrainUnit* wanderer = v.NewTerrainUnit(EFFECT_FIRE, 1, 13);
    TerrainUnit* fixed = v.NewTerrainUnit(EFFECT_FIRE, 2, 13);
    ASSERT_TRUE(wanderer && fixed);
    wanderer->SetWander(true);
    Battle().PutOutFire(1, 13);
    Battle().PutOutFire(2, 13);
    EXPECT_TRUE(wanderer->Loop());
    EXPECT_FALSE(fixed->Loop());
    b.Step();
    EXPECT_FALSE(wanderer->TileX() == 1 && wanderer->TileY() == 13) << "it moved on";
    EXPECT_TRUE(wanderer->Loop());
    EXPECT_EQ(v.GetTerrainUnit(wanderer->TileX(), wanderer->TileY()), wanderer);
}

// Under the fog a fire is not drawn; revealed, it shows at once.
TEST(TerrainEffects, EffectsShowAndHideWithTheFog) {
    BattleFixture b;
    ViewPort& v = b.view();
    v.SetOrigin(0, 8, false);
    ASSERT_TRUE(v.IsFogged(2, 13));
    TerrainUnit* fire = v.NewTerrainUnit(EFFECT_FIRE, 2, 13);
    ASSERT_NE(fire, nullptr);
    b.Step();
    EXPECT_FALSE(fire->Shown());
    v.Defog(1, 12, 3, 14);
    EXPECT_TRUE(fire->Shown());
    v.SetOrigin(12, 20, false);
    EXPECT_FALSE(fire->Shown()) << "out of view";

    // The flag on side 4's portal stays hidden in the fog until the view
    // sees its cell.
    v.SetOrigin(8, -1, false);
    VRH_Ani* flag = nullptr;
    for (ListNode* n = b.world().Anims().FirstNode(); n; n = b.world().Anims().NextNode()) {
        VRH_Ani* a = AObject<VRH_Ani>(grip(n->value));
        if (a->TileX() == 15 && a->TileY() == 1) flag = a;
    }
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->Shown());
    v.Defog(14, 0, 16, 2);
    EXPECT_TRUE(flag->Shown());
}

// A vent erupts: between eruptions the effect has no picture; at its tick
// it plays animation 312 once more and draws the time of the next.
TEST(TerrainEffects, AVentEruptsAgainAndAgain) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    ViewPort& v = b.view();
    v.SetOrigin(20, 8, false);
    TerrainUnit* vent = v.GetTerrainUnit(28, 12);
    ASSERT_NE(vent, nullptr);
    ASSERT_TRUE(vent->Keep());
    int eruptions = 0, quiet = 0;
    uint32 next = vent->NextEffectTick();
    for (int pass = 0; pass < 800; ++pass) {
        b.Step();
        if (vent->NextEffectTick() != next) {
            ++eruptions;
            EXPECT_EQ(vent->Scrim().resNumber, 312);
            EXPECT_TRUE(vent->Shown());
            next = vent->NextEffectTick();
            EXPECT_LT(next, b.Tick() + 160);
        }
        quiet += !vent->HasImage();
    }
    EXPECT_GT(eruptions, 2);
    EXPECT_GT(quiet, 0) << "no picture between eruptions";

    // The vent turned into lava: its eruption stops for good.
    v.ChangeTerrain(28, 12, mkdata::PlainTile(2));
    EXPECT_FALSE(vent->Keep());
    EXPECT_FALSE(vent->Loop());
}

// ChangeTerrain: the cell's successor or the tile given; a tile that is not
// in the terrain set leaves the cell alone; new ground of a vent erupts,
// water and lava wash an item away to another cell.
TEST(TerrainEffects, TerrainChangesAndWhatTheyBring) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    ViewPort& v = b.view();
    v.SetOrigin(0, 20, false);
    b.Step();
    Map& map = b.map();

    // A cell whose tile is not tile 0, which GetTile also answers for a
    // tile outside the set: the cell keeps its tile and its picture.
    int32 kx = 0, ky = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}}, &kx, &ky, 21));
    v.ChangeTerrain(kx, ky, mkdata::PlainTile(5));
    b.Step();
    const int32 kept = map.GetTile(kx, ky);
    ASSERT_NE(kept, 0);
    const std::vector<uint8> picture = b.CanvasBlock(kx, ky);
    testing::internal::CaptureStderr();
    v.ChangeTerrain(kx, ky, 9999);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(map.GetTile(kx, ky), kept);
    EXPECT_EQ(b.CanvasBlock(kx, ky), picture);
    EXPECT_NE(log.find("not in the terrain set"), std::string::npos) << log;

    v.ChangeTerrain(5, 25, mkdata::PlainTile(3));
    ASSERT_NE(v.GetTerrainUnit(5, 25), nullptr);
    EXPECT_EQ(v.GetTerrainUnit(5, 25)->EffectType(), EFFECT_ERUPTION);
    EXPECT_EQ(b.CanvasBlock(5, 25), b.TilePicture(mkdata::PlainTile(3)));

    ItemMgr& items = b.world().Items();
    ASSERT_EQ(items.PlaceItem(7, 26, 3, 0, false), 1);
    ASSERT_NE(items.GetItem(7, 26), nullptr);
    v.ChangeTerrain(7, 26, mkdata::PlainTile(15));
    EXPECT_EQ(items.GetItem(7, 26), nullptr) << "the water takes it away";
    int32 found = 0;
    for (int y = 16; y <= 36; ++y)
        for (int x = 0; x <= 17; ++x)
            if (VRHItem* i = items.GetItem(x, y)) found += i->ItemType() == 3;
    EXPECT_EQ(found, 1);
}
