// The terrain map; see MAPS.HPP.
#include "MAPS.HPP"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "MONO.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(Map);

namespace {

int32 ReadI32(const uint8* p) { return int32(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24); }
uint32 ReadU32(const uint8* p) { return uint32(ReadI32(p)); }
int16 ReadI16(const uint8* p) { return int16(uint16(p[0] | (p[1] << 8))); }

const uint8 kZeroKind[TERRAIN_KIND_BYTES] = {};

constexpr int32 kWallKindOfMask[16] = {60, 65, 61, 67, 64, 66, 69, 71, 62, 68, 63, 72, 70, 73, 74, 75};

// The terrain set last checked: its grip, bytes and counts, so that the
// checks run once per set and not on every question.
struct TerrainCache {
    grip g = 0;
    int32 number = 0;
    const uint8* data = nullptr;
    size_t size = 0;
    TerrainView view;
};
TerrainCache gTerrainCache;

bool TerrainBytes(grip g, const uint8** data, size_t* size, int32* number) {
    if (!g) return false;
    Resource* r = AFindObject<Resource>(g);
    if (!r || r->Type() != RES_WORLD) return false;
    *data = r->Data();
    *size = r->Size();
    *number = r->Number();
    return true;
}

}  // namespace

int32 WallKindOfMask(int mask) { return kWallKindOfMask[mask & 15]; }

// ---------------------------------------------------------------------------
// Terrain set

const char* TerrainCheckText(TerrainCheck c) {
    switch (c) {
        case TerrainCheck::Ok: return "no fault";
        case TerrainCheck::Short: return "shorter than its header";
        case TerrainCheck::KindCount: return "more terrain kinds than its table holds";
        case TerrainCheck::TileCount: return "tile count does not match its size";
        case TerrainCheck::KindName: return "terrain kind name without NUL";
        case TerrainCheck::Successor: return "successor tile out of range";
    }
    return "unknown fault";
}

TerrainCheck TerrainView::Parse(const uint8* data, size_t size, TerrainView* out, uint32* detail) {
    *out = TerrainView();
    if (detail) *detail = 0;
    if (!data || size < TERRAIN_TILES_AT) return TerrainCheck::Short;
    const uint32 tiles = ReadU32(data + 4);
    const uint32 kinds = ReadU32(data + 8);
    if (kinds > TERRAIN_KINDS_ROOM) {
        if (detail) *detail = kinds;
        return TerrainCheck::KindCount;
    }
    if (tiles > TERRAIN_TILES_MAX || size != TERRAIN_TILES_AT + size_t(tiles) * TERRAIN_TILE_BYTES) {
        if (detail) *detail = tiles;
        return TerrainCheck::TileCount;
    }
    for (uint32 k = 0; k < kinds; ++k) {
        if (!std::memchr(data + TERRAIN_KINDS_AT + k * TERRAIN_KIND_BYTES, 0, TERRAIN_NAME_BYTES)) {
            if (detail) *detail = k;
            return TerrainCheck::KindName;
        }
    }
    for (uint32 t = 0; t < tiles; ++t) {
        const int32 s = ReadI32(data + TERRAIN_TILES_AT + t * TERRAIN_TILE_BYTES + 1);
        if (s < -1 || s >= int32(tiles)) {
            if (detail) *detail = t;
            return TerrainCheck::Successor;
        }
    }
    out->data_ = data;
    out->tiles_ = tiles;
    out->kinds_ = kinds;
    return TerrainCheck::Ok;
}

const uint8* TerrainView::KindRecord(int32 kind) const {
    if (!data_ || kind < 0 || uint32(kind) >= TERRAIN_KINDS_ROOM) return kZeroKind;
    return data_ + TERRAIN_KINDS_AT + size_t(kind) * TERRAIN_KIND_BYTES;
}

int32 TerrainView::KindValue(int32 kind, size_t offset) const {
    if (offset + 4 > TERRAIN_KIND_BYTES) return 0;
    const int32 v = ReadI32(KindRecord(kind) + offset);
    // The kind's modifiers enter the units' sums and the panel's negated
    // bars: kept within what a modifier can mean.
    if (offset == TK_MOVE || offset == TK_ATTACK || offset == TK_DEFENCE)
        return std::clamp(v, -TERRAIN_MODIFIER_MAX, TERRAIN_MODIFIER_MAX);
    return v;
}

const uint8* TerrainView::TileRecord(int32 tile) const {
    return ValidTile(tile) ? data_ + TERRAIN_TILES_AT + size_t(tile) * TERRAIN_TILE_BYTES : nullptr;
}

uint8 TerrainView::TileKind(int32 tile) const {
    const uint8* r = TileRecord(tile);
    return r ? r[0] : 0;
}

int32 TerrainView::Successor(int32 tile) const {
    const uint8* r = TileRecord(tile);
    return r ? ReadI32(r + 1) : -1;
}

int32 TerrainView::FirstTileOfKind(int32 kind) const {
    for (uint32 t = 0; t < tiles_; ++t)
        if (TileKind(int32(t)) == kind) return int32(t);
    return -1;
}

// ---------------------------------------------------------------------------
// Map resource

