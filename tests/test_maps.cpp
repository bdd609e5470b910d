// The terrain map on the builder's scenarios: what Map::Load and
// Map::SetupSpaces make of each map, predicted from the map's description;
// the features every sample battlefield has; the readers refusing damaged
// map resources and terrain sets; and the grid questions and rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MAPS.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"
#include "os_linux.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// ---------------------------------------------------------------------------
// What the map should hold, worked out from the builder's description alone.

struct Expected {
    // A space as the loaded map should report it. A serial of 0 means that the space has none; x
    // and y come from the record until the space turns out to have cells, which then decide.
    int32 code = 0, owner = 0, serial = 0, hitPoints = 0, x = 0, y = 0;
    std::vector<std::pair<int, int>> cells;
};

struct Prediction {
    std::vector<Expected> spaces;
    // Indexed by side 0 to 4. The order within a list matters, as the test compares it element by
    // element with the map's own list.
    std::vector<int> sideLists[5];  // space numbers
    std::vector<int> hotSpots;
    PortalCell portals[5];
};

// Works in three passes, and their order fixes the serials. The records give code, owner and the
// first serials; the grid gives each space its cells; then the terrain under a space without a
// code may give it one, with a serial after all those of the records. With three registered
// records, the first space registered by its terrain gets serial 4. Empty spaces leave the lists
// last.
Prediction Predict(const mkdata::ScenarioMap& m) {
    Prediction p;
    // An x of -1 stands for a side without a portal, and the search below relies on it to keep the
    // first one found.
    for (PortalCell& c : p.portals) c = PortalCell{-1, -1};
    int32 serial = 0;
    // Only sides 2 and 4 have a list of their own here; owners 0, 1 and 3 share list 1.
    auto listOf = [](int32 owner) { return owner == 2 || owner == 4 ? owner : 1; };
    for (size_t k = 0; k < m.records.size(); ++k) {
        const mkdata::SpaceRecord& r = m.records[k];
        Expected e;
        // Functions 11 to 15 all become the foundation code 25, so a record with function 13 is
        // predicted as 25. The tests on e.code below see the folded value, not the record's.
        e.code = r.function >= 11 && r.function <= 15 ? 25 : r.function;
        e.owner = r.owner;
        e.x = r.x;
        e.y = r.y;
        // A foundation, a space with hit points, one owned by side 2 or 4, or one of the codes 7,
        // 20, 24 and 27 gets a serial and a place in a list. Other spaces get these only if their
        // terrain asks for it in the last pass.
        const bool registered = e.code == 25 || r.maxHitPoints != 0 || r.owner == 2 || r.owner == 4 || e.code == 7 ||
                                e.code == 20 || e.code == 24 || e.code == 27;
        if (registered) {
            e.serial = ++serial;
            p.sideLists[listOf(r.owner)].push_back(int(k));
        }
        p.spaces.push_back(e);
    }
    // Number 0 in the grid means no space, so record 0 never receives cells. The scan goes row by
    // row, which makes cells[0] the leftmost cell of the topmost row; the position and the portal
    // below depend on that order.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x)
            if (int v = m.SpaceAt(x, y)) p.spaces[size_t(v)].cells.push_back({x, y});
    for (size_t k = 0; k < p.spaces.size(); ++k) {
        Expected& e = p.spaces[k];
        // The first cell overrides the position written in the record. Only a space without cells
        // keeps the record's x and y.
        if (!e.cells.empty()) {
            e.x = e.cells[0].first;
            e.y = e.cells[0].second;
        }
        // Of several portals of one side the one with the lowest space number wins, and a portal
        // without cells doesn't count.
        if (e.code == 8 && !e.cells.empty() && p.portals[e.owner].x < 0) p.portals[e.owner] = PortalCell{e.x, e.y};
        if (m.records[k].hotSpot) p.hotSpots.push_back(int(k));
        for (const auto& [cx, cy] : e.cells) {
            // Tested again for each cell, so a code from the record is never replaced, and the
            // first cell with a telling tile settles the rest. With plain ground in the first cell
            // and kind 34 in the second, the code becomes 18 and the third cell isn't looked at.
            if (e.code != 0) break;
            const int kind = mkdata::TerrainTileKind(m.TileAt(cx, cy));
            int side = -1;
            // Kinds 32, 49 and 78 set a side and so also register the space. The kinds in the
            // later branches only give a code and leave side at -1, without a serial or a list
            // entry.
            if (kind == 32 || kind == 49) {
                e.code = kind == 32 ? 19 : 20;
                side = e.owner;
            } else if (kind == 78) {
                e.code = 24;
                // Side 1 whatever the owner, unlike kinds 32 and 49, which go by the owner.
                side = 1;
            } else if (kind == 34) {
                e.code = 18;
            } else if (kind == 35) {
                e.code = 16;
            } else if (kind == 51) {
                e.code = 17;
            } else if ((kind >= 44 && kind <= 48) || kind == 80) {
                e.code = 25;
            }
            if (side >= 0) {
                // A space registered from its record keeps the serial it has; a second one would
                // shift the numbers of all that follow.
                if (!e.serial) e.serial = ++serial;
                // Here the side picks the list directly, not through listOf, so a space of owner 0
                // on kind 32 goes into list 0. The search keeps a space of side 2 or 4, listed
                // already in the first pass, from being entered twice.
                auto& list = p.sideLists[side];
                if (std::find(list.begin(), list.end(), int(k)) == list.end()) list.push_back(int(k));
            }
        }
    }
    for (auto& list : p.sideLists) {
        // A space without cells leaves its list but keeps its serial, so the numbers of the others
        // stay as they were given.
        std::erase_if(list, [&](int k) { return p.spaces[size_t(k)].cells.empty(); });
        for (int k : list) {
            Expected& e = p.spaces[size_t(k)];
            // Hit points are filled in only for spaces still listed, and a foundation has 0 even
            // if its record says otherwise. Spaces in no list keep the 0 they started with.
            e.hitPoints = e.code == 25 ? 0 : m.records[size_t(k)].maxHitPoints;
        }
    }
    return p;
}

