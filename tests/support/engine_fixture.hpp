// The engine's managers for a test: a game clock the test drives by hand, the
// event manager and the context manager, made as the program's main makes
// them (in system grips) and deleted again at the end.
#pragma once

#include <cstdint>
#include <string>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"

namespace vrhtest {

// Replaces the platform's monotonic clock while it lives. It starts on a tick
// boundary far from 0 and moves only when told.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void AdvanceNanos(int64_t ns);
    // One tick is 50 ms.
    void AdvanceTicks(uint32 ticks) { AdvanceNanos(int64_t(ticks) * 50000000); }
    // The time it reads now.
    int64_t Nanos() const;
};

class EngineManagers {
public:
    explicit EngineManagers(int notices = 64, int events = 64);
    ~EngineManagers();
    EngineManagers(const EngineManagers&) = delete;
    EngineManagers& operator=(const EngineManagers&) = delete;

    // Moves the platform clock on and brings the game clock up to date.
    void Tick(uint32 ticks = 1);

    ManualClock clock;
    EventMgr* events;
    ContextMgr* contexts;
};

// Writes and reads a saved game's manager records the way the save service
// drives its callbacks (the context, event and object managers, in that
// order). 0 is success; 1 the file does not open, 3 a record was not written,
// 2 a record was refused, 7 the grips' hash could not be rebuilt, 6 bytes are
// left over after the last record. A refused restore is rolled back.
int SaveManagersTo(const std::string& path);
int RestoreManagersFrom(const std::string& path);

}  // namespace vrhtest
