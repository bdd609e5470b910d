// Presenting the screen: the page-to-texture conversion alone (beside a
// plain copy that reads and writes what it does), and a whole present (conversion into
// the locked texture, copy and present) on SDL's dummy video driver unless
// another one is chosen; the dummy driver has only the software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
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

// The conversion's memory traffic without its work, as the reference of its
// cost: the page's 128 000 bytes read and the 512 000 bytes of a 1280-byte
// pitch written, the page copied four times, a quarter of the texture each
// time, into a buffer made as the conversion's is.
void BM_MemcpyConvertedPage(benchmark::State& state) {
    const auto page = PatternPage();
    std::vector<uint8> pixels(size_t(VIDEO_WIDTH) * 4 * VIDEO_HEIGHT);
    for (auto _ : state) {
        for (size_t quarter = 0; quarter < 4; ++quarter)
            std::memcpy(pixels.data() + quarter * page.size(), page.data(), page.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VIDEO_PAGE_BYTES);
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}
BENCHMARK(BM_MemcpyConvertedPage);

// The page scaled to the default window's 960 x 600 while converted.
void BM_ConvertPageScaled(benchmark::State& state) {
    const auto page = PatternPage();
    std::vector<uint32> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = 0xFF000000u | uint32(i) * 0x010305u;
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint32> pixels(size_t(w) * size_t(h));
    for (auto _ : state) {
        VideoConvertPageScaled(page.data(), table.data(), pixels.data(), w * 4, w, h);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()) * 4);
}
BENCHMARK(BM_ConvertPageScaled)->Args({960, 600})->Args({1728, 1080});

void BM_PresentChangedScreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (state.range(0)) setenv("VRH_SCALE", "1", 1);
    else unsetenv("VRH_SCALE");
    VideoClearPages();
    if (!VideoGetState().initialised) {
        state.SkipWithError("video did not start");
        return;
    }
    // 2: a window of 1000 x 700, the picture letterboxed with bars above and below.
    if (state.range(0) == 2) {
        SDL_SetWindowSize(VideoGetState().window, 1000, 700);
        SDL_PumpEvents();
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(VideoGetState().renderer, &info) == 0) state.SetLabel(info.name);
    const auto page = PatternPage();
    VideoCopyFrameToDraw(page.data());
    for (auto _ : state) {
        VideoSetPalette(nullptr, 0, 255);  // marks the screen changed: every present is real
        VideoPresentCurrent();
    }
    state.SetItemsProcessed(state.iterations() * VIDEO_PAGE_BYTES);
    VideoShutdown();
}
// 0: the default 960 x 600 window; 1: 640 x 400, no scaling; 2: letterboxed.
BENCHMARK(BM_PresentChangedScreen)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