// Turns a side's list of grips into space numbers, so that it can be compared with the prediction.
// The list itself keeps the place of the walk between FirstNode and NextNode, so the loop must not
// start another walk over the same list.
std::vector<int> ListedSpaces(Map& map, int side) {
    std::vector<int> out;
    List& l = map.SideList(side);
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) out.push_back(map.IndexOf(AObject<MapSpace>(grip(n->value))));
    return out;
}

// The parameter is the scenario number; both tests of this suite run once for each number the
// builder knows.
class BuiltMaps : public testing::TestWithParam<int32> {};

// Compares the loaded map with Predict's answer, which never looks at the map itself. An intended
// change to how spaces are set up therefore has to be made in Predict as well.
TEST_P(BuiltMaps, LoadAndSetUpGiveWhatTheDescriptionPredicts) {
    BattleParts parts;
    const int32 number = GetParam();
    const mkdata::ScenarioMap m = mkdata::MakeScenarioMap(number);
    const Prediction want = Predict(m);
    ASSERT_TRUE(parts.Load(number));
    Map& map = parts.map();

    // Fatal on a mismatch, since the loops below use the same numbers to index both the map's
    // spaces and the predicted ones.
    ASSERT_EQ(map.SpaceCount(), int32(m.records.size()));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(map.GetTile(x, y), m.TileAt(x, y)) << "tile at " << x << "," << y;
            ASSERT_EQ(map.GetSpaceNumber(x, y), m.SpaceAt(x, y)) << "space at " << x << "," << y;
        }
    for (size_t k = 0; k < want.spaces.size(); ++k) {
        SCOPED_TRACE("space " + std::to_string(k));
        const Expected& e = want.spaces[k];
        MapSpace* s = map.SpaceAt(int32(k));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->function, e.code);
        EXPECT_EQ(s->owner, e.owner);
        EXPECT_EQ(s->Serial(), e.serial);
        EXPECT_EQ(s->x, e.x);
        EXPECT_EQ(s->y, e.y);
        EXPECT_EQ(s->hitPoints, e.hitPoints);
        // The counts must agree before the cells are compared, as the loop runs to the map's count
        // but indexes the predicted cells.
        ASSERT_EQ(s->CellCount(), e.cells.size());
        for (uint32 i = 0; i < s->CellCount(); ++i) {
            EXPECT_EQ(s->Cell(i).x, e.cells[i].first);
            EXPECT_EQ(s->Cell(i).y, e.cells[i].second);
        }
        // The serial must lead back to this very object, and as a structure. Serial 0 means none
        // and isn't looked up.
        if (e.serial) {
            int32 kind = 0;
            EXPECT_EQ(parts.serials().DerefSerial(e.serial, &kind), s);
            EXPECT_EQ(kind, SERIAL_STRUCTURE);
        }
    }
    for (int side = 0; side < 5; ++side) {
        EXPECT_EQ(ListedSpaces(map, side), want.sideLists[side]) << "side " << side;
        EXPECT_EQ(map.Portal(side).x, want.portals[side].x) << "portal of side " << side;
        EXPECT_EQ(map.Portal(side).y, want.portals[side].y) << "portal of side " << side;
    }
    ASSERT_EQ(map.HotSpotCount(), int32(want.hotSpots.size()));
    for (size_t i = 0; i < want.hotSpots.size(); ++i)
        EXPECT_EQ(map.HotSpot(int32(i)), map.SpaceGripAt(want.hotSpots[i])) << "hot spot " << i;
    // True only for scenario numbers that end in 2; 9430, for instance, gives false.
    EXPECT_EQ(map.SecondDigit(), number % 10 == 2);
    EXPECT_EQ(gGlobals.gameMode, number == 9430 ? GM_TUTORIAL : GM_NONE);

    ScenarioTextView text;
    ASSERT_TRUE(map.GetScenarioText(&text));
    ASSERT_EQ(text.LineCount(), m.text.LineCount());
    for (int i = 0; i < text.LineCount(); ++i) EXPECT_STREQ(text.Line(i), m.text.LineAt(i).c_str());
}

