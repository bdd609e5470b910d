// The unit record and its lifecycle; see UNIT.HPP.
#include "UNIT.HPP"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "RESOURCE.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(Unit);

namespace {

constexpr const char* kActionNames[UNIT_ACTIONS] = {
    "NOTHING", "MOVE TO",   "ATTACK",     "GUARD",   "DISBAND", "SKILL", "TRANSFORM",
    "DROP",    "SUMMON",    "DIE",        "BERSERK", "USE_ITEM", "HEAL", "FOLLOW_THE_LEADER",
    "TRANSF2BLDG", "REPAIR", "FOLLOW",    "AVOID",   "SCARE",   "WAIL",  "STEAL",
    "ABORT",   "VENOM",     "GET_STONED", "QUESTION", "BLOW BACK", "ADD ANI"};

// Tile offsets of the facings, y growing downward.
constexpr int32 kFacingDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32 kFacingDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// Ticks per cel of the walking animation by speed 0..6 (10 for any other).
int32 FrameDelay(int32 speed) {
    static constexpr int32 kDelays[7] = {0, 4, 3, 3, 2, 1, 1};
    return speed >= 0 && speed <= 6 ? kDelays[speed] : 10;
}

// The animation of a facing relative to the type's base (5, 6, 7 are 3, 2,
// 1 mirrored).
int32 FacingAnim(int32 facing) { return facing <= 4 ? facing : 8 - facing; }

const uint32 kMarkerAnim = 9002;

}  // namespace

const char* UnitActionName(int32 code) { return code >= 0 && code < UNIT_ACTIONS ? kActionNames[code] : ""; }

int32 UnitRandom(int32 n, int /*line*/, int /*fileId*/, int32 /*serial*/, const char* /*name*/) {
    if (n <= 0) return 0;
    return gGlobals.gameMode == GM_LINK ? ARandom(n) : Random(n);
}

// ---------------------------------------------------------------------------
// Construction and destruction

Unit::Unit()
    : guardFlag(0),
      selectionMarker(0),
      type(1),
      pendingType(0),
      moveClass(0),
      side(1),
      attack(0), baseAttack(0),
      attackRange(0), baseAttackRange(0),
      defence(0), baseDefence(0),
      currMove(0), baseSpeed(0),
      hitPoints(0),
      storedMana(0),
      maxHitPoints(0),
      skillRange(0), skillCost(0),
      skillTargets(0),
      skillNeedsTarget(0),
      carriedItem(0),
      bandList(0),
      terrain(0),
      moveEffectShown(0),
      moveEffect(0),
      attachedEffect(0),
      fatalDamageKind(0),
      adjacentProducer(0),
      typeValue(0),
      currentAction(UA_NOTHING),
      primaryAction(UA_NOTHING),
      suspendedAction(UA_NOTHING),
      commandMask(0),
      actionStarted(0), fAD(0), stanceLeft(0), targetWasInRange(0), asleep(0), fireBomb(0),
      width(0), height(0),
      stepX(0), stepY(0), stepPixelX(0), stepPixelY(0),
      edgePixelX(0), edgePixelY(0),
      centring(0), inMineshaft(0), chasing(0),
      targetX(-1), targetY(-1), targetPixelX(0), targetPixelY(0),
      prevPrimaryX(-1), prevPrimaryY(-1),
      currTarget{0, 0, 0, 0},
      currTargetSerial(0), primaryTargetSerial(0), suspendedTargetSerial(0),
      suspendedX(0), suspendedY(0),
      killerSerial(0),
      currTargetKind(TARGET_NONE), primaryTargetKind(TARGET_NONE), suspendedTargetKind(TARGET_NONE),
      facing(FACING_NONE),
      prevFacing(FACING_NONE),
      guardIndex(0),
      nextActTick(0), berserkTick(0), damageTick(0), controlEndTick(0), typeTimer(0),
      posture(0),
      displayName{},
      animBase(0),
      followers(0),
      leaderFlag(0), isFollower(0), uncontrollable(0),
      leaderSerial(0), attackerSerial(0), captiveSerial(0),
      path{},
      pathIndex(0), pathLength(0), pathGoalX(0), pathGoalY(0),
      createdTick(Battle().Now()), orderTick(0), actionTick(0),
      aiMission(0),
      aiMissionData(0), aiMissionX(0), aiMissionY(0),
      lastStructureX(0), lastStructureY(0),
      resetTargetX(0), resetTargetY(0),
      serialNum(0),
      lastHitSerial(0), lastHitTick(0),
      attackMemo(0) {
    kind_ = ANI_UNIT;
    layer_ = LAYER_UNITS;
    tileX_ = tileY_ = prevTileX_ = prevTileY_ = -1;
    SetName("Unit");
    // Into side 1's list (the library gives the serial).
    side = -1;
    SetSide(1);
}

