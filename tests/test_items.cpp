// Items on the builder's scenario 9110: the item table, placing in rings
// round a cell, taking, the maxima, the delivered components, random types
// and the manager's record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ITEMS.HPP"
#include "TRANDOM.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

// Runs the item manager against a loaded battle and checks each rule from two sides: the result a
// call returns, and what the grid, the manager's tallies or the recorded service lines show
// afterwards. Most tests place items with PlaceItem, whose last two arguments are the search
// radius and a flag that skips the cell itself, then read back with GetItem and Count. The fixture
// gives each test its own loaded battle, but gGlobals is shared, so tests compare its draw counter
// with an earlier reading and put back a mode they change.
class Items : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parts.Load(9110));
        // Seeded after the load, so the draws of a test start from the same point however many the
        // load made.
        ASeedRandom(99);
        // An open meadow to place on.
        for (int y = 12; y <= 18; ++y)
            for (int x = 18; x <= 24; ++x) map().SetTile(mkdata::PlainTile(17), x, y);
    }
    Map& map() { return parts.map(); }
    ItemMgr& items() { return parts.items(); }
    // Counts from the grid itself, cell by cell over the 32 by 40 map, and so gives a figure
    // independent of the manager's Count.
    int Lying(int32 type) {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 32; ++x)
                if (VRHItem* i = items().GetItem(x, y)) n += i->ItemType() == type;
        return n;
    }
    BattleParts parts;
};

TEST(ItemTable, EveryTypeHasItsNameMaximumUseAndPicture) {
    struct Row {
        int32 type;
        const char* name;
        int32 maximum, useClass, range;
        bool kept;
    };
    // Types 0 and 24 frame the real items: neither has a name and both have a maximum of 0.
    const Row rows[] = {
        {0, "", 0, 0, 1, true},                  {1, "BERSERKER BREW", 5, 3, 1, false},
        {2, "BOAR BURGER", 999, 3, 1, false},    {3, "BOG BOOTS", 3, 1, 1, true},
        {4, "DAEMON'S BANE", 3, 1, 1, true},     {5, "DOWRY CHEST", 4, 1, 1, true},
        {6, "DRIFT DISC", 3, 1, 1, true},        {7, "FROST CAPE", 3, 1, 1, true},
        {8, "HEALING SALVE", 5, 3, 1, false},    {9, "KEY", 4, 1, 1, true},
        {10, "MAP", 10, 1, 1, false},            {11, "MIGHT MANTLE", 3, 1, 1, true},
        {12, "SACRED URN", 3, 1, 1, true},       {13, "COMPONENT", 6, 1, 1, true},
        {14, "SHRUB SPRITE", 3, 1, 1, true},     {15, "STORM BRACERS", 3, 1, 1, true},
        {16, "TELEPORT TOME", 3, 3, 9999, true}, {17, "TRAILFINDER", 3, 1, 1, true},
        {18, "VERDANT SHIELD", 3, 1, 1, true},   {19, "VIRTUE VEIL", 3, 1, 1, true},
        {20, "WEIRD WAND", 3, 3, 1, true},       {21, "MASON MIX", 5, 3, 1, false},
        {22, "MANA ORB", 5, 1, 1, false},        {23, "HARPY NET", 3, 1, 1, true},
        {24, "", 0, 1, 1, true},
    };
    ItemMgr mgr;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_STREQ(mgr.Name(r.type), r.name);
        EXPECT_EQ(mgr.Maximum(r.type), r.maximum);
        EXPECT_EQ(ItemUseClass(r.type), r.useClass);
        EXPECT_EQ(ItemUseRange(r.type), r.range);
        EXPECT_EQ(ItemKeptAfterUse(r.type), r.kept);
        // The pictures go up in steps of two: type 1 has 2500, type 24 has 2546, and type 0 has
        // none.
        EXPECT_EQ(mgr.AnimOf(r.type), r.type ? 2498 + 2 * r.type : 0);
        EXPECT_EQ(mgr.Count(r.type), 0);
        // The nameless types 0 and 24 are left out, because an empty name looks up as 0.
        if (r.type > 0 && r.type < 24) {
            EXPECT_EQ(mgr.ItemTypeByName(r.name), r.type);
        }
    }
    EXPECT_EQ(mgr.ItemTypeByName(""), 0);
    // The lookup wants the whole name in its exact case; anything else gives 0, the same answer as
    // for no item.
    EXPECT_EQ(mgr.ItemTypeByName("KEYS"), 0);
    EXPECT_EQ(mgr.ItemTypeByName("key"), 0);
}

