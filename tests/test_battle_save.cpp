// The battle's parts through a saved game restored in a fresh process: the
// map with its spaces, the items, the units and the serial table travel in
// their grips; and the map's 3057-byte block, the spaces' 284-byte records
// and the items' 6600-byte record read back through their archive slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "engine_fixture.hpp"
#include "map_fixture.hpp"
#include "mkdata_terrain.hpp"
#include "run_program.hpp"

using namespace vrhtest;

namespace {

// Takes a battle's parts through a save and a restore in a second run of this same program and
// compares both ends as text. The parent test builds the battle, describes it, saves the managers
// to one file and the slot records to another, then starts itself again with environment variables
// that name both files and the host's grip. The global test environment sees them, does the
// child's work and exits before a test can run. The child prints its own description after a mark,
// then a digest of the slot records, and the parent compares both. Slot records must be read in
// the order they were written.
std::string Hex(const std::vector<uint8>& bytes) {
    // The 64-bit FNV-1a hash: xor comes before the multiplication, and empty input gives this
    // starting value itself.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8 c : bytes) h = (h ^ c) * 0x100000001b3ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Everything that can be read of the parts, one line per part.
std::string Describe(BattlePartsHost& h) {
    std::ostringstream s;
    Map& map = h.map;
    ByteWriter block;
    map.WriteBlock(block);
    s << "block " << Hex(block.data()) << " series " << map.SeriesCount() << " hot spots " << map.HotSpotCount() << '\n';
    std::vector<uint8> grid;
    // Row by row, three bytes for each cell: 32 x 40 x 3 = 3840 bytes go into one digest.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x) {
            grid.push_back(uint8(map.GetTile(x, y)));
            grid.push_back(uint8(map.GetSpaceNumber(x, y)));
            grid.push_back(map.GetTerrainType(x, y));
        }
    s << "grid " << Hex(grid) << '\n';
    for (int32 i = 0; i < map.SpaceCount(); ++i) {
        MapSpace* sp = map.SpaceAt(i);
        ByteWriter r;
        sp->WriteRecord(r);
        s << "space " << i << " code " << sp->function << " owner " << sp->owner << " at " << sp->x << "," << sp->y
          << " hp " << sp->hitPoints << "/" << sp->maxHitPoints << " item " << sp->item << " swap " << sp->swapTarget
          << " record " << Hex(r.data()) << '\n';
    }
    for (int side = 0; side < 5; ++side) {
        s << "side " << side << ":";
        List& l = map.SideList(side);
        // Spaces are printed by their index in the map, so a difference between two descriptions
        // can be traced to a "space" line above.
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) s << ' ' << map.IndexOf(AObject<MapSpace>(grip(n->value)));
        s << " units:";
        List& u = h.units.SideList(side);
        for (ListNode* n = u.FirstNode(); n; n = u.NextNode()) {
            Unit* unit = AObject<Unit>(grip(n->value));
            s << " s" << unit->serialNum << "/t" << int(unit->type) << "@" << unit->TileX() << "," << unit->TileY() << "/o"
              << int(unit->primaryAction);
        }
        s << '\n';
    }
    ByteWriter items;
    h.items.WriteRecord(items);
    s << "items " << Hex(items.data()) << " count " << h.items.Items().Count() << '\n';
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x)
            if (VRHItem* i = h.items.GetItem(x, y)) s << "item " << int(i->ItemType()) << " at " << x << "," << y << '\n';
    ByteWriter serials;
    h.serials.Write(serials);
    s << "serials " << Hex(serials.data()) << " next " << h.serials.next << '\n';
    // The serials still name their objects.
    for (int32 n = 1; n < SERIALS_MAX; ++n)
        if (h.serials.table[n].kind) s << "serial " << n << (h.serials.DerefSerial(n, nullptr) ? " names" : " is stale") << '\n';
    return s.str();
}

