// Unit: a creature on the battle map, an animated map object of kind 2.
//
// A unit is made from a unit type (UnitGroup, see UNITGRP.HPP) only by the
// unit library (UnitLib::NewUnit), registered in the list of its side under a
// serial number of kind 2, placed on the map by SetTilePos and cycled by the
// battle view once per tick. It carries two actions: the primary action, the
// order (SetPrimaryAction, see UNITORDR.CPP), and the current action, this
// tick's step toward it (SetCurrentAction); targets are held by kind, serial
// and tile, never by pointer, and looked up through the serial table each
// time. The range and hostility tests are in UNITRNG.CPP.
//
// Every random choice of a unit draws from UnitRandom: in a two-player link
// game the synchronised generator (ARandom), so that both machines decide
// alike; otherwise the local generator (Random), which is saved with every
// saved game, so that a restored battle goes on as the saved one would have.
//
// Several operations are the units' later behaviour (the per-tick decision,
// movement, animation states, items, leaders, combat, death, transformation,
// skills); they stand here as virtual operations with minimal bodies, to be
// filled in where they are built.
//
// SAVED BLOCK (Archive: SAVE_WRITE writes, RESTORE_READ reads; 467 bytes,
//   little-endian, int32 fields unaligned; a saved game carries the unit's
//   bytes whole, the block is its record):
//     0    3   guardFlag, then 2 bytes 0          3   int32 selectionMarker
//     7    type, pendingType, moveClass (1 each)  10  padding
//     11   int32 each: side, attack, baseAttack, attackRange,
//          baseAttackRange, defence, baseDefence, currMove, baseSpeed,
//          hitPoints, storedMana, maxHitPoints, skillRange, skillCost,
//          skillTargets
//     71   skillNeedsTarget, carriedItem (1 each)  73  padding (2)
//     75   int32 bandList   79 terrain   80 moveEffectShown   81 padding (2)
//     83   int32 moveEffect, attachedEffect
//     91   fatalDamageKind, adjacentProducer (1 each)   93 padding (2)
//     95   int32 typeValue
//     99   currAction (currentAction), primaryAction, suspendedAction
//     102  padding   103 int32 commandMask
//     107  actionStarted, fAD, stanceLeft, targetWasInRange, asleep,
//          fireBomb (1 each)   113 padding (2)
//     115  int32 each: width, height, stepX, stepY, stepPixelX, stepPixelY,
//          edgePixelX, edgePixelY
//     147  int32 animBase (the type's first animation)
//     151  centring, inMineshaft, chasing (1 each)   154 padding
//     155  primary target: x (targetX), y (targetY), pixel x, pixel y
//     171  int32 prevPrimaryX, prevPrimaryY
//     179  current target: x, y, pixel x, pixel y
//     195  int32 each: currTargetSerial, primaryTargetSerial,
//          suspendedTargetSerial, suspendedX, suspendedY, killerSerial
//     219  currTargetKind, primaryTargetKind, suspendedTargetKind, facing,
//          prevFacing, guardIndex (1 each)   225 padding (2)
//     227  int32 each: nextActTick, berserkTick, damageTick, controlEndTick,
//          typeTimer
//     247  posture   248 displayName (20)   268 padding (3)
//     271  int32 followers   275 isLeader (leaderFlag), isFollower,
//          uncontrollable (1 each)   278 padding
//     279  int32 leaderSerial, attackerSerial   287 three spare words (0)
//     299  int32 captiveSerial   303 path: 40 x (int8 x, int8 y)
//     383  int32 each: pathIndex, pathLength, pathGoalX, pathGoalY,
//          createdTick, orderTick, actionTick
//     411  spare word (0)   415 aiMission   416 padding (3)
//     419  int32 each: aiMissionData, aiMissionX, aiMissionY, lastStructureX,
//          lastStructureY, resetTargetX, resetTargetY, serialNum,
//          lastHitSerial, lastHitTick, attackMemo
//     463  spare word (0)
//   A read that is short, or holds a type above 38, a side above 4, a facing
//   above 9, a target kind above 3, a path index or length outside 0..40, an
//   item above 24, an animation base outside 0..999999, a width or height
//   outside 0..2 or a grip outside the grip table, changes nothing.
#pragma once

