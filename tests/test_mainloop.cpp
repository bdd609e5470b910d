// The program's main in this process: start-up in its order, the passes of
// the main loop with and without a battle, the pending save and restore, and
// shut-down with the closing quote. Time is the test's: the platform's clock
// moves only when the program sleeps or the test says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CINE.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RESMGR.HPP"
#include "MAINMENU.HPP"
#include "CREDITS.HPP"
#include "WORLD.HPP"
#include "SAVEMGR.HPP"
#include "SNAP.HPP"
#include "SOUNDMGR.HPP"
#include "TEXT.HPP"
#include "TRANDOM.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "audio_linux.hpp"
#include "cine_fixture.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "os_linux.hpp"
#include "res_fixture.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

ManualClock* gClock = nullptr;
std::vector<uint32> gSleeps;

void FakeSleep(uint32 ms) {
    gSleeps.push_back(ms);
    gClock->AdvanceNanos(int64_t(ms) * 1000000);
}

TClock& Clock() { return gEventMgr->GameClock(); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MainLoop : public testing::Test {
protected:
    MainLoop() : cwd_(VRH_TEST_DATA_DIR) {
        // The dummy drivers, also when the test runs outside ctest.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        env_.Set("APPDATA", (scratch_.path() / "appdata").string());
        env_.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
        gClock = &clock_;
        OsSetSleeper(&FakeSleep);
        OsResetPacer();
        gSleeps.clear();
        gGlobals = GameGlobals();
        SquibRes::SetBase(0);
    }
    ~MainLoop() override {
        if (started_) MainShutDown();
        OsSetSleeper(nullptr);
        OsForgetSaveDir();
        MainSetStartPauseForTest(4000);
        gGlobals = GameGlobals();
    }
    void Start(const std::vector<std::string>& args, bool skipPause = true) {
        if (skipPause) MainSetStartPauseForTest(0);
        args_ = {"vrh"};
        args_.insert(args_.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        MainStartUp(int(args_.size()), argv.data(), 12345);
        started_ = true;
    }
    void Stop() {
        MainShutDown();
        started_ = false;
    }
    AppState& State() { return *CurrentAppState(); }
    fs::path SaveFile(int slot) { return fs::path(OsSaveDir()) / (std::to_string(slot) + ".sav"); }

    CwdGuard cwd_;
    ScratchDir scratch_;
    EnvGuard env_;
    ManualClock clock_;
    std::vector<std::string> args_;
    bool started_ = false;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(MainLoop, StartUpBringsEverythingUpInItsOrder) {
    Start({}, false);
    ASSERT_FALSE(gSleeps.empty());
    EXPECT_EQ(gSleeps[0], 4000u) << "the program keeps its pause after the debug monitor";

    // The managers registered their save callbacks as they came up, after the
    // memory manager's; the globals' and the link manager's come last.
    const std::vector<ArchiveCallback> order = {
        &ObjectMgr::SaveCallback,  &EventMgr::SaveCallback,    &ContextMgr::SaveCallback,
        &ResourceMgr::SaveCallback, &GraphicsMgr::SaveCallback, &FontMgr::SaveCallback,
        &MouseInt::SaveCallback,   &SaveRestoreGlobals,        &TCommMgr::ArchiveCallback,
    };
    ASSERT_EQ(gSaveMgr.Count(), int(order.size()));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(gSaveMgr.Callback(int(i)), order[i]) << i;

    ASSERT_NE(gMono, nullptr);
    const uint16 monoFlags = gMemMgr->GetFlags(AGetGrip(gMono));
    EXPECT_TRUE((monoFlags & GRIP_NOSAVE) && (monoFlags & GRIP_KEEP));
    ASSERT_NE(gSoundMgr, nullptr);
    EXPECT_EQ(gEventMgr->EventCapacity(), 64);
    EXPECT_EQ(gEventMgr->NoticeCapacity(), 64);
    EXPECT_EQ(gFontMgr->FontNumber(), 9050);
    EXPECT_EQ(AGetFontColor(1), 5);
    EXPECT_EQ(AGetFontColor(0), 254);

    // The application with its start-up fields; sides 2 and 4 that nobody
    // claimed: 2 is the local player, 4 a computer side.
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(gApp, app);
    EXPECT_TRUE(app->Active());
    EXPECT_EQ(app->MsgMask(), 22);
    EXPECT_EQ(gContextMgr->MsgMask(), 22);
    EXPECT_STREQ(State().scenarioName, "9110");
    EXPECT_EQ(State().fogOn, 1);
    EXPECT_EQ(State().winChecksOn, 1);
    const int32 sides[SIDES] = {SIDE_UNASSIGNED, SIDE_UNASSIGNED, SIDE_LOCAL, SIDE_UNASSIGNED,
                                SIDE_COMPUTER};
    for (int s = 0; s < SIDES; ++s) EXPECT_EQ(State().sideControllers[s], sides[s]) << s;

    // The link manager is always there, with the null device; no link
    // device of the game's yet, and the link save's number is 666.
    ASSERT_NE(gCommMgr, nullptr);
    EXPECT_EQ(gCommMgr->Device(), &TNULL::Instance());
    EXPECT_EQ(commDevice, nullptr);
    EXPECT_EQ(netSaveNum, 666);

    // Without options the first room is the introduction, built already,
    // the arrow cursor hidden while it plays.
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_CINE);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
    EXPECT_NE(AFindObject<Cine>(gGlobals.roomMgr.roomGrip), nullptr);
    EXPECT_EQ(AMouseInt()->GetCel(), CURSOR_ARROW);
    EXPECT_EQ(AMouseInt()->HideCount(), 1);
}

TEST_F(MainLoop, ANetworkGameWithoutAPeerGoesOnWithoutTheLink) {
    // No network settings: the driver starts and never connects.
    for (const char* n : {"VRH_NET_PORT", "VRH_NET_PEER_HOST", "VRH_NET_PEER_PORT"}) env_.Set(n, std::nullopt);
    Start({"-SIDE2", "-NET"});
    EXPECT_EQ(gGlobals.gameMode, GM_LINK);
    EXPECT_EQ(State().netRequested, 0);
    EXPECT_EQ(gCommMgr->GetError(), COMM_CONNECTION_FAILED);
    EXPECT_NE(gCommMgr->Device(), &TNULL::Instance());
    EXPECT_EQ(commDevice, gCommMgr->Device()) << "the network device is the game's link device";
    EXPECT_EQ(GetCommWaitProc(), &LinkTimeoutTick);
    EXPECT_NE(std::find(gSleeps.begin(), gSleeps.end(), 1000u), gSleeps.end())
        << "a second's wait after the failed connection";
    EXPECT_EQ(State().localSideFlag, 4);
    EXPECT_EQ(State().sideControllers[4], SIDE_LOCAL);
    EXPECT_EQ(State().sideControllers[2], SIDE_COMPUTER);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_CINE);
    // The link is pumped three times in every pass of a link game, and not
    // once the link is down or the game is no link game.
    static int pumps = 0;
    struct Counting : TNULL {
        int PacketAvailable() override { return ++pumps, 0; }
    };
    TComm* old = gCommMgr->Device();
    gCommMgr->Open(new (NewSystem) Counting, 0);
    delete old;
    pumps = 0;
    EXPECT_TRUE(MainPass());
    EXPECT_EQ(pumps, 3);
    EXPECT_TRUE(MainPass());
    EXPECT_EQ(pumps, 6);
    gGlobals.linkDown = 1;
    EXPECT_TRUE(MainPass());
    EXPECT_EQ(pumps, 6);
    gGlobals.linkDown = 0;
    gGlobals.gameMode = GM_NONE;
    EXPECT_TRUE(MainPass());
    EXPECT_EQ(pumps, 6);
}

// The battle's turn exchange failing, on sending or on receiving: the
// world-ender popup opens once, and again only after it was answered.
TEST_F(MainLoop, AFailedTurnExchangeOpensTheWorldEnderPopupOnce) {
    Start({"9110"});
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
    static int sends = 0, receives = 0;
    static bool failSend = false, failReceive = false;
    World::SetTurnExchangeForTest([](bool sending) {
        ++(sending ? sends : receives);
        return sending ? !failSend : !failReceive;
    });
    auto enders = [] {
        std::vector<VRH_WorldEnderPopup*> out;
        for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
            if (gMemMgr->GripState(g) == 3)
                if (auto* p = AFindObject<VRH_WorldEnderPopup>(g)) out.push_back(p);
        return out;
    };
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(receives, 1);
    EXPECT_TRUE(enders().empty());

    for (bool onSend : {true, false}) {
        SCOPED_TRACE(onSend ? "the send fails" : "the receive fails");
        failSend = onSend;
        failReceive = !onSend;
        ASSERT_TRUE(MainPass());
        ASSERT_EQ(enders().size(), 1u);
        EXPECT_TRUE(enders()[0]->Opened());
        EXPECT_EQ(State().linkEnderShown, 1);
        EXPECT_EQ(gGlobals.linkDown, 1) << "the link is down from then on";
        ASSERT_TRUE(MainPass());
        ASSERT_TRUE(MainPass());
        EXPECT_EQ(enders().size(), 1u) << "shown once, however many exchanges fail";
        // P presses its first button: the flag is cleared and it closes.
        failSend = failReceive = false;
        APostEvent(EV_KEY_DOWN, 25);
        for (int pass = 0; pass < 40 && !enders().empty(); ++pass) ASSERT_TRUE(MainPass());
        EXPECT_EQ(State().linkEnderShown, 0);
        EXPECT_TRUE(enders().empty());
        gGlobals.linkDown = 0;
    }
    World::SetTurnExchangeForTest(nullptr);
}

TEST_F(MainLoop, TheLinkWaitRunsOutAfterSixtySeconds) {
    Start({"-NOINTRO"});
    EXPECT_EQ(LinkTimeoutTick(0), 0);
    clock_.AdvanceTicks(1199);
    EXPECT_EQ(LinkTimeoutTick(1), 0);
    clock_.AdvanceTicks(1);
    EXPECT_EQ(LinkTimeoutTick(1), 0);
    clock_.AdvanceTicks(1);
    EXPECT_EQ(LinkTimeoutTick(1), 0) << "the call reads the clock before it brings it up to date";
    EXPECT_EQ(LinkTimeoutTick(1), 1);
    EXPECT_EQ(LinkTimeoutTick(0), 0) << "a new wait starts a new deadline";
}

// ---------------------------------------------------------------------------
// Passes

TEST_F(MainLoop, TheLoopRunsTwentyPassesASecondUntilQuit) {
    Start({"-NOINTRO"});
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    ASSERT_TRUE(MainPass());
    uint32 start[2];
    OsClockGetTime(1, start);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(MainPass());
    uint32 end[2];
    OsClockGetTime(1, end);
    const int64_t ms = (int64_t(end[0]) - start[0]) * 1000 + (int64_t(end[1]) - start[1]) / 1000000;
    EXPECT_GE(ms, 2000 - 50);
    EXPECT_LE(ms, 2000 + 50);

    gContextMgr->Quit();
    EXPECT_FALSE(MainPass());
}

TEST_F(MainLoop, WithoutABattleTheClockRunsFreely) {
    Start({"-NOINTRO"});
    ASSERT_TRUE(MainPass());
    const uint32 before = Clock().GetTicks();
    clock_.AdvanceTicks(10);
    ASSERT_TRUE(MainPass());
    EXPECT_GE(Clock().GetTicks(), before + 10);
}

TEST_F(MainLoop, WithABattleEveryPassMovesTheClockByExactlyOneTick) {
    Start({"9110"});
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
    ASSERT_EQ(gGlobals.gameMode, 1) << "the story line is set from the scenario number";
    World* world = CurrentWorld();
    ASSERT_NE(world, nullptr);
    // A slow machine (several ticks late), an on-time pass, and a fast one
    // that must wait for the clock to move.
    for (int late : {0, 12, 1, 0, 3, 0}) {
        SCOPED_TRACE(late);
        const uint32 before = Clock().GetTicks();
        const int32 turn = world->TurnCounter();
        const uint8 toggle = world->PoolToggle();
        clock_.AdvanceTicks(uint32(late));
        gSleeps.clear();
        ASSERT_TRUE(MainPass());
        EXPECT_EQ(Clock().GetTicks(), before + 1);
        EXPECT_EQ(world->TurnCounter(), turn + 1);
        EXPECT_NE(world->PoolToggle(), toggle) << "the pools swap every pass";
    }
    // A pass right after another waits until the tick comes, in one sleep
    // that ends as the clock moves (then the pacer's sleep); with 3 ms or
    // 49.5 ms of the tick gone, or at its very start.
    for (int64_t into : {int64_t(3000000), int64_t(49500000), int64_t(0)}) {
        SCOPED_TRACE(into);
        const int64_t tickStart = clock_.Nanos() / 50000000 * 50000000 + 50000000;
        clock_.AdvanceNanos(tickStart + into - clock_.Nanos());
        Clock().Update();
        const uint32 now = Clock().GetTicks();
        Clock().SetTicks(now);
        gSleeps.clear();
        ASSERT_TRUE(MainPass());
        EXPECT_EQ(Clock().GetTicks(), now + 1);
        ASSERT_FALSE(gSleeps.empty());
        EXPECT_EQ(gSleeps[0], uint32((50000000 - into + 999999) / 1000000));
        EXPECT_LE(gSleeps.size(), 2u) << "the wait, and the pacer's sleep when its deadline is ahead";
    }
}

TEST_F(MainLoop, APausedBattleStopsTheClockWithoutStoppingTheLoop) {
    Start({"-SHOWOFF"});
    World* world = CurrentWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(MainPass());
    world->Pause(true, false);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(State().clockPaused, 1);
    EXPECT_EQ(Clock().PauseCount(), 1);
    const uint32 stopped = Clock().GetTicks();
    for (int i = 0; i < 3; ++i) {
        clock_.AdvanceTicks(5);
        ASSERT_TRUE(MainPass());
        EXPECT_EQ(Clock().GetTicks(), stopped);
    }
    world->Pause(false, false);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(State().clockPaused, 0);
    EXPECT_EQ(Clock().PauseCount(), 0);
    clock_.AdvanceTicks(2);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(Clock().GetTicks(), stopped + 1) << "time goes on from where it stopped, a tick a pass";
}

// While the snapshot service takes its automatic pictures, each pass writes
// one (sn0.lbm, sn1.lbm, ...) and the clock moves exactly two ticks, however
// much time went by; in a battle too. Off again, the clock follows time and
// no picture is taken. Shut-down releases the service.
TEST_F(MainLoop, AutomaticSnapshotsTakeOneAPassAndMoveTheClockTwoTicks) {
    LinkedDataDir data;
    CwdGuard here(data.path());
    for (const char* start : {"-NOINTRO", "9110"}) {
        SCOPED_TRACE(start);
        Start({start});
        ASSERT_TRUE(MainPass());
        Snap* snap = Snap::Current(true);
        ASSERT_NE(snap, nullptr);
        snap->EnableAuto();
        for (int late : {0, 1, 7, 30}) {
            const uint32 before = Clock().GetTicks();
            clock_.AdvanceTicks(uint32(late));
            ASSERT_TRUE(MainPass());
            EXPECT_EQ(Clock().GetTicks(), before + 2) << late << " ticks late";
        }
        EXPECT_EQ(snap->AutoNumber(), 4);
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(fs::exists(data.path() / ("sn" + std::to_string(k) + ".lbm"))) << k;
        EXPECT_FALSE(fs::exists(data.path() / "sn4.lbm"));
        snap->DisableAuto();
        const uint32 before = Clock().GetTicks();
        clock_.AdvanceTicks(10);
        ASSERT_TRUE(MainPass());
        if (CurrentWorld())
            EXPECT_EQ(Clock().GetTicks(), before + 1);
        else
            EXPECT_GE(Clock().GetTicks(), before + 10);
        EXPECT_EQ(Snap::Current(false)->AutoNumber(), 4);
        EXPECT_FALSE(fs::exists(data.path() / "sn4.lbm"));
        Stop();
        EXPECT_EQ(gGlobals.snapGrip, 0);
        EXPECT_EQ(gSnap, nullptr);
    }
}

TEST_F(MainLoop, OneRoomSwitchAtTheStartOfThePass) {
    Start({"-NOINTRO"});
    VRH_RoomMgr::NewRoom(ROOM_CREDITS);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_CREDITS);
    EXPECT_EQ(VRH_RoomMgr::PreviousRoom(), ROOM_MAINMENU);
    EXPECT_NE(AFindObject<Credits>(gGlobals.roomMgr.roomGrip), nullptr);
}

