// Map spaces in play on the builder's scenarios: damage, destruction with its
// credit, rubble, items and fleeing creatures, repair, defenders, the
// occupation of foundations, building on them, the start buildings of
// numbers ending in 2, and the trip switches and pressure plates. The
// synchronised draws are counted where the rules fix them.
#include <gtest/gtest.h>

#include <algorithm>

#include "MAPS.HPP"
#include "TRANDOM.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

// The position in the list matters: entry 0 is the foundation's tile, entries 1 to 5 are the
// building codes, and 6 to 9 are the other states a foundation can turn into. The start building
// tests put 0 at a position from 1 to 5 to take that building out of the offer.
std::vector<int32> FullSeries() {
    using mkdata::Run;
    using mkdata::RunTile;
    return {RunTile(Run::Foundation),   mkdata::BuildingRun(1), mkdata::BuildingRun(2), mkdata::BuildingRun(3),
            mkdata::BuildingRun(4),     mkdata::BuildingRun(5), RunTile(Run::Cleared),  RunTile(Run::Rubble),
            RunTile(Run::Cottage),      RunTile(Run::OvergrownFoundation)};
}

// The draws the next n calls of ARandom would make, without making them.
std::vector<int32> UpcomingDraws(const std::vector<int32>& bounds) {
    // The generator is copied by value, so drawing from the copy leaves the shared one where it
    // was. The bounds must be given in the order in which the code under test will ask for them.
    TRandom copy = gGlobals.syncRandom;
    std::vector<int32> out;
    for (int32 n : bounds) out.push_back(int32(copy.Next(uint32(n))));
    return out;
}

// Loads scenario 9110 and then seeds the synchronised generator. The seed comes after the load, so
// a test starts from the same generator state whatever the load has drawn. A failed load ends the
// test before its body runs.
class Spaces : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parts.Load(9110));
        ASeedRandom(20250);
    }
    Map& map() { return parts.map(); }
    // A miss is recorded as a failure, yet null is still returned, since gtest's ASSERT macros
    // cannot be used in a function that returns a value. A test that must stop at a miss asserts
    // the result itself, as the one on map 9352 does.
    MapSpace* Find(int32 code, int32 owner) {
        MapSpace* s = map().FindSpaceByFunc(code, owner);
        EXPECT_NE(s, nullptr) << "no space of code " << code << " owner " << owner;
        return s;
    }
    // The side lists hold grips and not pointers, so the search goes by the space's own grip.
    bool Listed(int side, const MapSpace* s) { return map().SideList(side).FindNode(uint32(s->OwnGrip())) != nullptr; }
    // The counter is global and runs on from one test to the next, so tests note it beforehand and
    // compare the difference.
    uint32 Draws() const { return gGlobals.randGenCalls; }
    BattleParts parts;
};

// ---------------------------------------------------------------------------
// Damage

TEST_F(Spaces, HitsOnTheLocalSidesBuildingsAreAnnouncedAtMostOnceIn600Ticks) {
    parts.svc.controllers[2] = SIDE_LOCAL;
    // The hit makes the owner's side hostile to the attacker's, and only
    // that way round.
    parts.units().SetSideRelation(2, 4, 0);
    parts.units().SetSideRelation(4, 2, 0);
    MapSpace* lodge = Find(SF_ARBOR_LODGE, 2);
    Unit* enemy = parts.PutUnit(5, 4, lodge->x, lodge->y - 1);
    struct Hit {
        uint32 tick;
        bool message;
    };
    int32 hp = lodge->hitPoints;
    // The hit at 1500 comes 500 ticks after the message at 1000 and stays silent. The one at 2200
    // comes 1200 ticks after that message and speaks again, and 2300 is 100 ticks later and
    // silent.
    for (const Hit& h : std::vector<Hit>{{1000, true}, {1500, false}, {2200, true}, {2300, false}}) {
        parts.svc.now = h.tick;
        // The log gathers lines until it is cleared, so without this the counts below would add up
        // over the hits.
        parts.svc.log.clear();
        hp = lodge->TakeDamage(enemy, 5, enemy->TileX(), enemy->TileY(), 3, lodge->x, lodge->y);
        EXPECT_EQ(parts.svc.Lines("message 1100 140").size(), h.message ? 1u : 0u) << "tick " << h.tick;
        // A hit without a message still updates both ticks and plays its animation; the interval
        // holds back the message alone.
        EXPECT_EQ(parts.svc.structureHit, h.tick);
        EXPECT_EQ(lodge->DamageTick(), h.tick);
        EXPECT_EQ(parts.svc.Lines("animation 392 layer 2000 rate 4").size(), 1u);
    }
    // TakeDamage returns the hit points left, so after four hits of 3 the last result is 12 below
    // the start.
    EXPECT_EQ(hp, 4 * HitPointsPerCell(SF_ARBOR_LODGE) - 12);
    // The attacker is kept by serial number and not by pointer.
    EXPECT_EQ(lodge->LastAttacker(), enemy->serialNum);
    EXPECT_EQ(parts.units().GetSideRelation(2, 4), 1);
    EXPECT_EQ(parts.units().GetSideRelation(4, 2), 0);
}

TEST_F(Spaces, WhatTakesNoDamage) {
    Unit* enemy = parts.PutUnit(5, 4, 0, 0);
    MapSpace* foundation = Find(SF_GEN_FOUND, 1);
    EXPECT_EQ(foundation->TakeDamage(enemy, 5, 0, 0, 50, foundation->x, foundation->y), 0);
    MapSpace* portal = Find(SF_PORTAL, 2);  // indestructible
    EXPECT_EQ(portal->TakeDamage(enemy, 5, 0, 0, 50, portal->x, portal->y), 0);
    // The refused hits must leave no animation either. This is checked before the hits further
    // down, which do land.
    EXPECT_TRUE(parts.svc.Lines("animation").empty());
    // A neutral structure of side 1 does not keep its attacker; a home does.
    MapSpace* keep = Find(SF_KEEP, 0);
    // Just the field changes here; the keep stays in the side list it was in.
    keep->owner = 1;
    keep->TakeDamage(enemy, 5, 0, 0, 1, keep->x, keep->y);
    // 0 stands for no attacker. Keep and cottage both belong to side 1 at this point, so it is
    // their code that decides whether the attacker is remembered.
    EXPECT_EQ(keep->LastAttacker(), 0);
    MapSpace* cottage = Find(SF_HOME, 1);
    cottage->TakeDamage(enemy, 5, 0, 0, 1, cottage->x, cottage->y);
    EXPECT_EQ(cottage->LastAttacker(), enemy->serialNum);
    // Only a unit counts as an attacker.
    VRH_Ani fire;
    // The damage from something that is no unit still counts in full; what is left out is the
    // record of the attacker.
    const int32 before = keep->hitPoints;
    EXPECT_EQ(keep->TakeDamage(&fire, 35, 0, 0, 4, keep->x, keep->y), before - 4);
    EXPECT_EQ(keep->LastAttacker(), 0);
}