Unit::~Unit() {
    for (grip* g : {&followers, &bandList}) {
        // Serials only: emptied first (a list is not destroyed with entries).
        if (*g)
            if (List* l = AFindObject<List>(*g)) {
                l->Clear();
                delete l;
            }
        *g = 0;
    }
    if (selectionMarker && gMemMgr->GripState(selectionMarker) == 3 && AFindObject<VRH_Ani>(selectionMarker))
        Battle().DeleteAni(selectionMarker);
    selectionMarker = 0;
}

// ---------------------------------------------------------------------------
// The saved block

void Unit::WriteRecord(ByteWriter& w) const {
    w.u8(guardFlag);
    w.zeros(2);
    w.i32(selectionMarker);
    w.u8(type);
    w.u8(pendingType);
    w.u8(moveClass);
    w.zeros(1);
    for (int32 v : {side, attack, baseAttack, attackRange, baseAttackRange, defence, baseDefence, currMove, baseSpeed,
                    hitPoints, storedMana, maxHitPoints, skillRange, skillCost, skillTargets})
        w.i32(v);
    w.u8(skillNeedsTarget);
    w.u8(carriedItem);
    w.zeros(2);
    w.i32(bandList);
    w.u8(terrain);
    w.u8(moveEffectShown);
    w.zeros(2);
    w.i32(moveEffect);
    w.i32(attachedEffect);
    w.u8(fatalDamageKind);
    w.u8(adjacentProducer);
    w.zeros(2);
    w.i32(typeValue);
    w.u8(currentAction);
    w.u8(primaryAction);
    w.u8(suspendedAction);
    w.zeros(1);
    w.i32(commandMask);
    for (uint8 v : {actionStarted, fAD, stanceLeft, targetWasInRange, asleep, fireBomb}) w.u8(v);
    w.zeros(2);
    for (int32 v : {width, height, stepX, stepY, stepPixelX, stepPixelY, edgePixelX, edgePixelY}) w.i32(v);
    w.i32(animBase);
    w.u8(centring);
    w.u8(inMineshaft);
    w.u8(chasing);
    w.zeros(1);
    for (int32 v : {targetX, targetY, targetPixelX, targetPixelY, prevPrimaryX, prevPrimaryY, currTarget.x,
                    currTarget.y, currTarget.pixelX, currTarget.pixelY, currTargetSerial, primaryTargetSerial,
                    suspendedTargetSerial, suspendedX, suspendedY, killerSerial})
        w.i32(v);
    for (uint8 v : {currTargetKind, primaryTargetKind, suspendedTargetKind, uint8(facing), prevFacing, guardIndex})
        w.u8(v);
    w.zeros(2);
    for (uint32 v : {nextActTick, berserkTick, damageTick, controlEndTick, typeTimer}) w.u32(v);
    w.u8(posture);
    w.bytes(displayName, sizeof displayName);
    w.zeros(3);
    w.i32(followers);
    w.u8(leaderFlag);
    w.u8(isFollower);
    w.u8(uncontrollable);
    w.zeros(1);
    w.i32(leaderSerial);
    w.i32(attackerSerial);
    w.zeros(12);
    w.i32(captiveSerial);
    w.bytes(path, sizeof path);
    for (int32 v : {pathIndex, pathLength, pathGoalX, pathGoalY}) w.i32(v);
    for (uint32 v : {createdTick, orderTick, actionTick}) w.u32(v);
    w.zeros(4);
    w.u8(aiMission);
    w.zeros(3);
    for (int32 v : {aiMissionData, aiMissionX, aiMissionY, lastStructureX, lastStructureY, resetTargetX, resetTargetY,
                    serialNum, lastHitSerial, int32(lastHitTick), attackMemo})
        w.i32(v);
    w.zeros(4);
}

