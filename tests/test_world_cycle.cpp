// The battle's cycle: mana, research, experience, ambient creatures, the
// win conditions and the end of the battle.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "MSGLINE.HPP"
#include "RESMGR.HPP"
#include "standin_room.hpp"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "file_linux.hpp"

using namespace vrhtest;

namespace {

// Creates a unit that guards the tile (x, y) and resolves its grip to a pointer the test can use
// at once. The type defaults to 1, which most tests here rely on, since they care about the side
// and the tile only.
Unit* Put(World& w, int32 side, int32 x, int32 y, int32 type = 1) {
    return AObject<Unit>(w.Units().CreateUnit(type, side, x, y, 0, UA_GUARD));
}

// Fetches a text entry and cuts it to BOX_MSG_TEXT characters, so that a long entry still compares
// equal to what the message line holds. The text is copied into a string before the local resource
// object goes out of scope. An entry that gives null yields an empty string.
std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, entry, true);
    return t ? std::string(t).substr(0, BOX_MSG_TEXT) : "";
}

BattleOptions Scenario(int32 number) {
    BattleOptions o;
    o.scenario = number;
    return o;
}

TEST(BattleCycle, ManaGrowsEvery120TicksWithinItsBounds) {
    BattleOptions o;
    o.computerPlays = false;  // it would spend side 4's mana
    BattleFixture b(o);
    World& w = b.world();
    b.Step(2);
    w.Record().mana[2] = 300;
    w.Record().mana[4] = 40;
    // Side 0 starts at 5 so that the 999 expected below shows a level that is set outright, not
    // one raised by 1 as side 4's is.
    w.Record().mana[0] = 5;
    // Read before stepping, because the growth itself moves nextManaTick on by 120.
    const uint32 next = w.Record().nextManaTick;
    b.StepTo(next);
    EXPECT_EQ(w.Mana(2), 300) << "at most 300";
    EXPECT_EQ(w.Mana(4), 41);
    EXPECT_EQ(w.Record().previousMana[4], 40);
    EXPECT_EQ(w.Mana(0), 999);
    EXPECT_EQ(w.Mana(1), 999);
    EXPECT_EQ(w.Record().nextManaTick, next + 120);

    // Side 4 holds 41 after the growth. Asking for 42 is refused and takes nothing, which the next
    // line proves by spending exactly 41 and leaving 0.
    EXPECT_FALSE(w.SpendMana(4, 42, 1, 1));
    EXPECT_TRUE(w.SpendMana(4, 41, 1, 1));
    EXPECT_EQ(w.Mana(4), 0);
    // AdjustManaLevel returns the resulting level: 0 - 5 is held at 0, and a side number outside
    // the table also answers 0.
    EXPECT_EQ(w.AdjustManaLevel(4, -5), 0) << "never below 0";
    EXPECT_EQ(w.AdjustManaLevel(7, 5), 0) << "no such side";
}

TEST(BattleCycle, ResearchRunsSixStepsThenTheTypeIsResearched) {
    BattleFixture b;
    World& w = b.world();
    b.Step(2);
    // StartResearch refuses a type already marked as researched, as the last line of this test
    // shows, so the mark is cleared first.
    gGlobals.researched[5] = 0;
    // The canvas is redrawn in place, so its first WORLD_CANVAS_W * 18 bytes are copied here;
    // keeping only the pointer would compare the picture with itself.
    const std::vector<uint8> before = [&] {
        const uint8* px = w.CanvasPixels();
        return std::vector<uint8>(px, px + WORLD_CANVAS_W * 18);
    }();
    const uint32 start = b.Tick();
    ASSERT_TRUE(w.StartResearch(5, 3));
    EXPECT_EQ(w.Record().ticksPerResearchStep, 10u);
    b.Step();
    EXPECT_EQ(w.Record().researchStep, 0) << "the first step follows at once";
    const uint8* px = w.CanvasPixels();
    EXPECT_NE(std::vector<uint8>(px, px + WORLD_CANVAS_W * 18), before) << "the research picture is drawn";
    // Six steps of 10 ticks make 60. At start + 59 the sixth step, number 5, is still running and
    // the type is unmarked; by start + 61 the type is marked and researchType is back to 0.
    b.StepTo(start + 59);
    EXPECT_EQ(gGlobals.researched[5], 0);
    EXPECT_EQ(w.Record().researchStep, 5);
    b.StepTo(start + 61);
    EXPECT_EQ(gGlobals.researched[5], 1);
    EXPECT_EQ(w.Record().researchType, 0);
    ASSERT_NE(w.MessageText(), nullptr);
    EXPECT_EQ(w.MessageText(), Squib(1100, 126));
    EXPECT_EQ(AObject<VRH_Button>(w.Record().researchButton)->State(), BUTTON_FALSE);
    EXPECT_FALSE(w.StartResearch(5, 3)) << "already researched";
}

