// Trace logs and profiling counters. This build keeps its traces silent: a
// trace log never opens a file and its lines go nowhere.
#pragma once

#include <cstdio>

#include "TYPES.HPP"

class DebugLog {
public:
    constexpr DebugLog() = default;
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // Closes an open file and returns 0; no file is opened.
    int Open(const char* fileName);
    void Enable(bool on) { enabled_ = on ? 1 : 0; }
    bool Enabled() const { return enabled_ != 0; }
    // Window set; x clamped to 0..79 and y to 0..24, the corners ordered, the
    // cursor at the top left.
    void SetWindow(int x1, int y1, int x2, int y2);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Close();
    // Closes the file if open; the close's result (0 without a file).
    int CloseForExit();

    bool WindowSet() const { return windowSet_ != 0; }
    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    int X2() const { return x2_; }
    int Y2() const { return y2_; }
    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    int Level() const { return level_; }

private:
    FILE* file_ = nullptr;
    uint8 enabled_ = 0;
    uint8 windowSet_ = 0;
    int16 x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    int16 cursorX_ = 0, cursorY_ = 0;
    int32 level_ = 1;
};

// A trace line that goes nowhere.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The process-wide trace logs: the resource manager's ("RESMGR.DBG"), the
// game's ("VRH.DBG") and the unit code's. They are constant-initialised, so
// they exist before any other static object.
extern DebugLog gResMgrLog;
extern DebugLog gGameLog;
extern DebugLog gUnitLog;

// Statistics of the link layer's waits.
struct ProfileCounter {
    int32 count = 0;
    uint32 pending = 0;
    uint32 total = 0;
    uint32 previousTotal = 0;
    uint32 changePercent = 0;

    // previous total = total; count, pending and total 0.
    void Reset();
    // pending 0; total += max(-count, 0); change = (total - previous total) /
    // previous total x 100 (unsigned), 0 when the previous total is 0.
    // Returns the total.
    uint32 Update();
};
