// Units walking in the running battle (scenario 9112, units of every side):
// a MOVE TO order walks tile by tile along the path with the walk animation
// of each facing, keeps the grip map on the unit, and ends in GUARD; a step
// that becomes blocked on the way is walked round; the same
// battle twice gives the same hashes at every tick; a battle saved in the
// middle of a walk goes on alike in a fresh process; band types form bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "PATHER.HPP"
#include "UNITGRP.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "fresh_restore.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

BattleOptions Scenario9112() {
    BattleOptions o;
    o.scenario = 9112;
    return o;
}

// The same without the computer opponent's orders, for a test that watches
// one unit's own decisions.
BattleOptions Quiet9112() {
    BattleOptions o = Scenario9112();
    o.computerPlays = false;
    return o;
}

// A free walkable stretch: a cell from which the cells up to n to the right
// (and as many in the rows up to `rows` above and below) are free of units,
// spaces and terrain the type cannot enter.
bool FreeRow(BattleFixture& b, Unit& probe, int32 n, int32* ox, int32* oy, int32 rows = 0) {
    for (int32 y = 2; y < MAP_H - 2; ++y)
        for (int32 x = 1; x + n < MAP_W - 1; ++x) {
            bool ok = true;
            for (int32 dy = -rows; dy <= rows && ok; ++dy)
                for (int32 i = 0; i <= n && ok; ++i)
                    ok = probe.CanStandOn(x + i, y + dy, true) && !b.map().GetSpace(x + i, y + dy) &&
                         probe.GetTerrainSpeed(b.map().GetTerrainType(x + i, y + dy)) > 0;
            if (ok) {
                *ox = x;
                *oy = y;
                return true;
            }
        }
    return false;
}

// Takes every unit and item off the field, so that a test's own units meet
// nobody and find only the items it lays.
void EmptyField(BattleFixture& b) {
    UnitLib& lib = b.world().Units();
    for (int32 s = 0; s < 5; ++s)
        while (lib.SideCount(s) > 0) lib.FreeUnit(grip(lib.SideList(s).First()));
    b.world().Items().RemoveAll();
}

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

// The battle's field emptied (EmptyField) and a unit of the type standing
// at (x0, y0), the start of a free row of n cells (FreeRow, with `rows`
// free rows on either side); none when there is no such row.
Unit* AloneOnAFreeRow(BattleFixture& b, int32 type, int32 side, int32 n, int32* x0, int32* y0, int32 rows = 0) {
    b.Step(2);
    EmptyField(b);
    Unit* u = Place(b, type, side, 0, 0);
    if (!u || !FreeRow(b, *u, n, x0, y0, rows)) return nullptr;
    u->SetTilePos(*x0, *y0, 9, 18);
    return u;
}

}  // namespace

TEST(UnitWalk, AUnitOrderedToATileWalksThereTileByTileAndGuards) {
    BattleFixture b(Scenario9112());
    b.Step(2);
    Unit* u = Place(b, 5, 2, 0, 0);
    ASSERT_TRUE(u);
    int32 x0 = 0, y0 = 0;
    ASSERT_TRUE(FreeRow(b, *u, 6, &x0, &y0));
    u->SetTilePos(x0, y0, 9, 18);
    b.Step(5);
    ASSERT_EQ(u->TileX(), x0);
    u->SetPrimaryAction(UA_MOVE_TO, x0 + 6, y0);
    int32 px = u->TileX(), py = u->TileY();
    std::vector<std::pair<int32, int32>> tiles{{px, py}};
    bool walked = false;
    for (int i = 0; i < 600 && !(u->TileX() == x0 + 6 && u->currentAction == UA_GUARD); ++i) {
        b.Step();
        if (u->TileX() != px || u->TileY() != py) {
            // One tile a move, the grip map follows.
            EXPECT_LE(std::max(std::abs(u->TileX() - px), std::abs(u->TileY() - py)), 1);
            EXPECT_EQ(b.world().Units().GetUnitAt(u->TileX(), u->TileY()), u);
            EXPECT_NE(b.world().Units().GetUnitAt(px, py), u);
            px = u->TileX();
            py = u->TileY();
            tiles.push_back({px, py});
        }
        if (u->currentAction == UA_MOVE_TO && u->Moving()) {
            // The walk picture of its facing (5..7 mirror 3..1).
            const int32 f = u->facing;
            EXPECT_EQ(u->Scrim().resNumber, u->animBase + (f <= 4 ? f : 8 - f)) << "facing " << f;
            EXPECT_EQ(u->StepFacing(), 2);
            walked = true;
        }
    }
    EXPECT_TRUE(walked);
    EXPECT_EQ(u->TileX(), x0 + 6);
    EXPECT_EQ(u->TileY(), y0);
    EXPECT_EQ(u->PixelX(), 9);
    EXPECT_EQ(u->PixelY(), 18);
    EXPECT_EQ(u->currentAction, UA_GUARD);
    EXPECT_EQ(tiles.size(), 7u);
}