TEST(BattleCycle, ExperienceCountsTenfoldInLinkGamesAndZeroChangesNothing) {
    BattleFixture b;
    World& w = b.world();
    const int32 side = w.PlayerSide();
    gGlobals.sideExperience[side] = 100;
    EXPECT_EQ(w.AddExperience(side, 0), 100);
    EXPECT_EQ(w.AddExperience(side, 5), 105);
    gGlobals.gameMode = GM_LINK;
    // In a link game the 5 counts as 50, so 105 becomes 155. The loss of 200 below would go far
    // under zero and stops at 0.
    EXPECT_EQ(w.AddExperience(side, 5), 155);
    EXPECT_EQ(w.AddExperience(side, -200), 0) << "never below 0";
    gGlobals.gameMode = GM_NONE;
    // With the link mode off, 0 + 200000 stops at the ceiling of 99999.
    EXPECT_EQ(w.AddExperience(side, 200000), 99999);
}

// ---------------------------------------------------------------------------
// The win check

WinCondition Win(int32 winner, int32 target, uint8 kind, int32 count, uint8 what = 0) {
    // Builds one win condition from zeroed memory. The argument "what" lands in the one field that
    // the kind selects, and the others stay 0; for a kind not listed here it is dropped.
    WinCondition c{};
    c.winner = winner;
    c.target = target;
    c.kind = kind;
    c.count = count;
    if (kind == WIN_UNIT) c.unitType = what;
    if (kind == WIN_STRUCT) c.function = what;
    if (kind == WIN_ITEM) c.itemType = what;
    if (kind == WIN_TERRAIN) c.terrainKind = what;
    return c;
}