// ---------------------------------------------------------------------------
// Destruction

TEST_F(Spaces, AComputerSidesBarracksReleasesTwoCreaturesAndLeavesAFoundation) {
    // A computer side lets out two creatures without drawing their number, which is why the sum of
    // draws below has no term for it. The local side in the next test does draw it.
    parts.svc.controllers[2] = SIDE_COMPUTER;
    MapSpace* barracks = Find(SF_BARRACKS, 2);
    Unit* enemy = parts.PutUnit(5, 4, barracks->x + 2, barracks->y);
    // The number is noted before the blow, to show that the same space lives on as a foundation
    // and is not replaced by a new one.
    const int32 serial = barracks->Serial();
    const uint32 draws = Draws();
    barracks->TakeDamage(enemy, 5, enemy->TileX(), enemy->TileY(), 9999, barracks->x, barracks->y);

    // Four rubble delays, the item's cell, the two creatures' first cells.
    EXPECT_EQ(Draws(), draws + 4 + 1 + 2);
    // The space turns into a foundation in place: it keeps its cells and its number, passes from
    // side 2's list to side 1's, and has no hit points any more.
    EXPECT_EQ(barracks->function, SF_GEN_FOUND);
    EXPECT_EQ(barracks->owner, 1);
    EXPECT_EQ(barracks->hitPoints, 0);
    EXPECT_EQ(barracks->maxHitPoints, 0);
    EXPECT_TRUE(Listed(1, barracks));
    EXPECT_FALSE(Listed(2, barracks));
    EXPECT_EQ(barracks->Serial(), serial);
    // The first index is the side that lost the structure, the second the side of the attacker.
    // Without an attacker the second is 0, as in the next test.
    EXPECT_EQ(parts.svc.destroyed[2][4], 1);
    EXPECT_EQ(parts.svc.experience[4], 150);
    for (uint32 k = 0; k < barracks->CellCount(); ++k) {
        const SpaceCell c = barracks->Cell(k);
        // The tiles of a run follow the order of the space's cells: cell 0 gets the run's first
        // tile, cell 3 the fourth. A change in the cell order would therefore scramble the
        // picture.
        EXPECT_EQ(map().GetTile(c.x, c.y), mkdata::RunTile(mkdata::Run::Foundation) + int32(k));
        EXPECT_EQ(map().GetSpace(c.x, c.y), barracks);
    }
    EXPECT_EQ(parts.svc.Lines("animation 302 layer 2001 rate 3").size(), 4u);
    EXPECT_EQ(parts.svc.Lines("sound 7210 at " + std::to_string(barracks->x) + " " + std::to_string(barracks->y)).size(), 1u);
    EXPECT_EQ(parts.svc.Lines("victory check").size(), 1u);

    int creatures = 0;
    List& side2 = parts.units().SideList(2);
    // NextNode takes no node, so the list itself holds the place of the walk. A second walk over
    // the same list inside this loop would upset it.
    for (ListNode* n = side2.FirstNode(); n; n = side2.NextNode()) {
        Unit* u = AObject<Unit>(grip(n->value));
        ++creatures;
        EXPECT_EQ(u->type, 27);
        EXPECT_EQ(u->primaryAction, UA_ATTACK);
        // The creatures are sent to the tile of the unit that struck the blow, so the destruction
        // has to pass the attacker on to the release.
        EXPECT_EQ(std::make_pair(u->targetX, u->targetY), std::make_pair(enemy->TileX(), enemy->TileY()));
        EXPECT_EQ(map().GetSpace(u->TileX(), u->TileY()), barracks);
    }
    EXPECT_EQ(creatures, 2);
    // The barracks kept a healing salve: it lies on one of its cells now, or
    // a creature let out onto that cell has picked it up.
    int salves = 0;
    for (uint32 k = 0; k < barracks->CellCount(); ++k)
        if (VRHItem* i = parts.items().GetItem(barracks->Cell(k).x, barracks->Cell(k).y)) salves += i->ItemType() == 8;
    for (ListNode* n = side2.FirstNode(); n; n = side2.NextNode()) salves += AObject<Unit>(grip(n->value))->carriedItem == 8;
    // The sum over both places must be exactly one: the salve is neither lost nor doubled when a
    // creature picks it up.
    EXPECT_EQ(salves, 1);
}

TEST_F(Spaces, ALocalPlayersStructureNamesItsTerrainWhenDestroyed) {
    parts.svc.controllers[2] = SIDE_LOCAL;
    MapSpace* temple = Find(SF_TEMPLE, 2);
    // Rubble delays, the item cell, the number of creatures that a player's
    // side draws (0 or 1 for a space of two cells or more), then the first
    // cell of each.
    const int32 creatures = UpcomingDraws({4, 4, 4, 4, 4, 2})[5];
    const uint32 draws = Draws();
    temple->Destroy(nullptr);
    EXPECT_EQ(Draws(), draws + 4 + 1 + 1 + uint32(creatures));
    EXPECT_EQ(parts.units().SideCount(2), creatures);
    EXPECT_EQ(parts.svc.Lines("message 1100 120 | 1140 12 | 1100 123").size(), 1u);
    EXPECT_EQ(parts.svc.destroyed[2][0], 1);
    // An enemy's structure is announced only once the local side is hostile to it.
    parts.units().SetSideRelation(2, 4, 0);
    MapSpace* crypt = Find(SF_CRYPT, 4);
    crypt->Destroy(nullptr);
    EXPECT_TRUE(parts.svc.Lines("message 1100 121").empty());
    // The crypt is already gone, so a second structure of side 4 is needed to see the message. The
    // relation that counts is that of side 2 towards side 4.
    parts.units().SetSideRelation(2, 4, 1);
    Find(SF_RUNESTONE, 4)->Destroy(nullptr);
    EXPECT_EQ(parts.svc.Lines("message 1100 121 | 1140 12 | 1100 123").size(), 1u);
}

