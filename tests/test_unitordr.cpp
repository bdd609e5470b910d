// Orders and targets: which orders a unit takes or refuses, how an order's
// target is resolved (a unit, a structure's entrance cell, a tile), how
// targets are found again by serial, the current action's target and the
// entrance cell chosen for a structure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "map_fixture.hpp"

using namespace vrhtest;

namespace {

class Orders : public UnitPartsTest {
protected:
    void SetUp() override {
        UnitPartsTest::SetUp();
        // The clock stands still unless a test moves it, so ticks can be compared with exact
        // numbers.
        parts.svc.now = 100;
    }
    // The default order is MOVE TO, which leaves a new unit with its own tile as a target of kind
    // TILE. Many expectations below rely on that starting state.
    Unit* Make(int32 type, int32 side, int32 x, int32 y, uint8 order = UA_MOVE_TO) {
        return MakeUnit(type, side, x, y, order);
    }
    MapSpace* Lodge() { return parts.map().FindSpaceByFunc(SF_ARBOR_LODGE, 2); }
};

}  // namespace

// One order given to a unit in a given state: what its order becomes.
TEST_F(Orders, UnitsTakeOrRefuseOrdersByTheirStateAndType) {
    // A refusal shows as the state before the order: for most cases a TILE target at (10, 10).
    // Accepted orders without a target, such as DIE or DISBAND, leave (-1, -1) and NONE. So the
    // dying unit that is told to DIE and still has (10, 10) did refuse, though its order reads the
    // same either way.
    struct Case {
        const char* what;
        int32 type;
        std::function<void(Unit&)> state;  // after it stands at (10, 10), MOVE TO its tile
        uint8 order;
        int32 x, y;
        // May differ from the order given, since some orders are replaced: an attack on an empty
        // tile turns into MOVE TO, and a follow without a unit there into GUARD.
        uint8 wantOrder;
        int32 wantX, wantY;
        uint8 wantKind;
    };
    // An enemy stands at (12, 10), a friend at (8, 10); (14, 14) is empty.
    const std::vector<Case> cases = {
        {"move to a tile", 5, nullptr, UA_MOVE_TO, 14, 14, UA_MOVE_TO, 14, 14, TARGET_TILE},
        {"move to the own tile (-1)", 5, nullptr, UA_MOVE_TO, -1, -1, UA_MOVE_TO, 10, 10, TARGET_TILE},
        {"attack an enemy", 5, nullptr, UA_ATTACK, 12, 10, UA_ATTACK, 12, 10, TARGET_UNIT},
        {"attack the own tile", 5, nullptr, UA_ATTACK, 10, 10, UA_MOVE_TO, 10, 10, TARGET_TILE},
        {"attack an empty tile", 5, nullptr, UA_ATTACK, 14, 14, UA_MOVE_TO, 14, 14, TARGET_TILE},
        {"a player's unit attacks a friend", 5, nullptr, UA_ATTACK, 8, 10, UA_ATTACK, 8, 10, TARGET_UNIT},
        {"guard off the map guards the own tile", 5, nullptr, UA_GUARD, 40, 3, UA_GUARD, 10, 10, TARGET_UNIT},
        {"disband", 5, nullptr, UA_DISBAND, 14, 14, UA_DISBAND, -1, -1, TARGET_NONE},
        {"follow nobody: guard instead", 5, nullptr, UA_FOLLOW_UNIT, 14, 14, UA_GUARD, 10, 10, TARGET_UNIT},
        {"follow a unit", 5, nullptr, UA_FOLLOW_UNIT, 8, 10, UA_FOLLOW_UNIT, 8, 10, TARGET_UNIT},
        {"avoid oneself: guard instead", 5, nullptr, UA_AVOID, 10, 10, UA_GUARD, 10, 10, TARGET_UNIT},
        {"summon is no unit order", 5, nullptr, UA_SUMMON, 14, 14, UA_MOVE_TO, 10, 10, TARGET_TILE},
        {"a dying unit takes nothing", 5, [](Unit& u) { u.primaryAction = UA_DIE; }, UA_DIE, 14, 14, UA_DIE, 10, 10,
         TARGET_TILE},
        {"a disbanding unit takes nothing", 5, [](Unit& u) { u.primaryAction = UA_DISBAND; }, UA_MOVE_TO, 14, 14,
         UA_DISBAND, 10, 10, TARGET_TILE},
        {"a berserk unit refuses moving", 5, [](Unit& u) { u.primaryAction = UA_BERSERK; }, UA_MOVE_TO, 14, 14,
         UA_BERSERK, 10, 10, TARGET_TILE},
        {"a berserk unit takes DIE", 5, [](Unit& u) { u.primaryAction = UA_BERSERK; }, UA_DIE, 14, 14, UA_DIE, -1, -1,
         TARGET_NONE},
        {"a charmed unit refuses attacking", 5,
         [](Unit& u) {
             // A charmed unit is one that follows while out of its player's control, with the end
             // of the charm still ahead: tick 500 against a clock of 100.
             u.primaryAction = UA_FOLLOW_UNIT;
             u.uncontrollable = 1;
             u.controlEndTick = 500;
         },
         UA_ATTACK, 12, 10, UA_FOLLOW_UNIT, 10, 10, TARGET_TILE},
        {"a charmed unit turns to stone", 5,
         [](Unit& u) {
             // The same charm as in the case before, but turning to stone gets through where
             // attacking did not.
             u.primaryAction = UA_FOLLOW_UNIT;
             u.uncontrollable = 1;
             u.controlEndTick = 500;
         },
         UA_GET_STONED, 14, 14, UA_GET_STONED, -1, -1, TARGET_NONE},
        {"a stoned unit disbands", 5,
         [](Unit& u) {
             // A stoned unit is out of control too, without an end tick, and DISBAND still reaches
             // it.
             u.primaryAction = UA_GET_STONED;
             u.uncontrollable = 1;
         },
         UA_DISBAND, 14, 14, UA_DISBAND, -1, -1, TARGET_NONE},
        {"a builder waits for its decision", 5, [](Unit& u) { u.primaryAction = UA_BUILD; }, UA_MOVE_TO, 14, 14,
         UA_BUILD, 10, 10, TARGET_TILE},
        {"a builder that decides takes orders", 5,
         [](Unit& u) {
             u.primaryAction = UA_BUILD;
             // This flag is the whole difference from the case before: with it set, the builder is
             // at a point of decision and the order goes through.
             u.fAD = 1;
         },
         UA_MOVE_TO, 14, 14, UA_MOVE_TO, 14, 14, TARGET_TILE},
        {"an avenger refuses moving", 7, nullptr, UA_MOVE_TO, 14, 14, UA_NOTHING, -1, -1, TARGET_NONE},
        {"an avenger refuses a skill", 7, nullptr, UA_SKILL, 12, 10, UA_NOTHING, -1, -1, TARGET_NONE},
        {"an avenger refuses guarding elsewhere", 7, nullptr, UA_GUARD, 14, 14, UA_NOTHING, -1, -1, TARGET_NONE},
        {"an avenger guards its own tile", 7, nullptr, UA_GUARD, 10, 10, UA_GUARD, 10, 10, TARGET_UNIT},
        {"an avenger attacks where a unit stands", 7, nullptr, UA_ATTACK, 12, 10, UA_ATTACK, 12, 10, TARGET_UNIT},
        {"an avenger refuses an empty tile", 7, nullptr, UA_ATTACK, 14, 14, UA_NOTHING, -1, -1, TARGET_NONE},
        {"an avenger disbands", 7, nullptr, UA_DISBAND, 14, 14, UA_DISBAND, -1, -1, TARGET_NONE},
    };
    // These two stay for all the cases, while the unit under test is made anew for each.
    Unit* enemy = Make(5, 4, 12, 10);
    Unit* friendly = Make(5, 2, 8, 10);
    ASSERT_TRUE(enemy && friendly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An avenger is made without an order (it would refuse MOVE TO).
        Unit* u = Make(c.type, 2, 10, 10, c.type == 7 ? UA_NOTHING : UA_MOVE_TO);
        ASSERT_NE(u, nullptr);
        // Puts the avenger into a known empty state, whatever making it left behind. A refused
        // order then shows as NOTHING with no target.
        if (c.type == 7) {
            u->primaryAction = UA_NOTHING;
            u->SetPrimaryTarget(TARGET_NONE, nullptr, -1, -1);
        }
        // The state is written straight into the fields after the unit is made; given as orders,
        // some of these would bring changes of their own.
        if (c.state) c.state(*u);
        u->SetPrimaryAction(c.order, c.x, c.y);
        // The orders are bytes, and the casts make a failure print numbers instead of characters.
        EXPECT_EQ(int(u->primaryAction), int(c.wantOrder));
        EXPECT_EQ(u->targetX, c.wantX);
        EXPECT_EQ(u->targetY, c.wantY);
        EXPECT_EQ(int(u->primaryTargetKind), int(c.wantKind));
        // Frees the tile (10, 10). Otherwise the next unit would be displaced, and each "own tile"
        // expectation would be off.
        units().FreeUnit(u->OwnGrip());
    }
}