TEST(Victory, TheWinCheckFollowsTheConditions) {
    BattleFixture b;
    World& w = b.world();
    b.Step(2);
    // The two item cases for side 4 depend on this: without a camp, a count of 0 holds and a count
    // of 1 fails.
    ASSERT_EQ(b.map().FindSpaceByFunc(SF_CAMP, 4), nullptr) << "side 4 keeps no camp here";
    // Dry ground south of the river (a walker on the water would drown).
    const uint8 kindAt = b.map().GetTerrainType(20, 24);
    // One row of the table. The conditions fill the record's slots from 0, and a winner of 0 means
    // that nobody has won. Counts must match exactly: with no unit on the field a count of 0
    // holds, and a count of 3 fails. Type 39 is not matched literally, since a unit of type 1 is
    // enough to spoil "no unit left".
    struct Case {
        const char* name;
        std::vector<WinCondition> wins;
        std::vector<std::pair<int32, uint8>> side4Units;  // (side, order) at fresh tiles
        int32 delivered;
        int32 winner;
    } cases[] = {
        {"no unit left for side 4", {Win(2, 4, WIN_UNIT, 0, 39)}, {}, 0, 2},
        {"a unit left", {Win(2, 4, WIN_UNIT, 0, 39)}, {{4, UA_GUARD}}, 0, 0},
        {"dying and disbanding units do not count", {Win(2, 4, WIN_UNIT, 0, 39)}, {{4, UA_DIE}, {4, UA_DISBAND}}, 0,
         2},
        {"both sides at once: side 4", {Win(2, 4, WIN_UNIT, 0, 39), Win(4, 2, WIN_UNIT, 0, 39)}, {}, 0, 4},
        {"conditions for side 2 only: side 4 never wins", {Win(2, 4, WIN_UNIT, 3, 39)}, {}, 0, 0},
        {"all of a side's conditions must hold",
         {Win(2, 4, WIN_UNIT, 0, 39), Win(2, 4, WIN_UNIT, 1, 39)},
         {},
         0,
         0},
        {"an item count of 0 holds without a camp", {Win(2, 4, WIN_ITEM, 0, 3)}, {}, 0, 2},
        {"an item count without a camp holds at 0 only", {Win(2, 4, WIN_ITEM, 1, 3)}, {}, 0, 0},
        {"an item condition on a side other than 2 and 4 fails", {Win(2, 3, WIN_ITEM, 0, 3)}, {}, 0, 0},
        {"units on a terrain kind", {Win(2, 4, WIN_TERRAIN, 1, kindAt)}, {{4, UA_GUARD}}, 0, 2},
        {"the third delivered item wins for the local side", {}, {}, 3, 2},
        {"two delivered items do not", {}, {}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRecord& r = w.Record();
        // All cases share one battle, so conditions, winner and timer are wiped each time;
        // otherwise a win from one row would still stand in the next.
        std::memset(r.wins, 0, sizeof r.wins);
        for (size_t i = 0; i < c.wins.size(); ++i) r.wins[i] = c.wins[i];
        r.winner = 0;
        r.endTimer = 0;
        // Set to 1 so that a win can be seen to switch the computer sides off.
        r.computerSidesRun = 1;
        r.deliveredItems = c.delivered;
        // Every unit goes (the types stay).
        for (int32 side = 0; side < SIDES; ++side)
            while (w.Units().SideCount(side)) w.Units().FreeUnit(grip(w.Units().SideList(side).First()));
        // Units go side by side along row 24, the first at (20, 24) and the second at (21, 24).
        // The first tile is the one whose terrain kind was read above, so the terrain case finds
        // exactly one unit on that kind.
        for (size_t i = 0; i < c.side4Units.size(); ++i) {
            Unit* u = Put(w, c.side4Units[i].first, 20 + int32(i), 24);
            // Replaces the guard order given by Put, which is how the dying and disbanding units
            // come about without running the battle.
            u->SetPrimaryAction(c.side4Units[i].second, -1, -1);
        }
        // The check is called directly, so no tick passes between the set-up of a case and its
        // result. The cell (10, 12) is the one the view must select when somebody wins.
        w.CheckVictory(10, 12);
        EXPECT_EQ(r.winner, c.winner);
        if (c.winner) {
            EXPECT_EQ(r.endTimer, b.Tick() + 80);
            EXPECT_EQ(r.computerSidesRun, 0);
            EXPECT_EQ(b.view().SelectionX(), 10);
            EXPECT_EQ(b.view().SelectionY(), 12);
        }
    }
    // With "-NOWIN" conditions are tested, nobody wins.
    w.Record().winner = 0;
    std::memset(w.Record().wins, 0, sizeof w.Record().wins);
    w.Record().wins[0] = Win(2, 4, WIN_UNIT, 0, 39);
    w.Units().FreeAll();
    // With the checks off, the condition is still evaluated and its "met" field becomes 1, while
    // the winner stays 0.
    CurrentAppState()->winChecksOn = 0;
    w.CheckVictory(10, 12);
    EXPECT_EQ(w.Record().winner, 0);
    EXPECT_EQ(w.Record().wins[0].met, 1);
}

// An ITEM condition counts the items lying on the target side's camp: of
// its type, or of any type for type 25.
TEST(Victory, ItemsOnTheCampCountByTheirTypeOrAny) {
    BattleFixture b(Scenario(9116));
    World& w = b.world();
    b.Step(2);
    const MapSpace* camp = b.map().FindSpaceByFunc(SF_CAMP, 4);
    ASSERT_TRUE(camp);
    ASSERT_EQ(w.Items().GetItem(camp->x, camp->y), nullptr);
    // This single item of type 3 stays on the camp for every case below, so the cases differ only
    // in the condition.
    ASSERT_EQ(w.Items().PlaceItem(camp->x, camp->y, 3, 0, false), 1);
    ASSERT_NE(w.Items().GetItem(camp->x, camp->y), nullptr);
    // The count is compared for equality, not as a minimum. With one item of type 3 present, type
    // 3 holds at 1 and fails at 2, type 8 holds at 0, and type 25 holds at 1 and fails at 0.
    struct Case {
        const char* name;
        int32 count;
        uint8 type;
        int32 winner;
    } cases[] = {
        {"one of its type", 1, 3, 4},
        {"none of another type", 0, 8, 4},
        {"not two of its type", 2, 3, 0},
        {"one of any type", 1, 25, 4},
        {"not none of any type", 0, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRecord& r = w.Record();
        std::memset(r.wins, 0, sizeof r.wins);
        // Winner and target are both side 4: it wins by what lies on its own camp.
        r.wins[0] = Win(4, 4, WIN_ITEM, c.count, c.type);
        r.winner = 0;
        r.endTimer = 0;
        r.deliveredItems = 0;
        w.CheckVictory(10, 12);
        EXPECT_EQ(r.winner, c.winner);
    }
}

TEST(Victory, TheEndComes80TicksLaterWithTheResultAndTheStatistics) {
    for (const bool localWins : {true, false}) {
        SCOPED_TRACE(localWins);
        BattleFixture b;
        World& w = b.world();
        b.Step(2);
        const int32 local = w.PlayerSide(), other = w.OtherSide();
        WorldRecord& r = w.Record();
        // The target side needs to have no units here, so that the count of 0 is met as soon as
        // the check runs. The ASSERT_NE on the end timer below stops the test if it is not.
        r.wins[0] = localWins ? Win(local, other, WIN_UNIT, 0, 39) : Win(other, local, WIN_UNIT, 0, 39);
        // The first index is the side that lost the units, the second the side credited. The
        // statistics add up over the first index, so 3 and 2 give the 5 expected in unitsKilled.
        r.kills[other][local] = 3;
        r.kills[1][local] = 2;
        r.unitsGained[local] = 7;
        // A research under way when the local side's victory is due is
        // finished first, and the end follows.
        gGlobals.researched[9] = 0;
        if (localWins) { ASSERT_TRUE(w.StartResearch(9, 30)); }
        w.CheckVictory(10, 10);
        const uint32 end = r.endTimer;
        ASSERT_NE(end, 0u);
        // One tick before the timer runs out, no change of room may be pending.
        b.StepTo(end - 1);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
        b.StepTo(end);
        if (localWins) {
            EXPECT_EQ(gGlobals.researched[9], 1) << "completed at once";
            EXPECT_EQ(r.researchType, 0);
            // In the winning run the pass at the end tick is used up by completing the research,
            // so the result comes one pass later. The losing run has no research and needs no
            // extra pass.
            b.Step();
        }
        EXPECT_EQ(BattleOutcome(), localWins ? 1 : 0);
        EXPECT_EQ(gGlobals.lastBattleWon, localWins ? 1 : 0);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "the panel waits for its Done";
        const AppState* s = CurrentAppState();
        EXPECT_EQ(s->unitsKilled[local], 5);
        EXPECT_EQ(s->unitsFielded[local], 7);
        // Done (Esc) leaves for the assessment or the death screen.
        PressKey(b, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), localWins ? ROOM_ASSESS : ROOM_DEATH);
        EXPECT_EQ(CurrentWorld(), nullptr) << "the battle has gone";
    }
}

TEST(Victory, ScenariosEndingIn2GetTheDefaultConditions) {
    BattleFixture b(Scenario(9112));
    World& w = b.world();
    // This points into the live record, so the checks after SetDefaultWins below read the
    // rewritten conditions through the same pointer.
    const WinCondition* c = w.Record().wins;
    // The order of the slots matters: side 4's two conditions come first, then side 2's. Each side
    // wins when the other has neither a structure nor a unit left.
    struct Want {
        int32 winner, target;
        uint8 kind, function, unitType;
    } want[] = {{4, 2, WIN_STRUCT, SF_ANY, 0}, {4, 2, WIN_UNIT, 0, 39}, {2, 4, WIN_STRUCT, SF_ANY, 0},
                {2, 4, WIN_UNIT, 0, 39}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].winner, want[i].winner);
        EXPECT_EQ(c[i].target, want[i].target);
        EXPECT_EQ(c[i].kind, want[i].kind);
        EXPECT_EQ(c[i].function, want[i].function);
        EXPECT_EQ(c[i].unitType, want[i].unitType);
        EXPECT_EQ(c[i].count, 0);
    }
    // A side that owns a keep must lose it.
    MapSpace* keep = nullptr;
    // Takes the first space owned by side 2, skipping null entries; the loop stops as soon as one
    // is found.
    for (int32 i = 0; i < b.map().SpaceCount() && !keep; ++i)
        if (MapSpace* s = b.map().SpaceAt(i); s && s->owner == 2) keep = s;
    ASSERT_NE(keep, nullptr);
    keep->function = SF_KEEP;
    // The defaults are worked out again from the changed map. Side 4 now has one condition, the
    // keep, in place of two, so side 2's begin at slot 1 instead of 2. Slot 3, filled before, must
    // come out as WIN_NONE, or a stale condition would remain.
    w.SetDefaultWins();
    EXPECT_EQ(c[0].kind, WIN_STRUCT);
    EXPECT_EQ(c[0].function, SF_KEEP);
    EXPECT_EQ(c[0].target, 2);
    EXPECT_EQ(c[1].winner, 2);
    EXPECT_EQ(c[1].function, SF_ANY);
    EXPECT_EQ(c[3].kind, WIN_NONE);
}