// Every sample map is a battlefield with all its parts in working order.
TEST_P(BuiltMaps, HoldEveryFeatureOfABattlefield) {
    BattleParts parts;
    const int32 number = GetParam();
    ASSERT_TRUE(parts.Load(number));
    Map& map = parts.map();
    const TerrainView terrain = map.Terrain();
    ASSERT_TRUE(terrain.Valid());

    // "#SWAPSERIES" as the scenario reader will add it.
    ScenarioTextView text;
    ASSERT_TRUE(map.GetScenarioText(&text));
    for (int i = 0; i < text.LineCount(); ++i) {
        // 11 is the length of "#SWAPSERIES", so the numbers are read from text.Line(i) + 11 on.
        if (std::strncmp(text.Line(i), "#SWAPSERIES", 11) != 0) continue;
        std::vector<int32> v;
        for (const char* p = text.Line(i) + 11; *p;) {
            char* end = nullptr;
            v.push_back(int32(std::strtol(p, &end, 10)));
            // When strtol finds no number it leaves end at p. Without this test p would not move
            // and the loop would never end.
            if (end == p) break;
            p = end;
        }
        ASSERT_TRUE(map.AddSwapSeries(v.data(), int(v.size())));
    }
    ASSERT_GE(map.SeriesCount(), 1);

    // Collected from space 1 on, because number 0 in the grid means no space.
    std::set<int32> codes;
    for (int32 i = 1; i < map.SpaceCount(); ++i) {
        MapSpace* s = map.SpaceAt(i);
        codes.insert(s->function);
        if (s->IsFoundation()) {
            SCOPED_TRACE("foundation " + std::to_string(i));
            // The tile under the foundation's first cell is what selects its series, so a series
            // must exist for that tile. Its index is checked before it is used below.
            const int32 j = map.FindSwapSeries(map.GetTile(s->x, s->y));
            ASSERT_GE(j, 0);
            for (int kind = 1; kind <= 9; ++kind) {
                const int32 first = map.SwapSeries(j)[kind];
                ASSERT_GT(first, 0);
                // An entry is the first of a run of tiles, one for each cell. With 9 cells and a
                // first tile of 100 the run is 100 to 108, so the terrain set needs at least 109
                // tiles.
                ASSERT_LE(first + int32(s->CellCount()), int32(terrain.Tiles()));
                // Only the first five runs have to start on a structure tile; for 6 to 9 it is
                // enough that the run lies within the set.
                if (kind <= 5) {
                    EXPECT_EQ(terrain.TileKind(first), TK_STRUCTURE);
                }
            }
        }
        if (s->function == SF_MINESHAFT || s->function == SF_TRIPSW || s->function == SF_PRESSUREPL) {
            SCOPED_TRACE("trigger " + std::to_string(i));
            ASSERT_TRUE(OnMap(s->destX, s->destY));
            // A mineshaft only needs a destination on the map. The other two triggers must point
            // at a space, and every cell of it needs a successor tile to change into.
            if (s->function != SF_MINESHAFT) {
                MapSpace* cluster = map.GetSpace(s->destX, s->destY);
                ASSERT_NE(cluster, nullptr);
                for (uint32 c = 0; c < cluster->CellCount(); ++c) {
                    const int32 tile = map.GetTile(cluster->Cell(c).x, cluster->Cell(c).y);
                    EXPECT_GT(terrain.Successor(tile), 0) << "a cluster cell that cannot change";
                }
            }
        }
    }
    // The builders' ground (9117) has no randomizer, so that a type without
    // its building can only be made after raising one on a foundation.
    const bool randomizer = number != 9117;
    for (int32 code : {1, 2, 3, 4, 5, 7, 8, 10, 16, 18, 19, 20, 21, 22, 24, 25})
        if (code != SF_RANDOMIZER || randomizer) {
            EXPECT_TRUE(codes.count(code)) << "no space of code " << code;
        }
    // A set counts 0 or 1, so this also checks that 9117 really has no randomizer, which the loop
    // above merely skips.
    EXPECT_EQ(codes.count(SF_RANDOMIZER), randomizer ? 1u : 0u);
    // In the tutorial (9430) the enemy has lost its portal to the wild side.
    EXPECT_GE(map.Portal(2).x, 0);
    if (number == 9430) {
        // -1 is the value of a side without a portal, as in Predict.
        EXPECT_EQ(map.Portal(4).x, -1);
        EXPECT_GE(map.Portal(1).x, 0);
    } else {
        EXPECT_GE(map.Portal(4).x, 0);
    }

    // The tutorial's land has no ground that hurts a walker: its hurt wolf
    // roams it until the cleric comes.
    std::set<int> kinds;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 32; ++x) kinds.insert(map.GetTerrainType(x, y));
    const std::set<int> hurting = {1, 2, 3, 58};
    // Kinds 1, 2, 3 and 58 must be absent from 9430 and present in the other scenarios; the
    // randomizer's kind is excused only in 9117.
    for (int kind : {1, 2, 3, 4, 8, 12, 13, 15, 16, 41, 49, 56, 57, 58, 76, 77, 78, 80, 83})
        if (number == 9430 && hurting.count(kind)) {
            EXPECT_FALSE(kinds.count(kind)) << "terrain of kind " << kind << " in the tutorial";
        } else if (kind != TK_RANDOMIZER || randomizer) {
            EXPECT_TRUE(kinds.count(kind)) << "no terrain of kind " << kind;
        }
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [](int k) { return IsWallKind(k); }));
    int starts = 0;
    for (int32 i = 1; i < map.SpaceCount(); ++i) starts += map.SpaceAt(i)->specialLocation;
    EXPECT_GE(starts, 4);
    EXPECT_EQ(terrain.TileKind(terrain.FirstTileOfKind(TK_FOG)), TK_FOG);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BuiltMaps, testing::ValuesIn(mkdata::ScenarioNumbers()));

TEST(BuiltTerrain, EveryKindHasItsOwnPictureAndEveryMaskItsWall) {
    BattleParts parts;
    ASSERT_TRUE(parts.Load(9110));
    const TerrainView t = parts.map().Terrain();
    ASSERT_EQ(t.Kinds(), uint32(TERRAIN_KINDS));
    // Equal pictures fall together in the set, so its size reaches TERRAIN_KINDS only if no two
    // kinds look the same.
    std::set<std::vector<uint8>> pictures;
    for (int kind = 0; kind < TERRAIN_KINDS; ++kind) {
        const int32 tile = t.FirstTileOfKind(kind);
        ASSERT_GE(tile, 0) << "kind " << kind;
        const uint8* r = t.TileRecord(tile);
        // The bytes before the picture are left out. They hold values such as the successor, and a
        // difference there would hide two kinds with the same picture.
        pictures.insert(std::vector<uint8>(r + TILE_PICTURE_AT, r + TERRAIN_TILE_BYTES));
    }
    EXPECT_EQ(pictures.size(), size_t(TERRAIN_KINDS));
    // A mask has four bits, one for each neighbour, which gives the 16 values tried here.
    for (int mask = 0; mask < 16; ++mask) EXPECT_EQ(t.TileKind(parts.map().WallTile(mask)), WallKindOfMask(mask));
}

