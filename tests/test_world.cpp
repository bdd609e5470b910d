// The battle room: its set-up and clean-up in their order, what the set-up
// leaves behind, the room's grip in the globals, the world record read back
// through its archive slot, the modes that change the set-up, and the end of
// the show-off demonstration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

std::vector<std::string> gSteps;
void RecordStep(const char* step) { gSteps.push_back(step); }

struct StepRecorder {
    StepRecorder() {
        gSteps.clear();
        World::SetStepHookForTest(&RecordStep);
    }
    ~StepRecorder() { World::SetStepHookForTest(nullptr); }
};

const std::vector<std::string> kSetupOrder = {
    "pools", "music and speech", "scenario number", "link sides", "show-off", "clock", "flags and serials",
    "terrain set", "colour tables", "path finder", "map", "ambient creatures", "tutorial", "unit types",
    "palette", "screen", "view", "scenario sections", "show-off tunables", "foundations", "panel",
    "menu buttons", "panel controls", "font", "note box", "mana", "player side", "message line", "experience",
    "mini-map, units, fog and items", "cells", "home", "computer sides", "context", "done", "by mode",
    "rubber band",
};

const std::vector<std::string> kCleanupOrder = {
    "rubber band", "goodbye", "units and computer opponent", "animations", "palette", "controls",
    "panel cels and buttons", "message and notes", "items and view", "sounds", "terrain set",
};

std::vector<uint8> RecordBytes(World& w) {
    ScratchDir dir;
    const std::string path = (dir.path() / "world.rec").string();
    FILE* f = std::fopen(path.c_str(), "w+b");
    EXPECT_EQ(w.Archive(SAVE_WRITE, f), 0);
    std::vector<uint8> out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

void ReadRecord(World& w, const std::vector<uint8>& bytes) {
    ScratchDir dir;
    const std::string path = (dir.path() / "world.rec").string();
    FILE* f = std::fopen(path.c_str(), "w+b");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    EXPECT_EQ(w.Archive(RESTORE_READ, f), 0);
    std::fclose(f);
}

int32 CountKind(Map& map, int kind) {
    int32 n = 0;
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) n += map.GetTerrainType(x, y) == kind;
    return n;
}

}  // namespace

TEST(WorldSetup, SetUpAndCleanUpRunInTheirOrder) {
    StepRecorder recorder;
    {
        BattleFixture b;
        EXPECT_EQ(gSteps, kSetupOrder);
        gSteps.clear();
        b.Leave();
        EXPECT_EQ(gSteps, kCleanupOrder);
    }
}

TEST(WorldSetup, TheSetUpLeavesTheBattleReadyOnItsHomeCell) {
    BattleFixture b;
    World& w = b.world();
    const WorldRecord& r = w.Record();
    EXPECT_EQ(b.Tick(), 1u) << "a battle entered with the clock at 0 starts at tick 1";
    EXPECT_EQ(r.scenario, kOpenField);
    EXPECT_EQ(r.terrainSetNumber, 9100);
    EXPECT_EQ(w.GetMap().ScenarioNumber(), kOpenField);
    EXPECT_EQ(r.playerSide, 2);
    EXPECT_EQ(r.mana[2], 40);
    EXPECT_EQ(r.mana[4], 40);
    EXPECT_EQ(r.poolToggle, 0);
    EXPECT_EQ(r.rubberBandLocks, 0) << "locked for the set-up, then let go";
    EXPECT_EQ(r.computerSidesRun, 1);
    EXPECT_EQ(r.panelMode, 1);
    EXPECT_EQ(r.messageLineShown, 1);
    EXPECT_GT(r.serials.next, 1) << "the structures took their serial numbers";

    // The colour tables: sides 0 and 1 on the greys 34.., side 2 on 192..,
    // side 4 on 200..; side 3's stays zeroed.
    const int first[5] = {34, 34, 192, -1, 200};
    for (int side = 0; side < 5; ++side) {
        SCOPED_TRACE(side);
        const uint8* t = static_cast<const uint8*>(ADeref(w.ColourTable(side)));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], first[side] < 0 ? 0 : first[side] + i);
    }

    // The last stronghold cell of the side played here is home: the portal
    // of side 2 at (15, 36), centred and selected.
    ViewPort& v = b.view();
    EXPECT_EQ(v.SelectionKind(), SEL_STRUCTURE);
    EXPECT_EQ(v.SelectionX(), 15);
    EXPECT_EQ(v.SelectionY(), 36);
    EXPECT_EQ(v.OriginX(), 8);
    EXPECT_EQ(v.OriginY(), 31);
    EXPECT_EQ(b.miniMap().Cursor().CellX(), 14);
    EXPECT_EQ(b.miniMap().Cursor().CellY(), 35);

    // A flag on every stronghold cell, in the owner's colours; the vent
    // erupts.
    Map& map = b.map();
    EXPECT_EQ(w.Anims().Count(), CountKind(map, TK_STRUCTURE));
    for (ListNode* n = w.Anims().FirstNode(); n; n = w.Anims().NextNode()) {
        VRH_Ani* flag = AObject<VRH_Ani>(grip(n->value));
        EXPECT_EQ(flag->Scrim().resNumber, WORLD_FLAG_ANIM);
        const MapSpace* s = map.GetSpace(flag->TileX(), flag->TileY());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(flag->Scrim().remapTable, w.ColourTable(s->owner));
        EXPECT_TRUE(flag->Loop());
    }
    TerrainUnit* vent = v.GetTerrainUnit(28, 12);
    ASSERT_NE(vent, nullptr);
    EXPECT_EQ(vent->EffectType(), EFFECT_ERUPTION);

    // The fog lifts round the local side's spaces and nowhere else.
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (const MapSpace* s = map.GetSpace(x + dx, y + dy)) near = near || s->owner == 2;
            ASSERT_EQ(v.IsFogged(x, y), !near) << x << "," << y;
        }

    // The screen: the background sprite over the view, the menu buttons in
    // their places, listening (the chat button only in a link game).
    Guy* bg = AObject<Guy>(r.background);
    EXPECT_EQ(bg->Scrim().priority, WORLD_LAYER);
    EXPECT_EQ(bg->Scrim().resNumber, r.canvasNumber);
    const int32 places[6][3] = {{253, 184, 126}, {282, 214, 128}, {253, 244, 124},
                                {282, 184, 129}, {253, 214, 125}, {282, 274, 127}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        VRH_Button* button = AObject<VRH_Button>(r.menuButtons[i]);
        EXPECT_EQ(button->Scrim().x, places[i][0]);
        EXPECT_EQ(button->Scrim().y, places[i][1]);
        EXPECT_EQ(button->Image(BUTTON_FALSE).number, places[i][2]);
        EXPECT_EQ(button->Canvas(), r.canvasNumber);
        EXPECT_EQ(w.Receivers().FindNode(uint32(r.menuButtons[i])) != nullptr, i != 5);
    }
    EXPECT_EQ(AObject<VRH_Button>(r.menuButtons[4])->HotKey(), 53);
}

