#include "engine_fixture.hpp"

#include "os_linux.hpp"

namespace vrhtest {

namespace {
int64_t gNow = 0;
int64_t Now() { return gNow; }
}  // namespace

ManualClock::ManualClock() {
    gNow = int64_t(4321) * 1000000000;  // on a tick boundary
    OsSetClockSource(Now);
}

ManualClock::~ManualClock() { OsSetClockSource(nullptr); }

void ManualClock::AdvanceNanos(int64_t ns) { gNow += ns; }

int64_t ManualClock::Nanos() const { return gNow; }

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

}  // namespace vrhtest
