// The units' hot paths on the running game (the program's own start-up on the
// sample data beside the build, SDL's dummy drivers, a clock that moves only
// by the program's own sleeps, so no pass waits for real time):
//   - the skirmish of scenario 9114 played to its end, a whole pass of the
//     main loop a tick (the units' decisions, blows, missiles and deaths, the
//     view's cycle, the screen composed and presented): ticks a second;
//   - one tick of 80 units walking across the map and deciding their next
//     steps (their own cycles only, the game clock one tick on).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EVENTMGR.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_bench.hpp"
#include "os_linux.hpp"

namespace {

class Battle {
    vrhbench::BenchGame game_;

public:
    explicit Battle(const char* scenario) : game_({scenario, "-NOFOG"}) { MainPass(); }
};

void BM_SkirmishPlayedOut(benchmark::State& state) {
    int64_t ticks = 0;
    int32 decided = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Battle battle("9114");
            state.ResumeTiming();
            World* w = CurrentWorld();
            for (int i = 0; i < 20000 && w && w->Winner() == 0; ++i) {
                if (!MainPass()) break;
                ++ticks;
                w = CurrentWorld();
            }
            decided += w && w->Winner() != 0 ? 1 : 0;
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
    state.counters["ticks per second"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["decided"] = decided;
}
BENCHMARK(BM_SkirmishPlayedOut)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EightyUnitsWalkAndDecide(benchmark::State& state) {
    Battle battle("9111");  // the open field
    World& w = *CurrentWorld();
    std::vector<Unit*> units;
    // A crowd of 80 of one side on the open ground south of the river, each
    // sent across it again whenever it arrives.
    for (int32 i = 0; i < 80; ++i) {
        const grip g = w.Units().CreateUnit(27, 2, 2 + (i % 20) + (i % 20 >= 13 ? 1 : 0), 23 + i / 20 * 3, 0,
                                            UA_GUARD);
        if (Unit* u = g ? AFindObject<Unit>(g) : nullptr) units.push_back(u);
    }
    TClock& clock = gEventMgr->GameClock();
    uint32 k = 0;
    auto send = [&](Unit* u) { u->SetPrimaryAction(UA_MOVE_TO, int32((k * 7) % 30) + 1, int32(22 + (k * 5) % 16)), ++k; };
    for (Unit* u : units) send(u);
    int64_t steps = 0;
    for (auto _ : state) {
        clock.SetTicks(clock.GetTicks() + 1);
        for (Unit* u : units) u->Cycle(0);
        state.PauseTiming();
        for (Unit* u : units)
            if (u->currentAction == UA_GUARD || u->currentAction == UA_NOTHING) send(u);
        for (Unit* u : units) steps += u->currentAction == UA_MOVE_TO ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["units"] = double(units.size());
    state.counters["walking"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EightyUnitsWalkAndDecide)->Unit(benchmark::kMicrosecond);

}  // namespace