TEST(WorldSetup, TheRoomHoldsItsGripInTheGlobalsWhileItLives) {
    BattleFixture b;
    const grip room = b.world().OwnGrip();
    EXPECT_EQ(gGlobals.worldGrip, room);
    grip tables[5];
    std::memcpy(tables, b.world().Record().colourTables, sizeof tables);
    b.world().Pause(true, false);
    b.Step();
    ASSERT_EQ(gEventMgr->GameClock().PauseCount(), 1);
    b.Leave();
    EXPECT_EQ(gGlobals.worldGrip, 0);
    EXPECT_EQ(CurrentWorld(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    for (grip t : tables) EXPECT_NE(gMemMgr->GripState(t), 3) << "the colour tables are freed";
    EXPECT_EQ(gEventMgr->GameClock().PauseCount(), 0) << "the clock runs again";
}

TEST(WorldSetup, TheModesChangeTheSetUp) {
    BattleFixture b(BattleOptions{0, {"-NOINTRO"}});
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);

    // The tutorial: 675 experience for side 2, its events forgotten, the
    // village cottage at (23, 18) 30 hit points short.
    std::memset(gGlobals.tutorialState, 1, sizeof gGlobals.tutorialState);
    gGlobals.sideExperience[2] = 100;
    b.Enter(9430, GM_TUTORIAL);
    const MapSpace* cottage = b.map().GetSpace(23, 18);
    ASSERT_NE(cottage, nullptr);
    EXPECT_EQ(cottage->hitPoints, cottage->maxHitPoints - 30);
    EXPECT_EQ(gGlobals.sideExperience[2], 775);
    for (uint8 t : gGlobals.tutorialState) EXPECT_EQ(t, 0);

    // A link game: the local side drawn from the synchronised generator, the
    // machine of node 0 taking the other one; the remote side marked with the
    // node number; the chat button listens.
    b.Leave();
    const TRandom before = gGlobals.syncRandom;
    b.Enter(kOpenField, GM_LINK);
    TRandom copy = before;
    const int32 local = copy.Next(2) == 1 ? 4 : 2;  // node 0 takes the other side
    const AppState* s = CurrentAppState();
    EXPECT_EQ(s->localSideFlag, local);
    EXPECT_EQ(s->sideControllers[local], SIDE_LOCAL);
    EXPECT_EQ(s->sideControllers[local == 2 ? 4 : 2], 0);
    EXPECT_EQ(b.world().PlayerSide(), local);
    EXPECT_NE(b.world().Receivers().FindNode(uint32(b.world().Record().menuButtons[5])), nullptr);
    EXPECT_EQ(b.world().TurnCounter(), 1) << "the opening exchange leaves turn 0, and a pass went by";
}

// The show-off demonstration draws its battle, lets the computer play both
// sides and ends by itself 3600 ticks later with winner 1.
TEST(WorldSetup, TheShowOffEndsByItself) {
    for (bool noIntro : {false, true}) {
        SCOPED_TRACE(noIntro);
        BattleOptions o;
        o.scenario = 0;
        o.options = {"-SHOWOFF"};
        if (noIntro) o.options.push_back("-NOINTRO");
        BattleFixture b(o);
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        const int32 scenario = b.world().Scenario();
        EXPECT_TRUE(scenario == 9115 || scenario == 9195 || scenario == 9235 || scenario == 9250 ||
                    scenario == 9310 || scenario == 9355)
            << scenario;
        EXPECT_EQ(CurrentAppState()->sideControllers[2], SIDE_COMPUTER);
        EXPECT_EQ(CurrentAppState()->sideControllers[4], SIDE_COMPUTER);
        EXPECT_EQ(b.world().Winner(), 1);
        const uint32 end = b.world().EndTimer();
        EXPECT_EQ(end, 3600u) << "timed before the clock starts at tick 1";
        // The hour of the demonstration goes by at once.
        gEventMgr->GameClock().SetTicks(end - 2);
        b.Step();
        ASSERT_EQ(b.Tick(), end - 1);
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        b.Step(1);
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), noIntro ? ROOM_MAINMENU : ROOM_CINE);
        b.Step(1);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), noIntro ? ROOM_MAINMENU : ROOM_CINE);
        if (!noIntro) { EXPECT_EQ(gGlobals.cinematicNumber, 15); }
    }
}

