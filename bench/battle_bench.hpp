// The game started in-process for a battle benchmark: dummy drivers, the
// sample data of the build tree, a clock that a sleep moves instead of
// waiting (or, in real time, the machine's own clock and sleeps), no pause
// at start-up, and the windows the battle opens at its start closed as the
// player closes them. The game runs from construction to destruction.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "LEGENDOP.HPP"
#include "VRH.HPP"
#include "WINLOSE.HPP"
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
        // Each game of one process starts as a program's only game does: the
        // game globals (the synchronised generator's draw count among them,
        // which the battle-state hash takes) and the clock from their start.
        gGlobals = GameGlobals();
        if (!realTime) {
            gNow = int64_t(5000) * 1000000000;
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
        CloseStartWindows();
        // A battle behind a window that holds it would measure nothing.
        if (FrontContext() != CurrentWorld() || CurrentWorld()->Paused()) std::abort();
    }
    static Object* FrontContext() {
        ListNode* n = gContextMgr ? gContextMgr->Contexts().FirstNode() : nullptr;
        return n ? AFindObject<Object>(grip(n->value)) : nullptr;
    }
    // The windows a battle opens at its start (the scenario's objectives, a
    // legend campaign's opponent) hold the battle until the player closes
    // them: closed at once, as the player closes them.
    static void CloseStartWindows() {
        for (int guard = 0; guard < 4; ++guard) {
            Object* front = FrontContext();
            if (LegendOpponent* l = dynamic_cast<LegendOpponent*>(front))
                l->Cleanup();
            else if (WinLose* w = dynamic_cast<WinLose*>(front))
                w->Cleanup();
            else
                break;
        }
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
