// The unit library; see UNITLIB.HPP.
#include "UNITLIB.HPP"

#include <cstring>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MAPS.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "PROJECTL.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITHOST.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(UnitLib);

UnitLib::UnitLib() : sideLists_{{10, true}, {10, true}, {10, true}, {10, true}, {10, true}} {
    SetName("UnitLib");
    static const char* const kNames[5] = {"units 0", "units 1", "units 2", "units 3", "units 4"};
    for (int s = 0; s < 5; ++s) {
        sideLists_[s].SetName(kNames[s]);
        sideLists_[s].SetDuplicates(false);
    }
    reserved_[0] = reserved_[1] = 0;
    std::memset(types_, 0, sizeof types_);
    std::memset(gripMap_, 0, sizeof gripMap_);
    std::memset(relations_, 0, sizeof relations_);
    for (int32 b : {0, 1, 2, 4}) relations_[0][b] = 1;
    relations_[1][0] = 1;
    relations_[2][0] = relations_[2][4] = 1;
    relations_[4][0] = relations_[4][2] = 1;
}

UnitLib::~UnitLib() {
    // The battle's other parts may be gone already: units still listed are
    // only destroyed, without leaving the world through them.
    for (List& l : sideLists_)
        while (l.Count() > 0) {
            const grip g = grip(l.First());
            l.Remove(uint32(g));
            if (Unit* u = g ? AFindObject<Unit>(g) : nullptr) delete u;
        }
    std::memset(gripMap_, 0, sizeof gripMap_);
    FreeTypes();
}

// ---------------------------------------------------------------------------
// The saved block

void UnitLib::WriteRecord(ByteWriter& w) const {
    for (int32 v : reserved_) w.i32(v);
    for (grip g : types_) w.i32(g);
    for (grip g : gripMap_) w.i32(g);
    w.bytes(relations_, sizeof relations_);
}

bool UnitLib::ReadRecord(ByteReader& r) {
    int32 reserved[2];
    grip types[UNIT_TYPES];
    std::vector<grip> map(MAP_CELLS);
    uint8 relations[5][5];
    for (int32& v : reserved) v = r.i32();
    for (grip& g : types) g = r.i32();
    for (grip& g : map) g = r.i32();
    r.bytes(relations, sizeof relations);
    if (!r.ok()) return false;
    for (grip g : types)
        if (g < 0 || g >= GRIPS_MAX) return false;
    for (grip g : map)
        if (g < 0 || g >= GRIPS_MAX) return false;
    for (auto& row : relations)
        for (uint8 v : row)
            if (v > 1) return false;
    std::memcpy(reserved_, reserved, sizeof reserved_);
    std::memcpy(types_, types, sizeof types_);
    std::memcpy(gripMap_, map.data(), sizeof gripMap_);
    std::memcpy(relations_, relations, sizeof relations_);
    return true;
}

