// Unit skills in the running battle (the open field), each used once with its
// effect, its cost and its animation: the acolyte's mana, the cleric's
// healing and the mason's repair, the storm hag's area strike, the shade's
// conversion, the nymph's charm (set free when she disbands), the banshee's
// scare, and the harpy's capture and release.
#include <gtest/gtest.h>

#include <vector>

#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

// Gives null when CreateUnit hands back a zero grip, so every test asserts its units before using
// them.
Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

// Map animations of the resource in the view's table, on the cell (any cell
// for x -1).
int Anims(BattleFixture& b, int32 res, int32 x = -1, int32 y = -1) {
    // Only a negative x lifts the cell filter; y is then ignored. Effects are checked by this
    // count, so a test sees both that an animation is there and that it was not added twice.
    int n = 0;
    ViewPort& v = b.view();
    // HighestSlot() is itself a slot to look at, hence <=. A slot can hold a zero grip, or one
    // that finds no VRH_Ani; both are skipped.
    for (int32 i = 0; i <= v.HighestSlot(); ++i)
        if (VRH_Ani* a = v.Slot(i) ? AFindObject<VRH_Ani>(v.Slot(i)) : nullptr)
            if (a->Scrim().resNumber == res && (x < 0 || (a->TileX() == x && a->TileY() == y))) ++n;
    return n;
}

BattleOptions StillOpponent() {
    BattleOptions o;
    o.computerPlays = false;  // its orders would move the skills' targets
    return o;
}

// Each test builds its own, so side 2 starts from exactly 200 mana and the experience counted by
// Gained() starts at 0. The exact sums in the tests rest on both.
struct SkillBattle {
    BattleFixture b{StillOpponent()};
    int32 x = 0, y = 0;  // the middle of a free 5 x 5 square
    int32 exp = 0;

    SkillBattle() {
        b.Step(3);
        // AdjustManaLevel adds a difference, so the present level is taken off: from 50 it adds
        // 150.
        b.world().AdjustManaLevel(2, 200 - b.world().GetManaLevel(2));
        // Puts the next income of mana far out of reach, so a change in Mana() comes from the
        // skill alone.
        b.world().Record().nextManaTick = 1u << 30;
        std::vector<std::pair<int32, int32>> square;
        // 25 offsets, from -2 to 2 both ways. A test can place units up to two cells from the
        // middle without looking for ground again.
        for (int32 dy = -2; dy <= 2; ++dy)
            for (int32 dx = -2; dx <= 2; ++dx) square.push_back({dx, dy});
        // EXPECT, because the ASSERT macros return from the function and do not compile in a
        // constructor. After a failure here the test body still runs.
        EXPECT_TRUE(FindGround(b, square, &x, &y, 22));
        exp = gGlobals.sideExperience[2];
    }
    int32 Mana() { return b.world().GetManaLevel(2); }
    int32 Gained() { return gGlobals.sideExperience[2] - exp; }
    // Read from the type's record, so the mana checks follow the record if a cost changes there.
    int32 Cost(int32 type) { return b.world().Units().GetType(type)->SkillCost(); }
};

}  // namespace

TEST(UnitSkills, TheAcolyteGivesItsStoredManaAtMostTen) {
    SkillBattle t;
    Unit* u = Place(t.b, 1, 2, t.x, t.y);
    ASSERT_TRUE(u);
    t.b.Step(2);
    // Twice the most that is given: the store falls from 20 to 0, yet the side goes only from 200
    // to 210.
    u->storedMana = 20;
    u->posture = 2;
    u->SetPrimaryAction(UA_SKILL, t.x, t.y);
    ASSERT_TRUE(StepUntil(t.b, 10, [&] { return u->storedMana == 0; }));
    EXPECT_EQ(t.Mana(), 210);
    EXPECT_EQ(Anims(t.b, 398, t.x, t.y), 1);
    const PortalCell home = t.b.map().Portal(2);
    // The second animation, at the side's portal, comes later than the one on the acolyte. The
    // mana is checked again after it, since it must not be credited a second time.
    ASSERT_TRUE(StepUntil(t.b, 30, [&] { return Anims(t.b, 400, home.x, home.y) == 1; }));
    EXPECT_EQ(t.Mana(), 210);
}