// ---------------------------------------------------------------------------
// Saving and restoring between passes

TEST_F(MainLoop, APendingSaveIsWrittenAtTheEndOfThePass) {
    Start({"-NOINTRO"});
    saveSlot = 3;
    std::snprintf(saveDescription, sizeof saveDescription, "before the gate");
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(saveSlot, 0);
    char text[40];
    uint16 v1 = 0, v2 = 0;
    ASSERT_EQ(GetSaveInfo(SaveFile(3).c_str(), text, sizeof text, &v1, &v2), SAVE_OK);
    EXPECT_STREQ(text, "before the gate");
    EXPECT_EQ(v1, 0);
    EXPECT_EQ(v2, 93);
}

TEST_F(MainLoop, AFailedSaveKeepsTheOldFileIsLoggedAndTheGameGoesOn) {
    Start({"-NOINTRO"});
    saveSlot = 3;
    std::snprintf(saveDescription, sizeof saveDescription, "the old one");
    MainSaveRestore();
    const std::string old = ReadFile(SaveFile(3));
    ASSERT_FALSE(old.empty());

    OsSetReplaceWriteLimitForTest(100);  // the disk fills up
    saveSlot = 3;
    std::snprintf(saveDescription, sizeof saveDescription, "the new one");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MainPass());
    const std::string err = testing::internal::GetCapturedStderr();
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_NE(err.find("save failed.  error #3"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(SaveFile(3)), old);
    EXPECT_EQ(saveSlot, 0);
    EXPECT_TRUE(MainPass());
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    // The player sees it: an error popup with the text, in front of the
    // running room, which asks for no other room.
    VRH_ErrorPopup* popup = AFindObject<VRH_ErrorPopup>(grip(gContextMgr->Contexts().First()));
    ASSERT_NE(popup, nullptr) << "no error popup in front";
    EXPECT_TRUE(popup->Opened());
    EXPECT_EQ(popup->TextGroup(), 0) << "the text as it was given";
    EXPECT_EQ(popup->Room(), 0);
}

