// The terrain map: the battle's ground, 32 x 40 cells (index y x 32 + x),
// each with a tile number of the scenario's terrain set and a space number
// that ties it to a map space (MAPSBASE.HPP). Map is embedded in the battle
// room; it loads the scenario's map resource (type 19), owns every space,
// keeps one list of spaces per side, the portal of each side, the hot-spot
// spaces and the swap series, and answers the grid questions of the game.
//
// MAP RESOURCE (type 19, numbered by the scenario number), little-endian:
//   0      10408  scenario text: int32, 130 lines of 80 bytes, int32 line count
//   10408  128    not read
//   10536  2560   tile map, int16 per cell
//   13096  2560   space map, int16 per cell (0 = no space)
//   15656  4      int32 number of space records (at most 500)
//   15660  271 each  space records: u8 function, int32 x, y, destination x, y,
//                 owner, maximum hit points, item; u8 hot spot, random,
//                 special location; 239 bytes not read
// The resource is exactly that long. A resource whose record count is above
// 500 or does not match its size, whose line count is above 130 or has a
// line without NUL, whose space map names a space outside the table, gives
// a space more than 25 cells, has more than 100 hot spots or an owner outside
// 0..4 is refused with the reason (CheckMapResource) and the map is left as
// it was.
//
// TERRAIN SET (type 18, numbered scenario / 20 x 20), little-endian:
//   4      u32 number of tiles      8  u32 number of terrain kinds (at most 128)
//   76     terrain-kind records, 52 bytes each, room for 128: name (NUL within
//          20 bytes), int32 movement value at 20, attack at 24, defence at 32,
//          mini-map colour at 40, effect value at 44, portrait at 48
//   6732   tile records, 773 bytes each: u8 terrain kind, int32 successor
//          tile (-1 or 0 none), 8 bytes not read, 760 bytes picture (20 x 38)
// The set is exactly 6732 + 773 x tiles bytes long; a kind name without NUL
// or a successor that is not -1 and not a tile is refused (CheckTerrainSet).
// The battle room loads and keeps the set and hands its grip to the map
// (SetTerrainSet); the map looks the data up through that grip.
//
// ARCHIVE BLOCK (Map::Archive: SAVE_WRITE writes it, RESTORE_READ reads it;
// both return 1): 3057 bytes, little-endian:
//   0 reserved (2004)   2004 portal cells, 5 x (int32 x, int32 y)
//   2044 hot-spot space grips, 100 x int32   2444 hot-spot count
//   2448 scenario number   2452 swap series, 10 x 15 int32
//   3052 series count      3056 second-digit flag (u8)
// A read that is out of range (counts above their tables) changes nothing.
// A saved game carries the map whole with the object that embeds it.
#pragma once

#include <vector>

#include "BYTES.HPP"
#include "LIST.HPP"
#include "MAPSBASE.HPP"
#include "SCENTEXT.HPP"
#include "VRHANI.HPP"

class MapSpace;

// ---------------------------------------------------------------------------
// Terrain set

constexpr size_t TERRAIN_KINDS_AT = 76;
constexpr size_t TERRAIN_KIND_BYTES = 52;
constexpr uint32 TERRAIN_KINDS_ROOM = 128;
constexpr size_t TERRAIN_TILES_AT = TERRAIN_KINDS_AT + TERRAIN_KIND_BYTES * TERRAIN_KINDS_ROOM;
constexpr size_t TERRAIN_TILE_BYTES = 773;
constexpr size_t TILE_PICTURE_AT = 13;
constexpr size_t TERRAIN_NAME_BYTES = 20;
constexpr uint32 TERRAIN_TILES_MAX = 20000;
static_assert(TERRAIN_TILES_AT == 6732);
static_assert(TERRAIN_TILE_BYTES == TILE_PICTURE_AT + TILE_W * TILE_H);

// Offsets of the values of a terrain-kind record.
constexpr size_t TK_MOVE = 20;
constexpr size_t TK_ATTACK = 24;
constexpr size_t TK_DEFENCE = 32;
// The movement, attack and defence values of a kind are read within this
// much either way of 0.
constexpr int32 TERRAIN_MODIFIER_MAX = 999;
constexpr size_t TK_MAP_COLOUR = 40;
constexpr size_t TK_EFFECT = 44;
constexpr size_t TK_PORTRAIT = 48;