TEST(UnitSkills, TheClericHealsAnAllyAndTheMasonRepairs) {
    SkillBattle t;
    Unit* cleric = Place(t.b, 4, 2, t.x, t.y);
    Unit* ally = Place(t.b, 27, 2, t.x + 2, t.y);
    ASSERT_TRUE(cleric && ally);
    ally->hitPoints = 4;
    cleric->SetPrimaryAction(UA_SKILL, ally->TileX(), ally->TileY());
    ASSERT_TRUE(StepUntil(t.b, 20, [&] { return ally->hitPoints == 9; }));
    EXPECT_EQ(t.Mana(), 200 - t.Cost(4));
    EXPECT_EQ(t.Gained(), 5);
    // A person's healer pays even for an ally at full health.
    ally->hitPoints = ally->maxHitPoints;
    const int32 mana = t.Mana();
    t.b.Step(20);
    // The skill step is called directly, so no tick passes between reading the mana and checking
    // it.
    cleric->SetCurrentAction(UA_SKILL, ally->TileX(), ally->TileY());
    cleric->CycleHealSkill();
    EXPECT_EQ(t.Mana(), mana - t.Cost(4));
    // The second use earns its 5 as well, though it healed nothing.
    EXPECT_EQ(t.Gained(), 10);
    EXPECT_EQ(ally->hitPoints, ally->maxHitPoints);

    // A computer side's healer does not pay for an ally at full health.
    Unit* theirs = Place(t.b, 4, 4, t.x, t.y + 2);
    Unit* friendOfTheirs = Place(t.b, 27, 4, t.x + 1, t.y + 2);
    ASSERT_TRUE(theirs && friendOfTheirs);
    // The free heal hangs on the controller of side 4, so that is made sure of first;
    // StillOpponent() leaves it a computer side.
    ASSERT_EQ(Battle().SideController(4), SIDE_COMPUTER);
    t.b.world().AdjustManaLevel(4, 100 - t.b.world().GetManaLevel(4));
    theirs->SetCurrentAction(UA_SKILL, friendOfTheirs->TileX(), friendOfTheirs->TileY());
    theirs->CycleHealSkill();
    EXPECT_EQ(t.b.world().GetManaLevel(4), 100);

    // The mason mends a damaged barracks by 5.
    MapSpace* barracks = t.b.map().GetSpace(21, 33);
    ASSERT_TRUE(barracks && barracks->function == SF_BARRACKS);
    barracks->hitPoints = barracks->maxHitPoints - 30;
    Unit* mason = Place(t.b, 10, 2, 20, 33);
    ASSERT_TRUE(mason);
    const int32 before = t.Mana();
    mason->SetPrimaryAction(UA_SKILL, 21, 33);
    // Waits for any rise at all, so that the next check catches a wrong amount: 30 short must
    // become 25 short.
    ASSERT_TRUE(StepUntil(t.b, 40, [&] { return barracks->hitPoints > barracks->maxHitPoints - 30; }));
    EXPECT_EQ(barracks->hitPoints, barracks->maxHitPoints - 25);
    EXPECT_EQ(t.Mana(), before - t.Cost(10));
}