// A link save draws nothing from the synchronised generator, which both
// machines of a link game must draw alike: where no turns go to a peer (here
// no battle) it is made at once under a number of the local generator; under
// the peer's number when the peer told it.
TEST_F(MainLoop, ALinkSaveDrawsNothingFromTheSynchronisedGenerator) {
    Start({"-NOINTRO"});
    struct Case {
        const char* name;
        uint8 settled;
        int32 told;  // the number the turn exchange settled
    } cases[] = {{"asked for here", 0, 0}, {"told by the peer", LINK_SAVE_HEARD, 4321}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASeedRandom(777);
        const uint32 sync = gGlobals.syncRandom.GetSeed(), calls = gGlobals.randGenCalls;
        TRandom local = gGlobals.localRandom;
        const int32 expected = c.settled ? c.told : local.Next(LINK_SAVE_NUMBERS);
        netSaveRequest = LINK_SAVE_SLOT;
        netSaveSettled = c.settled;
        netSaveNum = c.told;
        MainSaveRestore();
        EXPECT_EQ(netSaveNum, expected);
        EXPECT_EQ(gGlobals.syncRandom.GetSeed(), sync);
        EXPECT_EQ(gGlobals.randGenCalls, calls);
        EXPECT_EQ(netSaveRequest, 0);
        EXPECT_EQ(netSaveSettled, 0);
        EXPECT_EQ(saveSlot, 0);
        char text[40];
        uint16 v1, v2;
        ASSERT_EQ(GetSaveInfo(SaveFile(11).c_str(), text, sizeof text, &v1, &v2), SAVE_OK);
        EXPECT_EQ(std::string(text), std::to_string(expected));
    }
}

