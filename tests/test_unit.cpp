// The unit record and its lifecycle: construction, type and side changes,
// facing, sleep and waking, command availability, leaving the world, the
// 467-byte record and the unit random number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"
#include "mkdata_units.hpp"

using namespace vrhtest;

namespace {

// Gives the tests two kinds of unit. Make puts a typed unit of a side on a tile, so its cells and
// its place in the side's list can be checked. Bare takes a unit straight from NewUnit, still
// without a tile, for tests that set the type themselves or fill the unit from a record.
class Units : public UnitPartsTest {
protected:
    Unit* Make(int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
        return MakeUnit(type, side, x, y, order);
    }
    Unit* Bare() { return AObject<Unit>(units().NewUnit()); }
};

}  // namespace

TEST_F(Units, ANewUnitIsANeutralType1WithItsSerial) {
    // The clock has to be set before the unit is made, because createdTick is taken from it during
    // construction.
    parts.svc.now = 777;
    Unit* u = Bare();
    EXPECT_EQ(u->Kind(), ANI_UNIT);
    EXPECT_EQ(u->type, 1);
    EXPECT_EQ(u->side, 1);
    EXPECT_TRUE(u->uncontrollable);
    EXPECT_GT(u->serialNum, 0);
    // The link runs both ways: the unit knows its serial, and the table entry at that serial leads
    // back to the unit's grip.
    EXPECT_EQ(parts.serials().table[u->serialNum].object, u->OwnGrip());
    EXPECT_NE(units().SideList(1).FindNode(uint32(u->OwnGrip())), nullptr);
    EXPECT_EQ(u->TileX(), -1);
    EXPECT_EQ(u->targetX, -1);
    EXPECT_EQ(u->prevPrimaryX, -1);
    EXPECT_EQ(u->facing, FACING_NONE);
    EXPECT_EQ(u->prevFacing, FACING_NONE);
    EXPECT_EQ(u->createdTick, 777u);
    EXPECT_EQ(u->ViewRect().x2, 279);
    EXPECT_EQ(u->ViewRect().y2, 379);
    // A type the library lacks changes nothing else.
    u->hitPoints = 4;
    EXPECT_EQ(u->SetType(39), 0);
    // 258 is 0x102, whose low byte is 2, a type the library does have. The number must be checked
    // before it is narrowed to a byte, or this call would turn the unit into a type 2.
    EXPECT_EQ(u->SetType(258), 0) << "a number above 255 names no type either";
    EXPECT_EQ(u->type, 1);
    EXPECT_EQ(u->hitPoints, 4);
    // A new unit carries the type number 1 but none of that type's values. The maximum stays 0
    // until a SetType succeeds.
    EXPECT_EQ(u->maxHitPoints, 0);
}

