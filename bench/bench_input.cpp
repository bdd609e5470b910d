// The mouse's hot path, a cursor move (ring report, erase, save-under,
// composite, draw) on SDL's dummy video driver, the input pump over a
// queue of SDL events, and the conversion of a long WAVE sound to 16-bit mono.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "SOUNDMGR.HPP"
#include "input_linux.hpp"
#include "mkdata_sounds.hpp"
#include "video_linux.hpp"

namespace {

// Times cursor motion, SDL event pumping and WAVE conversion. The first two benchmarks each build
// a MouseScene, which creates the event manager, graphics and mouse in that order and takes them
// down in reverse. Motion reaches the mouse either directly through PushMotion or from SDL's queue
// through InputPumpEvents, and Poll then works through the waiting reports. The WAVE benchmark
// needs no scene.
struct MouseScene {
    EventMgr* events;
    GraphicsMgr* gfx;
    MouseInt* mouse;
    MouseScene() {
        // The final 0 keeps a driver already set in the environment, so dummy is only the default.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        events = new (NewSystem) EventMgr(64, 64);
        gfx = new (NewSystem) GraphicsMgr(0x13);
        mouse = new (NewSystem) MouseInt;
        mouse->SetResolution(0, 0, 319, 399);
        // A record that gives the cursor the arrow's size, 12 x 19.
        uint8 record[MOUSE_RECORD_BYTES];
        // Filling the whole record from the live mouse first leaves every field but those patched
        // below at its current value.
        mouse->WriteRecord(record);
        const int32 size[2] = {11, 18};
        // Each size is stored as four bytes, lowest first: 11 goes to bytes 432 to 435 and 18 to
        // bytes 436 to 439.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) record[416 + 16 + 4 * k + i] = uint8(uint32(size[k]) >> (8 * i));
        record[64] = record[65] = 0;  // shown
        mouse->ReadRecord(record, sizeof record);
    }
    ~MouseScene() {
        delete mouse;
        AKillGraphics();
        delete events;
    }
};

void BM_CursorMove(benchmark::State& state) {
    MouseScene scene;
    int step = 0;
    for (auto _ : state) {
        // Runs of 32 steps alternate direction, 192 units one way and 192 back, while the vertical
        // motion flips between -1 and 1.
        const int dx = (step++ % 64) < 32 ? 6 : -6;
        MouseInt::PushMotion(dx, 1 - 2 * (step % 2));
        MouseInt::Poll();
    }
    benchmark::DoNotOptimize(VideoGetState().DrawPage[0]);
}
BENCHMARK(BM_CursorMove);

void BM_PumpEvents(benchmark::State& state) {
    MouseScene scene;
    InputReset();
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            SDL_Event e{};
            if (i % 2) {
                e.type = SDL_MOUSEMOTION;
                e.motion.x = 300 + i % 50;
                e.motion.y = 200 + i % 30;
            } else {
                // Of every four events two are motions, one a key press and one a release; 32
                // events hold 16, 8 and 8.
                e.type = i % 4 ? SDL_KEYUP : SDL_KEYDOWN;
                e.key.keysym.scancode = SDL_SCANCODE_A;
            }
            SDL_PushEvent(&e);
        }
        state.ResumeTiming();
        InputPumpEvents();
        while (MouseInt::QueuedReports()) MouseInt::Poll();
        gEventMgr->FlushEvents(0x1E);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PumpEvents)->Arg(32);

void BM_WaveToMono16(benchmark::State& state) {
    const uint16 channels = uint16(state.range(0));
    const uint16 bits = uint16(state.range(1));
    // Five seconds of sound: 110250 bytes for 8-bit mono, 441000 for 16-bit stereo.
    std::vector<uint8> pcm(size_t(22050) * 5 * channels * (bits / 8));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8(i * 37);
    const std::vector<uint8> file = mkdata::MakeWave(22050, channels, bits, pcm);
    for (auto _ : state) {
        WaveData wave;
        WaveFind(file.data(), file.size(), &wave);
        int frames = 0;
        int16* out = WaveToMono16(wave, &frames);
        benchmark::DoNotOptimize(out);
        // The caller owns the converted samples, so each iteration's time includes releasing them
        // with free.
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
}
BENCHMARK(BM_WaveToMono16)->Args({1, 8})->Args({2, 16});

}  // namespace