TEST_F(MainLoop, ARestoreBringsTheGameBackWithItsRoom) {
    Start({"-NOINTRO"});
    ASSERT_TRUE(MainPass());
    saveSlot = 4;
    MainSaveRestore();
    const grip roomGrip = gGlobals.roomMgr.roomGrip;

    State().fogOn = 0;
    gGlobals.level = 3;
    VRH_RoomMgr::GetRoom()->Pause(true, false);
    restoreNum = 4;
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(restoreNum, 0);
    EXPECT_EQ(State().fogOn, 1);
    EXPECT_EQ(gGlobals.level, 0);
    EXPECT_EQ(gGlobals.roomMgr.roomGrip, roomGrip);
    MainMenu* room = AFindObject<MainMenu>(roomGrip);
    ASSERT_NE(room, nullptr) << "the room comes back in its class";
    EXPECT_EQ(VRH_RoomMgr::GetRoom(), room);
    EXPECT_EQ(room->PauseCount(), 0) << "resumed by force";
    EXPECT_EQ(gApp, AFindObject<VRH_Application>(gGlobals.appGrip));

    // The restored room still works: Esc in the main menu ends the program.
    APostEvent(EV_KEY_DOWN, 1);
    ASSERT_TRUE(MainPass());
    EXPECT_FALSE(MainPass());
}