namespace {

// Whether fields a record holds can be used.
struct FieldCheck {
    int32 type, side, facing, prevFacing, kinds[3], pathIndex, pathLength, moveClass, carriedItem, animBase;
    int32 width, height;
    const char* name;
};

bool SaneFields(const FieldCheck& c) {
    if (c.type > UNIT_TYPE_MAX || c.side < 0 || c.side > 4) return false;
    if (c.facing < 0 || c.facing > FACING_NONE || c.prevFacing < 0 || c.prevFacing > FACING_NONE) return false;
    for (int32 k : c.kinds)
        if (k < TARGET_NONE || k > TARGET_SPACE) return false;
    if (c.pathIndex < 0 || c.pathIndex > UNIT_PATH_STEPS || c.pathLength < 0 || c.pathLength > UNIT_PATH_STEPS)
        return false;
    // The animation base is a type record's (0..999999); the size 0 (not
    // typed yet), 1 or 2 tiles each way.
    if (c.animBase < 0 || c.animBase > 999999) return false;
    if (c.width < 0 || c.width > 2 || c.height < 0 || c.height > 2) return false;
    return c.moveClass <= 3 && c.carriedItem <= 24 && std::memchr(c.name, 0, 20) != nullptr;
}

bool SaneUnitFields(const Unit& u) {
    return SaneFields(FieldCheck{u.type, u.side, u.facing, u.prevFacing,
                                 {u.currTargetKind, u.primaryTargetKind, u.suspendedTargetKind},
                                 u.pathIndex, u.pathLength, u.moveClass, u.carriedItem, u.animBase,
                                 u.width, u.height, u.displayName});
}

}  // namespace

