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
};
