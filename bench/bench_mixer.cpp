// The audio callback's cost: all 12 voices looping, mixed into one device
// buffer of 1024 stereo frames (about 46 ms of sound at 22050 Hz).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "audio_linux.hpp"

namespace {

int gOwners[AUDIO_VOICES];

void BM_Mix12Voices(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (AudioOpen() != 1) {
        state.SkipWithError("no audio device");
        return;
    }
    AudioSetDevicePaused(true);  // this thread is the only one mixing
    const int rates[] = {11025, 22050, 8000, 44100};
    for (int v = 0; v < AUDIO_VOICES; ++v) {
        const int n = 4000 + 977 * v;
        int16* s = static_cast<int16*>(std::malloc(size_t(n) * sizeof(int16)));
        for (int i = 0; i < n; ++i) s[i] = int16((i * (31 + v)) % 20000 - 10000);
        AudioPlaySample(&gOwners[v], s, n, rates[v % 4], 100, v * 5000, -1);
    }
    const int frames = int(state.range(0));
    std::vector<uint8> buf(size_t(frames) * 4);
    for (auto _ : state) {
        AudioMix(nullptr, buf.data(), int(buf.size()));
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    AudioClose();
}
BENCHMARK(BM_Mix12Voices)->Arg(1024)->Arg(4096);

}  // namespace
