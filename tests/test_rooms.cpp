// Rooms and the room manager: requests and switches, what a switch frees and
// shows, the counted pause, the link watch, the records, and the stand-in
// rooms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "ASSESS.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "ENCYCLO.HPP"
#include "ENCYMENU.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "LEGENDOP.HPP"
#include "MAINMENU.HPP"
#include "MOUSEINT.HPP"
#include "NOISEMENU.HPP"
#include "OPTMENU.HPP"
#include "PALCORE.HPP"
#include "RESMGR.HPP"
#include "SAVEMENU.HPP"
#include "SCRIMAGE.HPP"
#include "SPENDEXP.HPP"
#include "TUTORIAL.HPP"
#include "VICTORY.HPP"
#include "standin_room.hpp"
#include "WORLD.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "battle_fixture.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "res_fixture.hpp"
#include "video_linux.hpp"

using namespace vrhtest;

namespace {

// What the test rooms saw, in order.
std::vector<std::string> gLog;

// A room that notes its set-up, clean-up, pauses and input, and can be told
// to misbehave.
class TestRoom : public VRH_Room {
public:
    explicit TestRoom(int32 n) : number(n) {}
    ~TestRoom() override { gLog.push_back("delete " + std::to_string(number)); }
    void Setup() override {
        gLog.push_back("setup " + std::to_string(number));
        if (onSetup) onSetup(this);
        VRH_Room::Setup();
        if (requestInSetup) VRH_RoomMgr::NewRoom(requestInSetup);
    }
    void Cleanup() override {
        gLog.push_back("cleanup " + std::to_string(number));
        if (deleteInCleanup) delete this;
    }
    void SetPaused(bool on) override { gLog.push_back(on ? "paused" : "resumed"); }
    int HandleMsg(Message& msg) override {
        if (msg.msgClass == MSG_EVENT) gLog.push_back("event " + std::to_string(msg.value));
        return VRH_Room::HandleMsg(msg);
    }

    int32 number;
    int32 requestInSetup = 0;
    bool deleteInCleanup = false;
    void (*onSetup)(TestRoom*) = nullptr;
};

// Rooms 3, 5 and 6 are test rooms, others the real factory's; what the next
// test room made is to do can be prepared through gNext (a room built before
// the switch would be one more room over the old one, which the switch
// closes with it).
struct NextRoom {
    int32 requestInSetup = 0;
    void (*onSetup)(TestRoom*) = nullptr;
} gNext;
VRH_Room* TestFactory(int32 n) {
    if (n == 3 || n == 5 || n == 6) {
        TestRoom* r = new TestRoom(n);
        r->requestInSetup = gNext.requestInSetup;
        r->onSetup = gNext.onSetup;
        gNext = NextRoom();
        return r;
    }
    return nullptr;
}

// The managers as the program's start-up makes them, on the sample data.
class Rooms : public testing::Test {
protected:
    Rooms() : cwd_(VRH_TEST_DATA_DIR) {
        // The dummy drivers, also when the test runs outside ctest.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        gGlobals = GameGlobals();
        gLog.clear();
        res_ = new ResMgrHolder;
        gfx_ = new (NewSystem) GraphicsMgr(1);
        fonts_ = new (NewSystem) FontMgr;
        fonts_->SetFont(9050);
        mouse_ = new (NewSystem) MouseInt;
        mouse_->SetResolution(0, 0, 319, 399);
        mouse_->SetCursor(RES_ANIM, 9000, 1, 256);
        mouse_->Hide();
        VRH_RoomMgr::SetFactoryForTest(&TestFactory);
    }
    ~Rooms() override {
        VRH_RoomMgr::CloseRoom();
        VRH_RoomMgr::SetFactoryForTest(nullptr);
        delete gCommMgr;
        delete mouse_;
        delete fonts_;
        AKillGraphics();
        delete res_;
        gGlobals = GameGlobals();
    }
    static void Switch(int32 n) {
        VRH_RoomMgr::NewRoom(n);
        VRH_RoomMgr::SwitchRoom();
    }

