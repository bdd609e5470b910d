// Objects through saved games: a graph of engine objects saved in one
// process and restored in a fresh one, damaged class links, unknown class
// tags, and damaged files that must leave the running game as it was.
//
// The callbacks are driven as the save service drives them: last registered
// first (context manager, event manager, then objects and memory), each mode
// to all of them in turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LIST.HPP"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "run_program.hpp"

namespace {

using vrhtest::EngineManagers;
using vrhtest::RestoreManagersFrom;
using vrhtest::SaveManagersTo;

// What handlers and tickers did, one line per call in call order. Widget::HandleMsg and
// Ticker::Step append to it, and Exercise empties it and then joins it into one text. The saving
// process and the restored one both run Exercise, so comparing the two texts compares behaviour
// after a restore as well as stored values.
std::vector<std::string> gLog;

// ---------------------------------------------------------------------------
// Savable test classes

class Widget : public Object {
public:
    Widget(const char* name, int32 value, int taken) : value_(value), taken_(taken) { SetName(name); }
    // Gives value_ and taken_ no value. The tests expect the saved numbers in them after a
    // restore, so a new field needs no default here but does belong in Describe if a restore is to
    // be checked for it.
    explicit Widget(ReviveTag t) : Object(t) {}
    // Virtual, so the text shows which class an object really came back as, not only its numbers:
    // value 8 reads "Widget second 8" from a Widget but "Gadget second 80" from a Gadget.
    virtual std::string Describe() { return std::string("Widget ") + name_ + " " + std::to_string(value_); }
    int HandleMsg(Message& m) override {
        gLog.push_back(Describe() + (m.msgClass == MSG_NOTICE ? " notice " + std::to_string(m.NoticeValue()) : " event"));
        // The answer for both events and notices. Build's widgets all carry 0, and the expected
        // log has one event reaching all three receivers in turn.
        return taken_;
    }

protected:
    int32 value_;
    int32 taken_;
};
// Registers the class for saved games. A live object of a class without this line makes the whole
// save fail with 3, as the last test shows with Stranger.
VRH_SAVABLE_CLASS(Widget);

class Gadget : public Widget {
public:
    Gadget(const char* name, int32 value) : Widget(name, value, 0) {}
    explicit Gadget(ReviveTag t) : Widget(t) {}
    std::string Describe() override { return std::string("Gadget ") + name_ + " " + std::to_string(value_ * 10); }
};
VRH_SAVABLE_CLASS(Gadget);

// Keeps a Widget inside its own block.
class Host : public Object {
public:
    Host(const char* name) : part_("part", 99, 0) { SetName(name); }
    // The tag goes to the member as well as to the base, so part_ is revived too instead of being
    // built anew with a name and value of its own.
    explicit Host(ReviveTag t) : Object(t), part_(t) {}
    bool RestoreCheck(RestoreAudit& audit) override {
        // The order matters, as && stops at the first failure: the Object part first, then whether
        // the member really is a Widget, and only then a call of the member's own check.
        return Object::RestoreCheck(audit) && audit.Member(part_, typeid(Widget)) && part_.RestoreCheck(audit);
    }
    Widget part_;
};
VRH_SAVABLE_CLASS(Host);

class Ticker : public Periodic {
public:
    Ticker() : steps_(0) { SetName("ticker"); }
    explicit Ticker(ReviveTag t) : Periodic(t) {}
    void Step() override {
        ++steps_;
        // Logs the clock along with the count, so a restore that lost either one shows. The
        // fixture ticks 40 and Exercise 2 more, which gives "tick 1 at 42".
        gLog.push_back("tick " + std::to_string(steps_) + " at " + std::to_string(ClockTicks()));
    }
    int32 steps_;
};
VRH_SAVABLE_CLASS(Ticker);

// ---------------------------------------------------------------------------
// The graph and what can be seen of it

struct Graph {
    // The order of these fields is a contract: Build fills them by position, and GraphGrips and
    // ParseGrips write and read them in the same order. A new grip has to go into all of these
    // places.
    grip widget, gadget, host, part, list, keys, context, ticker;
};

std::string GraphGrips(const Graph& g) {
    std::ostringstream s;
    s << g.widget << ' ' << g.gadget << ' ' << g.host << ' ' << g.part << ' ' << g.list << ' ' << g.keys
      << ' ' << g.context << ' ' << g.ticker;
    return s.str();
}

// The inverse of GraphGrips, used in the fresh process. The text must not be null, so
// VRH_OBJ_GRIPS has to be set whenever VRH_OBJ_RESTORE is. Grips missing at the end of the text
// stay 0.
Graph ParseGrips(const char* text) {
    Graph g{};
    std::istringstream s(text);
    s >> g.widget >> g.gadget >> g.host >> g.part >> g.list >> g.keys >> g.context >> g.ticker;
    return g;
}

Graph Build() {
    Graph g{};
    Widget* w = new Widget("first", 7, 0);
    Gadget* gd = new Gadget("second", 8);
    Host* h = new Host("HostOne");
    List* list = new List(2, true);
    list->SetName("plain list");
    KeyList* keys = new KeyList(4, false);
    Ticker* t = new Ticker();
    Context* c = new Context();
    c->Activate(true);
    g = Graph{w->OwnGrip(), gd->OwnGrip(), h->OwnGrip(), h->part_.OwnGrip(), list->OwnGrip(),
              keys->OwnGrip(), c->OwnGrip(), t->OwnGrip()};
    // The order of adding fixes the node numbers: gadget is node 1, widget 2, host 3, and the part
    // added below becomes node 4, linked in after the widget. The chain is therefore 1, 2, 4, 3,
    // and the ListChainInACircle damage counts on node 3 being its tail.
    for (grip x : {g.gadget, g.widget, g.host}) list->Add(uint32(x));
    list->Add(uint32(g.part), 0, L_AFTER, uint32(g.widget));  // grown past its first capacity
    keys->Add(uint32(g.widget), 5);
    keys->Add(uint32(g.gadget), -2);
    keys->Add(uint32(g.part), 9, L_FRONT);
    // The priorities deliberately differ from the order of adding: 30, 20, 10 makes the event
    // reach gadget, part, widget, so a restored receiver list that lost its order shows in the
    // log.
    c->Add(g.widget, CTX_RECEIVER, 10);
    c->Add(g.gadget, CTX_RECEIVER, 30);
    c->Add(g.part, CTX_RECEIVER, 20);
    c->Add(g.ticker, CTX_CYCLE | CTX_SCRIM);
    // A list without a node array, found by its name.
    (new List(0, false))->SetName("empty list");
    return g;
}

std::string ListText(List& l) {
    std::ostringstream s;
    s << l.Name() << ":";
    // Follows the links, not the node array, so a change of order shows as well as a change of
    // content. An empty list gives just its name and a colon.
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) s << ' ' << n->value << '/' << n->key;
    return s.str();
}