// Terrain kinds the battle world names.
constexpr int32 TERRAIN_KINDS = 84;   // 0..83
constexpr int32 TERRAIN_ANY = 84;     // "ANY" and "ALL"
constexpr int32 TK_STRUCTURE = 12;
constexpr int32 TK_FOG = 19;
constexpr int32 TK_CAMP = 32;
constexpr int32 TK_GATE = 34;
constexpr int32 TK_KEEP = 35;
constexpr int32 TK_CAULDRON = 49;
constexpr int32 TK_AQUEDUCT = 51;
constexpr int32 TK_WALL_FIRST = 60;
constexpr int32 TK_WALL_LAST = 75;
constexpr int32 TK_RANDOMIZER = 78;
constexpr int32 TK_FOUNDATION = 80;
inline bool IsWallKind(int32 k) { return k >= TK_WALL_FIRST && k <= TK_WALL_LAST; }
// The wall kind of each neighbour mask (8 left, 4 up, 2 right, 1 down).
int32 WallKindOfMask(int mask);

enum class TerrainCheck { Ok, Short, KindCount, TileCount, KindName, Successor };
const char* TerrainCheckText(TerrainCheck c);

// A checked view over a terrain set's bytes.
class TerrainView {
public:
    // Ok, with *out filled, or the reason; *detail (when given) the kind or
    // tile at fault.
    static TerrainCheck Parse(const uint8* data, size_t size, TerrainView* out, uint32* detail = nullptr);

    bool Valid() const { return data_ != nullptr; }
    uint32 Tiles() const { return tiles_; }
    uint32 Kinds() const { return kinds_; }
    bool ValidTile(int32 tile) const { return tile >= 0 && uint32(tile) < tiles_; }
    // The 52-byte record of kind k (any k below 128; the room is always there).
    const uint8* KindRecord(int32 kind) const;
    int32 KindValue(int32 kind, size_t offset) const;
    const char* KindName(int32 kind) const { return reinterpret_cast<const char*>(KindRecord(kind)); }
    // The 773-byte record of a valid tile, else null.
    const uint8* TileRecord(int32 tile) const;
    uint8 TileKind(int32 tile) const;
    int32 Successor(int32 tile) const;
    // The first tile of the kind, -1 when none.
    int32 FirstTileOfKind(int32 kind) const;

private:
    const uint8* data_ = nullptr;
    uint32 tiles_ = 0;
    uint32 kinds_ = 0;
};

// ---------------------------------------------------------------------------
// Map resource

constexpr size_t SCENARIO_TEXT_BYTES = 10408;
constexpr size_t MAP_TILES_AT = 10536;
constexpr size_t MAP_SPACES_AT = 13096;
constexpr size_t MAP_COUNT_AT = 15656;
constexpr size_t MAP_RECORDS_AT = 15660;
constexpr size_t MAP_RECORD_BYTES = 271;
constexpr int32 MAP_SPACES_MAX = 500;
constexpr int32 MAP_HOT_SPOTS_MAX = 100;
constexpr int32 SWAP_SERIES_MAX = 10;
constexpr int32 SWAP_SERIES_ENTRIES = 15;

enum class MapCheck {
    Ok,
    Short,
    RecordCount,
    SizeMismatch,
    LineCount,
    LineNotEnded,
    SpaceNumber,
    TooManyCells,
    TooManyHotSpots,
    Owner,
};
const char* MapCheckText(MapCheck c);

// One space record as the map resource holds it.
struct MapSpaceRecord {
    uint8 function;
    int32 x, y, destX, destY, owner, maxHitPoints, item;
    uint8 hotSpot, random, specialLocation;
};

// The scenario text of a map resource: lines 0 .. count - 1, each ended.
class ScenarioTextView {
public:
    int32 LineCount() const { return count_; }
    const char* Line(int32 i) const {
        return i >= 0 && i < count_ ? reinterpret_cast<const char*>(data_ + 4 + size_t(i) * SCENARIO_LINE_BYTES) : "";
    }

private:
    friend class MapResourceView;
    const uint8* data_ = nullptr;
    int32 count_ = 0;
};