#include <initializer_list>

#include "VRHANI.HPP"

class ByteReader;
class ByteWriter;
class MapSpace;
class UnitGroup;
class UnitLib;
class WorldServices;
struct SerialTarget;

// The action codes that orders, the action pool and units share (the names
// are those of the action name table, UnitActionName).
enum UnitAction : uint8 {
    UA_NOTHING = 0,
    UA_MOVE_TO = 1,
    UA_ATTACK = 2,
    UA_GUARD = 3,
    UA_DISBAND = 4,
    UA_SKILL = 5,
    UA_TRANSFORM = 6,
    UA_DROP = 7,
    UA_SUMMON = 8,
    UA_DIE = 9,
    UA_BERSERK = 10,
    UA_USE_ITEM = 11,
    UA_HEAL = 12,
    UA_FOLLOW_THE_LEADER = 13,
    UA_TRANSF2BLDG = 14,
    UA_FOLLOW_UNIT = 15,  // named "REPAIR": follows a unit (a charmed one its charmer)
    UA_BUILD = 16,        // named "FOLLOW": build on a foundation (or a wall)
    UA_AVOID = 17,
    UA_SCARE = 18,
    UA_WAIL = 19,
    UA_STEAL = 20,
    UA_ABORT = 21,
    UA_VENOM = 22,
    UA_GET_STONED = 23,
    UA_QUESTION = 24,
    UA_BLOW_BACK = 25,
    UA_ADD_ANI = 26,
};
constexpr int32 UNIT_ACTIONS = 27;
// The name of an action code ("NOTHING" .. "ADD ANI"); "" for another code.
const char* UnitActionName(int32 code);

// What a target is.
enum TargetKind : uint8 {
    TARGET_NONE = 0,
    TARGET_TILE = 1,
    TARGET_UNIT = 2,
    TARGET_SPACE = 3,  // a structure
};

// A target's tile and pixel goal.
struct UnitTarget {
    int32 x, y, pixelX, pixelY;
};

// Whether a code (a type, an action) is one of the set.
inline bool IsAnyOf(int32 v, std::initializer_list<int32> set) {
    for (int32 s : set)
        if (v == s) return true;
    return false;
}

constexpr size_t UNIT_RECORD_BYTES = 467;
constexpr int32 UNIT_PATH_STEPS = 40;
constexpr int32 FACING_NONE = 9;  // before the first SetFacing
// The acolyte's picture when it is hurt in its stance (or getting into it).
constexpr int32 UNIT_STANCE_HURT_ANIM = 378;

// The random number of every unit decision, 0..n-1 (see above); the other
// arguments only name the caller.
int32 UnitRandom(int32 n, int line, int fileId, int32 serial, const char* name);
#define UNIT_RANDOM(n) UnitRandom((n), __LINE__, 0, serialNum, displayName)

