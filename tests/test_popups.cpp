// Popups over a room made by the room manager: a two-button popup with the
// tint, the pause of the room beneath, the cursor, font, mouse limits and hide
// count given back on closing; the link game's mode; the error popup and the
// world-ender popup's flows against the stand-in battle room; popups that
// close themselves from inside their own handlers; the missing-squib errors;
// and a screenshot of a popup over a room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "standin_room.hpp"
#include "WORLD.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "WINLOSE.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

// The room beneath: the sample backdrop, counting its pauses.
class ShowRoom : public VRH_Room {
public:
    ShowRoom() { SetName("ShowRoom"); }
    void Setup() override {
        VRH_Room::Setup();
        Guy* g = new Guy;
        guy = g->OwnGrip();
        g->SetRes(RES_CEL, 8800, 1);
        g->SetPos(0, 0);
        g->SetPriority(0);
        Add(guy, CTX_SCRIM);
        palette_.Load(9100);
        palette_.Apply();
    }
    void Cleanup() override {
        if (Guy* g = AFindObject<Guy>(guy)) delete g;
        guy = 0;
    }
    void SetPaused(bool on) override { paused.push_back(on); }
    // Records the key presses that reach it.
    int HandleMsg(Message& msg) override {
        if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) keys.push_back(msg.value);
        return VRH_Room::HandleMsg(msg);
    }
    grip guy = 0;
    std::vector<bool> paused;
    std::vector<int32> keys;
};

VRH_Room* MakeShowRoom(int32 n) { return n == 1 ? new ShowRoom : nullptr; }

// A two-button popup that records its notices; a click closes it.
class TwoButtons : public VRH_DefaultPopup {
public:
    TwoButtons() : VRH_DefaultPopup(2) {
        SetButtonText(0, SQUIB_LINK, 5);
        SetButtonText(1, SQUIB_LINK, 6);
        SetText(SQUIB_LINK, 4, 1);
    }
    int HandleNotice(Message& msg) override {
        clicked = msg.Source() == Button(0) ? 0 : msg.Source() == Button(1) ? 1 : -1;
        Cleanup();
        return 1;
    }
    static inline int clicked = -2;
};

int gPeerToAI = 0;
int gEnded = 0;

class Popups : public testing::Test {
protected:
    void SetUp() override {
        gGlobals.gameMode = GM_NONE;
        gGlobals.linkDown = 0;
        gGlobals.roomMgr = RoomMgrFields{};
        VRH_RoomMgr::SetFactoryForTest(MakeShowRoom);
        TwoButtons::clicked = -2;
        gPeerToAI = gEnded = 0;
        PopupBattleHooks hooks;
        hooks.givePeerSideToAI = [] { ++gPeerToAI; };
        hooks.endWithLocalWinner = [] { ++gEnded; };
        ASetPopupBattleHooks(hooks);
    }
    void TearDown() override {
        gGlobals.roomMgr.pendingRoom = 0;
        VRH_RoomMgr::CloseRoom();
        VRH_RoomMgr::SetFactoryForTest(nullptr);
        ASetPopupBattleHooks(PopupBattleHooks{});
        gGlobals.gameMode = GM_NONE;
        gGlobals.linkDown = 0;
    }
    // The room switch to room n, and a pass to show it.
    void EnterRoom(int32 n) {
        VRH_RoomMgr::NewRoom(n);
        VRH_RoomMgr::SwitchRoom();
        world.Pass();
    }
    ShowRoom* Room() { return static_cast<ShowRoom*>(VRH_RoomMgr::GetRoom()); }
    // The centre of button i of a default popup on the screen.
    static std::pair<int32, int32> ButtonCentre(VRH_DefaultPopup* p, int i) {
        const Rectangle& r = AObject<VRH_Button>(p->Button(i))->Scrim().screenRect;
        return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    }
    bool Alive(grip g) { return ObjectMgr::Live(g) != nullptr; }

    UiWorld world;
};

