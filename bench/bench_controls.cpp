// The game's drawing routines and the popups' tint: a button face drawn into
// a window canvas, the tint's remap table, and a whole tint made and taken
// away over a screen (the sample data set beside the build's bench programs,
// SDL's dummy video driver unless another one is chosen).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FADE.HPP"
#include "GRAPHMGR.HPP"
#include "PALETTE.HPP"
#include "RESMGR.HPP"
#include "VRHFUNCS.HPP"

namespace fs = std::filesystem;

namespace {

// The build's sample data: <build>/data beside <build>/bench.
fs::path DataDir() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) std::abort();
    return fs::path(self).parent_path().parent_path() / "data";
}

struct Screen {
    fs::path previous = fs::current_path();
    ResourceMgr* res = nullptr;
    GraphicsMgr* gfx = nullptr;
    Guy* back = nullptr;
    Screen() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        fs::current_path(DataDir());
        res = new (NewSystem) ResourceMgr;
        gfx = new (NewSystem) GraphicsMgr(0x13);
        back = new Guy;
        back->SetRes(RES_CEL, 8800, 1);
        back->SetPos(0, 0);
        back->Show();
        AUpdateScreen();
    }
    ~Screen() {
        delete back;
        AKillGraphics();
        delete res;
        fs::current_path(previous);
    }
};

void BM_DrawButtonIntoCanvas(benchmark::State& state) {
    Screen s;
    int32 number = 0;
    const grip canvas = ACreateCel(&number, 0, 0, 142, 216, 0, 0);
    const grip remap = AAlloc(8);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            DrawCel(AGetResData(canvas), 23, 20 + 17 * i, RES_ANIM, 42, 1 + i % 3, true, i % 2 ? remap : 0, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8);
    AFree(remap);
    AReleaseRes(canvas, true);
}
BENCHMARK(BM_DrawButtonIntoCanvas);

void BM_TintRemapTable(benchmark::State& state) {
    std::vector<uint8> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8(i * 37);
    uint8 out[256];
    for (auto _ : state) {
        FadeTo::BuildRemap(palette.data(), int32(state.range(0)), 0, 0, 0, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TintRemapTable)->Arg(0)->Arg(50);

void BM_TintWholeScreen(benchmark::State& state) {
    Screen s;
    Context* room = new Context;
    room->Activate(true);
    TPalette* palette = new TPalette;
    palette->Load(9100);
    const Rectangle kept(89, 92, 230, 307);
    for (auto _ : state) {
        FadeTo* tint = new FadeTo;
        tint->Start(320, 400, 1000, room->OwnGrip(), palette->OwnGrip(), 0, kept, 0, 0, 0);
        AUpdateScreen();
        tint->Restore();
        AUpdateScreen();
        delete tint;
    }
    delete palette;
    delete room;
}
BENCHMARK(BM_TintWholeScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
