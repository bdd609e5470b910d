// The show-off demonstration, computer against computer, as fast as the
// machine runs it: the program's own start-up on the sample data beside the
// build, SDL's dummy drivers, a clock that moves only by the program's own
// sleeps (no pacing to real time), seed 4242. Measured over the first 3000
// ticks of the battle (the demonstration ends itself at 3600):
//   - a whole pass of the main loop, the screen composed and presented;
//   - the battle's tick without drawing: the clock moved one tick, the
//     action pools, the contexts' cycle (the world, the opponent, the
//     units), the pools swapped; nothing composed or presented.
// "ticks/s" is the rate; "peak MB" the process's peak resident memory
// (VmHWM) at the end, the game with its data and the benchmark library.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "WORLD.HPP"
#include "battle_bench.hpp"
#include "os_linux.hpp"

namespace {

constexpr int kTicks = 3000;

double PeakMegabytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

// Computer against computer from the start.
class ShowOff {
    vrhbench::BenchGame game_{{"-SHOWOFF", "-NOINTRO"}};
};

void BM_ShowOffWithDrawing(benchmark::State& state) {
    ShowOff run;
    for (auto _ : state)
        if (!MainPass() || !CurrentWorld()) state.SkipWithError("the battle ended");
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak MB"] = PeakMegabytes();
}
BENCHMARK(BM_ShowOffWithDrawing)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

void BM_ShowOffWithoutDrawing(benchmark::State& state) {
    ShowOff run;
    TClock& clock = gEventMgr->GameClock();
    for (auto _ : state) {
        World* w = CurrentWorld();
        if (!w) {
            state.SkipWithError("the battle ended");
            break;
        }
        clock.SetTicks(clock.GetTicks() + 1);
        w->ProcessActions();
        gContextMgr->Cycle();
        if (World* after = CurrentWorld()) after->SwapPools();
    }
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak MB"] = PeakMegabytes();
}
BENCHMARK(BM_ShowOffWithoutDrawing)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
