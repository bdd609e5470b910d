// UnitLib: the unit library embedded in the battle room: one list of unit
// grips per side 0 to 4, the grip map (the unit standing on each tile, index
// y x 32 + x), the hostility of the sides towards each other, and the unit-type
// records 0 to 38.
//
// NOT BUILT YET: the unit-type records (the scenario's "#UNITLIB" lines) and
// the units' own creation rules. What stands here keeps the side lists, the
// grip map, the side relations and the units' serial numbers, which the
// battle world relies on; GetType answers none and FindType 0 until the
// types exist.
#pragma once

#include "LIST.HPP"
#include "VRHANI.HPP"

class Unit;
struct UnitGroup;  // a unit-type record (not built yet)

constexpr int32 UNIT_TYPES = 39;  // 0..38

class UnitLib : public Object {
public:
    UnitLib();
    explicit UnitLib(ReviveTag t)
        : Object(t), sideLists_{List(t), List(t), List(t), List(t), List(t)} {}
    // Every unit goes first (FreeAll).
    ~UnitLib() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Reads the scenario's unit types (not built yet: nothing).
    void Load();
    // Frees every unit of every side list.
    void FreeAll();
    // A new unit of the type and side on the tile, carrying the item, with
    // the order given.
    grip CreateUnit(int32 type, int32 side, int32 x, int32 y, int32 item, uint8 order);
    // A new unit in side 1's list with a new serial number (kind 2); type,
    // side, tile and animation are the caller's.
    grip NewUnit();
    // The unit leaves the map, its side list and its serial number, and is
    // destroyed.
    void FreeUnit(grip unit);

    // 0 for an empty tile and for a tile off the map.
    grip GetUnitGripAt(int32 x, int32 y) const;
    Unit* GetUnitAt(int32 x, int32 y) const;
    // Only for a unit standing at its own tile (Unit::SetTilePos).
    void SetUnitGripAt(int32 x, int32 y, grip unit);

    UnitGroup* GetType(int32 type);
    int32 FindType(const char* name);

    // Whether side a treats side b as hostile (1) or not (0).
    void SetSideRelation(int32 a, int32 b, int32 value);
    int32 GetSideRelation(int32 a, int32 b) const;

    List& SideList(int32 side) { return sideLists_[side]; }
    int SideCount(int32 side) const { return side >= 0 && side < 5 ? sideLists_[side].Count() : 0; }

private:
    List sideLists_[5];
    grip gripMap_[MAP_CELLS];
    uint8 relations_[5][5];
};