bool Unit::ReadRecord(ByteReader& r) {
    // Read into a copy of the fields first: a damaged record changes nothing.
    struct Fields {
        uint8 guardFlag;
        grip selectionMarker;
        uint8 type, pendingType, moveClass;
        int32 ints[15];
        uint8 skillNeedsTarget, carriedItem;
        grip bandList;
        uint8 terrain, moveEffectShown;
        grip moveEffect, attachedEffect;
        uint8 fatalDamageKind, adjacentProducer;
        int32 typeValue;
        uint8 actions[3];
        int32 commandMask;
        uint8 flags[6];
        int32 steps[8];
        int32 animBase;
        uint8 walk[3];
        int32 targets[16];
        uint8 kinds[6];
        uint32 ticks[5];
        uint8 posture;
        char displayName[20];
        grip followers;
        uint8 group[3];
        int32 leaderSerial, attackerSerial, captiveSerial;
        int8 path[UNIT_PATH_STEPS][2];
        int32 pathValues[4];
        uint32 times[3];
        uint8 aiMission;
        int32 tail[11];
    } f;
    f.guardFlag = r.u8();
    r.skip(2);
    f.selectionMarker = r.i32();
    f.type = r.u8();
    f.pendingType = r.u8();
    f.moveClass = r.u8();
    r.skip(1);
    for (int32& v : f.ints) v = r.i32();
    f.skillNeedsTarget = r.u8();
    f.carriedItem = r.u8();
    r.skip(2);
    f.bandList = r.i32();
    f.terrain = r.u8();
    f.moveEffectShown = r.u8();
    r.skip(2);
    f.moveEffect = r.i32();
    f.attachedEffect = r.i32();
    f.fatalDamageKind = r.u8();
    f.adjacentProducer = r.u8();
    r.skip(2);
    f.typeValue = r.i32();
    for (uint8& v : f.actions) v = r.u8();
    r.skip(1);
    f.commandMask = r.i32();
    for (uint8& v : f.flags) v = r.u8();
    r.skip(2);
    for (int32& v : f.steps) v = r.i32();
    f.animBase = r.i32();
    for (uint8& v : f.walk) v = r.u8();
    r.skip(1);
    for (int32& v : f.targets) v = r.i32();
    for (uint8& v : f.kinds) v = r.u8();
    r.skip(2);
    for (uint32& v : f.ticks) v = r.u32();
    f.posture = r.u8();
    r.bytes(f.displayName, sizeof f.displayName);
    r.skip(3);
    f.followers = r.i32();
    for (uint8& v : f.group) v = r.u8();
    r.skip(1);
    f.leaderSerial = r.i32();
    f.attackerSerial = r.i32();
    r.skip(12);
    f.captiveSerial = r.i32();
    r.bytes(f.path, sizeof f.path);
    for (int32& v : f.pathValues) v = r.i32();
    for (uint32& v : f.times) v = r.u32();
    r.skip(4);
    f.aiMission = r.u8();
    r.skip(3);
    for (int32& v : f.tail) v = r.i32();
    r.skip(4);
    if (!r.ok()) return false;

    if (!SaneFields(FieldCheck{f.type, f.ints[0], f.kinds[3], f.kinds[4], {f.kinds[0], f.kinds[1], f.kinds[2]},
                               f.pathValues[0], f.pathValues[1], f.moveClass, f.carriedItem, f.animBase,
                               f.steps[0], f.steps[1], f.displayName}))
        return false;
    for (grip g : {f.selectionMarker, f.bandList, f.moveEffect, f.attachedEffect, f.followers})
        if (g < 0 || g >= GRIPS_MAX) return false;

    guardFlag = f.guardFlag;
    selectionMarker = f.selectionMarker;
    type = f.type;
    pendingType = f.pendingType;
    moveClass = f.moveClass;
    int32* ints[15] = {&side,  &attack,     &baseAttack,   &attackRange, &baseAttackRange,
                       &defence, &baseDefence, &currMove,   &baseSpeed,   &hitPoints,
                       &storedMana, &maxHitPoints, &skillRange, &skillCost, &skillTargets};
    for (int i = 0; i < 15; ++i) *ints[i] = f.ints[i];
    skillNeedsTarget = f.skillNeedsTarget;
    carriedItem = f.carriedItem;
    bandList = f.bandList;
    terrain = f.terrain;
    moveEffectShown = f.moveEffectShown;
    moveEffect = f.moveEffect;
    attachedEffect = f.attachedEffect;
    fatalDamageKind = f.fatalDamageKind;
    adjacentProducer = f.adjacentProducer;
    typeValue = f.typeValue;
    currentAction = f.actions[0];
    primaryAction = f.actions[1];
    suspendedAction = f.actions[2];
    commandMask = f.commandMask;
    uint8* flags[6] = {&actionStarted, &fAD, &stanceLeft, &targetWasInRange, &asleep, &fireBomb};
    for (int i = 0; i < 6; ++i) *flags[i] = f.flags[i];
    int32* steps[8] = {&width, &height, &stepX, &stepY, &stepPixelX, &stepPixelY, &edgePixelX, &edgePixelY};
    for (int i = 0; i < 8; ++i) *steps[i] = f.steps[i];
    animBase = f.animBase;
    centring = f.walk[0];
    inMineshaft = f.walk[1];
    chasing = f.walk[2];
    int32* targets[16] = {&targetX,           &targetY,          &targetPixelX,          &targetPixelY,
                          &prevPrimaryX,      &prevPrimaryY,     &currTarget.x,          &currTarget.y,
                          &currTarget.pixelX, &currTarget.pixelY, &currTargetSerial,     &primaryTargetSerial,
                          &suspendedTargetSerial, &suspendedX,   &suspendedY,            &killerSerial};
    for (int i = 0; i < 16; ++i) *targets[i] = f.targets[i];
    currTargetKind = f.kinds[0];
    primaryTargetKind = f.kinds[1];
    suspendedTargetKind = f.kinds[2];
    facing = f.kinds[3];
    prevFacing = f.kinds[4];
    guardIndex = f.kinds[5];
    uint32* ticks[5] = {&nextActTick, &berserkTick, &damageTick, &controlEndTick, &typeTimer};
    for (int i = 0; i < 5; ++i) *ticks[i] = f.ticks[i];
    posture = f.posture;
    std::memcpy(displayName, f.displayName, sizeof displayName);
    followers = f.followers;
    leaderFlag = f.group[0];
    isFollower = f.group[1];
    uncontrollable = f.group[2];
    leaderSerial = f.leaderSerial;
    attackerSerial = f.attackerSerial;
    captiveSerial = f.captiveSerial;
    std::memcpy(path, f.path, sizeof path);
    pathIndex = f.pathValues[0];
    pathLength = f.pathValues[1];
    pathGoalX = f.pathValues[2];
    pathGoalY = f.pathValues[3];
    createdTick = f.times[0];
    orderTick = f.times[1];
    actionTick = f.times[2];
    aiMission = f.aiMission;
    int32* tail[11] = {&aiMissionData, &aiMissionX,    &aiMissionY, &lastStructureX,
                       &lastStructureY, &resetTargetX, &resetTargetY, &serialNum,
                       &lastHitSerial, reinterpret_cast<int32*>(&lastHitTick), &attackMemo};
    for (int i = 0; i < 11; ++i) *tail[i] = f.tail[i];
    return true;
}