TEST(UnitSkills, TheStormHagStrikesAllRoundAndRestsLongerWhenHit) {
    SkillBattle t;
    Unit* hag = Place(t.b, 2, 2, t.x, t.y);
    // One foe stands diagonally next to the hag and the other two cells off in a straight line, so
    // the strike has to reach both distances.
    Unit* a = Place(t.b, 27, 4, t.x + 1, t.y + 1);
    Unit* c = Place(t.b, 27, 4, t.x - 2, t.y);
    ASSERT_TRUE(hag && a && c);
    // Must be set before the skill is used, as it is what adds the 100 ticks to the rest.
    hag->lastHitTick = t.b.Tick();
    hag->SetCurrentAction(UA_SKILL, -1, -1);
    t.b.Step();
    EXPECT_EQ(t.Mana(), 200 - t.Cost(2));
    EXPECT_EQ(t.Gained(), 5);
    EXPECT_EQ(Anims(t.b, 360, a->TileX(), a->TileY()), 1);
    EXPECT_EQ(Anims(t.b, 360, c->TileX(), c->TileY()), 1);
    EXPECT_EQ(Anims(t.b, 360, t.x, t.y), 0);
    // When its swing is over the skill rests 80 to 260 ticks, 100 more for
    // the blow it took lately.
    ASSERT_TRUE(StepUntil(t.b, 60, [&] { return hag->fAD != 0; }));
    const uint32 now = t.b.Tick();
    // 80 + 100 gives the lower bound of 180 and 260 + 100 the upper one of 360. The 1 allows for a
    // timer set one tick before now was read.
    EXPECT_GE(hag->typeTimer, now + 180 - 1);
    EXPECT_LE(hag->typeTimer, now + 360);
    // The rest goes in steps of 20. A rest of 200 leaves 200 or, read a tick later, 199; with 1
    // added that is 201 or 200, so the remainder is 1 or 0.
    EXPECT_EQ((hag->typeTimer - now + 1) % 20 <= 1, true);
}

