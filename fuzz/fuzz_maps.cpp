// The two readers of the battle's ground: the scenario map resource and the
// terrain set. The first byte chooses the reader (even: map resource, odd:
// terrain set), the rest is the resource's data. A resource is either
// refused, or every record, line, tile and kind that the reader hands out
// lies inside its bytes and within the limits the map relies on.
//
// Seeds: the builder's own scenario maps and terrain sets (written into the
// fuzz build's fuzz-seeds/fuzz_maps by vrh-fuzz-seeds).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MAPS.HPP"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void MapResource(const std::vector<uint8>& bytes) {
    MapResourceView view;
    int32 detail = 0;
    if (MapResourceView::Parse(bytes.data(), bytes.size(), &view, &detail) != MapCheck::Ok) return;
    Check(view.Records() <= uint32(MAP_SPACES_MAX));
    Check(bytes.size() == MAP_RECORDS_AT + view.Records() * MAP_RECORD_BYTES);
    const ScenarioTextView& text = view.Text();
    Check(text.LineCount() >= 0 && text.LineCount() <= SCENARIO_LINES);
    for (int32 i = 0; i < text.LineCount(); ++i) Check(std::strlen(text.Line(i)) < SCENARIO_LINE_BYTES);
    int32 cells[MAP_SPACES_MAX] = {};
    for (int32 c = 0; c < MAP_CELLS; ++c) {
        const int16 s = view.Space(c);
        Check(s >= 0 && (s == 0 || uint32(s) < view.Records()));
        Check(++cells[s] <= SPACE_CELLS_MAX || s == 0);
        (void)view.Tile(c);
    }
    int32 hot = 0;
    for (uint32 k = 0; k < view.Records(); ++k) {
        const MapSpaceRecord r = view.Record(k);
        Check(r.owner >= 0 && r.owner <= 4);
        hot += r.hotSpot != 0;
    }
    Check(hot <= MAP_HOT_SPOTS_MAX);
}

void TerrainSet(const std::vector<uint8>& bytes) {
    TerrainView view;
    uint32 detail = 0;
    if (TerrainView::Parse(bytes.data(), bytes.size(), &view, &detail) != TerrainCheck::Ok) {
        Check(!view.Valid());
        return;
    }
    Check(view.Kinds() <= TERRAIN_KINDS_ROOM);
    for (int32 k = -1; k <= int32(TERRAIN_KINDS_ROOM); ++k) {
        const uint8* r = view.KindRecord(k);
        for (size_t off : {TK_MOVE, TK_ATTACK, TK_DEFENCE, TK_MAP_COLOUR, TK_EFFECT, TK_PORTRAIT})
            (void)view.KindValue(k, off);
        if (k >= 0 && uint32(k) < view.Kinds()) {
            Check(r >= bytes.data() && r + TERRAIN_KIND_BYTES <= bytes.data() + bytes.size());
            Check(std::strlen(view.KindName(k)) < TERRAIN_NAME_BYTES);
        }
    }
    for (int32 t = -1; t <= int32(view.Tiles()); ++t) {
        const uint8* r = view.TileRecord(t);
        Check((r != nullptr) == view.ValidTile(t));
        if (r) Check(r >= bytes.data() && r + TERRAIN_TILE_BYTES <= bytes.data() + bytes.size());
        const int32 s = view.Successor(t);
        Check(s == -1 || view.ValidTile(s));
        (void)view.TileKind(t);
    }
    for (int32 k = 0; k < TERRAIN_KINDS; ++k) {
        const int32 t = view.FirstTileOfKind(k);
        Check(t == -1 || (view.ValidTile(t) && view.TileKind(t) == k));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The resource in a buffer of exactly its bytes, so a read past it is seen.
    const std::vector<uint8> bytes(data + 1, data + size);
    if (data[0] % 2 == 0)
        MapResource(bytes);
    else
        TerrainSet(bytes);
    return 0;
}