// Everything that can be read of the graph without changing it.
std::string Describe(const Graph& g) {
    std::ostringstream s;
    // The gadget is fetched as a Widget on purpose: only the virtual call tells it apart, so its
    // restored class link is put to use here.
    for (grip x : {g.widget, g.gadget, g.part}) s << 'g' << x << ' ' << AObject<Widget>(x)->Describe() << '\n';
    Host* h = AObject<Host>(g.host);
    // Reaches the part a second time, now through its host. Above it was found by its own grip, so
    // a grip that no longer led into the host's block could show as two differing descriptions.
    s << "host " << h->Name() << " part " << h->part_.Describe() << " at g" << h->part_.OwnGrip() << '\n';
    s << ListText(*AObject<List>(g.list)) << '\n';
    s << ListText(*AObject<KeyList>(g.keys)) << '\n';
    Context* c = AObject<Context>(g.context);
    s << "context active " << c->Active() << ' ' << ListText(c->Receivers()) << " | " << ListText(c->CycleList())
      << '\n';
    s << "contexts " << ListText(gContextMgr->Contexts()) << '\n';
    Ticker* t = AObject<Ticker>(g.ticker);
    s << "ticker context g" << t->GetContext() << " steps " << t->steps_ << " due " << t->DueTick() << '\n';
    s << "clock " << gEventMgr->GameClock().GetTicks() << " paused " << gEventMgr->GameClock().PauseCount()
      << " notices " << gEventMgr->QueuedNotices() << '\n';
    return s.str();
}

