// TClock: a game clock counting ticks of 1/20 second.
//
// Platform time in ticks comes from the monotonic clock (OsClockGetTime):
// seconds x 20 + nanoseconds / 50 000 000. A running clock reads platform
// ticks - start offset; Update takes a new reading, GetTicks returns the last
// one. Pauses nest: the clock stands while the pause count is above 0 and
// goes on from the paused value when it runs again.
#pragma once

#include "OBJECT.HPP"

class TClock : public TMovable {
public:
    TClock();
    explicit TClock(ReviveTag t) : TMovable(t) {}
    ~TClock() override;

    // The platform's monotonic time in ticks.
    static uint32 PlatformTicks();
    // Whole milliseconds, rounded up, until the platform ticks move on (1 to
    // 50): a sleep of that long ends the moment a running clock moves.
    static uint32 MsToNextTick();

    uint32 GetTicks() const { return ticks_; }
    // Running (pause count 0 or less): ticks = platform ticks - start offset.
    uint32 Update();
    void Pause() { ++pause_; }
    // 0: nothing; 2 or more: one pause less; otherwise the clock runs on from
    // its paused value.
    void Resume();
    // Runs again at once however often it was paused.
    void ResumeAll();
    void SetTicks(uint32 t);
    int32 PauseCount() const { return pause_; }
    uint32 StartOffset() const { return startOffset_; }

protected:
    int32 pause_;
    uint32 startOffset_;
    uint32 ticks_;
};
