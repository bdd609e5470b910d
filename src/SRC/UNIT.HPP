// Unit: a creature on the battle map, an animated map object of kind 2.
//
// NOT BUILT YET: the units' behaviour (orders and actions, movement, combat,
// skills, items, transformation, death) and the unit's saved record. What
// stands here is the interface the battle world calls, with the fields it
// reads and writes, and minimal bodies: orders are only stored, questions
// about abilities answer "no", and placing a unit keeps the unit library's
// grip map current. The units fill these bodies in.
#pragma once

#include "VRHANI.HPP"

class MapSpace;

// The action codes that orders, the action pool and units share.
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
    UA_USE_ITEM = 11,
    UA_BUILD = 16,  // build on a foundation (or a wall)
    UA_ABORT = 21,
    UA_QUESTION = 24,
    UA_ADD_ANI = 26,
};

class Unit : public VRH_Ani {
public:
    Unit();
    explicit Unit(ReviveTag t) : VRH_Ani(t) {}
    ~Unit() override;

    // Keeps the unit library's grip map: the old tile forgets the unit (when
    // it still holds it), the new tile on the map holds it.
    void SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) override;

    // An order at a tile (-1, -1: the unit's own tile); stored as the
    // primary action.
    virtual void SetPrimaryAction(uint8 code, int32 x, int32 y);
    virtual void RequestTransform(int32 type);
    virtual void DropItemHere(int32 flag);
    virtual void UseItem();
    virtual void ApplyItem(int32 item);
    virtual bool RefusesItem(int32 item);
    // The kind of producer structure next to the unit, with it; 0 when none.
    virtual int32 GetAdjacentProducer(MapSpace** structure);
    // Whether the unit may stand on the tile: on the map and, with
    // countUnits, not held by another unit.
    virtual bool CanEnterTile(int32 x, int32 y, bool countUnits);
    virtual void FindALeader();
    virtual void SetType(int32 newType);
    // Moves the unit into the new side's list of the unit library.
    virtual void SetSide(int32 newSide);
    virtual void SetFacingIfValid(int32 facing);
    virtual void SetAsleep(bool on);
    virtual void RunAnimation(int32 state, int32 facing, int32 a, int32 b, int32 c, int32 d);
    virtual void UpdateTransformAbility();
    virtual bool IsHostileTo(Unit* other);
    // False for none and for a space with 0 hit points; true for type 17;
    // false for a side other than 2 and 4; otherwise the side's relation
    // towards the space's owner.
    virtual bool IsHostileToStructure(MapSpace* space);
    virtual MapSpace* FindStructureNear(int32 a, int32 b);
    virtual void AlertTo(VRH_Ani* attacker);
    virtual bool CanDoCommand(int32 code);
    virtual bool IsImmuneTo(Unit* other);
    virtual void SetSelected(bool on);
    virtual void SetSelectionMarker(bool on);
    virtual void TakeDamage(VRH_Ani* attacker, int32 damageKind, int32 x, int32 y, int32 amount, int32 flag);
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

    // Fields the battle world reads and writes.
    uint8 type;
    uint8 moveClass;
    int32 side;
    int32 serialNum;
    int32 hitPoints;
    int32 maxHitPoints;
    uint8 currentAction;
    uint8 primaryAction;
    int32 targetX, targetY;  // the tile of the primary action
    uint8 posture;
    uint8 guardFlag;
    uint8 uncontrollable;
    uint8 leaderFlag;
    uint8 asleep;
    int32 facing;
    uint8 carriedItem;
};