// One pass of messages and cycling (changes the graph).
std::string Exercise(EngineManagers& m) {
    // Lines from an earlier run would otherwise end up in this text and break the comparison with
    // the fresh process.
    gLog.clear();
    APostEvent(EV_MOUSE_DOWN, 1);
    // Delivers the mouse event just posted and also the notice queued by the fixture, which is how
    // the log proves that a queued notice survived the save.
    m.events->Process();
    // Moves the clock after the messages and before the cycling, so the ticker is due and steps
    // once. Both processes go through this same function, so the order is the same on either side.
    m.Tick(2);
    m.contexts->Cycle();
    std::string s;
    for (const std::string& l : gLog) s += l + '\n';
    return s;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8>& bytes) {
    // Opening for output empties an existing file, so tests can write the same name again and
    // again without leftovers of a longer version.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<size_t> FindAll(const std::vector<uint8>& hay, const void* needle, size_t n) {
    std::vector<size_t> at;
    const uint8* p = static_cast<const uint8*>(needle);
    // Written as i + n <= size because size - n would wrap round to a huge number when the needle
    // is longer than the data. Overlapping matches are all reported, in ascending order.
    for (size_t i = 0; i + n <= hay.size(); ++i)
        if (std::memcmp(&hay[i], p, n) == 0) at.push_back(i);
    return at;
}

void PutU32(std::vector<uint8>& b, size_t at, uint32 v) {
    // Lowest byte first, whatever the machine's own order: 0xBADC1A55 is stored as 55 1A DC BA.
    // The vector is not grown, so at + 4 must lie within it.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8(v >> (8 * i));
}

uint32 GetU32(const std::vector<uint8>& b, size_t at) {
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}

// Where a list keeps its count, seen from a class that may look.
struct ListPeek : List {
    using List::count_;
    using List::head_;
    using List::iterator_;
};
size_t CountOffset(List* l) {
    // Naming the field through ListPeek passes the access check, while the pointer keeps the type
    // of a member of List. It can thus be applied to a plain List without any cast.
    uint16 List::*count = &ListPeek::count_;
    return size_t(reinterpret_cast<const char*>(&(l->*count)) - reinterpret_cast<const char*>(l));
}
// Where a list's field lies in its saved bytes: found through the list's
// name, which its Object part holds before it.
size_t ListField(const std::vector<uint8>& b, const char* name, size_t fieldOffset) {
    List probe(0, false);
    const size_t nameOff = size_t(reinterpret_cast<const char*>(probe.Name()) - reinterpret_cast<const char*>(&probe));
    // The terminating zero is part of the search, so a longer name that merely begins the same
    // does not match. The name lies inside the object, so its place minus nameOff is where the
    // object's bytes start. A result of 0 means not found.
    const std::vector<size_t> at = FindAll(b, name, std::strlen(name) + 1);
    return at.empty() ? 0 : at[0] - nameOff + fieldOffset;
}
template <class T>
size_t FieldOffset(T List::*field) {
    List probe(0, false);
    return size_t(reinterpret_cast<const char*>(&(probe.*field)) - reinterpret_cast<const char*>(&probe));
}

// Where the object table starts: after the context manager's block and node
// array record, and the event manager's block, rings and ticks.
size_t TableOffset() {
    // The 4 + 1 + 44 + 16 are the node array's grip record ahead of its data: number, kind byte,
    // header and entry, 65 bytes in all. DamagedManagerRecordsAreRefused uses the same sum as 144
    // + 65, so a change of the saved layout has to be made in both.
    size_t contexts = 144 + 4 + 1 + 44 + 16 + size_t(gContextMgr->Contexts().Capacity()) * sizeof(ListNode);
    // The ring sizes come from the running managers, so the result fits only a file saved with the
    // same capacities. Each slot of either ring takes 28 bytes.
    size_t events = 244 + size_t(gEventMgr->EventCapacity() + gEventMgr->NoticeCapacity()) * 28 + 4;
    return contexts + events;
}

