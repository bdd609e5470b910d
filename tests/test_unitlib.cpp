// The unit library: the types of a built scenario with their values and
// per-terrain tables, the type and tile questions (FindType, GetType,
// GetUnitGripAt, CountUnitsNear), the default side relations, making,
// placing and freeing units, and the library's saved record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"
#include "fatal_fixture.hpp"
#include "map_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_units.hpp"

using namespace vrhtest;

namespace {

// Units made through this fixture start with the guard order, so a fresh unit's target is its own
// tile. Tests that need another order or a bare grip call CreateUnit themselves.
class Library : public UnitPartsTest {
protected:
    Unit* Make(int32 type, int32 side, int32 x, int32 y) { return MakeUnit(type, side, x, y, UA_GUARD); }
};

// The sample table joins the words of a name with underscores, while the library hands the name
// back with blanks: GREY_ACOLYTE becomes GREY ACOLYTE. Comparisons with NameToken need this form.
std::string Token(const char* name) {
    std::string t = name;
    for (char& c : t)
        if (c == '_') c = ' ';
    return t;
}

}  // namespace

// Checks the library against the same sample table the scenario was built from: first the plain
// values of every type, then the per-terrain tables of three types that move in different ways.
TEST_F(Library, ABuiltScenarioGivesEveryTypeWithItsValuesAndTerrainTables) {
    const auto& types = mkdata::SampleUnitTypes();
    ASSERT_EQ(units().TypeCount(), 38);
    const TerrainView terrain = parts.map().Terrain();
    // More than 20 kinds means that the loop further down does reach kind 15, the one kind on
    // which the swimmer has a speed.
    ASSERT_GT(terrain.Kinds(), 20u);
    for (const mkdata::SampleUnitType& s : types) {
        SCOPED_TRACE(s.name);
        const UnitGroup* t = units().GetType(s.id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->TypeId(), s.id);
        // One side is a std::string, so this compares the characters. The display names below are
        // plain pointers on both sides and need EXPECT_STREQ for that.
        EXPECT_EQ(t->NameToken(), Token(s.name));
        EXPECT_STREQ(t->DisplayName(), s.display);
        EXPECT_EQ(t->HitPoints(), s.hitPoints);
        EXPECT_EQ(t->Speed(), s.speed);
        EXPECT_EQ(t->AnimBase(), mkdata::UnitAnimBase(s.id));
        EXPECT_EQ(t->SkillRange(), s.skillRange);
        // A sample type without the optional values must read as 0 for cost and experience,
        // whatever the sample entry holds in those fields.
        EXPECT_EQ(t->TransformCost(), s.optional ? s.transformCost : 0);
        EXPECT_EQ(t->Experience(), s.optional ? s.experience : 0);
        // A type counts as researched from the start only if its line carries the optional values
        // and its research cost is 0. A type without them stays at 0, although its cost might look
        // free.
        EXPECT_EQ(gGlobals.researched[s.id], s.optional && s.researchCost == 0 ? 1 : 0);
    }
    // The tables come from the battle's own terrain set: movement value,
    // attack and defence modifiers of each kind, for a walker without terrain
    // bonuses (the brigand), a flyer (the raven) and a swimmer.
    const UnitGroup* walker = units().GetType(3);
    const UnitGroup* flyer = units().GetType(38);
    const UnitGroup* swimmer = units().GetType(34);
    // Bounded twice: by the kinds the terrain set has and by TERRAIN_KINDS, the limit for the
    // per-type tables.
    for (int32 k = 0; k < int32(terrain.Kinds()) && k < TERRAIN_KINDS; ++k) {
        SCOPED_TRACE(k);
        // Movement and attack modifiers are subtracted while the defence modifier is added. A
        // walker of speed 10 on a kind with movement value 3 is left with 7, and a defence value
        // of 3 would raise its defence by 3.
        EXPECT_EQ(walker->SpeedOn(k), walker->Speed() - terrain.KindValue(k, TK_MOVE));
        EXPECT_EQ(walker->AttackOn(k), walker->Attack() - terrain.KindValue(k, TK_ATTACK));
        EXPECT_EQ(walker->DefenceOn(k), walker->Defence() + terrain.KindValue(k, TK_DEFENCE));
        // The flyer keeps its base speed and attack on each kind, so no modifier of the ground may
        // leak into its tables.
        EXPECT_EQ(flyer->SpeedOn(k), flyer->Speed());
        EXPECT_EQ(flyer->AttackOn(k), flyer->Attack());
        // The swimmer's table works as a permission: full speed on kind 15 and 0 elsewhere, with
        // no modifier taken off.
        EXPECT_EQ(swimmer->SpeedOn(k), k == 15 ? swimmer->Speed() : 0);
    }
}