TEST(UnitWalk, ABlockedStepTurnsBackAndThePathIsPlannedAround) {
    BattleFixture b(Scenario9112());
    b.Step(2);
    Unit* u = Place(b, 5, 2, 0, 0);
    ASSERT_TRUE(u);
    int32 x0 = 0, y0 = 0;
    ASSERT_TRUE(FreeRow(b, *u, 6, &x0, &y0));
    u->SetTilePos(x0, y0, 9, 18);
    b.Step(3);
    u->SetPrimaryAction(UA_MOVE_TO, x0 + 6, y0);
    // Wait until the first step is chosen, then put a guard on it.
    for (int i = 0; i < 40 && u->stepX == -1; ++i) b.Step();
    ASSERT_NE(u->stepX, -1);
    Unit* wall = Place(b, 5, 2, u->stepX, u->stepY);
    ASSERT_TRUE(wall);
    for (int i = 0; i < 800 && !(u->TileX() == x0 + 6 && u->currentAction == UA_GUARD); ++i) b.Step();
    EXPECT_EQ(u->TileX(), x0 + 6);
    EXPECT_EQ(u->TileY(), y0);
    EXPECT_EQ(b.world().Units().GetUnitAt(wall->TileX(), wall->TileY()), wall);
}

// An acolyte whose next tile is taken by another unit just after it crossed
// into a tile gives up that path off the centre of its tile and plans again;
// the way round (the tiles beside the taken one are held too) turns it
// straight up or down from where it stands, a steep line to the border. It
// never stands still on its way, and arrives.
TEST(UnitWalk, AnAcolyteWhoseNextTileIsTakenInTheMiddleOfItsStepWalksRound) {
    for (int32 wait = 0; wait < 4; ++wait) {
        SCOPED_TRACE(testing::Message() << "taken " << wait << " ticks after the crossing");
        BattleFixture b(Quiet9112());
        // Five free rows: the walk's and two on either side.
        int32 x0 = 0, y0 = 0;
        Unit* u = AloneOnAFreeRow(b, 1, 2, 6, &x0, &y0, 2);
        ASSERT_TRUE(u);
        for (const int32 dy : {-1, 1}) ASSERT_TRUE(Place(b, 5, 2, x0 + 2, y0 + dy));
        b.Step(3);
        u->SetPrimaryAction(UA_MOVE_TO, x0 + 6, y0);
        for (int i = 0; i < 200 && u->TileX() == x0; ++i) b.Step();
        ASSERT_EQ(u->TileX(), x0 + 1);
        b.Step(wait);
        ASSERT_TRUE(Place(b, 5, 2, x0 + 2, y0));
        // Standing still off the centre of a tile: stuck on the way.
        int32 still = 0, longest = 0, px = u->PixelX(), py = u->PixelY(), tx = u->TileX(), ty = u->TileY();
        std::string where;
        auto arrived = [&] { return u->TileX() == x0 + 6 && u->TileY() == y0 && u->PixelX() == 9 && u->PixelY() == 18; };
        for (int i = 0; i < 800 && !arrived(); ++i) {
            b.Step();
            const bool same = u->TileX() == tx && u->TileY() == ty && u->PixelX() == px && u->PixelY() == py;
            still = same && !(px == 9 && py == 18) ? still + 1 : 0;
            if (still > longest) {
                longest = still;
                where = testing::PrintToString(std::vector<int32>{tx, ty, px, py});
            }
            tx = u->TileX();
            ty = u->TileY();
            px = u->PixelX();
            py = u->PixelY();
        }
        EXPECT_TRUE(arrived()) << "at " << u->TileX() << "," << u->TileY() << " pixel " << u->PixelX() << ","
                               << u->PixelY();
        EXPECT_FALSE(u->Moving());
        EXPECT_LT(longest, 40) << "it stood still at tile and pixel " << where;
    }
}

