// The preference grid a unit hands the path finder (Unit::PathGrid), pinned
// on the running battle of scenario 9112 (units of every side, the computer
// opponent playing): the grids of every unit asking, as itself and dressed
// up as each side, each type with rules of its own, each move class and with
// other values, for every combination of the request's flags, are folded
// into one hash. The figure was taken from the grid builder before it was
// made faster: a change of any value any of these grids holds changes it.
// The terrain's part of a grid, which the builder keeps from one request to
// the next, follows a changed tile and a changed unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

std::uint64_t Fold(std::uint64_t h, const int8* grid) {
    for (int32 i = 0; i < MAP_CELLS; ++i) h = (h ^ uint8(grid[i])) * 1099511628211ull;
    return h;
}

std::vector<Unit*> AllUnits(BattleFixture& b) {
    std::vector<Unit*> all;
    UnitLib& lib = b.world().Units();
    for (int32 s = 0; s < 5; ++s)
        for (uint32 g = lib.SideList(s).First(); g; g = lib.SideList(s).Next())
            if (Unit* u = AFindObject<Unit>(grip(g))) all.push_back(u);
    return all;
}

// Every unit's grids toward a few goals (its own target, a far corner, a
// cell next to it, the cell of another unit) with all 16 flag combinations,
// as itself and with one of its values changed at a time (put back after).
std::uint64_t GridsOf(BattleFixture& b, std::uint64_t h) {
    const std::vector<Unit*> all = AllUnits(b);
    int8 grid[MAP_CELLS];
    for (size_t i = 0; i < all.size(); ++i) {
        Unit& u = *all[i];
        const Unit& other = *all[(i * 7 + 3) % all.size()];
        const int32 goals[4][2] = {
            {u.targetX, u.targetY}, {MAP_W - 1, MAP_H - 1}, {u.TileX() + 1, u.TileY()}, {other.TileX(), other.TileY()}};
        auto all16 = [&] {
            for (const auto& g : goals)
                for (int f = 0; f < 16; ++f) {
                    EXPECT_TRUE(u.PathGrid(g[0], g[1], f & 1, f & 2, f & 4, f & 8, grid));
                    h = Fold(h, grid);
                }
        };
        all16();
        auto dressed = [&](auto& field, auto value) {
            const auto kept = field;
            field = value;
            all16();
            field = kept;
        };
        for (int32 side = 0; side < 5; ++side) dressed(u.side, side);
        for (uint8 type : {uint8(7), uint8(10), uint8(13), uint8(18), uint8(24), uint8(26), uint8(29), uint8(33)})
            dressed(u.type, type);
        for (uint8 mc = 0; mc < 4; ++mc) dressed(u.moveClass, mc);
        dressed(u.attack, 0);
        dressed(u.attack, 40);
        dressed(u.defence, 30);
        dressed(u.hitPoints, 1);
        dressed(u.carriedItem, uint8(3));
        dressed(u.carriedItem, uint8(17));
    }
    return h;
}

}  // namespace

TEST(PathGrid, TheGridsOfTheRunningBattleKeepTheirValues) {
    BattleOptions o;
    o.scenario = 9112;
    BattleFixture b(o);
    std::uint64_t h = 14695981039346656037ull;
    for (int round = 0; round < 4; ++round) {
        b.Step(round == 0 ? 2 : 40);
        h = GridsOf(b, h);
    }
    // The units asked about in the states the grid treats apart: leaving,
    // dying, building, moving.
    const std::vector<Unit*> all = AllUnits(b);
    for (size_t i = 0; i < all.size(); ++i) {
        constexpr uint8 kStates[] = {UA_DISBAND, UA_DIE, UA_BUILD, UA_MOVE_TO, UA_GUARD};
        all[i]->primaryAction = kStates[i % 5];
        all[i]->currentAction = kStates[(i + 2) % 5];
    }
    h = GridsOf(b, h);
    EXPECT_EQ(h, 15568369461193198393u) << "grid hash " << h;
}

// Every cell without a unit or a structure (and not the goal) is worth the
// unit's speed on its kind, clamped to 0..127, and a walker keeps off kind 49:
// after a tile of the map is changed, after the unit takes another move
// class or an item that lets it cross two kinds, and back.
TEST(PathGrid, TheTerrainsValuesFollowTheMapAndTheUnit) {
    BattleOptions o;
    o.scenario = 9112;
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    Map& map = b.map();
    UnitLib& lib = b.world().Units();
    Unit* u = nullptr;
    for (int32 s = 0; s < 5 && !u; ++s)
        if (lib.SideCount(s) > 0) u = AFindObject<Unit>(grip(lib.SideList(s).First()));
    ASSERT_TRUE(u);
    const int32 gx = u->TileX() > 0 ? 0 : MAP_W - 1, gy = 0;
    auto expectTerrain = [&](const char* what) {
        int8 grid[MAP_CELLS];
        ASSERT_TRUE(u->PathGrid(gx, gy, false, true, false, false, grid));
        int32 checked = 0;
        for (int32 y = 0; y < MAP_H; ++y)
            for (int32 x = 0; x < MAP_W; ++x) {
                if (lib.GetUnitGripAt(x, y) || map.GetSpaceNumber(x, y) > 0 || (x == gx && y == gy)) continue;
                const int32 k = map.GetTerrainType(x, y);
                const int32 want = MoveClass(u->moveClass) == MoveClass::W && k == 49 ? 0 : std::clamp(u->GetTerrainSpeed(k), 0, 127);
                ASSERT_EQ(grid[y * MAP_W + x], want) << what << ": cell " << x << "," << y << " kind " << k;
                ++checked;
            }
        EXPECT_GT(checked, MAP_CELLS / 2) << what;
    };
    expectTerrain("as it is");
    // Tiles of other kinds laid over a row without units or structures.
    int32 row = -1;
    for (int32 y = 0; y < MAP_H && row < 0; ++y) {
        bool clear = y != gy;
        for (int32 x = 0; x < MAP_W && clear; ++x) clear = !lib.GetUnitGripAt(x, y) && map.GetSpaceNumber(x, y) <= 0;
        if (clear) row = y;
    }
    ASSERT_GE(row, 0);
    std::vector<int32> kept;
    for (int32 x = 0; x < MAP_W; ++x) kept.push_back(map.GetTile(x, row));
    for (int32 x = 0; x < MAP_W; ++x) map.SetTile(map.GetTile((x * 5 + 3) % MAP_W, (row + 7 + x) % MAP_H), x, row);
    expectTerrain("tiles changed");
    const uint8 moveClass = u->moveClass;
    for (uint8 mc = 0; mc < 4; ++mc) {
        u->moveClass = mc;
        expectTerrain("another move class");
    }
    u->moveClass = moveClass;
    for (uint8 item : {uint8(3), uint8(6), uint8(14), uint8(17), uint8(0)}) {
        u->carriedItem = item;
        expectTerrain("another item");
    }
    for (int32 x = 0; x < MAP_W; ++x) map.SetTile(kept[x], x, row);
    expectTerrain("tiles back");
}