// An order remembers the target it replaces, also when it turns into
// another order (an attack on an empty tile becomes a MOVE TO).
TEST_F(Orders, AnOrderKeepsTheTargetItReplaces) {
    struct Case {
        const char* what;
        uint8 order;
        int32 x, y;
        uint8 wantOrder;
    } cases[] = {
        {"move to a tile", UA_MOVE_TO, 14, 14, UA_MOVE_TO},
        {"attack an enemy", UA_ATTACK, 12, 10, UA_ATTACK},
        {"attack an empty tile", UA_ATTACK, 14, 14, UA_MOVE_TO},
    };
    Unit* enemy = Make(5, 4, 12, 10);
    ASSERT_TRUE(enemy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit* u = Make(5, 2, 10, 10);
        ASSERT_TRUE(u);
        // Gives the unit a target worth remembering. Its starting target is its own tile (10, 10),
        // so (16, 12) can come only from this order.
        u->SetPrimaryAction(UA_MOVE_TO, 16, 12);
        u->SetPrimaryAction(c.order, c.x, c.y);
        EXPECT_EQ(int(u->primaryAction), int(c.wantOrder));
        EXPECT_EQ(u->targetX, c.x);
        // The attack on an empty tile is the telling case: it is changed to MOVE TO on the way. If
        // the target were saved a second time during the change, (14, 14) would stand here and
        // (16, 12) would be lost.
        EXPECT_EQ(u->prevPrimaryX, 16);
        EXPECT_EQ(u->prevPrimaryY, 12);
        units().FreeUnit(u->OwnGrip());
    }
}

