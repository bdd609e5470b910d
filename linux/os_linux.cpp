/*
 * Starts SDL, hands the game its arguments, reads settings from the environment, writes log lines
 * and ends the process on fatal errors. The game tick pacer stands on a replaceable nanosecond
 * clock and a replaceable sleep, which OsClockGetTime and OsDelay share, so a substitute reaches
 * them as well. OsProcessorClock reads the system directly and ignores both. The state lives in
 * plain file-level variables without locks.
 */
#include "os_linux.hpp"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <time.h>

#include <ctime>

#include "MONO.HPP"
#include "file_linux.hpp"
#include "video_linux.hpp"

// Engine routines the fatal path reaches (graphics and the allocator's leak list).
void AKillGraphics();
void ASetLeakReport(bool on);

namespace {

// Set by the first fatal report and not cleared again; a report that finds it set aborts.
bool gFatalInProgress = false;
bool gPlatformStarted = false;

// In nanoseconds of MonotonicNanos; it means something only while gPaceStarted is true.
int64_t gPaceDeadline = 0;
bool gPaceStarted = false;

OsNanoClockFn gClockSource = nullptr;
OsSleepFn gSleeper = nullptr;

int64_t MonotonicNanos() {
    if (gClockSource) return gClockSource();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Sleep(uint32 ms) {
    if (gSleeper) {
        gSleeper(ms);
        return;
    }
    SDL_Delay(ms);
}

// Strict UTF-8 check: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int n;
        unsigned cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int i = 1; i <= n; ++i) {
            // The terminating zero fails this test too, so a sequence cut short by the end of the
            // string returns before anything beyond it is read.
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // C0 80 decodes to 0 with n = 1, below 0x80, and is refused as overlong; ED A0 80 decodes
        // to 0xD800 and is refused as a surrogate.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> OsBuildArgs(int argc, char** argv) {
    std::vector<std::string> args;
    if (argc < 1 || !argv) {
        args.emplace_back("vrh.exe");
        return args;
    }
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        // The empty string keeps the argument's place, so the count and the positions of later
        // arguments do not shift.
        args.emplace_back(a && IsValidUtf8(a) ? a : "");
    }
    return args;
}

int OsRunEntry(int argc, char** argv, int (*mainFn)(int, char**)) {
    SDL_SetMainReady();
    // The strings and the pointer array live until Main returns.
    std::vector<std::string> args = OsBuildArgs(argc, argv);
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    for (auto& s : args) ptrs.push_back(s.data());
    // The closing null gives mainFn the usual argv[argc] == nullptr; it is not part of the count
    // passed.
    ptrs.push_back(nullptr);
    return mainFn(int(args.size()), ptrs.data());
}

void OsInit() {
    if (gPlatformStarted) return;
    // Has to precede SDL_Init, which reads the driver hint set here. False means the environment
    // names a driver itself, and then a failed start is fatal without the second try that leaves
    // video out.
    const bool displaysOnly = VideoPreferDisplays();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 &&
        // Without a usable display the platform comes up all the same; the
        // graphics manager's video start then fails with "Can't init video."
        // and SDL's reason.
        (!displaysOnly || SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "SDL could not be initialised:\n%s", SDL_GetError());
        OsFatal(buf);
    }
    gPlatformStarted = true;
    OsFindDataDir();
    if (OsEnvBool("VRH_VERBOSE")) {
        SDL_version v;
        SDL_GetVersion(&v);
        const char* drv = SDL_GetCurrentVideoDriver();
        OsLog("Varnhold: SDL %u.%u.%u, video=%s", unsigned(v.major), unsigned(v.minor),
              unsigned(v.patch), drv ? drv : "?");
    }
}

bool OsIsStarted() { return gPlatformStarted; }

void OsLog(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", buf);
    std::fflush(stderr);
    // Linux has no debugger output channel; the standard error stream serves.
}

void OsLogSdlError(const char* message) { OsLog("%s: %s", message, SDL_GetError()); }

void OsFatal(const char* message) {
    OsLog("%s", message ? message : "fatal error");
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Varnhold", message ? message : "Fatal error",
                             nullptr);
    std::exit(1);
}