// The same walk of four tiles over grass and over hill, between water on
// both sides: each tile's kind gives the walker its speed through its type's
// terrain table, and the slower ground takes the longer time.
TEST(UnitWalk, SlowTerrainCostsTime) {
    BattleFixture b(Quiet9112());
    int32 x0 = 0, y0 = 0;
    Unit* u = AloneOnAFreeRow(b, 27, 2, 6, &x0, &y0, 1);
    ASSERT_TRUE(u);
    ++x0;
    for (int32 i = -1; i <= 5; ++i)
        for (int32 dy : {-1, 1}) b.view().ChangeTerrain(x0 + i, y0 + dy, mkdata::PlainTile(15));
    constexpr int32 kGrass = 4, kHill = 23;
    const int32 fast = u->GetTerrainSpeed(kGrass), slow = u->GetTerrainSpeed(kHill);
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, slow);
    auto walk = [&](int32 kind, int32 speed) {
        for (int32 i = 0; i <= 4; ++i) b.view().ChangeTerrain(x0 + i, y0, mkdata::PlainTile(kind));
        u->SetTilePos(x0, y0, 9, 18);
        u->SetPrimaryAction(UA_GUARD, -1, -1);
        b.Step(2);
        u->SetPrimaryAction(UA_MOVE_TO, x0 + 4, y0);
        int n = 0;
        for (; n < 1000 && !(u->TileX() == x0 + 4 && u->PixelX() == 9 && u->currentAction == UA_GUARD); ++n) {
            b.Step();
            EXPECT_EQ(u->TileY(), y0) << "tick " << n;
            EXPECT_EQ(u->terrain, kind) << "tick " << n;
            EXPECT_EQ(u->currMove, speed) << "tick " << n;
        }
        return n;
    };
    const int onGrass = walk(kGrass, fast), onHill = walk(kHill, slow);
    ASSERT_LT(onGrass, 1000);
    ASSERT_LT(onHill, 1000);
    EXPECT_GT(onHill, onGrass + 8);
}

// A path asked with the destination blocked (flag a) ends next to the
// destination, also when its first step cannot be entered and a second plan
// is made (with b, c and d cleared, a kept). A neutral salamander on a wind
// gate stands nowhere, so every first step is refused.
TEST(UnitWalk, TheSecondPlanKeepsTheDestinationBlocked) {
    BattleFixture b(Quiet9112());
    int32 x0 = 0, y0 = 0;
    Unit* u = AloneOnAFreeRow(b, 31, 1, 6, &x0, &y0, 1);
    ASSERT_TRUE(u);
    u->terrain = 57;
    ASSERT_FALSE(u->CanEnterTile(x0 + 1, y0, false));
    const int32 gx = x0 + 5, gy = y0;
    for (int i = 0; i < 12; ++i) {
        int8 path[UNIT_PATH_STEPS][2];
        int32 ex = -1, ey = -1;
        // Another request first, so that the one-entry cache gives nothing.
        u->FindPath(x0, y0 + 1, path, false, false, false, nullptr, nullptr, false);
        const int32 steps = u->FindPath(gx, gy, path, true, true, false, &ex, &ey, false);
        ASSERT_GT(steps, 0);
        EXPECT_FALSE(ex == gx && ey == gy) << "attempt " << i << ": the path ends on the destination";
    }
}