// The world record through its archive slot: 11648 bytes with its address
// fields 0, read back whole; a record whose indexes are out of range is
// refused and changes nothing.
TEST(WorldRecordSlot, TheRecordReadsBackAndRefusesWhatItCannotUse) {
    BattleFixture b;
    World& w = b.world();
    w.Record().mana[4] = 123;
    w.Record().deliveredItems = 2;
    const std::vector<uint8> saved = RecordBytes(w);
    ASSERT_EQ(saved.size(), WORLD_RECORD_BYTES);
    for (size_t at : {size_t(20), size_t(7148), size_t(7152)}) {
        uint32 v;
        std::memcpy(&v, saved.data() + at, 4);
        EXPECT_EQ(v, 0u) << "address field at " << at;
    }

    w.Record().mana[4] = 7;
    ReadRecord(w, saved);
    EXPECT_EQ(w.Record().mana[4], 123);

    struct Case {
        const char* what;
        size_t at;
        uint32 value;
    };
    const Case cases[] = {
        {"an action count of 41", 308 + 4, 41},
        {"a negative action count", 3728, uint32(-1)},
        {"a pool toggle of 2", 7156, 2},
        {"a side played here of 5", 280, 5},
        {"a serial kind of 4", 7632 + 8 * 3, 4},
        {"a next serial of 400", 7628, 400},
        {"a researched type of 39", 11633, 39},
        {"a win kind of 5", 7228 + 16, 5},
        {"a paused flag of 2", 32, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> bad = saved;
        if (c.at == 11633 || c.at == 7156 || c.at == 32 || c.at == 7228 + 16)
            bad[c.at] = uint8(c.value);
        else
            std::memcpy(bad.data() + c.at, &c.value, 4);
        w.Record().mana[4] = 55;
        ReadRecord(w, bad);
        EXPECT_EQ(w.Record().mana[4], 55) << "the record is refused whole";
    }
}

// A battle begun again with the same seeds (the game menu's restart) draws
// the numbers it drew the first time; otherwise it goes on from where the
// generators stand.
TEST(WorldSetup, AReplayWithTheSameSeedsDrawsTheSameNumbers) {
    BattleFixture b;
    // The battle cycles every tick and draws as it goes, so both plays start
    // their fire after the same number of cycles: one pass each. The
    // fixture's first battle was set up without a pass; in the pass that
    // enters a later one the objectives popup, open until the pass is over,
    // holds the battle still.
    auto play = [&](int passesFirst = 0) {
        b.Step(passesFirst);
        b.view().NewTerrainUnit(EFFECT_FIRE, 2, 12);
        b.Step(30);
        return std::make_pair(gGlobals.syncRandom.GetSeed(), gGlobals.localRandom.GetSeed());
    };
    const int32 start = gGlobals.syncStartSeed;
    EXPECT_EQ(start, 12345) << "the construction keeps the generator's state as it found it";
    const auto first = play(1);
    b.Leave();
    b.Enter(kOpenField, gGlobals.gameMode);
    EXPECT_EQ(uint32(gGlobals.syncStartSeed), first.first) << "a new battle starts where the generator stands";
    b.Leave();
    gGlobals.sameSeeds = 1;
    gGlobals.syncStartSeed = start;
    b.Enter(kOpenField, gGlobals.gameMode);
    EXPECT_EQ(play(1).first, first.first);
}
