// Utilizers and their utilities: attaching, stepping at their own intervals,
// the three ways to end (remove, kill, with the owner) and who is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UTILITY.HPP"
#include "tick_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// What the probes did, in order: "<name> setup", "<name> step", "<name> finish".
std::vector<std::string> gLog;

// A utility that logs each call made on it, so that tests can compare whole sequences. The fields
// below let a probe act on its owner from inside Setup or Step, where the owner is in the middle
// of adding or walking its list.
class Probe : public Utility {
public:
    Probe(const char* name, uint8 kind, uint32 interval = 1) {
        kind_ = kind;
        SetName(name);
        SetInterval(interval);
    }
    void Setup(Utilizer* owner) override {
        gLog.push_back(std::string(Name()) + " setup");
        seenOwner = owner->OwnGrip();
        // The owner is reached through the parameter; this runs while AddUtility is still at work.
        if (removeKindOnSetup) owner->RemoveUtilities(kind_);
    }
    void Step() override {
        gLog.push_back(std::string(Name()) + " step");
        // The grip is not cleared afterwards, so a later step asks again; removing a grip that is
        // not attached does nothing.
        if (removeOther) AObject<Utilizer>(owner_)->RemoveUtility(removeOther);
        // This has to stay the last statement, since no member may be touched once the probe is
        // deleted. With endAfter at 1 the first step ends it; at 0 the count is never started.
        if (endAfter && --endAfter == 0) AObject<Utilizer>(owner_)->RemoveUtility(ownGrip_);  // deletes this
    }
    void Finish() override { gLog.push_back(std::string(Name()) + " finish"); }
    // Logged apart from Finish, so a test can tell an ordered end from a plain deletion.
    ~Probe() override { gLog.push_back(std::string(Name()) + " deleted"); }

    grip seenOwner = 0;
    bool removeKindOnSetup = false;
    int endAfter = 0;
    // Grip of another utility to remove on each step; 0 for none.
    grip removeOther = 0;
};

class UtilizerTest : public testing::Test {
protected:
    // The log is global and outlives a test, so lines left by the one before must go.
    void SetUp() override { gLog.clear(); }
    // Empties the log as it reads it: each expectation sees just what happened since the last
    // call.
    std::vector<std::string> Take() {
        std::vector<std::string> l = gLog;
        gLog.clear();
        return l;
    }
    TickClock clock_;
};

TEST_F(UtilizerTest, AddingSetsTheOwnerRunsSetupAndKeysByKind) {
    Utilizer* u = new Utilizer;
    EXPECT_EQ(u->ClassId(), CID_UTILIZER);
    Probe* a = new Probe("a", 1);
    Probe* b = new Probe("b", 2);
    u->AddUtility(a);
    u->AddUtility(b);
    EXPECT_EQ(a->Owner(), u->OwnGrip());
    EXPECT_EQ(a->seenOwner, u->OwnGrip());
    EXPECT_EQ(u->UtilityCount(), 2);
    // The list key is the kind and the value is the grip, so a utility can be found either way.
    EXPECT_EQ(u->Utilities().FindKey(2)->value, uint32(b->OwnGrip()));
    EXPECT_EQ(u->Utilities().GetValue(1), uint32(a->OwnGrip()));
    EXPECT_EQ(Take(), (std::vector<std::string>{"a setup", "b setup"}));
    delete u;
    // The owner deletes its utilities directly: no Finish, no notices.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a deleted", "b deleted"}));
}

TEST_F(UtilizerTest, EachUtilityStepsOnItsOwnInterval) {
    Utilizer* u = new Utilizer;
    u->AddUtility(new Probe("every", 1, 1));
    // Made at tick 1 with an interval of 3, it is due at 4 and 7; the next time, 10, is past the
    // loop. On shared ticks it comes second because it was added second.
    u->AddUtility(new Probe("third", 2, 3));
    Take();
    std::vector<std::string> expect;
    for (uint32 t = 2; t <= 8; ++t) {
        clock_.Set(t);
        u->Cycle();
        expect.push_back("every step");
        if (t == 4 || t == 7) expect.push_back("third step");
    }
    EXPECT_EQ(Take(), expect);
    delete u;
}

TEST_F(UtilizerTest, RemovingFinishesAndTellsTheSuccessorKillingTellsNobody) {
    NoticeLog next;
    Utilizer* u = new Utilizer;
    Probe* a = new Probe("a", 1);
    // Both have kind 1. Kinds need not be unique, so single utilities are ended by grip.
    Probe* b = new Probe("b", 1);
    a->SetSuccessor(next.OwnGrip());
    b->SetSuccessor(next.OwnGrip());
    // Taken now because removing or killing deletes the probe, and its pointer cannot be asked
    // afterwards.
    const grip ga = a->OwnGrip(), gb = b->OwnGrip();
    u->AddUtility(a);
    u->AddUtility(b);
    Take();
    u->RemoveUtility(ga);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a finish", "a deleted"}));
    u->KillUtility(gb);
    EXPECT_EQ(Take(), (std::vector<std::string>{"b finish", "b deleted"}));
    // Notices wait until they are delivered, so the successor's entries are read only after this.
    clock_.Deliver();
    ASSERT_EQ(next.entries.size(), 1u) << "only the removed one tells";
    EXPECT_EQ(next.entries[0].type, 1);
    EXPECT_EQ(next.entries[0].source, 0);
    EXPECT_EQ(u->UtilityCount(), 0);
    // A grip that is not attached is left alone.
    Probe* stray = new Probe("stray", 1);
    // An unattached utility is neither finished nor deleted, so the test still owns it and deletes
    // it below.
    u->RemoveUtility(stray->OwnGrip());
    u->KillUtility(stray->OwnGrip());
    EXPECT_TRUE(Take().empty());
    delete stray;
    delete u;
}

