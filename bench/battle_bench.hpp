// The game started in-process for a battle benchmark: dummy drivers, the
// sample data of the build tree, a clock that a sleep moves instead of
// waiting (or, in real time, the machine's own clock and sleeps), and no
// pause at start-up. The game runs from construction to destruction.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VRH.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

namespace vrhbench {

inline int64_t gNow = int64_t(5000) * 1000000000;
inline int64_t BenchClock() { return gNow; }
inline void BenchSleep(uint32 ms) { gNow += int64_t(ms) * 1000000; }

inline std::filesystem::path BuildDir() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) std::abort();
    return std::filesystem::path(self).parent_path().parent_path();
}

class BenchGame {
    std::filesystem::path previous_ = std::filesystem::current_path();

public:
    // args: the command line after the program's name; the battle room must
    // be up when start-up is done.
    explicit BenchGame(std::vector<std::string> args, uint32 seed = 4242, bool realTime = false) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::filesystem::current_path(BuildDir() / "data");
        setenv("APPDATA", (BuildDir() / "bench" / "appdata").c_str(), 1);
        if (!realTime) {
            OsSetClockSource(&BenchClock);
            OsSetSleeper(&BenchSleep);
        } else {
            OsResetPacer();
        }
        MainSetStartPauseForTest(0);
        args.insert(args.begin(), "vrh");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        MainStartUp(int(args.size()), argv.data(), seed);
        if (!CurrentWorld()) std::abort();
    }
    ~BenchGame() {
        MainShutDown();
        OsSetSleeper(nullptr);
        OsSetClockSource(nullptr);
        std::filesystem::current_path(previous_);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;
};

}  // namespace vrhbench
