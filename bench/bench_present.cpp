// Presenting the screen: the page-to-texture conversion alone, and a whole
// present (conversion into the locked texture, copy and present) on SDL's
// dummy video driver unless another one is chosen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "video_linux.hpp"

namespace {

std::vector<uint8> PatternPage() {
    std::vector<uint8> page(VIDEO_PAGE_BYTES);
    for (int i = 0; i < VIDEO_PAGE_BYTES; ++i) page[size_t(i)] = uint8(i * 37 + i / 320);
    return page;
}

void BM_ConvertPage(benchmark::State& state) {
    const auto page = PatternPage();
    std::vector<uint32> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = 0xFF000000u | uint32(i) * 0x010305u;
    const int pitch = int(state.range(0));
    std::vector<uint8> pixels(size_t(pitch) * VIDEO_HEIGHT);
    for (auto _ : state) {
        VideoConvertPage(page.data(), table.data(), pixels.data(), pitch);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VIDEO_PAGE_BYTES);
    state.SetBytesProcessed(state.iterations() * VIDEO_PAGE_BYTES * 4);
}
BENCHMARK(BM_ConvertPage)->Arg(1280)->Arg(1536);

void BM_PresentChangedScreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (state.range(0)) setenv("VRH_SCALE", "1", 1);
    else unsetenv("VRH_SCALE");
    VideoClearPages();
    if (!VideoGetState().initialised) {
        state.SkipWithError("video did not start");
        return;
    }
    const auto page = PatternPage();
    VideoCopyFrameToDraw(page.data());
    for (auto _ : state) {
        VideoSetPalette(nullptr, 0, 255);  // marks the screen changed: every present is real
        VideoPresentCurrent();
    }
    state.SetItemsProcessed(state.iterations() * VIDEO_PAGE_BYTES);
    VideoShutdown();
}
// 0: the default 960 x 600 window; 1: 640 x 400, no scaling.
BENCHMARK(BM_PresentChangedScreen)->Arg(0)->Arg(1);

}  // namespace
