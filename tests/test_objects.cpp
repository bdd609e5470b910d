// The object model: TMovable and Object, typed grip lookups, Periodic and
// Script timing, and the game clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LIST.HPP"
#include "PERIODIC.HPP"
#include "TCLOCK.HPP"
#include "engine_fixture.hpp"

namespace {

using vrhtest::EngineManagers;
using vrhtest::ManualClock;

// The braces zero each field not set here, so a test message differs from another only in its
// class and type.
Message Event(uint16 type) {
    Message m{};
    m.msgClass = MSG_EVENT;
    m.type = type;
    return m;
}

Message Notice(int32 type) {
    Message m{};
    m.msgClass = MSG_NOTICE;
    m.type = type;
    return m;
}

// An object embedded in another's block.
class Holder : public Object {
public:
    // The list is a member and not a block of its own, which gives the grip tests an object that
    // lives at an inner address of another object's block.
    Holder() : inner_(4, false) {}
    List inner_;
};

TEST(Object, DefaultsAndTheMessageFilter) {
    Object* o = new Object();
    EXPECT_EQ(o->ClassId(), CID_OBJECT);
    // 20 is 16 + 4, two bits set. In the cases below just the mouse-down and key-down events pass,
    // while notices 0 and 77 both pass under the same mask.
    EXPECT_EQ(o->MsgMask(), 20);
    EXPECT_STREQ(o->Name(), "Object");
    EXPECT_EQ(o->GetContext(), 0);
    EXPECT_EQ(o->GetScrim(), 0);
    Message m = Event(EV_MOUSE_DOWN);
    EXPECT_EQ(o->HandleMsg(m), 0);
    struct {
        Message msg;
        bool accepted;
    } cases[] = {
        {Event(EV_MOUSE_UP), false}, {Event(EV_KEY_UP), false}, {Event(EV_MOUSE_DOWN), true},
        {Event(EV_KEY_DOWN), true},  {Event(EV_NULL), false},   {Notice(0), true},
        {Notice(77), true},
    };
    for (auto& c : cases) EXPECT_EQ(o->AcceptsEvent(c.msg), c.accepted) << c.msg.type;
    // The type is one the filter has just accepted, so the refusal can only come from the changed
    // message class.
    Message cancelled = Event(EV_MOUSE_DOWN);
    cancelled.msgClass = MSG_CANCELLED;
    EXPECT_FALSE(o->AcceptsEvent(cancelled));

    // The name is 20 letters long and is cut to its first 15.
    o->SetName("ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(o->Name(), "ABCDEFGHIJKLMNO");
    delete o;
}

TEST(Object, OwnGripByWhereTheObjectLives) {
    // Allocated on its own: the data grip of its block.
    Holder* h = new Holder();
    grip g = h->OwnGrip();
    // Masking with both flags checks two things at once: the data flag is set and the pointer flag
    // is clear.
    EXPECT_EQ(gMemMgr->GetFlags(g) & (GRIP_DATA | GRIP_POINTER), GRIP_DATA);
    EXPECT_EQ(ADeref(g), static_cast<void*>(h));
    // Embedded: a pointer grip owned by that block.
    grip in = h->inner_.OwnGrip();
    const GripEntry* e = gMemMgr->Entry(in);
    EXPECT_TRUE(e->flags & GRIP_POINTER);
    EXPECT_TRUE(e->flags & GRIP_OBJECT);
    // Ownership by the Holder's grip is what ties the embedded list's grip to the block: deleting
    // the Holder below ends both.
    EXPECT_EQ(grip(e->owner), g);
    EXPECT_FALSE(e->flags & GRIP_NOSAVE);
    EXPECT_EQ(AFindObject<List>(in), &h->inner_);
    EXPECT_EQ(AFindObject<Holder>(g), h);
    // The lookup goes by the class of the object the grip stands for, not by what that object
    // contains. The list inside is reached through its own grip only.
    EXPECT_EQ(AFindObject<List>(g), nullptr) << "a Holder is no List";
    delete h;
    EXPECT_EQ(gMemMgr->GripState(in), 2) << "the pointer grip went with it";
    // A grip whose object has gone gives null here. AObject would end the program for the same
    // grip, so code that may hold an outdated grip has to use AFindObject.
    EXPECT_EQ(AFindObject<Object>(g), nullptr);

    // Outside grips: an unowned pointer grip, neither saved nor freed.
    Object local;
    uint16 f = gMemMgr->GetFlags(local.OwnGrip());
    EXPECT_TRUE(f & GRIP_NOSAVE);
    EXPECT_TRUE(f & GRIP_KEEP);

    // Inside a manager's system block: the same.
    ManualClock clock;
    // The manager gets a grip in the system range, but the clock embedded in it is treated like
    // the local object above, not like the list in the Holder.
    EventMgr* em = new (NewSystem) EventMgr(8, 8);
    EXPECT_LE(em->OwnGrip(), LAST_SYSTEM_GRIP);
    uint16 cf = gMemMgr->GetFlags(em->GameClock().OwnGrip());
    EXPECT_TRUE(cf & GRIP_NOSAVE);
    EXPECT_TRUE(cf & GRIP_KEEP);
    delete em;
}

TEST(Object, TypedLookupsAreFatalForAnythingElse) {
    Object* o = new Object();
    grip g = o->OwnGrip();
    // This grip is valid but its block holds no object, so it separates "not an object" from
    // "wrong class" and "null grip" below.
    grip raw = AAlloc(64);
    EXPECT_EQ(AObject<Object>(g), o);
    EXPECT_EQ(AFindObject<List>(raw), nullptr);
    // EXPECT_EXIT runs the statement in a child process and matches its stderr. The exit does not
    // reach this process, so o and g can still be used in the next checks.
    EXPECT_EXIT(AObject<List>(g), testing::ExitedWithCode(1),
                "AObject\\(g[0-9]+\\) - Object is not a List! tests/test_objects.cpp line");
    EXPECT_EXIT(AObject<Object>(raw), testing::ExitedWithCode(1), "AObject\\(g[0-9]+\\) - not an object!");
    EXPECT_EXIT(AObject<Object>(0), testing::ExitedWithCode(1), "MemMgr::DerefDebug\\(g0\\) - null grip!");
    delete o;
    EXPECT_EXIT(AObject<Object>(g), testing::ExitedWithCode(1), "null pointer! tests/test_objects.cpp");
    AFree(raw);
}

TEST(Object, ChangeResUseCountsOnlyAChange) {
    static std::vector<std::string> calls;
    calls.clear();
    // The recorder is static, so the lambda can use it without a capture. It is cleared first
    // because its contents would outlast a repeated run of the test.
    ASetResUseHook([](uint8 type, uint32 number, int delta) {
        calls.push_back(std::to_string(type) + ":" + std::to_string(number) + ":" + std::to_string(delta));
    });
    Object o;
    o.ChangeResUse(0, 9000, 0, 9000);
    EXPECT_TRUE(calls.empty());
    // The number stays 9000 and only the type goes from 0 to 1, which already counts as a change:
    // the old pair is given up with -1 before the new one is taken with +1.
    o.ChangeResUse(0, 9000, 1, 9000);
    EXPECT_EQ(calls, (std::vector<std::string>{"0:9000:-1", "1:9000:1"}));
    ASetResUseHook(nullptr);
    o.ChangeResUse(0, 1, 0, 2);  // no resource manager: nothing
}

TEST(Object, ArchiveRecords) {
    Periodic* p = new Periodic();
    p->SetName("Pump");
    p->SetMsgMask(6);
    p->SetContext(1234);
    p->SetReserved(0xA1B2C3D4);
    p->SetInterval(7);
    FILE* f = std::tmpfile();
    // Each class's Archive handles its own record only, so the caller names every level in turn,
    // base first: 9 bytes for TMovable, 28 for Object and 17 for Periodic, 54 in all.
    EXPECT_EQ(p->TMovable::Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), 9);
    EXPECT_EQ(p->Object::Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), 9 + 28);
    EXPECT_EQ(p->Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), 9 + 28 + 17);
    EXPECT_EQ(p->Archive(SAVE_BEGIN, f), 0);
    // Besides going back to the start, the rewind is required by C between writing to a stream and
    // reading from it.
    std::rewind(f);
    uint8 b[54];
    ASSERT_EQ(std::fread(b, 1, sizeof b, f), sizeof b);
    // The reserved value 0xA1B2C3D4 is stored low byte first, so the file begins with D4.
    EXPECT_EQ(b[0], 0xD4);
    // Only the low two bytes of the grip are put together, so the comparison holds for grips below
    // 65536.
    EXPECT_EQ(uint32(b[4] | b[5] << 8), uint32(p->OwnGrip()));
    EXPECT_EQ(b[8], CID_OBJECT);
    EXPECT_EQ(b[11], 6);                    // mask
    EXPECT_EQ(b[15] | b[16] << 8, 1234);    // context
    EXPECT_STREQ(reinterpret_cast<char*>(b + 19), "Pump");
    // Periodic's record starts at 9 + 28 = 37, and the interval lies 9 bytes into it.
    EXPECT_EQ(b[37 + 9], 7);                // interval

    Periodic* q = new Periodic();
    std::rewind(f);
    // Records carry nothing that lets these calls find their place, so they are read back in the
    // order in which they were written.
    EXPECT_EQ(q->TMovable::Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(q->Object::Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(q->Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(q->Reserved(), 0xA1B2C3D4u);
    EXPECT_NE(q->OwnGrip(), p->OwnGrip()) << "an object keeps its own grip";
    EXPECT_STREQ(q->Name(), "Pump");
    EXPECT_EQ(q->GetContext(), 1234);
    EXPECT_EQ(q->Interval(), 7u);
    // The three reads have used up all 54 bytes, so this one meets the end of the file and returns
    // 0.
    EXPECT_EQ(q->Archive(RESTORE_READ, f), 0) << "a short read is not taken";
    std::fclose(f);
    // 1234 was just a number to archive, with no context made for it, and q took it over from the
    // file. Both drop it before they are deleted.
    p->SetContext(0);
    q->SetContext(0);
    delete p;
    delete q;
}

TEST(Object, CopyFromKeepsItsGripAndItsClass) {
    Periodic* a = new Periodic();
    Periodic* b = new Periodic();
    a->SetName("Source");
    a->SetInterval(9);
    b->CopyFrom(*a, 100000);  // limited to the class's size
    EXPECT_STREQ(b->Name(), "Source");
    EXPECT_EQ(b->Interval(), 9u);
    EXPECT_NE(b->OwnGrip(), a->OwnGrip());
    EXPECT_EQ(AFindObject<Periodic>(b->OwnGrip()), b);
    Object o;
    o.SetReserved(5);
    // Unlike CopyFrom, Copy accepts a source of another class: a plain Object hands its reserved
    // value to a Periodic.
    b->Copy(o);
    EXPECT_EQ(b->Reserved(), 5u);
    EXPECT_EQ(AFindObject<Periodic>(b->OwnGrip()), b) << "Copy leaves the class alone";
    EXPECT_EXIT(b->CopyFrom(o, 16), testing::ExitedWithCode(1), "TMovable::CopyFrom - the classes differ");
    delete a;
    delete b;
}

TEST(Object, FatalMisuse) {
    EXPECT_EXIT(Object().SetReceivePriority(5), testing::ExitedWithCode(1),
                "No context assigned to Object\n\tat line [0-9]+, file src/KORVE/OBJECT.CPP");
    EXPECT_EXIT(
        {
            Periodic p;
            Script s;
            p.SetScript(&s, 0);
        },
        testing::ExitedWithCode(1), "Periodic must have context before taking script\n\tat line [0-9]+, file src/KORVE/PERIODIC.CPP");
    // The base method is fatal, so a script class has to override Resume, as Waiter does below.
    EXPECT_EXIT(Script().Resume(), testing::ExitedWithCode(1), "Script should redefine this method");
}

TEST(ObjectMgr, TheRegistryRefusesATakenTagAndAMisplacedBase) {
    EXPECT_EQ(ObjectMgr::FindClass(ClassTagOf("List"))->type, &typeid(List));
    EXPECT_EQ(ObjectMgr::FindClass(typeid(KeyList))->tag, ClassTagOf("KeyList"));
    EXPECT_EQ(ObjectMgr::FindClass(0x12345678u), nullptr);
    EXPECT_EXIT(ObjectMgr::RegisterClass(SavableClass{ClassTagOf("List"), "Impostor", 8, &typeid(int),
                                                      nullptr, 0, 8}),
                testing::ExitedWithCode(1), "ObjectMgr - class tag [0-9a-f]+ of Impostor is taken by List");
    EXPECT_EXIT(ObjectMgr::RegisterClass(SavableClass{1, "Behind", 8, &typeid(long), nullptr, 8, 8}),
                testing::ExitedWithCode(1), "ObjectMgr - Behind must have TMovable as its first base");
}

// ---------------------------------------------------------------------------
// Game clock

TEST(TClock, CountsTwentiethsOfASecondWithNestedPauses) {
    ManualClock clock;
    TClock c;
    EXPECT_EQ(c.GetTicks(), 0u);
    // A tick is 50,000,000 ns. One nanosecond less still reads 0, and the single nanosecond added
    // next completes the tick, so Update must not lose the remainder.
    clock.AdvanceNanos(49999999);
    EXPECT_EQ(c.Update(), 0u);
    clock.AdvanceNanos(1);
    EXPECT_EQ(c.Update(), 1u);
    clock.AdvanceTicks(20);
    EXPECT_EQ(c.GetTicks(), 1u) << "GetTicks takes no new reading";
    EXPECT_EQ(c.Update(), 21u);

    c.Pause();
    c.Pause();
    clock.AdvanceTicks(5);
    EXPECT_EQ(c.Update(), 21u);
    c.Resume();
    clock.AdvanceTicks(5);
    EXPECT_EQ(c.Update(), 21u) << "paused twice, resumed once: still stopped";
    c.Resume();
    EXPECT_EQ(c.Update(), 21u) << "goes on from the paused ticks";
    clock.AdvanceTicks(3);
    EXPECT_EQ(c.Update(), 24u);
    // The count stops at 0. If it went to -1, the next Pause would only bring it back to 0 and the
    // clock would run on.
    c.Resume();  // not paused: nothing
    EXPECT_EQ(c.PauseCount(), 0);

    c.Pause();
    c.Pause();
    c.Pause();
    c.ResumeAll();
    EXPECT_EQ(c.PauseCount(), 0);
    clock.AdvanceTicks(1);
    EXPECT_EQ(c.Update(), 25u);
    // Setting the ticks also moves the point they are counted from: two ticks later the clock
    // reads 1002, with nothing of the earlier 25 added.
    c.SetTicks(1000);
    clock.AdvanceTicks(2);
    EXPECT_EQ(c.Update(), 1002u);
}

// ---------------------------------------------------------------------------
// Periodic and Script

class Stepper : public Periodic {
public:
    // The index wraps after 16 steps while count goes on, so a longer run overwrites the oldest
    // times.
    void Step() override { at[count++ % 16] = ClockTicks(); }
    uint32 at[16] = {};
    int count = 0;
};

TEST(Periodic, BeforeTheEventManagerItStepsAtOnce) {
    Stepper* s = new Stepper();
    EXPECT_STREQ(s->Name(), "Periodic");
    EXPECT_EQ(s->DueTick(), 0u);
    s->Cycle();
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(s->DueTick(), 0u) << "without the event manager no step is timed";
    delete s;
}

TEST(Periodic, StepsAreTimedFromTheCycleThatRanThem) {
    EngineManagers m;
    m.Tick(10);
    Stepper* s = new Stepper();
    // The clock stands at 10 and a new Periodic has an interval of 1, hence 11.
    EXPECT_EQ(s->DueTick(), 11u);
    s->Cycle();
    EXPECT_EQ(s->count, 0);
    m.Tick();
    s->Cycle();
    EXPECT_EQ(s->count, 1);
    s->SetInterval(0);
    EXPECT_EQ(s->Interval(), 1u);
    // The last step ran at tick 11, so the new interval counts from there: 11 + 5 = 16. The clock
    // then goes to 19.
    s->SetInterval(5);  // due at 16
    m.Tick(8);          // 3 ticks late
    s->Cycle();
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(s->at[1], 19u);
    EXPECT_EQ(s->DueTick(), 24u) << "5 ticks after the late step, no catching up";
    m.Tick(4);
    s->Cycle();
    EXPECT_EQ(s->count, 2);
    m.Tick();
    s->Cycle();
    // The step at tick 24 has already moved the due tick on, so a second Cycle in the same tick
    // does nothing.
    s->Cycle();
    EXPECT_EQ(s->count, 3);

    // An own clock.
    TClock* own = new TClock();
    own->SetTicks(500);
    s->SetClock(own->OwnGrip());
    // A due tick is a reading of the clock in use. The old one, 29, would lie far behind a clock
    // at 500, so it is set anew.
    s->SetDueTick(501);
    s->Cycle();
    EXPECT_EQ(s->count, 3);
    own->SetTicks(501);
    s->Cycle();
    EXPECT_EQ(s->count, 4);
    EXPECT_EQ(s->at[3], 501u);
    delete s;
    delete own;
}

class SelfEnding : public Periodic {
public:
    // This is allowed only because Cycle has finished with the object's fields, the next due tick
    // included, before it calls Step.
    void Step() override { delete this; }
};

TEST(Periodic, AStepThatEndsItsObjectIsSafe) {
    EngineManagers m;
    SelfEnding* s = new SelfEnding();
    grip g = s->OwnGrip();
    m.Tick();
    s->Cycle();  // the object is gone; Cycle touches nothing of it after the step
    EXPECT_EQ(AFindObject<Object>(g), nullptr);
}

// A script that waits 3 ticks, records when it woke and finishes.
class Waiter : public Script {
public:
    // Wait does not block: it notes the wake-up time and returns, and Resume is called again from
    // the top later. step_ is what tells the second call from the first.
    void Resume() override {
        if (step_ == 0) {
            step_ = 1;
            started = ClockTicks();
            Wait(3);
        } else {
            woke = ClockTicks();
            ++wakes;
            Finish();
        }
    }
    uint32 started = 0, woke = 0;
    int wakes = 0;
};

class Listener : public Object {
public:
    int HandleMsg(Message& m) override {
        if (m.msgClass == MSG_NOTICE) last = m.type;
        return 1;
    }
    int32 last = 0;
};

TEST(Script, WaitingThreeTicksWakesOnTheThirdTick) {
    EngineManagers m;
    m.events->SetClockUpdate(false);
    Context* room = new Context();
    room->Activate(true);
    Periodic* owner = new Periodic();
    // The context has to come before the script, as SetScript is fatal for an owner without one.
    owner->SetContext(room->OwnGrip());
    Listener* caller = new Listener();
    Waiter* w = new Waiter();
    w->SetFinishType(9);
    owner->SetScript(w, caller->OwnGrip());
    EXPECT_EQ(owner->ScriptGrip(), w->OwnGrip());
    EXPECT_TRUE(w->Running());
    EXPECT_TRUE(room->Receivers().FindNode(uint32(w->OwnGrip())));
    EXPECT_TRUE(room->CycleList().FindNode(uint32(w->OwnGrip())));

    // One pass of the main loop: queued messages, one tick, every context cycles.
    auto pass = [&] {
        // Messages go before the tick, so a notice sent by Cycle is handled in the next pass with
        // the clock still on the same tick. That is why the script records start + 3 and not a
        // tick more.
        m.events->Process();
        m.Tick();
        m.contexts->Cycle();
    };
    pass();  // the start notice runs the body: it waits 3 ticks
    uint32 start = w->started;
    EXPECT_EQ(w->WakeUp(), start + 3);
    for (int i = 0; i < 2; ++i) {
        pass();
        EXPECT_EQ(w->wakes, 0) << "tick " << m.events->GameClock().GetTicks();
    }
    pass();  // the third tick: the wake-up notice goes out
    // 0 stands for no wait pending.
    EXPECT_EQ(w->WakeUp(), 0u);
    pass();
    EXPECT_EQ(w->wakes, 1);
    EXPECT_EQ(w->woke, start + 3);
    // Finish: out of the context and the owner, the caller told.
    EXPECT_FALSE(w->Running());
    EXPECT_EQ(owner->ScriptGrip(), 0);
    EXPECT_FALSE(room->Receivers().FindNode(uint32(w->OwnGrip())));
    EXPECT_EQ(caller->last, 9);

    // A script that goes while running leaves no grip behind.
    Waiter* w2 = new Waiter();
    owner->SetScript(w2, 0);
    delete w2;
    EXPECT_EQ(owner->ScriptGrip(), 0);
    EXPECT_EQ(room->Receivers().Count(), 0);
    // The notice was still queued when w2 was deleted. Processing the queue now shows that it no
    // longer reaches the dead script.
    m.events->Process();  // its start notice was cancelled
    delete w;
    delete caller;
    owner->SetContext(0);
    delete owner;
    delete room;
}

TEST(Script, WaitOfZeroAtTimeZeroStillWakes) {
    EngineManagers m;
    Waiter w;
    // The clock is at 0, so 0 + 0 would give 0, the value that means no wait, and the script would
    // sleep for good. The wake-up is put at 1 instead.
    w.Wait(0);
    EXPECT_EQ(w.WakeUp(), 1u);
}

}  // namespace