TEST_F(Spaces, ADestroyedMiscSpaceGivesBackItsNumberAndCellsUnlessItIsAHotSpot) {
    // The wall: code 0 without the hot-spot flag.
    MapSpace* wall = nullptr;
    // Code 0 alone does not single out the wall, so the scan also asks for hit points and stops at
    // the first match. The scan starts at number 1 and passes over entry 0.
    for (int32 i = 1; i < map().SpaceCount() && !wall; ++i)
        if (MapSpace* s = map().SpaceAt(i); s->function == SF_MISC && s->maxHitPoints > 0) wall = s;
    ASSERT_NE(wall, nullptr);
    // Destroy sets the space's number to 0, so it must be noted first to look up its entry in the
    // serial table afterwards.
    const int32 serial = wall->Serial();
    Unit* enemy = parts.PutUnit(5, 4, 0, 0);
    wall->Destroy(enemy);
    EXPECT_EQ(parts.serials().table[serial].kind, SERIAL_FREE);
    EXPECT_EQ(wall->Serial(), 0);
    // Whatever cells the space itself still lists, the map must no longer lead from them to it.
    for (uint32 k = 0; k < wall->CellCount(); ++k) EXPECT_EQ(map().GetSpace(wall->Cell(k).x, wall->Cell(k).y), nullptr);
    EXPECT_FALSE(Listed(1, wall));
    EXPECT_EQ(parts.svc.experience[4], 50);

    // The cottage: a hot spot keeps its first cell, its number and joins side 1.
    MapSpace* cottage = Find(SF_HOME, 1);
    const int32 homeSerial = cottage->Serial();
    cottage->Destroy(enemy);
    EXPECT_EQ(map().GetSpace(cottage->Cell(0).x, cottage->Cell(0).y), cottage);
    for (uint32 k = 1; k < cottage->CellCount(); ++k)
        EXPECT_EQ(map().GetSpace(cottage->Cell(k).x, cottage->Cell(k).y), nullptr);
    EXPECT_EQ(cottage->Serial(), homeSerial);
    // The entry in the table must stay in use along with the number in the space; if it were free,
    // the next structure could be given the same number.
    EXPECT_NE(parts.serials().table[homeSerial].kind, SERIAL_FREE);
    EXPECT_TRUE(Listed(1, cottage));
    EXPECT_EQ(cottage->owner, 1);
    // The cottage's tiles crumble into rubble.
    EXPECT_EQ(map().GetTerrainType(cottage->Cell(0).x, cottage->Cell(0).y), 37);
}

TEST_F(Spaces, AWallGivesBackTheGroundItWasBuiltOn) {
    MapSpace* wall = new MapSpace(SF_MISC);
    const std::vector<std::pair<int, int>> cells = {{6, 23}, {7, 23}, {8, 23}};
    std::vector<int32> ground;
    for (auto [x, y] : cells) {
        wall->AddCell(x, y);
        ground.push_back(map().GetTile(x, y));
    }
    // The ground of the middle cell changes after AddCell and before the wall is appended. The
    // tile given back must therefore be the one lying there when the wall goes up, not one noted
    // when the cell was added.
    map().SetTile(mkdata::PlainTile(17), 7, 23);
    ground[1] = mkdata::PlainTile(17);
    map().AppendSpace(wall);
    map().UpdateSpaceTiles(wall);
    wall->maxHitPoints = wall->hitPoints = 120;
    // Destroy gives the number of such a space back to the table, so the wall gets a real one
    // first.
    wall->SetSerial(parts.serials().GetNextSerialNum(SERIAL_STRUCTURE, wall->OwnGrip()));
    // This has to hold before the wall is destroyed: if the tiles had not become wall, the
    // comparison at the end would pass without anything having been given back.
    for (auto [x, y] : cells) ASSERT_TRUE(IsWallKind(map().GetTerrainType(x, y)));
    wall->Destroy(nullptr);
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_EQ(map().GetTile(cells[k].first, cells[k].second), ground[k]) << "cell " << k;
}

// ---------------------------------------------------------------------------
// Repair and defenders

TEST_F(Spaces, RepairFillsUpToTheMaximumWithSparklesOnEveryCell) {
    MapSpace* lodge = Find(SF_ARBOR_LODGE, 2);
    lodge->hitPoints = 10;
    // The space is selected because the test also expects the hit point bar to be drawn anew.
    lodge->SetSelected(true);
    // 10 hit points and 25 repaired give the 35 that is returned and shown in the bar.
    EXPECT_EQ(lodge->Repair(0, 0, 25), 35);
    // These lines are counted before the second repair, which would add its own to the same log.
    EXPECT_EQ(parts.svc.Lines("animation 360 layer 2000 rate 4").size(), lodge->CellCount());
    EXPECT_EQ(parts.svc.Lines("sound 7200").size(), 1u);
    EXPECT_EQ(parts.svc.Lines("hit point bar 35 of 240 side 2").size(), 1u);
    // 35 + 9999 stops at the maximum of 240.
    EXPECT_EQ(lodge->Repair(0, 0, 9999), lodge->maxHitPoints);
    // -1 tells that a space cannot be repaired at all, so a caller must not take the result for
    // hit points without a check.
    EXPECT_EQ(Find(SF_PORTAL, 2)->Repair(0, 0, 10), -1);
}

