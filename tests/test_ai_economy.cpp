// The computer opponent building up its side in running battles: built
// scenarios in which side 4 is played by the opponent's own cycle while
// side 2, the local player, does nothing, each staged so that one kind of
// decision has something to do, and judged by what comes of it on the map.
// The opponent summons acolytes at its portal, sends them to its buildings
// to come out as the creatures it likes, raises a building of its own on a
// neutral foundation when it has none that makes what it wants, meets an
// enemy that hurts one of its structures, fetches items lying about and
// brings the key it needs to its camp, and sends units out to hot spots.
//
// The scenarios (the data builder's 9116 and 9117) carry the opponent's
// temper in their "#AI" lines: no war (aggression 0, or 50 where it must
// feel strong enough to go for its objective; either way its first
// aggression phase lies far beyond these runs), so the aggression goals do
// not take the free units first. A test raises one tunable where the
// behaviour needs it, and gives the side mana to spend where mana would only
// make it wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "AI.HPP"
#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kYard = 9116;      // acolytes by the portal, ghouls liked, a key to bring to the camp
constexpr int32 kBuilders = 9117;  // no randomizer, swordsmen liked, eight acolytes and three ghouls
constexpr int32 kSide = 4;         // the computer's side in both

BattleOptions Staged(int32 scenario, bool computerPlays = true) {
    BattleOptions o;
    o.scenario = scenario;
    o.computerPlays = computerPlays;
    return o;
}

std::vector<Unit*> SideUnits(int32 side) {
    std::vector<Unit*> out;
    AISideWalk walk(side);
    while (Unit* u = walk.Next()) out.push_back(u);
    return out;
}

// Steps one tick at a time until done() holds or the clock reaches the
// tick; whether done() held.
template <typename F>
bool StepUntil(BattleFixture& b, uint32 lastTick, F done) {
    while (!done() && b.Tick() < lastTick) b.Step();
    return done();
}

// Chebyshev distance from a cell to the nearest cell of a space.
int32 DistanceToSpace(const MapSpace* s, int32 x, int32 y) {
    int32 best = 99;
    for (uint32 i = 0; i < s->CellCount(); ++i)
        best = std::min(best, std::max(std::abs(s->Cell(i).x - x), std::abs(s->Cell(i).y - y)));
    return best;
}

bool Offers(const MapSpace* producer, int32 type) {
    for (int32 slot = 0; slot < 4; ++slot) {
        const int32 t = producer->GetUnitChoice(slot, 0);
        if (t == 0) return false;
        if (t == type) return true;
    }
    return false;
}

// Where and as what each unit of a side was first seen.
struct FirstSight {
    int32 type, x, y;
    uint32 tick;
};
using Sightings = std::map<int32, FirstSight>;

void Sight(BattleFixture& b, int32 side, Sightings& seen) {
    for (Unit* u : SideUnits(side))
        seen.emplace(u->serialNum, FirstSight{u->type, u->TileX(), u->TileY(), b.Tick()});
}

// The missions each unit of the computer's side was seen with.
using Missions = std::map<int32, std::set<int32>>;
void Note(Missions& missions) {
    for (Unit* u : SideUnits(kSide)) missions[u->serialNum].insert(u->aiMission);
}

}  // namespace

// ---------------------------------------------------------------------------
// Building up

// Acolytes come out of the side's portal: every summons is a new acolyte
// standing on one of the portal's cells, paid from the side's mana.
TEST(OpponentEconomy, SummonsAcolytesAtItsPortal) {
    BattleFixture b(Staged(kYard));
    World& w = b.world();
    w.Record().mana[kSide] = 300;
    const MapSpace* portal = w.GetMap().FindSpaceByFunc(SF_PORTAL, kSide);
    ASSERT_TRUE(portal);
    Sightings seen;
    Sight(b, kSide, seen);
    const size_t placed = seen.size();
    int32 summoned = 0, elsewhere = 0;
    ASSERT_TRUE(StepUntil(b, 1200, [&] {
        Sightings now;
        Sight(b, kSide, now);
        for (const auto& [serial, first] : now) {
            if (!seen.emplace(serial, first).second) continue;
            if (first.type == 1 && DistanceToSpace(portal, first.x, first.y) == 0)
                ++summoned;
            else
                ++elsewhere;
        }
        return summoned >= 2;
    })) << "acolytes summoned at the portal by tick " << b.Tick() << ": " << summoned;
    EXPECT_EQ(elsewhere, 0) << "units of the side appeared away from its portal";
    EXPECT_GE(seen.size(), placed + 2);
    EXPECT_LT(w.Mana(kSide), 300) << "the summons were paid for";
}