// A guard sent toward a cell of the structure it guards has no walk to make
// when it already stands next to the structure: it is in range of its
// order's target, and the walk is over at its first step.
TEST(UnitWalk, AGuardNextToItsStructureHasNoWalkToMake) {
    BattleOptions o;
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    MapSpace* lodge = b.map().FindSpaceByFunc(SF_ARBOR_LODGE, 2);
    ASSERT_TRUE(lodge && lodge->hitPoints > 0);
    int32 west = MAP_W, east = -1, top = MAP_H;
    for (uint32 i = 0; i < lodge->CellCount(); ++i) {
        west = std::min<int32>(west, lodge->Cell(i).x);
        east = std::max<int32>(east, lodge->Cell(i).x);
        top = std::min<int32>(top, lodge->Cell(i).y);
    }
    Unit* u = Place(b, 27, 2, west - 1, top);
    ASSERT_TRUE(u);
    ASSERT_EQ(u->TileX(), west - 1);
    ASSERT_EQ(u->TileY(), top);
    b.Step(2);
    u->SetPrimaryAction(UA_GUARD, east, top);
    u->SetPrimaryTarget(TARGET_SPACE, lodge, east, top);
    ASSERT_EQ(u->DistanceToTarget(lodge, TARGET_SPACE), 1);
    u->SetCurrentAction(UA_MOVE_TO, east, top);
    for (int i = 0; i < 40; ++i) {
        b.Step();
        EXPECT_EQ(u->TileX(), west - 1) << "tick " << i;
        EXPECT_EQ(u->TileY(), top) << "tick " << i;
    }
}

TEST(UnitWalk, TheSameBattleTwiceGivesTheSameHashesEveryTick) {
    auto run = [] {
        BattleFixture b(Scenario9112());
        b.Step(2);
        std::vector<uint64_t> hashes;
        // Every unit of the battle is sent across the map.
        UnitLib& lib = b.world().Units();
        int32 k = 0;
        for (int32 side = 0; side < 5; ++side) {
            List& l = lib.SideList(side);
            for (ListNode* n = l.FirstNode(); n; n = l.NextNode(), ++k)
                if (Unit* u = AFindObject<Unit>(grip(n->value))) u->SetPrimaryAction(UA_MOVE_TO, (k * 7) % 32, (k * 11) % 40);
        }
        for (int i = 0; i < 2000; ++i) {
            b.Step();
            hashes.push_back(b.Hash());
        }
        return hashes;
    };
    const std::vector<uint64_t> a = run(), c = run();
    ASSERT_EQ(a.size(), c.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], c[i]) << "tick " << i;
}

TEST(UnitWalk, BandTypesFormBandsOfFourAndFollowTheirLeader) {
    BattleFixture b(Scenario9112());
    b.Step(2);
    Unit* probe = Place(b, 21, 3, 0, 0);
    int32 x0 = 0, y0 = 0;
    ASSERT_TRUE(FreeRow(b, *probe, 6, &x0, &y0));
    b.world().Units().FreeUnit(probe->OwnGrip());
    std::vector<Unit*> wolves;
    for (int32 i = 0; i < 5; ++i) {
        Unit* u = Place(b, 21, 3, x0 + i, y0);
        ASSERT_TRUE(u);
        u->FindALeader();
        wolves.push_back(u);
    }
    EXPECT_TRUE(wolves[0]->leaderFlag);
    for (int32 i = 1; i <= 3; ++i) {
        EXPECT_TRUE(wolves[i]->isFollower);
        EXPECT_EQ(wolves[i]->leaderSerial, wolves[0]->serialNum);
    }
    EXPECT_TRUE(wolves[4]->leaderFlag);
    EXPECT_FALSE(wolves[4]->isFollower);
    EXPECT_EQ(AFindObject<List>(wolves[0]->followers)->Count(), 3);

    // The leader's order goes to its band, each follower a little later.
    const uint32 now = b.Tick();
    wolves[0]->SetPrimaryAction(UA_MOVE_TO, x0 + 2, y0 + 1);
    for (int32 i = 1; i <= 3; ++i) {
        EXPECT_EQ(wolves[i]->primaryAction, UA_MOVE_TO);
        EXPECT_EQ(wolves[i]->targetX, x0 + 2);
        EXPECT_EQ(wolves[i]->targetY, y0 + 1);
        EXPECT_LT(wolves[i]->nextActTick, now + 40);
    }
    // A follower gone from the battle is dropped at the next order; the
    // leader has room again.
    b.world().Units().FreeUnit(wolves[3]->OwnGrip());
    wolves[0]->SetPrimaryAction(UA_MOVE_TO, x0, y0);
    EXPECT_EQ(AFindObject<List>(wolves[0]->followers)->Count(), 2);
}