TEST_F(Spaces, TheTutorialNoticesAHealerMendingTheVillage) {
    gGlobals.gameMode = GM_TUTORIAL;
    MapSpace* cottage = Find(SF_HOME, 1);
    Unit* healer = parts.PutUnit(8, 2, 0, 0);
    Unit* stranger = parts.PutUnit(8, 4, 1, 0);
    // The first repair brings the cottage to 10 below its maximum, which is not yet full. The
    // second fills it, but for side 4. After the loss of 5 the healer's 10 fill it again, and that
    // alone is the event.
    cottage->hitPoints = cottage->maxHitPoints - 20;
    cottage->Repair(healer->OwnGrip(), 0, 10);
    cottage->Repair(stranger->OwnGrip(), 0, 10);  // full, but by another side
    EXPECT_TRUE(parts.svc.Lines("tutorial").empty());
    cottage->hitPoints -= 5;
    cottage->Repair(healer->OwnGrip(), 0, 10);
    EXPECT_EQ(parts.svc.Lines("tutorial 4 1").size(), 1u);
    // The globals outlive the fixture, so the mode is put back for the tests that follow.
    gGlobals.gameMode = GM_NONE;
}

TEST_F(Spaces, DefendersTakeTheLastFreeSlotOnce) {
    MapSpace* keep = Find(SF_KEEP, 0);
    Unit* guard = parts.PutUnit(4, 2, 0, 0);
    Unit* seven = parts.PutUnit(7, 2, 1, 0);
    keep->AddDefender(guard);
    // The second call must find the guard already seated. Otherwise it would hold two slots, and
    // removing it once would leave a stale entry.
    keep->AddDefender(guard);
    keep->AddDefender(seven);
    EXPECT_EQ(keep->Defender(SPACE_DEFENDERS - 1), guard->serialNum);
    // The slot next to the last stays empty, which shows two things at once: the guard was not
    // entered twice, and the unit of type 7 was not taken.
    EXPECT_EQ(keep->Defender(SPACE_DEFENDERS - 2), 0);
    EXPECT_EQ(keep->CountDefenders(), 0);  // not guarding
    // Holding a slot is not enough to be counted; the unit must also be guarding at the moment.
    guard->currentAction = UA_GUARD;
    EXPECT_EQ(keep->CountDefenders(), 1);
    EXPECT_EQ(keep->FindDefender(), guard);
    guard->uncontrollable = 1;
    EXPECT_EQ(keep->FindDefender(), nullptr);
    std::vector<Unit*> more;
    // The guard still holds the last slot, so one unit more arrives than there are free slots. The
    // first goes to slot SPACE_DEFENDERS - 2, the one before the last reaches slot 0, and the last
    // is dropped without an error.
    for (int i = 0; i < SPACE_DEFENDERS; ++i) keep->AddDefender(more.emplace_back(parts.PutUnit(4, 2, 2 + i, 1)));
    EXPECT_EQ(keep->Defender(0), more[SPACE_DEFENDERS - 2]->serialNum);  // the 25th found no slot
    keep->RemoveDefender(guard);
    // The slot is emptied where it is and the others do not move up; otherwise a neighbour's
    // number would stand here.
    EXPECT_EQ(keep->Defender(SPACE_DEFENDERS - 1), 0);
    keep->RemoveDefender(guard);  // holds no slot: nothing changes
    // A defender can be freed while it is still entered, and counting must cope with that. The
    // result is 0 because none of the remaining units was set to guard.
    parts.units().FreeUnit(more[0]->OwnGrip());
    EXPECT_EQ(keep->CountDefenders(), 0);
}

// A hit on a structure alerts the first of its defenders that guards it
// from its post; one still on its way to its post is passed over.
TEST_F(Spaces, AHitStructureAlertsItsFirstDefenderAtItsPost) {
    MapSpace* lodge = Find(SF_ARBOR_LODGE, 2);
    Unit* enemy = parts.PutUnit(5, 4, lodge->x, lodge->y - 1);
    Unit* atPost = parts.PutUnit(5, 2, lodge->x - 1, lodge->y + 1);
    Unit* onTheWay = parts.PutUnit(5, 2, lodge->x - 1, lodge->y);
    // Slots fill from the last: the one on its way comes first in the walk.
    for (Unit* d : {atPost, onTheWay}) {
        d->currentAction = UA_GUARD;
        d->attackRange = 1;  // it looks after what stands beside it
        lodge->AddDefender(d);
        // Both units must find the lodge from where they stand. Then the flag set below is the one
        // thing that tells them apart.
        ASSERT_EQ(d->FindStructureNear(0, 0), lodge);
    }
    // This marks the unit as having reached its post. The other one lacks the flag and is passed
    // over, although its slot comes first.
    atPost->targetWasInRange = 1;
    lodge->TakeDamage(enemy, 5, enemy->TileX(), enemy->TileY(), 3, lodge->x, lodge->y);
    EXPECT_EQ(atPost->attackerSerial, enemy->serialNum);
    EXPECT_EQ(onTheWay->attackerSerial, 0);
}

TEST_F(Spaces, ProducersOfferTheirUnitTypes) {
    MapSpace* portal = Find(SF_PORTAL, 2);
    // The second argument picks the table by building code, and 0 stands for the space's own code.
    // A result of 0 means that the slot offers nothing.
    EXPECT_EQ(portal->GetUnitChoice(0, 0), 1);
    for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(portal->GetUnitChoice(slot, 0), 0);
    MapSpace* crypt = Find(SF_CRYPT, 4);
    EXPECT_EQ(crypt->GetUnitChoice(0, 0), 32);
    EXPECT_EQ(crypt->GetUnitChoice(1, 0), 8);    // 16 only where the scenario allows it
    EXPECT_EQ(crypt->GetUnitChoice(3, 2), 0);    // the barracks' table, 11 not allowed
    EXPECT_EQ(crypt->GetUnitChoice(3, 1), 18);
    // The slots run from 0 to 3, so slot 4 gives 0, just as a code that produces nothing does on
    // the next line.
    EXPECT_EQ(crypt->GetUnitChoice(4, 0), 0);
    EXPECT_EQ(crypt->GetUnitChoice(0, SF_KEEP), 0);
    // Every side may have types 6, 11 and 16 in 9352. Loading its map frees
    // this map's spaces, so its producers are found again on the new map.
    ASSERT_EQ(map().Load(9352), 1);
    // A legend stage's opponent holds a barracks where the crypt stood: the
    // crypt's table is asked for by its code, for side 4.
    MapSpace* opponent = Find(SF_BARRACKS, 4);
    ASSERT_NE(opponent, nullptr);
    // On the first map the same slot of the crypt's table gave 8. Where type 16 is allowed it
    // takes that place, so the answer depends on the scenario and not on the table alone.
    EXPECT_EQ(opponent->GetUnitChoice(1, SF_CRYPT), 16);
    // This slot gave 0 when the barracks' table was asked on the first map; type 11 fills it here.
    EXPECT_EQ(Find(SF_BARRACKS, 2)->GetUnitChoice(3, 0), 11);
    EXPECT_EQ(Find(SF_TEMPLE, 2)->GetUnitChoice(3, 0), 6);
}