TEST_F(Units, TheTypeGivesValuesCommandsSkillTargetsAndLayer) {
    struct Case {
        int32 type;
        // Bit 5 (0x20) stands for the skill command and bit 6 (0x40) for TRANSFORM. 0x5F is bits 0
        // to 4 and bit 6, so taking 0x20 away leaves it as it is.
        int32 mask;  // the low seven command bits
        int32 skillTargets, needsTarget, layer, size;
    } cases[] = {
        {1, 0x5F & ~0x20, 0, 0, 2000, 1},  // NOTHING..DISBAND, TRANSFORM; its skill is the stance
        {2, 0x3F, 1, 0, 4000, 1},          // a flyer with an area skill
        {3, 0x1F, 0, 0, 2000, 1},
        {4, 0x3F, 2, 1, 2000, 1},          // a healer: skill aimed at allies
        {6, 0x3F, 1, 1, 2000, 1},
        {7, 0x15, 0, 0, 4000, 1},          // no MOVE TO, no GUARD
        {17, 0x1F, 0, 0, 2000, 2},
        {18, 0x3F, 1, 0, 2000, 1},         // class L
        {24, 0x01, 0, 0, 2000, 1},         // an egg: nothing
        {34, 0x1F, 0, 0, 1000, 1},         // a swimmer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const UnitGroup* t = units().GetType(c.type);
        ASSERT_NE(t, nullptr);
        Unit* u = Bare();
        // 0x880 sets bits 7 and 11, both outside the seven that a type decides. A type with mask
        // 0x1F must therefore end at 0x89F: SetType replaces the low bits and may not assign the
        // whole mask.
        u->commandMask = 0x880;  // bits 7 and above stay
        ASSERT_EQ(u->SetType(c.type), 1);
        // The condition groups as (range > 0 or type 1) ? mask : mask without 0x20. A type whose
        // skill has no range in the loaded data loses the skill bit, so 0x3F is expected as 0x1F.
        // The two skill fields checked below are expected to be 0 in that case, which lets the
        // table hold whatever range the data gives.
        EXPECT_EQ(u->commandMask & 0x7F, t->SkillRange() > 0 || c.type == 1 ? c.mask : c.mask & ~0x20);
        EXPECT_EQ(u->commandMask & ~0x7F, 0x880);
        EXPECT_EQ(u->skillTargets, t->SkillRange() > 0 ? c.skillTargets : 0);
        EXPECT_EQ(u->skillNeedsTarget, t->SkillRange() > 0 ? c.needsTarget : 0);
        EXPECT_EQ(u->Layer(), c.layer);
        EXPECT_EQ(u->width, c.size);
        EXPECT_EQ(u->height, c.size);
        EXPECT_EQ(u->hitPoints, t->HitPoints());
        EXPECT_EQ(u->baseSpeed, t->Speed());
        EXPECT_EQ(u->baseAttack, t->Attack());
        EXPECT_EQ(u->baseDefence, t->Defence());
        EXPECT_EQ(u->animBase, t->AnimBase());
        EXPECT_EQ(u->typeValue, t->Portrait());
        EXPECT_STREQ(u->displayName, t->DisplayName());
    }
    // The group types get their lists, the brigand its band.
    for (int32 type : {11, 21, 29}) {
        Unit* u = Bare();
        u->SetType(type);
        EXPECT_NE(AFindObject<List>(u->followers), nullptr) << type;
    }
    Unit* brigand = Bare();
    brigand->SetType(3);
    EXPECT_NE(AFindObject<List>(brigand->bandList), nullptr);
    // Timers of the types that keep one.
    parts.svc.now = 1000;
    Unit* avenger = Bare();
    avenger->SetType(7);
    // The clock stands at 1000, so the avenger's timer is set 80 ticks ahead.
    EXPECT_EQ(avenger->typeTimer, 1080u);
    Unit* hag = Bare();
    hag->SetType(2);
    EXPECT_GE(hag->typeTimer, 1300u);
    EXPECT_LE(hag->typeTimer, 1580u);
    // The hag's delay is 300 to 580 ticks in steps of 20, which allows fifteen values. The test
    // checks the bounds and the step, not one exact number.
    EXPECT_EQ((hag->typeTimer - 1300) % 20, 0u);
}

TEST_F(Units, AnAvengerTurningBackKeepsItsDamage) {
    Unit* u = Make(7, 2, 10, 10);
    // The two maximums must differ, or the check of maxHitPoints below could not tell type 1's
    // value from the one left over from type 7.
    ASSERT_LT(units().GetType(7)->HitPoints(), units().GetType(1)->HitPoints());
    u->hitPoints = 3;
    u->uncontrollable = 1;
    u->SetType(1);
    // Going from type 7 to type 1 keeps the current 3 hit points while the maximum becomes that of
    // type 1. The change also hands control back, clearing the flag set above.
    EXPECT_EQ(u->hitPoints, 3);
    EXPECT_EQ(u->maxHitPoints, units().GetType(1)->HitPoints());
    EXPECT_FALSE(u->uncontrollable);
    // Any other change heals.
    u->SetType(5);
    EXPECT_EQ(u->hitPoints, units().GetType(5)->HitPoints());
}

