// The battle's cost against its crowd: the open field 9111 without fog, with n
// more units placed by the scenario's own unit lines (the scenario writer's
// "#UNITS" section, read by the battle's set-up), half of them of side 2 in
// the south and half of side 4 in the north, each group scattered about its
// cell; then every unit is ordered across the map to the cell mirrored in
// the middle row, so the two crowds pass each other at the river and its
// bridge. Measured: the battle's tick without drawing (the clock moved one
// tick, the action pools, the contexts' cycle with the world, the computer
// opponent and every unit, the pools swapped) over the first 400 ticks of
// the march, from the program's own start-up on the sample data with SDL's
// dummy drivers and a clock that moves only by the program's own sleeps.
//
// "units" is the number of units on the map after the set-up, "added" how
// many of them the crowd's lines placed (363 fill the serial table's 399
// numbers beside the scenario's own structures), "hash" the low half of the
// battle-state hash after the last tick.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "TCLOCK.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDSCN.HPP"
#include "battle_bench.hpp"
#include "mkdata_scenario.hpp"

namespace {

constexpr int kTicks = 400;

int32 UnitCount(World& w) {
    int32 n = 0;
    for (int32 side = 0; side < SIDES; ++side) n += w.Units().SideCount(side);
    return n;
}

// Groups of up to 20 units a line along a row of the side's half.
void PlaceCrowd(World& w, int n) {
    mkdata::ScenarioText t;
    std::vector<mkdata::ScenarioText::PlacedUnit> lines;
    static const char* const kNames[] = {"SWORDSMAN", "ARCHER", "GREY_ACOLYTE", "SLINGER"};
    for (int side : {2, 4}) {
        int left = side == 2 ? n - n / 2 : n / 2;
        for (int group = 0; left > 0; ++group) {
            const int count = std::min(left, 20);
            const int x = 3 + (group % 5) * 6;
            const int y = side == 2 ? 33 - (group / 5) * 3 : 6 + (group / 5) * 3;
            lines.push_back({kNames[group % 4], mkdata::ScenarioText::UnitSideDigit(side),
                             std::to_string(x) + "," + std::to_string(y), count});
            left -= count;
        }
    }
    t.Units(lines);
    const std::vector<uint8> bytes = t.Bytes();
    w.SetupRandUnits(ScenarioLines::FromBytes(bytes.data(), bytes.size()));
}

void OrderAcross(World& w) {
    for (int32 side = 0; side < SIDES; ++side) {
        List& units = w.Units().SideList(side);
        for (int i = 1; i <= units.Count(); ++i)
            if (Unit* u = AFindObject<Unit>(grip(units.GetValue(i))))
                u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), MAP_H - 1 - u->TileY());
    }
}

void Tick() {
    TClock& clock = gEventMgr->GameClock();
    World* w = CurrentWorld();
    clock.SetTicks(clock.GetTicks() + 1);
    w->ProcessActions();
    gContextMgr->Cycle();
    if (World* after = CurrentWorld()) after->SwapPools();
}

void BM_BattleTickWithUnits(benchmark::State& state) {
    vrhbench::BenchGame game({"9111", "-NOFOG"});
    World& w = *CurrentWorld();
    const int32 before = UnitCount(w);
    if (state.range(0) > 0) PlaceCrowd(w, int(state.range(0)));
    OrderAcross(w);
    const int32 units = UnitCount(w);
    for (auto _ : state) {
        if (!CurrentWorld()) {
            state.SkipWithError("the battle ended");
            break;
        }
        Tick();
    }
    state.counters["units"] = units;
    state.counters["added"] = units - before;
    // The battle's course is the work measured: the low half of its state
    // hash after the run shows that a change to the tick kept it.
    if (World* after = CurrentWorld()) state.counters["hash"] = double(uint32(after->StateHash()));
}
BENCHMARK(BM_BattleTickWithUnits)
    ->Arg(0)
    ->Arg(20)
    ->Arg(80)
    ->Arg(200)
    ->Arg(363)
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