TEST_F(Popups, ATwoButtonPopupOpensOverTheRoomWithTheTintAndGivesEverythingBack) {
    EnterRoom(1);
    // What was current before: another font, the wait cursor, hidden twice,
    // the mouse held in a corner.
    world.fonts->SetFont(9060);
    world.mouse->SetCursor(RES_ANIM, 9000, 7, 256);
    world.mouse->ForceShowCount(2);
    world.mouse->SetLimits(Rectangle(0, 0, 150, 250));
    world.Pass();
    const std::vector<uint8> room = world.Page();

    TwoButtons* p = new TwoButtons;
    const grip g = p->OwnGrip();
    p->SetFade(true);
    p->Open(Room()->Palette().OwnGrip(), nullptr);
    p->BringToFront();
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    EXPECT_TRUE(p->PausedBeneath());
    EXPECT_EQ(Room()->PauseCount(), 1);
    EXPECT_EQ(Room()->paused, (std::vector<bool>{true}));
    EXPECT_EQ(world.fonts->FontNumber(), 9050);
    EXPECT_EQ(world.mouse->GetCel(), 1u);
    EXPECT_EQ(world.mouse->HideCount(), 0);
    const Rectangle& w = p->WindowRect();
    EXPECT_EQ(std::vector<int32>({w.x1, w.y1, w.x2, w.y2}), (std::vector<int32>{89, 92, 230, 307}));
    const Rectangle& limits = world.mouse->Limits();
    EXPECT_EQ(std::vector<int32>({limits.x1, limits.y1, limits.x2, limits.y2}),
              (std::vector<int32>{89, 92, 230, 307}));
    EXPECT_EQ(gContextMgr->Contexts().NodeAt(gContextMgr->Contexts().Head())->value, uint32(g));

    // On the page: the room tinted outside the window, the window in it.
    world.mouse->ForceShowCount(1);  // no cursor in the comparison
    world.Pass();
    const std::vector<uint8> shown = world.Page();
    uint8 remap[256];
    FadeTo::BuildRemap(Room()->Palette().Table(), 0, 0, 0, 0, remap);
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 320; x += 3) {
            if (w.Contains(x, y)) continue;
            ASSERT_EQ(shown[size_t(y) * 320 + x], remap[room[size_t(y) * 320 + x]]) << x << "," << y;
        }
    const CelPixels backdrop = ReadCel(RES_ANIM, POPUP_BACKDROP, 1);
    EXPECT_EQ(shown[size_t(92) * 320 + 89], backdrop.At(0, 0));
    EXPECT_EQ(shown[size_t(300) * 320 + 200], backdrop.At(111, 208));
    world.mouse->ForceShowCount(0);

    // The room beneath takes no input while the popup is up.
    world.Key(1);  // Esc closes the popup, nothing else
    EXPECT_FALSE(Alive(g));
    EXPECT_EQ(TwoButtons::clicked, -2);
    EXPECT_EQ(Room()->PauseCount(), 0);
    EXPECT_EQ(Room()->paused, (std::vector<bool>{true, false}));
    EXPECT_EQ(world.fonts->FontNumber(), 9060);
    EXPECT_EQ(world.mouse->GetCel(), 7u);
    EXPECT_EQ(world.mouse->HideCount(), 2);
    EXPECT_EQ(std::vector<int32>({world.mouse->Limits().x1, world.mouse->Limits().y1, world.mouse->Limits().x2,
                                  world.mouse->Limits().y2}),
              (std::vector<int32>{0, 0, 150, 250}));
    world.Pass();
    EXPECT_EQ(world.Page(), room) << "the tint and the window are gone";
}

TEST_F(Popups, AButtonClickClosesThePopupFromInsideItsHandler) {
    EnterRoom(1);
    TwoButtons* p = new TwoButtons;
    const grip g = p->OwnGrip();
    const grip second = p->Button(1);
    p->Open(0, nullptr);
    p->BringToFront();
    // A press and release outside the buttons do nothing.
    world.Click(100, 100);
    EXPECT_TRUE(Alive(g));
    const auto [x, y] = ButtonCentre(p, 1);
    world.Click(x, y);
    EXPECT_EQ(TwoButtons::clicked, 1);
    EXPECT_FALSE(Alive(g));
    EXPECT_FALSE(Alive(second)) << "its buttons went with it";
    EXPECT_EQ(Room()->PauseCount(), 0);
    world.Pass(3);
}

