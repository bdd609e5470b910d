// The main menu through the program's own main loop: its pages and what each
// button and Esc does, the pages MenuReturnMode opens and the popup a hall
// leaves, the show-off battle after 400 idle ticks and back, the legendary
// campaign's button over done.dat, and the page's screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CINE.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "HALL.HPP"
#include "MAINMENU.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "hall_fixture.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

BattleOptions AtTheMenu() { return MainMenuOptions(); }

MainMenu* Menu() { return AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip); }

// The context in front of all others, when it is a T.
template <class T>
T* Front() {
    if (!gContextMgr || gContextMgr->Contexts().Count() == 0) return nullptr;
    return AFindObject<T>(grip(gContextMgr->Contexts().GetValue(1)));
}

Rectangle RectOf(grip control) { return AObject<VRH_Button>(control)->Scrim().screenRect; }

// A click on the middle of a control, as the player's mouse makes it.
void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = RectOf(control);
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

void ClosePopup(BattleFixture& b) {
    VRH_ErrorPopup* popup = Front<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    ClickControl(b, popup->Button(0));
}

// ---------------------------------------------------------------------------
// The pages

// What a row does: a button of the page (its place in the column) or Esc.
constexpr int kEsc = -1;

TEST(MainMenuPages, EachButtonAndEscLeadWhereTheyShould) {
    BattleFixture b(AtTheMenu());
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MAIN);
    struct Row {
        const char* what;
        uint8 page;
        int input;
        uint8 pageAfter;
        int32 room;      // the room asked for (0 none)
        int32 gameMode;  // after
        bool quits;
        int32 popup;     // the entry of 7010 a popup shows (0 none)
    };
    const Row rows[] = {
        {"single", 0, 0, 1, 0, GM_NONE, false, 0},
        {"double opens the two-player page", 0, 1, 2, 0, GM_LINK, false, 0},
        {"tutorial", 0, 2, 0, ROOM_WORLD, GM_TUTORIAL, false, 0},
        {"credits", 0, 3, 0, ROOM_CREDITS, GM_NONE, false, 0},
        {"replay intro", 0, 4, 0, ROOM_CINE, GM_NONE, false, 0},
        {"leave game", 0, 5, 0, 0, GM_NONE, true, 0},
        {"Esc on the main page", 0, kEsc, 0, 0, GM_NONE, true, 0},
        {"new story", 1, 1, 1, ROOM_STORY, GM_NONE, false, 0},
        {"hall of legends", 1, 3, 1, ROOM_HALL, GM_NONE, false, 0},
        {"single's cancel", 1, 4, 0, 0, GM_NONE, false, 0},
        {"Esc on the single-player page", 1, kEsc, 0, 0, GM_NONE, false, 0},
        {"network: the connect box", 2, 0, MM_PAGE_CONNECT, 0, GM_LINK, false, 0},
        {"modem: its settings", 2, 1, MM_PAGE_MODEM, 0, GM_LINK, false, 0},
        {"direct: its settings", 2, 2, MM_PAGE_DIRECT, 0, GM_LINK, false, 0},
        {"net hall", 2, 3, 2, ROOM_NETHALL, GM_LINK, false, 0},
        {"double's cancel", 2, 4, 0, 0, GM_NONE, false, 0},
        {"Esc on the two-player page", 2, kEsc, 0, 0, GM_NONE, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MainMenu* menu = Menu();
        ASSERT_NE(menu, nullptr);
        menu->SetMenu(row.page);
        b.Step();
        gGlobals.roomMgr.menuErrorCode = 0;
        // (A key's release comes after the checks: a quit ends the next pass.)
        if (row.input == kEsc) {
            b.KeyDown(SDL_SCANCODE_ESCAPE);
            b.Settle();
        } else {
            ClickControl(b, menu->Button(row.page, row.input));
        }

        EXPECT_EQ(menu->Page(), row.pageAfter);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), row.room);
        EXPECT_EQ(gGlobals.gameMode, row.gameMode);
        EXPECT_EQ(gContextMgr->QuitRequested(), row.quits);
        VRH_ErrorPopup* popup = Front<VRH_ErrorPopup>();
        EXPECT_EQ(popup ? popup->TextEntry() : 0, row.popup);
        const std::string what = row.what;
        if (what == "tutorial") {
            EXPECT_STREQ(CurrentAppState()->scenarioName, MM_TUTORIAL_SCENARIO);
        } else if (what == "replay intro") {
            EXPECT_EQ(gGlobals.cinematicNumber, MM_INTRO_CINEMATIC);
        } else if (what == "hall of legends") {
            EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 1);
            EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 0);
        } else if (what == "net hall") {
            EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 2);
        }

        // Back to a menu that stays: no room, no quit, no popup.
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        gContextMgr->ClearQuit();
        if (row.input == kEsc) {
            b.KeyUp(SDL_SCANCODE_ESCAPE);
            b.Settle();
        }
        if (popup) ClosePopup(b);
        EXPECT_EQ(Front<VRH_ErrorPopup>(), nullptr);
        if (menu->ConnectState() != MM_CONNECT_NONE) {
            ClickControl(b, menu->CancelButton());
            b.Step();
        }
    }
    // Each page was built once, and its buttons kept.
    for (uint8 page : {MM_PAGE_MAIN, MM_PAGE_SINGLE, MM_PAGE_DOUBLE}) EXPECT_TRUE(Menu()->Built(page));
}