int Unit::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(mode, file, UNIT_RECORD_BYTES, [&](ByteWriter& w) { WriteRecord(w); },
                  [&](ByteReader& r) { ReadRecord(r); });
    return 1;
}

bool Unit::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Ani::RestoreCheck(audit)) return false;
    if (!SaneUnitFields(*this)) return audit.Fail("Unit g%d: a field out of range", OwnGrip());
    if (serialNum < 0 || serialNum >= SERIALS_MAX) return audit.Fail("Unit g%d: serial %d", OwnGrip(), int(serialNum));
    for (grip g : {selectionMarker, bandList, moveEffect, attachedEffect, followers})
        if (g < 0 || g >= GRIPS_MAX) return audit.Fail("Unit g%d: a grip outside the grip table", OwnGrip());
    return true;
}

// ---------------------------------------------------------------------------
// Type and side

UnitGroup* Unit::TypeRecord() const {
    UnitLib* lib = Battle().GetUnitLib();
    return lib ? lib->GetType(type) : nullptr;
}

bool Unit::IsComputerSide() const { return Battle().SideController(side) == SIDE_COMPUTER; }

int32 Unit::SetType(int32 newType) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    // A type without a record (its library line was refused, or a number
    // out of range) changes nothing: the unit stays what it is.
    UnitLib* lib = w.GetUnitLib();
    UnitGroup* t = lib ? lib->GetType(newType) : nullptr;
    if (!t) {
        if (gMono) gMono->Out("Unit::SetType(%d) - bad type\n", int(newType));
        return 0;
    }
    const uint8 oldType = type;
    type = uint8(newType);
    if ((type == 11 || type == 21 || type == 29) && !followers) {
        List* l = new List(3, true);
        l->SetName("followers");
        followers = l->OwnGrip();
    }
    if (type == 3 && !bandList) {
        List* l = new List(10, true);
        l->SetName("band");
        bandList = l->OwnGrip();
    }
    width = height = type == 17 ? 2 : 1;
    moveClass = uint8(t->Class());
    animBase = t->AnimBase();
    typeValue = t->Portrait();
    std::memcpy(displayName, t->DisplayName(), sizeof displayName);
    displayName[sizeof displayName - 1] = 0;
    baseAttack = t->Attack();
    baseAttackRange = t->AttackRange();
    baseDefence = t->Defence();
    baseSpeed = t->Speed();
    SetTerrain(terrain);

    if (type == 33) {
        maxHitPoints = hitPoints = 0;
    } else {
        maxHitPoints = t->HitPoints();
        if (oldType == 7 && type == 1) {
            if (hitPoints > maxHitPoints) hitPoints = maxHitPoints;
            uncontrollable = 0;
            SetSide(side);
        } else {
            hitPoints = maxHitPoints;
        }
    }
    if (type == 7 && oldType != 7)
        if (MapSpace* s = FindStructureNear(0, 0)) s->RemoveDefender(this);

    if (carriedItem) {
        const int32 item = carriedItem;
        carriedItem = 0;
        AcquireItem(item);
        if (carriedItem != item) {
            carriedItem = uint8(item);
            DropItemHere(1);
        }
    }
    RunAnimation(1, 3, 1, FACING_NONE, 1, 1);

    skillRange = t->SkillRange();
    skillCost = t->SkillCost();
    skillTargets = 0;
    skillNeedsTarget = 0;
    if (skillRange > 0) {
        if (IsAnyOf(type, {2, 6, 13, 16, 18, 30, 31}))
            skillTargets = 1;
        else if (IsAnyOf(type, {4, 10, 20}))
            skillTargets = 2;
        skillNeedsTarget = IsAnyOf(type, {1, 2, 18, 30}) ? 0 : 1;
    }

    int32 mask = commandMask & ~0x7F;
    mask |= 1 << UA_NOTHING;
    if (type != 7 && type != 24) mask |= (1 << UA_MOVE_TO) | (1 << UA_GUARD);
    if (type != 24) mask |= (1 << UA_ATTACK) | (1 << UA_DISBAND);
    if (skillRange > 0 && type != 1) mask |= 1 << UA_SKILL;
    if (type == 1) mask |= 1 << UA_TRANSFORM;
    commandMask = mask;

    switch (type) {
        case 7: typeTimer = now + 80; break;
        case 2: typeTimer = now + 300 + 20 * uint32(UNIT_RANDOM(15)); break;
        case 26: typeTimer = now + 40; break;
        default: typeTimer = 0; break;
    }
    switch (moveClass) {
        case uint8(MoveClass::F): layer_ = 4000; break;
        case uint8(MoveClass::S): layer_ = 1000; break;
        default: layer_ = 2000; break;
    }
    return 1;
}

