// The event manager: rings, dispatch per pass, notices, flushes, waiting,
// the key tables and the platform's hooks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "engine_fixture.hpp"

namespace {

using vrhtest::EngineManagers;

std::vector<std::string> gLog;

// Takes every event and notice it is offered and notes it as "type:value".
class Sink : public Object {
public:
    explicit Sink(int result = 1) : result_(result) { SetMsgMask(0xFFFF); }
    int HandleMsg(Message& m) override {
        gLog.push_back((m.msgClass == MSG_NOTICE ? "n" : "e") + std::to_string(m.type) + ":" +
                       std::to_string(m.msgClass == MSG_NOTICE ? m.NoticeValue() : m.value));
        if (onMsg) onMsg(this, m);
        return result_;
    }
    void (*onMsg)(Sink*, Message&) = nullptr;

private:
    int result_;
};

class EventTest : public testing::Test {
protected:
    EventTest() {
        gLog.clear();
        room_ = new Context();
        room_->SetMsgMask(0xFFFF);  // only the context manager's mask filters
        room_->Activate(true);
        sink_ = new Sink();
        room_->Add(sink_->OwnGrip(), CTX_RECEIVER, 0);
    }
    ~EventTest() override {
        delete sink_;
        delete room_;
        ASetEventPlatform(EventPlatform{});
    }
    EventMgr& ev() { return *mgr_.events; }
    EngineManagers mgr_;
    Context* room_;
    Sink* sink_;
};

TEST_F(EventTest, ARingOf64HoldsAtMost63) {
    for (int i = 0; i < 63; ++i) ASSERT_EQ(ev().PostEvent(EV_KEY_DOWN, i), 1) << i;
    EXPECT_EQ(ev().PostEvent(EV_KEY_DOWN, 63), 0) << "lost";
    EXPECT_EQ(ev().QueuedEvents(), 63);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(ev().PostNotice(5, sink_->OwnGrip(), i, 0), 1);
    EXPECT_EQ(APostNotice(5, sink_->OwnGrip(), 63, 0), 0);
    ev().SetProcessAll(true);
    ev().Process();
    EXPECT_EQ(gLog.size(), 126u);
    EXPECT_EQ(gLog[62], "e16:62");
    EXPECT_EQ(gLog[125], "n5:62");
}

TEST_F(EventTest, OneEventPerPassEveryNoticeInTheSamePass) {
    APostEvent(EV_MOUSE_DOWN, 1, 1);
    APostEvent(EV_MOUSE_DOWN, 2);
    APostNotice(7, sink_->OwnGrip(), 70, 0);
    APostNotice(8, sink_->OwnGrip(), 80, 0);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"e4:1", "n7:70", "n8:80"}));
    gLog.clear();
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"e4:2"}));
    gLog.clear();
    ev().Process();
    EXPECT_TRUE(gLog.empty());
}

TEST_F(EventTest, WithdrawnAndUnwantedEvents) {
    struct Case {
        const char* name;
        std::vector<uint16> types;   // posted in order, value = position
        std::vector<int> cancelled;  // positions withdrawn before the pass
        std::vector<std::string> firstPass;
        int leftQueued;
    };
    for (const Case& c : std::vector<Case>{
             {"cancelled head does not use up the pass", {EV_MOUSE_DOWN, EV_MOUSE_DOWN}, {0}, {"e4:1"}, 0},
             {"key up is consumed without dispatch and ends the pass", {EV_KEY_UP, EV_KEY_DOWN}, {}, {}, 1},
             {"mouse up reaches the contexts", {EV_MOUSE_UP}, {}, {"e2:0"}, 0},
             {"an empty event ends the pass", {EV_NULL, EV_KEY_DOWN}, {}, {}, 1},
             {"a cancelled last event leaves the ring empty", {EV_KEY_DOWN}, {0}, {}, 0},
             {"cancelled events after the one dispatched wait", {EV_KEY_DOWN, EV_KEY_DOWN}, {1}, {"e16:0"}, 1},
         }) {
        gLog.clear();
        uint32 read = ev().EventReadIndex();
        for (size_t i = 0; i < c.types.size(); ++i) ev().PostEvent(c.types[i], int32(i));
        for (int p : c.cancelled) ev().EventSlot(read + uint32(p)).msgClass = MSG_CANCELLED;
        ev().Process();
        EXPECT_EQ(gLog, c.firstPass) << c.name;
        EXPECT_EQ(ev().QueuedEvents(), c.leftQueued) << c.name;
        ev().SetProcessAll(true);
        ev().Process();
        ev().SetProcessAll(false);
        EXPECT_EQ(ev().QueuedEvents(), 0);
    }
    // A cancelled last event left the ring empty: the next post goes in.
    EXPECT_EQ(ev().PostEvent(EV_KEY_DOWN, 9), 1);
    ev().Process();
    // A context with the default mask takes no mouse-up events.
    gLog.clear();
    room_->SetMsgMask(EV_MOUSE_DOWN | EV_KEY_DOWN);
    APostEvent(EV_MOUSE_UP, 1);
    ev().Process();
    EXPECT_TRUE(gLog.empty());
}