TEST_F(Spaces, ASpaceWithAFreeCellBesideItIsNotEnclosed) {
    MapSpace* randomizer = Find(SF_RANDOMIZER, 0);
    ASSERT_EQ(randomizer->CellCount(), 1u);
    // Asking has a price: IsEnclosed takes a synchronised draw, so a call added or left out
    // anywhere shifts the draws that follow.
    const uint32 draws = Draws();
    EXPECT_FALSE(randomizer->IsEnclosed());
    EXPECT_EQ(Draws(), draws + 1);
    const SpaceCell c = randomizer->Cell(0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) parts.PutUnit(4, 2, c.x + dx, c.y + dy);
    EXPECT_TRUE(randomizer->IsEnclosed());
    // A space without cells has no neighbour that could be free, so it counts as enclosed.
    EXPECT_TRUE(MapSpace(SF_MISC).IsEnclosed());
}

// ---------------------------------------------------------------------------
// Foundations

class Foundations : public Spaces {
protected:
    void SetUp() override {
        // The base loads the map, and both the search for the foundation and the swap series need
        // that map in place.
        Spaces::SetUp();
        found = Find(SF_GEN_FOUND, 1);
        const std::vector<int32> series = FullSeries();
        // FoundationToBldg finds the building's tiles through the series that holds the
        // foundation's tile; without this one it would refuse every kind.
        ASSERT_TRUE(map().AddSwapSeries(series.data(), int(series.size())));
    }
    // Builders of a side on the first n cells, guarding and seated.
    std::vector<Unit*> Occupy(int32 side, uint32 n) {
        // n must not exceed the foundation's number of cells, as unit k is placed on cell k.
        std::vector<Unit*> us;
        for (uint32 k = 0; k < n; ++k) {
            Unit* u = parts.PutUnit(1, side, found->Cell(k).x, found->Cell(k).y);
            u->currentAction = UA_GUARD;
            u->posture = 2;
            us.push_back(u);
        }
        return us;
    }
    MapSpace* found = nullptr;
};

TEST_F(Foundations, AreOccupiedOnlyWhenEveryCellHoldsABuilderOfOnePlayerSide) {
    // Three builders leave the fourth cell empty, so the first check fails. The second fails with
    // four units in place because one of them belongs to side 4.
    std::vector<Unit*> us = Occupy(2, 3);
    us[0]->SetSelected(true);
    EXPECT_EQ(found->CheckOccupied(), 0);
    Unit* other = parts.PutUnit(1, 4, found->Cell(3).x, found->Cell(3).y);
    other->currentAction = UA_BUILD;
    EXPECT_EQ(found->CheckOccupied(), 0);
    parts.units().FreeUnit(other->OwnGrip());
    Unit* last = parts.PutUnit(1, 2, found->Cell(3).x, found->Cell(3).y);
    // Three builders guard and one builds; both actions count towards an occupied foundation.
    last->currentAction = UA_BUILD;
    // The checks that failed must not have redrawn the box, so the single line afterwards belongs
    // to the success.
    EXPECT_TRUE(parts.svc.Lines("status box").empty());
    EXPECT_EQ(found->CheckOccupied(), 1);
    EXPECT_EQ(parts.svc.Lines("status box").size(), 1u);  // the selected builder's box
    us[1]->hitPoints = 0;                                   // a dead guard builds nothing
    EXPECT_EQ(found->CheckOccupied(), 0);
    EXPECT_EQ(Find(SF_PORTAL, 2)->CheckOccupied(), 0);
    EXPECT_EQ(MapSpace(SF_GEN_FOUND).CheckOccupied(), 1);  // no cells
}

TEST_F(Foundations, BuildingStartsOnAnOccupiedFoundationAndRaisesTheBuilding) {
    std::vector<Unit*> us = Occupy(2, 4);
    EXPECT_EQ(found->BuildOnFoundation(0), 0);  // the flag is not set yet
    ASSERT_EQ(found->CheckOccupied(), 1);
    parts.svc.selectedX = 5;
    parts.svc.selectedY = 6;
    // ARandom(5) gives 0 to 4, so adding 1 makes it one of the building codes 1 to 5.
    const int32 kind = UpcomingDraws({5})[0] + 1;
    const uint32 draws = Draws();
    EXPECT_EQ(found->BuildOnFoundation(0), 1);
    EXPECT_EQ(Draws(), draws + 1);
    EXPECT_EQ(found->BuildingKind(), kind);
    EXPECT_EQ(parts.svc.Lines("spend 0 mana of side 2 at 5 6").size(), 1u);
    for (Unit* u : us) EXPECT_EQ(u->primaryAction, UA_BUILD);

    // An item lying on the foundation is moved off it.
    // (The builder comes first: a unit placed on an item picks it up.)
    parts.units().FreeUnit(us[2]->OwnGrip());
    us[2] = parts.PutUnit(1, 2, found->Cell(2).x, found->Cell(2).y);
    ASSERT_EQ(parts.items().PlaceItem(found->Cell(2).x, found->Cell(2).y, 3, 0, false), 1);
    // The order to build becomes every builder's step (the units' decision
    // does that on their next tick); the builder that left made the
    // foundation count its builders again.
    for (Unit* u : us) u->currentAction = UA_BUILD;
    // The check has to be repeated before the building goes up, since one builder was freed and
    // another put in its place.
    ASSERT_EQ(found->CheckOccupied(), 1);
    const uint32 before = Draws();
    found->FoundationToBldg(2);
    EXPECT_GE(Draws(), before + 2);  // the item's cell, then its ring
    // The code is the one drawn when the building began. FoundationToBldg uses the stored kind and
    // does not choose anew.
    EXPECT_EQ(found->function, kind);
    EXPECT_EQ(found->owner, 2);
    EXPECT_TRUE(Listed(2, found));
    EXPECT_FALSE(Listed(1, found));
    EXPECT_EQ(found->maxHitPoints, 4 * HitPointsPerCell(kind));
    EXPECT_EQ(found->hitPoints, found->maxHitPoints);
    for (uint32 k = 0; k < found->CellCount(); ++k) {
        EXPECT_EQ(map().GetTile(found->Cell(k).x, found->Cell(k).y), mkdata::BuildingRun(kind) + int32(k));
        EXPECT_EQ(parts.items().GetItem(found->Cell(k).x, found->Cell(k).y), nullptr);
    }
    // The item is still on the map, though no longer on the foundation's cells: it was moved and
    // not deleted.
    EXPECT_EQ(parts.items().Count(3), 1);
    EXPECT_EQ(parts.svc.Lines("sound 7202").size(), 1u);
    EXPECT_EQ(parts.svc.experience[2], 250);
}

