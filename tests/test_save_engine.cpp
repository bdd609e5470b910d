// The save service over the engine's real managers: the event manager with
// queued events and notices and a paused game clock, the context manager with
// two contexts and their receivers, the resource manager on the sample data
// with resources loaded and locked. A game saved into slot 3 is restored in a
// fresh process (this program run again), and damaged copies of it are
// refused, each leaving the running game exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "SAVEMGR.HPP"
#include "TEXT.HPP"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "res_fixture.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using vrhtest::CwdGuard;
using vrhtest::EngineManagers;
using vrhtest::EnvGuard;
using vrhtest::ResMgrHolder;
using vrhtest::ScratchDir;

constexpr int kSlot = 3;

std::vector<std::string> gLog;

// ---------------------------------------------------------------------------
// Savable classes of the scene

// A receiver that logs what it gets and keeps a text handle of its own, with
// the table of its last lookup locked.
class Receiver : public Object {
public:
    Receiver(const char* name, int32 value, int32 taken) : value_(value), taken_(taken) {
        SetName(name);
    }
    explicit Receiver(ReviveTag t) : Object(t), texts_(t) {}
    bool RestoreCheck(RestoreAudit& audit) override {
        return Object::RestoreCheck(audit) && audit.Member(texts_, typeid(SquibRes)) &&
               texts_.RestoreCheck(audit);
    }
    int HandleMsg(Message& m) override {
        if (m.msgClass == MSG_NOTICE)
            gLog.push_back(std::string(name_) + " notice " + std::to_string(m.type) + "/" +
                           std::to_string(m.NoticeValue()));
        else
            gLog.push_back(std::string(name_) + " event " + std::to_string(m.EvType()) + "/" +
                           std::to_string(m.value));
        return taken_;
    }
    std::string Describe() const {
        std::ostringstream s;
        s << name_ << " value " << value_ << " taken " << taken_ << " context g" << context_
          << " texts g" << texts_.Held();
        return s.str();
    }
    SquibRes texts_;
    int32 value_;
    int32 taken_;
};
VRH_SAVABLE_CLASS(Receiver);

class Stepper : public Periodic {
public:
    Stepper() : steps_(0) { SetName("stepper"); }
    explicit Stepper(ReviveTag t) : Periodic(t) {}
    void Step() override {
        ++steps_;
        gLog.push_back("step " + std::to_string(steps_) + " at " + std::to_string(ClockTicks()));
    }
    int32 steps_;
};
VRH_SAVABLE_CLASS(Stepper);

// ---------------------------------------------------------------------------
// The scene

struct Scene {
    grip north, south, west, stepper, first, second, block;
};

std::string SceneText(const Scene& s) {
    std::ostringstream o;
    o << s.north << ' ' << s.south << ' ' << s.west << ' ' << s.stepper << ' ' << s.first << ' '
      << s.second << ' ' << s.block;
    return o.str();
}

Scene ParseScene(const std::string& text) {
    Scene s{};
    std::istringstream i(text);
    i >> s.north >> s.south >> s.west >> s.stepper >> s.first >> s.second >> s.block;
    return s;
}

// The managers as the program's start-up makes them, in its order, on the
// sample data (the current directory while they live).
struct Engine {
    Engine() {
        mgr.events->SetClockUpdate(false);
    }
    CwdGuard cwd{VRH_TEST_DATA_DIR};
    EngineManagers mgr;
    ResMgrHolder res;
};