TEST_F(Units, ChangingSideMovesTheUnitAndDecidesItsControl) {
    Unit* u = Make(5, 2, 10, 10);
    const int32 serial = u->serialNum;
    EXPECT_FALSE(u->uncontrollable);
    // 7 is no valid side, and the unit lands on side 1, the neutral one, whose units nobody
    // controls. The serial survives the move, so references by serial still find the unit.
    u->SetSide(7);
    EXPECT_EQ(u->side, 1);
    EXPECT_TRUE(u->uncontrollable);
    EXPECT_EQ(u->serialNum, serial);
    EXPECT_EQ(units().SideCount(2), 0);
    EXPECT_NE(units().SideList(1).FindNode(uint32(u->OwnGrip())), nullptr);
    u->SetSide(4);
    EXPECT_FALSE(u->uncontrollable);
    // A charmed unit stays out of its side's hands until the charm ends.
    u->uncontrollable = 1;
    // A controlEndTick other than 0 marks a charm that is still running. While it runs SetSide
    // leaves uncontrollable alone. Once it is 0, even setting the side the unit already has works
    // the control out again.
    u->controlEndTick = 500;
    u->SetSide(2);
    EXPECT_TRUE(u->uncontrollable);
    u->controlEndTick = 0;
    u->SetSide(2);
    EXPECT_FALSE(u->uncontrollable);
    EXPECT_EQ(units().SideCount(4), 0);
    // SetSide(2) was called twice, yet the unit stands in the side's list once: a repeated side
    // must not add a second entry.
    EXPECT_EQ(units().SideCount(2), 1);
}

// Facings count in eighths of a turn from 0 at (0, 1) through 2 at (1, 0) and 4 at (0, -1). Only
// the signs of the delta matter, so (5, -9) counts as (1, -1) and gives 3. A delta of (0, 0) gives
// 0.
TEST_F(Units, FacingsTurnTheAnimationAndMirrorTheWestSide) {
    struct Delta {
        int32 dx, dy, facing;
    } deltas[] = {{0, 1, 0}, {1, 1, 1}, {1, 0, 2}, {1, -1, 3}, {0, -1, 4}, {-1, -1, 5}, {-1, 0, 6}, {-1, 1, 7},
                  {0, 0, 0}, {5, -9, 3}, {-3, 2, 7}};
    for (const Delta& d : deltas) {
        EXPECT_EQ(Unit::FacingFromDelta(d.dx, d.dy), d.facing) << d.dx << ", " << d.dy;
        // The 9s show whether FacingOffset writes both values. For facing 2 it must store (1, 0);
        // a dy left at 9 would read back as facing 1.
        int32 dx = 9, dy = 9;
        Unit::FacingOffset(d.facing, &dx, &dy);
        EXPECT_EQ(Unit::FacingFromDelta(dx, dy), d.facing);
    }
    Unit* u = Make(5, 2, 10, 10);
    const int32 base = u->animBase;
    ASSERT_GT(base, 0);
    u->SetFacing(6);
    // West facings borrow the picture of their east counterpart, 8 minus the facing, and mirror
    // it: 6 shows base + 2, and 5 further down shows base + 3. Turning to 2 keeps the picture
    // number, so the mirror flag alone tells the two apart and has to be cleared.
    EXPECT_EQ(u->Scrim().resNumber, base + 2);
    EXPECT_TRUE(u->Scrim().flags & SCRIM_MIRROR);
    u->SetFacing(2);
    EXPECT_EQ(u->Scrim().resNumber, base + 2);
    EXPECT_FALSE(u->Scrim().flags & SCRIM_MIRROR);
    EXPECT_EQ(u->prevFacing, 6);
    u->SetFacing(2);
    EXPECT_EQ(u->facing, 2);
    EXPECT_EQ(u->prevFacing, 2) << "a repeated facing changes only the previous one";
    u->SetFacing(5);
    EXPECT_EQ(u->Scrim().resNumber, base + 3);
    // The eight directions end at 7, so 8 is ignored and the facing stays 5.
    u->SetFacingIfValid(8);
    EXPECT_EQ(u->facing, 5);
}