// The handler withdraws the events of odd value. The events no context
// takes (key releases) behind a withdrawn one do not end the call; behind
// one that was not withdrawn they do, as an empty event always does.
TEST_F(EventTest, AHandlerThatWithdrawsTheEventLetsTheNextOneIn) {
    sink_->onMsg = [](Sink*, Message& m) {
        if (m.value % 2) m.msgClass = MSG_CANCELLED;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<uint16, int32>> posted;
        std::vector<std::string> firstPass;
    } cases[] = {
        {"the next one comes in",
         {{EV_MOUSE_DOWN, 1}, {EV_MOUSE_DOWN, 2}, {EV_MOUSE_DOWN, 4}},
         {"e4:1", "e4:2"}},
        {"key releases behind it",
         {{EV_KEY_DOWN, 1}, {EV_KEY_UP, 0}, {EV_KEY_UP, 0}, {EV_KEY_DOWN, 2}, {EV_KEY_DOWN, 4}},
         {"e16:1", "e16:2"}},
        {"withdrawn keys one after another, and a click",
         {{EV_KEY_DOWN, 1}, {EV_KEY_UP, 0}, {EV_KEY_DOWN, 3}, {EV_KEY_UP, 0}, {EV_MOUSE_DOWN, 2}, {EV_MOUSE_UP, 4}},
         {"e16:1", "e16:3", "e4:2"}},
        {"a release behind a key that was not withdrawn",
         {{EV_KEY_DOWN, 2}, {EV_KEY_UP, 0}, {EV_KEY_DOWN, 4}},
         {"e16:2"}},
        {"an empty event", {{EV_KEY_DOWN, 1}, {EV_NULL, 0}, {EV_KEY_DOWN, 4}}, {"e16:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        for (const auto& [type, value] : c.posted) ASSERT_EQ(ev().PostEvent(type, value), 1);
        ev().Process();
        EXPECT_EQ(gLog, c.firstPass);
        ev().SetProcessAll(true);
        ev().Process();
        ev().SetProcessAll(false);
        ASSERT_EQ(ev().QueuedEvents(), 0);
    }
}

TEST_F(EventTest, NoticesDroppedDeliveredAndPostedToThemselves) {
    grip me = sink_->OwnGrip();
    APostNotice(0, me, 1, 0);      // type 0: dropped
    APostNotice(0x100, me, 2, 0);  // low byte 0: dropped
    APostNotice(4, 0, 3, 0);       // no target: dropped
    // A handler that posts a notice to itself gets it in the next pass.
    sink_->onMsg = [](Sink* self, Message& m) {
        if (m.msgClass == MSG_NOTICE && m.NoticeValue() == 4) APostNotice(6, self->OwnGrip(), 5, m.Target());
    };
    APostNotice(6, me, 4, 77);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n6:4"}));
    EXPECT_EQ(ev().QueuedNotices(), 1);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n6:4", "n6:5"}));
    EXPECT_EQ(ev().QueuedNotices(), 0);

    // A notice reaches its target directly: the contexts are not asked.
    gLog.clear();
    sink_->onMsg = nullptr;
    room_->Activate(false);
    APostNotice(9, me, 1, 0);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n9:1"}));

    // SendNotice hands it over at once, its type cut to a byte.
    gLog.clear();
    EXPECT_EQ(ASendNotice(0x1FF, me, 33, 44), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"n255:44"}));
}