void Unit::SetSide(int32 newSide) {
    if (newSide < 0 || newSide > 4) newSide = 1;
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    const grip g = OwnGrip();
    // A unit that changes sides leaves its band: never a member of a band of
    // the other side.
    if (newSide != side && side >= 0 && side <= 4) LeaveBand();
    if (lib && side >= 0 && side <= 4) lib->SideList(side).Remove(uint32(g));
    side = newSide;
    const bool keep = uncontrollable &&
                      (controlEndTick != 0 || primaryAction == UA_GET_STONED || primaryAction == UA_BERSERK);
    if (!keep) uncontrollable = side < 2 ? 1 : 0;
    if (lib) lib->SideList(side).Add(uint32(g));
    if (World* world = CurrentWorld()) ++world->Record().unitsGained[side];
    SetRemap(192, 8, w.SideColourTable(side));
}


// ---------------------------------------------------------------------------
// Facing, animation and place

void Unit::FacingOffset(int32 f, int32* dx, int32* dy) {
    const bool ok = f >= 0 && f < 8;
    if (dx) *dx = ok ? kFacingDx[f] : 0;
    if (dy) *dy = ok ? kFacingDy[f] : 0;
}

int32 Unit::FacingFromDelta(int32 dx, int32 dy) {
    if (dx > 0) return dy > 0 ? 1 : dy == 0 ? 2 : 3;
    if (dx < 0) return dy > 0 ? 7 : dy == 0 ? 6 : 5;
    return dy < 0 ? 4 : 0;
}

