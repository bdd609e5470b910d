// The cinematic player at work: a 320 x 320 movie of 144 frames at 10 a
// second, with its track and a script of subtitles and palette and volume
// events, played whole by TFlicSmacker::Play through the real movie layer
// in the program started in-process on the dummy drivers: every frame
// decoded, copied, subtitled and presented, the fades and the waits for the
// next frame included. The clock moves when the player sleeps, so a play
// takes only its work; "movie_s" per second is how many seconds of the movie
// one second of work plays (the real-time factor).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FLICSMAK.HPP"
#include "VRH.HPP"
#include "mkdata_movies.hpp"
#include "os_linux.hpp"
#include "silent_movie_audio.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int32 kNumber = 9000;
constexpr double kFrameSeconds = 0.1;

int64_t gNow = int64_t(7000) * 1000000000;
int64_t Clock() { return gNow; }
void Sleep(uint32 ms) { gNow += int64_t(ms) * 1000000; }

fs::path BuildDir() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) std::abort();
    return fs::path(self).parent_path().parent_path();
}

// Sample story cinematics of 320 x 320, one after the other, cut to 144
// frames of 100 ms.
SmkMovie LongMovie() {
    SmkMovie m = MkSampleMovie(3598);
    for (uint32 n : {3605u, 3610u, 3614u, 3618u, 3625u, 3645u, 3650u, 3655u}) {
        const SmkMovie more = MkSampleMovie(n);
        m.frames.insert(m.frames.end(), more.frames.begin(), more.frames.end());
    }
    m.frames.resize(144);
    m.frameTimeUs = 100000;
    for (size_t f = 16; f < m.frames.size(); f += 16) m.frames[f].keyFrame = true;
    return m;
}

std::string Script() {
    std::string s = "0 0 f 254 255 0 0 0 0 0\r\n1 6 +\r\n1 1 v 1 80\r\n130 144 -\r\n";
    for (int from = 2; from < 140; from += 20)
        s += std::to_string(from) + " " + std::to_string(from + 15) + " t 9050 1950 " +
             std::to_string(1 + (from / 20) % 5) + " 0 345 320 C 3900 1 0 336\r\n";
    s += "1 10 u\r\n11 134 r\r\n135 144 d\r\n";
    return s;
}

// The program on a scratch view of the sample data with the movie and its
// script added.
class Cinema {
public:
    Cinema() : dir_(fs::temp_directory_path() / ("vrh_bench_cine_" + std::to_string(::getpid()))) {
        const fs::path data = BuildDir() / "data";
        fs::create_directories(dir_ / "movies");
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename() != "movies") fs::create_symlink(e.path(), dir_ / e.path().filename());
        for (const auto& e : fs::directory_iterator(data / "movies"))
            fs::create_symlink(e.path(), dir_ / "movies" / e.path().filename());
        std::vector<uint8> bytes;
        if (!SmkWriteMovie(LongMovie(), bytes)) std::abort();
        std::ofstream(dir_ / "movies" / (std::to_string(kNumber) + ".smk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(dir_ / "movies" / (std::to_string(kNumber) + ".scr"), std::ios::binary) << Script();

        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        OsSetClockSource(&Clock);
        OsSetSleeper(&Sleep);
        MainSetStartPauseForTest(0);
        char name[] = "vrh", option[] = "-NOINTRO";
        char* argv[] = {name, option, nullptr};
        MainStartUp(2, argv, 4242);
        MovieSetAudioSink(&bench::kSilentMovieAudio);
    }
    ~Cinema() {
        MovieSetAudioSink(nullptr);
        MainShutDown();
        OsSetSleeper(nullptr);
        OsSetClockSource(nullptr);
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
    fs::path previous_;
};

void BM_CinematicPlayed(benchmark::State& state) {
    Cinema cinema;
    int64_t frames = 0;
    for (auto _ : state) {
        TFlicSmacker* player = new TFlicSmacker;
        if (player->Play(kNumber, 1000) != 0) {
            state.SkipWithError("the movie did not play");
            delete player;
            break;
        }
        frames += 144;
        delete player;
    }
    state.SetItemsProcessed(frames);
    state.counters["movie_s"] = benchmark::Counter(double(frames) * kFrameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CinematicPlayed)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