TEST_F(Foundations, ABuildingWithoutItsSwapSeriesIsRefusedAndTheFoundationStays) {
    Occupy(2, 4);
    ASSERT_EQ(found->CheckOccupied(), 1);
    // Two separate reasons for refusal are tried in turn. First the tile is known but no kind is
    // set; then the kind is valid but no series holds the tile of the first cell.
    found->SetBuildingKind(0);  // no kind chosen
    testing::internal::CaptureStderr();
    found->FoundationToBldg(2);
    found->SetBuildingKind(2);
    map().SetTile(mkdata::PlainTile(4), found->Cell(0).x, found->Cell(0).y);  // a tile no series knows
    found->FoundationToBldg(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("FoundationToBldg() - couldnt find swap series for tile"), std::string::npos) << err;
    // These checks cover both calls, as a refusal by either must leave code and owner as they
    // were.
    EXPECT_EQ(found->function, SF_GEN_FOUND);
    EXPECT_EQ(found->owner, 1);
}

TEST_F(Foundations, RaisingACryptInTheTutorialIsATutorialEvent) {
    gGlobals.gameMode = GM_TUTORIAL;
    Occupy(2, 4);
    found->CheckOccupied();
    // The kind is set by hand in place of the draw in BuildOnFoundation, because this event
    // depends on the building being a crypt.
    found->SetBuildingKind(3);
    found->FoundationToBldg(2);
    EXPECT_EQ(parts.svc.Lines("tutorial 5 1").size(), 1u);
    gGlobals.gameMode = GM_NONE;
}

// ---------------------------------------------------------------------------
// Start buildings

class StartBuildings : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parts.Load(9112));
        for (const std::vector<int32>& s : series) ASSERT_TRUE(parts.map().AddSwapSeries(s.data(), int(s.size())));
    }
    // Collects the spaces that are foundations at the time of the call. A test that wants to
    // follow them through the hand-out must call this first, since those that become buildings
    // change their code.
    std::vector<MapSpace*> Foundations() {
        std::vector<MapSpace*> out;
        for (int32 i = 1; i < parts.map().SpaceCount(); ++i)
            if (MapSpace* s = parts.map().SpaceAt(i); s->function == SF_GEN_FOUND) out.push_back(s);
        return out;
    }
    std::vector<std::vector<int32>> series = {FullSeries()};
    BattleParts parts;
};

// What a foundation became, in a word, after the hand-out.
std::string Outcome(Map& map, MapSpace* s, const std::vector<int32>& series) {
    // The tile of the first cell tells the outcome, because a run's first tile lies on cell 0 and
    // the series lists just these first tiles. A crypt of side 4, for example, gives "outcome 3
    // code 3 owner 4". A space without cells has no tile to compare and gets -1.
    const int32 tile = s->CellCount() ? map.GetTile(s->Cell(0).x, s->Cell(0).y) : -1;
    for (int l = 1; l <= 9; ++l)
        if (tile == series[size_t(l)]) return "outcome " + std::to_string(l) + " code " + std::to_string(s->function) +
                                             " owner " + std::to_string(s->owner);
    return tile == series[0] ? "untouched" : "?";
}

TEST_F(StartBuildings, TheHandOutIsRepeatableAndEveryOutcomeKeepsItsRules) {
    std::vector<std::string> first;
    uint32 firstDraws = 0;
    for (int run = 0; run < 2; ++run) {
        // Each run has its own map, so nothing the first hand-out changed can reach the second.
        BattleParts fresh;
        ASSERT_TRUE(fresh.Load(9112));
        for (const std::vector<int32>& s : series) ASSERT_TRUE(fresh.map().AddSwapSeries(s.data(), int(s.size())));
        std::vector<MapSpace*> before;
        for (int32 i = 1; i < fresh.map().SpaceCount(); ++i)
            if (MapSpace* s = fresh.map().SpaceAt(i); s->function == SF_GEN_FOUND) before.push_back(s);
        ASSERT_GE(before.size(), 6u);
        // The seed and the count come after the load, so what follows measures the hand-out alone.
        ASeedRandom(777);
        const uint32 draws = gGlobals.randGenCalls;
        fresh.map().AssignStartFoundations();
        // The release comes second: it passes the foundations that did not become buildings to
        // side 1, which the loop below relies on.
        fresh.map().ReleaseFoundations();
        std::vector<std::string> seen;
        int side4 = 0;
        for (MapSpace* s : before) {
            seen.push_back(Outcome(fresh.map(), s, series[0]));
            SCOPED_TRACE(seen.back());
            if (s->function >= 1 && s->function <= 5) {
                EXPECT_TRUE(s->owner == 2 || s->owner == 4);
                EXPECT_EQ(s->maxHitPoints, int32(s->CellCount()) * HitPointsPerCell(s->function));
                EXPECT_TRUE(fresh.map().SideList(s->owner).FindNode(uint32(s->OwnGrip())));
                side4 += s->owner == 4;
            } else if (s->function == SF_GEN_FOUND) {
                EXPECT_EQ(s->owner, 1);  // released
                EXPECT_TRUE(fresh.map().SideList(1).FindNode(uint32(s->OwnGrip())));
            }
            EXPECT_NE(seen.back(), "?");
        }
        // Side 4 must come out with at least one producer, whatever the draws were.
        EXPECT_GE(side4, 1);
        if (run == 0) {
            first = seen;
            firstDraws = gGlobals.randGenCalls - draws;
        } else {
            EXPECT_EQ(seen, first);
            // Equal results are not enough: a different number of draws would leave the
            // synchronised generator in another state for everything after the hand-out.
            EXPECT_EQ(gGlobals.randGenCalls - draws, firstDraws);
        }
    }
}