TEST_F(Units, CommandsFollowTheMaskUnlessTheUnitIsOutOfHand) {
    Unit* u = Make(5, 2, 10, 10);
    EXPECT_TRUE(u->CanDoCommand(UA_MOVE_TO));
    EXPECT_FALSE(u->CanDoCommand(UA_TRANSFORM));
    u->SetCommandBit(UA_TRANSFORM, true);
    EXPECT_TRUE(u->CanDoCommand(UA_TRANSFORM));
    u->SetCommandBit(UA_MOVE_TO, false);
    EXPECT_FALSE(u->CanDoCommand(UA_MOVE_TO));
    EXPECT_FALSE(u->CanDoCommand(40));
    // Out of hand: only the hag and the brigand, without a charm or a rage.
    struct Case {
        int32 type;
        uint32 controlEnd, berserk;
        bool can;
    } cases[] = {{5, 0, 0, false}, {2, 0, 0, true}, {3, 0, 0, true}, {3, 10, 0, false}, {2, 0, 10, false}};
    for (const Case& c : cases) {
        Unit* v = Make(c.type, 2, 20, 20);
        v->uncontrollable = 1;
        v->controlEndTick = c.controlEnd;
        v->berserkTick = c.berserk;
        EXPECT_EQ(v->CanDoCommand(UA_NOTHING), c.can) << c.type;
        // Each case makes its unit on the same tile, (20, 20), so the last one has to leave before
        // the next is made.
        units().FreeUnit(v->OwnGrip());
    }
}

TEST_F(Units, WakingSpreadsThroughTheSleepersOfTheSide) {
    // A sleeper wakes others up to two tiles away. From a at 10 the call reaches b at 11. c at 13
    // is three tiles from a, so it can only be woken through b. far at 17 is four tiles from c and
    // sleeps on. enemy stands right beside a but belongs to another side.
    Unit* a = Make(5, 2, 10, 10);
    Unit* b = Make(5, 2, 11, 10);
    Unit* c = Make(5, 2, 13, 10);  // two from b
    Unit* far = Make(5, 2, 17, 10);
    Unit* enemy = Make(5, 4, 10, 11);
    for (Unit* u : {a, b, c, far, enemy}) u->SetAsleep(true);
    // The count is taken after the units were put to sleep, so only the draws of the waking are
    // measured: a, b and c with two rings each make 6.
    const uint32 draws = gGlobals.randGenCalls;
    a->SetAsleep(false);
    EXPECT_FALSE(a->asleep);
    EXPECT_FALSE(b->asleep);
    EXPECT_FALSE(c->asleep);
    EXPECT_TRUE(far->asleep);
    EXPECT_TRUE(enemy->asleep);
    // Each unit woken walks its two rings, one synchronised draw a ring.
    EXPECT_EQ(gGlobals.randGenCalls, draws + 3 * 2);
    enemy->AlertTo(a);
    EXPECT_FALSE(enemy->asleep);
    EXPECT_EQ(enemy->attackerSerial, a->serialNum);
}