// The records of the archive slots: the map's block, every space's record,
// the item manager's record, each as its slot writes it.
void WriteSlots(BattlePartsHost& h, FILE* f) {
    h.map.Archive(SAVE_WRITE, f);
    for (int32 i = 0; i < h.map.SpaceCount(); ++i) h.map.SpaceAt(i)->Archive(SAVE_WRITE, f);
    h.items.Archive(SAVE_WRITE, f);
}

// The same records in the same order as WriteSlots, but into memory. The digest, a space and the
// size match the child's "slots" line, so the two compare as text.
std::string SlotBytes(BattlePartsHost& h) {
    ByteWriter w;
    h.map.WriteBlock(w);
    for (int32 i = 0; i < h.map.SpaceCount(); ++i) h.map.SpaceAt(i)->WriteRecord(w);
    h.items.WriteRecord(w);
    return Hex(w.data()) + " " + std::to_string(w.size());
}

// ---------------------------------------------------------------------------
// The fresh process

const char kMark[] = "=== restored\n";

// The return value becomes the child's exit code, and the parent goes on only if it is 0.
int RunChild(const char* path, const char* slots) {
    EngineManagers m;
    m.events->SetClockUpdate(false);
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    ResMgrHolder res;
    RecordingServices svc;
    // The number is the parent's grip. Objects come back under the grips they were saved with, so
    // after the restore it names the host in this process too.
    svc.host = grip(std::atoi(std::getenv("VRH_PARTS_HOST")));
    ASetWorldServices(&svc);
    // Zero is success. The message goes to stdout, which the parent shows when the exit code is
    // wrong.
    if (int r = RestoreManagersFrom(path)) {
        std::printf("restore failed %d: %s\n", r, ObjectMgr::LastRestoreError());
        return 1;
    }
    // What the battle room does at the end of a restore: the terrain set again.
    BattlePartsHost* h = AObject<BattlePartsHost>(svc.host);
    // Integer division rounds the scenario down to a multiple of 20: 9110 / 20 is 455, and 455 *
    // 20 gives 9100, the number of its terrain set.
    const grip terrain = ALoad(RES_WORLD, h->map.ScenarioNumber() / 20 * 20, false);
    gResMgr->Lock(terrain);
    h->map.SetTerrainSet(terrain);
    std::printf("%s%s", kMark, Describe(*h).c_str());

    // The slot records into fresh objects.
    FILE* f = std::fopen(slots, "rb");
    if (!f) return 1;
    Map map;
    ItemMgr items;
    map.Archive(RESTORE_READ, f);
    // Each record is written out again once it is read, so w ends up equal to the parent's bytes
    // only if reading and writing lose nothing.
    ByteWriter w;
    map.WriteBlock(w);
    std::vector<MapSpace*> spaces;
    // The count comes from the restored host, not from the file. Were it different from the count
    // at saving, the item record would be read from the wrong position.
    for (int32 i = 0; i < h->map.SpaceCount(); ++i) {
        MapSpace* s = new MapSpace(SF_MISC);
        s->Archive(RESTORE_READ, f);
        s->WriteRecord(w);
        spaces.push_back(s);
    }
    items.Archive(RESTORE_READ, f);
    items.WriteRecord(w);
    std::fclose(f);
    std::printf("slots %s %zu\n", Hex(w.data()).c_str(), w.size());
    for (MapSpace* s : spaces) delete s;
    // The slot copy names the restored items; it must not delete them.
    ByteWriter none;
    // The record of an empty manager, read into items, leaves it naming no items when its
    // destructor runs.
    ItemMgr().WriteRecord(none);
    ByteReader clear(none.data());
    items.ReadRecord(clear);
    // svc is a local of this function, so the global pointer to it is cleared before it goes out
    // of scope.
    ASetWorldServices(nullptr);
    return 0;
}

class ChildEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (const char* path = std::getenv("VRH_PARTS_RESTORE")) {
            const int code = RunChild(path, std::getenv("VRH_PARTS_SLOTS"));
            // _Exit runs no destructors and need not flush the streams, so without this the
            // printed description could be lost in the buffer.
            std::fflush(stdout);
            std::_Exit(code);
        }
    }
};
// Initialising this variable registers the environment before main starts the tests. Googletest
// owns the object and deletes it.
testing::Environment* const kChild = testing::AddGlobalTestEnvironment(new ChildEnvironment);

