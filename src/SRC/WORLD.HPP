// The battle room's state that its parts share: the serial numbers, and the
// services that the terrain map, its spaces and the items ask of the room.
//
// SERIAL NUMBERS
//   The battle's logic and the link never hold grips or pointers to each
//   other's objects across ticks: they name units and structures by serial
//   number, 1 to 399, and look the number up each time. Serials is the serial
//   area of the battle room's world record, exactly as it lies there (record
//   offsets 7628 to 10831, little-endian):
//     +0     int32  next serial to probe
//     +4     400 x {int32 kind, int32 grip}, index = serial number
//   Kinds: 0 free, 1 tile, 2 unit, 3 structure. Entry 0 is never handed out
//   (position 0 reads as 1 on every probe) and a negative number names
//   nothing. The battle room embeds one Serials in its record and answers
//   World::GetNextSerialNum, FreeSerialNum, DerefSerial and FindBySerial with
//   it; the struct is plain bytes, saved and restored with the record.
//
// WORLD SERVICES
//   The battle's parts reach the room through Battle(): the serial numbers,
//   the unit library, the map, the items and the computer opponent, the
//   room's own state that the map changes (mana, experience, the tallies of
//   destroyed structures and delivered items, the last structure hit), and the
//   battle view and mini-map that show what the map changes. The battle room
//   installs an implementation of WorldServices with ASetWorldServices while
//   it lives (the room object itself is a saved object and takes no second
//   class link, so the implementation is a small object outside grips that
//   forwards to the room). Without one, Battle() is a neutral stand-in: no
//   parts, every question answered with none, 0 or false, every request
//   ignored. Tests install their own.
#pragma once

#include <cstdint>

#include "BYTES.HPP"
#include "OBJECT.HPP"
#include "TYPES.HPP"

class AI;
class ItemMgr;
class Map;
class MapSpace;
class Unit;
class UnitLib;
class VRH_Ani;

// ---------------------------------------------------------------------------
// Serial numbers

constexpr int32 SERIALS_MAX = 400;  // numbers 0..399; 0 is never handed out
constexpr int32 SERIAL_FREE = 0;
constexpr int32 SERIAL_TILE = 1;
constexpr int32 SERIAL_UNIT = 2;
constexpr int32 SERIAL_STRUCTURE = 3;
// Where the serial area lies in the world record, and its size.
constexpr size_t WORLD_SERIALS_OFFSET = 7628;
constexpr size_t SERIALS_BYTES = 4 + SERIALS_MAX * 8;

struct SerialEntry {
    int32 kind;
    grip object;
};

// What World::FindBySerial answers: a valid target or none. A tile (serial
// 0, or an entry of kind 1) is a target without an object.
struct SerialTarget {
    int32 kind = SERIAL_FREE;
    TMovable* object = nullptr;
    explicit operator bool() const { return kind != SERIAL_FREE; }
    Unit* AsUnit() const;
    MapSpace* AsSpace() const;
};

struct Serials {
    int32 next;
    SerialEntry table[SERIALS_MAX];

    // Next serial 1, every entry free (the battle's set-up).
    void Clear();
    // A free number for the object: at most 400 probes from the next-serial
    // position (0 read as 1); the entry takes the kind's low byte and the
    // grip, and the position moves past it (400 wraps to 1). No free entry is
    // the fatal error "World::GetNextSerialNum() - error, out of serial
    // numbers!\n".
    int32 GetNextSerialNum(int32 kind, grip object);
    // The serial when it was freed, else 0 (out of range, 0, or free).
    int32 FreeSerialNum(int32 serial);
    // The object the number names, or null; *kind (when given) is written
    // only when an object is returned. An entry whose grip no longer holds an
    // object of its kind is freed on the spot; a unit or structure that now
    // holds another number gives null.
    TMovable* DerefSerial(int32 serial, int32* kind);
    // A valid target: serial 0 is the tile (x, y) when it lies on the map; a
    // unit is valid while its order is not DISBAND, DIE or building and the
    // unit library's grip map holds it at its tile (always for type 25); a
    // structure while its hit points are not 0. *kind (when given) is the
    // answer's kind, 0 for none.
    SerialTarget FindBySerial(int32 serial, int32* kind, int32 x, int32 y, const UnitLib* units);