// The half of the test below that runs in a fresh process.
TEST(UnitWalkChild, GoesOnFromTheSave) {
    FreshRestore::Child([](BattleFixture& b) { FreshRestore::Report(HashLines(b, 200)); });
}

TEST(UnitWalk, ABattleSavedInTheMiddleOfAWalkGoesOnAlikeInAFreshProcess) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(Scenario9112()));
    b.Step(2);
    UnitLib& lib = b.world().Units();
    int32 k = 0;
    for (int32 side = 0; side < 5; ++side) {
        List& l = lib.SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode(), ++k)
            if (Unit* u = AFindObject<Unit>(grip(n->value))) u->SetPrimaryAction(UA_MOVE_TO, (k * 5) % 32, (k * 13) % 40);
    }
    b.Step(30);
    ASSERT_TRUE(fresh.Save(b));
    const std::string hashes = HashLines(b, 200);
    ASSERT_TRUE(fresh.RunChild("UnitWalkChild.GoesOnFromTheSave"));
    EXPECT_TRUE(SameLines(hashes, fresh.Reported()));
}

TEST(UnitAnimation, EachStateShowsItsPictureMirrorAndRate) {
    BattleFixture b(Scenario9112());
    b.Step(2);
    Unit* u = Place(b, 5, 2, 0, 0);
    ASSERT_TRUE(u);
    struct Case {
        int32 state, facing, speed, offset;
        bool mirror;
        int32 rate, recorded;
    };
    const Case cases[] = {
        {2, 6, 3, 2, true, 3, 2},    // walk west: east mirrored, the speed's delay
        {2, 1, 9, 1, false, 4, 2},   // a speed off the table plays at 4
        {2, 0, 0, 0, false, 0, 2},   // speed 0 holds a cel
        {3, 7, 3, 11, true, 3, 3},   // act south-west
        {4, 5, 3, 43, true, 3, 3},   // second act north-west reads as act
        {5, 4, 3, 26, true, 3, 5},   // hurt north: the north-east view mirrored
        {5, 1, 3, 25, false, 3, 5},  // hurt south-east
        {6, 2, 3, 30, false, 3, 6},  // die
        {7, 2, 3, 20, false, 2, 1},  // the stance of another type: stand at 2, read as stand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " facing " << c.facing);
        u->currMove = c.speed;
        u->RunAnimation(c.state, 3, 1, c.facing, 1, 1);
        EXPECT_EQ(u->Scrim().resNumber, u->animBase + c.offset);
        EXPECT_EQ(u->Scrim().TestFlag(SCRIM_MIRROR), c.mirror);
        EXPECT_EQ(u->Rate(), c.rate);
        EXPECT_EQ(u->StepFacing(), c.recorded);
        EXPECT_EQ(u->StepCount(), 0);
    }
    // State 0 with restart leaves the queue empty; a state above 9 queues
    // nothing.
    u->RunAnimation(0, 3, 0, 0, 1, 1);
    EXPECT_EQ(u->StepCount(), 0);
    u->RunAnimation(12, 3, 0, 0, 0, 1);
    EXPECT_EQ(u->StepCount(), 0);
    // Steps without restart wait behind the playing one; a fourth is
    // refused and the three queued stay as they were.
    u->RunAnimation(3, 3, 0, 2, 1, 1);
    const int32 playing = u->Scrim().resNumber;
    for (int32 f : {0, 1, 2, 3}) u->RunAnimation(5, 3, 0, f, 0, 1);
    EXPECT_EQ(u->Scrim().resNumber, playing);
    ASSERT_EQ(u->StepCount(), 3);
    EXPECT_EQ(u->Step(0).resource, u->animBase + 25);
    EXPECT_EQ(u->Step(1).resource, u->animBase + 25);
    EXPECT_EQ(u->Step(2).resource, u->animBase + 26);
}