    CwdGuard cwd_;
    EngineManagers engine_;
    ResMgrHolder* res_;
    GraphicsMgr* gfx_;
    FontMgr* fonts_;
    MouseInt* mouse_;
};

// ---------------------------------------------------------------------------
// Requests

TEST(RoomRequests, ASecondRequestBeforeTheSwitchIsFatal) {
    gGlobals = GameGlobals();
    EXPECT_EXIT(
        {
            VRH_RoomMgr::NewRoom(2);
            VRH_RoomMgr::NewRoom(9);
        },
        testing::ExitedWithCode(1), "RoomMgr::NewRoom\\(9\\) - new room 2 already set!");
}

TEST_F(Rooms, ARequestDuringTheNewRoomsSetupIsFatal) {
    gNext.requestInSetup = 5;
    EXPECT_EXIT(Switch(3), testing::ExitedWithCode(1),
                "RoomMgr::NewRoom\\(5\\) - new room 3 already set!");
    gNext = NextRoom();
}

TEST_F(Rooms, AnUnknownRoomNumberIsFatalAtTheSwitch) {
    VRH_RoomMgr::NewRoom(15);
    EXPECT_EXIT(VRH_RoomMgr::SwitchRoom(), testing::ExitedWithCode(1),
                "Invalid Room Number: 15\n\tat line [0-9]+, file src/SRC/VRHROOM.CPP");
}

TEST_F(Rooms, ASwitchCleansTheOldRoomUpDeletesItAndBuildsTheNew) {
    Switch(3);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), 3);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
    VRH_Room* first = VRH_RoomMgr::GetRoom();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gGlobals.roomMgr.roomGrip, first->OwnGrip());
    EXPECT_TRUE(first->Active());

    Switch(5);
    EXPECT_EQ(gLog, (std::vector<std::string>{"setup 3", "cleanup 3", "delete 3", "setup 5"}));
    EXPECT_EQ(VRH_RoomMgr::PreviousRoom(), 3);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), 5);

    // A room that ends itself in its clean-up is not deleted twice.
    static_cast<TestRoom*>(VRH_RoomMgr::GetRoom())->deleteInCleanup = true;
    gLog.clear();
    VRH_RoomMgr::CloseRoom();
    EXPECT_EQ(gLog, (std::vector<std::string>{"cleanup 5", "delete 5"}));
    EXPECT_EQ(VRH_RoomMgr::GetRoom(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), 0);
}

TEST_F(Rooms, ASwitchWithNothingPendingChangesNothing) {
    Switch(3);
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    const grip palette = ALoad(RES_PALETTE, 1, false);
    const uint16 loaded = gResMgr->LoadedCount();
    gLog.clear();
    VRH_RoomMgr::SwitchRoom();
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(VRH_RoomMgr::GetRoom(), room);
    EXPECT_EQ(gResMgr->LoadedCount(), loaded);
    EXPECT_EQ(gMemMgr->GripState(palette), 3);
}

TEST_F(Rooms, ASwitchFreesRunTimeResourcesAndUnlockedOnesAndKeepsLockedOnes) {
    Switch(3);
    const grip unlocked = ALoad(RES_PALETTE, 1, false);
    const grip locked = ALoad(RES_PALETTE, 2, false);
    gResMgr->Lock(locked);
    int32 madeNumber = 0;
    const grip made = ACreateCel(&madeNumber, 0, 0, 8, 8, 3, 0);
    gResMgr->Lock(made);
    gResMgr->Lock(made);
    auto listed = [](grip g) {
        for (uint16 i = 1; i <= gResMgr->LoadedCount(); ++i)
            if (gResMgr->LoadedAt(i) == g) return true;
        return false;
    };
    ASSERT_TRUE(listed(unlocked) && listed(locked) && listed(made));
    ASSERT_EQ(gResMgr->Find(RES_CEL, madeNumber, false), made);
    Switch(5);
    // (Freed grips may be handed out again at once, so the list tells.)
    EXPECT_FALSE(listed(unlocked)) << "an unlocked resource goes";
    EXPECT_EQ(gResMgr->Find(RES_PALETTE, 1, false), 0);
    EXPECT_EQ(gResMgr->Find(RES_CEL, madeNumber, false), 0)
        << "a resource made at run time goes, locked or not";
    ASSERT_TRUE(listed(locked)) << "a locked resource stays";
    EXPECT_EQ(gResMgr->Find(RES_PALETTE, 2, false), locked);
}

