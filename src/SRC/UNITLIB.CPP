// The unit library's side lists, grip map and side relations; see UNITLIB.HPP.
#include "UNITLIB.HPP"

#include <cstring>

#include "UNIT.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(UnitLib);

UnitLib::UnitLib() : sideLists_{{10, true}, {10, true}, {10, true}, {10, true}, {10, true}} {
    SetName("UnitLib");
    static const char* const kNames[5] = {"units 0", "units 1", "units 2", "units 3", "units 4"};
    for (int s = 0; s < 5; ++s) sideLists_[s].SetName(kNames[s]);
    std::memset(gripMap_, 0, sizeof gripMap_);
    std::memset(relations_, 0, sizeof relations_);
}

UnitLib::~UnitLib() { FreeAll(); }

bool UnitLib::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    for (List& l : sideLists_)
        if (!audit.Member(l, typeid(List)) || !l.RestoreCheck(audit)) return false;
    return true;
}

void UnitLib::Load() {}

void UnitLib::FreeAll() {
    for (List& l : sideLists_)
        while (l.Count() > 0) FreeUnit(grip(l.First()));
}

grip UnitLib::CreateUnit(int32 type, int32 side, int32 x, int32 y, int32 item, uint8 order) {
    const grip g = NewUnit();
    Unit* u = AObject<Unit>(g);
    u->SetType(type);
    u->SetSide(side);
    u->carriedItem = uint8(item);
    u->SetTilePos(x, y, 9, 18);
    u->SetPrimaryAction(order, x, y);
    return g;
}

grip UnitLib::NewUnit() {
    Unit* u = new Unit();
    const grip g = u->OwnGrip();
    sideLists_[1].Add(uint32(g));
    u->serialNum = Battle().GetNextSerialNum(SERIAL_UNIT, g);
    return g;
}

void UnitLib::FreeUnit(grip g) {
    Unit* u = AObject<Unit>(g);
    if (GetUnitGripAt(u->TileX(), u->TileY()) == g) SetUnitGripAt(u->TileX(), u->TileY(), 0);
    for (List& l : sideLists_) l.Remove(uint32(g));
    Battle().RemoveAni(g);
    Battle().FreeSerialNum(u->serialNum);
    delete u;
}

grip UnitLib::GetUnitGripAt(int32 x, int32 y) const {
    return OnMap(x, y) ? gripMap_[y * MAP_W + x] : 0;
}

Unit* UnitLib::GetUnitAt(int32 x, int32 y) const {
    const grip g = GetUnitGripAt(x, y);
    return g ? AFindObject<Unit>(g) : nullptr;
}

void UnitLib::SetUnitGripAt(int32 x, int32 y, grip unit) {
    if (OnMap(x, y)) gripMap_[y * MAP_W + x] = unit;
}

UnitGroup* UnitLib::GetType(int32) { return nullptr; }

int32 UnitLib::FindType(const char*) { return 0; }

void UnitLib::SetSideRelation(int32 a, int32 b, int32 value) {
    if (a >= 0 && a < 5 && b >= 0 && b < 5) relations_[a][b] = value ? 1 : 0;
}

int32 UnitLib::GetSideRelation(int32 a, int32 b) const {
    return a >= 0 && a < 5 && b >= 0 && b < 5 ? relations_[a][b] : 0;
}