// ---------------------------------------------------------------------------
// Damaged map resources and terrain sets

std::vector<uint8> GoodMapBytes() { return mkdata::MapResourceBytes(mkdata::MakeScenarioMap(9110)); }

// Writes the low byte first: 501 becomes F5 01 00 00. The change to uint32 gives a negative value
// its two's complement bytes, so -1 becomes four times FF.
void PutI32(std::vector<uint8>& b, size_t at, int32 v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8(uint32(v) >> (8 * i));
}
void PutI16(std::vector<uint8>& b, size_t at, int16 v) {
    b[at] = uint8(v);
    b[at + 1] = uint8(uint16(v) >> 8);
}

// One way to spoil a good map resource and the reason Parse must give for it. The name also
// becomes part of the test's name, so it has to differ from the others after its other characters
// are turned into underscores.
struct MapDamage {
    const char* name;
    std::function<void(std::vector<uint8>&)> apply;
    MapCheck check;
};

// Each entry breaks one rule and leaves the rest intact, because Parse reports a single reason.
// Where a limit is known the value lies just past it, such as 501 records for a limit of 500 or 26
// cells for 25.
const MapDamage kMapDamage[] = {
    {"cut inside the fixed part", [](auto& b) { b.resize(MAP_COUNT_AT); }, MapCheck::Short},
    {"record count above 500", [](auto& b) { PutI32(b, MAP_COUNT_AT, 501); }, MapCheck::RecordCount},
    {"negative record count", [](auto& b) { PutI32(b, MAP_COUNT_AT, -1); }, MapCheck::RecordCount},
    {"one record more than the bytes", [](auto& b) { PutI32(b, MAP_COUNT_AT, int32((b.size() - MAP_RECORDS_AT) / MAP_RECORD_BYTES) + 1); }, MapCheck::SizeMismatch},
    {"a byte too many", [](auto& b) { b.push_back(0); }, MapCheck::SizeMismatch},
    {"line count above 130", [](auto& b) { PutI32(b, SCENARIO_TEXT_BYTES - 4, 131); }, MapCheck::LineCount},
    {"a line without NUL", [](auto& b) { std::memset(&b[4 + 80], 'A', 80); }, MapCheck::LineNotEnded},
    {"space number at the record count", [](auto& b) { PutI16(b, MAP_SPACES_AT + 2 * 100, int16((b.size() - MAP_RECORDS_AT) / MAP_RECORD_BYTES)); }, MapCheck::SpaceNumber},
    {"negative space number", [](auto& b) { PutI16(b, MAP_SPACES_AT + 2 * 100, -3); }, MapCheck::SpaceNumber},
    {"26 cells in one space", [](auto& b) { for (int c = 0; c < 26; ++c) PutI16(b, MAP_SPACES_AT + 2 * size_t(c), 5); }, MapCheck::TooManyCells},
    {"101 hot spots", [](auto& b) {
         // The number of records is worked out from the size, before the resize changes it.
         const size_t n = (b.size() - MAP_RECORDS_AT) / MAP_RECORD_BYTES;
         // The new records are all zero, so their owner is 0, a valid side, and they aren't
         // refused for anything else.
         b.resize(MAP_RECORDS_AT + 140 * MAP_RECORD_BYTES, 0);
         // The count has to follow the new size, or the map would be refused as SizeMismatch
         // before its hot spots matter.
         PutI32(b, MAP_COUNT_AT, 140);
         // Byte 29 of a record is its hot spot flag. From a map of 30 records this flags 110 more;
         // the added ones alone pass 100 as long as the map began with fewer than 40.
         for (size_t k = n; k < 140; ++k) b[MAP_RECORDS_AT + k * MAP_RECORD_BYTES + 29] = 1;
     }, MapCheck::TooManyHotSpots},
    {"owner outside the sides", [](auto& b) { PutI32(b, MAP_RECORDS_AT + 3 * MAP_RECORD_BYTES + 17, 5); }, MapCheck::Owner},
};

class DamagedMaps : public testing::TestWithParam<MapDamage> {};

TEST_P(DamagedMaps, AreRefusedWithTheirReason) {
    std::vector<uint8> good = GoodMapBytes();
    MapResourceView view;
    // The undamaged bytes must pass first, so that the refusal below can only come from the
    // damage.
    ASSERT_EQ(MapResourceView::Parse(good.data(), good.size(), &view), MapCheck::Ok);
    std::vector<uint8> bad = good;
    GetParam().apply(bad);
    EXPECT_EQ(MapResourceView::Parse(bad.data(), bad.size(), &view), GetParam().check) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMaps, testing::ValuesIn(kMapDamage),
                         [](const testing::TestParamInfo<MapDamage>& i) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "a byte too many" becomes "a_byte_too_many".
                             std::string n = i.param.name;
                             // The cast to uint8 in the loop matters because isalnum is undefined
                             // for a negative char.
                             for (char& c : n)
                                 if (!std::isalnum(uint8(c))) c = '_';
                             return n;
                         });