void Unit::SetFacing(int32 f) {
    if (animBase && f != facing && f >= 0 && f < 8) {
        SetAnim(animBase + FacingAnim(f), true, true, FrameDelay(currMove));
        SetMirror(0x40, f >= 5);
    }
    prevFacing = uint8(facing);
    facing = f;
}

void Unit::SetFacingIfValid(int32 f) {
    if (f >= 0 && f <= 7) SetFacing(f);
}


void Unit::SetPos(int32 x, int32 y) { VRH_Ani::SetPos(type == 17 ? x - 10 : x, y); }

void Unit::ReportMissingAnim(int32 resource) {
    if (UnitLib* lib = Battle().GetUnitLib()) lib->RequirePicture(type, resource);
}

int32 Unit::Footprint(int32 x, int32 y, int32 (*cells)[2]) const {
    int32 n = 0;
    const int32 size = type == 17 ? 2 : 1;
    for (int32 dy = 0; dy < size; ++dy)
        for (int32 dx = 0; dx < size; ++dx) {
            cells[n][0] = x - dx;
            cells[n][1] = y - dy;
            ++n;
        }
    return n;
}






// ---------------------------------------------------------------------------
// Sleep, alerts, selection, commands

void Unit::WakeUp() {
    asleep = 0;
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib || !OnMap(tileX_, tileY_)) return;
    // Both rings are walked first (the ring walk is one for the whole
    // program), then the sleepers found there are woken.
    Unit* sleepers[24];
    int32 count = 0;
    for (int32 r = 1; r <= 2; ++r) {
        int32 cx = 0, cy = 0;
        for (bool more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, true); more;
             more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, false)) {
            Unit* u = lib->GetUnitAt(cx, cy);
            if (!u || u == this || u->side != side || !u->asleep) continue;
            bool seen = false;
            for (int32 i = 0; i < count; ++i) seen = seen || sleepers[i] == u;
            if (!seen && count < 24) sleepers[count++] = u;
        }
    }
    for (int32 i = 0; i < count; ++i)
        if (sleepers[i]->asleep) sleepers[i]->WakeUp();
}

void Unit::SetAsleep(bool on) {
    if (on)
        asleep = 1;
    else
        WakeUp();
}

void Unit::AlertTo(VRH_Ani* attacker) {
    if (Unit* u = attacker && attacker->Kind() == ANI_UNIT ? dynamic_cast<Unit*>(attacker) : nullptr)
        attackerSerial = u->serialNum;
    if (asleep) WakeUp();
}

void Unit::SetSelected(bool on) { selected_ = on ? 1 : 0; }

void Unit::SetSelectionMarker(bool on) {
    WorldServices& w = Battle();
    if (on && !selectionMarker) {
        selectionMarker = w.NewAni(RES_ANIM, kMarkerAnim, 1, LAYER_MARKS, true, false, 0, tileX_, tileY_, true, pixelX_,
                                   pixelY_);
        if (!selectionMarker) return;
        VRH_Ani* marker = AFindObject<VRH_Ani>(selectionMarker);
        // Only this machine shows the player's group.
        if (marker) marker->SetLocalOnly(true);
        if (ViewPort* v = w.GetViewPort()) v->MarkUnit(2, serialNum, marker);
        w.UpdateAniVisibility(selectionMarker);
    } else if (!on && selectionMarker) {
        if (VRH_Ani* m = AFindObject<VRH_Ani>(selectionMarker)) {
            m->SetKeep(false);
            m->SetDone(true);
        }
        selectionMarker = 0;
    } else {
        return;
    }
    if (WorldMap* m = w.GetWorldMap()) m->DrawCell(tileX_, tileY_, true, on);
}

bool Unit::CanDoCommand(int32 code) {
    if (code < 0 || code > 31) return false;
    if (uncontrollable) return (type == 2 || type == 3) && controlEndTick == 0 && berserkTick == 0;
    return (commandMask >> code) & 1;
}