TEST(MainMenuPages, LoadOpensTheSaveScreenForRestoringAndEscClosesItAlone) {
    BattleFixture b(AtTheMenu());
    Menu()->SetMenu(MM_PAGE_SINGLE);
    b.Step();
    ClickControl(b, Menu()->Button(MM_PAGE_SINGLE, 0));
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Mode(), SAVE_MENU_RESTORE);
    EXPECT_EQ(screen->Parent(), 0);
    EXPECT_EQ(screen->ModalMode(), CONTEXT_MODAL);
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_SINGLE) << "the Esc closed the screen, not the page";
    EXPECT_FALSE(gContextMgr->QuitRequested());
}

TEST(MainMenuPages, OnlyTheShownPagesButtonsListen) {
    BattleFixture b(AtTheMenu());
    // The single-player page's load button and the main page's single button
    // share a place in the column: after cancel only single is pressed.
    Menu()->SetMenu(MM_PAGE_SINGLE);
    b.Step();
    const grip load = Menu()->Button(MM_PAGE_SINGLE, 0);
    ClickControl(b, Menu()->Button(MM_PAGE_SINGLE, 4));
    ASSERT_EQ(Menu()->Page(), MM_PAGE_MAIN);
    const Rectangle r = RectOf(load);
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
    EXPECT_EQ(Menu()->Page(), MM_PAGE_SINGLE);
}

TEST(MainMenuSetup, TheNarrationStopsAndTheSidesAreTheSinglePlayersOnes) {
    BattleFixture b(AtTheMenu());
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    ASSERT_NE(app, nullptr);
    AppState* s = CurrentAppState();
    s->localSideFlag = 4;
    for (int32& c : s->sideControllers) c = 1;
    app->roomSound.Play(7290, 127, 0x8000, NULL_GRIP, 0);
    ASSERT_TRUE(app->roomSound.IsPlaying());
    VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    b.Step();
    ASSERT_NE(Menu(), nullptr);
    EXPECT_FALSE(app->roomSound.IsPlaying()) << "a narration still speaking stops";
    EXPECT_EQ(s->localSideFlag, 2);
    const int32 sides[SIDES] = {SIDE_UNASSIGNED, SIDE_UNASSIGNED, SIDE_LOCAL, SIDE_UNASSIGNED, SIDE_COMPUTER};
    for (int i = 0; i < SIDES; ++i) EXPECT_EQ(s->sideControllers[i], sides[i]) << i;
}