TEST(DamagedMaps, ALoadOfADamagedMapFailsNamingItAndChangesNothing) {
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    ResMgrHolder res;
    // The loaded copy is damaged in place; the map's load finds it loaded.
    const grip g = ALoad(RES_MAP, 9110, false);
    Resource* r = AObject<Resource>(g);
    const int32 tooMany = 501;
    std::memcpy(r->Data() + MAP_COUNT_AT, &tooMany, 4);
    Map map;
    map.SetSpaceNumber(3, 3, 0);
    map.SetTile(7, 3, 3);
    // The capture has to start before the load, which writes its complaint to stderr, and
    // GetCapturedStderr ends it.
    testing::internal::CaptureStderr();
    const int32 result = map.Load(9110);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("Map::Load(9110) - damaged map resource: space record count above 500 (501)"),
              std::string::npos)
        << err;
    EXPECT_EQ(map.SpaceCount(), 0);
    EXPECT_EQ(map.GetTerrainType(3, 3), 0);
    // The number is taken over even though the load was refused; FireBurnsByTerrainKindAndScenario
    // relies on the same rule.
    EXPECT_EQ(map.ScenarioNumber(), 9110);
    AReleaseRes(g, true);
}

std::vector<uint8> GoodTerrainBytes() { return mkdata::TerrainSetBytes(9100); }

struct TerrainDamage {
    const char* name;
    std::function<void(std::vector<uint8>&)> apply;
    TerrainCheck check;
};

// The two successor cases take the nearest values outside the range. With N tiles the last one is
// N - 1, so N itself is already refused, and below it is -2, since -1 is still in range.
const TerrainDamage kTerrainDamage[] = {
    {"shorter than the kind table", [](auto& b) { b.resize(TERRAIN_TILES_AT - 1); }, TerrainCheck::Short},
    {"one tile more than the bytes", [](auto& b) { PutI32(b, 4, int32((b.size() - TERRAIN_TILES_AT) / TERRAIN_TILE_BYTES) + 1); }, TerrainCheck::TileCount},
    {"a byte missing", [](auto& b) { b.pop_back(); }, TerrainCheck::TileCount},
    {"more kinds than the table holds", [](auto& b) { PutI32(b, 8, 129); }, TerrainCheck::KindCount},
    {"a kind name without NUL", [](auto& b) { std::memset(&b[TERRAIN_KINDS_AT + 7 * TERRAIN_KIND_BYTES], 'W', 20); }, TerrainCheck::KindName},
    {"a successor past the last tile", [](auto& b) { PutI32(b, TERRAIN_TILES_AT + 3 * TERRAIN_TILE_BYTES + 1, int32((b.size() - TERRAIN_TILES_AT) / TERRAIN_TILE_BYTES)); }, TerrainCheck::Successor},
    {"a successor below -1", [](auto& b) { PutI32(b, TERRAIN_TILES_AT + 3 * TERRAIN_TILE_BYTES + 1, -2); }, TerrainCheck::Successor},
};

class DamagedTerrain : public testing::TestWithParam<TerrainDamage> {};

TEST_P(DamagedTerrain, IsRefusedWithItsReason) {
    std::vector<uint8> good = GoodTerrainBytes();
    TerrainView view;
    ASSERT_EQ(TerrainView::Parse(good.data(), good.size(), &view), TerrainCheck::Ok);
    std::vector<uint8> bad = good;
    GetParam().apply(bad);
    EXPECT_EQ(TerrainView::Parse(bad.data(), bad.size(), &view), GetParam().check) << GetParam().name;
    // The view was valid after the first Parse, so a refusal must also clear it and not leave it
    // on the earlier bytes.
    EXPECT_FALSE(view.Valid());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTerrain, testing::ValuesIn(kTerrainDamage),
                         [](const testing::TestParamInfo<TerrainDamage>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(uint8(c))) c = '_';
                             return n;
                         });

// A kind's movement, attack and defence values enter the units' sums and
// the panel's negated bars: they are read within 999 either way.
TEST(DamagedTerrain, ModifiersAreReadWithinTheirRange) {
    std::vector<uint8> bytes = GoodTerrainBytes();
    const size_t kind = TERRAIN_KINDS_AT + 4 * TERRAIN_KIND_BYTES;
    // INT32_MIN has no positive counterpart in 32 bits, so negating it unlimited would overflow.
    PutI32(bytes, kind + TK_MOVE, INT32_MIN);
    PutI32(bytes, kind + TK_ATTACK, INT32_MAX);
    PutI32(bytes, kind + TK_DEFENCE, INT32_MIN);
    PutI32(bytes, kind + 48, 123456);  // a portrait number is no modifier
    TerrainView view;
    // A modifier out of range is no reason to refuse the set. The bytes stay as they are, and
    // KindValue limits the value as it is read.
    ASSERT_EQ(TerrainView::Parse(bytes.data(), bytes.size(), &view), TerrainCheck::Ok);
    EXPECT_EQ(view.KindValue(4, TK_MOVE), -TERRAIN_MODIFIER_MAX);
    EXPECT_EQ(view.KindValue(4, TK_ATTACK), TERRAIN_MODIFIER_MAX);
    EXPECT_EQ(view.KindValue(4, TK_DEFENCE), -TERRAIN_MODIFIER_MAX);
    EXPECT_EQ(view.KindValue(4, 48), 123456);
}