// An acolyte walks from where it stood to the side's crypt and comes out of
// it as a ghoul, the type the side likes and the crypt makes.
TEST(OpponentEconomy, SendsAnAcolyteToItsBuildingToTransform) {
    BattleFixture b(Staged(kYard));
    World& w = b.world();
    w.Record().mana[kSide] = 300;
    Sightings seen;
    Unit* made = nullptr;
    ASSERT_TRUE(StepUntil(b, 1500, [&] {
        Sight(b, kSide, seen);
        for (Unit* u : SideUnits(kSide))
            if (u->type != 1 && seen.at(u->serialNum).type == 1) made = u;
        return made != nullptr;
    })) << "no acolyte of the side transformed by tick " << b.Tick();
    EXPECT_EQ(made->type, 8) << "the liked type";
    const MapSpace* p = nullptr;
    List& spaces = w.GetMap().SideList(kSide);
    for (int32 i = 1; i <= spaces.Count(); ++i)
        if (const MapSpace* s = AFindObject<MapSpace>(grip(spaces.GetValue(i)));
            s && s->IsProducer() && DistanceToSpace(s, made->TileX(), made->TileY()) <= 1)
            p = s;
    ASSERT_TRUE(p) << "it transformed next to a building of the side";
    EXPECT_EQ(p->function, SF_CRYPT);
    EXPECT_TRUE(Offers(p, made->type));
    const FirstSight& first = seen.at(made->serialNum);
    EXPECT_GT(DistanceToSpace(p, first.x, first.y), 1) << "it walked there from (" << first.x << ", " << first.y << ")";
}

// The side likes swordsmen, which only a barracks makes, and has none (nor
// a randomizer): a team of its acolytes fills a neutral foundation and
// raises a barracks of the side on it, whole; then acolytes come out of it
// as swordsmen.
TEST(OpponentEconomy, RaisesABarracksOnAFoundationAndMakesSwordsmenThere) {
    BattleFixture b(Staged(kBuilders));
    World& w = b.world();
    w.Record().mana[kSide] = 300;
    Map& map = w.GetMap();
    std::vector<MapSpace*> foundations;
    for (int32 i = 0; i < map.SpaceCount(); ++i)
        if (MapSpace* s = map.SpaceAt(i); s && s->function == SF_GEN_FOUND && s->owner == 1) foundations.push_back(s);
    ASSERT_FALSE(foundations.empty());
    ASSERT_FALSE(map.FindSpaceByFunc(SF_BARRACKS, kSide));
    MapSpace* raised = nullptr;
    // How soon the team finishes follows the battle's draws: over seeds 1 to
    // 8 and the default, the barracks stood between ticks 1034 and 5625.
    ASSERT_TRUE(StepUntil(b, 8000, [&] {
        for (MapSpace* s : foundations)
            if (s->owner == kSide) raised = s;
        return raised != nullptr;
    })) << "no foundation became the side's by tick " << b.Tick();
    EXPECT_EQ(raised->function, SF_BARRACKS);
    EXPECT_EQ(raised->hitPoints, raised->maxHitPoints);
    EXPECT_GT(raised->hitPoints, 0);
    EXPECT_TRUE(map.SideList(kSide).FindNode(uint32(raised->OwnGrip())));
    for (uint32 i = 0; i < raised->CellCount(); ++i)
        EXPECT_EQ(map.GetSpace(raised->Cell(i).x, raised->Cell(i).y), raised) << "cell " << i << " of the building";
    const uint32 builtAt = b.Tick();

    Unit* swordsman = nullptr;
    EXPECT_TRUE(StepUntil(b, builtAt + 2000, [&] {
        for (Unit* u : SideUnits(kSide))
            if (u->type == 27) swordsman = u;
        return swordsman != nullptr;
    })) << "no swordsman made by tick " << b.Tick() << " (the barracks stood at " << builtAt << ")";
    if (swordsman) {
        EXPECT_LE(DistanceToSpace(raised, swordsman->TileX(), swordsman->TileY()), 1) << "made at the new barracks";
    }
}