// A checked view over a map resource's bytes.
class MapResourceView {
public:
    // Ok, with *out filled, or the reason; *detail (when given) the line,
    // cell, space or record at fault, or the count.
    static MapCheck Parse(const uint8* data, size_t size, MapResourceView* out, int32* detail = nullptr);

    uint32 Records() const { return records_; }
    int16 Tile(int32 cell) const;
    int16 Space(int32 cell) const;
    MapSpaceRecord Record(uint32 k) const;
    const ScenarioTextView& Text() const { return text_; }

private:
    const uint8* data_ = nullptr;
    uint32 records_ = 0;
    ScenarioTextView text_;
};

// ---------------------------------------------------------------------------
// MapBase and Map

class MapBase : public TMovable {
public:
    MapBase();
    explicit MapBase(ReviveTag t) : TMovable(t) {}
    // Deletes every space of the space table below the space count.
    ~MapBase() override;

    // Cells off the map are ignored; only the grid changes.
    void SetTile(int32 tile, int32 x, int32 y);

protected:
    uint32 checksum_;
    char name_[40];
    uint16 spaceCount_;
    uint8 headerRest_[1026];
    int16 tileMap_[MAP_CELLS];
    int16 spaceMap_[MAP_CELLS];
    grip spaceTable_[MAP_SPACES_MAX];
};

struct PortalCell {
    int32 x, y;
};

// The map's archive block as it lies in memory (3057 bytes of fields).
struct MapBlock {
    uint8 reserved[2004];
    PortalCell portals[5];
    grip hotSpots[MAP_HOT_SPOTS_MAX];
    int32 hotSpotCount;
    int32 scenarioNumber;
    int32 swapSeries[SWAP_SERIES_MAX][SWAP_SERIES_ENTRIES];
    int32 seriesCount;
    uint8 secondDigit;
};
constexpr size_t MAP_ARCHIVE_BYTES = 3057;
static_assert(offsetof(MapBlock, portals) == 2004 && offsetof(MapBlock, hotSpots) == 2044);
static_assert(offsetof(MapBlock, swapSeries) == 2452 && offsetof(MapBlock, secondDigit) == 3056);

class Map : public MapBase {
public:
    Map();
    explicit Map(ReviveTag t)
        : MapBase(t), sideLists_{List(t), List(t), List(t), List(t), List(t)} {}
    // Empties the side lists and releases the map resource; the spaces go
    // with the MapBase part.
    ~Map() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The 3057-byte archive block; Read refuses a damaged one.
    void WriteBlock(ByteWriter& w) const;
    bool ReadBlock(ByteReader& r);

    // The battle room's terrain set (a loaded type-18 resource, kept by the
    // room): fatal "Map - damaged terrain set %d: %s" when it is damaged.
    void SetTerrainSet(grip set);
    grip TerrainSetGrip() const { return terrain_; }
    // The checked terrain set, invalid when none is set or it is gone.
    TerrainView Terrain() const;

    // 1 loaded, 0 when the resource cannot be loaded or is damaged (the
    // reason goes to the log) and then nothing else has changed.
    int32 Load(int32 scenario);
    // The scenario text of the loaded map resource; false when it is gone.
    bool GetScenarioText(ScenarioTextView* out) const;

    // Set-up after the load (cells, portals, codes, hit points); then, once
    // the scenario text is read, the start foundations (numbers ending in 2)
    // and the release of every remaining generic foundation to side 1.
    void SetupSpaces();
    void AssignStartFoundations();
    void ReleaseFoundations();

