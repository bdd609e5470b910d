// Start-up: from the exec of a fresh process to the end of the program's
// first pass of the main loop (the fixed pause at start-up and the sleeps,
// the pacer's wait for the next tick among them, left out), on the
// sample data with SDL's dummy drivers: the dynamic loader with every
// library the program is linked with, SDL's start, the engine's managers,
// the first room built, drawn and presented. The process is the program's
// own start-up stopped after that pass (startup_probe.cpp, beside this
// program in the build).
//   0: "-NOINTRO", the main menu first;
//   1: no option, the intro cinematic first (its movie opened).
// The time is the time that went by; "process cpu ms" the processor time
// the started process took (what a loaded machine does not stretch).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path SelfDir() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) std::abort();
    return std::filesystem::path(self).parent_path();
}

void BM_StartUpToFirstPass(benchmark::State& state) {
    const std::filesystem::path dir = SelfDir();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("VRH_DATA_DIR", (dir.parent_path() / "data").c_str(), 1);
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    std::string probe = (dir / "vrh_startprobe").string();
    std::string option = "-NOINTRO";
    std::vector<char*> argv{probe.data()};
    if (state.range(0) == 0) argv.push_back(option.data());
    argv.push_back(nullptr);
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("the probe did not start");
            break;
        }
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        cpu += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
               double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed");
            break;
        }
    }
    state.counters["process cpu ms"] = state.iterations() ? cpu / double(state.iterations()) : 0;
}
BENCHMARK(BM_StartUpToFirstPass)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