// Fills the fields of a running action with leftovers, then checks that an accepted order clears
// them and that the same order given twice does nothing.
TEST_F(Orders, AnAcceptedOrderStartsAFreshDecision) {
    Unit* u = Make(5, 2, 10, 10);
    u->currentAction = UA_ATTACK;
    // Sets all four flags in one go, so that the sum below is 0 only if each of them was cleared.
    u->actionStarted = u->fAD = u->stanceLeft = u->targetWasInRange = 1;
    u->attackerSerial = 77;
    u->nextActTick = 500;
    parts.svc.now = 200;
    u->SetPrimaryAction(UA_MOVE_TO, 14, 14);
    EXPECT_EQ(u->currentAction, UA_NOTHING);
    EXPECT_EQ(u->actionStarted + u->fAD + u->stanceLeft + u->targetWasInRange, 0);
    EXPECT_EQ(u->attackerSerial, 0);
    EXPECT_EQ(u->orderTick, 200u);
    // The wait after an order is 0 to 2 ticks, drawn at random. With the clock at 200 that gives
    // 200 to 202, and the old value of 500 has to be gone.
    EXPECT_GE(u->nextActTick, 200u);
    EXPECT_LE(u->nextActTick, 202u);
    // The target replaced is the one from the unit's making, its own tile.
    EXPECT_EQ(u->prevPrimaryX, 10);
    EXPECT_EQ(u->prevPrimaryY, 10);

    // The same order again: nothing changes, no number is drawn.
    parts.svc.now = 300;
    // The seed moves with each number drawn, so an unchanged seed later shows that the repeated
    // order did not draw a new wait.
    const uint32 seed = gGlobals.localRandom.GetSeed();
    const uint32 next = u->nextActTick;
    u->SetPrimaryAction(UA_MOVE_TO, 14, 14);
    // The clock reads 300 by now, so 200 means the order's time was not renewed.
    EXPECT_EQ(u->orderTick, 200u);
    EXPECT_EQ(u->nextActTick, next);
    EXPECT_EQ(gGlobals.localRandom.GetSeed(), seed);

    // Order 16 takes the unit out of its player's hands at once.
    u->SetPrimaryAction(UA_BUILD, -1, -1);
    EXPECT_TRUE(u->uncontrollable);
    // No command is open to the player any more, whatever the unit's type allowed before.
    for (int32 code = 0; code < UNIT_ACTIONS; ++code) EXPECT_FALSE(u->CanDoCommand(code)) << code;
}