TEST_F(StartBuildings, TheForcedBuildingIsDrawnUntilItsSeriesHasTheKind) {
    // Only one foundation for side 4, whose series offers a crypt alone.
    BattleParts& p = parts;
    std::vector<int32> only = FullSeries();
    for (int l = 1; l <= 5; ++l)
        if (l != 3) only[size_t(l)] = 0;
    p.map().Load(9112);  // the series go with a load: start over with the narrow one
    p.map().SetupSpaces();
    ASSERT_TRUE(p.map().AddSwapSeries(only.data(), int(only.size())));
    std::vector<MapSpace*> all = Foundations();
    // The other foundations get code 0, so the hand-out sees a single one and no further draws mix
    // with those being counted.
    for (size_t i = 1; i < all.size(); ++i) all[i]->function = SF_MISC;
    ASeedRandom(31337);
    // Draws of ARandom(5) until one gives 3 - 1.
    int expected = 0;
    {
        TRandom copy = gGlobals.syncRandom;
        for (;;) {
            // The draw that fits is counted too. If the copy gave 4, 0 and 2, the kinds would be
            // 5, 1 and 3, the first two would be refused because their entries are 0, and expected
            // would be 3.
            ++expected;
            if (copy.Next(5) == 2) break;
        }
    }
    const uint32 draws = gGlobals.randGenCalls;
    p.map().AssignStartFoundations();
    EXPECT_EQ(int(gGlobals.randGenCalls - draws), expected);
    EXPECT_EQ(all[0]->function, 3);
    EXPECT_EQ(all[0]->owner, 4);
}

TEST_F(StartBuildings, ASeriesWithoutBuildingsIsSkippedInsteadOfDrawnForever) {
    parts.map().Load(9112);
    parts.map().SetupSpaces();
    std::vector<int32> none = FullSeries();
    // With all five entries at 0 no draw could ever fit, so repeating until one does would never
    // end. The hand-out must notice this before it draws, which is why the count below has to stay
    // the same.
    for (int l = 1; l <= 5; ++l) none[size_t(l)] = 0;
    ASSERT_TRUE(parts.map().AddSwapSeries(none.data(), int(none.size())));
    testing::internal::CaptureStderr();
    const uint32 draws = gGlobals.randGenCalls;
    parts.map().AssignStartFoundations();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gGlobals.randGenCalls, draws);
    EXPECT_NE(err.find("has no building"), std::string::npos) << err;
    for (MapSpace* s : Foundations()) EXPECT_NE(s->owner, 4);
}

TEST_F(StartBuildings, InALinkGameSide4CopiesSide2sFirstProducerWithoutDrawing) {
    gGlobals.gameMode = GM_LINK;
    // Both the foundations and side 2's first producer are looked up before the hand-out, which
    // changes codes and adds a building to side 2's list.
    const std::vector<MapSpace*> before = Foundations();
    int32 firstProducer = 0;
    List& own = parts.map().SideList(2);
    for (ListNode* n = own.FirstNode(); n && !firstProducer; n = own.NextNode())
        if (MapSpace* s = AObject<MapSpace>(grip(n->value)); s->function >= 1 && s->function <= 5) firstProducer = s->function;
    ASSERT_NE(firstProducer, 0);
    ASeedRandom(5);
    // The series here is the full one, so the first draw fits and none is repeated.
    const int32 drawn = UpcomingDraws({5})[0] + 1;
    const uint32 draws = gGlobals.randGenCalls;
    parts.map().AssignStartFoundations();
    EXPECT_EQ(gGlobals.randGenCalls, draws + 1);  // side 2's forced building only
    std::vector<std::pair<int32, int32>> built;   // (owner, code)
    for (MapSpace* s : before)
        if (s->function >= 1 && s->function <= 5) built.push_back({s->owner, s->function});
    // The hand-out may fill the foundations in any order, so the pairs are sorted by owner and
    // then by code. The comparison also proves that exactly two buildings were raised.
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, (std::vector<std::pair<int32, int32>>{{2, drawn}, {4, firstProducer}}));
    gGlobals.gameMode = GM_NONE;
}

// ---------------------------------------------------------------------------
// Trip switches and pressure plates

TEST_F(Spaces, ATripSwitchLowersItsDrawbridgeAndMovesTheUnitsOnIt) {
    MapSpace* sw = map().SpaceAt(4);
    ASSERT_EQ(sw->function, SF_TRIPSW);
    // The switch knows its bridge by a map position alone; the space is found through the cell at
    // that position.
    MapSpace* bridge = map().GetSpace(sw->destX, sw->destY);
    ASSERT_NE(bridge, nullptr);
    Unit* swimmer = parts.PutUnit(4, 2, bridge->Cell(0).x, bridge->Cell(0).y);
    swimmer->SetPixelOffset(3, 7);
    // Terrain type 81 is the raised bridge and 21 the lowered one. This line fixes the starting
    // state, so that the change below means something.
    EXPECT_EQ(map().GetTerrainType(bridge->Cell(0).x, bridge->Cell(0).y), 81);
    sw->SwapCluster(true);
    for (uint32 k = 0; k < bridge->CellCount(); ++k)
        EXPECT_EQ(map().GetTerrainType(bridge->Cell(k).x, bridge->Cell(k).y), 21);
    EXPECT_EQ(parts.svc.Lines("sound 7276").size(), 1u);
    EXPECT_EQ(swimmer->PrevTileX(), swimmer->TileX());  // placed again where it stands
    // Placing the unit again must not reset its offset within the tile, or it would jump on the
    // screen when the bridge moves.
    EXPECT_EQ(swimmer->PixelX(), 3);
    sw->SwapCluster(false);  // stepping off: back up, without a sound
    EXPECT_EQ(map().GetTerrainType(bridge->Cell(0).x, bridge->Cell(0).y), 81);
    // The count covers sounds of any number, so the one line is still that of the lowering.
    EXPECT_EQ(parts.svc.Lines("sound").size(), 1u);

    MapSpace* plate = Find(SF_PRESSUREPL, 0);
    plate->SwapCluster(true);
    EXPECT_EQ(parts.svc.Lines("sound 7278").size(), 1u);
    EXPECT_EQ(map().GetTerrainType(plate->destX, plate->destY), 21);
    Find(SF_KEEP, 0)->SwapCluster(true);  // any other code does nothing
    // One sound from the switch and one from the plate; the keep has added none.
    EXPECT_EQ(parts.svc.Lines("sound").size(), 2u);
}