    // Grid queries; none fails, every one answers a neutral value off the map.
    MapSpace* GetSpace(int32 x, int32 y) const;
    int32 GetSpaceNumber(int32 x, int32 y) const;
    // The space map itself, row after row (MAP_CELLS numbers), for a scan of
    // the whole map.
    const int16* SpaceNumbers() const { return spaceMap_; }
    // Writes a space number into the space map (cells off the map ignored).
    void SetSpaceNumber(int32 x, int32 y, int32 number);
    int32 GetTile(int32 x, int32 y) const;
    uint8 GetTerrainType(int32 x, int32 y) const;
    // The terrain kind of every cell (row after row, MAP_CELLS of them), as
    // GetTerrainType gives them, read with one look at the terrain set.
    void GetTerrainTypes(uint8* out) const;
    const uint8* GetTileRecord(int32 x, int32 y) const;
    // Kind 0's record for a cell off the map or of an invalid tile or kind;
    // a zero record while there is no terrain set.
    const uint8* GetTerrainRecord(int32 x, int32 y) const;
    int32 GetTerrainValue(int32 x, int32 y, size_t offset) const;
    int32 GetCellMapColor(int32 x, int32 y) const;
    MapSpace* FindSpaceByFunc(int32 code, int32 owner) const;

    // The one ring iterator of the program (first = true starts a walk).
    static bool NextRingCell(int32 x, int32 y, int32 radius, int32* outX, int32* outY, bool first);
    bool RandomOpenCell(int32* outX, int32* outY) const;
    bool FindNearestTerrain(int32 x, int32 y, int32* outX, int32* outY, int32 kindA, int32 kindB) const;

    bool IsUnitTypeAllowed(int32 unitType, int32 side) const;
    bool IsFlammable(int32 x, int32 y) const;
    // '_' in name become blanks (in place); 28 when no code's name matches.
    static int32 FuncNameToCode(char* name);
    // The kind whose name equals name, both upper-cased; "ANY" and "ALL" 84;
    // unknown 0.
    int32 TerrainNameToIndex(const char* name) const;

    // Re-tiles every cell of a wall space by its same-space neighbours.
    void UpdateSpaceTiles(MapSpace* space);
    // Appends a space made during play at index = space count; its cells
    // get that number. The index, or 0 when the table is full (logged).
    int32 AppendSpace(MapSpace* space);

    // "#SWAPSERIES": up to ten numbers into a new series; false (logged) when
    // ten series exist.
    bool AddSwapSeries(const int32* values, int count);
    // The first series from index `from` on whose entry 0 is the tile; -1.
    int32 FindSwapSeries(int32 tile, int32 from = 0) const;
    const int32* SwapSeries(int32 i) const { return block_.swapSeries[i]; }
    int32 SeriesCount() const { return block_.seriesCount; }

    int32 SpaceCount() const { return spaceCount_; }
    // The space of table index i, or null.
    MapSpace* SpaceAt(int32 i) const;
    grip SpaceGripAt(int32 i) const { return i >= 0 && i < MAP_SPACES_MAX ? spaceTable_[i] : 0; }
    // The space table index of a space, -1 when it is not in the table.
    int32 IndexOf(const MapSpace* space) const;
    List& SideList(int32 side) { return sideLists_[side]; }
    const List& SideList(int32 side) const { return sideLists_[side]; }
    // Appends a space to a side's list (a space already listed there stays
    // once); the list of side 3 does not grow, a space that does not fit is
    // left out (logged).
    void AddToSideList(int32 side, MapSpace* space);
    void RemoveFromSideLists(MapSpace* space);
    PortalCell Portal(int32 side) const { return block_.portals[side]; }
    int32 HotSpotCount() const { return block_.hotSpotCount; }
    grip HotSpot(int32 i) const { return block_.hotSpots[i]; }
    int32 ScenarioNumber() const { return block_.scenarioNumber; }
    bool SecondDigit() const { return block_.secondDigit != 0; }
    // The wall tile of a neighbour mask: the first tile of its wall kind
    // (0 when the set has none).
    int32 WallTile(int mask) const;

private:
    static bool ValidBlock(const MapBlock& b);
    void ClearSpaces();
    void RegisterSpace(MapSpace* space);
    // Places start buildings for a side; the number placed.
    int32 PlaceStartBuildings(int32 side, std::vector<grip>& candidates, int32 forced, int32 most);

    List sideLists_[5];
    MapBlock block_;
    grip terrain_;   // the battle room's terrain set resource (not owned)
    uint32 mapResNumber_;  // the loaded map resource, 0 none
};

// Whether the local side's fog covers the cell (the mini-map asks).
bool IsCellFogged(int32 x, int32 y);