TEST_F(Orders, AComputerUnitNeverAttacksItsOwnSide) {
    // Side 4 is handed to the computer first. A player's unit may attack a friend, as the table of
    // orders above shows, so the refusal depends on who controls the side.
    parts.svc.controllers[4] = SIDE_COMPUTER;
    Unit* u = Make(5, 4, 10, 10);
    Make(5, 4, 12, 10);
    Make(5, 2, 13, 13);
    // Any mission will do here; the values only have to differ from 0 so that clearing them can be
    // seen.
    u->aiMission = 3;
    u->aiMissionData = 9;
    u->SetPrimaryAction(UA_ATTACK, 12, 10);
    // The attack on its own side is turned into a move to the unit's own tile, which makes it
    // stand still, and its mission is dropped along with the target.
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, 10);
    EXPECT_EQ(u->aiMission, 0);
    EXPECT_EQ(u->aiMissionData, 0);
    // A new target tile makes the guard cycle look for structures afresh.
    u->lastStructureX = u->lastStructureY = 5;
    u->SetPrimaryAction(UA_ATTACK, 13, 13);
    EXPECT_EQ(u->primaryAction, UA_ATTACK);
    // The value 999 lies off the map, so no structure can be mistaken for the last one looked at.
    EXPECT_EQ(u->lastStructureX, 999);
    // The new target tile is also kept as the reset target.
    EXPECT_EQ(u->resetTargetX, 13);
    EXPECT_EQ(u->resetTargetY, 13);
}

