// Items carried by units in the running battle (the open field): one scripted
// battle walks a unit onto an item, swaps it for a mantle, feeds a burger to
// a wounded ally, brews berserk rage, teleports (once into the mine shaft),
// raises weirdlings with the wand, takes a salve from a foe it kills, mixes
// mortar into a damaged barracks,
// steals into a thief's stash and gets swallowed by a blocked shaft, with the
// carried item, the command bits, mana and experience checked after each
// step. Then the tables of who carries and refuses what, the map and the
// mana orb found with a full hand, and the map in a link game.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kDrop = 1 << 7;
constexpr int32 kUseItem = 1 << 11;

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

int32 Experience(int32 side) { return gGlobals.sideExperience[side]; }

// Steps until the condition holds (at most n ticks); whether it did.
// An item of the type lying within r of the cell.
bool ItemNear(BattleFixture& b, int32 type, int32 x, int32 y, int32 r) {
    for (int32 cy = y - r; cy <= y + r; ++cy)
        for (int32 cx = x - r; cx <= x + r; ++cx)
            if (VRHItem* i = b.world().Items().GetItem(cx, cy); i && i->ItemType() == type) return true;
    return false;
}

std::vector<int32> Stash(Unit& u) {
    std::vector<int32> out;
    if (List* l = AFindObject<List>(u.bandList))
        for (ListNode* n = l->FirstNode(); n; n = l->NextNode()) out.push_back(int32(n->value));
    return out;
}

struct Expect {
    int32 item, bits, mana, experience;
};

void Check(BattleFixture& b, Unit& u, const Expect& e) {
    EXPECT_EQ(u.carriedItem, e.item);
    EXPECT_EQ(u.commandMask & (kDrop | kUseItem), e.bits);
    EXPECT_EQ(b.world().GetManaLevel(2), e.mana);
    EXPECT_EQ(Experience(2), e.experience);
}

}  // namespace

