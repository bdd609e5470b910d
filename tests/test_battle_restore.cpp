// Every state a battle reaches saves and restores: a battle played by itself
// is saved every 100 ticks, and one fresh process (which never played it)
// restores each save in turn and goes on with the same hashes as the battle
// that was saved. And saved games of a running battle that name what the
// battle could not use are refused, leaving the running battle as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "PERIODIC.HPP"
#include "RESOURCE.HPP"
#include "SAVEMGR.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "fatal_fixture.hpp"
#include "fresh_restore.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

bool InBattle() { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD && CurrentWorld(); }

// ---------------------------------------------------------------------------
// A save every 100 ticks

constexpr int kInterval = 100;
// The passes after each save whose hashes are compared: a restore that goes
// wrong shows at once, and the child stays cheap (it plays a tenth of the
// battle).
constexpr int kCompared = 10;
constexpr const char* kDirVar = "VRH_SAVES_DIR";
constexpr const char* kIndex = "saves.txt";    // slot and clock of each save, a line each
constexpr const char* kReport = "child.txt";   // what the child saw, a block per save
// The fresh process keeps a clock of its own, as a player's would: each save
// is restored this much later than it was written, in another phase of the
// platform's seconds and ticks (a battle's course follows from its state and
// input, never from when in the real second it runs).
constexpr int64_t kChildLaterNanos = 340'000'000 + 7'000'000;

struct Battlefield {
    const char* name;
    BattleOptions options;
    uint32 ticks;  // the battle's budget
};

BattleOptions ShowOff(uint32 seed) {
    BattleOptions o;
    o.scenario = 0;
    o.options = {"-SHOWOFF", "-NOINTRO"};
    o.seed = seed;
    return o;
}

BattleOptions Scenario(int32 number, bool computerPlays) {
    BattleOptions o;
    o.scenario = number;
    o.computerPlays = computerPlays;
    return o;
}

// The demonstration ends by itself at tick 3600; its first draw picks the
// battlefield, and these seeds give each of the six once.
const Battlefield kBattlefields[] = {
    {"ShowOff1", ShowOff(1), 3700}, {"ShowOff2", ShowOff(2), 3700}, {"ShowOff3", ShowOff(3), 3700},
    {"ShowOff4", ShowOff(4), 3700}, {"ShowOff5", ShowOff(5), 3700}, {"ShowOff6", ShowOff(6), 3700},
    // The opponent fetching its key and bringing it to its camp.
    {"ItemBattle", Scenario(9116, true), 3000},
    // The two armies fighting it out by themselves.
    {"Skirmish", Scenario(9114, false), 4000},
};

// n passes, a hash each.
std::string Passes(BattleFixture& b, int n) {
    std::ostringstream s;
    for (int i = 0; i < n && InBattle(); ++i) {
        b.Step();
        s << std::hex << (InBattle() ? b.Hash() : 0) << '\n';
    }
    return s.str();
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Blocks(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0)
            out.emplace_back();
        else if (!out.empty())
            out.back() += line + '\n';
    }
    return out;
}

void PrintTo(const Battlefield& b, std::ostream* out) { *out << b.name; }

class EverySave : public testing::TestWithParam<Battlefield> {};

// The half that runs in the fresh process: every save of the index restored
// in turn, on a clock of its own, the battle played on for the passes that
// are compared.
TEST(EverySaveChild, RestoresEachInTurn) {
    const char* dir = std::getenv(kDirVar);
    if (!dir) GTEST_SKIP() << "run by its parent";
    BattleFixture b(RestoringOptions(dir));
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    std::istringstream index(ReadText(fs::path(dir) / kIndex));
    std::ostringstream report;
    int slot = 0;
    long long clock = 0;
    while (index >> slot >> clock) {
        b.AdvanceClockTo(clock + kChildLaterNanos);
        b.Restore(slot);
        report << "== " << slot << '\n';
        if (!InBattle()) {
            report << "not restored: " << ObjectMgr::LastRestoreError() << '\n';
            continue;
        }
        report << Passes(b, kCompared);
    }
    std::ofstream(fs::path(dir) / kReport, std::ios::binary) << report.str();
}