// ---------------------------------------------------------------------------
// MenuReturnMode and the halls' popup

TEST(MainMenuReturn, TheModesPageAndTheHallsPopupOnce) {
    BattleFixture b(AtTheMenu());
    struct Row {
        int32 mode, previous, error;
        uint8 page;
        int32 gameMode;
        int32 popup;      // 0 none
        int32 errorAfter;
    };
    const Row rows[] = {
        {1, ROOM_HALL, 15, MM_PAGE_SINGLE, GM_NONE, 15, 0},
        {1, ROOM_NETHALL, 15, MM_PAGE_SINGLE, GM_NONE, 0, 0},
        {1, ROOM_HALL, 0, MM_PAGE_SINGLE, GM_NONE, 0, 0},
        {2, ROOM_NETHALL, 16, MM_PAGE_DOUBLE, GM_LINK, 16, 0},
        {2, ROOM_HALL, 16, MM_PAGE_DOUBLE, GM_LINK, 0, 0},
        {1, ROOM_HALL, 9999, MM_PAGE_SINGLE, GM_NONE, 0, 0},  // no such text: nothing shown
        {0, ROOM_HALL, 15, MM_PAGE_MAIN, GM_NONE, 0, 15},     // the main page leaves the code
        {7, ROOM_HALL, 15, MM_PAGE_MAIN, GM_NONE, 0, 15},     // no room sets 7
        {-1, ROOM_NETHALL, 16, MM_PAGE_MAIN, GM_NONE, 0, 16},
    };
    // The halls touch no file of the data directory: with nothing to show
    // they go back to the main menu at once.
    gGlobals.diskFiles = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " after room " << row.previous << ", code "
                                        << row.error);
        VRH_RoomMgr::NewRoom(row.previous);
        b.Step();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), row.previous);
        gGlobals.roomMgr.menuReturnMode = row.mode;
        gGlobals.roomMgr.menuErrorCode = row.error;
        if (VRH_RoomMgr::PendingRoom() != ROOM_MAINMENU) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        b.Step();
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->Page(), row.page);
        EXPECT_TRUE(Menu()->Built(row.page));
        EXPECT_EQ(gGlobals.gameMode, row.gameMode);
        EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 0);
        EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, row.errorAfter);
        VRH_ErrorPopup* popup = Front<VRH_ErrorPopup>();
        EXPECT_EQ(popup ? popup->TextEntry() : 0, row.popup);
        if (!popup) continue;
        EXPECT_EQ(popup->WindowRect().x1, 90);
        EXPECT_EQ(popup->WindowRect().y1, 132);
        ClosePopup(b);
        b.Step(5);
        EXPECT_EQ(Front<VRH_ErrorPopup>(), nullptr) << "shown once";
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "its button asks for no room";
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    }
}

// ---------------------------------------------------------------------------
// The idle count and the show-off battle

TEST(MainMenuIdle, TheShowOffStartsAfter400TicksOnTheMainPageAndEndsBackThere) {
    BattleFixture b(AtTheMenu());
    auto now = [&] { return gEventMgr->GameClock().GetTicks(); };
    // Visiting the single-player page and coming back starts the count anew;
    // the mouse moving meanwhile does not.
    b.Step(300);
    Menu()->SetMenu(MM_PAGE_SINGLE);
    b.Step(200);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "no show-off from another page";
    Menu()->SetMenu(MM_PAGE_MAIN);
    const uint32 start = Menu()->IdleStart();
    EXPECT_GE(start, now() - 1);
    for (int pass = 0; VRH_RoomMgr::PendingRoom() == ROOM_NONE && pass < 1000; ++pass) {
        const uint32 before = now();
        if (before > start + MM_IDLE_TICKS) FAIL() << "the count ran past 400 at tick " << before;
        b.MouseTo(100 + pass % 50, 100 + pass % 70);
        b.Step();
    }
    ASSERT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
    EXPECT_GT(now(), start + MM_IDLE_TICKS);
    EXPECT_EQ(gGlobals.gameMode, GM_SHOWOFF);

    b.Step();
    ASSERT_NE(CurrentWorld(), nullptr) << "the show-off battle";
    b.Step(40);
    PressKey(b, SDL_SCANCODE_SPACE);
    for (int pass = 0; pass < 400 && VRH_RoomMgr::CurrentRoom() != ROOM_MAINMENU; ++pass) b.Step();
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU) << "a key ends the show-off";
    EXPECT_EQ(Menu()->Page(), MM_PAGE_MAIN);
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
}

