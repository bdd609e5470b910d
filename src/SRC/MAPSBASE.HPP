// Map spaces: the structures and other features of the battle map. A space
// is a cluster of up to 25 map cells that acts as one thing: a building that
// produces and transforms creatures, a foundation on which acolytes raise a
// building, a portal, keep, gate, camp, cauldron, trip switch, pressure
// plate, wall or any other feature. Every MapSpace belongs to the terrain map
// (Map, MAPS.HPP), which holds it in its space table and in its owner's side
// list; units are reached through their serial numbers and the unit library.
//
// MapSpaceBase is the part read from the map resource; MapSpace adds the
// space's state in play. The archive record of MapSpace (TMovable::Archive:
// SAVE_WRITE writes it, RESTORE_READ reads it; both return 1) is the 284
// bytes of MapSpace's own fields, little-endian:
//   0 reserved (4)          4 defenders, 25 x int32 serials
//   104 last attacker       108 damage tick (u32)
//   112 occupied (1)        113 selected (1)      114 padding (2)
//   116 cell count (u32)    120 serial (int32)
//   124 cells, 25 x (int8 x, int8 y), -1 when unused   174 padding (2)
//   176 saved tiles, 25 x int32                         276 building kind (1)
//   277 padding (3)         280 animation grip
// A read refuses (and changes nothing) a record whose cell count is above 25
// or whose used cells lie off the map.
//
// A saved game carries spaces whole in their grips; a restored space's
// cell count and cells are checked like a read record.
#pragma once

#include "BYTES.HPP"
#include "OBJECT.HPP"
#include "VRHANI.HPP"

class Unit;

// SpaceFunction codes.
constexpr int32 SF_MISC = 0;
constexpr int32 SF_ARBOR_LODGE = 1;
constexpr int32 SF_BARRACKS = 2;
constexpr int32 SF_CRYPT = 3;
constexpr int32 SF_RUNESTONE = 4;
constexpr int32 SF_TEMPLE = 5;
constexpr int32 SF_FLAME_SPOUT = 6;
constexpr int32 SF_MINESHAFT = 7;
constexpr int32 SF_PORTAL = 8;
constexpr int32 SF_WHIRLPOOL = 9;
constexpr int32 SF_HOME = 10;
constexpr int32 SF_ARBL_FOUND = 11;
constexpr int32 SF_TEMP_FOUND = 15;
constexpr int32 SF_KEEP = 16;
constexpr int32 SF_AQUEDUCT = 17;
constexpr int32 SF_GATE = 18;
constexpr int32 SF_CAMP = 19;
constexpr int32 SF_CAULDRON = 20;
constexpr int32 SF_TRIPSW = 21;
constexpr int32 SF_PRESSUREPL = 22;
constexpr int32 SF_IMM_GATE = 23;
constexpr int32 SF_RANDOMIZER = 24;
constexpr int32 SF_GEN_FOUND = 25;
constexpr int32 SF_BANISH_STONE = 26;
constexpr int32 SF_PRISONER_PIT = 27;
constexpr int32 SF_ANY = 28;

constexpr int SPACE_FUNCTION_NAMES = 29;
constexpr int SPACE_NAME_BYTES = 20;
// The names of the codes 0..28 ("MISC" .. "ANY"), 20 bytes each.
extern const char kSpaceFunctionNames[SPACE_FUNCTION_NAMES][SPACE_NAME_BYTES];
// Hit points per cell of a building of the code when it is raised or placed.
int32 HitPointsPerCell(int32 code);

constexpr int SPACE_CELLS_MAX = 25;
constexpr int SPACE_DEFENDERS = 25;
constexpr size_t MAP_SPACE_RECORD_BYTES = 284;

struct SpaceCell {
    int8 x, y;
};

class MapSpaceBase : public TMovable {
public:
    MapSpaceBase(int32 code);
    explicit MapSpaceBase(ReviveTag t) : TMovable(t) {}

    int32 function;
    int32 x, y;  // the reference cell: after set-up its first cell in (y, x) order
    uint8 hotSpot;
    int16 swapTarget;  // space number this trigger's cells pass to, 0 none
    int32 baseReserved;
    int32 item;  // item type dropped when destroyed, 0 none
    uint8 randomItem;
    uint8 specialLocation;
    int32 x2, y2;  // editor fields, not used in play
    int32 destX, destY;  // the cluster a trigger or immortal gate acts on
    int32 owner;          // side 0..4
    int32 maxHitPoints;   // 0 = indestructible
    int32 hitPoints;
    int32 baseReserved2[6];
};