Scene Build(Engine& e) {
    e.mgr.Tick(250);
    Scene s{};
    auto* first = new Context();
    auto* north = new Receiver("north", 1, 0);
    auto* south = new Receiver("south", 2, 1);
    first->Add(north->OwnGrip(), CTX_RECEIVER, 10);
    first->Add(south->OwnGrip(), CTX_RECEIVER, 20);
    first->Activate(true);
    auto* second = new Context();
    auto* west = new Receiver("west", 3, 0);
    auto* stepper = new Stepper();
    second->Add(west->OwnGrip(), CTX_RECEIVER, 5);
    second->Add(stepper->OwnGrip(), CTX_CYCLE);
    second->Activate(true);
    s = Scene{north->OwnGrip(), south->OwnGrip(), west->OwnGrip(), stepper->OwnGrip(),
              first->OwnGrip(), second->OwnGrip(), AAlloc(300)};
    uint8* b = static_cast<uint8*>(ADeref(s.block));
    for (int i = 0; i < 300; ++i) b[i] = uint8(i * 7 + 3);

    // Resources: a palette locked twice, a cel locked once, an animation left
    // unlocked (a save does not carry it), a dynamic cel, and the text table
    // the north receiver's handle holds.
    grip pal = ALoad(RES_PALETTE, 1, false);
    gResMgr->Lock(pal);
    gResMgr->Lock(pal);
    gResMgr->Lock(ALoad(RES_CEL, 8805, false));
    ALoad(RES_ANIM, 8801, false);
    ACreateCel(nullptr, 3, 4, 5, 6, 77, 0);
    EXPECT_STREQ(north->texts_.GetSquib(1100, 107, false), "Not enough mana.");

    // Queued input and notices, and the clock moved on and paused.
    APostEvent(EV_KEY_DOWN, 30);
    e.mgr.Tick(2);
    APostEvent(EV_MOUSE_DOWN, 1);
    APostEvent(EV_KEY_UP, 30);
    APostNotice(5, s.north, 77, s.south);
    APostNotice(6, s.west, 88, 0);
    e.mgr.Tick(4);
    e.mgr.events->GameClock().Pause();
    return s;
}

void TearDownScene(const Scene& s) {
    for (grip g : {s.north, s.south, s.west, s.stepper}) delete AFindObject<Object>(g);
    for (grip g : {s.first, s.second}) delete AFindObject<Context>(g);
    if (gMemMgr->GripState(s.block) == 3) AFree(s.block);
}

// ---------------------------------------------------------------------------
// What can be seen of the running game, without changing it

uint64_t Hash(const void* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8*>(p)[i]) * 0x100000001b3ull;
    return h;
}

// A resource the saved game does not carry: a file resource nobody locked.
bool NotCarried(Resource* r) { return r->LockCount() == 0 && !r->TestFlag(RF_DYNAMIC | RF_SAVE); }

std::string ListText(List& l) {
    std::ostringstream s;
    s << l.Count() << ':';
    for (ListNode* n = l.NodeAt(l.Head()); n; n = l.NodeAt(n->next)) s << ' ' << n->value << '/' << n->key;
    return s.str();
}

std::string MessageText(const Message& m) {
    std::ostringstream s;
    s << int(m.msgClass) << ' ' << m.type << ' ' << m.value << ' ' << m.time << ' ' << m.extra << ' '
      << m.x << ' ' << m.y;
    return s.str();
}

// The regular grips: number, flags, size or offset and owner, and for data
// grips that hold no objects a hash of their bytes (objects carry this
// process's class links).
std::string Grips() {
    std::vector<bool> holdsObjects(GRIPS_MAX, false);
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry* e = gMemMgr->Entry(g);
        if (!e->address) continue;
        if (ObjectMgr::Live(g)) holdsObjects[size_t(g)] = true;
        if ((e->flags & GRIP_POINTER) && e->owner < uint32(GRIPS_MAX)) holdsObjects[e->owner] = true;
    }
    std::ostringstream s;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry* e = gMemMgr->Entry(g);
        if (!e->address) continue;
        if (Resource* r = AFindObject<Resource>(g); r && gResMgr->EnsureLoaded(g, false) == g && NotCarried(r))
            continue;
        s << 'g' << g << " flags " << e->flags << " size " << e->size << " owner " << e->owner;
        if ((e->flags & GRIP_DATA) && !holdsObjects[size_t(g)]) s << " bytes " << Hash(e->address, e->size);
        s << '\n';
    }
    return s.str();
}

std::string Resources() {
    std::map<grip, std::string> lines;
    for (uint16 pos = 1; pos <= gResMgr->LoadedCount(); ++pos) {
        grip g = gResMgr->LoadedAt(pos);
        Resource* r = AObject<Resource>(g);
        if (NotCarried(r)) continue;
        std::ostringstream s;
        s << "res g" << g << " own g" << r->OwnGrip() << ' ' << int(r->Type()) << '.' << r->Number()
          << " locks " << r->LockCount() << " flags " << r->Flags() << " cels " << r->CelCount()
          << " size " << r->Size() << " data " << Hash(r->Data(), r->Size()) << '\n';
        lines[g] = s.str();
    }
    std::string out;
    for (auto& [g, l] : lines) out += l;
    return out;
}