const char* MapCheckText(MapCheck c) {
    switch (c) {
        case MapCheck::Ok: return "no fault";
        case MapCheck::Short: return "shorter than its fixed part";
        case MapCheck::RecordCount: return "space record count above 500";
        case MapCheck::SizeMismatch: return "space record count does not match its size";
        case MapCheck::LineCount: return "scenario line count above 130";
        case MapCheck::LineNotEnded: return "scenario line without NUL";
        case MapCheck::SpaceNumber: return "space number outside the space table";
        case MapCheck::TooManyCells: return "space with more than 25 cells";
        case MapCheck::TooManyHotSpots: return "more than 100 hot spots";
        case MapCheck::Owner: return "space owner outside sides 0 to 4";
    }
    return "unknown fault";
}

MapCheck MapResourceView::Parse(const uint8* data, size_t size, MapResourceView* out, int32* detail) {
    *out = MapResourceView();
    auto fail = [&](MapCheck c, int32 d) {
        if (detail) *detail = d;
        return c;
    };
    if (detail) *detail = 0;
    if (!data || size < MAP_RECORDS_AT) return fail(MapCheck::Short, int32(size));
    const int32 records = ReadI32(data + MAP_COUNT_AT);
    if (records < 0 || records > MAP_SPACES_MAX) return fail(MapCheck::RecordCount, records);
    if (size != MAP_RECORDS_AT + size_t(records) * MAP_RECORD_BYTES) return fail(MapCheck::SizeMismatch, records);
    const int32 lines = ReadI32(data + SCENARIO_TEXT_BYTES - 4);
    if (lines < 0 || lines > SCENARIO_LINES) return fail(MapCheck::LineCount, lines);
    for (int32 i = 0; i < lines; ++i)
        if (!std::memchr(data + 4 + size_t(i) * SCENARIO_LINE_BYTES, 0, SCENARIO_LINE_BYTES))
            return fail(MapCheck::LineNotEnded, i);
    int32 cells[MAP_SPACES_MAX] = {};
    for (int32 c = 0; c < MAP_CELLS; ++c) {
        const int16 v = ReadI16(data + MAP_SPACES_AT + size_t(c) * 2);
        if (v == 0) continue;
        if (v < 0 || v >= records) return fail(MapCheck::SpaceNumber, c);
        if (++cells[v] > SPACE_CELLS_MAX) return fail(MapCheck::TooManyCells, v);
    }
    int32 hotSpots = 0;
    for (int32 k = 0; k < records; ++k) {
        const uint8* r = data + MAP_RECORDS_AT + size_t(k) * MAP_RECORD_BYTES;
        const int32 owner = ReadI32(r + 17);
        if (owner < 0 || owner > 4) return fail(MapCheck::Owner, k);
        if (r[29] && ++hotSpots > MAP_HOT_SPOTS_MAX) return fail(MapCheck::TooManyHotSpots, k);
    }
    out->data_ = data;
    out->records_ = uint32(records);
    out->text_.data_ = data;
    out->text_.count_ = lines;
    return MapCheck::Ok;
}

int16 MapResourceView::Tile(int32 cell) const { return ReadI16(data_ + MAP_TILES_AT + size_t(cell) * 2); }

int16 MapResourceView::Space(int32 cell) const { return ReadI16(data_ + MAP_SPACES_AT + size_t(cell) * 2); }

MapSpaceRecord MapResourceView::Record(uint32 k) const {
    const uint8* r = data_ + MAP_RECORDS_AT + size_t(k) * MAP_RECORD_BYTES;
    MapSpaceRecord s;
    s.function = r[0];
    s.x = ReadI32(r + 1);
    s.y = ReadI32(r + 5);
    s.destX = ReadI32(r + 9);
    s.destY = ReadI32(r + 13);
    s.owner = ReadI32(r + 17);
    s.maxHitPoints = ReadI32(r + 21);
    s.item = ReadI32(r + 25);
    s.hotSpot = r[29];
    s.random = r[30];
    s.specialLocation = r[31];
    return s;
}

// ---------------------------------------------------------------------------
// MapBase

MapBase::MapBase() : checksum_(0), spaceCount_(0) {
    std::memset(name_, 0, sizeof name_);
    std::memset(headerRest_, 0, sizeof headerRest_);
    std::fill(std::begin(tileMap_), std::end(tileMap_), int16(-1));
    std::memset(spaceMap_, 0, sizeof spaceMap_);
    std::memset(spaceTable_, 0, sizeof spaceTable_);
}

MapBase::~MapBase() {
    for (int i = 0; i < spaceCount_ && i < MAP_SPACES_MAX; ++i) {
        if (spaceTable_[i]) delete AFindObject<MapSpace>(spaceTable_[i]);
        spaceTable_[i] = 0;
    }
}

void MapBase::SetTile(int32 tile, int32 x, int32 y) {
    if (OnMap(x, y)) tileMap_[y * MAP_W + x] = int16(tile);
}

// ---------------------------------------------------------------------------
// Map: construction, saving, loading

Map::Map()
    : sideLists_{{10, true}, {10, true}, {10, true}, {10, false}, {10, true}}, terrain_(0), mapResNumber_(0) {
    static const char* const kNames[5] = {"spaces 0", "spaces 1", "spaces 2", "spaces 3", "spaces 4"};
    for (int s = 0; s < 5; ++s) sideLists_[s].SetName(kNames[s]);
    std::memset(&block_, 0, sizeof block_);
    for (PortalCell& p : block_.portals) p = PortalCell{-1, -1};
}