// The offset of table entry i (grip, tag, size).
size_t TableEntry(size_t i) { return TableOffset() + 4 + 12 * i; }

// Where the data of grip g's record lies in the grip list.
size_t GripData(const std::vector<uint8>& b, grip g) {
    // Only the grip number, the kind byte 1 and "BEFO" in the last four of the 44 header bytes
    // together count as a match, since a bare number could turn up anywhere. A pointer grip's
    // record has zeros in that header and is passed over. The bound of 65 bytes keeps every read
    // inside the file. 0 means none found.
    for (size_t i = TableOffset(); i + 65 <= b.size(); ++i)
        if (GetU32(b, i) == uint32(g) && b[i + 4] == 1 && std::memcmp(&b[i + 5 + 40], "BEFO", 4) == 0)
            return i + 5 + 44 + 16;
    return 0;
}

// ---------------------------------------------------------------------------
// The fresh process: restores the file named by VRH_OBJ_RESTORE and prints
// what it sees of the graph named by VRH_OBJ_GRIPS.

const char kRestoredMark[] = "=== restored\n";

int RunChild(const char* path) {
    EngineManagers m;
    // With the clock's own update off, ticks come only from the saved value and from Tick, so the
    // output does not depend on how long the process takes.
    m.events->SetClockUpdate(false);
    int r = RestoreManagersFrom(path);
    if (r != 0) {
        // Printed without the mark, so the parent finds none and shows this text after "no
        // restore: " in its failing comparison.
        std::printf("restore failed %d: %s\n", r, ObjectMgr::LastRestoreError());
        return 1;
    }
    Graph g = ParseGrips(std::getenv("VRH_OBJ_GRIPS"));
    std::printf("%s", kRestoredMark);
    // The state has to be printed before Exercise changes it. The parent builds its expected text
    // in the same order.
    std::printf("%s", Describe(g).c_str());
    std::printf("%s", Exercise(m).c_str());
    return 0;
}

// Turns this test program into its own child. SetUp runs before the first test, and when
// VRH_OBJ_RESTORE is set it does the restore and ends the process, so no test runs there. Without
// the variable it does nothing.
class ChildEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (const char* path = std::getenv("VRH_OBJ_RESTORE")) {
            int code = RunChild(path);
            // _Exit does not flush stdio buffers, so without this line output going to a pipe
            // could be lost.
            std::fflush(stdout);
            std::_Exit(code);
        }
    }
};
// Registered during static initialisation, which is before the tests are run. The framework takes
// ownership of the environment, so it must not be deleted here.
testing::Environment* const kChild = testing::AddGlobalTestEnvironment(new ChildEnvironment);

// What the fresh process printed of the graph (after the test framework's own lines).
ProgramResult RestoreInFreshProcess(const std::string& path, const Graph& g) {
    // The child is the same executable, so it has the same class tags and object sizes as the
    // process that saved.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ProgramResult r = RunProgram(self, {self}, {{"VRH_OBJ_RESTORE", path}, {"VRH_OBJ_GRIPS", GraphGrips(g)}});
    size_t at = r.out.find(kRestoredMark);
    // Everything up to and including the mark is cut off. The mark is 13 characters and sizeof
    // counts its terminating zero too, hence the - 1.
    r.out = at == std::string::npos ? "no restore: " + r.out : r.out.substr(at + sizeof kRestoredMark - 1);
    return r;
}

// ---------------------------------------------------------------------------