// Two objects that answer every notice with one to the other: each pass
// delivers what was queued when it began, in order, and returns.
TEST_F(EventTest, NoticesThatAnswerEachOtherWaitForTheNextPass) {
    Sink other;
    static grip peer[2];
    peer[0] = sink_->OwnGrip();
    peer[1] = other.OwnGrip();
    auto answer = [](Sink* self, Message& m) {
        if (m.msgClass != MSG_NOTICE) return;
        grip to = self->OwnGrip() == peer[0] ? peer[1] : peer[0];
        APostNotice(m.type, to, m.NoticeValue() + 1, self->OwnGrip());
    };
    sink_->onMsg = answer;
    other.onMsg = answer;
    APostNotice(1, peer[0], 0, 0);
    APostNotice(2, peer[1], 100, 0);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n1:0", "n2:100"}));
    EXPECT_EQ(ev().QueuedNotices(), 2);
    gLog.clear();
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n1:1", "n2:101"}));
    sink_->onMsg = nullptr;
    other.onMsg = nullptr;
    AFlushNotices(peer[1]);
}

TEST_F(EventTest, FlushesWithdrawQueuedMessages) {
    grip me = sink_->OwnGrip();
    APostEvent(EV_KEY_DOWN, 1);
    APostEvent(EV_MOUSE_UP, 2);
    APostEvent(EV_KEY_UP, 3);
    EXPECT_EQ(AFlushEvents(EV_KEY_DOWN | EV_KEY_UP), 2);
    ev().SetProcessAll(true);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"e2:2"}));

    gLog.clear();
    Sink* other = new Sink();
    APostNotice(1, me, 1, 0);
    APostNotice(1, other->OwnGrip(), 2, 0);
    APostNotice(1, other->OwnGrip(), 3, 0);
    EXPECT_EQ(AFlushNotices(other->OwnGrip()), 2);
    delete other;
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n1:1"}));

    // A periodic object cancels its own notices when it goes, so none reaches a dead grip.
    Periodic* p = new Periodic();
    APostNotice(1, p->OwnGrip(), 0, 0);
    delete p;
    ev().Process();

    // An object that is not periodic does not: delivering to it is fatal.
    Object* o = new Object();
    APostNotice(1, o->OwnGrip(), 0, 0);
    delete o;
    EXPECT_EXIT(ev().Process(), testing::ExitedWithCode(1),
                "MemMgr::DerefDebug\\(g[0-9]+\\) - null pointer! src/KORVE/EVENTMGR.CPP line");
}

std::vector<std::string> gHooks;

TEST_F(EventTest, EventsCarryTimeShiftFlagsAndMousePosition) {
    gHooks.clear();
    EventPlatform p;
    p.pumpAndPresent = [] { gHooks.push_back("pump"); };
    p.shiftFlags = []() -> uint16 { return 0x0C; };  // Ctrl and Alt
    p.stampPos = [](Message& m) {
        m.x = 160;
        m.y = 200;
    };
    ASetEventPlatform(p);
    mgr_.Tick(7);
    uint32 read = ev().EventReadIndex();
    EXPECT_EQ(ev().PostEvent(EV_MOUSE_DOWN, 1), 1);
    const Message& m = ev().EventSlot(read);
    EXPECT_EQ(m.msgClass, MSG_EVENT);
    EXPECT_EQ(m.time, 7u);
    EXPECT_EQ(m.ShiftFlags(), 0x0C);
    EXPECT_EQ(m.x, 160);
    EXPECT_EQ(m.y, 200);
    // Ctrl+Alt with scancode 83: queued, but without a position, and the post says 0.
    EXPECT_EQ(ev().PostEvent(EV_KEY_DOWN, 83), 0);
    EXPECT_EQ(ev().QueuedEvents(), 2);
    EXPECT_EQ(ev().EventSlot(read + 1).x, 0);
    EXPECT_EQ(GetShiftFlags(), 0x0C);

    // Process pumps the platform first and, with the clock-update flag, reads the clock.
    mgr_.clock.AdvanceTicks(3);
    ev().Process();
    EXPECT_EQ(gHooks, (std::vector<std::string>{"pump"}));
    EXPECT_EQ(ev().GameClock().GetTicks(), 10u);
    ASetClockUpdate(false);
    mgr_.clock.AdvanceTicks(3);
    AProcessEvents();
    EXPECT_EQ(ev().GameClock().GetTicks(), 10u);
}