class Unit : public VRH_Ani {
public:
    // Type 1, side 1 (in side 1's list, without a serial until the library
    // gives one), off the map, facing 9, made now.
    Unit();
    explicit Unit(ReviveTag t) : VRH_Ani(t) {}
    // Frees the follower and band lists and the selection marker; the unit
    // must have left the world before (UnitLib::FreeUnit does both).
    ~Unit() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    // The unit leaves the world: group and marker, foundation, grip map,
    // pressure plate, move effect, the view, its side list and its serial,
    // and a captive it carries.
    void CutFromContext() override;
    // VRH_Ani's, 10 pixels to the left for the 2x2 type.
    void SetPos(int32 x, int32 y) override;
    // A picture of the unit's type that the data lacks: fatal, with the
    // scenario and the type.
    void ReportMissingAnim(int32 resource) override;
    // Keeps the unit library's grip map over the unit's footprint: the old
    // cells forget the unit (where they still hold it), the new ones hold it
    // (a cell held by another unit keeps that unit, logged); then the
    // terrain under it (SetTerrain).
    void SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) override;
    void SetPixelOffset(int32 pixelX, int32 pixelY) override;
    // The unit's tick (UNITCYC.CPP): timers, the decision, the step's cycle,
    // then the map object's animation and movement. With the flag set only
    // the timers and the animation.
    void Cycle(int32 flag) override;
    virtual void CycleUseItem();
    // The values of the terrain kind under the unit, from its type's tables.
    virtual void SetTerrain(int32 kind);
    // Queues the picture of an animation state (UNITANIM.CPP): 0 none, 1
    // stand, 2 walk, 3 act, 4 second act, 5 hurt, 6 die, 7 the stance of
    // type 1, 8 stone, 9 transformation; facing 9 counts as 0. With restart
    // the queue is emptied first and the step starts within the call;
    // without, it waits behind the queued ones (a full queue refuses it).
    virtual void RunAnimation(int32 state, int32 ticksPerCel, int32 looping, int32 facing, int32 restart,
                              int32 forward);
    // Ticks per cel of the walk by speed 0..6 (4 for any other).
    static int32 WalkFrameDelay(int32 speed);

    // Orders and targets (UNITORDR.CPP). An order at a tile (-1: the unit's
    // own tile); the unit validates it.
    virtual void SetPrimaryAction(uint8 code, int32 x, int32 y);
    virtual void SetPrimaryTarget(uint8 kind, TMovable* object, int32 x, int32 y);
    // The target found through the serial table (a tile target: kind 1
    // without an object), or none.
    virtual SerialTarget CheckPrimaryTarget();
    SerialTarget GetPrimaryTarget();
    SerialTarget GetCurrentTarget();
    virtual void SetCurrentTarget(uint8 kind, TMovable* object, int32 x, int32 y);
    virtual void SetCurrentAction(uint8 code, int32 x, int32 y);
    virtual void EndSkillPosture();
    // The decision of the next step from the order (UNITCYC.CPP).
    virtual void CheckPrimary();
    // A leader passes its order to every follower (UNITLEAD.CPP; the
    // arguments are not used: the leader's own order is passed).
    virtual void OrderFollowers(uint8 code, int32 x, int32 y);
    void OrderFollowersIfLeader();
    void BecomeLeader();
    // Out of its band: a follower leaves its leader's list, a leader's
    // followers look for another leader.
    void LeaveBand();
    void AddFollower(Unit* follower);
    void RemoveFollower(Unit* follower);
    void PassOrderTo(Unit* follower);
    void PassOrderToIfAny(Unit* follower);
    // For a follower in its guard cycle: true when it has been dealt with
    // (decides again, or joined a new band).
    bool KeepUpWithLeader();

    // Movement (UNITMOVE.CPP). 0: the unit cannot enter the kind.
    int32 GetTerrainSpeed(int32 kind);
    bool CanStandOn(int32 x, int32 y, bool countUnits);
    bool IsBoxedIn();
    // A path to (x, y) into the buffer (or none): the number of steps, 0
    // when none. a blocks the destination itself; b lets it pass through
    // moving units of the own side (with d any of them); c through hostile
    // units and side-1 structures of function 0.
    int32 FindPath(int32 x, int32 y, int8 (*buffer)[2], bool a, bool b, bool c, int32* outX, int32* outY, bool d);
    // The preference grid FindPath hands the path finder for a request to
    // (x, y) with the flags a..d (MAP_CELLS values, row after row: 0 a cell
    // the unit does not enter, else what entering it is worth). False, with
    // the grid untouched, when the battle has no map or unit library.
    bool PathGrid(int32 x, int32 y, bool a, bool b, bool c, bool d, int8* grid);
    void AdvancePath();
    void StartMoving();
    void CycleMove();
    void UpdateMoveEffect();
    bool FindNearbyItem(int32* outX, int32* outY);
    bool HasNearbyItem();
    void PeekPathStep(int32* x, int32* y);
    void PushPathStep(int8 (*buffer)[2], int32 x, int32 y, bool atFront);
    static int32 PathLength(const int8 (*buffer)[2]);
    void ResetPathCache();
    // The end of a walking step (UNITDMG.CPP): decide again; a fire-bomb
    // carrier bursts, a walker at the centre of a mineshaft uses it.
    virtual void FinishStep();

    // The step cycles: attack and the salamander's shot (UNITATK.CPP),
    // guard (UNITGRD.CPP), death (UNITDIE.CPP), stone and blow-back
    // (UNITDMG.CPP); those of skills, items and transformation end their
    // step at once until they are built.
    virtual void CycleAttack();
    virtual void CycleGuardMode();
    virtual void CycleDisband();
    virtual void CycleManaSkill();
    virtual void CycleAreaDamageSkill();
    virtual void CycleHealSkill();
    virtual void CycleConvertSkill();
    virtual void CycleCaptureSkill();
    virtual void CycleCharmSkill();
    virtual void CycleScareSkill();
    virtual void CycleProjectileSkill();
    virtual void CycleTransform();
    virtual void CycleDie();
    virtual void CycleBerserk();
    virtual void CycleBuildOnFoundation();
    virtual void CycleBuildWall();
    virtual void CycleSteal();
    virtual void CycleStoned();
    virtual void CycleBlowBack();
    // Guarding and target search (UNITGRD.CPP). The GUARD step's first
    // tick; the unit to attack (none); an adjacent friend to heal (none);
    // the nearest enemy or structure as the order's target (false: none).
    virtual void LookAround();
    virtual Unit* FindEnemyInRange();
    virtual Unit* FindWoundedAlly();
    virtual bool ChooseNearestTarget();
    // Melee and missiles (UNITATK.CPP): one swing toward the current target
    // (or a new decision when it cannot be struck from here).
    virtual void StartAttackSwing();
    // Death (UNITDIE.CPP): killed (none: by no unit) with a death kind (0,
    // 13 a stoned flyer's crash, or a DamageKind); crushed by a killer,
    // freed at once (after the view's walk when it runs).
    virtual void Die(VRH_Ani* killer, int32 damageKind);
    virtual void Perish(Unit* killer = nullptr);

    // Range and hostility (UNITRNG.CPP).
    int32 DistanceTo(int32 x, int32 y) const;
    int32 DistanceToTarget(TMovable* object, int32 kind) const;
    virtual bool IsTargetInRange(TMovable* object, int32 unused, int32 x, int32 y);
    virtual bool IsHostileTo(Unit* other);
    // The same through the battle's services and unit library a caller holds
    // (the path finder's grid asks it for every unit on the map; inline in
    // UNITHOST.HPP).
    bool IsHostileTo(Unit* other, WorldServices& w, UnitLib* lib);
    // The rules of the types that have their own (7, 13, 18, 24, 26, 29 and
    // 33, asking or asked about): true when they rule the pair not hostile.
    bool RuledOutByType(Unit* other, WorldServices& w);
    // False for none and for a space with 0 hit points; true for type 17;
    // false for a side other than 2 and 4; otherwise the side's relation
    // towards the space's owner.
    virtual bool IsHostileToStructure(MapSpace* space);

    // Items (UNITITEM.CPP). A unit carries one item code (a thief keeps
    // more in its stash, bandList).
    // Which codes the type may carry; which codes' effects it refuses.
    virtual bool CanCarryItem(int32 item);
    virtual bool RefusesItem(int32 item);
    // The item's effect on this unit; true when it took effect.
    virtual bool ApplyItem(int32 item);
    // The carrier uses its own item on itself.
    virtual void UseItem();
    // Gives the unit an item; false (nothing changed) when refused.
    virtual bool AcquireItem(int32 item);
    // The item leaves the unit without being put on the map: the code it
    // carried (0 when it released a captive).
    virtual int32 DropItem();
    // The item leaves the unit and is put on the map near it; with take the
    // item lying on the tile is picked up in exchange. The code dropped.
    virtual int32 DropItemHere(int32 take);
    // Takes the item lying on the unit's own tile; whether it was taken.
    virtual bool PickUpItem();
    // The passage through a mine shaft under the unit.
    virtual void UseMineshaft();
    // Transformation, building and disbanding (UNITXFRM.CPP).
    // The type when the request is taken, else 0.
    virtual int32 RequestTransform(int32 type);
    // Whether the producer next to the unit offers the type in one of its
    // slots (any type next to a randomizer, which draws one); false without
    // a producer or for a type the unit library has no record of.
    bool OffersTransformInto(int32 type);
    // The kind of producer structure next to the unit, with it; 0 when none.
    virtual int32 GetAdjacentProducer(MapSpace** structure);
    // Skills (UNITSKIL.CPP): the scare skill's effect on this unit, and the
    // cycles that run only while the step is not over.
    virtual void Scare(grip caster);
    void CycleHealSkillIfBusy();
    void CycleCaptureSkillIfBusy();
    void CycleConvertSkillIfBusy();
    void CycleAreaDamageSkillIfBusy();
    // A skill aimed at a unit: its current target when that is a unit still
    // found; the first tick pays at the caster's tile and turns toward the
    // target (false, the step over, when there is none, it is immune or the
    // mana is short).
    Unit* SkillTargetUnit();
    bool BeginSkillOnUnit(Unit* target);
    // Whether the unit (the 2x2 block of the type-17 unit, whose tile is its
    // lower right cell) may stand on the tile: on the map and, with
    // countUnits, not held by another unit.
    virtual bool CanEnterTile(int32 x, int32 y, bool countUnits);
    virtual void FindALeader();
    virtual void RemoveMoveEffect();
    // 1, or 0 (nothing else changed) when the library has no record of the
    // type.
    virtual int32 SetType(int32 newType);
    // Moves the unit into the new side's list (a side above 4: side 1).
    virtual void SetSide(int32 newSide);
    virtual void SetFacing(int32 facing);
    virtual void SetFacingIfValid(int32 facing);
    static void FacingOffset(int32 facing, int32* dx, int32* dy);
    static int32 FacingFromDelta(int32 dx, int32 dy);
    void FaceDelta(int32 dx, int32 dy) { SetFacing(FacingFromDelta(dx, dy)); }
    void SetCommandBit(int32 bit, bool on);
    virtual void WakeUp();
    virtual void SetAsleep(bool on);
    virtual void UpdateTransformAbility();
    virtual MapSpace* FindStructureNear(int32 a, int32 b);
    virtual void AlertTo(VRH_Ani* attacker);
    virtual bool CanDoCommand(int32 code);
    virtual void SetSelected(bool on);
    virtual void SetSelectionMarker(bool on);
    // Damage, immunity and healing (UNITDMG.CPP). A hurt by an attacker (a
    // unit counts as one; none for terrain, fire, timers) of a kind (the
    // attacking unit's type, or a DamageKind) from a tile, with the area
    // flag of the area skill and the fire missiles: the hit points left (0
    // when the hurt is refused).
    virtual int32 TakeDamage(VRH_Ani* attacker, int32 damageKind, int32 x, int32 y, int32 amount, int32 flag);
    // The type's rules: kinds shrugged off (only from a unit), attacker types
    // halved (by type, then by the carried item), blows and skills the unit
    // is not touched by, and the fire rule.
    bool IgnoresDamageKind(int32 kind) const;
    bool ResistsAttackerType(int32 attackerType) const;
    virtual bool IsImmuneTo(Unit* other);
    int32 ScaleFireDamage(int32 amount) const;
    // The new hit points (the healer is not used).
    virtual int32 Heal(grip healer, int32 healerType, int32 amount);
    virtual void RecoverFromStone();
    // The facing toward a tile from the unit's own.
    int32 FacingToward(int32 x, int32 y) const;
    // ABORT of a transformation: the abort flag set, the next act at tick
    // now.
    virtual void AbortTransform(uint32 now);
    // The remembered interrupted order is forgotten (before a new order from
    // the action pool).
    virtual void ForgetInterruptedOrder();
    // Marks the unit as emerging from a passage (ambient creatures, and a
    // unit passing through a mineshaft).
    virtual void SetEmerging(bool on);
    // The tick of the last damage the unit took, 0 when none.
    virtual uint32 LastDamageTick() const;

    // What the status box and the panel show of a unit (stubs until the
    // units answer them: the type's display name, no bonuses, no group).
    // The name shown in the status box.
    virtual const char* DisplayName();
    // Attack, defence and speed with their bases (the type's values).
    virtual void GetStats(int32* attack, int32* attackBase, int32* defence, int32* defenceBase, int32* speed,
                          int32* speedBase);
    // Whether the unit carries the group marker of a multi-unit selection.
    virtual bool InGroup();
    // Whether an uncontrollable unit is under temporary control.
    virtual bool UnderTemporaryControl();
    // The mana a grey acolyte holds (0..10 shown).
    virtual int32 StoredMana();
    // The type a transformation makes (0 none) and the tick it began.
    virtual int32 TransformTarget();
    virtual uint32 TransformStart();
    // The producer mark: the unit stands next to a producer that may
    // transform it.
    virtual bool ProducerMark();
    virtual void SetProducerMark(bool on);
    // Whether the unit's skill is used on a target.
    virtual bool SkillNeedsTarget();

    // The type record of the unit's type, or none.
    UnitGroup* TypeRecord() const;
    bool IsComputerSide() const;

    // Fields (the battle world, the computer opponent and the unit code read
    // and write them). Names the battle world's code knows by another name
    // carry it in their comment.
    uint8 guardFlag;
    grip selectionMarker;
    uint8 type;
    uint8 pendingType;
    uint8 moveClass;
    int32 side;
    int32 attack, baseAttack;
    int32 attackRange, baseAttackRange;
    int32 defence, baseDefence;
    int32 currMove, baseSpeed;
    int32 hitPoints;
    int32 storedMana;
    int32 maxHitPoints;
    int32 skillRange, skillCost;
    int32 skillTargets;  // 0 none, 1 enemies, 2 allies
    uint8 skillNeedsTarget;
    uint8 carriedItem;
    grip bandList;
    uint8 terrain;
    uint8 moveEffectShown;
    grip moveEffect;
    grip attachedEffect;
    uint8 fatalDamageKind;
    uint8 adjacentProducer;
    int32 typeValue;
    uint8 currentAction;  // currAction
    uint8 primaryAction;
    uint8 suspendedAction;
    int32 commandMask;
    uint8 actionStarted;
    uint8 fAD;  // decide again on the next tick
    uint8 stanceLeft;
    uint8 targetWasInRange;
    uint8 asleep;
    uint8 fireBomb;
    int32 width, height;
    int32 stepX, stepY, stepPixelX, stepPixelY;
    int32 edgePixelX, edgePixelY;
    uint8 centring;
    uint8 inMineshaft;
    uint8 chasing;
    int32 targetX, targetY;  // primaryTarget's tile
    int32 targetPixelX, targetPixelY;
    int32 prevPrimaryX, prevPrimaryY;
    UnitTarget currTarget;
    int32 currTargetSerial, primaryTargetSerial, suspendedTargetSerial;
    int32 suspendedX, suspendedY;
    int32 killerSerial;
    uint8 currTargetKind, primaryTargetKind, suspendedTargetKind;
    int32 facing;  // 0..7; 9 before the first SetFacing
    uint8 prevFacing;
    uint8 guardIndex;
    uint32 nextActTick;
    uint32 berserkTick;
    uint32 damageTick;
    uint32 controlEndTick;
    uint32 typeTimer;
    uint8 posture;
    char displayName[20];
    int32 animBase;  // the type's first animation
    grip followers;
    uint8 leaderFlag;  // isLeader
    uint8 isFollower;
    uint8 uncontrollable;
    int32 leaderSerial;
    int32 attackerSerial;
    int32 captiveSerial;
    int8 path[UNIT_PATH_STEPS][2];
    int32 pathIndex, pathLength;
    int32 pathGoalX, pathGoalY;
    uint32 createdTick, orderTick, actionTick;
    uint8 aiMission;
    int32 aiMissionData, aiMissionX, aiMissionY;
    int32 lastStructureX, lastStructureY;
    int32 resetTargetX, resetTargetY;
    int32 serialNum;
    int32 lastHitSerial;
    uint32 lastHitTick;
    int32 attackMemo;