TEST_F(Popups, InARunningLinkGameAPopupIsModeOneAndPausesNothing) {
    EnterRoom(1);
    gGlobals.gameMode = GM_LINK;
    TwoButtons* p = new TwoButtons;
    p->Open(0, nullptr);
    EXPECT_EQ(p->ModalMode(), 1);
    EXPECT_TRUE(p->LinkWatch());
    EXPECT_FALSE(p->PausedBeneath());
    EXPECT_EQ(Room()->PauseCount(), 0);
    p->Cleanup();
    EXPECT_EQ(Room()->PauseCount(), 0);
    EXPECT_TRUE(Room()->paused.empty());

    // The link down: mode 3 and the pause, resumed exactly once.
    gGlobals.linkDown = 1;
    TwoButtons* q = new TwoButtons;
    q->Open(0, nullptr);
    EXPECT_EQ(q->ModalMode(), CONTEXT_MODAL);
    EXPECT_FALSE(q->LinkWatch());
    Room()->Pause(true, false);  // someone else's pause meanwhile
    q->Cleanup();
    EXPECT_EQ(Room()->PauseCount(), 1);
}

TEST_F(Popups, OverridesReplaceTheAutomaticChoices) {
    EnterRoom(1);
    TwoButtons* p = new TwoButtons;
    p->SetPauseOnOpen(0);
    p->SetModeOnOpen(1);
    p->Open(0, nullptr);
    EXPECT_EQ(p->ModalMode(), 1);
    EXPECT_TRUE(p->LinkWatch()) << "mode override 1 watches the link";
    EXPECT_FALSE(p->PausedBeneath());
    EXPECT_EQ(Room()->PauseCount(), 0);
    p->Cleanup();
    TwoButtons* q = new TwoButtons;
    q->SetModeOnOpen(1);
    q->SetLinkWatchOnOpen(0);
    q->Open(0, nullptr);
    EXPECT_FALSE(q->LinkWatch());
    q->Cleanup();
}

TEST_F(Popups, IncompleteSquibsAreFatal) {
    EnterRoom(1);
    EXPECT_EXIT(
        {
            TwoButtons* p = new TwoButtons;
            p->SetText(SQUIB_LINK, 0, 1);
            p->Open(0, nullptr);
        },
        testing::ExitedWithCode(1), "Bad sqb info passed to popup\n\tat line 159, file src/SRC/VRHPOPUP.CPP");
    EXPECT_EXIT(
        {
            TwoButtons* p = new TwoButtons;
            p->SetButtonText(1, 0, 5);
            p->Open(0, nullptr);
        },
        testing::ExitedWithCode(1), "Bad sqb info passed to popup\n\tat line 395, file src/SRC/VRHPOPUP.CPP");
    // A text given outright needs no squib.
    TwoButtons* p = new TwoButtons;
    p->SetText(0, 0, 1);
    p->Open(0, "Given outright");
    p->Cleanup();
}

TEST_F(Popups, TheErrorPopupAsksForItsRoomWhenItsButtonIsPressed) {
    EnterRoom(1);
    VRH_ErrorPopup* p = new VRH_ErrorPopup;
    const grip g = p->OwnGrip();
    p->Show(SQUIB_LINK, 2, ROOM_MAINMENU);
    EXPECT_FALSE(p->TintOn());
    EXPECT_EQ(p->ActiveGuy(), 0);
    EXPECT_STREQ(AObject<VRH_Button>(p->Button(0))->Label(1), "OK");
    const auto [x, y] = ButtonCentre(p, 0);
    world.MoveTo(x, y);
    world.Press();
    world.Drain();
    EXPECT_EQ(p->ActiveGuy(), p->Button(0)) << "the pressed button is the popup's active guy";
    world.Release();
    world.Drain();
    EXPECT_FALSE(Alive(g));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    gGlobals.roomMgr.pendingRoom = 0;

    // Without a room it only closes; Q closes it too.
    VRH_ErrorPopup* q = new VRH_ErrorPopup;
    const grip h = q->OwnGrip();
    q->ShowText("Something went wrong", 0);
    world.Key(16);
    EXPECT_FALSE(Alive(h));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
}