TEST(DamagedTerrain, HandingADamagedSetToTheMapIsFatal) {
    // The block runs in a child process, so neither the exit nor the spoiled resource reaches the
    // other tests. The text is a regular expression matched against stderr, hence the escaped
    // parentheses; the 2 is the number of the kind spoiled above.
    EXPECT_EXIT(
        {
            CwdGuard cwd(VRH_TEST_DATA_DIR);
            ResMgrHolder res;
            const grip g = ALoad(RES_WORLD, 9100, false);
            uint8* d = AObject<Resource>(g)->Data();
            std::memset(d + TERRAIN_KINDS_AT + 2 * TERRAIN_KIND_BYTES, 'X', 20);
            Map map;
            map.SetTerrainSet(g);
        },
        ExitedWithCode(1), "Map - damaged terrain set 9100: terrain kind name without NUL \\(2\\)");
}

// ---------------------------------------------------------------------------
// Grid questions and rules

class MapRules : public testing::Test {
protected:
    // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
    // constructor does not allow.
    MapRules() { EXPECT_TRUE(parts.Load(9110)); }
    Map& map() { return parts.map(); }
    BattleParts parts;
};

TEST_F(MapRules, CellsOffTheMapAnswerNeutrally) {
    // One cell just past each edge of the 32 by 40 grid.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {32, 0}, {0, -1}, {0, 40}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(map().GetSpace(x, y), nullptr);
        EXPECT_EQ(map().GetTile(x, y), 0);
        EXPECT_EQ(map().GetTerrainType(x, y), 0);
        EXPECT_EQ(map().GetTileRecord(x, y), nullptr);
        // Falls back to the record of kind 0, while the tile's record is null. Kind 0 burns, which
        // fits the answer of IsFlammable here.
        EXPECT_EQ(map().GetTerrainRecord(x, y), map().Terrain().KindRecord(0));
        EXPECT_EQ(map().GetCellMapColor(x, y), 0);
        EXPECT_TRUE(map().IsFlammable(x, y));
    }
    // An invalid tile reads as tile 0 and kind 0.
    map().SetTile(30000, 1, 1);
    EXPECT_EQ(map().GetTile(1, 1), 0);
    EXPECT_EQ(map().GetTerrainType(1, 1), 0);
    EXPECT_EQ(map().GetTileRecord(1, 1), nullptr);
    EXPECT_TRUE(map().IsFlammable(1, 1));
    map().SetTile(5, 40, 0);  // off the map: ignored
}

TEST_F(MapRules, RingCellsGoRoundFromARandomSideAndClampAtTheEdges) {
    int32 x = 0, y = 0;
    const uint32 calls = gGlobals.randGenCalls;
    // The last argument is true to begin a ring and false to go on with it. A ring of radius 0 is
    // the centre alone, so the second call already reports the end.
    ASSERT_TRUE(Map::NextRingCell(10, 10, 0, &x, &y, true));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 10));
    EXPECT_FALSE(Map::NextRingCell(10, 10, 0, &x, &y, false));
    EXPECT_EQ(gGlobals.randGenCalls, calls);  // radius 0 draws nothing

    for (uint32 seed : {1u, 7u, 99u, 12345u}) {
        ASeedRandom(seed);
        std::vector<std::pair<int, int>> ring;
        for (bool more = Map::NextRingCell(10, 10, 2, &x, &y, true); more;
             more = Map::NextRingCell(10, 10, 2, &x, &y, false))
            ring.push_back({x, y});
        // The ring of radius 2 is a square of 5 by 5 without its inner 3 by 3, and 25 - 9 = 16.
        ASSERT_EQ(ring.size(), 16u);
        std::set<std::pair<int, int>> distinct(ring.begin(), ring.end());
        EXPECT_EQ(distinct.size(), 16u);
        for (auto [cx, cy] : ring) EXPECT_EQ(std::max(std::abs(cx - 10), std::abs(cy - 10)), 2);
        // Each side starts at a corner and the sides follow up, right, down, left.
        const std::vector<std::pair<int, int>> corners = {{8, 12}, {8, 8}, {12, 8}, {12, 12}};
        // A first cell that is no corner gives 4, which the next check catches before the index is
        // used.
        const size_t first = size_t(std::find(corners.begin(), corners.end(), ring[0]) - corners.begin());
        ASSERT_LT(first, 4u);
        // Each side has four cells, so the corners stand at 0, 4, 8 and 12. Starting at (8,8),
        // first is 1 and they are (8,8), (12,8), (12,12) and (8,12).
        for (size_t s = 0; s < 4; ++s) EXPECT_EQ(ring[s * 4], corners[(first + s) % 4]);
    }
    const uint32 before = gGlobals.randGenCalls;
    // A multiset, since cells clamped at the edge come more than once. Around (0,0) the cells
    // (-1,-1), (0,-1) and (-1,0) all become (0,0), which gives the 3 below.
    std::multiset<std::pair<int, int>> corner;
    for (bool more = Map::NextRingCell(0, 0, 1, &x, &y, true); more; more = Map::NextRingCell(0, 0, 1, &x, &y, false))
        corner.insert({x, y});
    // One draw for the whole ring, made when it begins; going on with it draws nothing.
    EXPECT_EQ(gGlobals.randGenCalls, before + 1);
    EXPECT_EQ(corner.size(), 8u);
    EXPECT_EQ(corner.count({0, 0}), 3u);  // clamped cells repeat
    EXPECT_EQ(corner.count({1, 1}), 1u);
}