void Unit::SetCommandBit(int32 bit, bool on) {
    if (bit < 0 || bit > 31) return;
    if (on)
        commandMask |= int32(1u << bit);
    else
        commandMask &= int32(~(1u << bit));
}

// ---------------------------------------------------------------------------
// Leaving the world

void Unit::CutFromContext() {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    // A unit of the selected group leaves it: a serial kept there would
    // name whatever unit the number is given to next. The marker goes with
    // the unit (the destructor deletes it).
    if (selectionMarker)
        if (ViewPort* v = w.GetViewPort()) v->RemoveFromGroup(serialNum);
    if (type == 1 && map && OnMap(tileX_, tileY_) && map->GetTerrainType(tileX_, tileY_) == TK_FOUNDATION)
        if (MapSpace* s = map->GetSpace(tileX_, tileY_); s && s->function == SF_GEN_FOUND && s->Occupied())
            s->CheckOccupied();
    if (lib) {
        int32 cells[4][2];
        const int32 n = Footprint(tileX_, tileY_, cells);
        for (int32 i = 0; i < n; ++i) {
            if (lib->GetUnitGripAt(cells[i][0], cells[i][1]) == OwnGrip())
                lib->SetUnitGripAt(cells[i][0], cells[i][1], 0);
            if (WorldMap* m = w.GetWorldMap(); m && OnMap(cells[i][0], cells[i][1]))
                m->DrawCell(cells[i][0], cells[i][1], true, false);
        }
    }
    if (map && OnMap(tileX_, tileY_) && map->GetTerrainType(tileX_, tileY_) == 56) {
        w.ChangeTerrain(tileX_, tileY_, -1);
        if (MapSpace* s = map->GetSpace(tileX_, tileY_)) s->SwapCluster(true);
    }
    if (moveEffectShown) RemoveMoveEffect();
    w.RemoveAni(OwnGrip());
    // Followers are forgotten before the unit goes (their leader serial goes
    // with it).
    if (followers)
        if (List* l = AFindObject<List>(followers)) {
            for (ListNode* n = l->FirstNode(); n; n = l->NextNode()) {
                int32 kind = 0;
                if (Unit* f = static_cast<Unit*>(w.DerefSerial(int32(n->value), &kind)); f && kind == SERIAL_UNIT) {
                    f->isFollower = 0;
                    f->leaderSerial = 0;
                }
            }
            l->Clear();
        }
    if (lib) lib->RemoveUnit(OwnGrip(), false);
    if (captiveSerial) {
        int32 kind = 0;
        TMovable* o = w.DerefSerial(captiveSerial, &kind);
        captiveSerial = 0;
        if (Unit* c = kind == SERIAL_UNIT ? dynamic_cast<Unit*>(o) : nullptr) {
            if (lib)
                lib->FreeUnit(c->OwnGrip());
            else
                delete c;
        }
    }
}

// ---------------------------------------------------------------------------
// The later behaviour's operations


// What the status box and the panel ask.
const char* Unit::DisplayName() { return displayName; }

void Unit::GetStats(int32* attackOut, int32* attackBase, int32* defenceOut, int32* defenceBase, int32* speed,
                    int32* speedBase) {
    *attackOut = attack;
    *attackBase = baseAttack;
    *defenceOut = defence;
    *defenceBase = baseDefence;
    *speed = currMove;
    *speedBase = baseSpeed;
}

bool Unit::InGroup() { return selectionMarker != 0; }
bool Unit::UnderTemporaryControl() { return controlEndTick != 0; }
int32 Unit::StoredMana() { return storedMana; }
int32 Unit::TransformTarget() { return pendingType; }
bool Unit::ProducerMark() { return adjacentProducer != 0; }
void Unit::SetProducerMark(bool on) { adjacentProducer = on ? 1 : 0; }
bool Unit::SkillNeedsTarget() { return skillNeedsTarget != 0; }
void Unit::ForgetInterruptedOrder() { suspendedAction = UA_NOTHING; }
uint32 Unit::LastDamageTick() const { return damageTick; }
