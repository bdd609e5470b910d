// Contexts and the context manager: dispatch order, modal contexts, cycling,
// scrims, the quit notice, and contexts that go while they are walked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "engine_fixture.hpp"

void NewStray();

namespace {

using vrhtest::EngineManagers;

std::vector<std::string> gLog;

class Recv : public Object {
public:
    Recv(const char* tag, int result = 0, uint16 mask = EV_MOUSE_DOWN | EV_KEY_DOWN) : result_(result) {
        SetName(tag);
        SetMsgMask(mask);
    }
    int HandleMsg(Message&) override {
        gLog.push_back(name_);
        if (onMsg) onMsg(this);
        return result_;
    }
    void (*onMsg)(Recv*) = nullptr;
    grip other = 0;  // for the handlers below

private:
    int result_;
};

class Member : public Periodic {
public:
    explicit Member(const char* tag) { SetName(tag); }
    void Step() override {
        gLog.push_back(name_);
        if (onStep) onStep(this);
    }
    void (*onStep)(Member*) = nullptr;
    grip other = 0;
};

Message Click() {
    Message m{};
    m.msgClass = MSG_EVENT;
    m.type = EV_MOUSE_DOWN;
    return m;
}

class ContextTest : public testing::Test {
protected:
    ContextTest() { gLog.clear(); }
    Context* NewContext(uint8 modal = 1) {
        Context* c = new Context();
        c->SetModalMode(modal);
        c->Activate(true);
        return c;
    }
    int Dispatch() {
        Message m = Click();
        return mgr_.contexts->HandleMsg(m);
    }
    EngineManagers mgr_;
};

TEST_F(ContextTest, ReceiversByPriorityNewestContextFirst) {
    Context* room = NewContext();
    Recv* low = new Recv("low");
    Recv* high = new Recv("high");
    Recv* mid = new Recv("mid");
    room->Add(low->OwnGrip(), CTX_RECEIVER | CTX_SCRIM, 10);
    room->Add(high->OwnGrip(), CTX_RECEIVER, 30);
    room->Add(mid->OwnGrip(), CTX_RECEIVER, 20);
    room->Add(mid->OwnGrip(), CTX_RECEIVER, 99);  // already there: one entry, its priority stays
    EXPECT_EQ(room->Receivers().Count(), 3);
    EXPECT_EQ(low->GetContext(), room->OwnGrip());
    Context* popup = NewContext();  // newer, not modal
    Recv* pop = new Recv("popup");
    popup->Add(pop->OwnGrip(), CTX_RECEIVER, 0);

    EXPECT_EQ(Dispatch(), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"popup", "high", "mid", "low"}));

    // A new priority re-sorts; the first that takes the message ends it.
    gLog.clear();
    low->SetReceivePriority(40);
    Recv* taker = new Recv("taker", 1);
    room->Add(taker->OwnGrip(), CTX_RECEIVER, 35);
    EXPECT_EQ(Dispatch(), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"popup", "low", "taker"}));
    EXPECT_EXIT(room->SetPriority(pop->OwnGrip(), 1), testing::ExitedWithCode(1),
                "Bogus reset of priority\n\tat line [0-9]+, file src/KORVE/CONTEXT.CPP");

    // A receiver whose mask refuses the event is skipped; an inactive context takes nothing.
    gLog.clear();
    room->Cut(taker->OwnGrip(), CTX_RECEIVER);
    room->Cut(taker->OwnGrip(), CTX_RECEIVER | CTX_CYCLE);  // not there: nothing
    Recv* keysOnly = new Recv("keys", 1, EV_KEY_DOWN);
    room->Add(keysOnly->OwnGrip(), CTX_RECEIVER, 100);
    popup->Activate(false);
    Dispatch();
    EXPECT_EQ(gLog, (std::vector<std::string>{"low", "high", "mid"}));

    for (Object* o : std::vector<Object*>{low, high, mid, pop, taker, keysOnly}) delete o;
    delete popup;
    delete room;
}

TEST_F(ContextTest, AModalContextHidesAndStopsTheOlderOnes) {
    Context* room = NewContext();
    Recv* r = new Recv("room");
    Member* rm = new Member("room member");
    room->Add(r->OwnGrip(), CTX_RECEIVER, 0);
    room->Add(rm->OwnGrip(), CTX_CYCLE);
    Context* popup = NewContext(CONTEXT_MODAL);
    Recv* p = new Recv("popup");
    Member* pm = new Member("popup member");
    popup->Add(p->OwnGrip(), CTX_RECEIVER, 0);
    popup->Add(pm->OwnGrip(), CTX_CYCLE);

    EXPECT_EQ(Dispatch(), 0);
    mgr_.Tick();
    mgr_.contexts->Cycle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"popup", "popup member"}));

    gLog.clear();
    popup->SetModalMode(1);  // passes what it does not take
    Dispatch();
    mgr_.Tick();
    mgr_.contexts->Cycle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"popup", "room", "popup member", "room member"}));

    // Cycle members run the one added last first.
    gLog.clear();
    Member* second = new Member("second");
    room->Add(second->OwnGrip(), CTX_CYCLE);
    mgr_.Tick();
    room->Cycle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"second", "room member"}));

    for (Object* o : std::vector<Object*>{r, rm, p, pm, second}) delete o;
    delete popup;
    delete room;
}