// ---------------------------------------------------------------------------
// Defence

// An enemy swordsman hacks at the side's crypt, far from the side's ghouls,
// whose own guard looks no further than the next cell. With the opponent
// playing, the hurt crypt calls for help and ghouls come and fight the
// swordsman; with the opponent sitting the battle out, nobody comes and the
// crypt goes on losing hit points.
TEST(OpponentDefence, AnEnemyHurtingAStructureIsMetAndFought) {
    for (bool plays : {true, false}) {
        SCOPED_TRACE(plays ? "the opponent plays" : "the opponent sits out");
        BattleFixture b(Staged(kBuilders, plays));
        b.Step(2);
        World& w = b.world();
        MapSpace* crypt = w.GetMap().FindSpaceByFunc(SF_CRYPT, kSide);
        ASSERT_TRUE(crypt);
        std::set<int32> ghouls;
        for (Unit* u : SideUnits(kSide))
            if (u->type == 8) {
                ghouls.insert(u->serialNum);
                ASSERT_GT(DistanceToSpace(crypt, u->TileX(), u->TileY()), 10);
            }
        ASSERT_EQ(ghouls.size(), 3u);
        const grip g = w.Units().CreateUnit(27, 2, crypt->x, crypt->y + 2, 0, UA_GUARD);
        Unit* raider = g ? AObject<Unit>(g) : nullptr;
        ASSERT_TRUE(raider);
        const int32 raiderSerial = raider->serialNum;
        raider->SetPrimaryAction(UA_ATTACK, crypt->x, crypt->y + 1);
        const int32 full = crypt->hitPoints;
        ASSERT_GT(full, 0);

        // Met: a ghoul beside it, and it hurt by a unit of the side or dead.
        bool met = false;
        auto fought = [&] {
            Unit* r = AFindObject<Unit>(g);
            if (!r || r->serialNum != raiderSerial || r->hitPoints <= 0) return met;
            for (Unit* u : SideUnits(kSide))
                if (ghouls.count(u->serialNum) && u->DistanceTo(r->TileX(), r->TileY()) <= 1) met = true;
            return met && r->hitPoints < r->maxHitPoints && ghouls.count(r->lastHitSerial);
        };
        const bool done = StepUntil(b, 1500, fought);
        if (plays) {
            EXPECT_TRUE(done) << "the raider was not met and fought by tick " << b.Tick();
            EXPECT_TRUE(met);
        } else {
            EXPECT_FALSE(met) << "a ghoul came without the opponent";
            Unit* r = AFindObject<Unit>(g);
            ASSERT_TRUE(r && r->serialNum == raiderSerial);
            EXPECT_EQ(r->hitPoints, r->maxHitPoints);
            EXPECT_LT(crypt->hitPoints, full) << "the raider hurt the crypt all along";
        }
    }
}

// ---------------------------------------------------------------------------
// Errands: items and hot spots

// With a taste for items the side sends a unit to one lying on the map,
// and the unit picks it up.
TEST(OpponentErrands, FetchesAnItemLyingOnTheMap) {
    BattleFixture b(Staged(kBuilders));
    World& w = b.world();
    w.GetAI().SetItem(99);
    std::map<int32, std::pair<int32, int32>> lying;  // type -> cell
    for (int32 i = 1; i <= w.Items().Items().Count(); ++i)
        if (VRHItem* it = w.Items().PlacedItem(i); it && it->TileX() >= 0)
            lying[it->ItemType()] = {it->TileX(), it->TileY()};
    ASSERT_FALSE(lying.empty());
    Sightings seen;
    Sight(b, kSide, seen);
    Unit* carrier = nullptr;
    Missions missions;
    ASSERT_TRUE(StepUntil(b, 2500, [&] {
        Note(missions);
        for (Unit* u : SideUnits(kSide))
            if (u->carriedItem != 0) carrier = u;
        return carrier != nullptr;
    })) << "no unit of the side carries an item by tick " << b.Tick();
    EXPECT_TRUE(missions[carrier->serialNum].count(AIGETITEM)) << "it was sent for the item";
    ASSERT_TRUE(lying.count(carrier->carriedItem)) << "an item that lay on the map";
    const auto [ix, iy] = lying.at(carrier->carriedItem);
    const VRHItem* there = w.Items().GetItem(ix, iy);
    EXPECT_FALSE(there && there->ItemType() == carrier->carriedItem) << "taken from its cell";
    EXPECT_EQ(carrier->TileX(), ix);
    EXPECT_EQ(carrier->TileY(), iy);
    ASSERT_TRUE(seen.count(carrier->serialNum));
    const FirstSight& first = seen.at(carrier->serialNum);
    EXPECT_GT(std::max(std::abs(first.x - ix), std::abs(first.y - iy)), 1) << "it went there to fetch it";
}