TEST(BattleCycle, HoldingCtrlPutsTheViewInItsCtrlMode) {
    BattleFixture b;
    b.Step();
    // A command mode is set first so that the 0 expected below shows Ctrl cancelling it.
    b.view().SetCommandMode(UA_ATTACK);
    SDL_SetModState(KMOD_LCTRL);  // the keyboard's state, as the platform reads it
    b.Step();
    EXPECT_TRUE(b.view().CtrlMode());
    EXPECT_EQ(b.view().CommandMode(), 0) << "no command mode with it";
    EXPECT_EQ(AMouseInt()->GetCel(), 10u);
    // The modifier state belongs to SDL and outlives the battle, so releasing it here also keeps
    // later tests from starting with Ctrl held.
    SDL_SetModState(KMOD_NONE);
    b.Step();
    EXPECT_FALSE(b.view().CtrlMode());
    EXPECT_EQ(AMouseInt()->GetCel(), CURSOR_ARROW);
}

// ---------------------------------------------------------------------------
// Ambient creatures

TEST(BattleCycle, AmbientCreaturesComeOutOfTheNeutralPassages) {
    BattleFixture b(Scenario(9235));
    World& w = b.world();
    Map& map = b.map();
    CurrentAppState()->sideControllers[4] = SIDE_COMPUTER;
    MapSpace* shaft = nullptr;
    for (int32 i = 0; i < map.SpaceCount() && !shaft; ++i)
        if (MapSpace* s = map.SpaceAt(i); s && s->function == SF_MINESHAFT) shaft = s;
    ASSERT_NE(shaft, nullptr);
    // The side lists are kept separately from the owner field. The shaft is taken out of them,
    // given to side 1 and entered in that side's list; changing the owner alone would leave the
    // two disagreeing.
    map.RemoveFromSideLists(shaft);
    shaft->owner = 1;
    map.AddToSideList(1, shaft);
    EXPECT_NE(w.Record().ambientTick, 0u) << "the group of 9230 has them";

    // Brings the next appearance forward to the coming tick, so the two passes below are enough to
    // see it.
    w.Record().ambientTick = b.Tick() + 1;
    b.Step(2);
    Unit* u = w.Units().GetUnitAt(shaft->x, shaft->y);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->type, 21);
    EXPECT_EQ(u->side, 1);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    const uint32 next = w.Record().ambientTick;
    // The next appearance is due 800 to 840 ticks after this one. Two passes have run, so this one
    // may lie up to 2 ticks back, which is why the lower bound gives way by 2.
    EXPECT_GE(next, b.Tick() + 800 - 2);
    EXPECT_LE(next, b.Tick() + 840);

    // Every neighbour taken: nobody comes out.
    w.Units().FreeUnit(u->OwnGrip());
    // Fills the tiles round the shaft that are on the map and leaves the shaft's own tile free, so
    // only the lack of a way out can hold a creature back. The fillers belong to side 3 and do not
    // disturb the count of side 1.
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && OnMap(shaft->x + dx, shaft->y + dy)) Put(w, 3, shaft->x + dx, shaft->y + dy);
    const int32 count = w.Units().SideCount(1);
    w.Record().ambientTick = b.Tick() + 1;
    b.Step(2);
    EXPECT_EQ(w.Units().SideCount(1), count);
    EXPECT_EQ(w.Units().GetUnitAt(shaft->x, shaft->y), nullptr);
}