TEST_F(Units, LeavingTheWorldClearsOnlyItsOwnCellsAndLetsGoOfWhatItHeld) {
    // A titan is two tiles wide and high, and its position is the block's corner with the highest
    // x and y: at (10, 10) it covers (9, 9), (10, 9), (9, 10) and (10, 10).
    Unit* titan = Make(17, 2, 10, 10);
    Unit* other = Make(5, 4, 5, 5);
    // A cell of the titan's block that another unit's grip holds stays so.
    units().SetUnitGripAt(9, 9, other->OwnGrip());
    Unit* leader = Make(21, 2, 20, 20);
    Unit* follower = Make(21, 2, 21, 20);
    // The followers list holds serials, not grips. The tie is kept on both sides, in the leader's
    // list and in the follower's isFollower and leaderSerial, and all of it has to be set up for
    // the release to be tested.
    AObject<List>(leader->followers)->Add(uint32(follower->serialNum));
    follower->isFollower = 1;
    follower->leaderSerial = leader->serialNum;
    Unit* captive = Make(5, 4, 25, 25);
    // Serial and grip are copied now because the captive is destroyed together with its leader,
    // and the pointer may not be used after that.
    const int32 captiveSerial = captive->serialNum;
    const grip captiveGrip = captive->OwnGrip();
    leader->captiveSerial = captiveSerial;

    units().FreeUnit(titan->OwnGrip());
    EXPECT_EQ(units().GetUnitGripAt(10, 10), 0);
    EXPECT_EQ(units().GetUnitGripAt(9, 10), 0);
    EXPECT_EQ(units().GetUnitGripAt(10, 9), 0);
    // Before clearing a cell, the leaving unit has to compare the grip stored there with its own.
    // Clearing the whole block blindly would wipe the other unit off the map.
    EXPECT_EQ(units().GetUnitGripAt(9, 9), other->OwnGrip());

    units().FreeUnit(leader->OwnGrip());
    EXPECT_FALSE(follower->isFollower);
    EXPECT_EQ(follower->leaderSerial, 0);
    EXPECT_EQ(AFindObject<Unit>(captiveGrip), nullptr) << "the captive goes with its carrier";
    EXPECT_EQ(parts.serials().table[captiveSerial].kind, SERIAL_FREE);
    EXPECT_EQ(units().GetUnitGripAt(25, 25), 0);
    // Side 4 had two units, other and the captive; only other is left.
    EXPECT_EQ(units().SideCount(4), 1);
}