TEST(UnitItems, AScriptedItemBattle) {
    BattleOptions o;
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(3);
    World& w = b.world();
    UnitLib& lib = w.Units();
    w.AdjustManaLevel(2, 200 - w.GetManaLevel(2));
    w.Record().nextManaTick = 1u << 30;  // no mana comes in meanwhile
    int32 mana = 200;
    int32 exp = Experience(2);

    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}, &x, &y, 22));
    Unit* a = Place(b, 27, 2, x, y);
    ASSERT_TRUE(a);

    {
        SCOPED_TRACE("a unit walks onto a key and picks it up");
        ASSERT_EQ(w.Items().PlaceItem(x + 2, y, ITEM_KEY, 0, false), 1);
        a->SetPrimaryAction(UA_MOVE_TO, x + 2, y);
        ASSERT_TRUE(StepUntil(b, 200, [&] { return a->carriedItem != 0; }));
        EXPECT_EQ(w.Items().GetItem(x + 2, y), nullptr);
        Check(b, *a, {ITEM_KEY, kDrop, mana, exp});
        b.Step(20);
    }
    {
        SCOPED_TRACE("dropped on a mantle, the key is swapped for it; the mantle gives a defence of one more");
        const int32 ax = a->TileX(), ay = a->TileY();
        ASSERT_EQ(w.Items().PlaceItem(ax, ay, 11, 0, false), 1);
        EXPECT_EQ(a->DropItemHere(1), ITEM_KEY);
        EXPECT_TRUE(ItemNear(b, ITEM_KEY, ax, ay, 3));
        Check(b, *a, {11, kDrop, mana, exp});
        EXPECT_EQ(a->defence, a->TypeRecord()->DefenceOn(a->terrain) + 1);
        // Put down, the record's defence for the kind is back.
        a->DropItemHere(0);
        EXPECT_EQ(a->defence, a->TypeRecord()->DefenceOn(a->terrain));
        Check(b, *a, {0, 0, mana, exp});
    }
    {
        SCOPED_TRACE("a burger used on a wounded ally heals it by 10");
        Unit* c = Place(b, 27, 2, x + 3, y + 1);
        ASSERT_TRUE(c);
        a->SetTilePos(x + 2, y + 1, 9, 18);
        c->hitPoints = 3;
        ASSERT_TRUE(a->AcquireItem(2));
        Check(b, *a, {2, kDrop | kUseItem, mana, exp});
        a->SetPrimaryAction(UA_USE_ITEM, c->TileX(), c->TileY());
        ASSERT_TRUE(StepUntil(b, 40, [&] { return a->carriedItem == 0; }));
        EXPECT_EQ(c->hitPoints, 13);
        Check(b, *a, {0, 0, mana, exp += 5});
        // A berserk ally refuses the burger; it stays carried.
        c->berserkTick = b.Tick();
        ASSERT_TRUE(a->AcquireItem(2));
        a->SetPrimaryAction(UA_USE_ITEM, c->TileX(), c->TileY());
        b.Step(20);
        EXPECT_EQ(c->hitPoints, 13);
        Check(b, *a, {2, kDrop | kUseItem, mana, exp});
        a->DropItemHere(0);
        b.Step(20);
        lib.FreeUnit(c->OwnGrip());
    }
    {
        SCOPED_TRACE("the berserker brew used without a target makes its drinker go berserk");
        Unit* d = Place(b, 27, 2, x, y + 1);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->AcquireItem(1));
        const int32 attack = d->attack;
        d->UseItem();
        EXPECT_EQ(d->primaryAction, UA_BERSERK);
        EXPECT_TRUE(d->uncontrollable);
        EXPECT_EQ(d->attack, attack + std::max(1, attack / 2));
        Check(b, *d, {0, 0, mana, exp += 5});
        // The berserk step (begun now, before a decision of the drinker's
        // can send it off) spins it on ticks 0 to 9 of every 50, and the
        // rage bites.
        d->SetCurrentAction(UA_BERSERK, -1, -1);
        d->nextActTick = 0;
        ASSERT_TRUE(StepUntil(b, 60, [&] { return d->currentAction == UA_BERSERK && d->posture == 9; }));
        ASSERT_TRUE(StepUntil(b, 60, [&] { return d->berserkTick != 0; }));
        lib.FreeUnit(d->OwnGrip());
    }
    {
        SCOPED_TRACE("the teleport tome takes its reader far away for 5 mana and stays carried");
        int32 fx = 0, fy = 0;
        ASSERT_TRUE(FindGround(b, {{0, 0}, {0, 1}}, &fx, &fy, 2));
        ASSERT_TRUE(a->AcquireItem(ITEM_TELEPORT_TOME));
        a->SetPrimaryAction(UA_USE_ITEM, fx, fy);
        ASSERT_TRUE(StepUntil(b, 60, [&] { return a->TileX() == fx && a->TileY() == fy; }));
        Check(b, *a, {ITEM_TELEPORT_TOME, kDrop | kUseItem, mana -= 5, exp += 5});
        // Onto an occupied tile it fails: the mana stays spent, the book kept.
        Unit* blocker = Place(b, 27, 2, fx, fy + 1);
        ASSERT_TRUE(blocker && blocker->TileY() == fy + 1);
        b.Step(30);
        a->SetPrimaryAction(UA_USE_ITEM, blocker->TileX(), blocker->TileY());
        b.Step(40);
        EXPECT_EQ(a->TileX(), fx);
        Check(b, *a, {ITEM_TELEPORT_TOME, kDrop | kUseItem, mana -= 5, exp});
        lib.FreeUnit(blocker->OwnGrip());
        b.Step(2);
    }
    {
        SCOPED_TRACE("teleported into the mine shaft, the unit comes out at its exit");
        MapSpace* shaft = b.map().GetSpace(2, 33);
        ASSERT_TRUE(shaft && shaft->function == SF_MINESHAFT);
        a->SetPrimaryAction(UA_USE_ITEM, 2, 33);
        ASSERT_TRUE(StepUntil(b, 60, [&] { return std::abs(a->TileX() - shaft->destX) <= 1 &&
                                                  std::abs(a->TileY() - shaft->destY) <= 1; }));
        EXPECT_EQ(a->inMineshaft, 0);
        Check(b, *a, {ITEM_TELEPORT_TOME, kDrop | kUseItem, mana -= 5, exp += 5});
        b.Step(40);
        a->DropItemHere(0);
        Check(b, *a, {0, 0, mana, exp});
    }
    int32 wx = 0, wy = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, &wx, &wy, 22));
    Unit* m = Place(b, 27, 2, wx + 2, wy);
    ASSERT_TRUE(m);
    {
        SCOPED_TRACE("the weird wand raises a weirdling of side 0; side 0 keeps one at most");
        ASSERT_TRUE(m->AcquireItem(20));
        m->SetPrimaryAction(UA_USE_ITEM, wx + 1, wy);
        ASSERT_TRUE(StepUntil(b, 30, [&] { return lib.GetUnitAt(wx + 1, wy) != nullptr; }));
        Unit* first = lib.GetUnitAt(wx + 1, wy);
        EXPECT_EQ(first->type, 33);
        EXPECT_EQ(first->side, 0);
        Check(b, *m, {20, kDrop | kUseItem, mana -= 5, exp += 5});
        b.Step(5);
        m->SetPrimaryAction(UA_USE_ITEM, wx + 3, wy);
        ASSERT_TRUE(StepUntil(b, 30, [&] { return lib.GetUnitAt(wx + 3, wy) != nullptr; }));
        EXPECT_EQ(lib.GetUnitAt(wx + 3, wy)->type, 33);
        Check(b, *m, {20, kDrop | kUseItem, mana -= 5, exp += 5});
        // The first one is dying, or gone already.
        EXPECT_TRUE(!AFindObject<Unit>(first->OwnGrip()) || first->primaryAction == UA_DIE);
        b.Step(5);
        m->DropItemHere(0);
    }
    {
        SCOPED_TRACE("a carrier killed next to an empty-handed foe hands its item over");
        Unit* v = Place(b, 27, 4, wx + 1, wy);
        if (!v || v->TileX() != wx + 1) v = Place(b, 27, 4, wx + 3, wy);
        ASSERT_TRUE(v && m->DistanceTo(v->TileX(), v->TileY()) <= 1);
        ASSERT_TRUE(v->AcquireItem(8));
        EXPECT_EQ(v->commandMask & (kDrop | kUseItem), kDrop | kUseItem);
        v->TakeDamage(m, m->type, m->TileX(), m->TileY(), 999, 0);
        EXPECT_EQ(v->primaryAction, UA_DIE);
        EXPECT_EQ(v->carriedItem, 0);
        EXPECT_EQ(m->carriedItem, 8);
        EXPECT_EQ(m->commandMask & (kDrop | kUseItem), kDrop | kUseItem);
        exp = Experience(2);  // the kill counts for the killer's side
        b.Step(60);
        m->DropItemHere(0);
        Check(b, *m, {0, 0, mana, exp});
    }
    {
        SCOPED_TRACE("mason mix used on a damaged barracks repairs it by 40");
        MapSpace* barracks = b.map().GetSpace(21, 33);
        ASSERT_TRUE(barracks && barracks->function == SF_BARRACKS);
        barracks->hitPoints = barracks->maxHitPoints - 60;
        int32 px = 0, py = 0;
        for (int32 cx = 20; cx <= 23 && !px; ++cx)
            for (int32 cy = 32; cy <= 35 && !px; ++cy)
                if (!b.map().GetSpace(cx, cy) && m->CanEnterTile(cx, cy, true)) px = cx, py = cy;
        ASSERT_NE(px, 0);
        m->SetTilePos(px, py, 9, 18);
        b.Step(2);
        ASSERT_TRUE(m->AcquireItem(21));
        m->SetPrimaryAction(UA_USE_ITEM, 21, 33);
        ASSERT_TRUE(StepUntil(b, 40, [&] { return m->carriedItem == 0; }));
        EXPECT_EQ(barracks->hitPoints, barracks->maxHitPoints - 20);
        Check(b, *m, {0, 0, mana, exp += 5});
    }
    {
        SCOPED_TRACE("a thief with a key steals a salve and stashes the key; dropping the salve brings the key back");
        int32 tx = 0, ty = 0;
        ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}}, &tx, &ty, 22));
        Unit* thief = Place(b, 3, 0, tx, ty);
        Unit* victim = Place(b, 27, 2, tx + 1, ty);
        ASSERT_TRUE(thief && victim);
        ASSERT_TRUE(thief->AcquireItem(ITEM_KEY));
        ASSERT_TRUE(victim->AcquireItem(8));
        EXPECT_EQ(victim->commandMask & (kDrop | kUseItem), kDrop | kUseItem);
        thief->SetCurrentAction(UA_STEAL, tx + 1, ty);
        thief->CycleSteal();
        EXPECT_EQ(thief->carriedItem, 8);
        EXPECT_EQ(Stash(*thief), std::vector<int32>{ITEM_KEY});
        Check(b, *victim, {0, 0, mana, exp});
        thief->DropItemHere(1);
        EXPECT_EQ(thief->carriedItem, ITEM_KEY);
        EXPECT_TRUE(Stash(*thief).empty());
        EXPECT_TRUE(ItemNear(b, 8, tx, ty, 3));
        EXPECT_EQ(w.Items().GetItem(tx, ty), nullptr);  // a thief never drops on its own tile
        lib.FreeUnit(thief->OwnGrip());
        lib.FreeUnit(victim->OwnGrip());
    }
    {
        SCOPED_TRACE("a mine shaft whose exit is blocked all round swallows the unit and its item");
        MapSpace* shaft = b.map().GetSpace(2, 33);
        std::vector<Unit*> blockers;
        for (int32 cy = shaft->destY - 1; cy <= shaft->destY + 1; ++cy)
            for (int32 cx = shaft->destX - 1; cx <= shaft->destX + 1; ++cx)
                if (!lib.GetUnitAt(cx, cy))
                    if (Unit* u = Place(b, 38, 2, cx, cy)) blockers.push_back(u);
        Unit* s = Place(b, 27, 2, 3, 33);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->AcquireItem(ITEM_KEY));
        const int32 lost = w.Record().unitsLost[2];
        const int32 count = lib.SideCount(2);
        s->SetTilePos(2, 33, 9, 18);
        s->UseMineshaft();
        EXPECT_TRUE(s->Done());
        EXPECT_TRUE(ItemNear(b, ITEM_KEY, 2, 33, 3));
        b.Step(2);
        EXPECT_EQ(lib.SideCount(2), count - 1);
        EXPECT_EQ(w.Record().unitsLost[2], lost);
        Check(b, *m, {0, 0, mana, exp});
    }
}