TEST(BattleCycle, TheSameSeedsGiveTheSameBattleTickByTick) {
    // Each call builds a battle from nothing and records the hash after every pass. Comparing
    // whole lists, not just the final hash, also catches two runs that part and meet again, and
    // shows at which pass they differ.
    auto run = [] {
        BattleFixture b(Scenario(9235));
        CurrentAppState()->sideControllers[4] = SIDE_COMPUTER;
        // Places a creature's appearance inside the 150 passes, so that it is covered by the
        // comparison too.
        b.world().Record().ambientTick = b.Tick() + 5;
        std::vector<uint64_t> hashes;
        for (int i = 0; i < 150; ++i) {
            b.Step();
            hashes.push_back(b.Hash());
        }
        return hashes;
    };
    EXPECT_EQ(run(), run());
}


// The chat box takes the fourth panel button off the canvas while it is
// open, and puts it back.
TEST(ChatBox, TakesTheFourthPanelButtonWhileOpen) {
    BattleFixture b;
    World& w = b.world();
    b.Step(2);
    VRH_Button* fourth = AObject<VRH_Button>(w.Record().commandButtons[3]);
    const int32 canvas = fourth->Canvas();
    // A canvas of 0 means the button is on none. If it started that way, the check after opening
    // the box would prove nothing.
    ASSERT_NE(canvas, 0);
    w.OpenChatBox();
    EXPECT_EQ(fourth->Canvas(), 0);
    w.CloseChatBox();
    EXPECT_EQ(fourth->Canvas(), canvas);
}

