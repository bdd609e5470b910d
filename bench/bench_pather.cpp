// The path finder on the 32 x 40 battle map: a path of about 40 steps from
// the south-west corner to the north-east across the sample scenario 9110
// (the river crossed at its bridge), and a long detour of about 80 steps
// round a wall across open ground.
#include <benchmark/benchmark.h>

#include <vector>

#include "PATHER.HPP"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

namespace {

// Preferences as a unit would give them: open ground best, impassable
// terrain and standing buildings 0.
std::vector<int8> MapPreferences() {
    const mkdata::ScenarioMap m = mkdata::MakeScenarioMap(9110);
    std::vector<int8> pref;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x) {
            const int32 move = mkdata::TerrainKind(mkdata::TerrainTileKind(m.TileAt(x, y))).move;
            const int16 s = m.SpaceAt(x, y);
            const bool standing = s && m.records[size_t(s)].maxHitPoints > 0;
            pref.push_back(move >= 8 || standing ? 0 : int8(10 - move));
        }
    return pref;
}

void Run(benchmark::State& state, const std::vector<int8>& pref, int sx, int sy, int gx, int gy) {
    Pather p;
    p.Setup(32, 40, 40);
    uint8 out[81];
    int32 steps = 0;
    for (auto _ : state) {
        steps = p.FindPath(pref.data(), sx, sy, gx, gy, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["steps"] = double(steps);
}

void BM_PathAcrossTheBuiltMap(benchmark::State& state) {
    static const std::vector<int8> pref = MapPreferences();
    Run(state, pref, 1, 39, 30, 0);
}
BENCHMARK(BM_PathAcrossTheBuiltMap);

void BM_PathRoundAWall(benchmark::State& state) {
    std::vector<int8> pref(32 * 40, 1);
    for (int x = 2; x < 32; ++x) pref[size_t(20 * 32 + x)] = 0;
    Run(state, pref, 30, 39, 30, 0);
}
BENCHMARK(BM_PathRoundAWall);

}  // namespace