namespace {

// A cell of a standing structure (a flyer may hover there, a walker may
// not) with a cell within 2 that a grey acolyte can enter.
bool StructureCellNearGround(BattleFixture& b, Unit& acolyte, int32* ox, int32* oy) {
    for (int32 y = 2; y < MAP_H - 2; ++y)
        for (int32 x = 2; x < MAP_W - 2; ++x) {
            const MapSpace* s = b.map().GetSpace(x, y);
            if (!s || s->hitPoints <= 0 || b.world().Units().GetUnitAt(x, y)) continue;
            for (int32 dy = -2; dy <= 2; ++dy)
                for (int32 dx = -2; dx <= 2; ++dx)
                    if (acolyte.CanEnterTile(x + dx, y + dy, true)) {
                        *ox = x;
                        *oy = y;
                        return true;
                    }
        }
    return false;
}

}  // namespace

// A unit raised for one target turns back into a grey acolyte when the
// target is gone: where it hovers when an acolyte may stand there, else on
// the first free cell within 2; it is then told to stand there.
TEST(UnitDecisions, ARaisedUnitWhoseTargetIsGoneTurnsBackIntoAnAcolyte) {
    for (const bool overStructure : {false, true}) {
        SCOPED_TRACE(overStructure ? "over a structure" : "on open ground");
        BattleFixture b(Scenario9112());
        b.Step(2);
        Unit* probe = Place(b, 1, 2, 0, 0);
        ASSERT_TRUE(probe);
        int32 x0 = 0, y0 = 0;
        if (overStructure)
            ASSERT_TRUE(StructureCellNearGround(b, *probe, &x0, &y0));
        else
            ASSERT_TRUE(FreeRow(b, *probe, 3, &x0, &y0));
        // The target stands next to it, so that it strikes without moving.
        int32 ex = -1, ey = -1;
        for (int32 f = 0; f < 8 && ex < 0; ++f) {
            int32 dx = 0, dy = 0;
            Unit::FacingOffset(f, &dx, &dy);
            if (probe->CanEnterTile(x0 + dx, y0 + dy, true)) {
                ex = x0 + dx;
                ey = y0 + dy;
            }
        }
        ASSERT_GE(ex, 0);
        b.world().Units().FreeUnit(probe->OwnGrip());
        Unit* enemy = Place(b, 5, 4, ex, ey);
        Unit* avenger = Place(b, 7, 2, x0, y0);
        ASSERT_TRUE(enemy && avenger);
        avenger->SetPrimaryAction(UA_ATTACK, ex, ey);
        ASSERT_EQ(avenger->primaryAction, UA_ATTACK);
        b.Step(2);
        ASSERT_EQ(avenger->TileX(), x0);
        b.world().Units().FreeUnit(enemy->OwnGrip());
        for (int i = 0; i < 60 && avenger->type == 7; ++i) b.Step();
        ASSERT_EQ(avenger->type, 1);
        EXPECT_EQ(avenger->moveClass, uint8(MoveClass::W));
        EXPECT_FALSE(avenger->uncontrollable);
        EXPECT_TRUE(avenger->CanEnterTile(avenger->TileX(), avenger->TileY(), true));
        if (overStructure) {
            EXPECT_FALSE(avenger->TileX() == x0 && avenger->TileY() == y0);
            EXPECT_LE(avenger->DistanceTo(x0, y0), 2);
        } else {
            EXPECT_EQ(avenger->TileX(), x0);
            EXPECT_EQ(avenger->TileY(), y0);
        }
        EXPECT_EQ(b.world().Units().GetUnitAt(avenger->TileX(), avenger->TileY()), avenger);
        // Its order: stand where it is.
        EXPECT_EQ(avenger->primaryAction, UA_MOVE_TO);
        EXPECT_EQ(avenger->targetX, avenger->TileX());
        EXPECT_EQ(avenger->targetY, avenger->TileY());
    }
}