int UnitLib::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(mode, file, UNIT_LIB_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
                  [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool UnitLib::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    for (List& l : sideLists_)
        if (!audit.Member(l, typeid(List)) || !l.RestoreCheck(audit)) return false;
    for (grip g : types_)
        if (g < 0 || g >= GRIPS_MAX) return audit.Fail("UnitLib: a type grip outside the grip table");
    for (grip g : gripMap_)
        if (g < 0 || g >= GRIPS_MAX) return audit.Fail("UnitLib: a grip-map entry outside the grip table");
    for (auto& row : relations_)
        for (uint8 v : row)
            if (v > 1) return audit.Fail("UnitLib: a side relation other than 0 and 1");
    // A unit, and a missile it shot, take their pictures from the unit's
    // type's animation base (a unit that never took a type keeps 0): another
    // base names pictures that no type of the data has, and their first use
    // would end the program.
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        TMovable* m = ObjectMgr::Live(g);
        int32 type = 0, base = 0;
        if (const Unit* u = dynamic_cast<const Unit*>(m)) {
            type = u->type;
            base = u->animBase;
        } else if (const Projectile* p = dynamic_cast<const Projectile*>(m)) {
            type = p->ProjectileKind();
            base = p->AnimBase();
        }
        if (base == 0) continue;
        const grip t = type >= 0 && type < UNIT_TYPES ? types_[type] : 0;
        if (!audit.Names<UnitGroup>(t, "UnitLib: the type of a unit or missile", RestoreAudit::NAME_LIVE)) return false;
        const UnitGroup* record = t ? AFindObject<UnitGroup>(t) : nullptr;
        if (!record || record->AnimBase() != base)
            return audit.Fail("UnitLib: g%d of type %d has animation base %d, its type %d", int(g), int(type), int(base),
                              record ? int(record->AnimBase()) : 0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Unit types

void UnitLib::FreeTypes() {
    for (grip& g : types_) {
        if (g)
            if (UnitGroup* t = AFindObject<UnitGroup>(g)) delete t;
        g = 0;
    }
}

int32 UnitLib::LoadFrom(const uint8* data, size_t size, const TerrainModifier* kinds, int32 kindCount) {
    FreeTypes();
    UnitLibBlock block;
    if (!data || !block.Read(data, size)) return 1;
    for (int32 i = 0; i < block.Count(); ++i) {
        UnitGroup* t = new UnitGroup;
        // A refused line leaves its type id without a record (logged by the
        // reader).
        if (!t->Parse(uint8(i + 1), block.Line(i), kinds, kindCount)) {
            delete t;
            continue;
        }
        types_[i + 1] = t->OwnGrip();
    }
    return 1;
}

int32 UnitLib::Load() {
    // The battle's map: its scenario number and its terrain set.
    Map* map = Battle().GetMap();
    const int32 scenario = map ? map->ScenarioNumber() : 0;
    std::vector<TerrainModifier> kinds;
    if (map) {
        const TerrainView t = map->Terrain();
        const int32 n = int32(std::min<uint32>(t.Kinds(), TERRAIN_KINDS_MAX));
        for (int32 k = 0; k < n; ++k)
            kinds.push_back(TerrainModifier{t.KindValue(k, TK_MOVE), t.KindValue(k, TK_ATTACK),
                                            t.KindValue(k, TK_DEFENCE)});
    }
    const grip g = AResMgrReady() && scenario ? ALoad(RES_MAP, scenario, true) : 0;
    Resource* res = g ? AFindObject<Resource>(g) : nullptr;
    if (!res) {
        if (gMono) gMono->Out("UnitLib::Load() - no scenario %d\n", int(scenario));
        FreeTypes();
        return 1;
    }
    return LoadFrom(res->Data(), res->Size(), kinds.data(), int32(kinds.size()));
}

UnitGroup* UnitLib::GetType(int32 type) {
    if (type < 0 || type >= UNIT_TYPES || !types_[type]) return nullptr;
    return AFindObject<UnitGroup>(types_[type]);
}

int32 UnitLib::FindType(const char* name) {
    if (!name) return 0;
    const size_t n = std::strlen(name);
    for (int32 id = 1; id < UNIT_TYPES; ++id)
        if (const UnitGroup* t = GetType(id))
            if (std::strncmp(t->NameToken(), name, n) == 0) return id;
    return 0;
}

void UnitLib::RequirePicture(int32 type, int32 picture) {
    if (picture == 0 || ALoad(RES_ANIM, picture, true)) return;
    const UnitGroup* g = GetType(type);
    const Map* map = Battle().GetMap();
    APanicF("%s\n\tpicture %d of unit type %d (%s, animation base %d) of scenario %d", ResourceMgr::LastQuietFailure(),
            int(picture), int(type), g ? g->NameToken() : "no such type", g ? int(g->AnimBase()) : 0,
            map ? int(map->ScenarioNumber()) : 0);
}

int32 UnitLib::TypeCount() const {
    int32 n = 0;
    for (grip g : types_) n += g != 0;
    return n;
}

// ---------------------------------------------------------------------------
// Units

void UnitLib::FreeAll() {
    for (List& l : sideLists_) {
        // A unit that cannot be freed (its grip is gone) still leaves the
        // list, so the walk always ends.
        while (l.Count() > 0) {
            const grip g = grip(l.First());
            const int before = l.Count();
            FreeUnit(g);
            if (l.Count() == before) l.Remove(uint32(g));
        }
        l.Clear();
    }
    FreeTypes();
}

bool UnitLib::FootprintFree(int32 type, int32 x, int32 y) const {
    const int32 size = type == 17 ? 2 : 1;
    for (int32 dy = 0; dy < size; ++dy)
        for (int32 dx = 0; dx < size; ++dx) {
            const int32 cx = x - dx, cy = y - dy;
            if (!OnMap(cx, cy) || GetUnitGripAt(cx, cy) != 0) return false;
        }
    return true;
}

bool UnitLib::FindFreeCell(Unit& u, int32* x, int32* y) const {
    if (FootprintFree(u.type, *x, *y)) return true;
    // The rings round the cell, nearest first, each in row order (no
    // synchronised draw: the search is the same on both machines). A cell
    // the unit may not stand on (water for a walker, a building's cell) is
    // passed over, as one that holds a unit.
    for (int32 r = 1; r < MAP_W + MAP_H; ++r)
        for (int32 cy = *y - r; cy <= *y + r; ++cy)
            for (int32 cx = *x - r; cx <= *x + r; ++cx) {
                if (cx != *x - r && cx != *x + r && cy != *y - r && cy != *y + r) continue;
                if (FootprintFree(u.type, cx, cy) && u.CanEnterTile(cx, cy, true)) {
                    *x = cx;
                    *y = cy;
                    return true;
                }
            }
    return false;
}

grip UnitLib::CreateUnit(int32 type, int32 side, int32 x, int32 y, int32 item, uint8 order) {
    auto refuse = [&] {
        OsLog("UnitLib::CreateUnit(%d, side %d) - no free cell at or near (%d, %d); no unit made", int(type),
              int(side), int(x), int(y));
        return grip(0);
    };
    if (!OnMap(x, y)) return refuse();
    const grip g = NewUnitOfType(type);
    if (!g) return 0;
    Unit* u = AObject<Unit>(g);
    int32 cx = x, cy = y;
    if (!FindFreeCell(*u, &cx, &cy)) {
        FreeUnit(g);
        return refuse();
    }
    u->SetSide(side);
    u->SetTilePos(cx, cy, 9, 18);
    u->AcquireItem(item);
    u->RunAnimation(2, 0, 1, u->facing, 1, 1);
    u->SetPrimaryAction(order, -1, -1);
    WorldServices& w = Battle();
    w.AddAni(g);
    w.UpdateAniVisibility(g);
    return g;
}

grip UnitLib::NewUnit() {
    Unit* u = new Unit();
    const grip g = u->OwnGrip();
    AddUnit(g, false);
    u->SetViewRect(0, 0, 279, 379);
    // The battle room's context draws it.
    if (const grip room = Battle().RoomGrip()) u->SetContext(room);
    return g;
}

grip UnitLib::NewUnitOfType(int32 type) {
    if (!GetType(type)) {
        OsLog("UnitLib: unit type %d has no record; no unit made", int(type));
        return 0;
    }
    if (!Battle().SerialFree()) {
        OsLog("UnitLib: no serial number is left; no unit of type %d made", int(type));
        return 0;
    }
    const grip g = NewUnit();
    AObject<Unit>(g)->SetType(type);
    return g;
}

void UnitLib::AddUnit(grip g, bool keepSerial) {
    Unit* u = AObject<Unit>(g);
    if (!keepSerial) u->serialNum = Battle().GetNextSerialNum(SERIAL_UNIT, g);
    if (u->side >= 0 && u->side < 5) sideLists_[u->side].Add(uint32(g));
}

void UnitLib::RemoveUnit(grip g, bool keepSerial) {
    Unit* u = AObject<Unit>(g);
    if (!keepSerial && u->serialNum) {
        Battle().FreeSerialNum(u->serialNum);
        u->serialNum = 0;
    }
    if (u->side >= 0 && u->side < 5) sideLists_[u->side].Remove(uint32(g));
}

void UnitLib::FreeUnit(grip g) {
    Unit* u = g ? AFindObject<Unit>(g) : nullptr;
    if (!u) {
        // Not a unit (any more): it only leaves the lists and the map.
        for (List& l : sideLists_) l.Remove(uint32(g));
        for (grip& cell : gripMap_)
            if (cell == g) cell = 0;
        return;
    }
    u->CutFromContext();
    if (gMemMgr->GripState(g) == 3 && AFindObject<Unit>(g) == u) delete u;
}

grip UnitLib::GetUnitGripAt(int32 x, int32 y) const {
    return uint32(x) < uint32(MAP_W) && uint32(y) < uint32(MAP_H) ? gripMap_[y * MAP_W + x] : 0;
}

Unit* UnitLib::GetUnitAt(int32 x, int32 y) const {
    const grip g = GetUnitGripAt(x, y);
    return g ? CellUnit(g) : nullptr;
}

void UnitLib::SetUnitGripAt(int32 x, int32 y, grip unit) {
    if (OnMap(x, y)) gripMap_[y * MAP_W + x] = unit;
}

int32 UnitLib::CountUnitsNear(int32 x, int32 y, int32 side, int32 radius) const {
    const int32 c = radius > 0 ? radius - 1 : radius;
    int32 n = 0;
    for (int32 cy = std::max(0, y - c); cy <= std::min(MAP_H - 1, y + c); ++cy)
        for (int32 cx = std::max(0, x - c); cx <= std::min(MAP_W - 1, x + c); ++cx)
            if (const Unit* u = GetUnitAt(cx, cy); u && u->side == side) ++n;
    return n;
}

void UnitLib::SetSideRelation(int32 a, int32 b, int32 value) {
    if (a >= 0 && a < 5 && b >= 0 && b < 5) relations_[a][b] = value ? 1 : 0;
}