TEST(UnitSkills, TheShadeConvertsAnEnemyAtHalfItsHitPoints) {
    SkillBattle t;
    Unit* shade = Place(t.b, 6, 2, t.x, t.y);
    Unit* foe = Place(t.b, 27, 4, t.x + 2, t.y);
    ASSERT_TRUE(shade && foe);
    // An odd number, to pin the rounding: 13 / 2 gives 6.
    foe->hitPoints = 13;
    const int32 lost = t.b.world().Record().unitsLost[4];
    shade->SetPrimaryAction(UA_SKILL, foe->TileX(), foe->TileY());
    ASSERT_TRUE(StepUntil(t.b, 10, [&] { return Anims(t.b, 338, foe->TileX(), foe->TileY()) == 1; }));
    EXPECT_EQ(t.Mana(), 200 - t.Cost(6));
    // Mana is paid when the animation starts, but the foe changes sides only some ticks later, so
    // the two are awaited apart.
    ASSERT_TRUE(StepUntil(t.b, 30, [&] { return foe->side == 2; }));
    EXPECT_EQ(foe->hitPoints, 6);
    // A converted unit counts as a loss for the side it leaves, though it lives on.
    EXPECT_EQ(t.b.world().Record().unitsLost[4], lost + 1);
    EXPECT_EQ(foe->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(t.Gained(), 5);
}

TEST(UnitSkills, TheNymphCharmsEveryOtherSideAndSetsThemFreeWhenSheDisbands) {
    SkillBattle t;
    Unit* nymph = Place(t.b, 18, 2, t.x, t.y);
    Unit* foe = Place(t.b, 27, 4, t.x + 2, t.y);
    // A unit of side 0, to show that the charm takes more than the opponent's units.
    Unit* wild = Place(t.b, 21, 0, t.x, t.y - 2);
    Unit* own = Place(t.b, 27, 2, t.x - 1, t.y);
    ASSERT_TRUE(nymph && foe && wild && own);
    nymph->SetCurrentAction(UA_SKILL, -1, -1);
    t.b.Step();
    EXPECT_EQ(t.Mana(), 200 - t.Cost(18));
    EXPECT_EQ(t.Gained(), 5);
    for (Unit* u : {foe, wild}) {
        EXPECT_TRUE(u->uncontrollable);
        EXPECT_EQ(u->primaryAction, UA_FOLLOW_UNIT);
        EXPECT_EQ(u->primaryTargetSerial, nymph->serialNum);
        EXPECT_EQ(u->controlEndTick, t.b.Tick() + 600);
        EXPECT_EQ(Anims(t.b, 360, u->TileX(), u->TileY()), 1);
    }
    EXPECT_FALSE(own->uncontrollable);
    t.b.Step(5);
    nymph->SetPrimaryAction(UA_DISBAND, -1, -1);
    // Only about ten ticks of the 600 have passed by then, so it is the disbanding that frees the
    // foe and not the end of the charm.
    ASSERT_TRUE(StepUntil(t.b, 5, [&] { return !foe->uncontrollable; }));
    EXPECT_EQ(foe->controlEndTick, 0u);
    EXPECT_EQ(foe->primaryAction, UA_MOVE_TO);
}

TEST(UnitSkills, TheBansheeScaresOnlyHostileUnits) {
    SkillBattle t;
    Unit* banshee = Place(t.b, 30, 2, t.x, t.y);
    Unit* foe = Place(t.b, 27, 4, t.x + 2, t.y);
    Unit* own = Place(t.b, 27, 2, t.x - 1, t.y);
    ASSERT_TRUE(banshee && foe && own);
    ASSERT_TRUE(banshee->IsHostileTo(foe));
    banshee->SetCurrentAction(UA_SKILL, -1, -1);
    t.b.Step();
    EXPECT_EQ(t.Mana(), 200 - t.Cost(30));
    EXPECT_TRUE(foe->uncontrollable);
    EXPECT_EQ(foe->primaryAction, UA_AVOID);
    EXPECT_EQ(foe->attackerSerial, 0);
    EXPECT_FALSE(own->uncontrollable);
    EXPECT_NE(own->primaryAction, UA_AVOID);
}

TEST(UnitSkills, TheHarpyCarriesOffACaptiveAndLetsItGoUnderANewSerial) {
    SkillBattle t;
    World& w = t.b.world();
    UnitLib& lib = w.Units();
    Unit* harpy = Place(t.b, 16, 2, t.x, t.y);
    Unit* foe = Place(t.b, 27, 4, t.x + 1, t.y);
    ASSERT_TRUE(harpy && foe);
    // Noted now, because the foe comes back under another serial and the old one is looked up in
    // the table at the end.
    const int32 serial = foe->serialNum;
    const int32 count = lib.SideCount(4);
    harpy->SetPrimaryAction(UA_SKILL, foe->TileX(), foe->TileY());
    ASSERT_TRUE(StepUntil(t.b, 40, [&] { return harpy->captiveSerial != 0; }));
    EXPECT_EQ(harpy->ShownCel(), 3) << "the capture comes with the swing's cel 3, counted from 0";
    EXPECT_EQ(harpy->captiveSerial, serial);
    EXPECT_EQ(harpy->carriedItem, 23);
    // With a captive in hand the harpy can be ordered neither to attack nor to use her skill;
    // letting go sets both bits again.
    EXPECT_EQ(harpy->commandMask & ((1 << UA_ATTACK) | (1 << UA_SKILL)), 0);
    EXPECT_EQ(t.Mana(), 200 - t.Cost(16));
    EXPECT_EQ(t.Gained(), 5);
    // The captive leaves its side's count and the map, but the Unit object lives on, so foe stays
    // a valid pointer throughout.
    EXPECT_EQ(lib.SideCount(4), count - 1);
    EXPECT_EQ(lib.GetUnitAt(t.x + 1, t.y), nullptr);
    EXPECT_FALSE(foe->Shown());
    EXPECT_EQ(w.GetSerials().table[serial].kind, SERIAL_UNIT);  // kept while away
    EXPECT_EQ(Anims(t.b, 340), 1);
    t.b.Step(40);

    // Let go: back on a free cell beside the harpy, in its side's list under
    // a new serial; the old one is free again.
    EXPECT_EQ(harpy->DropItemHere(1), 0);
    EXPECT_EQ(harpy->captiveSerial, 0);
    EXPECT_EQ(harpy->carriedItem, 0);
    EXPECT_EQ(harpy->commandMask & ((1 << UA_ATTACK) | (1 << UA_SKILL)), (1 << UA_ATTACK) | (1 << UA_SKILL));
    EXPECT_EQ(lib.SideCount(4), count);
    EXPECT_EQ(lib.GetUnitAt(foe->TileX(), foe->TileY()), foe);
    EXPECT_LE(foe->DistanceTo(harpy->TileX(), harpy->TileY()), 4);
    EXPECT_NE(foe->serialNum, 0);
    EXPECT_NE(foe->serialNum, serial);
    EXPECT_EQ(w.GetSerials().table[serial].kind, SERIAL_FREE);
    EXPECT_EQ(Anims(t.b, 390, foe->TileX(), foe->TileY()), 1);
    EXPECT_EQ(Anims(t.b, 340), 0);
}