// F1 to F12 pass through an open popup to the application, which hands them
// to the room beneath; other keys stay with the popup.
TEST_F(Popups, FunctionKeysPassThroughAPopupToTheApplication) {
    VRH_Application* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    EnterRoom(1);
    TwoButtons* p = new TwoButtons;
    const grip g = p->OwnGrip();
    p->Open(0, nullptr);
    p->BringToFront();
    Room()->keys.clear();
    for (uint8 key : {uint8(59), uint8(63), uint8(68), uint8(87), uint8(88)}) world.Key(key);
    world.Key(30);  // A: the popup's own
    world.Key(69);  // Num Lock: not a function key
    EXPECT_EQ(Room()->keys, (std::vector<int32>{59, 63, 68, 87, 88}));
    EXPECT_TRUE(Alive(g));
    p->Cleanup();
    gGlobals.appGrip = 0;
    delete app;
}

class WorldEnder : public Popups {
protected:
    void SetUp() override {
        Popups::SetUp();
        app = new VRH_Application;
        gGlobals.appGrip = app->OwnGrip();
        gGlobals.gameMode = GM_LINK;
        EnterRoom(ROOM_WORLD);
        ASSERT_NE(CurrentWorld(), nullptr);
        // The objectives the battle opens at its start hold a rubber-band
        // lock of their own: the player closes them first.
        WinLose* objectives = vrhtest::FrontPopup<WinLose>();
        ASSERT_NE(objectives, nullptr);
        objectives->Cleanup();
        // The opening exchange over the null device gave up and marked the
        // link down; these tests begin with it up.
        gGlobals.linkDown = 0;
    }
    void TearDown() override {
        Popups::TearDown();
        gGlobals.appGrip = 0;
        delete app;
    }
    VRH_WorldEnderPopup* Open() {
        CurrentAppState()->linkEnderShown = 1;  // as the main loop sets it
        VRH_WorldEnderPopup* p = new VRH_WorldEnderPopup;
        p->Setup();
        return p;
    }
    VRH_Application* app = nullptr;
};

// Every popup over the battle holds one of its rubber-band locks while it is
// open, however it goes.
TEST_F(WorldEnder, APopupHoldsARubberBandLockWhileItIsOpen) {
    gGlobals.gameMode = GM_NONE;
    World* battle = CurrentWorld();
    ASSERT_EQ(battle->RubberBandLocks(), 0);
    TwoButtons* first = new TwoButtons;
    first->Open(0, nullptr);
    EXPECT_EQ(battle->RubberBandLocks(), 1);
    TwoButtons* second = new TwoButtons;
    second->Open(0, nullptr);
    EXPECT_EQ(battle->RubberBandLocks(), 2);
    second->Cleanup();
    EXPECT_EQ(battle->RubberBandLocks(), 1);
    delete first;  // closed by its room going, not by itself
    EXPECT_EQ(battle->RubberBandLocks(), 0);
    VRH_WorldEnderPopup* ender = Open();
    EXPECT_EQ(battle->RubberBandLocks(), 1);
    ender->Cleanup();
    EXPECT_EQ(battle->RubberBandLocks(), 0);
}