Map::~Map() {
    for (List& l : sideLists_) l.Clear();
    if (mapResNumber_ && AResMgrReady())
        if (grip g = AFindRes(RES_MAP, int32(mapResNumber_), false)) AReleaseRes(g, true);
}

void Map::WriteBlock(ByteWriter& w) const {
    w.bytes(block_.reserved, sizeof block_.reserved);
    for (const PortalCell& p : block_.portals) {
        w.i32(p.x);
        w.i32(p.y);
    }
    for (grip g : block_.hotSpots) w.i32(g);
    w.i32(block_.hotSpotCount);
    w.i32(block_.scenarioNumber);
    for (const auto& series : block_.swapSeries)
        for (int32 v : series) w.i32(v);
    w.i32(block_.seriesCount);
    w.u8(block_.secondDigit);
}

bool Map::ReadBlock(ByteReader& r) {
    MapBlock b;
    std::memset(&b, 0, sizeof b);
    r.bytes(b.reserved, sizeof b.reserved);
    for (PortalCell& p : b.portals) {
        p.x = r.i32();
        p.y = r.i32();
    }
    for (grip& g : b.hotSpots) g = r.i32();
    b.hotSpotCount = r.i32();
    b.scenarioNumber = r.i32();
    for (auto& series : b.swapSeries)
        for (int32& v : series) v = r.i32();
    b.seriesCount = r.i32();
    b.secondDigit = r.u8();
    if (!r.ok() || !ValidBlock(b)) return false;
    block_ = b;
    return true;
}

bool Map::ValidBlock(const MapBlock& b) {
    if (b.hotSpotCount < 0 || b.hotSpotCount > MAP_HOT_SPOTS_MAX || b.seriesCount < 0 || b.seriesCount > SWAP_SERIES_MAX)
        return false;
    for (grip g : b.hotSpots)
        if (g < 0 || g >= GRIPS_MAX) return false;
    for (const PortalCell& p : b.portals)
        if (!(p.x == -1 && p.y == -1) && !OnMap(p.x, p.y)) return false;
    return true;
}

int Map::Archive(uint16 mode, FILE* file) {
    ArchiveRecord(
        mode, file, MAP_ARCHIVE_BYTES, [&](ByteWriter& w) { WriteBlock(w); }, [&](ByteReader& r) { ReadBlock(r); });
    return 1;
}

bool Map::RestoreCheck(RestoreAudit& audit) {
    if (!TMovable::RestoreCheck(audit)) return false;
    for (List& l : sideLists_)
        if (!audit.Member(l, typeid(List)) || !l.RestoreCheck(audit)) return false;
    if (spaceCount_ > MAP_SPACES_MAX) return audit.Fail("Map: %d spaces", int(spaceCount_));
    for (int16 v : spaceMap_)
        if (v < 0 || v >= std::max<int>(spaceCount_, 1)) return audit.Fail("Map: space number %d", int(v));
    for (grip g : spaceTable_)
        if (g < 0 || g >= GRIPS_MAX) return audit.Fail("Map: space grip %d", int(g));
    if (!ValidBlock(block_)) return audit.Fail("Map: damaged archive block");
    return true;
}

void Map::SetTerrainSet(grip set) {
    const uint8* data = nullptr;
    size_t size = 0;
    int32 number = 0;
    if (!TerrainBytes(set, &data, &size, &number)) APanicF("Map - g%d is not a terrain set", int(set));
    TerrainView view;
    uint32 detail = 0;
    const TerrainCheck c = TerrainView::Parse(data, size, &view, &detail);
    if (c != TerrainCheck::Ok)
        APanicF("Map - damaged terrain set %d: %s (%u)", int(number), TerrainCheckText(c), unsigned(detail));
    terrain_ = set;
    gTerrainCache = TerrainCache{set, number, data, size, view};
}

TerrainView Map::Terrain() const {
    const uint8* data = nullptr;
    size_t size = 0;
    int32 number = 0;
    if (!TerrainBytes(terrain_, &data, &size, &number)) return TerrainView();
    if (gTerrainCache.g == terrain_ && gTerrainCache.number == number && gTerrainCache.data == data &&
        gTerrainCache.size == size)
        return gTerrainCache.view;
    TerrainView view;
    if (TerrainView::Parse(data, size, &view) != TerrainCheck::Ok) return TerrainView();
    gTerrainCache = TerrainCache{terrain_, number, data, size, view};
    return view;
}

void Map::ClearSpaces() {
    for (List& l : sideLists_) l.Clear();
    block_.hotSpotCount = 0;
    for (int i = 0; i < MAP_SPACES_MAX; ++i) {
        if (MapSpace* s = spaceTable_[i] ? AFindObject<MapSpace>(spaceTable_[i]) : nullptr) {
            Battle().FreeSerialNum(s->Serial());
            delete s;
        }
        spaceTable_[i] = 0;
    }
    spaceCount_ = 0;
}