    // The 3204 bytes as they lie in the world record.
    void Write(ByteWriter& w) const;
    // Reads 3204 bytes; false (nothing changed) when they run out or an entry
    // is out of range (next not 0..399, a kind above 3, a grip outside the
    // grip table).
    bool Read(ByteReader& r);
    // Whether the fields are in range (what Read checks).
    bool Valid() const;
};
static_assert(sizeof(Serials) == SERIALS_BYTES, "the serial area is 3204 bytes");
static_assert(std::is_trivial_v<Serials>, "the serial area is plain bytes of the world record");

// ---------------------------------------------------------------------------
// World services

class WorldServices {
public:
    virtual ~WorldServices() = default;

    // The battle's parts; null while there is no battle.
    virtual Serials* GetSerials() { return nullptr; }
    virtual UnitLib* GetUnitLib() { return nullptr; }
    virtual Map* GetMap() { return nullptr; }
    virtual ItemMgr* GetItemMgr() { return nullptr; }
    virtual AI* GetAI() { return nullptr; }
    // The battle room's grip (the context of the items), 0 when none.
    virtual grip RoomGrip() { return 0; }

    // Game ticks of the game clock (0 without an event manager).
    virtual uint32 Now();
    // The side played here (the world record's playerSide).
    virtual int32 PlayerSide() { return 2; }
    // The SideController of a side 0..4 from the application (-3, unassigned,
    // without an application or for another side).
    virtual int32 SideController(int32 side);
    // Grip of a side's colour table (eight palette indexes), 0 when none.
    virtual grip SideColourTable(int32) { return 0; }

    // The room's own state.
    virtual bool SpendMana(int32, int32, int32, int32) { return false; }
    virtual void AddExperience(int32, int32) {}
    virtual void ShowMessage(int32, int32, int32, int32, int32, int32, int32, int32) {}
    virtual void LaunchSound(int32, int32, int32, bool, int32) {}
    virtual void CheckVictory(int32, int32) {}
    virtual void DrawStatusBox() {}
    virtual void UpdateHitPointBar(int32, int32, int32) {}
    virtual void TriggerTutorial(int32, bool) {}
    // Structures destroyed, [owner side][destroying side] (0 for none).
    virtual void CountStructureDestroyed(int32, int32) {}
    virtual void CountDeliveredItem() {}
    // The tick of the last noted hit on a structure of the local human, 0
    // when none yet (one time for the whole battle).
    virtual uint32 StructureHitTick() { return 0; }
    virtual void SetStructureHitTick(uint32) {}
    // Takes an animation out of the room's list of scenario animations.
    virtual void ForgetScenarioAnimation(grip) {}

    // The battle view and the mini-map.
    // The cell's tile becomes tile (-1: its successor), with its effects.
    virtual void ChangeTerrain(int32, int32, int32) {}
    // A plain map animation at a tile; its grip, 0 when none was made.
    virtual grip NewAni(uint8, int32, int32, int32, bool, bool, int32, int32, int32, bool, int32,
                        int32) {
        return 0;
    }
    virtual void AddAni(grip) {}
    virtual void RemoveAni(grip) {}
    virtual void DeleteAni(grip) {}
    virtual void UpdateAniVisibility(grip) {}
    // Delays the first cel step of a map animation.
    virtual void DelayFirstCel(grip, uint32) {}
    // A fire on the cell (a terrain effect of type 1 or 3) is let go out.
    virtual void PutOutFire(int32, int32) {}
    // Selects the view's selected tile again (the status box follows).
    virtual void ReselectTile() {}
    // The view's selected tile; (-1, -1) when none.
    virtual int32 SelectedTileX() { return -1; }
    virtual int32 SelectedTileY() { return -1; }
    // Whether the local side's fog covers the cell.
    virtual bool IsCellFogged(int32, int32) { return false; }
    // Redraws a cell whose tile changed: its view tile when in view, and its
    // mini-map block.
    virtual void RedrawCell(int32, int32) {}

    // The serial numbers through GetSerials (none without a table: 0, null).
    int32 GetNextSerialNum(int32 kind, grip object);
    int32 FreeSerialNum(int32 serial);
    TMovable* DerefSerial(int32 serial, int32* kind);
    SerialTarget FindBySerial(int32 serial, int32* kind, int32 x, int32 y);
};

// The installed services, or the neutral stand-in.
WorldServices& Battle();
// Installs services (null: back to the stand-in); returns the previous ones.
WorldServices* ASetWorldServices(WorldServices* services);