TEST_F(MapRules, ARandomOpenCellIsOfAnOpenKindAndAMapWithoutOneHasNone) {
    ASeedRandom(4242);
    int32 x = -1, y = -1;
    const uint32 calls = gGlobals.randGenCalls;
    ASSERT_TRUE(map().RandomOpenCell(&x, &y));
    EXPECT_EQ(gGlobals.randGenCalls, calls + 2);
    const std::set<int> open = {4, 17, 38, 39, 40, 42};
    EXPECT_TRUE(open.count(map().GetTerrainType(x, y)));
    // Kind 15 isn't among the open kinds, so with the whole map covered the search must give up
    // and return false.
    for (int cy = 0; cy < 40; ++cy)
        for (int cx = 0; cx < 32; ++cx) map().SetTile(mkdata::PlainTile(15), cx, cy);
    EXPECT_FALSE(map().RandomOpenCell(&x, &y));
}

TEST_F(MapRules, TheNearestTerrainIsTheFirstInRowOrderAmongTheNearest) {
    // Clears the map to tile 0, so that only the four tiles set below can match.
    for (int cy = 0; cy < 40; ++cy)
        for (int cx = 0; cx < 32; ++cx) map().SetTile(0, cx, cy);
    map().SetTile(mkdata::PlainTile(15), 14, 10);  // distance 2
    map().SetTile(mkdata::PlainTile(2), 18, 10);   // distance 2, later in its row
    map().SetTile(mkdata::PlainTile(2), 16, 8);    // distance 2, an earlier row
    map().SetTile(mkdata::PlainTile(15), 30, 30);
    int32 x = 0, y = 0;
    // Either of the two kinds counts, and neither is preferred: the answer is a tile of the second
    // one. (16,8) wins over the other two at distance 2 because row 8 comes before row 10.
    ASSERT_TRUE(map().FindNearestTerrain(16, 10, &x, &y, 15, 2));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(16, 8));
    // No tile of kind 83 is left on the map, and the search reports that as false.
    EXPECT_FALSE(map().FindNearestTerrain(16, 10, &x, &y, 83, 83));
}

TEST_F(MapRules, FireBurnsByTerrainKindAndScenario) {
    struct Case {
        int kind;
        int32 scenario;
        bool flammable;
    };
    // Kinds 1, 4 and 17 burn in 9110 but not in 9175, 9170 and 9179, while kind 4 burns again in
    // 9180. The kinds that don't burn are tried in 9110, where the scenario can't be the cause.
    for (const Case& c : std::vector<Case>{{0, 9110, true},   {1, 9110, true},   {4, 9110, true},   {17, 9110, true},
                                           {1, 9175, false},  {4, 9170, false},  {17, 9179, false}, {4, 9180, true},
                                           {15, 9110, false}, {49, 9110, false}, {83, 9110, false}, {12, 9110, false},
                                           {2, 9110, false},  {7, 9110, false},  {38, 9110, true}}) {
        if (c.scenario != map().ScenarioNumber()) {
            map().Load(c.scenario);  // the number is kept even when no map loads
            ASSERT_EQ(map().ScenarioNumber(), c.scenario);
        }
        // Set after the load, which may put other tiles in place.
        map().SetTile(mkdata::PlainTile(c.kind), 5, 5);
        EXPECT_EQ(map().IsFlammable(5, 5), c.flammable) << "kind " << c.kind << " in " << c.scenario;
    }
}

TEST_F(MapRules, UnitTypesAllowedBySideScenarioAndLegendLevel) {
    struct Case {
        int32 type, side, scenario;
        int32 mode, level, controller;
        bool allowed;
    };
    // The legend cases come in pairs around a level: with controller -2, type 9 is refused at
    // level 4 and allowed at 5, type 7 changes at 2 and type 18 at 8. Controller -1 gets type 9
    // even at level 0, and outside GM_LEGEND type 18 is allowed at level 0 too.
    const std::vector<Case> cases = {
        {0, 2, 9110, GM_NONE, 0, -1, false},     {1, 2, 9110, GM_NONE, 0, -1, true},
        {2, 2, 9110, GM_NONE, 0, -1, false},     {2, 1, 9110, GM_NONE, 0, -3, true},
        {25, 4, 9110, GM_NONE, 0, -2, false},    {6, 2, 9110, GM_NONE, 0, -1, false},
        {6, 2, 9355, GM_NONE, 0, -1, true},      {6, 4, 9355, GM_NONE, 0, -2, false},
        {11, 4, 9350, GM_NONE, 0, -2, true},     {16, 0, 9392, GM_NONE, 0, -3, true},
        {9, 4, 9110, GM_LEGEND, 4, -2, false},   {9, 4, 9110, GM_LEGEND, 5, -2, true},
        {9, 2, 9110, GM_LEGEND, 0, -1, true},    {7, 4, 9110, GM_LEGEND, 1, -2, false},
        {7, 4, 9110, GM_LEGEND, 2, -2, true},    {18, 4, 9110, GM_LEGEND, 7, -2, false},
        {18, 4, 9110, GM_LEGEND, 8, -2, true},   {18, 4, 9110, GM_NONE, 0, -2, true},
        {32, 4, 9110, GM_LEGEND, 0, -2, true},
    };
    for (const Case& c : cases) {
        if (c.scenario != map().ScenarioNumber()) map().Load(c.scenario);
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        parts.svc.controllers[c.side] = c.controller;
        EXPECT_EQ(map().IsUnitTypeAllowed(c.type, c.side), c.allowed)
            << "type " << c.type << " side " << c.side << " in " << c.scenario << " mode " << c.mode << " level "
            << c.level;
    }
    // gGlobals outlives the test, so the mode and level of the last case must not stay in it.
    gGlobals.gameMode = GM_NONE;
    gGlobals.level = 0;
}