// A unit placed on ground of another kind takes that kind's values; a
// selected one has its stat bars drawn again.
TEST_F(Units, NewGroundRedrawsTheStatBarsOfASelectedUnit) {
    Map& map = parts.map();
    // Open ground of kinds without hazards (grass, dirt, meadow, road, ...).
    auto open = [&](int32 cx, int32 cy) {
        return IsAnyOf(int32(map.GetTerrainType(cx, cy)), {4, 5, 17, 20, 26, 30, 38, 39}) && !map.GetSpace(cx, cy);
    };
    int32 x = -1, y = -1;
    // x doubles as the found flag: once it is no longer -1 both loops stop, so the first pair
    // counts. The bound cx + 1 < MAP_W keeps the right-hand neighbour on the map.
    for (int32 cy = 0; cy < MAP_H && x < 0; ++cy)
        for (int32 cx = 0; cx + 1 < MAP_W && x < 0; ++cx)
            if (open(cx, cy) && open(cx + 1, cy) && map.GetTerrainType(cx, cy) != map.GetTerrainType(cx + 1, cy)) {
                x = cx;
                y = cy;
            }
    ASSERT_GE(x, 0) << "no two kinds of open ground side by side";
    Unit* u = Make(5, 2, x, y);
    ASSERT_EQ(u->TileX(), x);
    struct Step {
        const char* what;
        bool selected;
        int32 toX;
        bool redrawn;
    } steps[] = {
        {"selected, onto the other kind", true, x + 1, true},
        {"selected, the same kind again", true, x + 1, false},
        {"not selected, onto the other kind", false, x, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        u->SetSelected(s.selected);
        // Cleared after SetSelected, so that only lines written by the move itself are counted.
        parts.svc.log.clear();
        u->SetTilePos(s.toX, y, 9, 18);
        EXPECT_EQ(u->terrain, map.GetTerrainType(s.toX, y));
        EXPECT_EQ(parts.svc.Lines("stat bars").size(), s.redrawn ? 1u : 0u);
    }
}

TEST_F(Units, TheRecordReadsBackWholeAndRefusesADamagedOne) {
    Unit* u = Make(17, 4, 12, 14, UA_MOVE_TO);
    // The fields get values unlike those of a new unit, so one that is dropped on the way shows
    // up. The negative ones, -1 in the path and -5 in attackMemo, also test that the sign
    // survives.
    u->SetFacing(3);
    u->storedMana = 17;
    u->path[0][0] = 11;
    u->path[0][1] = 13;
    u->path[1][0] = -1;
    u->pathLength = 1;
    u->currTarget = UnitTarget{3, 4, 9, 18};
    u->currTargetKind = TARGET_TILE;
    u->killerSerial = 99;
    u->aiMission = 6;
    u->attackMemo = -5;
    u->lastHitTick = 123456;
    u->guardFlag = 1;
    ByteWriter w;
    u->WriteRecord(w);
    ASSERT_EQ(w.size(), UNIT_RECORD_BYTES);
    const std::vector<uint8>& b = w.data();
    ByteReader at(b);
    EXPECT_EQ(b[7], 17);
    at.seek(11);
    EXPECT_EQ(at.i32(), 4);
    at.seek(303);
    EXPECT_EQ(at.i8(), 11);
    // 419 + 7 * 4 = 447, the eighth in a row of four-byte values. These fixed offsets pin the
    // layout itself, which a write and read with the same mistake in both would not reveal.
    at.seek(419 + 7 * 4);
    EXPECT_EQ(at.i32(), u->serialNum);
    EXPECT_EQ(b[222], 3);

    Unit* v = Bare();
    ByteReader r(b);
    ASSERT_TRUE(v->ReadRecord(r));
    ByteWriter again;
    v->WriteRecord(again);
    // Writing the copy out again and comparing all bytes checks every recorded field at once. The
    // serial is among them, so v now carries the same number as u.
    EXPECT_EQ(again.data(), b);

    struct Damage {
        const char* what;
        size_t at;
        uint8 value;
    } damages[] = {{"type", 7, 40}, {"side", 11, 5}, {"facing", 222, 10}, {"target kind", 220, 4},
                   {"path length", 387, 41}, {"item", 72, 25}, {"animation base", 150, 0x80},
                   {"height", 119, 3}};
    for (const Damage& d : damages) {
        // Each case starts from a fresh copy of the good record, so exactly one byte is wrong at a
        // time.
        std::vector<uint8> bad = b;
        bad[d.at] = d.value;
        Unit* fresh = Bare();
        ByteReader br(bad);
        EXPECT_FALSE(fresh->ReadRecord(br)) << d.what;
        // A refused record leaves the unit's type and side untouched. The damaged facing at byte
        // 222 lies far behind the type at 7 and the side at 11, so neither may be left changed
        // when a later field fails.
        EXPECT_EQ(fresh->type, 1) << d.what;
        EXPECT_EQ(fresh->side, 1) << d.what;
    }
}

TEST_F(Units, DecisionsDrawFromTheSynchronisedGeneratorOnlyInLinkGames) {
    const uint32 draws = gGlobals.randGenCalls;
    const uint32 local = gGlobals.localRandom.GetSeed();
    for (int i = 0; i < 10; ++i) {
        const int32 v = UnitRandom(3, __LINE__, 0, 0, "");
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
    }
    // randGenCalls counts synchronised draws only, so ten local draws leave it unchanged.
    EXPECT_EQ(gGlobals.randGenCalls, draws);
    EXPECT_NE(gGlobals.localRandom.GetSeed(), local) << "outside link games the local generator";
    gGlobals.gameMode = GM_LINK;
    const uint32 seed = gGlobals.syncRandom.GetSeed();
    // A copy by value taken before the first draw foretells the sequence: drawing from it does not
    // advance the real generator, and both must give the same ten numbers.
    TRandom copy = gGlobals.syncRandom;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(UnitRandom(7, __LINE__, 0, 0, ""), int32(copy.Next(7)));
    EXPECT_EQ(gGlobals.randGenCalls, draws + 10);
    EXPECT_NE(gGlobals.syncRandom.GetSeed(), seed);
    // A limit of 0 gives 0, although no number lies below it.
    EXPECT_EQ(UnitRandom(0, __LINE__, 0, 0, ""), 0);
}