TEST_F(Items, TargetsThatItemsMayBeUsedOn) {
    struct Use {
        int32 type, target;
        bool ok;
    };
    map().SetTile(mkdata::PlainTile(6), 2, 2);   // sand, value 1
    map().SetTile(mkdata::PlainTile(15), 3, 2);  // water, value 8
    for (const Use& u : std::vector<Use>{{1, 2, true}, {1, 3, false}, {16, 1, true}, {16, 3, true}, {16, 2, false},
                                         {21, 3, true}, {21, 1, false}, {3, 1, false}, {20, 2, false}})
        EXPECT_EQ(ItemCanUseOn(u.type, u.target, 2, 2), u.ok) << u.type << " on " << u.target;
    // For type 20 the right target is not enough, the ground counts too: target 1 is accepted on
    // the sand and refused on the water.
    EXPECT_TRUE(ItemCanUseOn(20, 1, 2, 2));
    EXPECT_FALSE(ItemCanUseOn(20, 1, 3, 2));
}

TEST_F(Items, RadiusZeroTriesTheCellAloneAndRingsWidenOutward) {
    EXPECT_EQ(items().PlaceItem(20, 15, 3, 0, false), 1);
    ASSERT_NE(items().GetItem(20, 15), nullptr);
    EXPECT_EQ(items().GetItem(20, 15)->ItemType(), 3);
    EXPECT_EQ(items().GetItem(20, 15)->TileX(), 20);
    EXPECT_EQ(items().PlaceItem(20, 15, 4, 0, false), 0);  // taken
    // The cell is free, yet the flag rules it out, and radius 0 leaves no ring to turn to.
    EXPECT_EQ(items().PlaceItem(21, 15, 4, 0, true), 0);   // not here, and nowhere else
    // Fill the first ring; the next item lands on the second.
    const uint32 draws = gGlobals.randGenCalls;
    // Type 2 has a maximum of 999, so only the lack of free cells can stop these. The centre is
    // taken, which leaves exactly the eight neighbours. Each call draws once, for its single ring.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(items().PlaceItem(20, 15, 2, 1, false), 1);
    // This search passes the full first ring before it reaches the second, so it draws twice; with
    // the eight before it that makes ten.
    EXPECT_EQ(items().PlaceItem(20, 15, 2, 2, false), 1);
    // The larger of the x and y distances is the ring number. Everything not on ring 1 goes into
    // the second tally, the centre item at distance 0 included.
    int near = 0, second = 0;
    for (int y = 12; y <= 18; ++y)
        for (int x = 17; x <= 23; ++x)
            if (items().GetItem(x, y)) (std::max(std::abs(x - 20), std::abs(y - 15)) == 1 ? near : second) += 1;
    EXPECT_EQ(near, 8);
    EXPECT_EQ(second, 2);  // the first item and one on the second ring
    // Each widening ring draws its random start; radius 0 draws nothing.
    EXPECT_EQ(gGlobals.randGenCalls, draws + 8 + 2);
}

TEST_F(Items, ItemsNeverLieOnCauldronsWaterBuildingsOrBuilders) {
    MapSpace* cauldron = map().FindSpaceByFunc(SF_CAULDRON, 1);
    MapSpace* lodge = map().FindSpaceByFunc(SF_ARBOR_LODGE, 2);
    ASSERT_TRUE(cauldron && lodge);
    EXPECT_EQ(items().PlaceItem(cauldron->x, cauldron->y, 3, 0, false), 0);
    EXPECT_EQ(items().PlaceItem(lodge->x, lodge->y, 3, 0, false), 0);
    map().SetTile(mkdata::PlainTile(15), 20, 15);
    EXPECT_EQ(items().PlaceItem(20, 15, 3, 0, false), 0);
    Unit* builder = parts.PutUnit(1, 2, 21, 15);
    builder->currentAction = UA_BUILD;
    EXPECT_EQ(items().PlaceItem(21, 15, 3, 0, false), 0);
    // It is the building action that keeps the item out, not the unit: the same builder on guard
    // shares its cell.
    builder->currentAction = UA_GUARD;
    EXPECT_EQ(items().PlaceItem(21, 15, 3, 0, false), 1);
    // A destroyed building's cells take items.
    lodge->Destroy(nullptr);
    // Empties the cell in case something lies there, since an occupied cell would refuse the
    // placement at radius 0. The result is not checked, as either answer will do.
    items().TakeItem(lodge->x, lodge->y);
    EXPECT_EQ(items().PlaceItem(lodge->x, lodge->y, 3, 0, false), 1);
}