int32 Map::Load(int32 scenario) {
    std::memset(block_.swapSeries, 0, sizeof block_.swapSeries);
    block_.seriesCount = 0;
    block_.scenarioNumber = scenario;
    block_.secondDigit = scenario % 10 == 2 ? 1 : 0;
    if (scenario == 9430) gGlobals.gameMode = GM_TUTORIAL;

    const grip g = AResMgrReady() ? ALoad(RES_MAP, scenario, true) : 0;
    if (!g) {
        if (gMono) gMono->Out("Map::Load(%d) - ALoadDebug(__FILE__, __LINE__, ) failed!\n", int(scenario));
        return 0;
    }
    Resource* res = AObject<Resource>(g);
    MapResourceView view;
    int32 detail = 0;
    const MapCheck c = MapResourceView::Parse(res->Data(), res->Size(), &view, &detail);
    if (c != MapCheck::Ok) {
        OsLog("Map::Load(%d) - damaged map resource: %s (%d)", int(scenario), MapCheckText(c), int(detail));
        return 0;
    }
    mapResNumber_ = uint32(scenario);
    for (int32 cell = 0; cell < MAP_CELLS; ++cell) {
        tileMap_[cell] = view.Tile(cell);
        spaceMap_[cell] = view.Space(cell);
    }
    ClearSpaces();
    spaceCount_ = uint16(view.Records());
    for (uint32 k = 0; k < view.Records(); ++k) {
        const MapSpaceRecord rec = view.Record(k);
        MapSpace* s = new MapSpace(SF_MISC);
        spaceTable_[k] = s->OwnGrip();
        s->function = rec.function;
        s->x = rec.x;
        s->y = rec.y;
        s->item = rec.item;
        s->hotSpot = rec.hotSpot;
        s->randomItem = rec.random;
        s->specialLocation = rec.specialLocation;
        s->destX = rec.destX;
        s->destY = rec.destY;
        s->owner = rec.owner;
        s->maxHitPoints = rec.maxHitPoints;
        s->hitPoints = 0;
        if (s->function >= SF_ARBL_FOUND && s->function <= SF_TEMP_FOUND) s->function = SF_GEN_FOUND;
        const int32 f = s->function;
        if (f == SF_GEN_FOUND || s->maxHitPoints != 0 || s->owner == 2 || s->owner == 4 || f == SF_MINESHAFT ||
            f == SF_CAULDRON || f == SF_RANDOMIZER || f == SF_PRISONER_PIT)
            RegisterSpace(s);
    }
    return 1;
}

bool Map::GetScenarioText(ScenarioTextView* out) const {
    *out = ScenarioTextView();
    if (!mapResNumber_ || !AResMgrReady()) return false;
    const grip g = AFindRes(RES_MAP, int32(mapResNumber_), true);
    Resource* r = g ? AFindObject<Resource>(g) : nullptr;
    MapResourceView view;
    if (!r || MapResourceView::Parse(r->Data(), r->Size(), &view) != MapCheck::Ok) return false;
    *out = view.Text();
    return true;
}

void Map::RegisterSpace(MapSpace* space) {
    // A map of more spaces than the serial table holds: the rest stay
    // unnumbered and unlisted, as plain ground.
    if (!Battle().SerialFree()) {
        OsLog("Map: no serial number is left for space g%d at (%d, %d); it is left out", int(space->OwnGrip()),
              int(space->x), int(space->y));
        return;
    }
    space->SetSerial(Battle().GetNextSerialNum(SERIAL_STRUCTURE, space->OwnGrip()));
    AddToSideList(space->owner == 2 || space->owner == 4 ? space->owner : 1, space);
}

void Map::AddToSideList(int32 side, MapSpace* space) {
    if (side < 0 || side > 4) return;
    List& l = sideLists_[side];
    // A space is listed once: a camp of a player side is registered by the
    // load and found again by its ground at set-up.
    if (l.FindNode(uint32(space->OwnGrip()))) return;
    if (!l.Growable() && l.Count() >= l.Capacity()) {
        OsLog("Map: the space list of side %d is full; space g%d left out", int(side), int(space->OwnGrip()));
        return;
    }
    l.Add(uint32(space->OwnGrip()));
}

void Map::RemoveFromSideLists(MapSpace* space) {
    for (List& l : sideLists_) l.Remove(uint32(space->OwnGrip()));
}

// ---------------------------------------------------------------------------
// Space set-up

namespace {

// The hard-coded trigger rings: each space passes its cells to the next.
struct SwapRing {
    int32 scenario;
    int32 spaces[4];
};
constexpr SwapRing kSwapRings[] = {
    {9310, {4, 130, 131, 132}},
    {9312, {4, 126, 127, 128}},
    {9315, {4, 126, 127, 128}},
};

}  // namespace