class MapSpace : public MapSpaceBase {
public:
    explicit MapSpace(int32 code);
    explicit MapSpace(ReviveTag t) : MapSpaceBase(t) {}
    ~MapSpace() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The 284-byte record; Read refuses a damaged one and changes nothing.
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);

    bool IsProducer() const { return (function >= 1 && function <= 5) || function == SF_RANDOMIZER; }
    bool IsFoundation() const { return (function >= 11 && function <= 15) || function == SF_GEN_FOUND; }
    // The unit type a producer offers in a transform slot 0..3 (code 0: the
    // space's own code); 0 for none.
    int32 GetUnitChoice(int32 slot, int32 code) const;
    // Whether no cell next to any of the space's cells is free to stand on
    // (one synchronised draw per cell, for its ring).
    bool IsEnclosed();
    int32 CountDefenders();
    Unit* FindDefender();

    // Keeps the cells sorted by y, then x (an equal cell goes after); false
    // when the space has 25 cells already or the cell lies off the map.
    bool AddCell(int32 cx, int32 cy);
    void RemoveCell(int32 cx, int32 cy);
    void AddDefender(Unit* unit);
    void RemoveDefender(Unit* unit);
    void ClearDefenders();
    int32 CheckOccupied();
    // Starts a building of kind 1..5 (0: a random kind) on an occupied
    // foundation; 1 when started.
    int32 BuildOnFoundation(int32 kind);
    // The occupied foundation becomes the side's building of its building
    // kind. A foundation whose first tile has no swap series, or no building
    // kind, is refused (logged) and stays as it is.
    void FoundationToBldg(int32 side);
    // The hit points left.
    int32 TakeDamage(VRH_Ani* attacker, int32 damageKind, int32 fromX, int32 fromY, int32 amount, int32 atX,
                     int32 atY);
    void Destroy(Unit* attacker);
    // The hit points, or -1 for an indestructible space.
    int32 Repair(grip healer, int32 unused, int32 amount);
    void SwapCluster(bool trigger);

    int32 Serial() const { return serial_; }
    void SetSerial(int32 s) { serial_ = s; }
    uint32 CellCount() const { return cellCount_; }
    SpaceCell Cell(uint32 i) const { return cells_[i]; }
    int32 SavedTile(uint32 i) const { return savedTiles_[i]; }
    void SetSavedTile(uint32 i, int32 tile) {
        if (i < SPACE_CELLS_MAX) savedTiles_[i] = tile;
    }
    int32 Defender(int i) const { return defenders_[i]; }
    int32 LastAttacker() const { return lastAttacker_; }
    uint32 DamageTick() const { return damageTick_; }
    bool Occupied() const { return occupied_ != 0; }
    void SetOccupied(bool on) { occupied_ = on ? 1 : 0; }
    bool Selected() const { return selected_ != 0; }
    void SetSelected(bool on) { selected_ = on ? 1 : 0; }
    uint8 BuildingKind() const { return buildingKind_; }
    void SetBuildingKind(uint8 k) { buildingKind_ = k; }
    grip Animation() const { return animation_; }
    void SetAnimation(grip g) { animation_ = g; }

private:
    // Every cell of the cluster at the destination cell changes to its
    // successor tile; units standing there are placed again.
    void SwapDestination();
    void ReleaseCreatures(Unit* attacker);
    void ReleaseGateCreatures(Unit* attacker);
    // The cells' bounding box widened by one, clamped to the map.
    void Bounds(int32* x1, int32* y1, int32* x2, int32* y2) const;
    void UpdateOwnersTransformAbilities();

    int32 reserved_;
    int32 defenders_[SPACE_DEFENDERS];
    int32 lastAttacker_;
    uint32 damageTick_;
    uint8 occupied_;
    uint8 selected_;
    uint32 cellCount_;
    int32 serial_;
    SpaceCell cells_[SPACE_CELLS_MAX];
    int32 savedTiles_[SPACE_CELLS_MAX];
    uint8 buildingKind_;
    grip animation_;
};