// ---------------------------------------------------------------------------
// The legendary campaign's button

// The managers on a data directory whose done.dat a test may write.
class LegendButton : public testing::Test {
protected:
    LegendButton() { gGlobals = GameGlobals(); }
    ~LegendButton() override { gGlobals = GameGlobals(); }
    fs::path DoneFile() const { return data_.path() / "done.dat"; }
    LinkedDataDir data_;
};

TEST_F(LegendButton, FollowsDoneDat) {
    struct Row {
        const char* what;
        void (*make)(const fs::path& file);
        int32 diskFiles;
        bool open;
    };
    const Row rows[] = {
        {"no done.dat", [](const fs::path&) {}, 1, false},
        {"story line 1 done", [](const fs::path&) { MarkDone(1); }, 1, false},
        {"story lines 1 and 5 done", [](const fs::path&) { MarkDone(1), MarkDone(5); }, 1, true},
        {"too short", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << '\x10'; }, 1, false},
        {"disk files off", [](const fs::path&) { MarkDone(5); }, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UiWorld ui(data_.path());
        std::error_code ec;
        fs::remove(DoneFile(), ec);
        row.make(DoneFile());
        gGlobals.diskFiles = row.diskFiles;
        EXPECT_EQ(IsLegendCampaignOpen(), row.open);

        gGlobals.roomMgr.menuReturnMode = 1;
        MainMenu* menu = new MainMenu;
        menu->Setup();
        ASSERT_EQ(menu->Page(), MM_PAGE_SINGLE);
        // load, new story, [legendary campaign,] hall of legends, cancel
        EXPECT_EQ(menu->Button(MM_PAGE_SINGLE, 2) != 0, row.open);
        const int32 hallY = row.open ? 228 : 206, cancelY = row.open ? 262 : 240;
        EXPECT_EQ(RectOf(menu->Button(MM_PAGE_SINGLE, 0)).y1, 162);
        EXPECT_EQ(RectOf(menu->Button(MM_PAGE_SINGLE, 1)).y1, 184);
        EXPECT_EQ(RectOf(menu->Button(MM_PAGE_SINGLE, 3)).y1, hallY);
        EXPECT_EQ(RectOf(menu->Button(MM_PAGE_SINGLE, 4)).y1, cancelY);
        EXPECT_EQ(AObject<VRH_Button>(menu->Button(MM_PAGE_SINGLE, 4))->Image(BUTTON_FALSE).number, MM_BUTTON_EVEN);
        if (row.open) {
            EXPECT_EQ(RectOf(menu->Button(MM_PAGE_SINGLE, 2)).y1, 206);
            const Rectangle r = RectOf(menu->Button(MM_PAGE_SINGLE, 2));
            ui.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
            EXPECT_EQ(gGlobals.gameMode, GM_LEGEND);
            EXPECT_EQ(gGlobals.cinematicNumber, MM_LEGEND_CINEMATIC);
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
        }
        menu->Cleanup();
        delete menu;
        gGlobals = GameGlobals();
    }
    EXPECT_FALSE(fs::exists(fs::path(VRH_TEST_DATA_DIR) / "done.dat")) << "the sample data has none";
}