// What the new room's set-up finds before the base set-up runs.
struct AtSetup {
    uint32 cel = 0;
    uint16 hideCount = 0;
    uint8 screen[PALETTE_BYTES] = {};
} gAtSetup;

TEST_F(Rooms, TheNewRoomStartsWithTheWaitCursorAndThePaletteItFadedThrough) {
    gNext.onSetup = [](TestRoom*) {
        gAtSetup.cel = AMouseInt()->GetCel();
        gAtSetup.hideCount = AMouseInt()->HideCount();
        AGetPalette(gAtSetup.screen, 0, 255);
    };
    Switch(3);
    EXPECT_EQ(gAtSetup.cel, CURSOR_WAIT);
    EXPECT_EQ(gAtSetup.hideCount, 0) << "the wait cursor shows";
    TPalette expected;
    expected.Load(ROOM_PALETTE);
    EXPECT_EQ(0, std::memcmp(gAtSetup.screen, expected.Table(), PALETTE_BYTES));
    EXPECT_EQ(0, std::memcmp(VRH_RoomMgr::GetRoom()->Palette().Table(), std::vector<uint8>(768).data(), 768))
        << "the base set-up makes the room palette black";

    // After the base set-up the arrow is back.
    EXPECT_EQ(AMouseInt()->GetCel(), CURSOR_ARROW);
    uint8 screen[PALETTE_BYTES];
    AGetPalette(screen, 0, 255);
    EXPECT_EQ(0, std::memcmp(screen, std::vector<uint8>(768).data(), 768));
}

TEST_F(Rooms, InputQueuedBeforeTheSwitchIsWithdrawn) {
    Switch(3);
    APostEvent(EV_KEY_DOWN, 30);
    APostEvent(EV_MOUSE_DOWN, 1);
    Switch(5);
    gLog.clear();
    for (int i = 0; i < 3; ++i) gEventMgr->Process();
    EXPECT_TRUE(gLog.empty());
    APostEvent(EV_KEY_DOWN, 31);
    gEventMgr->Process();
    EXPECT_EQ(gLog, (std::vector<std::string>{"event 31"}));
}

// ---------------------------------------------------------------------------
// The counted pause

