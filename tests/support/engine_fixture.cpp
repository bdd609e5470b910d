/*
 * Drives the engine's clock, managers and saved-game callbacks by hand. One file-wide time value
 * stands behind the platform's clock source, so making another ManualClock sets the time back for
 * all of them. A tick moves that value first and then has the game clock read it. Saving and
 * restoring walk the same table of callbacks, so records are read in the order in which they were
 * written.
 */
#include "engine_fixture.hpp"

#include <cstdio>

#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "SAVEMGR.HPP"
#include "os_linux.hpp"

namespace vrhtest {

namespace {
int64_t gNow = 0;
int64_t Now() { return gNow; }
}  // namespace

ManualClock::ManualClock() {
    // The cast keeps the product in 64 bits; 4321 s is exactly 86420 ticks of 50 ms.
    gNow = int64_t(4321) * 1000000000;  // on a tick boundary
    OsSetClockSource(Now);
}

ManualClock::~ManualClock() { OsSetClockSource(nullptr); }

void ManualClock::AdvanceNanos(int64_t ns) { gNow += ns; }

int64_t ManualClock::Nanos() const { return gNow; }

// The clock member is declared first, so the manual time is in place before the event manager is
// made.
EngineManagers::EngineManagers(int notices, int events_)
    : events(new (NewSystem) EventMgr(notices, events_)), contexts(new (NewSystem) ContextMgr()) {
    contexts->SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

EngineManagers::~EngineManagers() {
    delete contexts;
    delete events;
}

void EngineManagers::Tick(uint32 ticks) {
    clock.AdvanceTicks(ticks);
    events->GameClock().Update();
}

namespace {
const ArchiveCallback kManagerCallbacks[] = {&ContextMgr::SaveCallback, &EventMgr::SaveCallback,
                                             &ObjectMgr::SaveCallback};
}  // namespace

int SaveManagersTo(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) return 1;
    int result = 0;
    // A failed record does not end the loop: SAVE_END still reaches each manager.
    for (uint16 mode : {SAVE_BEGIN, SAVE_WRITE, SAVE_END})
        for (ArchiveCallback cb : kManagerCallbacks)
            if (cb(mode, f) != 0) result = 3;
    std::fclose(f);
    return result;
}

int RestoreManagersFrom(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 1;
    int result = 0;
    for (ArchiveCallback cb : kManagerCallbacks) cb(RESTORE_BEGIN, f);
    for (ArchiveCallback cb : kManagerCallbacks) {
        if (cb(RESTORE_READ, f) != 0) {
            // One rollback serves all managers, and no further record is read after the refused
            // one.
            ARestoreFailed();
            result = 2;
            break;
        }
    }
    if (result == 0 && gMemMgr->RebuildHash()) {
        ARestoreFailed();
        result = 7;
    }
    if (result == 0) {
        for (ArchiveCallback cb : kManagerCallbacks) cb(RESTORE_END, f);
        if (std::fgetc(f) != EOF) result = 6;
    }
    std::fclose(f);
    return result;
}

}  // namespace vrhtest
