// The battle's parts without the battle room; see map_fixture.hpp.
#include "map_fixture.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "APIRES.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"

// This stands outside the namespace, so the class name is written in full.
VRH_SAVABLE_CLASS(vrhtest::BattlePartsHost);

namespace vrhtest {

namespace {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line longer than 255 characters is cut to fit the buffer and its terminator. The format
// attribute lets the compiler check the arguments, which is why callers cast their int32 values to
// int for %d.
std::string Fmt(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

}  // namespace

BattlePartsHost::BattlePartsHost() {
    SetName("battle parts");
    serials.Clear();
}

// The base is checked first, then each part: its type through the audit, then its own contents.
// The && chain stops at the first check that returns false, so later parts are not looked at. The
// serial table has only a range check, which reports its own failure text.
bool BattlePartsHost::RestoreCheck(RestoreAudit& audit) {
    return Object::RestoreCheck(audit) && audit.Member(units, typeid(UnitLib)) && units.RestoreCheck(audit) &&
           audit.Member(map, typeid(Map)) && map.RestoreCheck(audit) && audit.Member(items, typeid(ItemMgr)) &&
           items.RestoreCheck(audit) && audit.Member(ai, typeid(AI)) && ai.RestoreCheck(audit) &&
           (serials.Valid() || audit.Fail("serial table out of range"));
}

// ---------------------------------------------------------------------------

BattlePartsHost* RecordingServices::Host() const { return host ? AFindObject<BattlePartsHost>(host) : nullptr; }
// This and the four getters below look the host up by its grip on every call, so they give null
// before the host is set or once the object is gone, rather than a stale pointer.
Serials* RecordingServices::GetSerials() { return Host() ? &Host()->serials : nullptr; }
UnitLib* RecordingServices::GetUnitLib() { return Host() ? &Host()->units : nullptr; }
Map* RecordingServices::GetMap() { return Host() ? &Host()->map : nullptr; }
ItemMgr* RecordingServices::GetItemMgr() { return Host() ? &Host()->items : nullptr; }
AI* RecordingServices::GetAI() { return Host() ? &Host()->ai : nullptr; }

// The request is written down before it is judged, so a refused one is in the log too. With 40
// mana, spending 40 succeeds and leaves 0, while 41 is refused and leaves 40.
bool RecordingServices::SpendMana(int32 side, int32 amount, int32 x, int32 y) {
    Note(Fmt("spend %d mana of side %d at %d %d", int(amount), int(side), int(x), int(y)));
    if (side < 0 || side > 4 || mana[side] < amount) return false;
    mana[side] -= amount;
    return true;
}

// A side outside 0 to 4 is still written down, but no total changes.
void RecordingServices::AddExperience(int32 side, int32 amount) {
    if (side >= 0 && side < 5) experience[side] += amount;
    Note(Fmt("experience %d to side %d", int(amount), int(side)));
}

// The position comes first in the parameters but last in the line, after the three pairs.
void RecordingServices::ShowMessage(int32 x, int32 y, int32 t1, int32 e1, int32 t2, int32 e2, int32 t3, int32 e3) {
    Note(Fmt("message %d %d | %d %d | %d %d at %d %d", int(t1), int(e1), int(t2), int(e2), int(t3), int(e3), int(x),
             int(y)));
}

void RecordingServices::LaunchSound(int32 sound, int32 x, int32 y, bool loop, int32 volume) {
    Note(Fmt("sound %d at %d %d loop %d volume %d", int(sound), int(x), int(y), loop ? 1 : 0, int(volume)));
}

int32 RecordingServices::AdjustManaLevel(int32 side, int32 delta) {
    if (side < 0 || side >= 5) return 0;
    // The level is held between 0 and 300: 40 with a delta of -50 becomes 0. The log shows the -50
    // asked for, not the 40 taken, and the new level is returned.
    mana[side] = std::clamp(mana[side] + delta, 0, 300);
    Note(Fmt("mana %d to side %d", int(delta), int(side)));
    return mana[side];
}

// The caller always gets null, so code under test has to cope with no effect being made.
TerrainUnit* RecordingServices::NewTerrainUnit(int32 type, int32 x, int32 y) {
    Note(Fmt("terrain effect %d at %d %d", int(type), int(x), int(y)));
    return nullptr;
}

void RecordingServices::CheckVictory(int32 x, int32 y) { Note(Fmt("victory check at %d %d", int(x), int(y))); }

void RecordingServices::UpdateHitPointBar(int32 hp, int32 max, int32 side) {
    Note(Fmt("hit point bar %d of %d side %d", int(hp), int(max), int(side)));
}

void RecordingServices::TriggerTutorial(int32 event, bool enabled) {
    Note(Fmt("tutorial %d %d", int(event), enabled ? 1 : 0));
}

void RecordingServices::ChangeTerrain(int32 x, int32 y, int32 tile) {
    Map* map = GetMap();
    if (!map) return;
    // Only a request for -1 looks up a successor and may leave the tile alone; a tile given
    // outright, even 0, is set as it is. Without a map nothing happens and nothing is logged.
    if (tile == -1) {
        tile = map->Terrain().Successor(map->GetTile(x, y));
        if (tile == 0 || tile == -1) {
            Note(Fmt("terrain %d %d stays", int(x), int(y)));
            return;
        }
    }
    map->SetTile(tile, x, y);
    Note(Fmt("terrain %d %d to %d", int(x), int(y), int(tile)));
}

// The unnamed parameters are left out of the log, so a test cannot see them there. The grip
// returned is 0, as no animation is made.
grip RecordingServices::NewAni(uint8, int32 res, int32, int32 layer, bool, bool loop, int32 rate, int32 x, int32 y,
                               bool keep, int32, int32) {
    Note(Fmt("animation %d layer %d rate %d at %d %d loop %d keep %d", int(res), int(layer), int(rate), int(x), int(y),
             loop ? 1 : 0, keep ? 1 : 0));
    return 0;
}

void RecordingServices::AddAni(grip g) { Note(Fmt("view adds g%d", int(g))); }
void RecordingServices::RemoveAni(grip g) { Note(Fmt("view removes g%d", int(g))); }

// Matches keep the order of the log. A line shorter than the prefix does not match, and an empty
// prefix returns every line.
std::vector<std::string> RecordingServices::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

// ---------------------------------------------------------------------------

BattleParts::BattleParts() : cwd_(VRH_TEST_DATA_DIR) {
    gGlobals.gameMode = GM_NONE;
    gGlobals.level = 0;
    BattlePartsHost* h = new BattlePartsHost();
    // The fixture keeps the grip rather than the pointer, so the destructor can find out whether a
    // test has already deleted the host.
    hostGrip_ = h->OwnGrip();
    svc.host = hostGrip_;
    previous_ = ASetWorldServices(&svc);
}

BattleParts::~BattleParts() {
    // The host goes while svc is still installed, so anything its parts ask of the services during
    // destruction is still answered. The earlier services are put back afterwards.
    if (BattlePartsHost* h = AFindObject<BattlePartsHost>(hostGrip_)) delete h;
    ASetWorldServices(previous_);
    // res_ is a member and outlives this body, so the terrain is released before the resource
    // manager holder is destroyed.
    if (terrain_ && gMemMgr->GripState(terrain_) == 3) AReleaseRes(terrain_, true);
}

bool BattleParts::Load(int32 scenario) {
    serials().Clear();
    // Integer division rounds down to a multiple of 20, the number of the group's terrain
    // resource: 9110 / 20 is 455, which gives 9100.
    const int32 group = scenario / 20 * 20;
    // A second Load on the same fixture lets go of the terrain set from the first.
    if (terrain_) AReleaseRes(terrain_, true);
    terrain_ = ALoad(RES_WORLD, group, false);
    gResMgr->Lock(terrain_);
    map().SetTerrainSet(terrain_);
    // On failure the spaces and unit types are not set up. The terrain grip stays in terrain_ for
    // the next Load or the destructor to release.
    if (!map().Load(scenario)) return false;
    map().SetupSpaces();
    // The scenario's unit types: no unit is made of a type without its record.
    units().Load();
    return true;
}

// The unit is put together by hand, with 10 hit points whatever its type; MakeUnit goes through
// CreateUnit instead.
Unit* BattleParts::PutUnit(int32 type, int32 side, int32 x, int32 y) {
    const grip g = units().NewUnit();
    Unit* u = AObject<Unit>(g);
    u->SetType(type);
    u->SetSide(side);
    u->hitPoints = u->maxHitPoints = 10;
    u->SetTilePos(x, y, 9, 18);
    return u;
}

void UnitPartsTest::SetUp() {
    // parts is built before SetUp runs, so this reset also replaces the game mode and level its
    // constructor set.
    gGlobals = GameGlobals();
    ASSERT_TRUE(parts.Load(9110));
    // BattleParts::Load has already loaded the types but ignores the result; this second call
    // checks it.
    ASSERT_EQ(units().Load(), 1);
}

Unit* UnitPartsTest::MakeUnit(int32 type, int32 side, int32 x, int32 y, uint8 order) {
    const grip g = units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

}  // namespace vrhtest