// The titan and the mud golem never stand still: a finished guard step
// sends them one tile on (the golem's guard also sends it far now and then);
// the petrifier goes looking for rock or a structure to lurk by.
TEST(UnitDecisions, StrollersWanderAndThePetrifierLooksForRock) {
    struct Case {
        int32 type;
        bool stroll;
    } const cases[] = {{17, true}, {25, true}, {13, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        BattleFixture b(Quiet9112());
        int32 x0 = 0, y0 = 0;
        Unit* u = AloneOnAFreeRow(b, c.type, 3, 4, &x0, &y0);
        ASSERT_TRUE(u);
        u->SetTilePos(x0 + 2, y0 + (c.type == 17 ? 1 : 0), 9, 18);
        u->SetPrimaryAction(UA_GUARD, -1, -1);
        int32 orders = 0, strolls = 0, lastX = u->targetX, lastY = u->targetY;
        const int32 startX = u->TileX(), startY = u->TileY();
        for (int i = 0; i < 600; ++i) {
            b.Step();
            if (u->primaryAction != UA_MOVE_TO || (u->targetX == lastX && u->targetY == lastY)) continue;
            lastX = u->targetX;
            lastY = u->targetY;
            ++orders;
            if (c.stroll) {
                if (u->DistanceTo(lastX, lastY) <= 1) ++strolls;
            } else {
                const int32 kind = b.map().GetTerrainType(lastX, lastY);
                const MapSpace* s = b.map().GetSpace(lastX, lastY);
                EXPECT_TRUE(kind == 13 || kind == 10 || (s && s->hitPoints > 0)) << "kind " << kind;
            }
        }
        EXPECT_GE(orders, 1);
        if (c.stroll) {
            // The golem's own guard sends it far first.
            if (c.type == 17) {
                EXPECT_GE(strolls, 1) << "no stroll of one tile";
            }
            EXPECT_TRUE(u->TileX() != startX || u->TileY() != startY) << "it walked off";
        }
    }
}

// A brigand that arrives near an item goes for it.
TEST(UnitDecisions, ABrigandArrivingNearAnItemGoesForIt) {
    BattleFixture b(Quiet9112());
    int32 x0 = 0, y0 = 0;
    Unit* u = AloneOnAFreeRow(b, 3, 3, 7, &x0, &y0);
    ASSERT_TRUE(u);
    ASSERT_EQ(b.world().Items().GetItem(x0 + 7, y0), nullptr);
    b.world().Items().PlaceItem(x0 + 7, y0, 1, 0, false);
    ASSERT_NE(b.world().Items().GetItem(x0 + 7, y0), nullptr);
    b.Step(2);
    u->SetPrimaryAction(UA_MOVE_TO, x0 + 5, y0);
    bool wentForIt = false;
    for (int i = 0; i < 600 && !wentForIt; ++i) {
        b.Step();
        wentForIt = u->primaryAction == UA_MOVE_TO && u->targetX == x0 + 7 && u->targetY == y0;
    }
    EXPECT_TRUE(wentForIt);
}

// After a restore the battle's path finder is ready before any unit asks.
TEST(UnitWalk, TheRestoreSetsUpThePathFinder) {
    BattleFixture b(Scenario9112());
    b.Step(2);
    ASSERT_TRUE(b.Save(1));
    b.Restore(1);
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
    EXPECT_EQ(b.world().GetPather().Width(), MAP_W);
    EXPECT_EQ(b.world().GetPather().Height(), MAP_H);
    EXPECT_EQ(b.world().GetPather().MaxSteps(), UNIT_PATH_STEPS);
}