void Map::SetupSpaces() {
    for (PortalCell& p : block_.portals) p = PortalCell{-1, -1};
    for (int32 y = MAP_H - 1; y >= 0; --y) {
        for (int32 x = MAP_W - 1; x >= 0; --x) {
            MapSpace* s = GetSpace(x, y);
            if (!s) continue;
            s->AddCell(x, y);
            s->x = x;
            s->y = y;
            if (s->function == SF_PORTAL && s->owner >= 0 && s->owner <= 4) block_.portals[s->owner] = PortalCell{x, y};
        }
    }

    const SwapRing* ring = nullptr;
    for (const SwapRing& r : kSwapRings)
        if (r.scenario == block_.scenarioNumber) ring = &r;
    if (ring) {
        for (int32 n : ring->spaces) {
            if (n >= spaceCount_ || !SpaceAt(n)) {
                OsLog("Map::SetupSpaces() - scenario %d has no space %d for its trigger ring", int(ring->scenario),
                      int(n));
                ring = nullptr;
                break;
            }
        }
    }

    for (int32 i = 0; i < spaceCount_; ++i) {
        MapSpace* s = SpaceAt(i);
        if (!s) continue;
        s->swapTarget = 0;
        if (ring)
            for (int k = 0; k < 4; ++k)
                if (ring->spaces[k] == i) s->swapTarget = int16(ring->spaces[(k + 1) % 4]);
        if (s->hotSpot) {
            if (block_.hotSpotCount < MAP_HOT_SPOTS_MAX)
                block_.hotSpots[block_.hotSpotCount++] = s->OwnGrip();
            else
                OsLog("Map::SetupSpaces() - more than %d hot spots; space %d left out", MAP_HOT_SPOTS_MAX, int(i));
        }
        for (uint32 c = 0; c < s->CellCount() && s->function == SF_MISC; ++c) {
            const SpaceCell cell = s->Cell(c);
            const int32 kind = GetTerrainType(cell.x, cell.y);
            int32 side = -1;
            if (kind == TK_CAMP || kind == TK_CAULDRON) {
                s->function = kind == TK_CAMP ? SF_CAMP : SF_CAULDRON;
                side = s->owner;
            } else if (kind == TK_RANDOMIZER) {
                s->function = SF_RANDOMIZER;
                side = 1;
            } else if (kind == TK_GATE) {
                s->function = SF_GATE;
            } else if (kind == TK_KEEP) {
                s->function = SF_KEEP;
            } else if (kind == TK_AQUEDUCT) {
                s->function = SF_AQUEDUCT;
            } else if ((kind >= 44 && kind <= 48) || kind == TK_FOUNDATION) {
                s->function = SF_GEN_FOUND;
            }
            if (side >= 0) {
                // A space the load registered keeps its number: a second one
                // would only be lost.
                if (!s->Serial()) {
                    if (!Battle().SerialFree()) {
                        OsLog("Map: no serial number is left for space g%d at (%d, %d); it is left out",
                              int(s->OwnGrip()), int(s->x), int(s->y));
                        continue;
                    }
                    s->SetSerial(Battle().GetNextSerialNum(SERIAL_STRUCTURE, s->OwnGrip()));
                }
                AddToSideList(side, s);
            }
        }
    }

    for (int32 side = 0; side < 5; ++side) {
        List& l = sideLists_[side];
        std::vector<grip> drop;
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) {
            MapSpace* s = AFindObject<MapSpace>(grip(n->value));
            if (!s) continue;
            if (GetSpace(s->x, s->y) != s) {
                drop.push_back(grip(n->value));
                continue;
            }
            s->hitPoints = s->IsFoundation() ? 0 : s->maxHitPoints;
            s->ClearDefenders();
        }
        for (grip g : drop) l.Remove(uint32(g));
    }
}

// ---------------------------------------------------------------------------
// Start buildings

void Map::AssignStartFoundations() {
    std::vector<grip> for2, for4;
    for (int32 side = 0; side < 5; ++side) {
        List& l = sideLists_[side];
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) {
            MapSpace* s = AFindObject<MapSpace>(grip(n->value));
            if (!s || s->function != SF_GEN_FOUND) continue;
            if (side != 4) for2.push_back(s->OwnGrip());
            if (side != 2) for4.push_back(s->OwnGrip());
        }
    }
    if (gGlobals.gameMode == GM_LINK) {
        PlaceStartBuildings(2, for2, 1, 1);
        PlaceStartBuildings(4, for4, 1, 1);
    } else {
        const int32 n = PlaceStartBuildings(4, for4, 1, int32(for4.size()));
        if (n > 1) PlaceStartBuildings(2, for2, 0, n - 1);
    }
}