// The side needs a key on its camp to win; once it has fighters it sends
// one for the key lying east of its runestone, and the carrier drops it on
// the camp: the side wins the battle.
TEST(OpponentErrands, BringsTheKeyItNeedsToItsCampAndWins) {
    BattleFixture b(Staged(kYard));
    World& w = b.world();
    w.Record().mana[kSide] = 300;
    const MapSpace* camp = w.GetMap().FindSpaceByFunc(SF_CAMP, kSide);
    ASSERT_TRUE(camp);
    const VRHItem* key = w.Items().GetItem(26, 6);
    ASSERT_TRUE(key && key->ItemType() == ITEM_KEY);
    ASSERT_EQ(w.Record().winner, 0);
    int32 carriedBy = 0;
    ASSERT_TRUE(StepUntil(b, 3500, [&] {
        for (Unit* u : SideUnits(kSide))
            if (u->carriedItem == ITEM_KEY) carriedBy = u->serialNum;
        return w.Record().winner != 0;
    })) << "the battle is not decided by tick " << b.Tick();
    EXPECT_EQ(w.Record().winner, kSide);
    EXPECT_NE(carriedBy, 0) << "a unit of the side carried the key";
    const VRHItem* onCamp = w.Items().GetItem(camp->x, camp->y);
    ASSERT_TRUE(onCamp);
    EXPECT_EQ(onCamp->ItemType(), ITEM_KEY);
    EXPECT_FALSE(w.Items().GetItem(26, 6));
}

// With a taste for roaming the side sends a fighter to one of the map's
// hot spots: it walks there from far away and stops by it.
TEST(OpponentErrands, SendsAUnitToAHotSpot) {
    BattleFixture b(Staged(kBuilders));
    World& w = b.world();
    AI& ai = w.GetAI();
    ai.SetTerr(99);
    ASSERT_GT(ai.hotSpotCount, 0);
    std::vector<const MapSpace*> hot;
    for (int32 i = 0; i < ai.hotSpotCount; ++i) hot.push_back(AFindObject<MapSpace>(ai.hotSpots[i].self));
    auto nearest = [&](int32 x, int32 y) {
        int32 d = 99;
        for (const MapSpace* s : hot)
            if (s) d = std::min(d, DistanceToSpace(s, x, y));
        return d;
    };
    Sightings seen;
    Sight(b, kSide, seen);
    for (const auto& [serial, first] : seen) ASSERT_GT(nearest(first.x, first.y), 4) << "unit " << serial;
    Unit* there = nullptr;
    Missions missions;
    ASSERT_TRUE(StepUntil(b, 2000, [&] {
        Note(missions);
        for (Unit* u : SideUnits(kSide))
            if (u->type != 1 && u->currentAction == UA_GUARD && nearest(u->TileX(), u->TileY()) <= 2) there = u;
        return there != nullptr;
    })) << "no unit of the side reached a hot spot by tick " << b.Tick();
    EXPECT_TRUE(missions[there->serialNum].count(AIGOTOHOT)) << "it was sent to the hot spot";
    ASSERT_TRUE(seen.count(there->serialNum));
    const FirstSight& first = seen.at(there->serialNum);
    EXPECT_GT(std::max(std::abs(first.x - there->TileX()), std::abs(first.y - there->TileY())), 4)
        << "it walked there";
}
