// The battle's hot paths on the running game (the program's own start-up on
// the sample data beside the build, SDL's dummy drivers, a clock that moves
// only by the program's own sleeps, so no pass waits for real time):
//   - a whole pass of the main loop with a battle on a busy screen: the
//     world's cycle with the view's cycle of every map object, the screen
//     composed and presented;
//   - the view scrolled by one tile: the canvas moved in memory, the strip
//     drawn, the objects placed again;
//   - a full action pool applied: 40 orders for each of the five sides, each
//     a unit looked up and given its order;
//   - the positioned pool sounds re-panned after a scroll (eight loops);
//   - one cycle of the computer opponent for a side of 60 units (the scan,
//     the quotas, the goal list, the help requests and the passes) against
//     a side of 20.
// The busy screen: no fog, a fire on every cell of the view that burns,
// the flags and the vent, and a looping mark on each of the other cells.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AI.HPP"
#include "EVENTMGR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "TCLOCK.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_bench.hpp"
#include "os_linux.hpp"

namespace {

class Battle {
    vrhbench::BenchGame game_{{"9111", "-NOFOG"}};  // the open field

public:
    Battle() {
        World* w = CurrentWorld();
        ViewPort& v = w->View();
        // The forest in the west with the fields and the river below it.
        v.SetOrigin(0, 8, false);
        for (int y = v.OriginY() + 1; y <= v.OriginY() + 8; ++y)
            for (int x = v.OriginX() + 1; x <= v.OriginX() + 12; ++x) {
                if (w->GetMap().IsFlammable(x, y) && w->GetMap().GetTerrainType(x, y) == 1) {
                    v.NewTerrainUnit(EFFECT_FIRE, x, y);
                } else {
                    const grip g = v.NewAni(RES_ANIM, 8998, 1, LAYER_MARKS, true, true, 2, x, y, true, 9, 18);
                    v.UpdateAniVisibility(g);
                }
            }
        MainPass();
    }
};

void BM_BattlePassOnABusyScreen(benchmark::State& state) {
    Battle battle;
    ViewPort& v = CurrentWorld()->View();
    int32 shown = 0;
    for (ListNode* n = v.ScreenAnims().FirstNode(); n; n = v.ScreenAnims().NextNode()) ++shown;
    for (auto _ : state)
        if (!MainPass()) state.SkipWithError("the program quit");
    state.counters["objects shown"] = shown;
}
BENCHMARK(BM_BattlePassOnABusyScreen)->Unit(benchmark::kMicrosecond);

void BM_ScrollByOneTile(benchmark::State& state) {
    Battle battle;
    ViewPort& v = CurrentWorld()->View();
    const int32 x = v.OriginX() + 1, y = v.OriginY();
    int32 step = 1;
    for (auto _ : state) {
        v.SetOriginNow(x + step, y);
        step = -step;
    }
}
BENCHMARK(BM_ScrollByOneTile)->Unit(benchmark::kMicrosecond);

void BM_ApplyAFullActionPool(benchmark::State& state) {
    Battle battle;
    World& w = *CurrentWorld();
    std::vector<grip> units;
    for (int32 side = 0; side < SIDES; ++side)
        for (int32 i = 0; i < POOL_ACTIONS; ++i)
            units.push_back(w.Units().CreateUnit(1, side, (side * 6 + i) % MAP_W, (side * 6 + i) / MAP_W + 20, 0,
                                                 UA_GUARD));
    for (auto _ : state) {
        ActionPool& p = w.ProcessingPool();
        for (int32 side = 0; side < SIDES; ++side) {
            p.count[side] = POOL_ACTIONS;
            for (int32 i = 0; i < POOL_ACTIONS; ++i) {
                p.tile[side][i] = {i % MAP_W, 5};
                p.code[side][i] = UA_MOVE_TO;
                p.value[side][i] = 0;
                p.unit[side][i] = units[size_t(side * POOL_ACTIONS + i)];
            }
        }
        w.ProcessActions();
    }
    state.counters["actions"] = SIDES * POOL_ACTIONS;
}
BENCHMARK(BM_ApplyAFullActionPool)->Unit(benchmark::kMicrosecond);

void BM_RepanEightLoopingSounds(benchmark::State& state) {
    Battle battle;
    World& w = *CurrentWorld();
    for (int i = 0; i < 8; ++i) w.LaunchSound(7290, 2 + 3 * i, 20, true, 100);
    for (auto _ : state) w.RepanSounds();
}
BENCHMARK(BM_RepanEightLoopingSounds)->Unit(benchmark::kMicrosecond);

void BM_ComputerOpponentCycle(benchmark::State& state) {
    Battle battle;
    World& w = *CurrentWorld();
    AI& ai = w.GetAI();
    std::vector<Unit*> own;
    for (int32 i = 0; i < int32(state.range(0)); ++i) {
        const int32 type = i % 3 == 0 ? 1 : i % 3 == 1 ? 27 : 22;
        if (grip g = w.Units().CreateUnit(type, 4, i % MAP_W, 10 + i / MAP_W * 2, 0, UA_GUARD))
            own.push_back(AObject<Unit>(g));
    }
    std::vector<Unit*> enemies;
    for (int32 i = 0; i < 20; ++i)
        if (grip g = w.Units().CreateUnit(i % 2 ? 1 : 27, 2, i, 30, 0, UA_GUARD)) enemies.push_back(AObject<Unit>(g));
    for (auto _ : state) {
        state.PauseTiming();
        for (Unit* u : own) {
            u->currentAction = u->primaryAction = UA_GUARD;
            u->targetWasInRange = 1;
            u->aiMission = 0;
            u->aiMissionData = 0;
        }
        for (size_t i = 0; i < enemies.size() && i < 10; ++i)
            ai.AddHelpRequest(4, 2, own[i]->serialNum, 2, enemies[i]->serialNum);
        ai.nextCycle[4] = 1;
        state.ResumeTiming();
        ai.Cycle(4);
    }
    state.counters["units"] = double(own.size());
}
BENCHMARK(BM_ComputerOpponentCycle)->Arg(60)->Arg(80)->Unit(benchmark::kMicrosecond);

// The resource manager's look-up of a loaded resource in the running battle,
// each loaded resource in turn (sprites, sounds and texts ask for theirs by
// type and number many times a tick), and of one that is not loaded.
void BM_FindLoadedResource(benchmark::State& state) {
    Battle battle;
    std::vector<std::pair<uint8, int32>> keys;
    for (uint16 i = 1; i <= gResMgr->LoadedCount(); ++i) {
        const Resource* r = AObject<Resource>(gResMgr->LoadedAt(i));
        keys.emplace_back(r->Type(), r->Number());
    }
    if (!state.range(0)) keys = {{RES_CEL, 65000}};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gResMgr->Find(keys[i].first, keys[i].second, false));
        if (++i == keys.size()) i = 0;
    }
    state.counters["loaded"] = gResMgr->LoadedCount();
}
// 1: each loaded resource in turn; 0: one that is not loaded.
BENCHMARK(BM_FindLoadedResource)->Arg(1)->Arg(0);

// The battle at its normal pace, in real time: the machine's own clock and
// sleeps, the pacer's 50 ms grid, the dummy drivers. Each iteration is one
// pass of the main loop; "core %" is the processor time the whole process
// (the audio thread with it) took over the time that went by.
double ProcessSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_PacedBattleLoad(benchmark::State& state) {
    vrhbench::BenchGame game({"9111"}, 4242, true);  // the open field
    for (int i = 0; i < 5; ++i) MainPass();  // the first presents and sounds
    const double cpu0 = ProcessSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!MainPass()) state.SkipWithError("the program quit");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["core %"] = 100.0 * (ProcessSeconds() - cpu0) / wall;
    state.counters["ticks/s"] = double(state.iterations()) / wall;
}
BENCHMARK(BM_PacedBattleLoad)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