int32 Map::PlaceStartBuildings(int32 side, std::vector<grip>& candidates, int32 forced, int32 most) {
    const int32 level = gGlobals.level;
    const int32 t = ((level * 100 / 15) * 60) / 100;
    const int32 threshold = side == 2 ? 90 - t : 30 + t;
    const bool link = gGlobals.gameMode == GM_LINK;
    int32 placed = 0;
    for (grip g : candidates) {
        if (placed >= most) break;
        MapSpace* s = AFindObject<MapSpace>(g);
        if (!s || s->function != SF_GEN_FOUND || s->CellCount() == 0) continue;
        const int32 tile = GetTile(s->x, s->y);
        int32 j = FindSwapSeries(tile);
        if (j < 0) continue;
        int32 l = -1;
        if (link && side == 4) {
            List& own = sideLists_[2];
            for (ListNode* n = own.FirstNode(); n && l < 0; n = own.NextNode()) {
                MapSpace* p = AFindObject<MapSpace>(grip(n->value));
                if (!p) continue;
                if (p->function >= 1 && p->function <= 5) l = p->function;
                else if (p->function == SF_RANDOMIZER) l = 3;
            }
            if (l < 0) continue;
        } else if (placed < forced) {
            const int32* series = block_.swapSeries[j];
            if (!series[1] && !series[2] && !series[3] && !series[4] && !series[5]) {
                OsLog("Map::PlaceStartBuildings() - swap series %d has no building; foundation g%d skipped", int(j),
                      int(g));
                continue;
            }
            do {
                l = ARandom(5) + 1;
            } while (series[l] == 0);
        } else {
            while (j >= 0) {
                const int32 r = ARandom(100);
                if (r < 20)
                    ARandom(3);
                else if (r < threshold)
                    ARandom(5);
                l = ARandom(10);
                if (l == 0) {
                    j = FindSwapSeries(tile, j + 1);
                    continue;
                }
                if (block_.swapSeries[j][l] != 0) break;
            }
            if (j < 0) continue;
        }
        if (l >= 6 && l <= 8 && side == 4 && s->owner == 0) continue;
        const int32 cells = int32(s->CellCount());
        switch (l) {
            case 1: case 2: case 3: case 4: case 5:
                s->function = l;
                s->maxHitPoints = s->hitPoints = HitPointsPerCell(l) * cells;
                RemoveFromSideLists(s);
                s->owner = side;
                AddToSideList(side, s);
                ++placed;
                break;
            case 6:
                s->function = SF_MISC;
                s->maxHitPoints = s->hitPoints = 0;
                RemoveFromSideLists(s);
                for (int32 k = 0; k < cells; ++k) {
                    const SpaceCell c = s->Cell(uint32(k));
                    spaceMap_[c.y * MAP_W + c.x] = 0;
                }
                break;
            case 7:
            case 8:
                s->function = l == 7 ? SF_MISC : SF_HOME;
                s->maxHitPoints = s->hitPoints = 40 * cells;
                RemoveFromSideLists(s);
                s->owner = 1;
                AddToSideList(1, s);
                break;
            case 9:
                s->maxHitPoints *= cells;
                s->owner = side;
                break;
            default: continue;
        }
        for (int32 k = 0; k < cells; ++k) {
            const SpaceCell c = s->Cell(uint32(k));
            SetTile(block_.swapSeries[j][l] + k, c.x, c.y);
        }
    }
    return placed;
}

