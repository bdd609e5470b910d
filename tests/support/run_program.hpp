// Runs a program of the build in a child process and collects what it prints.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patience.hpp"

struct ProgramResult {
    int exitCode = -1;    // exit status, or -1 when killed by a signal
    int signal = 0;       // the signal that ended it, 0 when it exited
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs path with args (args[0] is the program name it sees) and the current
// environment changed by env: a value sets the variable, an absent value
// (key mapped to "\x01unset") removes it. cwd empty keeps the current directory.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& cwd = "", int timeoutSeconds = vrhtest::kPatienceSeconds);

// Several programs at once, each as RunProgram runs one; all are killed
// when the time-out passes before every one has ended.
struct ProgramRun {
    std::string path;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string cwd;
};
// One of two games of a test, this test program run again for one test (the
// filter) with the network driver's settings of a loopback game between UDP
// ports own and peer, the dummy drivers, and a report file named by the
// variable.
ProgramRun LoopbackGame(const std::string& testFilter, const char* reportVariable, const std::string& reportPath,
                        uint16_t own, uint16_t peer);
std::vector<ProgramResult> RunProgramsTogether(const std::vector<ProgramRun>& runs,
                                               int timeoutSeconds = vrhtest::kPatienceSeconds);

// The clock of one of those games: the real clock plus every pacing wait it
// skipped. The waits of a millisecond are the polling loops that wait on the
// peer and take their time (as does every wait while real sleeps are asked
// for), so a peer that is gone is noticed on time while the passes run
// unpaced. UseLinkGameClock installs it as the platform's clock and sleeper.
int64_t LinkGameRealNanos();
void LinkGameRealSleeps(bool on);
void UseLinkGameClock();
// That clock in seconds: what the game's waits are measured by.
double LinkGameSeconds();
// Once gone (asked at each look at the clock until it says yes) tells that
// the peer has ended for good, nothing will come to a game waiting on it:
// its waits of a millisecond are skipped too and each look at the clock
// moves it on by ten milliseconds, so such a wait runs out on its clock in a
// small part of its real time (null: never).
void LinkGameWhenThePeerIsGone(bool (*gone)());

extern const char* const kUnset;

// Path of the game program in the build tree.
std::string VrhProgramPath();
