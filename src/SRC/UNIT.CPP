// The unit's interface to the battle world; see UNIT.HPP.
#include "UNIT.HPP"

#include "MAPSBASE.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(Unit);

Unit::Unit()
    : type(0),
      moveClass(0),
      side(1),
      serialNum(0),
      hitPoints(0),
      maxHitPoints(0),
      currentAction(UA_NOTHING),
      primaryAction(UA_NOTHING),
      targetX(-1),
      targetY(-1),
      posture(0),
      guardFlag(0),
      uncontrollable(0),
      leaderFlag(0),
      asleep(0),
      facing(0),
      carriedItem(0) {
    kind_ = ANI_UNIT;
    layer_ = LAYER_UNITS;
    SetName("Unit");
}

Unit::~Unit() = default;

void Unit::SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    if (UnitLib* lib = Battle().GetUnitLib()) {
        if (lib->GetUnitGripAt(tileX_, tileY_) == OwnGrip()) lib->SetUnitGripAt(tileX_, tileY_, 0);
        lib->SetUnitGripAt(x, y, OwnGrip());
    }
    VRH_Ani::SetTilePos(x, y, pixelX, pixelY);
}

void Unit::SetPrimaryAction(uint8 code, int32 x, int32 y) {
    primaryAction = code;
    targetX = x < 0 ? tileX_ : x;
    targetY = y < 0 ? tileY_ : y;
}

void Unit::RequestTransform(int32) {}
void Unit::DropItemHere(int32) {}
void Unit::UseItem() {}
void Unit::ApplyItem(int32) {}
bool Unit::RefusesItem(int32) { return false; }

int32 Unit::GetAdjacentProducer(MapSpace** structure) {
    if (structure) *structure = nullptr;
    return 0;
}

bool Unit::CanEnterTile(int32 x, int32 y, bool countUnits) {
    if (!OnMap(x, y)) return false;
    if (!countUnits) return true;
    UnitLib* lib = Battle().GetUnitLib();
    const grip there = lib ? lib->GetUnitGripAt(x, y) : 0;
    return there == 0 || there == OwnGrip();
}

void Unit::FindALeader() {}
void Unit::SetType(int32 newType) { type = uint8(newType); }

void Unit::SetSide(int32 newSide) {
    if (newSide < 0 || newSide > 4) return;
    if (UnitLib* lib = Battle().GetUnitLib()) {
        if (side >= 0 && side <= 4) lib->SideList(side).Remove(uint32(OwnGrip()));
        lib->SideList(newSide).Add(uint32(OwnGrip()));
    }
    side = newSide;
}

void Unit::SetFacingIfValid(int32 f) {
    if (f >= 0 && f <= 7) facing = f;
}

void Unit::SetAsleep(bool on) { asleep = on ? 1 : 0; }
void Unit::RunAnimation(int32, int32, int32, int32, int32, int32) {}
void Unit::UpdateTransformAbility() {}
bool Unit::IsHostileTo(Unit*) { return false; }

bool Unit::IsHostileToStructure(MapSpace* space) {
    if (!space || space->hitPoints == 0) return false;
    if (type == 17) return true;
    if (side != 2 && side != 4) return false;
    UnitLib* lib = Battle().GetUnitLib();
    return lib && lib->GetSideRelation(side, space->owner) != 0;
}

MapSpace* Unit::FindStructureNear(int32, int32) { return nullptr; }
void Unit::AlertTo(VRH_Ani*) {}
bool Unit::CanDoCommand(int32) { return false; }
bool Unit::IsImmuneTo(Unit*) { return false; }
void Unit::SetSelected(bool on) { selected_ = on ? 1 : 0; }
void Unit::SetSelectionMarker(bool) {}
void Unit::TakeDamage(VRH_Ani*, int32, int32, int32, int32, int32) {}

// What the status box and the panel ask (stubs).
const char* Unit::DisplayName() {
    UnitLib* lib = Battle().GetUnitLib();
    const UnitGroup* g = lib ? lib->GetType(type) : nullptr;
    return g ? g->DisplayName() : "";
}

void Unit::GetStats(int32* attack, int32* attackBase, int32* defence, int32* defenceBase, int32* speed,
                    int32* speedBase) {
    UnitLib* lib = Battle().GetUnitLib();
    const UnitGroup* g = lib ? lib->GetType(type) : nullptr;
    *attack = *attackBase = g ? g->Attack() : 0;
    *defence = *defenceBase = g ? g->Defence() : 0;
    *speed = *speedBase = g ? g->Speed() : 0;
}

bool Unit::InGroup() { return false; }
bool Unit::UnderTemporaryControl() { return false; }
int32 Unit::StoredMana() { return 0; }
int32 Unit::TransformTarget() { return 0; }
uint32 Unit::TransformStart() { return 0; }
bool Unit::ProducerMark() { return false; }
void Unit::SetProducerMark(bool) {}
bool Unit::SkillNeedsTarget() { return false; }
void Unit::AbortTransform(uint32) {}
void Unit::ForgetInterruptedOrder() {}
void Unit::SetEmerging(bool) {}
uint32 Unit::LastDamageTick() const { return 0; }