TEST_F(Rooms, PausesAreCountedAndAForcedResumeClearsThemAll) {
    Switch(3);
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    struct Step {
        bool on, force;
        int32 count;
        std::vector<std::string> calls;
    };
    const std::vector<Step> steps = {
        {false, false, 0, {}},            // resuming an unpaused room does nothing
        {true, false, 1, {"paused"}},
        {true, false, 2, {}},
        {false, false, 1, {}},            // two pauses, one resume: still paused
        {false, false, 0, {"resumed"}},
        {true, false, 1, {"paused"}},
        {true, false, 2, {}},
        {true, false, 3, {}},
        {false, true, 0, {"resumed"}},    // forced: any number at once
        {true, true, 1, {"paused"}},
        {true, true, 1, {"paused"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        gLog.clear();
        room->Pause(steps[i].on, steps[i].force);
        EXPECT_EQ(room->PauseCount(), steps[i].count);
        EXPECT_EQ(gLog, steps[i].calls);
    }
}

// ---------------------------------------------------------------------------
// The link watch

// A device that hands out the packets a test queues.
class QueueDevice : public TComm {
public:
    int GetRemoteNodes(int*) override { return 1; }
    uint8 Init(int) override { return COMM_OK; }
    uint8 Connect() override { return COMM_OK; }
    uint8 Disconnect() override { return COMM_OK; }
    uint8 Send(CommPacket*, bool) override { return COMM_OK; }
    uint8 Receive(CommPacket* out) override {
        if (queue.empty()) return SetError(COMM_PACKET_NOT_AVAILABLE);
        uint8* data = out->data;
        *out = queue.front();
        out->data = data;
        queue.pop_front();
        return COMM_OK;
    }
    int PacketAvailable() override {
        if (queue.empty()) return 0;
        rx_ = queue.front();
        return 1;
    }
    uint8 DiscardPacket() override {
        if (!queue.empty()) queue.pop_front();
        return COMM_OK;
    }
    void Push(int32 message) {
        CommPacket p{};
        p.type = COMM_XFER_BLOCK_DATA;
        p.arg = message;
        queue.push_back(p);
    }
    std::deque<CommPacket> queue;
};

TEST_F(Rooms, ThePeersLeavingEndsTheLinkGameAndTheWatch) {
    new (NewSystem) TCommMgr;
    QueueDevice* device = new (NewSystem) QueueDevice;
    gCommMgr->Open(device, 0);
    Switch(3);
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    gGlobals.gameMode = GM_LINK;
    room->SetLinkWatch(true);

    room->Cycle();  // nothing there
    EXPECT_EQ(gGlobals.linkDown, 0);

    device->Push(VMSG_DISCONNECT);
    room->Cycle();
    // The error popup tells the player: the link's text 9110/2, over the
    // room, open, in front of every other context, and leading nowhere.
    VRH_ErrorPopup* popup = nullptr;
    int popups = 0;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3)
            if (VRH_ErrorPopup* p = AFindObject<VRH_ErrorPopup>(g)) popup = p, ++popups;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(popup->Opened());
    EXPECT_EQ(popup->TextGroup(), 9110);
    EXPECT_EQ(popup->TextEntry(), 2);
    EXPECT_EQ(popup->Room(), ROOM_NONE);
    EXPECT_EQ(gContextMgr->Contexts().NodeAt(gContextMgr->Contexts().Head())->value, uint32(popup->OwnGrip()));
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
    EXPECT_FALSE(room->LinkWatch());
    EXPECT_EQ(room->LinkPacket().data, nullptr) << "no address outlives the look at the link";
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0) << "the watch names no room";
}

TEST_F(Rooms, PollLinkHandlesTheStartOverAndDropsOtherMessages) {
    new (NewSystem) TCommMgr;
    QueueDevice* device = new (NewSystem) QueueDevice;
    gCommMgr->Open(device, 0);
    Switch(3);
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    CommPacket packet{};
    EXPECT_FALSE(room->PollLink(&packet, 9));

    device->Push(13);
    EXPECT_FALSE(room->PollLink(&packet, 9));
    EXPECT_TRUE(device->queue.empty()) << "an unexpected message is taken and dropped";
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);

    device->Push(VMSG_INIT);
    EXPECT_TRUE(room->PollLink(&packet, 9));
    // The error popup is up; its button leads to the room given.
    VRH_ErrorPopup* popup = nullptr;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX && !popup; ++g)
        if (gMemMgr->GripState(g) == 3) popup = AFindObject<VRH_ErrorPopup>(g);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Room(), 9);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0) << "nothing switches before the button is pressed";
    EXPECT_EQ(gGlobals.linkDown, 0);
    EXPECT_EQ(packet.data, nullptr);
}

// ---------------------------------------------------------------------------
// Records

