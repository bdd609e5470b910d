// Engine time and notices under a test's control: the event manager with a
// game clock that moves only when the test says so, and an object that keeps
// the notices it receives.
#pragma once

#include <vector>

#include "EVENTMGR.HPP"
#include "OBJECT.HPP"

namespace vrhtest {

// Makes the event manager (64 notices, 64 events) unless one exists, stops
// it from reading the platform's time, and sets the game clock to tick 1.
class TickClock {
public:
    TickClock();
    ~TickClock();
    TickClock(const TickClock&) = delete;
    TickClock& operator=(const TickClock&) = delete;

    uint32 Now() const;
    void Set(uint32 ticks);
    void Advance(uint32 ticks = 1) { Set(Now() + ticks); }
    // Hands the queued notices to their targets.
    void Deliver();

private:
    bool made_ = false;
};

// Records every notice it is given. Lives outside grips (on the stack or in
// the test), so it is never saved and survives restores.
class NoticeLog : public Object {
public:
    struct Entry {
        int type;
        grip source;
        int32 value;
    };
    int HandleMsg(Message& msg) override;
    std::vector<Entry> entries;
};

}  // namespace vrhtest