void Map::ReleaseFoundations() {
    for (int32 side = 0; side < 5; ++side) {
        List& l = sideLists_[side];
        std::vector<MapSpace*> found;
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) {
            MapSpace* s = AFindObject<MapSpace>(grip(n->value));
            if (s && s->function == SF_GEN_FOUND) found.push_back(s);
        }
        for (MapSpace* s : found) {
            if (side != 1) {
                l.Remove(uint32(s->OwnGrip()));
                AddToSideList(1, s);
            }
            s->owner = 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Grid queries

MapSpace* Map::SpaceAt(int32 i) const {
    if (i < 0 || i >= MAP_SPACES_MAX || !spaceTable_[i]) return nullptr;
    return AFindObject<MapSpace>(spaceTable_[i]);
}

int32 Map::IndexOf(const MapSpace* space) const {
    if (!space) return -1;
    const grip g = space->OwnGrip();
    for (int32 i = 0; i < spaceCount_ && i < MAP_SPACES_MAX; ++i)
        if (spaceTable_[i] == g) return i;
    return -1;
}

int32 Map::GetSpaceNumber(int32 x, int32 y) const { return OnMap(x, y) ? spaceMap_[y * MAP_W + x] : 0; }

void Map::SetSpaceNumber(int32 x, int32 y, int32 number) {
    if (OnMap(x, y)) spaceMap_[y * MAP_W + x] = int16(number);
}

MapSpace* Map::GetSpace(int32 x, int32 y) const {
    const int32 v = GetSpaceNumber(x, y);
    return v > 0 ? SpaceAt(v) : nullptr;
}

int32 Map::GetTile(int32 x, int32 y) const {
    if (!OnMap(x, y)) return 0;
    const int32 t = tileMap_[y * MAP_W + x];
    return Terrain().ValidTile(t) ? t : 0;
}

uint8 Map::GetTerrainType(int32 x, int32 y) const {
    if (!OnMap(x, y)) return 0;
    return Terrain().TileKind(tileMap_[y * MAP_W + x]);
}

namespace {
// The kinds of the last map's cells, with the tiles and the terrain set they
// were read from: every path request of a crowded battle asks for all of
// them, and the tiles seldom change between two requests.
struct KindsCache {
    const Map* map = nullptr;
    const uint8* firstTile = nullptr;
    uint32 tiles = 0;
    int16 tileMap[MAP_CELLS];
    uint8 kinds[MAP_CELLS];
};
KindsCache gKindsCache;
}  // namespace

void Map::GetTerrainTypes(uint8* out) const {
    const TerrainView t = Terrain();
    KindsCache& c = gKindsCache;
    const uint8* first = t.Tiles() > 0 ? t.TileRecord(0) : nullptr;
    if (c.map != this || c.firstTile != first || c.tiles != t.Tiles() ||
        std::memcmp(c.tileMap, tileMap_, sizeof c.tileMap) != 0) {
        for (int32 i = 0; i < MAP_CELLS; ++i) c.kinds[i] = t.TileKind(tileMap_[i]);
        std::memcpy(c.tileMap, tileMap_, sizeof c.tileMap);
        c.map = this;
        c.firstTile = first;
        c.tiles = t.Tiles();
    }
    std::memcpy(out, c.kinds, sizeof c.kinds);
}

const uint8* Map::GetTileRecord(int32 x, int32 y) const {
    if (!OnMap(x, y)) return nullptr;
    return Terrain().TileRecord(tileMap_[y * MAP_W + x]);
}

const uint8* Map::GetTerrainRecord(int32 x, int32 y) const {
    const TerrainView t = Terrain();
    if (!OnMap(x, y) || !t.ValidTile(tileMap_[y * MAP_W + x])) return t.KindRecord(0);
    const uint8 kind = t.TileKind(tileMap_[y * MAP_W + x]);
    return t.KindRecord(kind < t.Kinds() ? kind : 0);
}

int32 Map::GetTerrainValue(int32 x, int32 y, size_t offset) const {
    return offset + 4 <= TERRAIN_KIND_BYTES ? ReadI32(GetTerrainRecord(x, y) + offset) : 0;
}

int32 Map::GetCellMapColor(int32 x, int32 y) const {
    if (!OnMap(x, y)) return 0;
    const int32 colour = GetTerrainValue(x, y, TK_MAP_COLOUR);
    if (colour < 192 || colour > 199) return colour;
    const MapSpace* s = GetSpace(x, y);
    if (!s) return colour;
    const grip table = Battle().SideColourTable(s->owner);
    if (!table || gMemMgr->GripState(table) != 3 || AGetGripSize(table) < 8) return colour;
    return static_cast<const uint8*>(ADeref(table))[colour - 192];
}

MapSpace* Map::FindSpaceByFunc(int32 code, int32 owner) const {
    for (int32 i = 0; i < spaceCount_; ++i)
        if (MapSpace* s = SpaceAt(i); s && s->function == code && s->owner == owner) return s;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Searches

namespace {

constexpr int32 kDir[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

// The one ring walk of the program.
struct RingState {
    int32 start = 1, dir = 1, sideLength = 0, step = 0;
};
RingState gRing;

}  // namespace

bool Map::NextRingCell(int32 x, int32 y, int32 radius, int32* outX, int32* outY, bool first) {
    if (first) {
        if (radius == 0) {
            *outX = x;
            *outY = y;
            return true;
        }
        gRing.start = 2 * ARandom(4) + 1;
        gRing.dir = gRing.start;
        gRing.sideLength = 2 * radius;
        gRing.step = 0;
    } else if (radius == 0) {
        return false;
    }
    if (gRing.step >= gRing.sideLength) {
        gRing.dir = (gRing.dir + 2) % 8;
        if (gRing.dir == gRing.start) return false;
        gRing.step = 0;
    }
    const int32* corner = kDir[(gRing.dir + 5) % 8];
    const int32* along = kDir[gRing.dir];
    const int32 cx = x + radius * corner[0] + gRing.step * along[0];
    const int32 cy = y + radius * corner[1] + gRing.step * along[1];
    ++gRing.step;
    *outX = std::clamp(cx, 0, MAP_W - 1);
    *outY = std::clamp(cy, 0, MAP_H - 1);
    return true;
}

bool Map::RandomOpenCell(int32* outX, int32* outY) const {
    const TerrainView t = Terrain();
    int32 x = ARandom(MAP_W);
    int32 y = ARandom(MAP_H);
    for (int32 probe = 0; probe < MAP_CELLS; ++probe) {
        const int32 tile = tileMap_[y * MAP_W + x];
        if (t.ValidTile(tile)) {
            const int32 k = t.TileKind(tile);
            if (k == 4 || k == 17 || k == 38 || k == 39 || k == 40 || k == 42 ||
                (k == TK_KEEP && block_.scenarioNumber == 9290)) {
                *outX = x;
                *outY = y;
                return true;
            }
        }
        if (++x == MAP_W) {
            x = 0;
            if (++y == MAP_H) y = 0;
        }
    }
    return false;
}

bool Map::FindNearestTerrain(int32 x, int32 y, int32* outX, int32* outY, int32 kindA, int32 kindB) const {
    const TerrainView t = Terrain();
    int32 best = 999;
    bool found = false;
    for (int32 cy = 0; cy < MAP_H; ++cy) {
        for (int32 cx = 0; cx < MAP_W; ++cx) {
            const int32 k = t.TileKind(tileMap_[cy * MAP_W + cx]);
            if (!t.ValidTile(tileMap_[cy * MAP_W + cx]) || (k != kindA && k != kindB)) continue;
            const int32 d = std::max(std::abs(x - cx), std::abs(y - cy));
            if (d < best) {
                best = d;
                *outX = cx;
                *outY = cy;
                found = true;
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// Rules

bool Map::IsUnitTypeAllowed(int32 unitType, int32 side) const {
    int32 L = 999;
    if (Battle().SideController(side) == SIDE_COMPUTER && gGlobals.gameMode == GM_LEGEND) L = gGlobals.level + 1;
    const int32 n = block_.scenarioNumber;
    switch (unitType) {
        case 0: return false;
        case 2: case 3: case 13: case 17: case 21: case 23: case 24: case 25: case 26: case 29:
            return side != 2 && side != 4;
        case 6: case 11: case 16:
            if (n == 9352 || n == 9372 || n == 9392) return true;
            if (n == 9355 || n == 9375 || n == 9395) return side == 2;
            if (n == 9350 || n == 9370 || n == 9390) return side == 4;
            return false;
        case 9: case 12: case 14: case 20: return L > 5;
        case 7: case 8: case 10: case 22: return L > 2;
        case 18: case 30: case 31: return L > 8;
        default: return true;
    }
}

bool Map::IsFlammable(int32 x, int32 y) const {
    if (!OnMap(x, y)) return true;
    const TerrainView t = Terrain();
    const int32 tile = tileMap_[y * MAP_W + x];
    if (!t.ValidTile(tile)) return true;
    switch (t.TileKind(tile)) {
        case 0: return true;
        case 2: case 3: case 7: case 8: case 12: case 14: case 15: case 16: case 18: case 49: case 83: return false;
        case 1: case 4: case 17: return block_.scenarioNumber % 9170 > 9;
        default: return true;
    }
}

int32 Map::FuncNameToCode(char* name) {
    for (char* p = name; *p; ++p)
        if (*p == '_') *p = ' ';
    for (int32 code = 0; code < SF_ANY; ++code)
        if (std::strcmp(name, kSpaceFunctionNames[code]) == 0) return code;
    return SF_ANY;
}

int32 Map::TerrainNameToIndex(const char* name) const {
    // Both sides upper-cased; names longer than a kind's name match nothing.
    auto upper = [](const char* text, char* out, size_t room) {
        size_t n = 0;
        for (; text[n] && n + 1 < room; ++n) out[n] = char(std::toupper(uint8(text[n])));
        out[n] = 0;
        return text[n] == 0;
    };
    char wanted[TERRAIN_NAME_BYTES + 1], kind[TERRAIN_NAME_BYTES + 1];
    if (!upper(name, wanted, sizeof wanted)) return 0;
    if (std::strcmp(wanted, "ANY") == 0 || std::strcmp(wanted, "ALL") == 0) return TERRAIN_ANY;
    const TerrainView t = Terrain();
    for (uint32 k = 0; k < t.Kinds(); ++k) {
        upper(t.KindName(int32(k)), kind, sizeof kind);
        if (std::strcmp(wanted, kind) == 0) return int32(k);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Walls, appended spaces, swap series

int32 Map::WallTile(int mask) const {
    const int32 t = Terrain().FirstTileOfKind(WallKindOfMask(mask));
    return t < 0 ? 0 : t;
}

void Map::UpdateSpaceTiles(MapSpace* space) {
    const int32 index = IndexOf(space);
    if (index <= 0) return;
    auto same = [&](int32 x, int32 y) { return OnMap(x, y) && spaceMap_[y * MAP_W + x] == index; };
    for (uint32 i = 0; i < space->CellCount(); ++i) {
        const SpaceCell c = space->Cell(i);
        if (!IsWallKind(GetTerrainType(c.x, c.y))) space->SetSavedTile(i, GetTile(c.x, c.y));
        const int mask = (same(c.x - 1, c.y) ? 8 : 0) | (same(c.x, c.y - 1) ? 4 : 0) | (same(c.x + 1, c.y) ? 2 : 0) |
                         (same(c.x, c.y + 1) ? 1 : 0);
        SetTile(WallTile(mask), c.x, c.y);
        Battle().RedrawCell(c.x, c.y);
    }
}

int32 Map::AppendSpace(MapSpace* space) {
    // Number 0 means "no space" in the space map: it is never given out.
    const int32 index = std::max<int32>(spaceCount_, 1);
    if (index >= MAP_SPACES_MAX) {
        OsLog("Map::AppendSpace() - the space table is full (%d spaces)", MAP_SPACES_MAX);
        return 0;
    }
    spaceTable_[index] = space->OwnGrip();
    spaceCount_ = uint16(index + 1);
    for (uint32 i = 0; i < space->CellCount(); ++i) {
        const SpaceCell c = space->Cell(i);
        spaceMap_[c.y * MAP_W + c.x] = int16(index);
    }
    return index;
}

bool Map::AddSwapSeries(const int32* values, int count) {
    if (block_.seriesCount >= SWAP_SERIES_MAX) {
        OsLog("Map: more than %d swap series; the series of tile %d is left out", SWAP_SERIES_MAX,
              int(count > 0 ? values[0] : 0));
        return false;
    }
    int32* series = block_.swapSeries[block_.seriesCount++];
    std::fill(series, series + SWAP_SERIES_ENTRIES, 0);
    for (int i = 0; i < count && i < 10; ++i) series[i] = values[i];
    return true;
}

int32 Map::FindSwapSeries(int32 tile, int32 from) const {
    for (int32 j = std::max(from, 0); j < block_.seriesCount && j < SWAP_SERIES_MAX; ++j)
        if (block_.swapSeries[j][0] == tile) return j;
    return -1;
}

bool IsCellFogged(int32 x, int32 y) { return Battle().IsCellFogged(x, y); }