TEST_F(Items, InALinkGameAComponentIsTakenInAtEitherPersonsStrongholdOnBothMachines) {
    const int32 mode = gGlobals.gameMode;
    gGlobals.gameMode = GM_LINK;
    parts.svc.controllers[4] = 1;  // the peer
    const PortalCell theirs = map().Portal(4);
    const PortalCell own = map().Portal(2);
    // As this machine sees it, and as the peer's would (its side played
    // there is the other one): both take both components in.
    for (int32 here : {2, 4}) {
        parts.svc.playerSide = here;
        // The tally runs on through both passes, so each pass compares with its own start.
        const int32 before = parts.svc.delivered;
        EXPECT_EQ(items().PlaceItem(theirs.x, theirs.y, ITEM_COMPONENT, 0, false), 1);
        EXPECT_EQ(items().PlaceItem(own.x, own.y, ITEM_COMPONENT, 0, false), 1);
        EXPECT_EQ(parts.svc.delivered, before + 2) << "played here: side " << here;
        EXPECT_EQ(Lying(ITEM_COMPONENT), 0);
    }
    // A computer side's stronghold takes nothing in.
    parts.svc.controllers[4] = SIDE_COMPUTER;
    // The loop leaves playerSide at 4, so here the controller decides and not the side played. The
    // call returns 1 for a component taken in and for one left lying; only the tally and the grid
    // tell them apart.
    EXPECT_EQ(items().PlaceItem(theirs.x, theirs.y, ITEM_COMPONENT, 0, false), 1);
    EXPECT_EQ(Lying(ITEM_COMPONENT), 1);
    // The mode outlives the fixture, so it is put back for the tests that follow.
    gGlobals.gameMode = mode;
}

TEST_F(Items, TheMaximumOfATypeCountsItemsThatExist) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(items().PlaceItem(18 + i, 12, 1, 0, false), 1);
    EXPECT_EQ(items().Count(1), 5);
    // The cell is free open ground; only the maximum of 5 refuses the sixth item.
    EXPECT_EQ(items().PlaceItem(18, 14, 1, 0, false), 0);
    EXPECT_EQ(items().GetItem(18, 14), nullptr);
    EXPECT_EQ(items().TakeItem(19, 12), 1);
    EXPECT_EQ(items().Count(1), 4);
    EXPECT_EQ(items().GetItem(19, 12), nullptr);
    EXPECT_EQ(parts.svc.Lines("view removes").size(), 1u);
    EXPECT_EQ(items().PlaceItem(18, 14, 1, 0, false), 1);
    EXPECT_EQ(Lying(1), 5);
    EXPECT_EQ(items().TakeItem(30, 30), 0);
    EXPECT_EQ(items().NewItem(24), nullptr);  // a type nobody may have
}

TEST_F(Items, AComponentIsTakenInAtTheLocalSidesStronghold) {
    const PortalCell own = map().Portal(2);
    // Makes sure the delivery is tried on the stronghold's own terrain and not on open ground.
    ASSERT_EQ(map().GetTerrainType(own.x, own.y), TK_STRUCTURE);
    EXPECT_EQ(items().PlaceItem(own.x, own.y, ITEM_COMPONENT, 0, false), 1);
    EXPECT_EQ(parts.svc.delivered, 1);
    EXPECT_EQ(items().GetItem(own.x, own.y), nullptr);
    // A delivered component leaves the count, so it no longer uses up any of the maximum of 6.
    EXPECT_EQ(items().Count(ITEM_COMPONENT), 0);
    EXPECT_EQ(parts.svc.Lines("animation 334 layer 2001 rate 4").size(), 1u);
    EXPECT_EQ(parts.svc.Lines("message 1100 106").size(), 1u);
    EXPECT_EQ(parts.svc.Lines("victory check").size(), 1u);
    // The enemy's stronghold and open ground take it like any item.
    const PortalCell theirs = map().Portal(4);
    EXPECT_EQ(items().PlaceItem(theirs.x, theirs.y, ITEM_COMPONENT, 0, false), 1);
    EXPECT_EQ(items().PlaceItem(20, 15, ITEM_COMPONENT, 0, false), 1);
    EXPECT_EQ(parts.svc.delivered, 1);
    EXPECT_EQ(Lying(ITEM_COMPONENT), 2);
    // Chests and keys make the battle look at its win conditions.
    items().PlaceItem(21, 15, ITEM_DOWRY_CHEST, 0, false);
    items().PlaceItem(22, 15, ITEM_KEY, 0, false);
    // One check from the delivery, one from the chest and one from the key: the two components
    // left lying asked for none.
    EXPECT_EQ(parts.svc.Lines("victory check").size(), 3u);
}

TEST_F(Items, PlacingTypeZeroClearsACellAndBadArgumentsPlaceNothing) {
    ASSERT_EQ(items().PlaceItem(20, 15, 3, 0, false), 1);
    // Type 0 succeeds on an occupied cell, where any real item would be refused.
    EXPECT_EQ(items().PlaceItem(20, 15, 0, 0, false), 1);
    EXPECT_EQ(items().GetItem(20, 15), nullptr);
    testing::internal::CaptureStderr();
    // The values stand just past the limits: x ends at 31, y at 39 and types at 24. With radius 3,
    // valid cells lie within reach of the bad ones, so this also shows that the search does not
    // start from a cell off the map.
    for (auto [x, y, type] : std::vector<std::tuple<int, int, int>>{{32, 0, 3}, {0, 40, 3}, {-1, 0, 3}, {5, 5, 25}, {5, 5, -4}})
        EXPECT_EQ(items().PlaceItem(x, y, type, 3, false), 0) << x << "," << y << " type " << type;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("item type -4 refused"), std::string::npos) << err;
}

