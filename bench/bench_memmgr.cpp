// Hot paths of the memory manager: allocation and release, dereference,
// address lookups, and engine objects through the class-level operators.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "MEMMGR.HPP"

namespace {

struct Obj : GripStorage {
    int32 fields[12];
};

// Keeps `count` grips alive for the length of a benchmark.
struct Live {
    std::vector<grip> grips;
    explicit Live(int count) {
        for (int i = 0; i < count; ++i) grips.push_back(AAlloc(64));
    }
    ~Live() {
        for (grip g : grips) AFree(g);
    }
};

// The search for a free regular grip starts at 35 and must find the lowest
// free number however many grips below it are in use (a battle keeps
// thousands live). The block's time stamp (the processor-time clock, a
// system call) is part of every allocation.
void BM_AllocFree(benchmark::State& state) {
    Live live(int(state.range(0)));
    for (auto _ : state) {
        grip g = AAlloc(64);
        benchmark::DoNotOptimize(g);
        AFree(g);
    }
}
BENCHMARK(BM_AllocFree)->Arg(0)->Arg(1000)->Arg(2900);

void BM_Deref(benchmark::State& state) {
    Live live(1000);
    std::mt19937 rng(7);
    std::vector<grip> order(4096);
    for (auto& g : order) g = live.grips[rng() % live.grips.size()];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ADeref(order[i++ & 4095]));
    }
}
BENCHMARK(BM_Deref);

void BM_GetGrip(benchmark::State& state) {
    Live live(1000);
    std::vector<void*> addresses;
    for (grip g : live.grips) addresses.push_back(ADeref(g));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AGetGrip(addresses[i++ % addresses.size()]));
    }
}
BENCHMARK(BM_GetGrip);

void BM_ObjectNewDelete(benchmark::State& state) {
    Live live(int(state.range(0)));
    for (auto _ : state) {
        Obj* o = new Obj;
        benchmark::DoNotOptimize(o);
        delete o;
    }
}
BENCHMARK(BM_ObjectNewDelete)->Arg(0)->Arg(1000);

// An object embedded in a block registers a pointer grip owned by the block.
void BM_RegisterEmbedded(benchmark::State& state) {
    Live live(int(state.range(0)));
    grip block = AAlloc(256);
    char* base = static_cast<char*>(ADeref(block));
    for (auto _ : state) {
        grip g = ARegisterPointer(base + 32, false, GRIP_OBJECT);
        benchmark::DoNotOptimize(g);
        AReleasePointer(g);
    }
    AFree(block);
}
BENCHMARK(BM_RegisterEmbedded)->Arg(0)->Arg(1000)->Arg(2900);

}  // namespace