// The road begins with the argument word clear, whatever an earlier room left
// in it (the main menu's button, or a new legend confirmed in the legendary
// campaign), so that the hall after the fifteenth stage, which hands the word
// on as the menu's return mode, still leads through the last cinematic to the
// last battle (and not to the main menu).
TEST_F(LegendButton, AStaleArgumentWordNeverSkipsTheLastBattle) {
    UiWorld ui(data_.path());
    FakeMovieLayer movies;
    gGlobals.diskFiles = 1;
    MarkDone(5);
    VRH_Application* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    gApp = app;
    struct Case {
        const char* what;
        void (*begin)(UiWorld& ui);
        int32 room;
    };
    const Case cases[] = {
        {"the main menu's button",
         [](UiWorld& ui) {
             const Rectangle r = RectOf(Menu()->Button(MM_PAGE_SINGLE, 2));
             ui.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
         },
         ROOM_CINE},
        {"a new legend confirmed",
         [](UiWorld& ui) {
             gGlobals.gameMode = GM_LEGEND;
             SubOptionMenu* confirm = new SubOptionMenu;
             confirm->Setup(0, OPT_NEW_STORY);
             const Rectangle r = RectOf(confirm->DoneButton());
             ui.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
         },
         ROOM_MAKECHAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGlobals.roomMgr.menuReturnMode = 1;
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        VRH_RoomMgr::SwitchRoom();
        ui.Pass();
        gGlobals.roomMgr.menuErrorCode = 1;  // left by whatever came before
        c.begin(ui);
        ASSERT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gGlobals.gameMode, GM_LEGEND);
        EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 0);

        // The fifteenth stage assessed: the hall, its exit, the cinematic.
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        VRH_RoomMgr::CloseRoom();
        gGlobals.roomMgr.currentRoom = ROOM_ASSESS;
        gGlobals.level = LEGEND_STAGES - 1;
        gGlobals.playerChar.id = 7;
        gGlobals.playerChar.SetName("Maren");
        VRH_RoomMgr::NewRoom(ROOM_HALL);
        VRH_RoomMgr::SwitchRoom();
        ui.Pass();
        const Hall* hall = AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
        ASSERT_NE(hall, nullptr);
        HallNotice(hall, hall->ExitButton());
        ASSERT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
        EXPECT_EQ(gGlobals.cinematicNumber, 3815);
        VRH_RoomMgr::SwitchRoom();
        const Cine* cine = AFindObject<Cine>(gGlobals.roomMgr.roomGrip);
        ASSERT_NE(cine, nullptr);
        EXPECT_EQ(cine->RoomAfter(), ROOM_WORLD) << "the last battle";
        VRH_RoomMgr::CloseRoom();
    }
    gGlobals.appGrip = 0;
    gApp = nullptr;
    delete app;
}

// ---------------------------------------------------------------------------
// What the main page shows

TEST(MainMenuScreen, TheMainPageShowsItsButtonsLabelsHeadingsAndVersion) {
    BattleFixture b(AtTheMenu());
    b.Step(3);
    const std::vector<uint8> page = b.Page();
    auto count = [&](int x1, int y1, int x2, int y2, uint8 colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += page[size_t(y) * 320 + x] == colour;
        return n;
    };
    for (int i = 0; i < MM_MAIN_BUTTONS; ++i) {
        SCOPED_TRACE(i);
        const Rectangle r = RectOf(Menu()->Button(MM_PAGE_MAIN, i));
        EXPECT_EQ(r.x1, 110);
        EXPECT_GT(count(r.x1, r.y1, r.x2, r.y2, 93), 20) << "its label";
    }
    EXPECT_GT(count(23, 200, 89, 240, 45), 20) << "the left heading";
    EXPECT_GT(count(230, 200, 296, 240, 45), 20) << "the right heading";
    EXPECT_GT(count(248, 338, 297, 348, 64), 10) << "the version text";
    EXPECT_GT(count(183, 1, 319, 12, 10), 10) << "the title line";
}

}  // namespace