TEST_F(EventTest, WaitEventTakesTheNextRealEventWithoutDispatching) {
    gHooks.clear();
    EventPlatform p;
    p.waitIdle = [] { gHooks.push_back("idle"); };
    p.pumpAndPresent = [] {
        gHooks.push_back("pump");
        APostEvent(EV_MOUSE_UP, 1);
    };
    ASetEventPlatform(p);
    uint32 read = ev().EventReadIndex();
    APostEvent(EV_NULL, 0);
    APostEvent(EV_KEY_DOWN, 5);
    ev().EventSlot(read + 1).msgClass = MSG_CANCELLED;
    Message out{};
    ev().WaitEvent(&out);  // the ring holds nothing real: it pumps for more
    EXPECT_EQ(out.EvType(), EV_MOUSE_UP);
    EXPECT_EQ(gHooks, (std::vector<std::string>{"idle", "idle", "idle", "pump", "idle"}));
    EXPECT_TRUE(gLog.empty()) << "nothing dispatched";
}

TEST_F(EventTest, KeyTablesAndCharacters) {
    ev().SetKeyDown(0x1E, true);
    EXPECT_TRUE(ev().IsKeyDown(0x1E));
    EXPECT_TRUE(ev().IsKeyDown(0x9E)) << "the table is read with the code AND 0x7F";
    ev().ClearKeyDown();
    EXPECT_FALSE(ev().IsKeyDown(0x1E));
    struct {
        int code;
        uint16 shift;
        char expected;
    } cases[] = {{16, 0, 'q'}, {16, 1, 'Q'}, {16, 2, 'Q'}, {16, 4, 'q'}, {2, 0, '1'}, {2, 2, '!'},
                 {43, 0, '\\'}, {43, 1, '|'}, {40, 2, '"'}, {1, 0, ' '}, {54, 0, ' '}, {14, 0, '_'},
                 {55, 0, 0}, {-1, 0, 0}};
    for (auto& c : cases) EXPECT_EQ(EventMgr::ScanToAscii(0, c.code, 0, c.shift, 0, 0), c.expected) << c.code;
}

TEST_F(EventTest, SavingPausesTheClockAndWithdrawsTheInputThatCameMeanwhile) {
    FILE* f = std::tmpfile();
    APostNotice(2, sink_->OwnGrip(), 1, 0);
    EXPECT_EQ(EventMgr::SaveCallback(SAVE_BEGIN, f), 0);
    EXPECT_EQ(ev().GameClock().PauseCount(), 1);
    APostEvent(EV_KEY_DOWN, 30);
    EXPECT_EQ(EventMgr::SaveCallback(SAVE_WRITE, f), 0);
    EXPECT_EQ(std::ftell(f), long(244 + 2 * 64 * 28 + 4));
    EXPECT_EQ(EventMgr::SaveCallback(SAVE_END, f), 0);
    EXPECT_EQ(ev().GameClock().PauseCount(), 0);
    ev().Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"n2:1"})) << "the key is withdrawn, the notice stays";
    std::fclose(f);
}

TEST(EventMgr, RingSizesAreChecked) {
    vrhtest::ManualClock clock;
    EXPECT_EXIT(EventMgr(1, 64), testing::ExitedWithCode(1), "EventMgr - rings of 1 and 64 slots");
    EXPECT_EXIT(EventMgr(64, 5000), testing::ExitedWithCode(1), "EventMgr - rings of 64 and 5000 slots");
    EXPECT_EQ(AFlushNotices(100), 0) << "no event manager: nothing";
    EXPECT_EQ(APostEvent(EV_KEY_DOWN, 1), 0);
}

}  // namespace