TEST_F(MainLoop, ARestoredBattleRunsOnAndTheClockFollowsIt) {
    Start({"9110"});
    World* world = CurrentWorld();
    ASSERT_TRUE(MainPass());
    world->Pause(true, false);
    ASSERT_TRUE(MainPass());
    ASSERT_EQ(Clock().PauseCount(), 1);
    saveSlot = 5;
    MainSaveRestore();
    restoreNum = 5;
    MainSaveRestore();
    world = CurrentWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(world->Paused());
    EXPECT_EQ(world->PauseCount(), 0);
    EXPECT_EQ(State().clockPaused, 0);
    EXPECT_EQ(Clock().PauseCount(), 0);
    EXPECT_EQ(world->RubberBandLocks(), 0);
    const uint32 before = Clock().GetTicks();
    clock_.AdvanceTicks(4);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(Clock().GetTicks(), before + 1);
}

TEST_F(MainLoop, AFailedRestoreLeavesTheGameAsItWas) {
    Start({"-NOINTRO"});
    ASSERT_TRUE(MainPass());
    const grip roomGrip = gGlobals.roomMgr.roomGrip;
    State().fogOn = 0;
    restoreNum = 9;  // no such save
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(restoreNum, 0);
    EXPECT_EQ(State().fogOn, 0);
    EXPECT_EQ(gGlobals.roomMgr.roomGrip, roomGrip);
    EXPECT_NE(AFindObject<MainMenu>(roomGrip), nullptr);
    EXPECT_TRUE(MainPass());
}