TEST_F(ContextTest, QuitNoticeNobodyTakes) {
    Message quit{};
    quit.msgClass = MSG_NOTICE;
    quit.type = 0x103;  // only the low byte counts
    EXPECT_EQ(mgr_.contexts->HandleMsg(quit), 0);
    EXPECT_TRUE(mgr_.contexts->QuitRequested());

    mgr_.contexts->ClearQuit();
    Context* room = NewContext();
    Recv* r = new Recv("taker", 1);
    room->Add(r->OwnGrip(), CTX_RECEIVER, 0);
    EXPECT_EQ(mgr_.contexts->HandleMsg(quit), 1);
    EXPECT_FALSE(mgr_.contexts->QuitRequested()) << "a quit notice that is taken does not quit";
    delete r;
    delete room;
}

std::vector<std::string> gScrims;

TEST_F(ContextTest, ScrimsGoOnAndOffTheScreenWithTheContext) {
    gScrims.clear();
    ASetScrimHooks([](grip s) { gScrims.push_back("+" + std::to_string(s)); },
                   [](grip s) { gScrims.push_back("-" + std::to_string(s)); });
    Context* c = new Context();
    c->AddScrim(500);  // inactive: only listed
    c->AddScrim(500);
    EXPECT_EQ(c->Scrims().Count(), 1);
    EXPECT_TRUE(gScrims.empty());
    c->Activate(true);
    c->Activate(true);
    EXPECT_EQ(gScrims, (std::vector<std::string>{"+500"})) << "activating twice adds once";
    c->AddScrim(501);
    c->CutScrim(500);
    c->CutScrim(999);  // not listed: still taken off the screen
    EXPECT_EQ(gScrims, (std::vector<std::string>{"+500", "+501", "-500", "-999"}));
    gScrims.clear();
    delete c;
    EXPECT_EQ(gScrims, (std::vector<std::string>{"-501"}));
    ASetScrimHooks(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Lifetimes

TEST_F(ContextTest, AContextThatDeletesItselfWhileHandlingAMessage) {
    Context* room = NewContext();
    Recv* behind = new Recv("room");
    room->Add(behind->OwnGrip(), CTX_RECEIVER, 0);
    Context* popup = NewContext(CONTEXT_MODAL);
    grip popupGrip = popup->OwnGrip();
    // The close button: deletes its own context and says it did not take the click.
    Recv* close = new Recv("close", 0);
    close->other = popupGrip;
    close->onMsg = [](Recv* self) { delete AObject<Context>(self->other); };
    Recv* after = new Recv("after");
    popup->Add(after->OwnGrip(), CTX_RECEIVER, 1);
    popup->Add(close->OwnGrip(), CTX_RECEIVER, 2);

    EXPECT_EQ(Dispatch(), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"close"}))
        << "nothing more of the gone popup is visited, and it still hid the room";
    EXPECT_EQ(AFindObject<Context>(popupGrip), nullptr);
    EXPECT_EQ(mgr_.contexts->Contexts().Count(), 1);
    // Its members forgot it: their own ends cut nothing from a dead grip.
    EXPECT_EQ(close->GetContext(), 0);
    EXPECT_EQ(after->GetContext(), 0);

    gLog.clear();
    Dispatch();
    EXPECT_EQ(gLog, (std::vector<std::string>{"room"}));
    delete close;
    delete after;
    delete behind;
    delete room;
}

TEST_F(ContextTest, ContextsGoneOrMadeDuringTheWalk) {
    Context* a = NewContext();
    Context* b = NewContext();
    Context* c = NewContext();  // newest: c, b, a
    Recv* rc = new Recv("c");
    Recv* rb = new Recv("b");
    Recv* ra = new Recv("a");
    c->Add(rc->OwnGrip(), CTX_RECEIVER, 0);
    b->Add(rb->OwnGrip(), CTX_RECEIVER, 0);
    a->Add(ra->OwnGrip(), CTX_RECEIVER, 0);
    // c's receiver deletes b and makes a new context: a is still visited once.
    rc->other = b->OwnGrip();
    rc->onMsg = [](Recv* self) {
        if (Context* victim = AFindObject<Context>(self->other)) delete victim;
        NewStray();
    };
    Dispatch();
    EXPECT_EQ(gLog, (std::vector<std::string>{"c", "a"}));
    delete rc;
    delete rb;
    delete ra;
    delete a;
    delete c;
    // The context made during the walk is deleted with the manager.
}

TEST_F(ContextTest, AMemberThatEndsItsContextWhileCycling) {
    Context* room = NewContext();
    Member* killer = new Member("killer");
    Member* next = new Member("next");
    room->Add(next->OwnGrip(), CTX_CYCLE);
    room->Add(killer->OwnGrip(), CTX_CYCLE | CTX_SCRIM);
    killer->other = room->OwnGrip();
    killer->onStep = [](Member* self) { delete AObject<Context>(self->other); };
    mgr_.Tick();
    mgr_.contexts->Cycle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"killer"}));
    EXPECT_EQ(killer->GetContext(), 0);
    delete killer;
    delete next;
}

TEST_F(ContextTest, TheManagerDeletesTheContextsLeft) {
    Context* a = NewContext();
    grip ga = a->OwnGrip();
    Context local;  // not in a block of its own: let go, not deleted
    EXPECT_EQ(mgr_.contexts->Contexts().Count(), 2);
    EXPECT_EQ(mgr_.contexts->Contexts().First(), uint32(local.OwnGrip())) << "newest first";
    delete mgr_.contexts;
    mgr_.contexts = new (NewSystem) ContextMgr();
    EXPECT_EQ(AFindObject<Context>(ga), nullptr);
    EXPECT_EQ(AFindObject<Context>(local.OwnGrip()), &local);
}

}  // namespace

// A context made by a handler (used above).
void NewStray() {
    Context* c = new Context();
    c->Activate(true);
}