TEST_F(Items, RandomTypesComeFromTheEnabledOnes) {
    EXPECT_EQ(items().RandomItemType(), 0);
    items().SetRandomFlag(24, true);
    // Type 24 comes up although its maximum is 0, so the choice goes by the flags alone.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(items().RandomItemType(), 24);
    items().SetRandomFlag(24, false);
    const std::set<int32> enabled = {3, 11, 17};
    for (int32 t : enabled) items().SetRandomFlag(t, true);
    std::set<int32> seen;
    const uint32 draws = gGlobals.randGenCalls;
    for (int i = 0; i < 60; ++i) seen.insert(items().RandomItemType());
    EXPECT_EQ(seen, enabled);
    EXPECT_EQ(gGlobals.randGenCalls, draws + 60);  // one draw each
}

TEST_F(Items, TheRecordIs6600BytesAndRefusesWhatItCannotHold) {
    items().PlaceItem(20, 15, 3, 0, false);
    items().SetRandomFlag(7, true);
    ByteWriter w;
    items().WriteRecord(w);
    ASSERT_EQ(w.size(), ITEM_MGR_RECORD_BYTES);
    // Joins only the two low bytes, low byte first, so it suits values below 65536.
    auto u32 = [&](size_t at) { return uint32(w.data()[at]) | uint32(w.data()[at + 1]) << 8; };
    // The grid starts at byte 4 with four bytes a cell, row by row: cell (20, 15) is number 15 *
    // 32 + 20 = 500, at byte 2004.
    EXPECT_EQ(grip(u32(4 + 4 * (15 * 32 + 20))), items().GetItem(20, 15)->OwnGrip());
    EXPECT_EQ(u32(6400 + 4 * 3), 1u);
    EXPECT_EQ(w.data()[6374 + 7], 1);
    // Names take 30 bytes each, so type 5 starts at 5774. The 25 names end at 6374, where the
    // random flags begin with one byte a type.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w.data()[5624 + 30 * 5])), "DOWRY CHEST");

    ItemMgr other;
    struct Bad {
        size_t at;
        uint8 byte;
    };
    // Each case spoils the top byte of one four-byte value: 0x40 makes the first cell's grip huge,
    // and 0x80 turns the other two negative when read as signed.
    for (const Bad& b : std::vector<Bad>{{4 + 3, 0x40}, {6400 + 4 * 2 + 3, 0x80}, {6500 + 3, 0x80}}) {
        std::vector<uint8> bad = w.data();
        bad[b.at] = b.byte;
        ByteReader r(bad);
        EXPECT_FALSE(other.ReadRecord(r)) << b.at;
    }
    std::vector<uint8> bad = w.data();
    // Fills the whole name field of type 1, leaving no room for the closing zero.
    std::memset(&bad[5624 + 30], 'A', 30);
    ByteReader r(bad);
    EXPECT_FALSE(other.ReadRecord(r));
    // The refused records held a count of 1 for type 3, and none of it was taken over.
    EXPECT_EQ(other.Count(3), 0);
    ByteReader good(w.data());
    ASSERT_TRUE(other.ReadRecord(good));
    EXPECT_EQ(other.Count(3), 1);
    EXPECT_TRUE(other.RandomFlag(7));
    // The grid names another manager's object: forget it before this one goes.
    ByteWriter empty;
    ItemMgr().WriteRecord(empty);
    ByteReader clear(empty.data());
    ASSERT_TRUE(other.ReadRecord(clear));
}

TEST_F(Items, RemoveAllDestroysEveryItem) {
    // Types alternate 6, 5, 6, 5, two of each, which stays below their maxima of 3 and 4.
    for (int i = 0; i < 4; ++i) items().PlaceItem(18 + i, 13, 6 - (i % 2), 0, false);
    ASSERT_EQ(items().Items().Count(), 4);
    // The grip is kept instead of the pointer because the object is about to be destroyed; a grip
    // can still be looked up afterwards and then finds nothing.
    const grip one = items().GetItem(18, 13)->OwnGrip();
    items().RemoveAll();
    EXPECT_EQ(items().Items().Count(), 0);
    EXPECT_EQ(items().GetItem(18, 13), nullptr);
    EXPECT_EQ(AFindObject<VRHItem>(one), nullptr);
}

}  // namespace