class SaveObjects : public testing::Test {
protected:
    SaveObjects() {
        mgr_.events->SetClockUpdate(false);
        // A clock that does not stand at 0 makes a restore that failed to bring it back visible in
        // Describe.
        mgr_.Tick(40);
        graph_ = Build();
        // A queued notice travels with the event manager's rings.
        APostNotice(3, graph_.widget, 42, graph_.gadget);
        path_ = (dir_.path() / "objects.sav").string();
    }
    ~SaveObjects() override {
        // Whatever the graph is now (restored or not), it goes, so the next
        // test starts from the same grips.
        for (grip g : {graph_.list, graph_.keys}) {
            // Looked up by grip, as a restore may have put other objects in place of those Build
            // made; a pointer kept from Build could be stale by now.
            if (List* l = AFindObject<List>(g)) {
                l->Clear();
                delete l;
            }
        }
        // The part is not in this list because it lives inside the host and goes with it.
        for (grip g : {graph_.widget, graph_.gadget, graph_.host, graph_.ticker})
            delete AFindObject<Object>(g);
        delete AFindObject<Context>(graph_.context);
        AFlushNotices(graph_.widget);
    }
    vrhtest::ScratchDir dir_;
    // A member, so it exists before the constructor's body builds the graph and is destroyed only
    // after the destructor's body has taken the graph down.
    EngineManagers mgr_;
    Graph graph_{};
    std::string path_;
};

TEST_F(SaveObjects, AGraphRestoredInAFreshProcessUnderTheSameGrips) {
    ASSERT_EQ(SaveManagersTo(path_), 0);
    // Taken before Exercise, which changes the graph. The file was written earlier still, so the
    // fresh process starts from this very state.
    std::string seen = Describe(graph_);
    std::string expected = seen + Exercise(mgr_);
    // The receivers by priority, the notice, then the ticker's step.
    EXPECT_NE(expected.find("Gadget second 80 event\nWidget part 99 event\nWidget first 7 event\n"
                            "Widget first 7 notice 42\ntick 1 at 42\n"),
              std::string::npos)
        << expected;

    ProgramResult r = RestoreInFreshProcess(path_, graph_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, expected);

    // The class links went into the file as 0; damaged ones do not matter.
    std::vector<uint8> bytes = ReadFile(path_);
    Host* h = AObject<Host>(graph_.host);
    size_t nameOffset = size_t(reinterpret_cast<const char*>(h->Name()) - reinterpret_cast<const char*>(h));
    std::vector<size_t> names = FindAll(bytes, "HostOne", 8);
    ASSERT_EQ(names.size(), 1u);
    // Stepping back from the name by its offset in a live Host gives the object's first byte, and
    // the class link fills the first pointer's width from there.
    size_t link = names[0] - nameOffset;
    for (size_t i = 0; i < sizeof(void*); ++i) EXPECT_EQ(bytes[link + i], 0) << i;
    // Any non-zero bytes would do. If a restore used the link from the file, the fresh process
    // could not print the same text.
    std::memset(&bytes[link], 0x41, sizeof(void*));
    std::string damaged = (dir_.path() / "damaged.sav").string();
    WriteFile(damaged, bytes);
    ProgramResult d = RestoreInFreshProcess(damaged, graph_);
    EXPECT_EQ(d.exitCode, 0) << d.out << d.err;
    EXPECT_EQ(d.out, expected);
}

TEST_F(SaveObjects, ARestoreInTheRunningGameReplacesItsObjects) {
    ASSERT_EQ(SaveManagersTo(path_), 0);
    std::string before = Describe(graph_);
    // Without a change in between, the last comparison would hold even if the restore did nothing.
    Exercise(mgr_);  // the running game moves on
    EXPECT_NE(Describe(graph_), before);
    ASSERT_EQ(RestoreManagersFrom(path_), 0) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(Describe(graph_), before);
}

// Damage that must be refused, each leaving the running game as it was.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8>&, const Graph&)> apply;
    const char* error;  // regex of the reason
};

class SaveObjectsDamaged : public SaveObjects, public testing::WithParamInterface<Damage> {};