TEST(BattleSave, ThePartsComeBackInAFreshProcess) {
    EngineManagers managers;
    managers.events->SetClockUpdate(false);
    ScratchDir dir;
    const std::string save = (dir.path() / "parts.sav").string();
    const std::string slots = (dir.path() / "parts.slots").string();
    BattleParts parts;
    ASSERT_TRUE(parts.Load(9110));
    ASeedRandom(2468);
    Map& map = parts.map();

    // A battle under way: series read, a building hit, one destroyed, a
    // unit or two, items lying about, a trip switch fired.
    const std::vector<int32> series = {mkdata::RunTile(mkdata::Run::Foundation), mkdata::BuildingRun(1),
                                       mkdata::BuildingRun(2), mkdata::BuildingRun(3), mkdata::BuildingRun(4),
                                       mkdata::BuildingRun(5)};
    ASSERT_TRUE(map.AddSwapSeries(series.data(), int(series.size())));
    Unit* raider = parts.PutUnit(5, 4, 12, 30);
    raider->SetPrimaryAction(UA_ATTACK, 10, 33);
    MapSpace* lodge = map.FindSpaceByFunc(SF_ARBOR_LODGE, 2);
    lodge->AddDefender(parts.PutUnit(4, 2, 8, 33));
    lodge->TakeDamage(raider, 5, 12, 30, 25, lodge->x, lodge->y);
    map.FindSpaceByFunc(SF_TEMPLE, 2)->Destroy(raider);
    map.SpaceAt(4)->SwapCluster(true);
    for (int i = 0; i < 3; ++i) parts.items().PlaceItem(20, 24, 3 + i, 2, false);
    parts.items().SetRandomFlag(11, true);

    const std::string expected = Describe(*parts.host());
    ASSERT_EQ(SaveManagersTo(save), 0);
    FILE* f = std::fopen(slots.c_str(), "wb");
    ASSERT_TRUE(f);
    WriteSlots(*parts.host(), f);
    // Closed before the size is taken below, as buffered bytes are not yet in the file.
    std::fclose(f);
    EXPECT_EQ(std::filesystem::file_size(slots),
              MAP_ARCHIVE_BYTES + size_t(map.SpaceCount()) * MAP_SPACE_RECORD_BYTES + ITEM_MGR_RECORD_BYTES);

    // This Linux link names the running program, so the child is the same build. It gets no
    // arguments; the variables alone choose its part.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ProgramResult r = RunProgram(self, {self},
                                 {{"VRH_PARTS_RESTORE", save},
                                  {"VRH_PARTS_SLOTS", slots},
                                  {"VRH_PARTS_HOST", std::to_string(parts.hostGrip())}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // Googletest prints its own lines before the environment's set-up, so the description is
    // looked for behind the mark.
    const size_t at = r.out.find(kMark);
    ASSERT_NE(at, std::string::npos) << r.out;
    // sizeof counts the closing zero of the array: 14 - 1 skips the mark's 13 characters.
    const std::string seen = r.out.substr(at + sizeof kMark - 1);
    const size_t slotLine = seen.find("slots ");
    ASSERT_NE(slotLine, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, slotLine), expected);
    EXPECT_EQ(seen.substr(slotLine), "slots " + SlotBytes(*parts.host()) + "\n");
    // A check of the parent's text is enough, since the child's was just compared with it.
    EXPECT_EQ(expected.find("is stale"), std::string::npos);
    // Two descriptions that both lack a part would also be equal, so these texts prove that an
    // item, a unit, a live serial and an owned space were there to compare.
    for (const char* part : {"item 3 at", "units: s", "serial 1 names", "code 25 owner 1"})
        EXPECT_NE(expected.find(part), std::string::npos) << part << " in\n" << expected;
}

}  // namespace