// ---------------------------------------------------------------------------
// Files

struct FileReads {
    // Tally filled by the load hook while the battle runs. The counts are differences between
    // readings of one running counter, with "last" holding the reading at the latest load.
    std::map<std::pair<int, int32>, int> times;  // reads of each resource
    std::vector<uint32> calls;                   // file-layer calls made by each read
    uint32 before = 0;                           // file-layer calls before the first read
    uint32 last = 0;
};
// The hook is a lambda without captures and can reach the tally only through this pointer, which
// must be set for as long as the hook is installed.
FileReads* gReads = nullptr;

// After its set-up a running battle goes to the files only for what it
// first needs then (a sound first heard, a picture first shown): each
// resource once, with one open (a missing one also reads its directory and
// the data directory), and for nothing else. The demonstration, computer
// against computer, for 1500 ticks, asks for missing sounds again and again.
TEST(BattleFiles, ARunningBattleReadsEachResourceOnceAndNothingElse) {
    BattleOptions o;
    o.scenario = 0;
    o.options = {"-SHOWOFF"};
    BattleFixture b(o);
    // What the first 20 passes load is left out of the tally, because the hook goes in only
    // afterwards.
    b.Step(20);
    FileReads r;
    gReads = &r;
    r.last = OsFileSystemCallCount();
    const uint32 start = r.last;
    // Each load closes the account of the one before it. If the counter stands at 100 at the
    // start, at 100 at the first load and at 103 at the second, then "before" is 0 and the first
    // read cost 3 calls.
    ResourceMgr::SetLoadHookForTest([](uint8 type, int32 number) {
        const uint32 now = OsFileSystemCallCount();
        if (gReads->times.empty())
            gReads->before = now - gReads->last;
        else
            gReads->calls.push_back(now - gReads->last);
        gReads->last = now;
        ++gReads->times[{type, number}];
    });
    b.Step(1500);
    // The hook is removed before the pointer is cleared, since it dereferences the pointer on
    // every load.
    ResourceMgr::SetLoadHookForTest(nullptr);
    gReads = nullptr;
    // No further load closes the account of the last read, so it is added here; it also takes in
    // any file calls made after that read.
    r.calls.push_back(OsFileSystemCallCount() - r.last);
    EXPECT_GT(r.times.size(), 10u) << "the battle went on to new pictures and sounds";
    for (const auto& [key, n] : r.times) EXPECT_EQ(n, 1) << "type " << key.first << " number " << key.second;
    EXPECT_EQ(r.before, 0u);
    for (size_t i = 0; i < r.calls.size(); ++i) EXPECT_LE(r.calls[i], 3u) << "read " << i;
    // Bounds the total as well: with 20 different resources, at most 60 calls may have been made
    // since the tally began.
    EXPECT_LE(OsFileSystemCallCount() - start, 3 * r.times.size());
}

}  // namespace