// When the audio device is through with a sound is no part of the game: the
// audio thread may be early or late (load, another machine). A battle's
// spoken messages wait for the one before by the game clock, and a save made
// before the device got to a queued sound and one made after are the same.
TEST_F(MainLoop, WhenTheDeviceFinishesASoundChangesNeitherTheSpeechNorTheSave) {
    // The demonstration: no objectives in front to speak them.
    Start({"-SHOWOFF", "-NOINTRO"});
    for (int pass = 0; pass < 3; ++pass) {
        clock_.AdvanceTicks(1);
        ASSERT_TRUE(MainPass());
    }
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    ASSERT_NE(app, nullptr);
    TSound& voice = app->roomSound;
    voice.Stop();
    AppState& s = app->state;
    s.speechCount = 2;
    s.speechQueue[0] = SpeechEntry{{7226, 7322, 0}};
    s.speechQueue[1] = SpeechEntry{{7268, 0, 0}};
    clock_.AdvanceTicks(1);
    ASSERT_TRUE(MainPass());
    ASSERT_EQ(s.speechCount, 1) << "the first message is spoken";
    ASSERT_EQ(voice.QueueLength(), 1u);
    const uint32 length = ASoundTicks(7226) + ASoundTicks(7322);

    saveSlot = 6;
    std::snprintf(saveDescription, sizeof saveDescription, "a voice");
    MainSaveRestore();
    const std::string before = ReadFile(SaveFile(6));
    // The device ends the first part: the sound manager starts the queued one.
    voice.VoiceEnded();
    ASSERT_EQ(voice.QueueLength(), 0u);
    saveSlot = 6;
    MainSaveRestore();
    const std::string after = ReadFile(SaveFile(6));
    ASSERT_GT(before.size(), 100u);
    EXPECT_TRUE(before == after) << "the saves differ";

    // The device is through with the second part as well, long before its
    // time: the next message still waits for the length of both.
    AudioStopSample(voice.VoiceToken());
    ASSERT_FALSE(voice.IsPlaying());
    for (uint32 t = 1; t < length; ++t) {
        clock_.AdvanceTicks(1);
        ASSERT_TRUE(MainPass());
        ASSERT_EQ(s.speechCount, 1) << "tick " << t;
    }
    clock_.AdvanceTicks(1);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(s.speechCount, 0);
    EXPECT_TRUE(voice.Sounding());
}