TEST(UnitItems, WhoCarriesAndWhoRefuses) {
    BattleFixture b;
    b.Step(2);
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}}, &x, &y, 22));
    Unit* u = Place(b, 27, 2, x, y);
    ASSERT_TRUE(u);
    struct Carry {
        int32 type, item;
        bool carries;
    };
    const Carry carry[] = {{16, 23, true}, {16, 8, false}, {14, 0, false}, {14, 9, false}, {33, 9, false},
                           {27, 0, true},  {27, 24, true}, {3, 23, true}};
    for (const Carry& c : carry) {
        u->type = uint8(c.type);
        EXPECT_EQ(u->CanCarryItem(c.item), c.carries) << "type " << c.type << " item " << c.item;
    }
    struct Refuse {
        int32 type, item;
        bool berserk, refuses;
    };
    const Refuse refuse[] = {{12, 8, false, true}, {15, 21, false, false}, {4, 21, false, true},
                             {27, 2, false, false}, {27, 2, true, true},   {27, 8, true, true},
                             {9, 8, false, true},   {9, 2, false, false},  {32, 16, false, false}};
    for (const Refuse& r : refuse) {
        u->type = uint8(r.type);
        u->berserkTick = r.berserk ? 100 : 0;
        EXPECT_EQ(u->RefusesItem(r.item), r.refuses) << "type " << r.type << " item " << r.item;
    }
    u->type = 27;
    u->berserkTick = 0;
    // A code above 24 is refused and changes nothing.
    EXPECT_FALSE(u->AcquireItem(25));
    EXPECT_EQ(u->carriedItem, 0);
    // A carrier takes no second item of a kind that stays.
    ASSERT_TRUE(u->AcquireItem(ITEM_KEY));
    EXPECT_FALSE(u->AcquireItem(8));
    EXPECT_EQ(u->carriedItem, ITEM_KEY);
}