TEST_P(EverySave, EachSaveRestoresInAFreshProcessAndGoesOnAlike) {
    const Battlefield& field = GetParam();
    ScratchDir dir;
    BattleOptions o = field.options;
    o.appData = dir.path() / "appdata";
    BattleFixture b(o);
    ASSERT_TRUE(InBattle());
    RecordProperty("scenario", std::to_string(b.world().Scenario()));
    std::ostringstream index;
    std::vector<std::string> mine;
    for (int slot = 1; InBattle() && b.Tick() < field.ticks; ++slot) {
        ASSERT_TRUE(b.Save(slot)) << "save " << slot << " at tick " << b.Tick();
        index << slot << ' ' << b.SaveClockNanos() << '\n';
        mine.push_back(Passes(b, kCompared));
        for (int i = kCompared; i < kInterval - 1 && InBattle(); ++i) b.Step();
    }
    ASSERT_GE(mine.size(), 5u);
    std::ofstream(dir.path() / kIndex) << index.str();

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const ProgramResult r = RunProgram(self, {self, "--gtest_filter=EverySaveChild.RestoresEachInTurn"},
                                       {{kDirVar, dir.path().string()}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> seen = Blocks(ReadText(dir.path() / kReport));
    ASSERT_EQ(seen.size(), mine.size());
    for (size_t i = 0; i < mine.size(); ++i) ASSERT_TRUE(SameLines(mine[i], seen[i])) << "after save " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Battles, EverySave, testing::ValuesIn(kBattlefields),
                         [](const testing::TestParamInfo<Battlefield>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Saved games that are refused

// Where the class keeps its clock grip, seen from a class that may look.
struct PeriodicPeek : Periodic {
    using Periodic::clock_;
};

// A running battle with a save of it that names something the battle could
// not use: the restore is refused and the battle goes on as it was.
class RefusedSave : public testing::Test {
protected:
    void SetUp() override {
        b = std::make_unique<BattleFixture>();
        b->Step(30);
        ASSERT_TRUE(InBattle());
    }
    World& w() { return b->world(); }
    // Saves with the change made, puts it back, and restores the save.
    void Expect(const char* name, const std::function<void()>& change, const std::function<void()>& undo,
                const char* reason) {
        SCOPED_TRACE(name);
        // Saved as the main loop saves, without a pass in between: the
        // battle never runs with the change.
        const uint16* v = gGlobals.saveVersion;
        change();
        const int saved = gSaveMgr.Save(5, v[0], v[1], v[2], "refused");
        undo();
        ASSERT_EQ(saved, SAVE_OK);
        const uint64_t hash = b->Hash();
        testing::internal::CaptureStderr();
        const int r = gSaveMgr.Load(5, v[0], v[1], v[2]);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, SAVE_ERR_READ);
        EXPECT_NE(err.find(reason), std::string::npos) << err;
        ASSERT_TRUE(InBattle());
        EXPECT_EQ(b->Hash(), hash) << "the battle is as it was";
        b->Step(3);
    }
    std::unique_ptr<BattleFixture> b;
};

TEST_F(RefusedSave, WhatTheBattleCouldNotUse) {
    ActionPool& pool = w().CollectingPool();
    const int32 side = w().PlayerSide();
    auto addAction = [&](uint8 code, int32 value) {
        const int32 i = pool.count[side]++;
        pool.code[side][i] = code;
        pool.value[side][i] = value;
        pool.tile[side][i] = ActionPool::Tile{3, 3};
        pool.unit[side][i] = 0;
    };
    auto dropAction = [&] { --pool.count[side]; };
    Expect("an animation the data lacks in a pool", [&] { addAction(UA_ADD_ANI, 12345); }, dropAction,
           "the data holds no such animation");
    Expect("a summons of type 258 in a pool", [&] { addAction(UA_SUMMON, 258); }, dropAction,
           "no player summons that type");
    Expect("a summons of a type without a record in a pool", [&] { addAction(UA_SUMMON, 77); }, dropAction,
           "no player summons that type");
    Expect("a research of a type the experience popup never lists in a pool",
           [&] { addAction(POOL_RESEARCH, 1); }, dropAction, "no player researches that type");
    Expect("a research that names a unit in a pool",
           [&] {
               addAction(POOL_RESEARCH, 22);
               pool.unit[side][pool.count[side] - 1] = w().Record().palette;
           },
           dropAction, "an action of side");

    WorldRecord& rec = w().Record();
    const int32 set = rec.terrainSetNumber;
    Expect("another terrain set than the scenario's", [&] { rec.terrainSetNumber = set + 1; },
           [&] { rec.terrainSetNumber = set; }, "terrain set");

    const grip world = gGlobals.worldGrip;
    Expect("the battle's grip naming another object", [&] { gGlobals.worldGrip = rec.palette; },
           [&] { gGlobals.worldGrip = world; }, "does not name the battle room");

    // The background is used as it stands (the panel's buttons are looked up
    // with care at every use, and may name what is gone).
    const grip background = rec.background;
    Expect("the background's grip changed to a system grip", [&] { rec.background = 5; },
           [&] { rec.background = background; }, "names g5, which this saved game does not bring");
    Expect("the background's grip naming the palette", [&] { rec.background = rec.palette; },
           [&] { rec.background = background; }, "a TPalette and not a Guy");

    Unit* u = nullptr;
    for (int32 s = 0; s < SIDES && !u; ++s)
        if (w().Units().SideCount(s)) u = AObject<Unit>(grip(w().Units().SideList(s).First()));
    ASSERT_NE(u, nullptr);
    grip Periodic::*clock = &PeriodicPeek::clock_;
    Expect("a unit's clock grip beyond the grip table", [&] { u->*clock = 5000; }, [&] { u->*clock = 0; },
           "its clock names g5000");

    Scrimage& marker = AObject<Guy>(w().View().MarkerSprite())->Scrim();
    const int32 picture = marker.resNumber;
    const uint8 type = marker.resType;
    Expect("a picture made at run time that the save does not bring",
           [&] { marker.resType = RES_CEL, marker.resNumber = int32(0x80000BAEu); },
           [&] { marker.resType = type, marker.resNumber = picture; }, "cannot be loaded");

    Scrimage& shown = u->Scrim();
    ASSERT_EQ(shown.resType, RES_ANIM);
    const int32 cel = shown.cel;
    Expect("a unit showing a cel its animation lacks", [&] { shown.cel = 999; }, [&] { shown.cel = cel; },
           "which holds");
    const int32 count = shown.celCount;
    Expect("a unit counting more cels than its animation holds", [&] { shown.celCount = count + 1; },
           [&] { shown.celCount = count; }, "cels counted");
    // A cel resource is drawn by its cel as well.
    Scrimage& back = AObject<Guy>(rec.background)->Scrim();
    ASSERT_EQ(back.resType, RES_CEL);
    const int32 backCel = back.cel;
    Expect("the background showing a cel its picture lacks", [&] { back.cel = backCel + 1; },
           [&] { back.cel = backCel; }, "which holds");

    // The context manager cycles every context it lists.
    SysList& contexts = gContextMgr->Contexts();
    Expect("the context manager listing the palette", [&] { contexts.Add(uint32(rec.palette), 0, L_END); },
           [&] { contexts.Remove(uint32(rec.palette)); }, "which is no context of the saved game");

    // A picture made at run time comes with the save: its cels lie within
    // the bytes it brings.
    int32 number = 0;
    const grip made = ACreateCel(&number, 0, 0, 4, 4, 7, 0);
    ASSERT_NE(made, 0);
    uint8* header = AGetResData(made);
    const CelHeader h = ReadCelHeader(header);
    CelHeader wide = h;
    wide.width = 2000;
    Expect("a picture made at run time whose cel lies outside its bytes", [&] { WriteCelHeader(header, wide); },
           [&] { WriteCelHeader(header, h); }, "lies outside it");
}

// The font manager's record names its font by number: one the data lacks is
// refused before it is loaded.
TEST_F(RefusedSave, AFontTheDataLacks) {
    ASSERT_TRUE(b->Save(6));
    const fs::path file = fs::path(OsSaveDir()) / "6.sav";
    std::vector<uint8> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The font manager's record as its callback writes it, found in the file.
    FILE* f = std::tmpfile();
    ASSERT_EQ(FontMgr::SaveCallback(SAVE_WRITE, f), 0);
    std::vector<uint8> record(size_t(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(record.data(), 1, record.size(), f), record.size());
    std::fclose(f);
    auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(at, bytes.end());
    const size_t number = size_t(at - bytes.begin()) + 48;  // object part, 4 bytes, font grip
    const int32 font = 9125;
    std::memcpy(&bytes[number], &font, 4);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const uint64_t hash = b->Hash();
    testing::internal::CaptureStderr();
    const uint16* v = gGlobals.saveVersion;
    EXPECT_EQ(gSaveMgr.Load(6, v[0], v[1], v[2]), SAVE_ERR_READ);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("font 9125 is not in the data"), std::string::npos) << err;
    EXPECT_EQ(b->Hash(), hash);
    b->Step(3);
}

}  // namespace

namespace {

// Where a unit keeps the numbers of the pictures it takes, seen from a
// class that may look (members of the unit reached through pointers to
// them, so the unit itself is never taken for the class that looks).
struct AniPeek : Unit {
    static constexpr auto kDelayedRes = &AniPeek::delayedRes_;
    static constexpr auto kSteps = &AniPeek::steps_;
};

// A unit of the skirmish with a picture queued behind the one it shows and a
// delayed start of another, both its own: a one-bit change of any of the
// numbers it takes pictures by (the one it shows, the delayed one, the
// queued one, its type's animation base) is refused by the restore, the
// battle left as it was, or taken, and the battle plays on.
TEST(RefusedSaveOfAUnit, EveryOneBitChangeOfTheNumbersItsPicturesComeBy) {
    BattleFixture b(Scenario(9114, false));
    b.Step(120);
    ASSERT_TRUE(InBattle());
    Unit* u = nullptr;
    for (int32 s = 0; s < SIDES && !u; ++s)
        for (ListNode* n = b.world().Units().SideList(s).FirstNode(); n && !u; n = b.world().Units().SideList(s).NextNode())
            if (Unit* c = AFindObject<Unit>(grip(n->value)); c && c->animBase != 0 && c->type != 24 && c->type != 33)
                u = c;
    ASSERT_NE(u, nullptr);
    u->RunAnimation(5, 3, 0, 0, 0, 1);  // hurt, queued behind the picture shown
    ASSERT_EQ(u->StepCount(), 1);
    u->SetFinished(true);               // taken at its next cycle
    u->SetDelayedAnim(b.Tick() + 2, u->Scrim().resNumber, true, false, 2);
    const grip unit = u->OwnGrip();
    struct Field {
        const char* name;
        int32* at;
    };
    const Field fields[] = {
        {"the picture shown", &u->Scrim().resNumber},
        {"the delayed picture", &(u->*AniPeek::kDelayedRes)},
        {"the queued picture", &(u->*AniPeek::kSteps)[0].resource},
        {"the animation base", &u->animBase},
    };
    const uint16* v = gGlobals.saveVersion;
    int refused = 0, taken = 0;
    for (const Field& f : fields)
        for (int bit = 0; bit < 31; ++bit) {
            SCOPED_TRACE(testing::Message() << f.name << ", bit " << bit);
            const int32 was = *f.at;
            *f.at = was ^ (int32(1) << bit);
            const int saved = gSaveMgr.Save(5, v[0], v[1], v[2], "one bit");
            *f.at = was;
            ASSERT_EQ(saved, SAVE_OK);
            const uint64_t hash = b.Hash();
            // The restore and what follows, in a child: a fatal end of the
            // program is what the check must keep away.
            const FatalReport r = CatchFatal([&] {
                testing::internal::CaptureStderr();
                const int loaded = gSaveMgr.Load(5, v[0], v[1], v[2]);
                testing::internal::GetCapturedStderr();
                if (loaded != SAVE_OK) std::_Exit(InBattle() && b.Hash() == hash && AFindObject<Unit>(unit) ? 2 : 3);
                b.Restore(5);  // again, as the main loop restores a slot
                b.Step(60);
                std::_Exit(InBattle() ? 4 : 5);
            });
            EXPECT_TRUE(r.exitCode == 2 || r.exitCode == 4)
                << "exit " << r.exitCode << " (3: refused but the battle changed): " << r.message;
            refused += r.exitCode == 2;
            taken += r.exitCode == 4;
        }
    RecordProperty("refused", refused);
    RecordProperty("taken", taken);
    EXPECT_GT(refused, 0);
}

}  // namespace