// Two runs of the same game, with the same seed and the same input, write
// the same saved game byte for byte, though each run's heap lies elsewhere:
// nothing in a saved game may come from a host address.
class SameSaveChild : public MainLoop {};

TEST_F(SameSaveChild, PlaysAndSaves) {
    const char* dir = std::getenv("VRH_SAME_SAVE_DIR");
    const char* shift = std::getenv("VRH_SAME_SAVE_HEAP_SHIFT");
    if (!dir || !shift) GTEST_SKIP() << "run by SameSave.TwoRunsWriteTheSameFile";
    // A run whose heap is laid out otherwise: blocks taken and kept first.
    static std::vector<std::vector<uint8>> ballast;
    for (int i = 0; i < std::atoi(shift); ++i) ballast.emplace_back(size_t(64 + i * 37));
    env_.Set("APPDATA", dir);
    OsForgetSaveDir();
    const std::vector<std::string> args = {std::getenv("VRH_SAME_SAVE_ARGS")};
    Start(args);
    for (int pass = 0; pass < 30; ++pass) {
        if (pass % 3 == 0) MouseInt::PushMotion(14, 5);
        if (pass == 10) MouseInt::PushButtons(MOUSE_BITS_LEFT_DOWN);
        if (pass == 11) MouseInt::PushButtons(MOUSE_BITS_LEFT_UP);
        if (pass == 20) APostEvent(EV_KEY_DOWN, 0x39);
        if (pass == 24) {
            // A popup over the room: a window, buttons and a tint.
            auto* popup = new VRH_DefaultPopup(2);
            popup->SetButtonText(0, SQUIB_BUTTONS, 23);
            popup->SetButtonText(1, SQUIB_BUTTONS, 23);
            popup->SetFade(true);
            popup->Open(VRH_RoomMgr::GetRoom()->Palette().OwnGrip(), "The same game");
            popup->BringToFront();
        }
        clock_.AdvanceTicks(1);
        ASSERT_TRUE(MainPass()) << pass;
    }
    saveSlot = 6;
    std::snprintf(saveDescription, sizeof saveDescription, "the same game");
    MainSaveRestore();
    ASSERT_TRUE(fs::exists(SaveFile(6)));
}