TEST(UnitItems, AManaOrbOrAMapFoundWithAFullHand) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}, {2, 0}}, &x, &y, 22));
    Unit* u = Place(b, 27, 2, x, y);
    ASSERT_TRUE(u && u->AcquireItem(3));  // bog boots
    w.AdjustManaLevel(2, -w.GetManaLevel(2));
    const int32 exp = Experience(2);
    // An orb: 60 mana, the boots stay.
    ASSERT_EQ(w.Items().PlaceItem(x + 1, y, 22, 0, false), 1);
    u->SetTilePos(x + 1, y, 9, 18);
    EXPECT_EQ(w.GetManaLevel(2), 60);
    EXPECT_EQ(u->carriedItem, 3);
    EXPECT_EQ(Experience(2), exp + 5);
    EXPECT_EQ(w.Items().GetItem(x + 1, y), nullptr);
    // A map read by the local side: a block of 7 x 7 hidden cells is revealed.
    int fogged = 0;
    for (int32 cy = 0; cy < MAP_H; ++cy)
        for (int32 cx = 0; cx < MAP_W; ++cx) fogged += b.view().IsFogged(cx, cy);
    ASSERT_GT(fogged, 49);
    ASSERT_EQ(w.Items().PlaceItem(x + 2, y, 10, 0, false), 1);
    u->SetTilePos(x + 2, y, 9, 18);
    int after = 0;
    for (int32 cy = 0; cy < MAP_H; ++cy)
        for (int32 cx = 0; cx < MAP_W; ++cx) after += b.view().IsFogged(cx, cy);
    EXPECT_LE(after, fogged - 1);
    EXPECT_GE(after, fogged - 49 - 25);  // the block, and the unit's own sight
    EXPECT_EQ(u->carriedItem, 3);
    EXPECT_EQ(Experience(2), exp + 10);

    // A unit of the other side finds a map: lost, no effect, the boots kept;
    // with an empty hand it keeps the map.
    int32 ox = 0, oy = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}, {2, 0}}, &ox, &oy, 2));
    Unit* o = Place(b, 27, 4, ox, oy);
    ASSERT_TRUE(o && o->AcquireItem(3));
    const int32 other = Experience(4);
    ASSERT_EQ(w.Items().PlaceItem(ox + 1, oy, 10, 0, false), 1);
    o->SetTilePos(ox + 1, oy, 9, 18);
    EXPECT_EQ(o->carriedItem, 3);
    EXPECT_EQ(w.Items().GetItem(ox + 1, oy), nullptr);
    o->DropItemHere(0);
    ASSERT_EQ(w.Items().PlaceItem(ox + 2, oy, 10, 0, false), 1);
    o->SetTilePos(ox + 2, oy, 9, 18);
    EXPECT_EQ(o->carriedItem, 10);
    EXPECT_EQ(Experience(4), other);
}