std::string Queues() {
    EventMgr* ev = gEventMgr;
    std::ostringstream s;
    s << "events " << ev->QueuedEvents() << '\n';
    for (int i = 0; i < ev->QueuedEvents(); ++i)
        s << "  " << MessageText(ev->EventSlot(ev->EventReadIndex() + uint32(i))) << '\n';
    s << "notices " << ev->QueuedNotices() << '\n';
    for (int i = 0; i < ev->QueuedNotices(); ++i)
        s << "  " << MessageText(ev->NoticeSlot(ev->NoticeReadIndex() + uint32(i))) << '\n';
    s << "clock " << ev->GameClock().GetTicks() << '\n';
    return s.str();
}

std::string Contexts(const Scene& sc) {
    std::ostringstream s;
    s << "contexts " << ListText(gContextMgr->Contexts()) << '\n';
    for (grip g : {sc.first, sc.second}) {
        Context* c = AObject<Context>(g);
        s << "context g" << g << " active " << c->Active() << " modal " << int(c->ModalMode())
          << " receivers " << ListText(c->Receivers()) << " cycle " << ListText(c->CycleList()) << '\n';
    }
    for (grip g : {sc.north, sc.south, sc.west}) s << AObject<Receiver>(g)->Describe() << '\n';
    Stepper* st = AObject<Stepper>(sc.stepper);
    s << "stepper context g" << st->GetContext() << " steps " << st->steps_ << " due " << st->DueTick()
      << '\n';
    return s.str();
}

std::string Describe(const Scene& sc) { return Grips() + Resources() + Queues() + Contexts(sc); }

// The same, one section at a time, for a file and for smaller differences.
std::map<std::string, std::string> Sectioned(const Scene& sc) {
    return {{"grips", Grips()}, {"resources", Resources()}, {"queues", Queues()}, {"contexts", Contexts(sc)}};
}

void WriteExpected(const fs::path& p, const Scene& sc, const std::map<std::string, std::string>& parts) {
    std::ofstream out(p);
    out << SceneText(sc) << '\n';
    for (const auto& [name, text] : parts) out << "## " << name << '\n' << text;
}

std::map<std::string, std::string> ReadExpected(const fs::path& p, Scene& sc) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    sc = ParseScene(line);
    std::map<std::string, std::string> parts;
    std::string* part = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            part = &parts[line.substr(3)];
        else if (part)
            *part += line + '\n';
    }
    return parts;
}

// ---------------------------------------------------------------------------
// The sections of a save file

uint32 U32(const std::vector<uint8>& b, size_t at) {
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}

struct Sections {
    size_t firstImage = 0;  // the resource manager's first record of a locked file resource
    size_t contexts = 0;    // the context manager's 144-byte block
    size_t events = 0;      // the event manager's 244-byte block
    size_t table = 0;       // the object table (u32 count, entries)
    std::map<grip, size_t> records;  // grip record (its leading u8) of each saved grip
};

// Walks the file as the callbacks read it: the resource manager's records
// (it registered last, so it comes first), the context manager's, the event
// manager's, then the object table and the grip list.
Sections Parse(const std::vector<uint8>& b) {
    Sections s;
    ByteReader r(b);
    r.skip(6);
    r.skip(r.u32() + 4);
    auto gripRecord = [&]() {
        r.u8();
        r.skip(44);
        r.skip(4);
        const uint16 flags = r.u16();
        r.skip(2);
        const uint32 size = r.u32();
        r.skip(4);
        if ((flags & 3) == GRIP_DATA) r.skip(size);
    };
    for (uint32 tag = r.u32(); r.ok() && tag != RES_SAVE_END; tag = r.u32()) {
        if (tag == 2) {
            if (!s.firstImage) s.firstImage = r.pos();
            r.skip(RES_IMAGE_BYTES);
        } else {
            r.u32();
            gripRecord();
        }
    }
    s.contexts = r.pos();
    r.skip(144 + 4);
    gripRecord();
    s.events = r.pos();
    const uint32 evCap = U32(b, s.events + 56), ntCap = U32(b, s.events + 72);
    r.skip(244 + size_t(evCap + ntCap) * sizeof(Message) + 4);
    s.table = r.pos();
    r.skip(size_t(r.u32()) * 12);
    for (uint32 n = r.u32(); r.ok() && n != GRIP_LIST_END; n = r.u32()) {
        s.records[grip(n)] = r.pos();
        gripRecord();
    }
    EXPECT_TRUE(r.ok()) << "the file ends where its grip list does";
    EXPECT_EQ(r.remaining(), 0u);
    return s;
}