// A target is remembered by serial and not by pointer, so it can move, die or be freed while the
// order still stands.
TEST_F(Orders, TargetsAreFoundAgainBySerial) {
    Unit* u = Make(5, 2, 10, 10);
    Unit* enemy = Make(5, 4, 12, 10);
    u->SetPrimaryAction(UA_ATTACK, 12, 10);
    ASSERT_EQ(u->primaryTargetSerial, enemy->serialNum);
    EXPECT_EQ(u->GetPrimaryTarget().AsUnit(), enemy);
    // The enemy moves: the target's tile follows it.
    enemy->SetTilePos(13, 12, 9, 18);
    EXPECT_EQ(u->CheckPrimaryTarget().AsUnit(), enemy);
    EXPECT_EQ(u->targetX, 13);
    EXPECT_EQ(u->targetY, 12);
    // A dying target is no target; a freed one neither.
    enemy->primaryAction = UA_DIE;
    EXPECT_FALSE(u->GetPrimaryTarget());
    enemy->primaryAction = UA_GUARD;
    // Back in a living state the enemy is a target again, so asking for a dying target does not
    // erase the stored serial.
    EXPECT_TRUE(u->GetPrimaryTarget());
    units().FreeUnit(enemy->OwnGrip());
    // The freed unit's serial no longer leads to it, so no stale pointer comes back.
    EXPECT_FALSE(u->CheckPrimaryTarget());
    // The order is repeated with its target gone: the unit stops.
    u->SetPrimaryAction(UA_ATTACK, 13, 12);
    // The order equals the one already held, and a repeated order is otherwise left alone. With
    // the target gone it has to be judged again, and the unit ends up moving to its own tile, (10,
    // 10).
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, 10);
    // A tile target is found while the tile is on the map.
    u->SetPrimaryTarget(TARGET_TILE, nullptr, 3, 4);
    EXPECT_EQ(u->CheckPrimaryTarget().kind, SERIAL_TILE);
    u->SetPrimaryTarget(TARGET_TILE, nullptr, 32, 4);
    // Columns end at 31, so x = 32 is the first one off the map. The target is not stored at all:
    // the kind becomes NONE and the tile is set to 0.
    EXPECT_EQ(u->primaryTargetKind, TARGET_NONE);
    EXPECT_EQ(u->targetX, 0);
    EXPECT_FALSE(u->CheckPrimaryTarget());
}

// An order on a structure records the structure itself, while the tile to walk to is one of its
// cells. The second half follows how that cell is chosen as others are taken.
TEST_F(Orders, AStructureIsReachedThroughItsCells) {
    MapSpace* lodge = Lodge();
    ASSERT_NE(lodge, nullptr);
    ASSERT_EQ(lodge->CellCount(), 4u);
    // Set here so that the attack does not rest on the default relations.
    units().SetSideRelation(4, 2, 1);
    Unit* u = Make(5, 4, lodge->x - 2, lodge->y);
    // Attacking a cell: the target is the structure, its tile one of its cells.
    for (int i = 0; i < 8; ++i) {
        // The tile ordered need not be the tile stored: the structure is found from the cell, and
        // one of its cells is then picked as the target.
        u->SetPrimaryAction(UA_ATTACK, lodge->x + 1, lodge->y + 1);
        EXPECT_EQ(u->primaryTargetKind, TARGET_SPACE);
        EXPECT_EQ(u->primaryTargetSerial, lodge->Serial());
        // Any of the cells is a good answer, so the test asks for membership and repeats the order
        // eight times instead of naming one.
        bool isCell = false;
        for (uint32 k = 0; k < lodge->CellCount(); ++k)
            isCell = isCell || (lodge->Cell(k).x == u->targetX && lodge->Cell(k).y == u->targetY);
        EXPECT_TRUE(isCell) << u->targetX << ", " << u->targetY;
        // Without a different order in between, the next attack would be a repeat, which changes
        // nothing, and no new cell would be picked.
        u->SetPrimaryAction(UA_MOVE_TO, -1, -1);
    }
    // The step's target: the nearest free cell that is not the unit's own.
    Unit* on = Make(5, 4, lodge->Cell(0).x, lodge->Cell(0).y);
    on->SetCurrentTarget(TARGET_SPACE, lodge, -1, -1);
    // The unit stands on cell 0, so its own cell is passed over and cell 1 is taken.
    EXPECT_EQ(on->currTargetKind, TARGET_SPACE);
    EXPECT_EQ(on->currTarget.x, lodge->Cell(1).x);
    EXPECT_EQ(on->currTarget.y, lodge->Cell(1).y);
    // With cell 1 held by another unit the choice moves on to cell 2.
    Unit* blocker = Make(5, 2, lodge->Cell(1).x, lodge->Cell(1).y);
    on->SetCurrentTarget(TARGET_SPACE, lodge, -1, -1);
    EXPECT_EQ(on->currTarget.x, lodge->Cell(2).x);
    EXPECT_EQ(on->currTarget.y, lodge->Cell(2).y);
    // Now all four cells are occupied, cell 0 by the unit itself, and there is nothing left to
    // walk to. Kind and serial are both cleared, so the earlier target does not linger.
    Make(5, 2, lodge->Cell(2).x, lodge->Cell(2).y);
    Make(5, 2, lodge->Cell(3).x, lodge->Cell(3).y);
    on->SetCurrentTarget(TARGET_SPACE, lodge, -1, -1);
    EXPECT_EQ(on->currTargetKind, TARGET_NONE) << "every cell taken";
    EXPECT_EQ(on->currTargetSerial, 0);
    (void)blocker;
    // A structure with an empty cell list must end the same way, without reading a first cell that
    // does not exist.
    MapSpace empty(SF_MISC);
    on->SetCurrentTarget(TARGET_SPACE, &empty, -1, -1);
    EXPECT_EQ(on->currTargetKind, TARGET_NONE) << "no cells";
}