TEST_F(UtilizerTest, ByKindAndAllFirstFirst) {
    NoticeLog next;
    Utilizer* u = new Utilizer;
    for (const char* n : {"m1", "a1", "m2", "a2", "m3"}) {
        // Names with m get kind 1, the others kind 2. They are added in turn, so ending one kind
        // has to step over the other while the list shrinks.
        Probe* p = new Probe(n, n[0] == 'm' ? 1 : 2);
        p->SetSuccessor(next.OwnGrip());
        u->AddUtility(p);
    }
    Take();
    u->RemoveUtilities(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"m1 finish", "m1 deleted", "m2 finish", "m2 deleted",
                                                "m3 finish", "m3 deleted"}));
    u->AddUtility(new Probe("m4", 1));
    u->KillUtilities(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"m4 setup", "a1 finish", "a1 deleted", "a2 finish",
                                                "a2 deleted"}));
    u->AddUtility(new Probe("a3", 2));
    u->RemoveAllUtilities();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a3 setup", "m4 finish", "m4 deleted", "a3 finish",
                                                "a3 deleted"}));
    clock_.Deliver();
    // m4 and a3 were removed too, but they have no successor and so add no entry.
    EXPECT_EQ(next.entries.size(), 3u);  // m1, m2 and m3; the killed ones told nobody
    u->AddUtility(new Probe("k", 1));
    u->KillAllUtilities();
    u->AddUtility(new Probe("s", 1));
    u->EndScript();  // kills every utility too
    EXPECT_EQ(u->UtilityCount(), 0);
    delete u;
}

TEST_F(UtilizerTest, UtilitiesMayEndThemselvesOrOthersWhileStepping) {
    Utilizer* u = new Utilizer;
    Probe* a = new Probe("a", 1);
    Probe* b = new Probe("b", 2);
    Probe* c = new Probe("c", 3);
    a->endAfter = 1;
    // A grip exists from construction on, so it can be named before the utility is attached.
    b->removeOther = c->OwnGrip();
    u->AddUtility(a);
    u->AddUtility(b);
    u->AddUtility(c);
    Take();
    clock_.Set(2);  // the utilities were made at tick 1: due at 2
    // The walk must survive losing the entry it stands on (a) and one still ahead (c). Only b is
    // left.
    u->Step();
    // a ends itself, b removes c before c's turn; c does not step.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a step", "a finish", "a deleted", "b step",
                                                "c finish", "c deleted"}));
    EXPECT_EQ(u->UtilityCount(), 1);
    delete u;
}

TEST_F(UtilizerTest, AUtilityDeletedOnItsOwnLeavesItsOwner) {
    Utilizer* u = new Utilizer;
    Probe* a = new Probe("a", 1);
    u->AddUtility(a);
    // The destructor takes the utility off its owner's list; the Step below would otherwise meet a
    // grip whose object is gone.
    delete a;
    EXPECT_EQ(u->UtilityCount(), 0);
    u->Step();
    delete u;
}

TEST_F(UtilizerTest, TheEleventhUtilityOverflowsAndTheBaseSetupIsFatal) {
    Utilizer* u = new Utilizer;
    for (int i = 0; i < UTILITIES_MAX; ++i) u->AddUtility(new Probe("p", 0));
    EXPECT_EQ(u->UtilityCount(), 10);
    // The statement runs in a child process, which is the one that exits. Here the list keeps its
    // ten utilities and the test goes on.
    EXPECT_EXIT(u->AddUtility(new Probe("p", 0)), ExitedWithCode(1), "List is full");
    Utility* plain = new Utility;
    EXPECT_EQ(plain->ClassId(), CID_UTILITY);
    EXPECT_STREQ(plain->Name(), "Utility");
    EXPECT_EQ(plain->Kind(), 0);
    EXPECT_EQ(plain->Owner(), 0);
    EXPECT_EQ(plain->Successor(), 0);
    // The list is still full, yet the message is the one from Setup: it runs before the list is
    // added to. The utility was not attached in this process, so it is deleted by hand.
    EXPECT_EXIT(u->AddUtility(plain), ExitedWithCode(1), "Utility::Setup\\(\\) should be redefined");
    delete plain;
    delete u;
}

TEST_F(UtilizerTest, SetupRunsBeforeTheUtilityJoins) {
    // A utility that clears its kind on setup never removes itself.
    Utilizer* u = new Utilizer;
    Probe* first = new Probe("first", 1);
    u->AddUtility(first);
    Probe* second = new Probe("second", 1);
    second->removeKindOnSetup = true;
    // While the second sets up, only the first is on the list, so only the first is ended. If
    // joining came before Setup, the second would delete itself inside its own call.
    u->AddUtility(second);
    EXPECT_EQ(Take(), (std::vector<std::string>{"first setup", "second setup", "first finish",
                                                "first deleted"}));
    EXPECT_EQ(u->UtilityCount(), 1);
    EXPECT_TRUE(u->HasUtility(second->OwnGrip()));
    delete u;
}

}  // namespace