TEST(TriggerRing, InScenario9310TheSwitchPassesItsCellsRoundTheRing) {
    BattleParts parts;
    ASSERT_TRUE(parts.Load(9310));
    Map& map = parts.map();
    MapSpace* sw = map.SpaceAt(4);
    ASSERT_EQ(sw->function, SF_TRIPSW);
    const SpaceCell cell = sw->Cell(0);
    // The numbers of the four spaces in the order in which they hand on the switch. Each names the
    // next as its swap target, and 132 leads back to 4.
    const int32 ring[] = {4, 130, 131, 132};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(map.SpaceAt(ring[k])->swapTarget, ring[(k + 1) % 4]);
    // At firing k the holder is ring[k - 1] and its successor ring[k % 4]. The fourth firing goes
    // from 132 back to 4 and so closes the ring.
    for (int k = 1; k <= 4; ++k) {
        MapSpace* holder = map.GetSpace(cell.x, cell.y);
        ASSERT_EQ(holder, map.SpaceAt(ring[k - 1]));
        MapSpace* next = map.SpaceAt(ring[k % 4]);
        // The casts are needed because the cell holds int8 and braces refuse a narrowing
        // conversion. The position is read before the firing, to compare the same tile before and
        // after.
        const SpaceCell dest{int8(next->destX), int8(next->destY)};
        const int32 tileBefore = map.GetTile(dest.x, dest.y);
        holder->SwapCluster(true);
        EXPECT_EQ(map.GetSpace(cell.x, cell.y), next) << "firing " << k;
        // The successor takes over the code and the position along with the cell, so the next step
        // onto that cell sets off a different cluster.
        EXPECT_EQ(next->function, SF_TRIPSW);
        EXPECT_EQ(std::make_pair(next->x, next->y), std::make_pair(int32(cell.x), int32(cell.y)));
        EXPECT_NE(map.GetTile(dest.x, dest.y), tileBefore) << "the next cluster changes too";
    }
    // A scenario of a ring with too few spaces gets no ring.
    BattleParts other;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(other.Load(9110));
    other.map().Load(9110);
    EXPECT_EQ(other.map().SpaceAt(4)->swapTarget, 0);
    // The text is not looked at; the call is needed because it ends the capture.
    testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------
// The space record

TEST(SpaceRecord, Is284BytesAndRefusesCellsItCannotHold) {
    MapSpace s(SF_MISC);
    // Cells are kept sorted by row and then by column, whatever the order in which they are added.
    // (3,4), (1,4), (2,2) and (1,4) end up as (2,2), (1,4), (1,4) and (3,4).
    s.AddCell(3, 4);
    s.AddCell(1, 4);
    s.AddCell(2, 2);
    s.AddCell(1, 4);  // an equal cell goes after
    EXPECT_EQ(s.CellCount(), 4u);
    EXPECT_EQ(std::make_pair(int(s.Cell(0).x), int(s.Cell(0).y)), std::make_pair(2, 2));
    EXPECT_EQ(std::make_pair(int(s.Cell(1).x), int(s.Cell(1).y)), std::make_pair(1, 4));
    EXPECT_EQ(std::make_pair(int(s.Cell(3).x), int(s.Cell(3).y)), std::make_pair(3, 4));
    // Of two equal cells just one is taken away, so the count falls from 4 to 3.
    s.RemoveCell(1, 4);
    EXPECT_EQ(s.CellCount(), 3u);
    // The column must lie between 0 and 31; a cell beyond that is refused and not wrapped round.
    EXPECT_FALSE(s.AddCell(32, 0));
    // The space holds 3 cells already, so 30 more are beyond its limit. The surplus is dropped and
    // the count stops at the maximum.
    for (int i = 0; i < 30; ++i) s.AddCell(i % 32, 10);
    EXPECT_EQ(s.CellCount(), uint32(SPACE_CELLS_MAX));

    ByteWriter w;
    s.WriteRecord(w);
    ASSERT_EQ(w.size(), MAP_SPACE_RECORD_BYTES);
    // Byte 116 holds the number of cells and byte 124 is the first cell's column. The damaged
    // records below change exactly these two.
    EXPECT_EQ(w.data()[116], SPACE_CELLS_MAX);
    std::vector<uint8> bad = w.data();
    bad[116] = 26;
    MapSpace back(SF_MISC);
    ByteReader r(bad);
    EXPECT_FALSE(back.ReadRecord(r));
    // A refused record must not leave half of its cells behind.
    EXPECT_EQ(back.CellCount(), 0u);
    bad = w.data();
    // 40 lies beyond the last column, 31, so the reader has to check the cells themselves and not
    // just their number.
    bad[124] = 40;  // the first cell off the map
    ByteReader r2(bad);
    EXPECT_FALSE(back.ReadRecord(r2));
    ByteReader r3(w.data());
    // The same space that refused two records must still take a good one, and writing it out again
    // must give the same bytes.
    ASSERT_TRUE(back.ReadRecord(r3));
    ByteWriter again;
    back.WriteRecord(again);
    EXPECT_EQ(again.data(), w.data());
}

}  // namespace