std::vector<uint8> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::vector<uint8>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A scratch save directory for the test's life.
struct SaveDir {
    SaveDir() {
        env.Set("APPDATA", appdata().string());
        env.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
    }
    ~SaveDir() { OsForgetSaveDir(); }
    fs::path appdata() const { return dir.path() / "appdata"; }
    fs::path slot() const { return appdata() / "Varnhold" / (std::to_string(kSlot) + ".sav"); }
    ScratchDir dir;
    EnvGuard env;
};

// ---------------------------------------------------------------------------
// The fresh process

TEST(EngineSaveChild, RestoresInAFreshProcess) {
    const char* dir = std::getenv("VRH_ENGINE_SAVE_CHILD");
    if (!dir) GTEST_SKIP() << "run by EngineSave.RestoresInAFreshProcess";
    Scene sc{};
    const std::map<std::string, std::string> want = ReadExpected(fs::path(dir) / "expect.txt", sc);
    ASSERT_EQ(want.size(), 4u);

    Engine e;
    ASSERT_EQ(gSaveMgr.Load(kSlot, 0, 93, 413), SAVE_OK) << ObjectMgr::LastRestoreError();
    // The grips, the resources, both queues and the clock, and the contexts
    // with their receivers, each as the saving process had them.
    const std::map<std::string, std::string> got = Sectioned(sc);
    for (const auto& [name, text] : want) EXPECT_EQ(got.at(name), text) << name;
    EXPECT_EQ(e.mgr.events->GameClock().PauseCount(), 0) << "a restore leaves the clock running";

    // The restored game runs: the key goes to the newer context's receiver,
    // then to the older one's by priority, where it is taken; every notice
    // reaches its object; the clock goes on from its saved ticks and the
    // stepper steps.
    gLog.clear();
    e.mgr.events->Process();
    e.mgr.Tick(3);
    EXPECT_EQ(e.mgr.events->GameClock().GetTicks(), 256u + 3u);
    e.mgr.contexts->Cycle();
    std::string log;
    for (const std::string& l : gLog) log += l + "\n";
    EXPECT_EQ(log, "west event 16/30\nsouth event 16/30\nnorth notice 5/77\nwest notice 6/88\nstep 1 at 259\n");
    EXPECT_EQ(e.mgr.events->QueuedEvents(), 2);

    // The handle holds the restored table and still looks things up; it
    // lets the table go when its object goes.
    Receiver* north = AObject<Receiver>(sc.north);
    const grip table = AFindRes(RES_TEXT, 1100, false);
    ASSERT_NE(table, 0);
    EXPECT_EQ(north->texts_.Held(), table);
    EXPECT_STREQ(north->texts_.GetSquib(1100, 107, false), "Not enough mana.");
    EXPECT_EQ(AObject<Resource>(table)->LockCount(), 1);
    delete north;
    EXPECT_EQ(AObject<Resource>(table)->LockCount(), 0);
}

