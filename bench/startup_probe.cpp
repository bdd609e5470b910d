// The program as its entry starts it, stopped at the end of its first pass
// of the main loop: the start-up measured by bench_startup. The fixed pause
// after the debug monitor is left out, and so are the sleeps (the pacer's
// wait at the end of the first pass for the next 50 ms step was half of the
// time measured); the process ends at once, without the shut-down.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "VRH.HPP"
#include "os_linux.hpp"

int main(int argc, char** argv) {
    MainSetStartPauseForTest(0);
    OsInit();
    OsSetSleeper([](uint32) {});
    MainStartUp(argc, argv, uint32(std::time(nullptr)));
    const bool passed = MainPass();
    std::fflush(nullptr);
    _exit(passed ? 0 : 2);
}