TEST(UnitItems, InALinkGameAMapActsAlikeForEitherPersonsSide) {
    BattleFixture b;
    b.Step(2);
    b.Leave();
    b.Enter(kOpenField, GM_LINK);
    b.Step(3);
    AppState* app = CurrentAppState();
    ASSERT_TRUE(app);
    app->sideControllers[4] = 1;  // the peer's side
    World& w = b.world();
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{0, 0}, {1, 0}}, &x, &y, 2));
    Unit* u = Place(b, 27, 4, x, y);
    ASSERT_TRUE(u);
    const int32 exp = Experience(4);
    const int32 fogged = [&] {
        int n = 0;
        for (int32 cy = 0; cy < MAP_H; ++cy)
            for (int32 cx = 0; cx < MAP_W; ++cx) n += b.view().IsFogged(cx, cy);
        return n;
    }();
    ASSERT_EQ(w.Items().PlaceItem(x + 1, y, 10, 0, false), 1);
    u->SetTilePos(x + 1, y, 9, 18);
    // Read, as on the peer's machine: used up and counted; this machine's fog
    // is not the peer's to reveal.
    EXPECT_EQ(u->carriedItem, 0);
    EXPECT_EQ(Experience(4), exp + 50);
    int n = 0;
    for (int32 cy = 0; cy < MAP_H; ++cy)
        for (int32 cx = 0; cx < MAP_W; ++cx) n += b.view().IsFogged(cx, cy);
    EXPECT_EQ(n, fogged);
}