TEST_F(Rooms, TheRoomRecordIs972BytesAndReadsBack) {
    Switch(3);
    VRH_Room* room = VRH_RoomMgr::GetRoom();
    room->Pause(true, false);
    room->Pause(true, false);
    room->SetLinkWatch(true);
    room->Palette().Load(ROOM_PALETTE);
    FILE* f = std::tmpfile();
    ASSERT_EQ(room->Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), long(ROOM_RECORD_BYTES));

    TestRoom other(6);
    std::rewind(f);
    ASSERT_EQ(other.Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(other.PauseCount(), 2);
    EXPECT_TRUE(other.LinkWatch());
    EXPECT_EQ(0, std::memcmp(other.Palette().Table(), room->Palette().Table(), PALETTE_BYTES));

    // A negative pause count is refused and changes nothing.
    std::fseek(f, 8, SEEK_SET);
    const uint8 minus[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::fwrite(minus, 1, 4, f);
    std::rewind(f);
    TestRoom third(6);
    EXPECT_EQ(third.Archive(RESTORE_READ, f), 0);
    EXPECT_EQ(third.PauseCount(), 0);
    // So is a short record.
    std::fclose(f);
    f = std::tmpfile();
    std::fwrite(minus, 1, 4, f);
    std::rewind(f);
    EXPECT_EQ(third.Archive(RESTORE_READ, f), 0);
    std::fclose(f);
}

TEST(RoomMgrRecord, Is32BytesAndRefusesRoomNumbersOutOfRange) {
    gGlobals = GameGlobals();
    RoomMgrFields& m = gGlobals.roomMgr;
    m.roomGrip = 77;
    m.currentRoom = 9;
    m.previousRoom = 8;
    m.menuReturnMode = 2;
    m.menuErrorCode = 15;
    FILE* f = std::tmpfile();
    ASSERT_EQ(VRH_RoomMgr::Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), long(ROOM_MGR_RECORD_BYTES));
    gGlobals = GameGlobals();
    std::rewind(f);
    ASSERT_EQ(VRH_RoomMgr::Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(m.roomGrip, 77);
    EXPECT_EQ(m.currentRoom, 9);
    EXPECT_EQ(m.previousRoom, 8);
    EXPECT_EQ(m.menuReturnMode, 2);
    EXPECT_EQ(m.menuErrorCode, 15);

    std::fseek(f, 12, SEEK_SET);  // the current room
    const uint8 fifteen[4] = {15, 0, 0, 0};
    std::fwrite(fifteen, 1, 4, f);
    std::rewind(f);
    gGlobals = GameGlobals();
    EXPECT_EQ(VRH_RoomMgr::Archive(RESTORE_READ, f), 0);
    EXPECT_EQ(m.currentRoom, 0);
    std::fclose(f);
}

// A restored record whose room grip names another object is refused, so the
// main loop never takes it for a room; a battle grip that holds no battle is
// no battle to the main loop.
TEST_F(Rooms, ARestoredRoomGripMustHoldARoom) {
    // The battle reads its scenario from the application.
    VRH_Application* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    Switch(ROOM_WORLD);
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, nullptr), 0);
    const grip room = gGlobals.roomMgr.roomGrip;
    gGlobals.roomMgr.roomGrip = app->OwnGrip();
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, nullptr), 1);
    gGlobals.roomMgr.roomGrip = room;
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, nullptr), 0);
    gGlobals.worldGrip = app->OwnGrip();
    EXPECT_EQ(CurrentWorld(), nullptr);
    gGlobals.worldGrip = room;
    gGlobals.appGrip = 0;
    delete app;
}

// ---------------------------------------------------------------------------
// Popups over the battle, and the stand-in rooms

TEST_F(Rooms, APopupOverTheBattleLocksItsRubberBandWhileItLives) {
    VRH_Application* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    Switch(ROOM_WORLD);
    World* world = CurrentWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(gGlobals.worldGrip, world->OwnGrip());
    // The objectives the battle opens at its start are such a popup.
    WinLose* objectives = vrhtest::FrontPopup<WinLose>();
    ASSERT_NE(objectives, nullptr);
    EXPECT_EQ(world->RubberBandLocks(), 1);
    objectives->Cleanup();
    EXPECT_EQ(world->RubberBandLocks(), 0);
    VRH_RM_Popup* popup = new VRH_RM_Popup;
    EXPECT_EQ(world->RubberBandLocks(), 1);
    delete popup;
    EXPECT_EQ(world->RubberBandLocks(), 0);
    gGlobals.gameMode = GM_SHOWOFF;
    popup = new VRH_RM_Popup;
    delete popup;
    EXPECT_EQ(world->RubberBandLocks(), 1) << "the show-off keeps it locked";

    Switch(ROOM_MAINMENU);
    EXPECT_EQ(gGlobals.worldGrip, 0) << "the battle forgets its grip when it goes";
    EXPECT_EQ(CurrentWorld(), nullptr);
    gGlobals.appGrip = 0;
    delete app;
}