// The text asked for must be a beginning of the type's name, matched with its case and its blanks.
// Where several types fit, the lower id is found: "W" gives 5 although WOLF at 21 fits too, and
// the empty text gives 1. Text longer than the name, such as GREY ACOLYTES, finds nothing.
TEST_F(Library, TypesAreFoundByIdAndByTheBeginningOfTheirName) {
    struct Case {
        const char* name;
        int32 type;
    } cases[] = {
        {"GREY ACOLYTE", 1}, {"GREY", 1},      {"", 1},         {"WOLF", 21},          {"W", 5},
        {"STONE TITAN", 17}, {"STONE", 17},    {"RAVEN", 38},   {"GREY ACOLYTES", 0},  {"grey acolyte", 0},
        {"DRAGON", 0},       {"GREY_ACOLYTE", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(units().FindType(c.name), c.type) << '"' << c.name << '"';
    // A null name is a legal question and gets the same answer as an unknown one.
    EXPECT_EQ(units().FindType(nullptr), 0);

    // Valid ids run from 1 to 38. The entry 256 + 5 has the low byte of type 5, so it would be
    // found if the id were cut to a byte before the range check.
    struct Id {
        int32 id;
        bool found;
    } ids[] = {{0, false}, {1, true}, {38, true}, {39, false}, {255, false}, {-1, false}, {256 + 5, false}};
    for (const Id& i : ids) EXPECT_EQ(units().GetType(i.id) != nullptr, i.found) << i.id;
}

// Loads small texts over the built library. Each load replaces the types that were there, and
// LoadFrom returns 1 both when the block is absent and when some of its lines are refused.
TEST_F(Library, ABlockIsReadFromItsTextAndBadLinesLeaveTheirIdEmpty) {
    // One terrain kind with all modifiers 0 is enough here, since only the parsing of the lines is
    // looked at.
    const TerrainModifier flat[1] = {{0, 0, 0}};
    // Turns the lines into scenario bytes and loads them. The bytes are destroyed when the lambda
    // returns, while the names are read from the types afterwards.
    auto load = [&](const std::vector<std::string>& lines) {
        mkdata::ScenarioText text;
        for (const std::string& l : lines) text.Line(l);
        const std::vector<uint8> bytes = text.Bytes();
        return units().LoadFrom(bytes.data(), bytes.size(), flat, 1);
    };
    EXPECT_EQ(load({"#MAP", "#ITEMS"}), 1);
    // The fixture began with 38 types, so 0 shows that the old ones were dropped and not merely
    // left in place.
    EXPECT_EQ(units().TypeCount(), 0) << "no block: no types";
    for (int32 id = 0; id < UNIT_TYPES; ++id) EXPECT_EQ(units().GetType(id), nullptr);

    // Refused lines are reported on stderr, so capturing has to start before the load.
    testing::internal::CaptureStderr();
    // Ids follow the position of a line and are not closed up after a refusal. SKIPPED takes no
    // id, FIRST is 1, SHORT is 2, FAST is 3 and THIRD is 4, which leaves two types with a gap
    // between them.
    EXPECT_EQ(load({"#UNITLIB", "# SKIPPED 1 W 5 1 1 1 100 100 0 0", "# FIRST 2 W 10 1 1 1 100 100 0 0",
                    "# SHORT 2 W 10 1 1", "# FAST 99 W 10 1 1 1 100 100 0 0", "# THIRD 3 F 10 1 1 1 100 100 0 0",
                    "#END"}),
              1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(units().TypeCount(), 2);
    ASSERT_NE(units().GetType(1), nullptr);
    EXPECT_STREQ(units().GetType(1)->NameToken(), "FIRST") << "the line after the header is never read";
    EXPECT_EQ(units().GetType(2), nullptr) << "too short";
    EXPECT_EQ(units().GetType(3), nullptr) << "speed out of range";
    ASSERT_NE(units().GetType(4), nullptr);
    EXPECT_STREQ(units().GetType(4)->NameToken(), "THIRD");
    // The number in the message is the id the refused line would have had, which leads back to the
    // line in the block.
    EXPECT_NE(log.find("UnitGroup::Parse(2)"), std::string::npos) << log;
    EXPECT_NE(log.find("UnitGroup::Parse(3)"), std::string::npos) << log;

    // No unit is made of a type whose line was refused, nor of a number whose
    // low byte names a type.
    EXPECT_EQ(units().GetType(257), nullptr);
    // A grip of 0 is the answer for "no unit made", for an empty id as well as for one out of
    // range.
    EXPECT_EQ(units().NewUnitOfType(2), 0);
    EXPECT_EQ(units().CreateUnit(3, 2, 5, 5, 0, UA_GUARD), 0);
    EXPECT_EQ(units().CreateUnit(257, 2, 5, 5, 0, UA_GUARD), 0);
    // The same call with a good type succeeds, so the zeros above come from the type and not from
    // the side or the tile.
    const grip made = units().CreateUnit(1, 2, 5, 5, 0, UA_GUARD);
    ASSERT_NE(made, 0);
    // A refused SetType has to leave the unit as it was, hence the check of its type right after.
    EXPECT_EQ(AObject<Unit>(made)->SetType(3), 0) << "nor does a unit become one";
    EXPECT_EQ(AObject<Unit>(made)->type, 1);
}

// The units placed here are counted by cells, so a 2x2 unit can count up to four times.
TEST_F(Library, TilesOffTheMapHoldNoUnitAndCountsCoverTheSquare) {
    Unit* a = Make(5, 2, 10, 10);
    Make(5, 2, 11, 11);
    Make(5, 2, 13, 10);
    Make(5, 4, 10, 11);
    // A 2x2 unit's tile is the lower right of its four cells; the other three lie to the left and
    // above.
    Unit* titan = Make(17, 2, 20, 20);  // cells (19..20, 19..20)
    ASSERT_NE(titan, nullptr);
    // Creation moves a unit aside when its cells are held, so this makes sure the titan stands
    // where the counts below expect it.
    ASSERT_EQ(titan->TileX(), 20);

    // The map is 32 wide and 40 high. With rows of 32 entries, (32, 0) would land on the entry of
    // (0, 1) if only the combined index were checked, so x and y each need their own check.
    struct Tile {
        int32 x, y;
    } off[] = {{-1, 5}, {32, 0}, {0, 40}, {5, -1}, {-100000, 3}};
    for (const Tile& t : off) EXPECT_EQ(units().GetUnitGripAt(t.x, t.y), 0) << t.x << ", " << t.y;
    EXPECT_EQ(units().GetUnitGripAt(10, 10), a->OwnGrip());
    EXPECT_EQ(units().GetUnitAt(10, 10), a);
    for (Tile t : std::vector<Tile>{{20, 20}, {19, 20}, {20, 19}, {19, 19}})
        EXPECT_EQ(units().GetUnitAt(t.x, t.y), titan) << t.x << ", " << t.y;

    // A radius of r takes in the cells less than r away on each axis, and radius 0 still counts
    // the centre. Round (10, 10) radius 1 misses the unit at (11, 11) and radius 2 finds it. Round
    // (21, 21) radius 2 reaches just one titan cell, (20, 20). Over the whole map side 2 has 3
    // single cells and 4 of the titan, which makes 7.
    struct Count {
        int32 x, y, side, radius, n;
    } counts[] = {
        {10, 10, 2, 1, 1}, {10, 10, 2, 0, 1}, {10, 10, 2, 2, 2}, {10, 10, 4, 2, 1}, {12, 10, 2, 2, 2},
        {20, 20, 2, 2, 4}, {21, 21, 2, 1, 0}, {21, 21, 2, 2, 1}, {0, 0, 2, 5, 0},  {10, 10, 2, -1, 0},
        {16, 16, 2, 40, 7}, {10, 10, 1, 3, 0},
    };
    for (const Count& c : counts)
        EXPECT_EQ(units().CountUnitsNear(c.x, c.y, c.side, c.radius), c.n)
            << "(" << c.x << ", " << c.y << ") side " << c.side << " radius " << c.radius;
}

// The defaults are symmetric, but each direction is stored on its own. Side 0 is hostile even to
// itself, and side 3 is at peace with everyone.
TEST_F(Library, SidesStartWithTheirDefaultHostility) {
    // [a][b]: side a treats side b as hostile.
    const int32 expected[5][5] = {
        {1, 1, 1, 0, 1},
        {1, 0, 0, 0, 0},
        {1, 0, 0, 0, 1},
        {0, 0, 0, 0, 0},
        {1, 0, 1, 0, 0},
    };
    for (int32 a = 0; a < 5; ++a)
        for (int32 b = 0; b < 5; ++b) EXPECT_EQ(units().GetSideRelation(a, b), expected[a][b]) << a << " to " << b;
    units().SetSideRelation(3, 2, 1);
    EXPECT_EQ(units().GetSideRelation(3, 2), 1);
    EXPECT_EQ(units().GetSideRelation(2, 3), 0) << "not symmetric";
    // Sides run from 0 to 4. Setting a relation for side 5 is ignored, and asking about a side out
    // of range gives 0 and not a neighbouring entry.
    units().SetSideRelation(5, 2, 1);
    EXPECT_EQ(units().GetSideRelation(5, 2), 0);
    EXPECT_EQ(units().GetSideRelation(-1, 0), 0);
}

// Follows one unit through all the places that must know it: its own fields, its side's list, the
// serial table and the view. Later units then compete for the tiles already held.
TEST_F(Library, AUnitIsMadeWithItsTypeOnAFreeCellAndRegistered) {
    // Emptied first so that the line counted below can only come from this unit.
    parts.svc.log.clear();
    Unit* u = Make(5, 2, 10, 10);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->type, 5);
    EXPECT_EQ(u->side, 2);
    EXPECT_EQ(u->hitPoints, units().GetType(5)->HitPoints());
    EXPECT_EQ(u->maxHitPoints, u->hitPoints);
    EXPECT_EQ(u->PixelX(), 9);
    EXPECT_EQ(u->PixelY(), 18);
    EXPECT_EQ(u->primaryAction, UA_GUARD);
    // A guard order aims at the tile the unit stands on.
    EXPECT_EQ(u->targetX, 10);
    EXPECT_EQ(u->targetY, 10);
    // The side lists are keyed by the unit's grip, and the unit must be in the list of its own
    // side and not in that of another.
    EXPECT_NE(units().SideList(2).FindNode(uint32(u->OwnGrip())), nullptr);
    EXPECT_EQ(units().SideList(1).FindNode(uint32(u->OwnGrip())), nullptr);
    // The serial indexes the table read next, and an entry at 0 would not stand for a unit.
    ASSERT_GT(u->serialNum, 0);
    EXPECT_EQ(parts.serials().table[u->serialNum].kind, SERIAL_UNIT);
    EXPECT_EQ(parts.serials().table[u->serialNum].object, u->OwnGrip());
    EXPECT_EQ(parts.svc.Lines("view adds g" + std::to_string(u->OwnGrip())).size(), 1u);

    // A held tile: the nearest free cell, rings outward in row order; the
    // 2x2 type's block stays on the map.
    struct Place {
        // The units are not freed between cases, so each row builds on the ones before. The second
        // type 5 at (10, 10) gets (10, 9) because the first took (9, 9). The titan at (31, 39)
        // fills the last 2x2 corner, so the unit after it finds ring 1 full and takes (29, 37),
        // the first cell of ring 2.
        int32 type, x, y, wantX, wantY;
    } places[] = {
        {5, 10, 10, 9, 9}, {5, 10, 10, 10, 9}, {17, 0, 0, 1, 1}, {17, 31, 39, 31, 39}, {5, 31, 39, 29, 37},
    };
    for (const Place& p : places) {
        Unit* v = Make(p.type, 4, p.x, p.y);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->TileX(), p.wantX) << "type " << p.type << " at " << p.x << ", " << p.y;
        EXPECT_EQ(v->TileY(), p.wantY) << "type " << p.type << " at " << p.x << ", " << p.y;
    }
    EXPECT_EQ(units().GetUnitAt(10, 10), u) << "the first unit keeps its tile";
    EXPECT_EQ(units().GetUnitAt(0, 0), units().GetUnitAt(1, 1)) << "the titan covers (0, 0)";

    testing::internal::CaptureStderr();
    // A start tile off the map is refused with a message; it is not pulled to the nearest cell on
    // the map.
    EXPECT_EQ(units().CreateUnit(5, 2, -5, 3, 0, UA_GUARD), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("UnitLib::CreateUnit"), std::string::npos);
}

// A unit displaced from a held cell goes to the first cell round it that it
// may stand on: past water (where a walker would drown) and past a
// building's cell, to the next free ground of the ring.
TEST_F(Library, ADisplacedUnitLandsOnlyWhereItMayStand) {
    Map& map = parts.map();
    // A cell counts as a building's only while its structure has hit points left.
    auto live = [&](int32 x, int32 y) {
        const MapSpace* s = map.GetSpace(x, y);
        return s && s->hitPoints > 0;
    };
    // OnMap comes first, so the terrain is asked only for cells that exist.
    auto ground = [&](int32 x, int32 y) { return OnMap(x, y) && map.GetTerrainType(x, y) == 4 && !live(x, y); };
    // The ring of radius 1 in its order (rows top down, each left to
    // right).
    const std::vector<std::pair<int32, int32>> ring = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                       {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    // A cell of plain ground whose first neighbour in ring order is what the
    // case asks for, with plain ground further round the ring.
    auto origin = [&](auto first, int32* ox, int32* oy) {
        // The outermost rows and columns are left out, so all eight neighbours of a found origin
        // are on the map.
        for (int32 y = 1; y < MAP_H - 1; ++y)
            for (int32 x = 1; x < MAP_W - 1; ++x)
                if (ground(x, y) && first(x - 1, y - 1)) {
                    *ox = x;
                    *oy = y;
                    return true;
                }
        return false;
    };
    struct Case {
        const char* what;
        // The lambdas hold references to the map and to the helpers above, which live until the
        // end of the test.
        std::function<bool(int32, int32)> first;
    } cases[] = {
        {"water", [&](int32 x, int32 y) { return map.GetTerrainType(x, y) == 15 && !live(x, y); }},
        {"a building's cell", live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32 x = 0, y = 0;
        ASSERT_TRUE(origin(c.first, &x, &y));
        // Works out the expected cell apart from the library: -1 means none yet, and the first
        // ground cell in ring order sticks. The ring's first cell is the obstacle itself, so the
        // answer is always a later one.
        int32 wantX = -1, wantY = -1;
        for (const auto& [dx, dy] : ring)
            if (wantX < 0 && ground(x + dx, y + dy)) {
                wantX = x + dx;
                wantY = y + dy;
            }
        ASSERT_GE(wantX, 0);
        Unit* holder = Make(5, 2, x, y);
        ASSERT_TRUE(holder);
        // If the holder had been displaced itself, the second unit would not be pushed off the
        // origin and the case would show nothing.
        ASSERT_EQ(holder->TileX(), x);
        Unit* u = Make(5, 2, x, y);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->TileX(), wantX) << "the first ground of the ring";
        EXPECT_EQ(u->TileY(), wantY);
        EXPECT_NE(u->primaryAction, UA_DIE);
        EXPECT_EQ(units().GetUnitAt(wantX, wantY), u);
        // Both units go before the next case, since its search looks at terrain and buildings but
        // not at units.
        units().FreeUnit(u->OwnGrip());
        units().FreeUnit(holder->OwnGrip());
    }
}

// Frees a 2x2 unit beside a bystander of another side, then the whole library at once.
TEST_F(Library, AFreedUnitLeavesItsListItsSerialAndTheMap) {
    Unit* u = Make(17, 2, 10, 10);
    Unit* v = Make(5, 4, 12, 12);
    // The serial and the grip are taken while the unit exists; the pointer must not be used after
    // FreeUnit.
    const int32 serial = u->serialNum;
    const grip g = u->OwnGrip();
    units().FreeUnit(g);
    EXPECT_EQ(AFindObject<Unit>(g), nullptr);
    EXPECT_EQ(parts.serials().table[serial].kind, SERIAL_FREE);
    EXPECT_EQ(units().SideCount(2), 0);
    // All four cells of the titan have to be cleared, not just the one at its tile.
    for (int32 y = 9; y <= 10; ++y)
        for (int32 x = 9; x <= 10; ++x) EXPECT_EQ(units().GetUnitGripAt(x, y), 0);
    EXPECT_EQ(units().GetUnitAt(12, 12), v);

    const int32 second = v->serialNum;
    const grip vg = v->OwnGrip();
    units().FreeAll();
    EXPECT_EQ(AFindObject<Unit>(vg), nullptr);
    for (int32 side = 0; side < 5; ++side) EXPECT_EQ(units().SideCount(side), 0);
    // FreeAll drops the types along with the units, so nothing can be made again until a new load.
    EXPECT_EQ(units().TypeCount(), 0);
    EXPECT_EQ(parts.serials().table[second].kind, SERIAL_FREE);
}

// Pins the record's layout at three places, reads it back, then damages it in one field at a time.
TEST_F(Library, TheSavedRecordReadsBackAndRefusesWhatItCannotUse) {
    Unit* u = Make(5, 2, 7, 8);
    units().SetSideRelation(3, 1, 1);
    ByteWriter w;
    units().WriteRecord(w);
    ASSERT_EQ(w.size(), UNIT_LIB_RECORD_BYTES);
    ByteReader at(w.data());
    // The type grips start at byte 8 with four bytes each, so type 5 is at 28.
    at.seek(8 + 4 * 5);
    EXPECT_EQ(at.i32(), units().TypeGrip(5));
    // The grip map starts at 164 and runs by rows of 32: tile (7, 8) is entry 263, at byte 1216.
    at.seek(164 + 4 * (8 * 32 + 7));
    EXPECT_EQ(at.i32(), u->OwnGrip());
    // The map's 32 x 40 grips take 5120 bytes, so the relations begin at 5284, one byte each in
    // rows of five. Side 3 towards side 1 is entry 16, and it holds the value set above.
    EXPECT_EQ(w.data()[5284 + 3 * 5 + 1], 1);

    // Read back into a library of its own; then each damage is refused.
    UnitLib other;
    ByteReader r(w.data());
    ASSERT_TRUE(other.ReadRecord(r));
    ByteWriter again;
    other.WriteRecord(again);
    // Writing the copy again must give the same bytes, which covers the fields not looked at one
    // by one.
    EXPECT_EQ(again.data(), w.data());
    // Each entry overwrites a few bytes of a good record. Four 0xFF bytes read as -1, and the next
    // row gives 65536 with the low byte first.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<uint8> bytes;
    } damages[] = {
        {"a type grip below 0", 8 + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a grip-map grip past the table", 164, {0x00, 0x00, 0x01, 0x00}},
        {"a relation of 2", 5284, {2}},
    };
    for (const Damage& d : damages) {
        std::vector<uint8> bad = w.data();
        for (size_t i = 0; i < d.bytes.size(); ++i) bad[d.at + i] = d.bytes[i];
        // A new library for each damage, so its default relation and its empty type grip tell
        // whether anything was stored. The bad relation lies behind the type grips in the record,
        // so grip 5 still at 0 means the checks come before any change.
        UnitLib fresh;
        ByteReader br(bad);
        EXPECT_FALSE(fresh.ReadRecord(br)) << d.what;
        EXPECT_EQ(fresh.GetSideRelation(0, 0), 1) << d.what << ": nothing changed";
        EXPECT_EQ(fresh.TypeGrip(5), 0) << d.what << ": nothing changed";
    }
    // A record one byte short is refused as well, even by a library that has read the whole one
    // before.
    std::vector<uint8> shortRecord(w.data().begin(), w.data().end() - 1);
    ByteReader sr(shortRecord);
    EXPECT_FALSE(other.ReadRecord(sr));
    // The copy lets go of the library's records before it goes.
    const std::vector<uint8> empty(UNIT_LIB_RECORD_BYTES, 0);
    // By now both libraries name the same grips. A record of zeros is valid and leaves the copy
    // with none.
    ByteReader er(empty);
    ASSERT_TRUE(other.ReadRecord(er));
}

// A scenario whose unit library names pictures the data lacks ends the game
// with the missing file, the scenario and the type that asked for it: when a
// unit of the type starts to move, or when the status box shows its portrait.
TEST(LibraryPictures, APictureTheDataLacksIsFatalWithTheScenarioAndTheType) {
    // The sample table counts from 0 while ids start at 1, so type 2 is entry 1.
    const mkdata::SampleUnitType& hag = mkdata::SampleUnitTypes()[1];
    ASSERT_EQ(hag.id, 2);
    struct Case {
        const char* what;
        // Each case names one missing picture and keeps the other one good, so the error can only
        // come from the picture under test.
        int32 animBase, portrait;
        // Only the beginning of the message. For the animations it stops at "97", which leaves
        // open which picture from 9700 on is asked for first.
        const char* file;
    } const cases[] = {
        {"its animations", 9700, mkdata::UnitPortrait(2), "File not found: anims/97"},
        {"its portrait", mkdata::UnitAnimBase(2), 9799, "File not found: anims/9799.ani"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FatalReport r = CatchFatal([&] {
            BattleOptions o;
            o.scenario = 9118;
            o.options = {"-NOFOG"};
            o.computerPlays = false;
            BattleFixture b(o);
            // The battle's library read again from a scenario text whose
            // line of type 2 names those pictures.
            mkdata::ScenarioText text;
            std::vector<std::string> lines = mkdata::UnitLibLines();
            lines[2 + 1] = mkdata::UnitLibLine(hag, c.animBase, c.portrait);
            for (const std::string& l : lines) text.Line(l);
            const std::vector<uint8> bytes = text.Bytes();
            const TerrainView t = b.map().Terrain();
            // LoadFrom takes the modifiers as an array, so the battle's own values are copied kind
            // by kind. The reloaded types then fit the ground they stand on.
            std::vector<TerrainModifier> kinds;
            for (int32 k = 0; k < int32(t.Kinds()); ++k)
                kinds.push_back(TerrainModifier{t.KindValue(k, TK_MOVE), t.KindValue(k, TK_ATTACK),
                                                t.KindValue(k, TK_DEFENCE)});
            UnitLib& lib = b.world().Units();
            lib.LoadFrom(bytes.data(), bytes.size(), kinds.data(), int32(kinds.size()));
            // Makes sure the changed line took effect; otherwise the battle would run on with the
            // old pictures.
            ASSERT_EQ(lib.GetType(2)->AnimBase(), c.animBase);
            const auto cells = OpenCells(b);
            ASSERT_FALSE(cells.empty());
            const grip u = lib.CreateUnit(2, 2, cells[0].first, cells[0].second, 0, UA_GUARD);
            ASSERT_NE(u, 0);
            // These steps are for the animations. The portrait case has to come through them, and
            // selecting the tile then brings up the status box that needs the portrait.
            b.Step(2);
            b.view().SelectTile(cells[0].first, cells[0].second, false);
            b.Step(2);
        });
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the text.
        EXPECT_EQ(r.message.rfind(c.file, 0), 0u) << r.message;
        EXPECT_NE(r.message.find("unit type 2 (STORM HAG"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("scenario 9118"), std::string::npos) << r.message;
    }
}