TEST_P(SaveObjectsDamaged, IsRefusedAndTheRunningGameStays) {
    ASSERT_EQ(SaveManagersTo(path_), 0);
    std::vector<uint8> bytes = ReadFile(path_);
    // A failed ASSERT inside one of these functions leaves only that function: the test is marked
    // as failed but still carries on with the bytes as they are.
    GetParam().apply(bytes, graph_);
    std::string bad = (dir_.path() / "bad.sav").string();
    WriteFile(bad, bytes);

    std::string before = Describe(graph_);
    Widget* w = AObject<Widget>(graph_.widget);
    // Together with the pointer compared below, this shows that a refused restore neither leaves
    // extra objects behind nor swaps the old ones for equal copies.
    int liveBefore = ObjectMgr::LiveCount();
    testing::internal::CaptureStderr();
    int r = RestoreManagersFrom(bad);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(r, 0);
    EXPECT_THAT(std::string(ObjectMgr::LastRestoreError()), testing::ContainsRegex(GetParam().error));
    EXPECT_THAT(err, testing::ContainsRegex(std::string("Saved game refused: .*") + GetParam().error));
    EXPECT_EQ(Describe(graph_), before);
    EXPECT_EQ(AObject<Widget>(graph_.widget), w) << "the same objects, not copies";
    EXPECT_EQ(ObjectMgr::LiveCount(), liveBefore);
    EXPECT_EQ(gEventMgr->GameClock().PauseCount(), 0) << "the clock runs on";
    // And the game still saves and restores.
    EXPECT_EQ(RestoreManagersFrom(path_), 0) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(Describe(graph_), before);
}

uint32 Tag(const char* name) { return ClassTagOf(name); }

