// Damage, immunity, healing and death of units on the battle's parts (no
// window): the hurt by kind with defence, the type and item rules, the
// immunities, healing, the attack message's quiet time, the death tallies and
// the hand-over of items, the stone state's three ends, the fire bomb at the
// map's corner, blow-back, and a follower's alarm.
#include <gtest/gtest.h>

#include <string>

#include "LIST.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;

namespace {

// Most checks here call TakeDamage, Die, Heal or IsImmuneTo directly on units whose fields were
// set by hand, so a rule is seen without any tick in between. Where a state needs time, as stone
// does, the clock is moved by hand and one unit cycled. Deaths, kills, experience and mana are
// read from the tallies in parts.svc, sounds and messages from its log. Tables free their units
// after each case so the next can use the same tiles.
class Damage : public UnitPartsTest {
protected:
    Unit* Make(int32 type, int32 side, int32 x, int32 y) { return MakeUnit(type, side, x, y, UA_NOTHING); }
    // Takes the pointer by reference and clears it, so a freed unit cannot be used by mistake. A
    // null pointer is accepted, which lets cases without an attacker share the same clean-up.
    void Free(Unit*& u) {
        if (u) units().FreeUnit(u->OwnGrip());
        u = nullptr;
    }
    // n ticks of a unit on its own.
    void Run(Unit* u, int n) {
        for (int i = 0; i < n; ++i) {
            ++parts.svc.now;
            u->Cycle(0);
        }
    }
    int Count(const std::string& prefix) const { return int(parts.svc.Lines(prefix).size()); }
    // A cell of the map with the terrain kind, scanning from the south-west.
    bool CellOfKind(int32 kind, int32* x, int32* y) {
        // Cells with a structure or a unit are passed over, so a test can place its own unit
        // there. x and y are written only on success, and the callers assert the result before
        // using them.
        for (int32 cy = MAP_H - 1; cy >= 0; --cy)
            for (int32 cx = 0; cx < MAP_W; ++cx)
                if (parts.map().GetTerrainType(cx, cy) == kind && !parts.map().GetSpace(cx, cy) &&
                    !units().GetUnitAt(cx, cy)) {
                    *x = cx;
                    *y = cy;
                    return true;
                }
        return false;
    }
};

}  // namespace