// Checks how a step of an action gets its own target, apart from the order's target: from what
// stands on the tile, or none for steps that have no use for one.
TEST_F(Orders, TheStepTakesItsTargetFromTheTile) {
    Unit* u = Make(5, 2, 10, 10);
    Unit* enemy = Make(5, 4, 12, 10);
    struct Case {
        uint8 step;
        int32 x, y;
        uint8 kind;
        int32 serial;
        // Attack and steal need a unit as target. Without one, as at (-1, -1) or on the unit's own
        // tile, both flags are set at once. DROP sets only the second, and DIE sets neither
        // although it has no target.
        uint8 started, fad;
    } cases[] = {
        {UA_MOVE_TO, 14, 14, TARGET_TILE, 0, 0, 0},          {UA_ATTACK, 12, 10, TARGET_UNIT, enemy->serialNum, 0, 0},
        {UA_ATTACK, -1, -1, TARGET_NONE, 0, 1, 1},           {UA_SKILL, 12, 10, TARGET_UNIT, enemy->serialNum, 0, 0},
        {UA_USE_ITEM, 14, 14, TARGET_TILE, 0, 0, 0},         {UA_DROP, 14, 14, TARGET_NONE, 0, 0, 1},
        {UA_DIE, 14, 14, TARGET_NONE, 0, 0, 0},              {UA_STEAL, 10, 10, TARGET_NONE, 0, 1, 1},
        {UA_GUARD, 3, 4, TARGET_TILE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnitActionName(c.step));
        // Clears what the row before left, so that a step is not taken for one already under way.
        u->currentAction = UA_NOTHING;
        u->actionStarted = 0;
        // The clock moves on before each step, so a matching action tick must have been written by
        // this very call.
        parts.svc.now += 5;
        u->SetCurrentAction(c.step, c.x, c.y);
        EXPECT_EQ(u->currentAction, c.step);
        EXPECT_EQ(u->currTargetKind, c.kind);
        EXPECT_EQ(u->currTargetSerial, c.serial);
        EXPECT_EQ(u->actionStarted, c.started);
        // This flag is not reset by the loop. The attack without a target leaves it at 1 and the
        // skill step after it expects 0, so the call has to clear it itself.
        EXPECT_EQ(u->fAD, c.fad);
        EXPECT_EQ(u->actionTick, parts.svc.now);
        EXPECT_EQ(u->stepX, -1);
    }
    EXPECT_STREQ(UnitActionName(0), "NOTHING");
    EXPECT_STREQ(UnitActionName(15), "REPAIR");
    EXPECT_STREQ(UnitActionName(26), "ADD ANI");
    // A code past the last name gives an empty text and not null, so it can be printed without a
    // check.
    EXPECT_STREQ(UnitActionName(27), "");
}