TEST(UnitItems, DropsThatDoMoreThanLieDown) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    w.Record().nextManaTick = 1u << 30;
    int32 x = 0, y = 0;
    ASSERT_TRUE(FindGround(b, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}, &x, &y, 22));

    // A sacred urn carried by a unit that disbands gives 20 mana as it
    // leaves the unit, besides the disband's own 20.
    Unit* u = Place(b, 27, 2, x, y);
    ASSERT_TRUE(u && u->AcquireItem(12));
    w.AdjustManaLevel(2, 100 - w.GetManaLevel(2));
    const grip g = u->OwnGrip();
    u->SetPrimaryAction(UA_DISBAND, -1, -1);
    ASSERT_TRUE(StepUntil(b, 80, [&] { return !AFindObject<Unit>(g); }));
    EXPECT_EQ(w.GetManaLevel(2), 140);
    EXPECT_TRUE(ItemNear(b, 12, x, y, 3));

    // A boar burger dropped over the cauldron feeds its owner and is gone.
    MapSpace* cauldron = b.map().GetSpace(28, 16);
    ASSERT_TRUE(cauldron && b.map().GetTerrainType(28, 16) == 49);
    Unit* raven = Place(b, 38, 2, 27, 16);
    ASSERT_TRUE(raven);
    raven->SetTilePos(28, 16, 9, 18);
    ASSERT_TRUE(raven->AcquireItem(2));
    const int32 fed = w.GetManaLevel(cauldron->owner);
    const int32 burgers = w.Items().Count(2);
    EXPECT_EQ(raven->DropItemHere(0), 2);
    EXPECT_EQ(w.GetManaLevel(cauldron->owner), std::min(300, fed + 20));
    EXPECT_EQ(w.Items().Count(2), burgers);

    // A walker on water stays up while it carries the drift disc; put down,
    // the water takes it.
    int32 wx = -1, wy = -1;
    for (int32 cx = 0; cx < MAP_W && wx < 0; ++cx)
        if (b.map().GetTerrainType(cx, 19) == 15 && !b.map().GetSpace(cx, 19) && !w.Units().GetUnitAt(cx, 19)) wx = cx, wy = 19;
    ASSERT_GE(wx, 0);
    Unit* swimmer = Place(b, 27, 2, wx, wy + 3);
    ASSERT_TRUE(swimmer && swimmer->AcquireItem(6));
    swimmer->SetTilePos(wx, wy, 9, 18);
    EXPECT_NE(swimmer->primaryAction, UA_DIE);
    swimmer->DropItemHere(0);
    EXPECT_EQ(swimmer->primaryAction, UA_DIE);
}