INSTANTIATE_TEST_SUITE_P(
    Objects, SaveObjectsDamaged,
    testing::Values(
        Damage{"UnknownClassTag",
               [](std::vector<uint8>& b, const Graph&) {
                   uint32 t = Tag("Gadget");
                   std::vector<size_t> at = FindAll(b, &t, 4);
                   ASSERT_EQ(at.size(), 2u);  // the object table and the object
                   // Both places get the same unknown tag, so that they still agree and the
                   // refusal comes from the tag being unknown, not from the mismatch that the next
                   // case makes.
                   for (size_t a : at) PutU32(b, a, 0xBADC1A55);
               },
               "object g[0-9]+ has class tag badc1a55, which no class of this build carries"},
        Damage{"TagOnlyInTheObject",
               [](std::vector<uint8>& b, const Graph&) {
                   uint32 t = Tag("Gadget");
                   std::vector<size_t> at = FindAll(b, &t, 4);
                   ASSERT_EQ(at.size(), 2u);
                   // The table comes first in the file, so at[1] is the tag in the object. Widget
                   // is a known class, which leaves the disagreement with the table as the only
                   // fault.
                   PutU32(b, at[1], Tag("Widget"));
               },
               "object g[0-9]+ carries class tag"},
        Damage{"ClassOfAnotherSize",
               [](std::vector<uint8>& b, const Graph&) {
                   uint32 t = Tag("Ticker");
                   std::vector<size_t> at = FindAll(b, &t, 4);
                   // A table entry is grip, tag, size, four bytes each, so the size follows 4
                   // bytes after the tag. The first match is the table's.
                   PutU32(b, at[0] + 4, uint32(sizeof(Ticker) + 8));
               },
               "is a Ticker of [0-9]+ bytes; this build's has"},
        Damage{"ATableOfTooManyObjects",
               [](std::vector<uint8>& b, const Graph&) { PutU32(b, TableOffset(), 100000); },
               "the object table claims 100000 objects"},
        Damage{"ATableEntryTwice",
               [](std::vector<uint8>& b, const Graph&) { PutU32(b, TableEntry(1), GetU32(b, TableEntry(0))); },
               "the object table names g[0-9]+ twice"},
        Damage{"ObjectNotInTheSavedGrips",
               [](std::vector<uint8>& b, const Graph& g) {
                   for (size_t i = 0;; ++i) {
                       // Ends the search if the part is in none of the first 20 entries, as the
                       // loop has no bound of its own.
                       ASSERT_LT(i, 20u);
                       if (GetU32(b, TableEntry(i)) == uint32(g.part)) {
                           PutU32(b, TableEntry(i), 2990);
                           return;
                       }
                   }
               },
               "object g2990 is not among the saved grips"},
        Damage{"ObjectTheTableDoesNotName",
               [](std::vector<uint8>& b, const Graph& g) {
                   // The part's entry is dropped: the count goes down and the
                   // last entry takes its place.
                   uint32 count = GetU32(b, TableOffset());
                   for (size_t i = 0; i < count; ++i) {
                       if (GetU32(b, TableEntry(i)) == uint32(g.part)) {
                           // The last entry is copied over the part's, and the last slot is then
                           // given grip 2991 while the number of entries stays the same. That
                           // makes two faults at once, an unnamed object and an unknown grip, and
                           // the pattern accepts whichever is reported.
                           std::memcpy(&b[TableEntry(i)], &b[TableEntry(count - 1)], 12);
                           PutU32(b, TableEntry(count - 1), 2991);  // a grip the file does not bring
                           return;
                       }
                   }
                   FAIL() << "no table entry for the part";
               },
               "g[0-9]+ is an object that the object table does not name|object g2991 is not among"},
        Damage{"ListChainInACircle",
               [](std::vector<uint8>& b, const Graph& g) {
                   // Chain: gadget(1) widget(2) part(4) host(3); the tail points back at the head.
                   size_t nodes = GripData(b, AObject<List>(g.list)->NodeGrip());
                   ASSERT_NE(nodes, 0u);
                   // Nodes are 32 bytes and numbered from 1, so 2 * 32 is node 3, the host at the
                   // tail, and its next link is 8 bytes in. Writing 1 there makes the chain 1, 2,
                   // 4, 3, 1 and so on without end.
                   PutU32(b, nodes + 2 * 32 + 8, 1);
               },
               "list plain list: its chain"},
        Damage{"ListCountBeyondCapacity",
               [](std::vector<uint8>& b, const Graph& g) {
                   // The list's count field sits inside the list object's bytes:
                   // find it through the list's name, which comes before it.
                   List* l = AObject<List>(g.list);
                   size_t nameOff = size_t(reinterpret_cast<const char*>(l->Name()) - reinterpret_cast<const char*>(l));
                   size_t at = FindAll(b, "plain list", 11)[0] - nameOff;
                   // Sets only the low byte of the 16-bit count. The list holds 4 nodes, so the
                   // high byte is already 0 and the count reads as 200.
                   b[at + CountOffset(l)] = 200;
               },
               "list plain list: it counts more nodes than it can hold"},
        Damage{"MisalignedObject",
               [](std::vector<uint8>& b, const Graph& g) {
                   // The part's pointer grip record: number, 1, 44 zero bytes, then
                   // the entry (address, flags, slot, offset, owner).
                   std::vector<uint8> zeros(44, 0);
                   for (size_t i = TableOffset(); i + 65 <= b.size(); ++i) {
                       if (GetU32(b, i) == uint32(g.part) && b[i + 4] == 1 &&
                           std::memcmp(&b[i + 5], zeros.data(), 44) == 0 && GetU32(b, i + 5 + 44 + 12) == uint32(g.host)) {
                           // Takes 7 from the part's offset in its host, so an offset that was a
                           // multiple of 8 no longer is: 64, say, would become 57.
                           PutU32(b, i + 5 + 44 + 8, GetU32(b, i + 5 + 44 + 8) - 7);
                           return;
                       }
                   }
                   FAIL() << "no record of the part";
               },
               "object g[0-9]+ \\(Widget\\) is not aligned in its grip"},
        Damage{"AnEmptyListWithAHead",
               [](std::vector<uint8>& b, const Graph&) {
                   const size_t at = ListField(b, "empty list", FieldOffset(&ListPeek::head_));
                   ASSERT_NE(at, 0u);
                   // 1 is the number of a first node, but this list was made with capacity 0 and
                   // has no node array for it to refer to.
                   PutU32(b, at, 1);
               },
               "list empty list: nodes without an array"},
        Damage{"AnEmptyListWithAnIterator",
               [](std::vector<uint8>& b, const Graph&) {
                   const size_t at = ListField(b, "empty list", FieldOffset(&ListPeek::iterator_));
                   ASSERT_NE(at, 0u);
                   PutU32(b, at, 1);
               },
               "list empty list: nodes without an array"},
        Damage{"ATickerWhoseClockIsAWidget",
               [](std::vector<uint8>& b, const Graph& g) {
                   // The ticker's clock grip: its Periodic part, found through its
                   // name like a list's.
                   Ticker* t = AObject<Ticker>(g.ticker);
                   struct Peek : Periodic {
                       using Periodic::clock_;
                   };
                   grip Periodic::*clock = &Peek::clock_;
                   const size_t nameOff = size_t(t->Name() - reinterpret_cast<const char*>(t));
                   const size_t clockOff = size_t(reinterpret_cast<const char*>(&(t->*clock)) - reinterpret_cast<const char*>(t));
                   const std::vector<size_t> at = FindAll(b, "ticker", 7);
                   ASSERT_FALSE(at.empty());
                   // The widget is a live object that the file does bring, so the grip itself is
                   // valid and only the class behind it is wrong.
                   PutU32(b, at[0] - nameOff + clockOff, uint32(g.widget));
               },
               "its clock names g[0-9]+, a .*Widget and not a TClock"},
        Damage{"CutShort",
               [](std::vector<uint8>& b, const Graph&) { b.erase(b.end() - 100, b.end()); },
               "the saved grips are damaged"}),
    [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(SaveObjects, DamagedManagerRecordsAreRefused) {
    ASSERT_EQ(SaveManagersTo(path_), 0);
    const std::vector<uint8> good = ReadFile(path_);
    const size_t ctx = 0;
    // The entry inside the node array's grip record, past the number, the kind byte and the 44
    // header bytes: 144 + 49 = 193. Its flags are at + 4 and its size at + 8, which two of the
    // cases below overwrite.
    const size_t nodeEntry = ctx + 144 + 4 + 1 + 44;
    const size_t ev = 144 + 65 + size_t(gContextMgr->Contexts().Capacity()) * sizeof(ListNode);
    struct Case {
        const char* name;
        size_t at;
        // Bytes to overwrite: 2 for a 16-bit field; any other value is written as 4.
        int width;
        uint32 value;
    } cases[] = {
        {"context list counts beyond its capacity", ctx + 104, 2, 60000},
        {"context list head beyond its count", ctx + 112, 4, 50},
        {"context list capacity 0", ctx + 124, 2, 0},
        {"context node record of a pointer grip", nodeEntry + 4, 2, GRIP_POINTER},
        {"context node record larger than the file", nodeEntry + 8, 4, 0x1FFFE0},
        {"event ring of one slot", ev + 56, 4, 1},
        {"event ring beyond the limit", ev + 56, 4, 5000},
        {"notice ring larger than the file", ev + 72, 4, 4096},
        {"notice read index outside the ring", ev + 64, 4, 64},
        {"event write index outside the ring", ev + 52, 4, 99},
    };
    std::string before = Describe(graph_);
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes, so a refusal can be put down to that one
        // change.
        std::vector<uint8> b = good;
        if (c.width == 2) {
            // Low byte first, like PutU32: 60000 is 0xEA60 and is stored as 60 EA.
            b[c.at] = uint8(c.value);
            b[c.at + 1] = uint8(c.value >> 8);
        } else {
            PutU32(b, c.at, c.value);
        }
        std::string bad = (dir_.path() / "bad.sav").string();
        WriteFile(bad, b);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RestoreManagersFrom(bad), 2) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, testing::HasSubstr("Saved game refused: the")) << c.name;
        // Checked in every round, as the next case relies on the same running graph being
        // untouched.
        EXPECT_EQ(Describe(graph_), before) << c.name;
    }
    EXPECT_EQ(RestoreManagersFrom(path_), 0);
    EXPECT_EQ(Describe(graph_), before);
}

TEST_F(SaveObjects, ASaveMeetingAnUnregisteredClassFails) {
    // Has no VRH_SAVABLE_CLASS line, which is the whole point of the class.
    class Stranger : public Object {};
    Stranger* s = new Stranger();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveManagersTo(path_), 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("which is not a savable class"));
    // The failed save must not leave the game clock paused.
    EXPECT_EQ(gEventMgr->GameClock().PauseCount(), 0);
    // Outside a saved grip it does not matter.
    ASetNoSave(s->OwnGrip(), false);
    EXPECT_EQ(SaveManagersTo(path_), 0);
    // Not part of the graph, so the fixture's destructor does not know of it.
    delete s;
}

}  // namespace