TEST(EngineSave, RestoresInAFreshProcess) {
    SaveDir save;
    std::string expect;
    Scene sc{};
    {
        Engine e;
        sc = Build(e);
        const auto parts = Sectioned(sc);
        WriteExpected(save.dir.path() / "expect.txt", sc, parts);
        expect = Describe(sc);
        EXPECT_EQ(e.mgr.events->GameClock().GetTicks(), 256u);
        ASSERT_EQ(gSaveMgr.Save(kSlot, 0, 93, 413, "the engine"), SAVE_OK);
        ASSERT_TRUE(fs::exists(save.slot()));
        EXPECT_EQ(Grips(), parts.at("grips")) << "saving changes no grip";
        TearDownScene(sc);
    }
    // The scene holds what the restore is asked to bring back.
    EXPECT_NE(expect.find("events 3"), std::string::npos) << expect;
    EXPECT_NE(expect.find("notices 2"), std::string::npos) << expect;
    EXPECT_NE(expect.find(" 8.1100 locks 1"), std::string::npos) << expect;
    EXPECT_NE(expect.find(" 5.1 locks 2"), std::string::npos) << expect;
    EXPECT_EQ(expect.find(" 1.8801 "), std::string::npos) << "not carried: " << expect;

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult run = RunProgram(self, {self, "--gtest_filter=EngineSaveChild.*"},
                                   {{"VRH_ENGINE_SAVE_CHILD", save.dir.path().string()},
                                    {"APPDATA", save.appdata().string()},
                                    {"LOCALAPPDATA", kUnset}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// Damaged saves

TEST(EngineSave, ADamagedRestoreLeavesEverythingAsItWas) {
    SaveDir save;
    Engine e;
    Scene sc = Build(e);
    const std::string saved = Describe(sc);
    ASSERT_EQ(gSaveMgr.Save(kSlot, 0, 93, 413, "the engine"), SAVE_OK);
    const std::vector<uint8> good = ReadBytes(save.slot());
    const Sections at = Parse(good);
    ASSERT_NE(at.firstImage, 0u);
    const grip receivers = AObject<Context>(sc.first)->Receivers().NodeGrip();
    ASSERT_EQ(at.records.count(receivers), 1u);
    ASSERT_FALSE(at.records.empty());

    struct Case {
        const char* what;
        size_t offset;
        uint8 value;
        const char* reason;  // in the log
    };
    const Case cases[] = {
        {"object table: a class tag", at.table + 4 + 4, uint8(good[at.table + 4 + 4] ^ 0x5A),
         "which no class of this build carries"},
        {"object table: the count", at.table, 0xFF, "the object table names g"},
        {"resource manager: a locked resource's type", at.firstImage + 43, 200,
         "the resource manager's record is damaged"},
        {"context manager: its list's capacity", at.contexts + 124, 0,
         "the context manager's record is damaged"},
        {"event manager: the notice read index", at.events + 64, 200,
         "the event manager's record is damaged"},
        {"grip record: its type", at.records.begin()->second + 1 + 44 + 4, 3,
         "the saved grips are damaged"},
        {"grip record: a receiver list's node index", at.records.at(receivers) + 1 + 44 + 16 + 4, 9,
         "its chain is broken"},
    };

    // The running game after the save: the input queued before it was
    // withdrawn (SAVE_END), the rest as it was.
    const std::string before = Describe(sc);
    EXPECT_NE(before, saved);
    std::vector<TMovable*> objects;
    for (grip g : {sc.north, sc.south, sc.west, sc.stepper, sc.first, sc.second})
        objects.push_back(AObject<TMovable>(g));
    const int live = ObjectMgr::LiveCount();
    const long blocks = DbgLiveCount();
    const int32 paused = e.mgr.events->GameClock().PauseCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(good[c.offset], c.value);
        std::vector<uint8> bad = good;
        bad[c.offset] = c.value;
        WriteBytes(save.slot(), bad);
        testing::internal::CaptureStderr();
        EXPECT_NE(gSaveMgr.Load(kSlot, 0, 93, 413), SAVE_OK);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Saved game refused: ")), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("the game goes on unchanged"), std::string::npos) << err;
        EXPECT_EQ(Describe(sc), before);
        std::vector<TMovable*> now;
        for (grip g : {sc.north, sc.south, sc.west, sc.stepper, sc.first, sc.second})
            now.push_back(AObject<TMovable>(g));
        EXPECT_EQ(now, objects) << "the same objects, not copies";
        EXPECT_EQ(ObjectMgr::LiveCount(), live);
        EXPECT_EQ(DbgLiveCount(), blocks) << "nothing staged is left behind";
        EXPECT_EQ(e.mgr.events->GameClock().PauseCount(), paused);
    }

    // The whole file restores the game as it was saved.
    WriteBytes(save.slot(), good);
    ASSERT_EQ(gSaveMgr.Load(kSlot, 0, 93, 413), SAVE_OK) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(Describe(sc), saved);
    TearDownScene(sc);
}

}  // namespace
