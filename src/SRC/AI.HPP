// AI: the computer opponent, one object embedded in the battle room that
// plays every computer side.
//
// NOT BUILT YET: its goals, missions, quotas and unit preferences. What
// stands here is the interface the battle world calls; every operation does
// nothing, so the battle runs with passive computer sides until the computer
// opponent fills these bodies in.
#pragma once

#include "OBJECT.HPP"

class MapSpace;
class Unit;

// The computer opponent's four arguments, numbered 1 to 4 in this order
// ("#AIARG n v" sets argument n).
extern int32 exTransCheat;
extern int32 ex2TransCheat;
extern int32 summonCheat;
extern int32 skillCheat;

class AI : public Object {
public:
    AI();
    explicit AI(ReviveTag t) : Object(t) {}
    ~AI() override;

    // Prepares a computer side (at set-up, and when the peer's side is
    // given to the computer).
    void Setup(int32 side);
    // One tick of a computer side.
    void Cycle(int32 side);
    void Cleanup();

    // The six tunables, 0 to 99, in the order of the "#AI" line.
    void SetAggr(int32 value);
    void SetWits(int32 value);
    void SetCaut(int32 value);
    void SetTerr(int32 value);
    void SetItem(int32 value);
    void SetSpel(int32 value);
    // Adds or replaces a unit preference of a side.
    void AddUnitPref(int32 side, int32 unitType, int32 percent);

    // A structure took damage without being destroyed; attacker may be null.
    void StructureAttacked(MapSpace* space, Unit* attacker);

    // What the units ask of the opponent.
    // One draw each: true when the draw is below the tunable (or the chance
    // value i, 0 exTransCheat .. 3 skillCheat).
    bool RollWits();
    bool RollSpel();
    bool RollArg(int32 i);
    // The opponent's sense of strength for the side whose cycle ran last.
    bool StrengthRoll();
    // A unit gave up its mission (the caller clears the mission itself).
    void MissionAbandoned(Unit* unit, const char* reason, int32 flag);
    // Whether a computer unit may use its skill now (target may be null).
    bool MayUseSkill(Unit* unit, Unit* target);
    // Whether a computer unit should use its item.
    bool ShouldUseItem(int32 item, Unit* unit);
    // A computer unit was hurt by no unit (value: the damage).
    void UnitDamaged(Unit* unit, int32 value);
    // A computer unit was hurt by another unit.
    void UnitAttacked(Unit* unit, Unit* attacker);
    void AddHelpRequest(int32 side, int32 kind, int32 victimSerial, int32 b, int32 attackerSerial);
    void HelpHeal(Unit* unit);
    void HelpRepair(MapSpace* structure, Unit* unit);
    void AttackUnit(Unit* attacker, int32 range);
    MapSpace* FindNearestStructure(int32 function, int32 side, int32 x, int32 y);
};
