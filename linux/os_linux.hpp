// Platform layer: program entry, SDL start-up, environment settings, log
// lines, fatal errors, sleeping, the 50 ms pacer and the monotonic clock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TYPES.HPP"

// The program's main, provided by the game.
int Main(int argc, char** argv);

// Builds the argument list handed to Main from the host's arguments: every
// argument as UTF-8 (one that is not valid UTF-8 becomes ""), and the single
// argument "vrh.exe" when the host gives none.
std::vector<std::string> OsBuildArgs(int argc, char** argv);
// The program entry: builds the argument list and returns Main's result.
int OsRunEntry(int argc, char** argv, int (*mainFn)(int, char**));

void OsInit();
bool OsIsStarted();
void OsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OsLogSdlError(const char* message);
[[noreturn]] void OsFatal(const char* message);
// Test seam for fuzz targets, whose input may rightly end in a fatal error: a
// hook that ReportFatalError calls first with the message, source file and
// line. A hook that returns changes nothing; one that throws takes the
// report's place (the program's state is then the caller's to mend).
using OsFatalHook = void (*)(const char* message, const char* file, int line);
void OsSetFatalHookForTest(OsFatalHook hook);

int OsEnvInt(const char* name, int def, int min, int max);
bool OsEnvBool(const char* name);
std::optional<std::string> OsEnvString(const char* name);

void OsDelay(uint32 ms);
void OsPaceGameTick();
int OsClockGetTime(int id, uint32* out);

// The runtime's processor-time count (std::clock), for the stamps in the
// memory manager's block headers. Reading it is a system call here (about
// 2 us, most of an allocation's cost), so it is read again only when the
// coarse monotonic clock, which is read without one, has moved on (a few
// milliseconds a step): a stamp lags the processor time by at most a step.
// Main thread only.
uint32 OsProcessorClock();

void OsMemoryInit();
uint32 OsLargestFreeBlock();
uint32 OsTotalFreeMemory();

// Test seams. A test may replace the monotonic clock (nanoseconds) and the
// sleep with its own, to drive the game clock, the pacer and the fixed waits.
// Passing null restores the real ones. Not reachable from any player setting.
using OsNanoClockFn = int64_t (*)();
using OsSleepFn = void (*)(uint32 ms);
void OsSetClockSource(OsNanoClockFn fn);
void OsSetSleeper(OsSleepFn fn);
// Forgets the pacer's grid, so the next OsPaceGameTick starts a new one.
void OsResetPacer();