private:
    // The cells of the footprint at (x, y): the tile, and for the 2x2 type the
    // three above and to the left.
    int32 Footprint(int32 x, int32 y, int32 (*cells)[2]) const;
    // The order's target at a tile: the unit standing there, else the
    // structure covering it, else the tile.
    void ResolvePrimaryTarget(int32 x, int32 y);
    void KeepPrevious();
    // The tick's dispatch on the current action.
    void CycleAction();
    void EndStepNow();
    // Combat parts.
    void AttackDecision();
    void LandBlow();
    void FireBombBurst();
    void ReactToHurt(Unit* u, int32 d, bool hurtStarted);
    bool Controllable() const;
    // The grip map holds the unit at its tile again when it lost it; a cell
    // another unit stands on keeps that unit.
    void RepairGripMap();
    // Guarding parts.
    void Wander();
    bool GuardByOrder();
    MapSpace* FindSwitchWithin(bool remember);
    void GiveUpGuard(const char* why);
    void IdleByClass();
    // Decision parts.
    void Stop();
    void Restart();
    bool HeadFor(int32 x, int32 y);
    void NoTarget();
    void Decide(const SerialTarget& t);
    void StepFinished(bool valid, const SerialTarget& t);
    void GuardCheck(const SerialTarget& t);
    // A type-7 unit whose target is gone becomes a type-1 unit again.
    void RevertToAcolyte();
    // A finished walk toward a target that no path reaches: another cell of
    // a structure target, or GUARD.
    void MoveCheck(const SerialTarget& t);
    // A thief's look for an item on arrival: true when it set out for one.
    bool ItemCheck();
    // The petrifier's and the strollers' finished guard step.
    void PetrifierWatch(const SerialTarget& t);
    void Stroll();
    // The walk.
    void WalkTo(int32 x, int32 y, int32 pixelX, int32 pixelY);
    void ChooseNextStep();
    void CrossIntoStep();
    // The view's marker follows the unit when it is the selection.
    void FollowedBySelection();
    int32 UnitRandomOf(int32 n);
    void Stagger(uint32 now);
    bool OnOwnFoundation() const;
    // Item parts (UNITITEM.CPP).
    bool RevealWithMap();
    bool Teleport();
    bool RaiseWithWand();
    bool MarkCaptive();
    void ReleaseCaptive();
    void TakeFromStash();
    // Transformation and building parts (UNITXFRM.CPP).
    void EndTransformAbort();
    void PlaceSpaceItemAway(int32 x, int32 y);
    // Skill parts (UNITSKIL.CPP).
    void Sparkle(int32 rate);
    void TakeTemporaryControl(int32 order, int32 x, int32 y);
};
