// UnitLib: the unit library embedded in the battle room: the registry of the
// battle's creatures.
//
// WHAT IT HOLDS
//   - one list of unit grips per side 0 to 4 (room for 10, growing, no grip
//     twice): a unit is in the list of its side exactly while it exists;
//   - two words without meaning, carried in the saved block;
//   - the unit-type records, type ids 1 to 38 (id 0 is never filled), read
//     from the scenario's "#UNITLIB" block by Load (see UNITGRP.HPP);
//   - the grip map: the unit standing on each tile, index y x 32 + x, 0 for
//     none (a 2x2 unit of type 17 holds four cells: its tile and the three
//     above and to the left of it); the units keep it as they move and leave;
//   - the side relation: [a][b] is 1 when side a treats side b as hostile.
//     It is not symmetric. Side 0 is hostile to sides 0, 1, 2 and 4, side 1
//     to side 0, side 2 to sides 0 and 4, side 4 to sides 0 and 2; side 3's
//     row and column start at 0. The set-up and damage change entries.
//
// LIFECYCLE
//   Built empty with the battle room, filled by Load at the set-up, saved and
//   restored with the battle, emptied by FreeAll at the clean-up (units first,
//   then the type records). Units are made only by NewUnit.
//
// SAVED BLOCK (Archive: SAVE_WRITE writes, RESTORE_READ reads; 5309 bytes,
//   little-endian; a saved game carries the library's bytes whole, the block
//   is its record for readers and tests)
//     0     8     the two words without meaning
//     8     156   39 int32 type-record grips, type ids 0..38
//     164   5120  grip map: 40 rows (y) of 32 int32 unit grips (x)
//     5284  25    side relation, bytes [a][b], row a = 0..4
//   A read that holds a grip outside the grip table or a relation other than
//   0 and 1 changes nothing.
#pragma once

#include "LIST.HPP"
#include "VRHANI.HPP"

class ByteReader;
class ByteWriter;
class Unit;
class UnitGroup;
struct TerrainModifier;

constexpr int32 UNIT_TYPES = 39;  // 0..38
constexpr size_t UNIT_LIB_RECORD_BYTES = 5309;
constexpr int32 SIDE_UNITS_MAX = 99;  // the most units a side may summon

class UnitLib : public Object {
public:
    UnitLib();
    explicit UnitLib(ReviveTag t)
        : Object(t), sideLists_{List(t), List(t), List(t), List(t), List(t)} {}
    // Destroys the units still listed (without the battle's services: the
    // room's other parts may be gone) and the type records.
    ~UnitLib() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    // Reads the "#UNITLIB" block of the battle map's scenario, with the map's
    // terrain kinds, into the type records; a scenario without the block
    // leaves the library without types. Always 1.
    int32 Load();
    // The same from the data of a scenario map resource and the terrain kinds
    // (the type records made before are destroyed first).
    int32 LoadFrom(const uint8* data, size_t size, const TerrainModifier* kinds, int32 kindCount);
    // Frees every unit of every side list, then destroys every type record.
    void FreeAll();
    // A new unit of the type and side on the tile, carrying the item, with
    // the order given: NewUnit, SetType, SetSide, SetTilePos (tile centre),
    // AcquireItem, the standing animation (state 2), SetPrimaryAction, and the
    // view takes it. A tile the grip map already holds (or, for the 2x2 type,
    // a footprint that leaves the map or meets another unit) gives the next
    // free cell in the rings round it; when there is none the unit is not
    // made (logged) and the answer is 0.
    grip CreateUnit(int32 type, int32 side, int32 x, int32 y, int32 item, uint8 order);
    // A new unit in side 1's list with a new serial number (kind 2), its view
    // rectangle the battle map's; type, side, tile and animation are the
    // caller's.
    grip NewUnit();
    // NewUnit and SetType for a type that has a record, when a serial number
    // is free; otherwise nothing is made (logged) and the answer is 0. Every
    // unit that the scenario's data, the peer or the battle asks for is made
    // through it.
    grip NewUnitOfType(int32 type);
    // The unit joins its side's list; unless keepSerial, it first gets a new
    // serial number of kind 2.
    void AddUnit(grip unit, bool keepSerial);
    // The unit leaves its side's list; unless keepSerial, it first gives its
    // serial number back.
    void RemoveUnit(grip unit, bool keepSerial);
    // The unit leaves the world (Unit::CutFromContext) and is destroyed.
    void FreeUnit(grip unit);

    // 0 for an empty tile and for a tile off the map.
    grip GetUnitGripAt(int32 x, int32 y) const;
    Unit* GetUnitAt(int32 x, int32 y) const;
    // The grip map itself, row after row (MAP_CELLS grips), for a scan of
    // the whole map.
    const grip* UnitGrips() const { return gripMap_; }
    // Stores a grip in the grip map (nothing off the map).
    void SetUnitAt(grip unit, int32 x, int32 y) { SetUnitGripAt(x, y, unit); }
    void SetUnitGripAt(int32 x, int32 y, grip unit);
    // Cells of the square round (x, y) (radius - 1 each way for a positive
    // radius, else radius; clipped to the map) whose unit is of the side.
    int32 CountUnitsNear(int32 x, int32 y, int32 side, int32 radius) const;

    // The type record of an id 0..38, or none (above 38, below 0, or a type
    // whose library line was refused).
    UnitGroup* GetType(int32 type);
    // The first type, in id order, whose name token begins with the name; 0
    // when none (an empty name finds type 1 when there is one).
    int32 FindType(const char* name);
    // The number of type records.
    int32 TypeCount() const;
    // A picture that a unit of the type shows (its animations, its portrait,
    // its missiles): loaded, or, where the data lacks it, the fatal error
    // of the missing file that also names the scenario and the type.
    void RequirePicture(int32 type, int32 picture);

    // Whether side a treats side b as hostile (1) or not (0); sides 0..4.
    void SetSideRelation(int32 a, int32 b, int32 value);
    int32 GetSideRelation(int32 a, int32 b) const {
        return a >= 0 && a < 5 && b >= 0 && b < 5 ? relations_[a][b] : 0;
    }
    // Side a's relations to sides 0..4 (GetSideRelation(a, 0..4)); null for
    // a side outside 0..4.
    const uint8* SideRelations(int32 a) const { return a >= 0 && a < 5 ? relations_[a] : nullptr; }

    List& SideList(int32 side) { return sideLists_[side]; }
    int SideCount(int32 side) const { return side >= 0 && side < 5 ? sideLists_[side].Count() : 0; }
    grip TypeGrip(int32 type) const { return type >= 0 && type < UNIT_TYPES ? types_[type] : 0; }

private:
    void FreeTypes();
    // A cell for the unit near (x, y): (x, y) itself when no unit holds it,
    // else the first cell of the rings round it that holds no unit and that
    // the unit may stand on; false when none.
    bool FindFreeCell(Unit& u, int32* x, int32* y) const;
    bool FootprintFree(int32 type, int32 x, int32 y) const;

    List sideLists_[5];
    int32 reserved_[2];
    grip types_[UNIT_TYPES];
    grip gripMap_[MAP_CELLS];
    uint8 relations_[5][5];
};