// A number outside the range is clamped, but one too big for a long gives the default. With a
// range of 0 to 8, "12" gives 8, "-3" gives 0, "4x" gives 4 and "abc" gives def.
int OsEnvInt(const char* name, int def, int min, int max) {
    if (!name) return def;
    const char* v = std::getenv(name);
    if (!v || !*v) return def;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end == v || errno == ERANGE) return def;
    if (n < min) return min;
    if (n > max) return max;
    return int(n);
}

bool OsEnvBool(const char* name) {
    if (!name) return false;
    const char* v = std::getenv(name);
    if (!v) return false;
    return strcasecmp(v, "1") == 0 || strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0 ||
           strcasecmp(v, "on") == 0;
}

std::optional<std::string> OsEnvString(const char* name) {
    if (!name) return std::nullopt;
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

void OsDelay(uint32 ms) { Sleep(ms); }

// The deadline advances from the last deadline, not from now, so oversleeping does not add up. A
// first call at 0 ms sets it to 50 and sleeps 51; a call at 60 then aims for 100 and sleeps 41.
// The extra millisecond makes up for the truncating division, which could otherwise wake the game
// early.
void OsPaceGameTick() {
    int64_t now = MonotonicNanos();
    if (!gPaceStarted) {
        gPaceStarted = true;
        gPaceDeadline = now;
    }
    gPaceDeadline += 50000000;
    if (now < gPaceDeadline) {
        Sleep(uint32((gPaceDeadline - now) / 1000000 + 1));
    } else {
        // A late tick restarts the grid from now, so a long stall is not followed by a burst of
        // ticks without sleep.
        gPaceDeadline = now;
    }
}

void OsResetPacer() {
    gPaceStarted = false;
    gPaceDeadline = 0;
}

int OsClockGetTime(int /*id*/, uint32* out) {
    if (!out) return -1;
    int64_t ns = MonotonicNanos();
    // A replaced clock may run below zero, which the unsigned conversions would turn into huge
    // values. 1500000000 ns comes out as 1 and 500000000.
    if (ns < 0) return -1;
    out[0] = uint32(ns / 1000000000);
    out[1] = uint32(ns % 1000000000);
    return 0;
}

// The pacer's deadline still belongs to the previous clock after this; without OsResetPacer, a new
// clock that reads lower makes the next tick sleep the whole difference.
void OsSetClockSource(OsNanoClockFn fn) { gClockSource = fn; }
void OsSetSleeper(OsSleepFn fn) { gSleeper = fn; }

uint32 OsProcessorClock() {
    // No real clock step is -1, so the first call reads the processor time.
    static int64_t lastStep = -1;
    static uint32 last = 0;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const int64_t step = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    if (step != lastStep) {
        lastStep = step;
        last = uint32(std::clock());
    }
    return last;
}

void OsMemoryInit() {}
// A constant 268435456, whatever has been allocated.
uint32 OsLargestFreeBlock() { return 0x10000000u; }
uint32 OsTotalFreeMemory() { return 0x10000000u; }

namespace {
OsFatalHook gFatalHook = nullptr;
}  // namespace

void OsSetFatalHookForTest(OsFatalHook hook) { gFatalHook = hook; }

void ReportFatalError(const char* message, const char* file, int line) {
    // Runs before the flag is set, so a hook that throws leaves the next report able to run in
    // full.
    if (gFatalHook && !gFatalInProgress) gFatalHook(message ? message : "", file ? file : "", line);
    if (gFatalInProgress) std::abort();
    // Set before the clean-up below: a fatal error raised inside it comes back here and aborts
    // instead of recursing.
    gFatalInProgress = true;
    if (Mono::Exists()) Mono::Capture();
    AKillGraphics();
    ASetLeakReport(false);
    std::fprintf(stderr, "\n%s\n\tat line %d, file %s\n", message ? message : "", line,
                 file ? file : "");
    std::fflush(stderr);
    std::exit(1);
}

void ReportFatalErrorF(const char* file, int line, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // The message lies in this function's frame, so a hook that throws has to copy it to keep it.
    ReportFatalError(buf, file, line);
}