TEST_F(MapRules, NamesOfFunctionsAndTerrainKinds) {
    // A writable array and not a literal, because FuncNameToCode changes the text it is given: the
    // underscore becomes a space.
    char found[] = "GEN_FOUND";
    EXPECT_EQ(Map::FuncNameToCode(found), 25);
    EXPECT_STREQ(found, "GEN FOUND");
    char portal[] = "PORTAL", unknown[] = "TOWER", any[] = "ANY";
    EXPECT_EQ(Map::FuncNameToCode(portal), 8);
    // An unknown name gives the same 28 as "ANY", so a caller can't tell the two apart by the
    // code.
    EXPECT_EQ(Map::FuncNameToCode(unknown), 28);
    EXPECT_EQ(Map::FuncNameToCode(any), 28);
    EXPECT_EQ(map().TerrainNameToIndex("all"), 84);
    EXPECT_EQ(map().TerrainNameToIndex("ANY"), 84);
    EXPECT_EQ(map().TerrainNameToIndex("grass"), 4);
    EXPECT_EQ(map().TerrainNameToIndex("Deep Water"), 16);
    // For terrain an unknown name gives 0, not the 84 of "any" and "all".
    EXPECT_EQ(map().TerrainNameToIndex("MARSHMALLOW"), 0);
    // Beginning with a known name isn't enough: this doesn't match grass, which would give 4.
    EXPECT_EQ(map().TerrainNameToIndex("GRASS AND MORE THAN TWENTY"), 0);
}

TEST_F(MapRules, MiniMapColoursFollowTheOwnersOfStructures) {
    const grip table = AAlloc(8);
    // Entries 120 to 127 stand for the colours 192 to 199.
    for (int i = 0; i < 8; ++i) static_cast<uint8*>(ADeref(table))[i] = uint8(120 + i);
    parts.svc.colourTables[2] = table;
    const PortalCell p = map().Portal(2);  // a stronghold tile of side 2's portal
    const int32 colour = mkdata::TerrainKind(12).colour;
    // The owner's table starts at colour 192; a smaller one would not be looked up in it, and the
    // sum below would not hold.
    ASSERT_GE(colour, 192);
    // A terrain colour of 194, for example, is entry 2 of the table and comes out as 122.
    EXPECT_EQ(map().GetCellMapColor(p.x, p.y), 120 + colour - 192);
    map().SetTile(mkdata::PlainTile(12), 3, 3);  // the same kind without a space keeps its colour
    EXPECT_EQ(map().GetCellMapColor(3, 3), colour);
    EXPECT_EQ(map().GetCellMapColor(0, 0), mkdata::TerrainKind(4).colour);
    // Taken out before it is freed, so that the map can't look up a colour through a grip that is
    // gone.
    parts.svc.colourTables[2] = 0;
    AFree(table);
}

TEST_F(MapRules, WallsTakeTheTileOfTheirNeighbourMaskAndRememberTheGround) {
    MapSpace* wall = new MapSpace(SF_MISC);
    // A row of three and a separate column of two, so that a neighbour on each of the four sides
    // occurs alone, and left and right also together.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 12}, {4, 12}, {5, 12}, {8, 12}, {8, 13}})
        wall->AddCell(x, y);
    // A kind of ground that can be recognised is laid before the walls go up, for the check of the
    // saved tile below.
    map().SetTile(mkdata::PlainTile(17), 4, 12);
    const int32 index = map().AppendSpace(wall);
    // The new space goes behind the existing ones. Record 0 counts too, so its number equals the
    // number of records.
    ASSERT_EQ(index, int32(mkdata::MakeScenarioMap(9110).records.size()));
    EXPECT_EQ(map().GetSpace(8, 13), wall);
    map().UpdateSpaceTiles(wall);
    struct Want {
        int x, y, kind;
    };
    // A neighbour to the right alone gives 61, to the left alone 62, both 63, above alone 64 and
    // below alone 65. Since y grows downwards, (8,12) has its neighbour below.
    for (const Want& w : std::vector<Want>{{3, 12, 61}, {4, 12, 63}, {5, 12, 62}, {8, 12, 65}, {8, 13, 64}})
        EXPECT_EQ(map().GetTerrainType(w.x, w.y), w.kind) << w.x << "," << w.y;
    EXPECT_EQ(wall->SavedTile(1), mkdata::PlainTile(17));  // (4, 12) in cell order
    // A second pass over cells that are walls already keeps the saved ground.
    map().UpdateSpaceTiles(wall);
    EXPECT_EQ(wall->SavedTile(1), mkdata::PlainTile(17));
    // A single-cell wall.
    MapSpace* post = new MapSpace(SF_MISC);
    post->AddCell(1, 1);
    map().AppendSpace(post);
    map().UpdateSpaceTiles(post);
    // Without any neighbour the wall is of kind 60.
    EXPECT_EQ(map().GetTerrainType(1, 1), 60);
}

TEST_F(MapRules, ASecondLoadReplacesTheSpacesAndGivesTheirNumbersBack) {
    const uint32 spaces = uint32(map().SpaceCount());
    int used = 0;
    for (const SerialEntry& e : parts.serials().table) used += e.kind != 0;
    // With an empty table the comparison at the end would hold without proving anything.
    ASSERT_GT(used, 0);
    // The load comes first and SetupSpaces after it. If the old spaces kept their serials, the
    // table would hold more used entries than before.
    ASSERT_EQ(map().Load(9110), 1);
    map().SetupSpaces();
    EXPECT_EQ(uint32(map().SpaceCount()), spaces);
    int after = 0;
    for (const SerialEntry& e : parts.serials().table) after += e.kind != 0;
    EXPECT_EQ(after, used);
}

}  // namespace
