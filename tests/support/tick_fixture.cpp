/*
 * Puts game time and notice delivery in a test's hands: the clock moves through Set alone, and
 * NoticeLog keeps what Deliver hands it.
 */
#include "tick_fixture.hpp"

namespace vrhtest {

TickClock::TickClock() {
    if (!gEventMgr) {
        new (NewSystem) EventMgr(64, 64);
        made_ = true;
    }
    gEventMgr->SetClockUpdate(false);
    Set(1);
}

TickClock::~TickClock() {
    // A manager found at construction belongs to someone else and stays.
    if (made_ && gEventMgr) delete gEventMgr;
}

uint32 TickClock::Now() const { return gEventMgr->GameClock().GetTicks(); }

void TickClock::Set(uint32 ticks) { gEventMgr->GameClock().SetTicks(ticks); }

void TickClock::Deliver() { gEventMgr->Process(); }

int NoticeLog::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_NOTICE) return 0;
    entries.push_back({msg.type & 0xFF, msg.Source(), msg.NoticeValue()});
    return 1;
}

}  // namespace vrhtest