// Posture 2 is the full stance, 1 the way into or out of it and 0 no stance. What follows posture
// 2 depends on the type and on the order that ends it.
TEST_F(Orders, LeavingTheGuardStanceEndsTheStanceOfEachKind) {
    Unit* acolyte = Make(1, 2, 10, 10);
    acolyte->currentAction = UA_GUARD;
    acolyte->posture = 2;
    acolyte->SetCommandBit(UA_SKILL, true);
    parts.svc.now = 400;
    // A skill order keeps an acolyte in its stance; a move ends it.
    acolyte->SetPrimaryAction(UA_SKILL, -1, -1);
    EXPECT_EQ(acolyte->posture, 2);
    // The accepted skill order cleared the current action, so the guard state has to be restored
    // before the next order.
    acolyte->currentAction = UA_GUARD;
    acolyte->SetPrimaryAction(UA_MOVE_TO, 14, 14);
    EXPECT_EQ(acolyte->posture, 1);
    // The skill command was switched on by hand above and must go together with the stance.
    EXPECT_FALSE(acolyte->CanDoCommand(UA_SKILL));
    EXPECT_GE(acolyte->nextActTick, 400u) << "the accepted order's own wait replaces the stance's";
    EXPECT_LE(acolyte->nextActTick, 402u);

    // An acolyte out of its full stance plays the stance backward when it
    // was getting into it (the stance picture forward, or done) or shows the
    // picture of being hurt in it; otherwise its picture stays.
    struct Picture {
        const char* what;
        // Set after the picture is shown and just before the stance ends, so picture and posture
        // can be combined freely.
        uint8 posture;
        std::function<void(Unit&)> show;
        bool backward;
    } pictures[] = {
        {"getting into the stance", 1, [](Unit& u) { u.RunAnimation(7, 2, 0, 0, 1, 1); }, true},
        {"hurt in the stance", 0,
         [](Unit& u) {
             // The hurt animation is started while the unit is in the full stance, and only then
             // is the posture dropped. That leaves the picture of the stance on a unit that no
             // longer has it.
             u.posture = 2;
             u.RunAnimation(5, 3, 0, 0, 1, 1);
             u.posture = 0;
         },
         true},
        {"walking", 0, [](Unit& u) { u.RunAnimation(2, 3, 1, 0, 1, 1); }, false},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.what);
        Unit* u = Make(1, 2, 20, 22);
        ASSERT_TRUE(u);
        p.show(*u);
        u->posture = p.posture;
        // Noted before the call, for the case in which the picture has to stay.
        const int32 res = u->Scrim().resNumber;
        u->EndSkillPosture();
        if (p.backward) {
            // The stance picture of this type is at 34 from its animation base. The way out uses
            // that same picture, run backward, which the check on Forward confirms.
            EXPECT_EQ(u->Scrim().resNumber, u->animBase + 34);
            EXPECT_EQ(u->StepFacing(), 7);
            EXPECT_FALSE(u->Forward());
        } else {
            EXPECT_EQ(u->Scrim().resNumber, res);
        }
        units().FreeUnit(u->OwnGrip());
    }

    struct Case {
        int32 type;
        uint8 posture;
        // Ticks to wait after the stance, added to the clock of 400: type 25 may act again at 440,
        // type 3 at 420 and type 5 at once. Type 5 also goes straight to posture 0, with no way
        // out to play.
        uint32 wait;
    } cases[] = {{25, 1, 40}, {3, 1, 20}, {5, 0, 0}};
    for (const Case& c : cases) {
        Unit* u = Make(c.type, 2, 20, 20);
        u->posture = 2;
        // Starts at 0 so that the 1 found afterwards was set by EndSkillPosture, also for the type
        // that has no wait.
        u->stanceLeft = 0;
        u->EndSkillPosture();
        EXPECT_EQ(u->posture, c.posture) << c.type;
        EXPECT_EQ(u->nextActTick, 400u + c.wait) << c.type;
        EXPECT_EQ(u->stanceLeft, 1) << c.type;
        // Frees (20, 20) for the next type, which is made on the same tile.
        units().FreeUnit(u->OwnGrip());
    }
}