TEST_F(WorldEnder, OpenedWithTheLinkUpItOffersTheComputerOrAWinByQuitting) {
    VRH_WorldEnderPopup* p = Open();
    const grip g = p->OwnGrip();
    EXPECT_FALSE(p->LinkWasDown());
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    EXPECT_FALSE(p->LinkWatch());
    EXPECT_TRUE(CurrentWorld()->Paused());
    EXPECT_STREQ(AObject<VRH_Button>(p->Button(0))->Label(1), "Play Computer");
    EXPECT_STREQ(AObject<VRH_Button>(p->Button(1))->Label(1), "Quit Game");
    world.Key(25);  // P: the first button
    EXPECT_FALSE(Alive(g));
    EXPECT_EQ(gPeerToAI, 1);
    EXPECT_EQ(gEnded, 0);
    EXPECT_EQ(CurrentAppState()->linkEnderShown, 0);
    EXPECT_FALSE(CurrentWorld()->Paused());

    // Opened again while the link is up (as after a restore): Q quits with the
    // local side as the winner.
    gGlobals.linkDown = 0;
    VRH_WorldEnderPopup* q = Open();
    const grip h = q->OwnGrip();
    world.Key(16);
    EXPECT_FALSE(Alive(h));
    EXPECT_EQ(gEnded, 1);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), 0);
}

TEST_F(WorldEnder, OpenedWithTheLinkAlreadyDownItsSecondButtonLeadsToTheMainMenu) {
    gGlobals.linkDown = 1;
    for (uint8 key : {uint8(1), uint8(32)}) {
        SCOPED_TRACE(int(key));
        VRH_WorldEnderPopup* p = Open();
        const grip g = p->OwnGrip();
        EXPECT_TRUE(p->LinkWasDown());
        EXPECT_STREQ(AObject<VRH_Button>(p->Button(1))->Label(1), "Quit");
        world.Key(key);  // Esc or D: the second button
        EXPECT_FALSE(Alive(g));
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
        EXPECT_EQ(gEnded, 0);
        EXPECT_EQ(CurrentAppState()->linkEnderShown, 0);
        gGlobals.roomMgr.pendingRoom = 0;
    }
    EXPECT_FALSE(CurrentWorld()->Paused());
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The screenshot of a popup over a room, kept in the build directory
// (popup.ppm) for a look.
TEST_F(Popups, AScreenshotOfAPopupOverARoom) {
    EnterRoom(1);
    world.MoveTo(200, 250);
    AUpdateScreen();
    const std::vector<uint8> room = world.Page();
    const fs::path shot = fs::path(VRH_TEST_BINARY_DIR) / "popup.ppm";
    fs::remove(shot);
    EnvGuard env;
    env.Set("VRH_SCREENSHOT", shot.string());
    env.Set("VRH_SCREENSHOT_MS", std::nullopt);
    env.Set("VRH_SCREENSHOT_FRAME", "1");
    TwoButtons* p = new TwoButtons;
    p->SetFade(true);
    p->Open(Room()->Palette().OwnGrip(), nullptr);
    p->BringToFront();
    world.MoveTo(200, 250);
    AUpdateScreen();
    VideoResetScreenshotForTest();
    VideoPresentCurrent();
    ASSERT_TRUE(fs::exists(shot));
    // The picture is the drawing page through the screen palette, pixel by
    // pixel: the popup's window over the tinted room.
    const std::string bytes = ReadAll(shot);
    ASSERT_EQ(bytes.size(), 15u + 384000u);
    EXPECT_EQ(bytes.substr(0, 15), "P6\n320 400\n255\n");
    const std::vector<uint8> page = world.Page();
    uint8 palette[768];
    VideoGetPalette(palette, 0, 255);
    int wrong = 0, changed = 0, windowChanged = 0;
    const Rectangle& w = p->WindowRect();
    for (size_t i = 0; i < page.size(); ++i) {
        for (int c = 0; c < 3; ++c) wrong += uint8(bytes[15 + 3 * i + size_t(c)]) != palette[page[i] * 3 + c];
        const int x = int(i % 320), y = int(i / 320);
        if (page[i] != room[i]) {
            ++changed;
            windowChanged += x >= w.x1 && x <= w.x2 && y >= w.y1 && y <= w.y2;
        }
    }
    EXPECT_EQ(wrong, 0) << "bytes that are not the page's colours";
    EXPECT_GT(windowChanged, (w.x2 - w.x1) * (w.y2 - w.y1) / 2) << "the window is drawn";
    EXPECT_GT(changed - windowChanged, 320 * 400 / 2) << "the room around it is tinted";
    p->Cleanup();
}

}  // namespace
