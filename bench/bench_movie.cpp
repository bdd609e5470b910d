// Movie decoding speed: frames decoded and copied into the player's buffer
// per second, for a short and a long sample cinematic and for a worst case
// of noise frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mkdata_movies.hpp"
#include "movie_linux.hpp"
#include "silent_movie_audio.hpp"

namespace {

std::string WriteTemp(const std::string& name, const SmkMovie& m) {
    std::vector<uint8> bytes;
    if (!SmkWriteMovie(m, bytes)) return {};
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vrh_bench_" + std::to_string(::getpid()) + "_" + name))
                           .string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Every block a full block: noise in 128 colours (16384 pixel pairs).
SmkMovie NoiseMovie() {
    SmkMovie m = MkSampleMovie(15);
    uint32 s = 1;
    for (auto& fr : m.frames)
        for (auto& p : fr.pixels) p = uint8((s = s * 69069u + 1) >> 25);
    return m;
}

// Each iteration plays the whole movie once: open, every frame, close.
void PlayMovie(benchmark::State& state, const SmkMovie& movie, const char* name) {
    MovieSetAudioSink(&bench::kSilentMovieAudio);
    std::string path = WriteTemp(name, movie);
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    std::vector<uint8> buffer(320 * 400);
    int64_t frames = 0;
    for (auto _ : state) {
        MovieHandle* h = MovieOpen(path.c_str());
        if (!h) {
            state.SkipWithError("cannot open the movie");
            break;
        }
        MovieToBuffer(h, 0, 0, 320, 400, buffer.data(), buffer.size());
        for (uint32 i = 0; i < h->frameCount; ++i) {
            MovieDoFrame(h);
            MovieNextFrame(h);
        }
        frames += h->frameCount;
        MovieClose(h);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(frames);
    std::remove(path.c_str());
    MovieSetAudioSink(nullptr);
}

// 24 frames, palettes changing, 8-bit audio on most frames.
void BM_MovieSampleCinematic(benchmark::State& state) {
    static const SmkMovie m = MkSampleMovie(15);
    PlayMovie(state, m, "sample.smk");
}
BENCHMARK(BM_MovieSampleCinematic)->Unit(benchmark::kMillisecond);

// 150 frames with 16-bit stereo and 8-bit mono tracks.
void BM_MovieLargeCinematic(benchmark::State& state) {
    static const SmkMovie m = MkSampleMovie(20);
    PlayMovie(state, m, "large.smk");
}
BENCHMARK(BM_MovieLargeCinematic)->Unit(benchmark::kMillisecond);

void BM_MovieNoiseFrames(benchmark::State& state) {
    static const SmkMovie m = NoiseMovie();
    PlayMovie(state, m, "noise.smk");
}
BENCHMARK(BM_MovieNoiseFrames)->Unit(benchmark::kMillisecond);

void BM_SmkWriteSampleCinematic(benchmark::State& state) {
    static const SmkMovie m = MkSampleMovie(15);
    std::vector<uint8> out;
    for (auto _ : state) {
        SmkWriteMovie(m, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.frames.size()));
}
BENCHMARK(BM_SmkWriteSampleCinematic)->Unit(benchmark::kMillisecond);

}  // namespace