TEST_F(Damage, AHurtTakesTheVictimsDefenceAndItsTypeAndItemRules) {
    // The defence comes off before the halving, which rounds down: 9 - 2 = 7, halved 3, where
    // halving first would leave 2. The iron golem's fire takes 7 / 2 = 3 because fire passes its
    // defence of 4. For a hurt by a unit, kind is the attacker's type; a flag of 1 marks an area
    // hurt.
    struct Case {
        const char* what;
        int32 victim, defence, item;
        uint8 order;
        int32 attacker;  // 0: no unit
        int32 kind, amount, flag;
        bool fromOwnTile;
        int32 lost;
    } cases[] = {
        {"a blow of 3 on defence 5 takes 1, halved still 1", 2, 5, 0, UA_NOTHING, 5, 5, 3, 0, false, 1},
        {"9 from a woodsman on a storm hag of defence 2: 7, halved", 2, 2, 0, UA_NOTHING, 5, 5, 9, 0, false, 3},
        {"an unresisted blow: less the defence", 27, 2, 0, UA_NOTHING, 5, 5, 9, 0, false, 7},
        {"the verdant shield halves a storm hag's blow", 27, 0, 18, UA_NOTHING, 2, 2, 6, 0, false, 3},
        {"fire of 7 on an iron golem: half", 12, 4, 0, UA_NOTHING, 0, DAMAGE_FIRE, 7, 0, true, 3},
        {"fire on a frost cape: nothing", 5, 2, 7, UA_NOTHING, 0, DAMAGE_FIRE, 7, 0, true, 0},
        {"fire on a bombard: nothing", 15, 2, 0, UA_NOTHING, 0, DAMAGE_FIRE, 7, 0, true, 0},
        {"fire on anyone else: all of it, no defence", 5, 2, 0, UA_NOTHING, 0, DAMAGE_FIRE, 7, 0, true, 7},
        {"the crossbow's bolt keeps its force", 5, 2, 0, UA_NOTHING, 28, 28, 5, 0, false, 5},
        {"the area strike keeps its force", 5, 2, 0, UA_NOTHING, 2, 2, 4, 1, false, 4},
        {"the blast spares the bombard", 15, 0, 0, UA_NOTHING, 0, DAMAGE_BLAST, 6, 0, true, 0},
        {"the blast hurts the others whole", 5, 2, 0, UA_NOTHING, 0, DAMAGE_BLAST, 6, 0, true, 6},
        {"terrain damage spares a flyer", 2, 0, 0, UA_NOTHING, 0, DAMAGE_TERRAIN, 2, 0, true, 0},
        {"an area hurt misses an immune victim", 9, 2, 0, UA_NOTHING, 4, 4, 5, 1, false, 0},
        {"the same blow without the area flag lands", 9, 2, 0, UA_NOTHING, 4, 4, 5, 0, false, 3},
        {"a berserker is not hurt from another tile", 5, 2, 0, UA_BERSERK, 27, 27, 4, 0, false, 0},
        {"a berserker's own harm has no defence", 5, 3, 0, UA_BERSERK, 0, 0, 4, 0, true, 4},
        {"the avenger ignores a unit it does not hunt", 7, 0, 0, UA_NOTHING, 5, 5, 4, 0, false, 0},
        {"the weirdling takes nothing", 33, 0, 0, UA_NOTHING, 5, 5, 4, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* v = Make(c.victim, 4, 6, 25);
        ASSERT_TRUE(v);
        Unit* a = c.attacker ? Make(c.attacker, 2, 7, 25) : nullptr;
        // More than any case takes, so no victim dies and the loss can be read off directly.
        v->maxHitPoints = v->hitPoints = 50;
        v->defence = c.defence;
        v->carriedItem = uint8(c.item);
        v->primaryAction = c.order;
        // Where the hurt comes from: the victim's own tile or the one at x = 7. The berserker's
        // rule depends on it.
        const int32 fx = c.fromOwnTile ? v->TileX() : 7, fy = v->TileY();
        const int32 left = v->TakeDamage(a, c.kind, fx, fy, c.amount, c.flag);
        EXPECT_EQ(50 - v->hitPoints, c.lost);
        // TakeDamage returns the hit points left. This and the record of the last hit are not
        // checked for type 33.
        if (c.victim != 33) {
            EXPECT_EQ(left, v->hitPoints);
        }
        // The last hit is recorded even when nothing was lost, as with the avenger, the berserker
        // and the immune victim of the area hurt.
        if (a && c.victim != 33) {
            EXPECT_EQ(v->lastHitSerial, a->serialNum);
            EXPECT_EQ(v->lastHitTick, parts.svc.now);
        }
        Free(a);
        Free(v);
    }
}

TEST_F(Damage, AHurtByAUnitMakesTheSidesEnemiesEvenWhenItTakesNothing) {
    Unit* avenger = Make(7, 0, 6, 25);
    Unit* a = Make(5, 3, 7, 25);
    ASSERT_TRUE(avenger && a);
    // Must start at 0, or the 1 below would not show that this hurt changed it.
    ASSERT_EQ(units().GetSideRelation(0, 3), 0);
    const int32 before = avenger->hitPoints;
    // Type 7 loses nothing to a unit it does not hunt, so the change of relation cannot depend on
    // lost hit points.
    avenger->TakeDamage(a, 5, 7, 25, 4, 0);
    EXPECT_EQ(avenger->hitPoints, before);
    EXPECT_EQ(units().GetSideRelation(0, 3), 1);
    EXPECT_EQ(units().GetSideRelation(3, 0), 0) << "the relation is the victim's";
}

TEST_F(Damage, ImmunityByOrderTypeItemAndSide) {
    // Several rows pair up on the same victim with one thing changed, such as the attacker's type,
    // the victim's side or its order, to show what the immunity hangs on.
    struct Case {
        const char* what;
        int32 victim, victimSide, item;
        uint8 primary, current;
        uint32 berserk;
        int32 attacker, attackerSide;
        bool immune;
    } cases[] = {
        {"a dying unit is touched by nothing", 27, 4, 0, UA_DIE, UA_DIE, 0, 5, 2, true},
        {"a stoned unit neither", 27, 4, 0, UA_GET_STONED, UA_GET_STONED, 0, 5, 2, true},
        {"a transforming unit is safe from the harpy", 27, 4, 0, UA_TRANSFORM, UA_TRANSFORM, 0, 16, 2, true},
        {"but not from a woodsman", 27, 4, 0, UA_TRANSFORM, UA_TRANSFORM, 0, 5, 2, false},
        {"the verdant shield wards off the storm hag", 27, 4, 18, UA_NOTHING, UA_NOTHING, 0, 2, 2, true},
        {"the frost cape wards off the avenger", 27, 4, 7, UA_NOTHING, UA_NOTHING, 0, 7, 2, true},
        {"the harpy cannot take a flyer", 38, 4, 0, UA_NOTHING, UA_NOTHING, 0, 16, 2, true},
        {"a berserker is beyond the cleric", 27, 4, 0, UA_NOTHING, UA_NOTHING, 5, 4, 2, true},
        {"the shade converts only the players' units", 27, 1, 0, UA_NOTHING, UA_NOTHING, 0, 6, 2, true},
        {"nor its own side's", 27, 2, 0, UA_NOTHING, UA_NOTHING, 0, 6, 2, true},
        {"but the other player's", 27, 4, 0, UA_NOTHING, UA_NOTHING, 0, 6, 2, false},
        {"a guarding acolyte is safe from the basilisk", 1, 4, 0, UA_GUARD, UA_GUARD, 0, 13, 2, true},
        {"a walking one is not", 1, 4, 0, UA_MOVE_TO, UA_MOVE_TO, 0, 13, 2, false},
        {"the mason's touch reaches an iron golem", 12, 4, 0, UA_NOTHING, UA_NOTHING, 0, 10, 2, false},
        {"and a kraken", 34, 4, 0, UA_NOTHING, UA_NOTHING, 0, 10, 2, false},
        {"but not a woodsman", 5, 4, 0, UA_NOTHING, UA_NOTHING, 0, 10, 2, true},
        {"an egg is beyond a plain blow", 24, 4, 0, UA_NOTHING, UA_NOTHING, 0, 27, 2, true},
        {"a swordsman is not", 27, 4, 0, UA_NOTHING, UA_NOTHING, 0, 27, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* v = Make(c.victim, c.victimSide, 6, 26);
        Unit* a = Make(c.attacker, c.attackerSide, 8, 26);
        ASSERT_TRUE(v && a);
        v->carriedItem = uint8(c.item);
        // Orders are written straight into the fields, since giving them properly would need ticks
        // before the state is reached.
        v->primaryAction = c.primary;
        v->currentAction = c.current;
        // The berserker row has no order at all: a berserkTick of 5 is enough for the immunity.
        v->berserkTick = c.berserk;
        EXPECT_EQ(v->IsImmuneTo(a), c.immune);
        // Without an attacker there is no immunity, not even for the dying or stoned unit.
        EXPECT_FALSE(v->IsImmuneTo(nullptr));
        Free(a);
        Free(v);
    }
}

TEST_F(Damage, ResistanceByTypeThenByItem) {
    // Item 0 means empty hands, so those rows show the type's own resistance. The swordsman, type
    // 27, shows the item's part: with item 4 it halves the blow of type 7 but not that of type 5.
    struct Case {
        int32 victim, item, attacker;
        bool halves;
    } cases[] = {
        {2, 0, 5, true},    {2, 0, 6, false},  {4, 0, 9, true},   {12, 0, 27, true}, {17, 0, 27, true},
        {17, 0, 10, false}, {32, 0, 27, true}, {32, 0, 20, false}, {27, 19, 30, true}, {27, 4, 7, true},
        {27, 4, 5, false},  {28, 0, 28, true},
    };
    for (const Case& c : cases) {
        Unit* v = Make(c.victim, 4, 6, 26);
        ASSERT_TRUE(v);
        v->carriedItem = uint8(c.item);
        EXPECT_EQ(v->ResistsAttackerType(c.attacker), c.halves) << c.victim << " " << c.item << " " << c.attacker;
        Free(v);
    }
}

TEST_F(Damage, HealingStopsAtTheMaximumWithItsSparkleAndSound) {
    Unit* u = Make(27, 2, 6, 26);
    ASSERT_TRUE(u);
    // 10 + 5 gives 15; another 10 would make 25 and is cut to 18. Heal returns the new hit points.
    u->maxHitPoints = 18;
    u->hitPoints = 10;
    EXPECT_EQ(u->Heal(0, 4, 5), 15);
    EXPECT_EQ(u->Heal(0, 4, 10), 18);
    // Two of each, so the healing that was cut short still has its sparkle and sound.
    EXPECT_EQ(Count("animation 360 layer 5000 rate 3 at 6 26"), 2);
    EXPECT_EQ(Count("sound 7200 at 6 26"), 2);
    Unit* titan = Make(17, 2, 20, 30);
    ASSERT_TRUE(titan);
    titan->hitPoints = 1;
    titan->Heal(0, 4, 5);
    // The prefix names no tile, so it counts the two sparkles from before and the titan's four: 2
    // + 4 = 6.
    EXPECT_EQ(Count("animation 360"), 6) << "one sparkle on every tile of the 2x2 unit";
}

TEST_F(Damage, TheAttackMessageKeepsQuietFor600Ticks) {
    Unit* mine = Make(27, 2, 6, 26);
    Unit* enemy = Make(5, 4, 7, 26);
    ASSERT_TRUE(mine && enemy);
    const std::string message = "message 1100 141";
    // The log is not cleared between steps, so shown is a running total. Tick 1500 is only 500
    // after the first message and stays quiet; 2200 is more than 600 after both the message and
    // the last hurt, and brings the second; 2300 is quiet again.
    struct Step {
        uint32 tick;
        int shown;
    } steps[] = {{1000, 1}, {1500, 1}, {2200, 2}, {2300, 2}};
    for (const Step& s : steps) {
        parts.svc.now = s.tick;
        // Refilled at each step so the hurts do not add up to a death.
        mine->hitPoints = 50;
        mine->TakeDamage(enemy, 5, 7, 26, 1, 0);
        EXPECT_EQ(Count(message), s.shown) << "at tick " << s.tick;
    }
    enemy->TakeDamage(mine, 27, 6, 26, 1, 0);
    EXPECT_EQ(Count(message), 2) << "only the local player hears of it";
}

TEST_F(Damage, ADeathCountsTheKillAndTheExperienceOfTheOtherSide) {
    // A kill counts whoever the killer's side is, but experience comes only from the other side's
    // units. With no killer just the death is counted.
    struct Case {
        const char* what;
        int32 killerSide;  // -1: no killer
        bool kill, experience;
    } cases[] = {
        {"killed by the other side", 2, true, true},
        {"killed by its own side", 4, true, false},
        {"killed by nothing", -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* v = Make(8, 4, 6, 26);
        Unit* k = c.killerSide >= 0 ? Make(27, c.killerSide, 7, 26) : nullptr;
        ASSERT_TRUE(v);
        // The tallies run on from case to case, so each is read first and compared by its
        // increase. Kills are indexed by the victim's side, then the killer's.
        const int32 deaths = parts.svc.deaths[4];
        const int32 kills = c.killerSide >= 0 ? parts.svc.kills[4][c.killerSide] : 0;
        // Side 2 is watched in all three cases, so it must also stay unchanged when the killer is
        // of side 4 or missing.
        const int32 exp = parts.svc.experience[2];
        // 500 is far beyond the ghoul's hit points, so the one hurt kills it.
        v->TakeDamage(k, 27, 7, 26, 500, 0);
        EXPECT_EQ(v->primaryAction, UA_DIE);
        EXPECT_EQ(parts.svc.deaths[4], deaths + 1);
        EXPECT_EQ(v->killerSerial, k ? k->serialNum : 0);
        if (c.killerSide >= 0) {
            EXPECT_EQ(parts.svc.kills[4][c.killerSide], kills + (c.kill ? 1 : 0));
        }
        // The gain is the dead unit's worth by its type record, not the killer's.
        EXPECT_EQ(parts.svc.experience[2], exp + (c.experience ? v->TypeRecord()->Experience() : 0));
        EXPECT_EQ(Count("sound 7294 at 6 26"), 1) << "the ghoul's death cry";
        // A second death changes nothing.
        v->Die(k, 0);
        EXPECT_EQ(parts.svc.deaths[4], deaths + 1);
        parts.svc.log.clear();
        Free(k);
        Free(v);
    }
}

TEST_F(Damage, DeathByFireAndTerrainPlayTheirOwnSounds) {
    struct Case {
        int32 kind;
        const char* first;
        bool cry;
    } cases[] = {{DAMAGE_FIRE, "sound 7212", true}, {DAMAGE_BLAST, "sound 7212", true}, {0, "sound 7294", true}};
    for (const Case& c : cases) {
        Unit* v = Make(8, 4, 6, 26);
        ASSERT_TRUE(v);
        // Cleared after the unit is made, so the first sound in the log is the first of its death.
        parts.svc.log.clear();
        v->Die(nullptr, c.kind);
        EXPECT_EQ(v->fatalDamageKind, c.kind);
        const auto sounds = parts.svc.Lines("sound");
        ASSERT_FALSE(sounds.empty());
        // rfind with position 0 tests only the start of the line, so 0 means that it begins with
        // the expected sound.
        EXPECT_EQ(sounds[0].rfind(c.first, 0), 0u) << sounds[0];
        // The cry is looked for in the whole log: for fire and blast it comes as well as 7212,
        // after it.
        EXPECT_EQ(Count("sound 7294") > 0, c.cry);
        Free(v);
    }
}

TEST_F(Damage, AnEmptyHandedKillerNextToTheDeadTakesItsItem) {
    Unit* v = Make(8, 4, 6, 26);
    Unit* k = Make(27, 2, 7, 26);
    ASSERT_TRUE(v && k);
    v->carriedItem = 8;
    v->Die(k, 0);
    EXPECT_EQ(k->carriedItem, 8);
    EXPECT_EQ(v->carriedItem, 0);
    EXPECT_EQ(Count("sound 7206 at 7 26"), 1);
    // (6, 27) is diagonal to the killer at (7, 26), near enough for a hand-over, so only the item
    // already held can prevent it.
    Unit* v2 = Make(8, 4, 6, 27);
    ASSERT_TRUE(v2);
    v2->carriedItem = 3;
    v2->Die(k, 0);
    EXPECT_EQ(k->carriedItem, 8) << "full hands take nothing";
    // Still the one sound from the first hand-over.
    EXPECT_EQ(Count("sound 7206"), 1);

    // Items used the moment they are taken (a MANA ORB, a MAP) are taken all
    // the same: the orb of a dying thief gives the killer's side its 60 mana
    // once, and nothing is left on the thief's tile to be taken again.
    Unit* thief = Make(3, 4, 6, 29);
    Unit* k2 = Make(27, 2, 7, 29);
    ASSERT_TRUE(thief && k2);
    // The hand-over needs the two side by side, so their places are checked before anything is
    // concluded from it.
    ASSERT_EQ(thief->TileX(), 6);
    ASSERT_EQ(thief->TileY(), 29);
    ASSERT_EQ(k2->TileX(), 7);
    ASSERT_EQ(k2->TileY(), 29);
    thief->carriedItem = 22;
    parts.svc.mana[2] = 100;
    parts.svc.log.clear();
    thief->Die(k2, 0);
    // 100 + 60 = 160; an orb taken twice would show as 220.
    EXPECT_EQ(parts.svc.mana[2], 160);
    // The orb is used up at once and does not stay in the killer's hand.
    EXPECT_EQ(k2->carriedItem, 0);
    EXPECT_EQ(thief->carriedItem, 0);
    EXPECT_EQ(Count("sound 7206 at 7 29"), 1);
    // Searches a block of tiles around the thief at (6, 29), not just its own, in case the item
    // was dropped next to it.
    for (int32 y = 28; y <= 32; ++y)
        for (int32 x = 3; x <= 10; ++x) EXPECT_EQ(parts.items().GetItem(x, y), nullptr) << x << "," << y;
}

TEST_F(Damage, StoneEndsInDeathOnWaterInRecoveryOnGrassAndInAFallForAFlyer) {
    int32 wx = 0, wy = 0, gx = 0, gy = 0;
    // Water (15) and grass (4) are looked up on the map, so the test does not hang on fixed tiles.
    ASSERT_TRUE(CellOfKind(15, &wx, &wy));
    ASSERT_TRUE(CellOfKind(4, &gx, &gy));
    // Here ticks is a ceiling for the whole case, a little more than the stone should last: 20 for
    // an end after about 10, 420 for one after about 400.
    struct Case {
        const char* what;
        int32 type, x, y;
        int ticks;
        bool dies;
        int32 deathKind;
    } cases[] = {
        {"a swimmer on water dies", 34, wx, wy, 20, true, DAMAGE_TERRAIN},
        {"a walker on grass recovers", 27, gx, gy, 420, false, 0},
        {"a flyer falls and dies", 2, gx, gy, 80, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u = Make(c.type, 2, c.x, c.y);
        ASSERT_TRUE(u);
        ASSERT_EQ(u->TileX(), c.x);
        u->SetPrimaryAction(UA_GET_STONED, -1, -1);
        int stonedAt = -1, endedAt = -1;
        for (int i = 0; i < c.ticks && endedAt < 0; ++i) {
            Run(u, 1);
            // The order alone is not enough: the stone counts from the first tick on which it is
            // the current action and the unit can no longer be controlled.
            if (stonedAt < 0 && u->uncontrollable && u->currentAction == UA_GET_STONED) stonedAt = i;
            // Either death or regained control ends the stone; which of the two it was is checked
            // after the loop.
            if (stonedAt >= 0 && (u->primaryAction == UA_DIE || !u->uncontrollable)) endedAt = i;
        }
        ASSERT_GE(stonedAt, 0) << "never stoned";
        ASSERT_GE(endedAt, 0) << "the stone never ended";
        EXPECT_EQ(u->primaryAction == UA_DIE, c.dies);
        if (c.dies) {
            EXPECT_EQ(u->fatalDamageKind, c.deathKind);
        } else {
            // Two ticks of slack on the 400, since start and end are only seen after a whole tick.
            EXPECT_NEAR(endedAt - stonedAt, 400, 2);
            EXPECT_EQ(Count("sound 7248"), 1) << "the stone breaks";
        }
        // Only the swimmer's time to death is pinned down, at about 10 ticks; the flyer just has
        // to fall within its 80.
        if (c.type == 34) {
            EXPECT_NEAR(endedAt - stonedAt, 10, 2);
        }
        parts.svc.log.clear();
        Free(u);
    }
}

TEST_F(Damage, AHitBreaksTheStone) {
    Unit* u = Make(27, 2, 6, 26);
    Unit* a = Make(5, 4, 7, 26);
    ASSERT_TRUE(u && a);
    u->SetPrimaryAction(UA_GET_STONED, -1, -1);
    // A few ticks for the order to take hold; without them there would be no stone to break.
    Run(u, 5);
    ASSERT_TRUE(u->uncontrollable);
    // A stoned unit counts as immune to a woodsman in IsImmuneTo, yet a plain hurt with flag 0
    // still reaches it and ends the stone.
    u->TakeDamage(a, 5, 7, 26, 4, 0);
    EXPECT_FALSE(u->uncontrollable);
    EXPECT_NE(u->primaryAction, UA_GET_STONED);
}

TEST_F(Damage, AFireBombAtTheCornerBurnsTheClippedSquareButItsCorners) {
    Unit* bomber = Make(27, 2, 0, 0);
    ASSERT_TRUE(bomber);
    ASSERT_EQ(bomber->TileX(), 0);
    ASSERT_EQ(bomber->TileY(), 0);
    Unit* near = Make(5, 4, 1, 1);
    Unit* edge = Make(5, 4, 2, 0);
    ASSERT_TRUE(near && edge);
    near->maxHitPoints = near->hitPoints = 50;
    edge->maxHitPoints = edge->hitPoints = 50;
    // The 12 hit points set here are the same 12 the unit at (1, 1) loses below.
    bomber->hitPoints = 12;
    bomber->fireBomb = 1;
    const int32 bomberBefore = bomber->hitPoints;
    // The bomb goes off when a step is finished, so no tick is needed.
    bomber->FinishStep();
    const auto fires = parts.svc.Lines("terrain effect 1 at");
    // The square is cut to x and y from 0 to 2, nine tiles, and loses its four corners: fire falls
    // on (1, 0), (0, 1), (1, 1), (2, 1) and (1, 2). The corners are those of the cut square, so
    // the bomber's own tile is one of them.
    EXPECT_EQ(fires.size(), 5u);
    for (const char* corner : {"terrain effect 1 at 0 0", "terrain effect 1 at 2 2", "terrain effect 1 at 0 2",
                               "terrain effect 1 at 2 0"})
        EXPECT_EQ(Count(corner), 0) << corner;
    EXPECT_EQ(near->hitPoints, 50 - 12);
    EXPECT_EQ(edge->hitPoints, 50) << "(2, 0) is a corner of the clipped square";
    EXPECT_EQ(bomber->hitPoints, bomberBefore) << "its own tile is a corner: no fire";
    // It dies without losing a hit point, so this death does not come from the fire.
    EXPECT_EQ(bomber->primaryAction, UA_DIE);
    EXPECT_EQ(Count("sound 7238 at 0 0"), 1);
}

TEST_F(Damage, BlownBackItSpinsHomeAndWalksOn) {
    Unit* u = Make(27, 2, 6, 26);
    ASSERT_TRUE(u);
    // Away from (9, 18), the place in the tile it must be back at when the spin ends.
    u->SetPixelOffset(2, 30);
    u->SetCurrentAction(UA_BLOW_BACK, -1, -1);
    // Set to something other than UA_MOVE_TO, so that the loop can end only when the blow-back
    // itself gives the order to walk.
    u->primaryAction = UA_GUARD;
    for (int i = 0; i < 200 && u->primaryAction != UA_MOVE_TO; ++i) {
        ++parts.svc.now;
        // The blow-back step and the base class's animation are called directly instead of
        // Unit::Cycle, which keeps the unit's other decisions out of the test.
        u->CycleBlowBack();
        u->VRH_Ani::Cycle(0);
    }
    EXPECT_EQ(Count("sound 7270"), 1);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->PixelX(), 9);
    EXPECT_EQ(u->PixelY(), 18);
}

TEST_F(Damage, AHurtFollowerSendsItsGuardingLeaderAndDoesNotReact) {
    Unit* leader = Make(21, 4, 6, 26);
    Unit* follower = Make(21, 4, 7, 27);
    Unit* a = Make(27, 2, 8, 28);
    ASSERT_TRUE(leader && follower && a);
    leader->BecomeLeader();
    follower->isFollower = 1;
    follower->leaderSerial = leader->serialNum;
    leader->AddFollower(follower);
    // Both are put on guard by hand. No tick follows, so the leader's order must come from within
    // the follower's TakeDamage.
    leader->currentAction = UA_GUARD;
    follower->currentAction = UA_GUARD;
    follower->attackerSerial = 0;
    follower->TakeDamage(a, 27, 8, 28, 2, 0);
    EXPECT_EQ(leader->primaryAction, UA_ATTACK);
    // The leader is sent to the tile the hurt came from, (8, 28), as passed to TakeDamage.
    EXPECT_EQ(leader->targetX, 8);
    EXPECT_EQ(leader->targetY, 28);
    EXPECT_EQ(follower->attackerSerial, 0) << "the follower leaves it to its leader";
}

TEST_F(Damage, ALeadersDeathSendsItsFollowersToANewBandAndStaleSerialsAreLeftAlone) {
    Unit* leader = Make(21, 4, 6, 26);
    Unit* f1 = Make(21, 4, 7, 26);
    Unit* other = Make(21, 4, 8, 26);
    ASSERT_TRUE(leader && f1 && other);
    leader->BecomeLeader();
    f1->isFollower = 1;
    f1->leaderSerial = leader->serialNum;
    leader->AddFollower(f1);
    // A serial on the list that names a unit of another band.
    other->isFollower = 1;
    // The unit names 999 as its leader but is put on this leader's list below, so list and unit
    // disagree. On the leader's death the unit's own leaderSerial decides.
    other->leaderSerial = 999;
    List* l = AFindObject<List>(leader->followers);
    ASSERT_TRUE(l);
    l->Add(uint32(other->serialNum), 0, L_END);
    leader->Die(nullptr, 0);
    EXPECT_FALSE(leader->leaderFlag);
    // The list is emptied of stale entries too, not only of the followers that were sent away.
    EXPECT_EQ(l->Count(), 0);
    EXPECT_NE(f1->leaderSerial, leader->serialNum);
    // Either outcome will do: f1 may lead a band of its own or join another.
    EXPECT_TRUE(f1->leaderFlag || f1->isFollower);
    EXPECT_EQ(other->leaderSerial, 999) << "a unit of another band keeps its leader";
}

TEST_F(Damage, AUnitIsInOneBandAtATimeThroughNewLeadersStoneAndConversion) {
    Unit* l1 = Make(21, 4, 6, 26);
    Unit* l2 = Make(21, 4, 12, 26);
    Unit* f = Make(21, 4, 7, 26);
    ASSERT_TRUE(l1 && l2 && f);
    l1->BecomeLeader();
    l2->BecomeLeader();
    // Counts how often f stands on a leader's list, so a double entry shows as 2. A leader without
    // a list counts as 0.
    auto listed = [&](Unit* leader) {
        int n = 0;
        if (List* l = AFindObject<List>(leader->followers))
            for (ListNode* node = l->FirstNode(); node; node = l->NextNode()) n += int32(node->value) == f->serialNum;
        return n;
    };
    // l1 at x = 6 is one tile from f, l2 at x = 12 is five.
    f->FindALeader();
    ASSERT_TRUE(f->isFollower);
    EXPECT_EQ(f->leaderSerial, l1->serialNum) << "the nearer leader";
    // Looking again, or being taken back after the stone, lists it once.
    f->FindALeader();
    // The sum over both lists catches a double entry as well as one in each band.
    EXPECT_EQ(listed(l1) + listed(l2), 1);
    l1->AddFollower(f);
    EXPECT_EQ(listed(l1), 1);
    f->SetPrimaryAction(UA_GET_STONED, -1, -1);
    Run(f, 5);
    ASSERT_TRUE(f->uncontrollable);
    // Called directly instead of waiting out the stone. Whether f kept its place or was taken
    // back, it must be listed exactly once.
    f->RecoverFromStone();
    EXPECT_EQ(listed(l1) + listed(l2), 1);
    EXPECT_TRUE(f->isFollower);
    // Another leader now nearer: it moves over, out of the first band.
    l1->SetTilePos(20, 30, 9, 18);
    f->FindALeader();
    EXPECT_EQ(f->leaderSerial, l2->serialNum);
    EXPECT_EQ(listed(l1), 0);
    EXPECT_EQ(listed(l2), 1);
    // Converted to the other side, it leaves the band.
    f->SetSide(2);
    EXPECT_FALSE(f->isFollower);
    EXPECT_EQ(listed(l2), 0);
    // A converted leader's followers look for a leader of their own side.
    Unit* g = Make(21, 4, 13, 27);
    ASSERT_TRUE(g);
    g->FindALeader();
    ASSERT_EQ(g->leaderSerial, l2->serialNum);
    l2->SetSide(2);
    EXPECT_FALSE(l2->leaderFlag);
    // Only the break with l2 is checked, not which leader g turns to or whether it finds one.
    EXPECT_NE(g->leaderSerial, l2->serialNum);
}