TEST(SameSave, TwoRunsWriteTheSameFile) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const char* args : {"-NOINTRO", "9110"}) {
        SCOPED_TRACE(args);
        std::string files[2];
        for (int run = 0; run < 2; ++run) {
            ScratchDir dir;
            ProgramResult r = RunProgram(self, {self, "--gtest_filter=SameSaveChild.*"},
                                         {{"VRH_SAME_SAVE_DIR", dir.path().string()},
                                          {"VRH_SAME_SAVE_HEAP_SHIFT", run ? "97" : "0"},
                                          {"VRH_SAME_SAVE_ARGS", args}});
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
            files[run] = ReadFile(dir.path() / "Varnhold" / "6.sav");
            ASSERT_GT(files[run].size(), 100u);
        }
        ASSERT_EQ(files[0].size(), files[1].size());
        size_t differ = 0, first = files[0].size();
        for (size_t i = 0; i < files[0].size(); ++i)
            if (files[0][i] != files[1][i]) {
                if (first == files[0].size()) first = i;
                ++differ;
            }
        EXPECT_EQ(differ, 0u) << "first difference at byte " << first << " of " << files[0].size();
    }
}

// ---------------------------------------------------------------------------
// Shut-down

TEST_F(MainLoop, ShutDownDeletesEverythingAndPrintsAClosingQuote) {
    Start({"-NOINTRO"});
    ASSERT_TRUE(MainPass());
    testing::internal::CaptureStdout();
    Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::set<std::string> quotes = {
        "\nA wall is only as strong as the hands that keep it.\n- Sayings of the Varnhold masons\n",
        "\nMana spent in haste is mana lent to the enemy.\n- Teyra of the Seventh Portal\n",
        "\nThe fog hides the road, not the walker.\n- Old road song\n",
        "\nEvery acolyte dreams of the tower; few remember the mud.\n- From the Hall of Legends\n",
    };
    EXPECT_TRUE(quotes.count(out)) << out;
    EXPECT_EQ(gContextMgr, nullptr);
    EXPECT_EQ(gGraphicsMgr, nullptr);
    EXPECT_EQ(gFontMgr, nullptr);
    EXPECT_EQ(gSoundMgr, nullptr);
    EXPECT_EQ(gResMgr, nullptr);
    EXPECT_EQ(gEventMgr, nullptr);
    EXPECT_EQ(gMouse, nullptr);
    EXPECT_EQ(gCommMgr, nullptr);
    EXPECT_EQ(gMono, nullptr);
    EXPECT_EQ(gGlobals.appGrip, 0);
    EXPECT_EQ(gGlobals.roomMgr.roomGrip, 0);
}

TEST_F(MainLoop, TheQuoteFollowsTheLanguage) {
    Start({"-GERMAN", "-NOINTRO"});
    testing::internal::CaptureStdout();
    Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\n[DE] ", 0), 0u) << out;
    SquibRes::SetBase(0);
}

// A data set whose closing-quote table is missing or counts no quotes.
TEST(ExitQuote, StaysEmptyWithoutATableOrAQuote) {
    for (const char* count : {"", "0", "-3", "2"}) {
        SCOPED_TRACE(count);
        ResDir dir;
        if (*count) {
            // Entry 1000 the count; with "2" quote 1 (entry 1020) is missing.
            std::vector<uint8> table = {3, 0, 0, 0};
            auto put = [&](uint32 v) {
                for (int i = 0; i < 4; ++i) table.push_back(uint8(v >> (8 * i)));
            };
            const std::string texts[] = {count, "A quote.", "2000"};
            const uint32 ids[] = {1000, 1010, 1011};
            uint32 offset = 0;
            for (int i = 0; i < 3; ++i) {
                put(offset);
                put(ids[i]);
                offset += uint32(texts[i].size() + 1);
            }
            for (const std::string& t : texts) table.insert(table.end(), t.c_str(), t.c_str() + t.size() + 1);
            dir.Stuff("TEXT", {Plain(RES_TEXT, 6000, table)});
        }
        dir.Finish();
        ResMgrHolder res;
        gGlobals = GameGlobals();
        // Quote 0 or 1 is drawn for "2"; a missing quote leaves both empty,
        // and a found one keeps its missing attribution empty.
        PickExitQuote();
        if (std::string(count) == "2" && exitQuote[0]) {
            EXPECT_STREQ(exitQuote, "A quote.");
        } else {
            EXPECT_STREQ(exitQuote, "");
        }
        EXPECT_STREQ(exitAttribution, "");
    }
}

}  // namespace