// White pixels of the drawing page in a band of rows.
int WhiteIn(int y1, int y2) {
    const uint8* page = VideoGetState().DrawPage;
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < 320; ++x) n += page[y * 320 + x] == 255;
    return n;
}

TEST_F(Rooms, APlainRoomShowsItsNumberAndEscGoesToTheMainMenu) {
    UsePlainRoomForTest(ROOM_NETHALL);
    Switch(ROOM_NETHALL);
    UsePlainRoomForTest(0);
    gfx_->Update();
    EXPECT_GT(WhiteIn(168, 182), 20) << "the room's number is drawn";
    EXPECT_EQ(WhiteIn(0, 150), 0);
    uint8 screen[PALETTE_BYTES];
    AGetPalette(screen, 0, 255);
    TPalette expected;
    expected.Load(ROOM_PALETTE);
    EXPECT_EQ(0, std::memcmp(screen, expected.Table(), PALETTE_BYTES)) << "faded in";

    APostEvent(EV_KEY_DOWN, 1);
    gEventMgr->Process();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    APostEvent(EV_KEY_DOWN, 1);
    gEventMgr->Process();  // a second Esc asks for nothing more
    VRH_RoomMgr::SwitchRoom();
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);

    // Esc in the main menu ends the program.
    EXPECT_FALSE(gContextMgr->QuitRequested());
    APostEvent(EV_KEY_DOWN, 1);
    gEventMgr->Process();
    EXPECT_TRUE(gContextMgr->QuitRequested());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
}

