// Range and hostility: Chebyshev distances (the 2x2 unit from its nearest
// tile), distances to structures through their free cells, whether a unit
// can carry out its order from where it stands, and whom it treats as an
// enemy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;

namespace {

// The recording services with a fog of their own.
class FogServices : public RecordingServices {
public:
    // One flag per map cell, stored row by row: the cell (7, 5) is at index 5 * MAP_W + 7. All
    // start clear, so a test sets only the cells it wants hidden.
    bool fogged[MAP_CELLS] = {};
    // The OnMap check comes first because it guards the index: a cell off the map is answered as
    // not fogged instead of being read outside the array.
    bool IsCellFogged(int32 x, int32 y) override { return OnMap(x, y) && fogged[y * MAP_W + x]; }
};

class Range : public UnitPartsTest {
protected:
    // Units start with UA_NOTHING so that no order colours a result. Hostility, for one, depends
    // on the order of the unit looked at, so a test sets an order itself where it needs one.
    Unit* Make(int32 type, int32 side, int32 x, int32 y) { return MakeUnit(type, side, x, y, UA_NOTHING); }
};

}  // namespace

// The distance is the larger of the two axis differences: from (10, 10) to (7, 14) they are 3 and
// 4, which gives 4. For the 2x2 unit each axis is measured from its nearest covered tile, so (22,
// 19) is 2 from column 20 and (17, 20) is 2 from column 19.
TEST_F(Range, DistancesAreChebyshevFromTheNearestTile) {
    Unit* u = Make(5, 2, 10, 10);
    Unit* titan = Make(17, 2, 20, 20);  // covers (19..20, 19..20)
    struct Case {
        Unit* from;
        int32 x, y, d;
    } cases[] = {
        {u, 10, 10, 0},     {u, 13, 9, 3},      {u, 7, 14, 4},      {u, 10, 0, 10},
        {titan, 19, 19, 0}, {titan, 22, 19, 2}, {titan, 18, 18, 1}, {titan, 21, 21, 1}, {titan, 17, 20, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.from->DistanceTo(c.x, c.y), c.d) << c.x << ", " << c.y;
    // Measured to the near corner of the 2x2 unit; its anchor (20, 20) would give 10. The next
    // line asks the other way round and must agree.
    EXPECT_EQ(u->DistanceToTarget(titan, TARGET_UNIT), 9);  // to (19, 19)
    EXPECT_EQ(titan->DistanceToTarget(u, TARGET_UNIT), 9);
    // The kind decides what is measured. With TARGET_TILE the unit passed along is not looked at,
    // so the answer is 0 although it stands 9 away.
    EXPECT_EQ(u->DistanceToTarget(titan, TARGET_TILE), 0);
}

TEST_F(Range, AStructureIsAsFarAsItsFreeCells) {
    Unit* u = Make(5, 2, 10, 0);
    // Nine cells: the first in cell order lies 7 away, a later one 6 away.
    MapSpace big(SF_MISC);
    for (SpaceCell c : std::vector<SpaceCell>{{3, 1}, {4, 5}, {20, 30}, {21, 30}, {22, 30}, {23, 30}, {24, 30},
                                             {25, 30}, {26, 30}})
        ASSERT_TRUE(big.AddCell(c.x, c.y));
    // The minimum over these cells would be 6, from (4, 5). The answer 7 comes from (3, 1), so
    // changing the search to a true minimum for large structures would break this expectation.
    EXPECT_EQ(u->DistanceToTarget(&big, TARGET_SPACE), 7) << "a large structure takes its first far cell";
    MapSpace small(SF_MISC);
    for (SpaceCell c : std::vector<SpaceCell>{{3, 1}, {4, 5}, {12, 2}}) ASSERT_TRUE(small.AddCell(c.x, c.y));
    // With three cells the nearest one counts, whatever its place in the order: they lie 7, 6 and
    // 2 away.
    EXPECT_EQ(u->DistanceToTarget(&small, TARGET_SPACE), 2);
    // A unit on (12, 2) takes the nearest cell out of the count, which leaves 7 and 6.
    Make(5, 4, 12, 2);
    EXPECT_EQ(u->DistanceToTarget(&small, TARGET_SPACE), 6) << "an occupied cell does not count";
    Make(5, 4, 3, 1);
    Make(5, 4, 4, 5);
    // All three cells are now occupied. The result is the same 9999 that a structure without cells
    // gives below, so callers cannot tell the two apart by distance.
    EXPECT_EQ(u->DistanceToTarget(&small, TARGET_SPACE), 9999);
    MapSpace none(SF_MISC);
    EXPECT_EQ(u->DistanceToTarget(&none, TARGET_SPACE), 9999);
}

// Each row sets up one order and asks whether its target can be acted on from (10, 10). Limits are
// tested on both sides, and diagonals count as one step: (13, 13) is 3 away. UA_AVOID works the
// other way round, being in range at 5 but not at 4.
TEST_F(Range, AnOrderIsInRangeByItsKindAndTheUnitsReach) {
    Unit* u = Make(5, 2, 10, 10);
    Unit* other = Make(5, 4, 12, 10);
    // The two reaches differ on purpose: a target 3 away is in range for an attack but not for a
    // skill, so a mix-up of the fields would show.
    u->attackRange = 3;
    u->skillRange = 2;
    struct Case {
        const char* what;
        uint8 order;
        int32 tx, ty;  // a tile target, or (-1, -1): the other unit, moved to (ox, oy)
        int32 ox, oy;
        uint8 item;
        bool in;
    } cases[] = {
        {"move onto the tile", UA_MOVE_TO, 10, 10, 0, 0, 0, true},
        {"move next to the tile", UA_MOVE_TO, 11, 10, 0, 0, 0, false},
        {"move next to a unit", UA_MOVE_TO, -1, -1, 11, 11, 0, true},
        {"move two from a unit", UA_MOVE_TO, -1, -1, 12, 10, 0, false},
        {"guard next to a unit", UA_GUARD, -1, -1, 9, 9, 0, true},
        {"attack at its range", UA_ATTACK, -1, -1, 13, 10, 0, true},
        {"attack past its range", UA_ATTACK, -1, -1, 14, 10, 0, false},
        {"berserk at its range", UA_BERSERK, -1, -1, 13, 13, 0, true},
        {"skill at its range", UA_SKILL, -1, -1, 12, 8, 0, true},
        {"skill past its range", UA_SKILL, -1, -1, 13, 8, 0, false},
        {"follow at one", UA_FOLLOW_UNIT, -1, -1, 11, 9, 0, true},
        {"follow at two", UA_FOLLOW_UNIT, -1, -1, 12, 9, 0, false},
        {"avoid at five", UA_AVOID, -1, -1, 15, 10, 0, true},
        {"avoid at four", UA_AVOID, -1, -1, 14, 10, 0, false},
        {"the teleport tome reaches anywhere", UA_USE_ITEM, 30, 38, 0, 0, ITEM_TELEPORT_TOME, true},
        {"another item only next to it", UA_USE_ITEM, 12, 12, 0, 0, 8, false},
        {"disband is never in range", UA_DISBAND, 10, 10, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The item must be set for each row because UA_USE_ITEM takes its reach from it: the tome
        // reaches (30, 38), 28 tiles off, while item 8 fails at 2.
        u->carriedItem = c.item;
        u->primaryAction = c.order;
        if (c.tx >= 0) {
            u->SetPrimaryTarget(TARGET_TILE, nullptr, c.tx, c.ty);
        } else {
            // The offset (9, 18) is the centre of a tile. The unit is moved before it becomes the
            // target, so the range is taken from its new place.
            other->SetTilePos(c.ox, c.oy, 9, 18);
            u->SetPrimaryTarget(TARGET_UNIT, other, -1, -1);
        }
        // With no object and (-1, -1) as the tile, the answer rests on the order's own target.
        EXPECT_EQ(u->IsTargetInRange(nullptr, 0, -1, -1), c.in);
    }
    // Walking between tiles: in range of nothing; at the centre again it is.
    u->primaryAction = UA_MOVE_TO;
    u->SetPrimaryTarget(TARGET_TILE, nullptr, 10, 10);
    // Still on the tile (10, 10), but three pixels off its centre, so the move does not yet count
    // as arrived.
    u->SetTilePos(10, 10, 12, 18);
    EXPECT_FALSE(u->IsTargetInRange(nullptr, 0, -1, -1));
    u->SetTilePos(10, 10, 9, 18);
    EXPECT_TRUE(u->IsTargetInRange(nullptr, 0, -1, -1));
    // A given object wins over the order's target; a gone one is a tile.
    u->primaryAction = UA_ATTACK;
    other->SetTilePos(11, 10, 9, 18);
    // The tile (25, 25) is 15 away, well past the attack range of 3, so the answer cannot come
    // from the coordinates; the given unit stands 1 away.
    EXPECT_TRUE(u->IsTargetInRange(other, 0, 25, 25));
    u->SetPrimaryTarget(TARGET_UNIT, other, -1, -1);
    // The order keeps naming this unit after it is freed. The coordinates passed in then decide:
    // (12, 10) is 2 away and in range, (14, 10) is 4 away and not.
    units().FreeUnit(other->OwnGrip());
    u->attackRange = 3;
    EXPECT_TRUE(u->IsTargetInRange(nullptr, 0, 12, 10)) << "the tile (12, 10) is 2 away";
    EXPECT_FALSE(u->IsTargetInRange(nullptr, 0, 14, 10));

    // The 2x2 unit arrives with its anchor on the tile.
    Unit* titan = Make(17, 2, 20, 20);
    titan->primaryAction = UA_MOVE_TO;
    titan->SetPrimaryTarget(TARGET_TILE, nullptr, 19, 20);
    EXPECT_EQ(titan->DistanceTo(19, 20), 0);
    // The unit already covers (19, 20), so its distance is 0, yet the move is not done: arrival
    // compares the anchor, which is still (20, 20).
    EXPECT_FALSE(titan->IsTargetInRange(nullptr, 0, -1, -1));
    titan->SetPrimaryTarget(TARGET_TILE, nullptr, 20, 20);
    EXPECT_TRUE(titan->IsTargetInRange(nullptr, 0, -1, -1));
}

TEST_F(Range, HostilityFollowsTheSidesWithTheTypesExceptions) {
    struct Case {
        const char* what;
        int32 aType, aSide, bType, bSide;
        // Runs once both units exist, since some rows need the serial number of one to fill in the
        // target of the other. Null leaves the pair as made.
        void (*setup)(Unit& a, Unit& b);
        bool hostile;
        bool peaceful = false;  // side 4 no longer hostile to side 2
    } cases[] = {
        {"side 2 to side 4", 5, 2, 5, 4, nullptr, true},
        {"side 4 to side 2", 5, 4, 5, 2, nullptr, true},
        {"side 2 to the neutrals", 5, 2, 5, 1, nullptr, false},
        {"the neutrals to the wild side", 5, 1, 5, 0, nullptr, true},
        {"the wild side to itself, other types", 5, 0, 6, 0, nullptr, true},
        {"the wild side to its own kind", 5, 0, 5, 0, nullptr, false},
        {"a dying enemy", 5, 2, 5, 4, [](Unit&, Unit& b) { b.primaryAction = UA_DIE; }, false},
        {"a disbanding enemy", 5, 2, 5, 4, [](Unit&, Unit& b) { b.primaryAction = UA_DISBAND; }, false},
        {"a building enemy", 5, 2, 5, 4, [](Unit&, Unit& b) { b.primaryAction = UA_BUILD; }, false},
        {"an egg is hostile to nobody", 24, 2, 5, 4, nullptr, false},
        {"a weirdling is nobody's enemy", 5, 2, 33, 4, nullptr, false},
        {"a basilisk spares the stoned", 13, 2, 5, 4, [](Unit&, Unit& b) { b.primaryAction = UA_GET_STONED; }, false},
        {"an avenger ignores all but its target", 7, 2, 5, 4, nullptr, false},
        {"an avenger to its target", 7, 2, 5, 4, [](Unit& a, Unit& b) { a.primaryTargetSerial = b.serialNum; }, true},
        {"an avenger to another avenger", 7, 2, 7, 4, nullptr, true},
        {"a nymph spares its charmed follower", 18, 2, 5, 4,
         [](Unit& a, Unit& b) {
             // Charm is read from the follower's state: it follows, is uncontrollable and has the
             // nymph's serial as its target.
             b.primaryAction = UA_FOLLOW_UNIT;
             b.uncontrollable = 1;
             b.primaryTargetSerial = a.serialNum;
         },
         false},
        {"the charmed spare their nymph", 5, 4, 18, 2,
         [](Unit& a, Unit& b) {
             a.primaryAction = UA_FOLLOW_UNIT;
             // Here a control end tick marks the charm instead of the uncontrollable flag used in
             // the row above.
             a.controlEndTick = 50;
             a.primaryTargetSerial = b.serialNum;
         },
         false},
        {"the relation decides: side 4 made peaceful", 5, 4, 5, 2, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* a = Make(c.aType, c.aSide, 5, 5);
        Unit* b = Make(c.bType, c.bSide, 7, 5);
        ASSERT_TRUE(a && b);
        // The relation has a direction: the first side is the one that looks, the second the one
        // looked at. It must change before hostility is asked.
        if (c.peaceful) units().SetSideRelation(4, 2, 0);
        if (c.setup) c.setup(*a, *b);
        EXPECT_EQ(a->IsHostileTo(b), c.hostile);
        units().FreeUnit(a->OwnGrip());
        units().FreeUnit(b->OwnGrip());
        // Put back after each row, so that a peaceful row cannot change the answers of later ones.
        units().SetSideRelation(4, 2, 1);
    }
    Unit* a = Make(5, 2, 5, 5);
    EXPECT_FALSE(a->IsHostileTo(nullptr));
}

TEST_F(Range, HiddenTrollsAndGoblinsEscapeTheComputerOutsideLinkGames) {
    FogServices fog;
    fog.host = parts.hostGrip();
    fog.controllers[2] = SIDE_LOCAL;
    fog.controllers[4] = SIDE_COMPUTER;
    // The services are swapped globally and the earlier ones kept. They must be put back before
    // this function ends, because fog is a local object and the pointer would outlive it.
    WorldServices* before = ASetWorldServices(&fog);
    Unit* computer = Make(5, 4, 5, 5);
    Unit* troll = Make(26, 2, 7, 5);
    fog.fogged[5 * MAP_W + 7] = true;
    EXPECT_FALSE(computer->IsHostileTo(troll)) << "hidden in the local player's fog";
    // Being seen depends on the current action, not on the primary order, which stays UA_NOTHING
    // here.
    troll->currentAction = UA_ATTACK;
    EXPECT_TRUE(computer->IsHostileTo(troll)) << "an attacker is seen";
    troll->currentAction = UA_NOTHING;
    gGlobals.gameMode = GM_LINK;
    EXPECT_TRUE(computer->IsHostileTo(troll)) << "a link game has no local fog";
    // The game mode is global, so it is reset before the last check, which then turns on the
    // cleared fog alone.
    gGlobals.gameMode = GM_NONE;
    fog.fogged[5 * MAP_W + 7] = false;
    EXPECT_TRUE(computer->IsHostileTo(troll));
    ASetWorldServices(before);
}

// For type 5 only the player sides count structures as enemies, and only those of the other side.
// Type 17 is hostile to them whatever its side: the row {17, 2, lodge} has it against a lodge of
// its own side. A null structure is nobody's enemy.
TEST_F(Range, StructuresAreEnemiesOfThePlayersAndOfTheTitan) {
    MapSpace* crypt = parts.map().FindSpaceByFunc(SF_CRYPT, 4);
    MapSpace* lodge = parts.map().FindSpaceByFunc(SF_ARBOR_LODGE, 2);
    ASSERT_TRUE(crypt && lodge);
    struct Case {
        int32 type, side;
        MapSpace* space;
        bool hostile;
    } cases[] = {
        {5, 2, crypt, true}, {5, 2, lodge, false}, {5, 4, lodge, true}, {5, 1, crypt, false},
        {5, 0, lodge, false}, {17, 0, lodge, true}, {17, 2, lodge, true}, {5, 2, nullptr, false},
    };
    for (const Case& c : cases) {
        Unit* u = Make(c.type, c.side, 16, 20);
        EXPECT_EQ(u->IsHostileToStructure(c.space), c.hostile) << c.type << " of side " << c.side;
        units().FreeUnit(u->OwnGrip());
    }
    Unit* u = Make(5, 2, 16, 20);
    // The same type, side and crypt gave true in the first row, so the hit points alone turn the
    // answer.
    crypt->hitPoints = 0;
    EXPECT_FALSE(u->IsHostileToStructure(crypt)) << "a destroyed structure";
}