// A room switch from the battle takes every popup open over it along: none
// is left in the context list, and no picture of theirs in the display list
// (the switch releases their canvases, so a picture left behind ends the
// next update with "Dynamic resource not found"). A request from outside
// them (here straight to the room manager), Quit Game of the link-ended
// popup over the objectives of a battle whose link went down at its start,
// and a battle decided under an open popup.
TEST(RoomSwitch, LeavingTheBattleClosesEveryPopupOpenOverIt) {
    vrhtest::BattleOptions o;
    o.computerPlays = false;
    o.keepStartWindows = true;
    vrhtest::BattleFixture b(o);
    struct Case {
        const char* what;
        // Opens what stands over the battle; the battle is there already.
        std::function<void()> open;
        // Leaves the battle (by default asks for the main menu).
        std::function<void()> leave;
        int32 room;
        // The windows the battle opens at its start are kept open.
        bool startWindows = false;
    };
    auto palette = [&] { return b.world().Record().palette; };
    auto mainMenu = [] { VRH_RoomMgr::NewRoom(ROOM_MAINMENU); };
    const Case cases[] = {
        {"the objectives at the battle's start", [] {}, mainMenu, ROOM_MAINMENU, true},
        {"the objectives from their button", [&] { vrhtest::PressKey(b, SDL_SCANCODE_V); }, mainMenu,
         ROOM_MAINMENU},
        {"the encyclopedia's menu", [&] { vrhtest::PressKey(b, SDL_SCANCODE_E); }, mainMenu, ROOM_MAINMENU},
        {"the encyclopedia over its menu",
         [&] {
             vrhtest::PressKey(b, SDL_SCANCODE_E);
             (new Encyclopedia)->ShowPage(0, 0);
         },
         mainMenu, ROOM_MAINMENU},
        {"the experience popup", [&] { (new SpendExperience)->Setup(palette()); }, mainMenu, ROOM_MAINMENU},
        {"the option panel and its volume screen",
         [&] {
             vrhtest::PressKey(b, SDL_SCANCODE_ESCAPE);
             (new NoiseMenu)->Setup(4);
         },
         mainMenu, ROOM_MAINMENU},
        {"the confirmation panel", [] { (new SubOptionMenu)->Setup(0, 7); }, mainMenu, ROOM_MAINMENU},
        {"the save screen", [&] { vrhtest::PressKey(b, SDL_SCANCODE_F3); }, mainMenu, ROOM_MAINMENU},
        {"the tutorial's lesson", [&] { b.Enter(9430, GM_TUTORIAL); }, mainMenu, ROOM_MAINMENU},
        {"the legend opponent over the objectives", [&] { b.Enter(9132, GM_LEGEND); }, mainMenu, ROOM_MAINMENU},
        {"Quit Game of the link-ended popup over the objectives",
         [] {
             gGlobals.linkDown = 1;
             (new VRH_WorldEnderPopup)->Setup();
         },
         [&] {
             auto* ender = vrhtest::FrontPopup<VRH_WorldEnderPopup>();
             ASSERT_NE(ender, nullptr);
             ASSERT_TRUE(ender->LinkWasDown());
             vrhtest::ClickButton(b, ender->Button(1));
         },
         ROOM_MAINMENU, true},
        {"a battle decided under the encyclopedia's menu",
         [&] {
             vrhtest::PressKey(b, SDL_SCANCODE_E);
             (new VictoryDefeat)->Setup(palette(), true);
         },
         [&] {
             auto* victory = vrhtest::FrontPopup<VictoryDefeat>();
             ASSERT_NE(victory, nullptr);
             vrhtest::ClickButton(b, victory->DoneButton());
         },
         ROOM_ASSESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (gGlobals.roomMgr.currentRoom != ROOM_WORLD) b.Enter(vrhtest::kOpenField, GM_NONE);
        ASSERT_EQ(gGlobals.roomMgr.currentRoom, ROOM_WORLD);
        if (!c.startWindows) b.CloseStartWindows();
        c.open();
        b.Step();
        // What stands over the battle, and the pictures it shows.
        std::vector<std::pair<grip, uint32>> popups;
        for (ListNode* n = gContextMgr->Contexts().FirstNode(); n; n = gContextMgr->Contexts().NodeAfter(n))
            if (dynamic_cast<VRH_Room*>(ObjectMgr::Live(grip(n->value))) && grip(n->value) != b.world().OwnGrip())
                popups.push_back({grip(n->value), ObjectMgr::Serial(grip(n->value))});
        ASSERT_FALSE(popups.empty());
        c.leave();
        b.Step(3);
        ASSERT_EQ(gGlobals.roomMgr.currentRoom, c.room);
        for (const auto& [g, serial] : popups) EXPECT_NE(ObjectMgr::Serial(g), serial) << "a popup stays";
        for (ListNode* n = gContextMgr->Contexts().FirstNode(); n; n = gContextMgr->Contexts().NodeAfter(n)) {
            Object* context = dynamic_cast<Object*>(ObjectMgr::Live(grip(n->value)));
            ASSERT_NE(context, nullptr);
            EXPECT_TRUE(grip(n->value) == gGlobals.roomMgr.roomGrip || grip(n->value) == gGlobals.appGrip)
                << context->Name() << " is left in the context list";
        }
        ScrimList& shown = gGraphicsMgr->DisplayList();
        for (ListNode* n = shown.FirstNode(); n; n = shown.NodeAfter(n)) {
            const Scrimage* scrim = AFindObject<Scrimage>(grip(n->value));
            ASSERT_NE(scrim, nullptr);
            EXPECT_NE(AFindImageResource(scrim->resType, scrim->resNumber), 0)
                << "a picture without its resource, owned by g" << scrim->owner;
        }
        gGlobals.linkDown = 0;
        gGlobals.gameMode = GM_NONE;
    }
}

}  // namespace
