// The cinematic room: the table of (cinematic, state, input) -> (movie
// played, room asked for, next cinematic), the input the player's event
// processing hears, the error popups and their answers, and F4.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CINE.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "MOUSEINT.HPP"
#include "SNAP.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "cine_fixture.hpp"
#include "input_linux.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr int32 kEsc = 1, kQ = 16, kSpace = 57, kF4 = 62;

// The live popups of a class.
template <class T>
std::vector<T*> Popups() {
    std::vector<T*> out;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3)
            if (T* p = AFindObject<T>(g)) out.push_back(p);
    return out;
}

// The popup as the screen shows it after a pass.
void ExpectSeen(UiWorld& ui, const VRH_Popup& popup) {
    ui.Pass();
    uint8 palette[768];
    VideoGetPalette(palette, 0, 255);
    ExpectPopupSeen(popup, ui.Page().data(), palette);
    PersonShot(("cine_popup_" + std::to_string(popup.TextGroup()) + "_" + std::to_string(popup.TextEntry())).c_str());
}

// A click on a popup's button, as the button tells its popup.
void PressButton(VRH_DefaultPopup* popup, int i) {
    ASendNotice(NOTICE_CONTROL, popup->OwnGrip(), popup->Button(i), CTRL_CLICK);
}

class CineRoom : public testing::Test {
protected:
    CineRoom() : ui_(data_.path()) { gGlobals = GameGlobals(); }
    ~CineRoom() override {
        VRH_RoomMgr::CloseRoom();
        Snap::Release();
        AInstallInputHooks();
        gGlobals = GameGlobals();
    }

    // The room entered for a cinematic, as a request from anywhere makes it.
    Cine* Enter(int32 number) {
        gGlobals.cinematicNumber = number;
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        VRH_RoomMgr::NewRoom(ROOM_CINE);
        VRH_RoomMgr::SwitchRoom();
        return AFindObject<Cine>(gGlobals.roomMgr.roomGrip);
    }
    // Its first pass looks for the movie, the second plays it.
    void PlayIt() { ui_.Pass(2); }
    int Frames() const { return int(layer_.Of("do").size()); }

    LinkedDataDir data_;
    UiWorld ui_;
    FakeMovieLayer layer_;
};

// Each row: a cinematic entered in a state, an input at frame 3 (a key's
// scan code, -1 a click, 0 none), and what follows.
TEST_F(CineRoom, TheTableDecidesTheMovieTheRoomAfterAndTheNextCinematic) {
    struct Case {
        const char* what;
        int32 number;
        int32 input;
        int32 menuReturnMode;
        int doneLine;  // a story line marked done first (0 none)
        bool alt;
        int32 played, room, next, modeAfter;
    } cases[] = {
        {"15 on to 20", 15, 0, 0, 0, false, 15, ROOM_CINE, 20, 0},
        {"Esc during 15 skips to the menu", 15, kEsc, 0, 0, false, 15, ROOM_MAINMENU, 0, 0},
        {"a click during 15 only stops it", 15, -1, 0, 0, false, 15, ROOM_CINE, 20, 0},
        {"another key during 15 too", 15, kSpace, 0, 0, false, 15, ROOM_CINE, 20, 0},
        {"20 on to 30", 20, 0, 0, 0, false, 20, ROOM_CINE, 30, 0},
        {"Esc during 20", 20, kEsc, 0, 0, false, 20, ROOM_MAINMENU, 0, 0},
        {"30 to the menu", 30, 0, 0, 0, false, 30, ROOM_MAINMENU, 0, 0},
        {"30 with Alt held plays 35", 30, 0, 0, 0, true, 35, ROOM_MAINMENU, 0, 0},
        {"Alt does nothing for 20", 20, 0, 0, 0, true, 20, ROOM_CINE, 30, 0},
        {"a story line's start", 3502, 0, 0, 0, false, 3502, ROOM_CHOOSE, 0, 0},
        {"a region", 3520, kEsc, 0, 0, false, 3520, ROOM_STORY, 0, 0},
        {"a story line's end, none done: the map", 3540, 0, 0, 0, false, 3540, ROOM_STORY, 0, 0},
        {"a story line's end, one done: the menu", 3540, 0, 0, 3, false, 3540, ROOM_MAINMENU, 0, 1},
        {"a done bit past the five story lines", 3800, 0, 0, 6, false, 3800, ROOM_STORY, 0, 0},
        {"the menu's return mode sends any to the menu", 3520, 0, 1, 0, false, 3520, ROOM_MAINMENU, 0, 0},
        {"and clears the chain", 15, 0, 1, 0, false, 15, ROOM_MAINMENU, 0, 0},
        {"a new hero", 3805, 0, 0, 0, false, 3805, ROOM_MAKECHAR, 0, 0},
        {"to battle", 3815, 0, 0, 0, false, 3815, ROOM_WORLD, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(data_.path() / "done.dat");
        if (c.doneLine) MarkDone(c.doneLine);
        layer_.calls.clear();
        layer_.movie.frames = 8;
        layer_.movie.waits = 1;
        bool sent = false;
        layer_.movie.onNext = [&](uint32 frame) {
            if (frame != 3 || sent || !c.input) return;
            sent = true;
            if (c.input < 0)
                APostEvent(EV_MOUSE_UP, 1);
            else
                APostEvent(EV_KEY_DOWN, c.input);
        };
        if (c.alt) {
            EventPlatform p;
            p.pumpAndPresent = InputPumpAndPresent;
            p.shiftFlags = []() -> uint16 { return 0x08; };
            ASetEventPlatform(p);
        }
        gGlobals.roomMgr.menuReturnMode = c.menuReturnMode;
        Cine* cine = Enter(c.number);
        AInstallInputHooks();
        ASSERT_NE(cine, nullptr);
        PlayIt();
        EXPECT_EQ(layer_.Opened(), std::vector<std::string>{"movies/" + std::to_string(c.played) + ".smk"});
        EXPECT_EQ(Frames(), c.input ? 3 : 8);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gGlobals.cinematicNumber, c.next);
        EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, c.modeAfter);
        EXPECT_TRUE(cine->Halted());
        ui_.Pass(2);
        EXPECT_EQ(Frames(), c.input ? 3 : 8) << "played once";
    }
}

// Input reaches the room only through the player's event processing: on
// every wait for the next frame, and otherwise on every tenth frame.
TEST_F(CineRoom, InputIsHeardOnWaitsAndEveryTenthFrame) {
    for (int waits : {1, 0}) {
        SCOPED_TRACE(waits);
        layer_.calls.clear();
        layer_.movie.frames = 24;
        layer_.movie.waits = waits;
        layer_.movie.onNext = [](uint32 frame) {
            if (frame == 3) APostEvent(EV_KEY_DOWN, kEsc);
        };
        Enter(15);
        PlayIt();
        EXPECT_EQ(Frames(), waits ? 3 : 11);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    }
}

// The room as it stands while the movie plays: the cursor hidden, its
// background a black cel over the whole screen, every message taken.
TEST_F(CineRoom, SetsUpABlackBackgroundAndHidesTheCursor) {
    Cine* cine = Enter(15);
    ASSERT_NE(cine, nullptr);
    EXPECT_GE(AMouseInt()->HideCount(), 1);
    const CelPixels bg = ReadCel(RES_CEL, cine->BackgroundCel());
    EXPECT_EQ(bg.width, 320);
    EXPECT_EQ(bg.height, 400);
    EXPECT_EQ(std::count(bg.pixels.begin(), bg.pixels.end(), 0), 320 * 400);
    EXPECT_EQ(cine->MsgMask(), 30);
    EXPECT_EQ(cine->Preload(), 2500);
    EXPECT_EQ(cine->RoomAfter(), ROOM_CINE);
    EXPECT_EQ(cine->NextCinematic(), 20);
    Message other{};
    other.msgClass = MSG_EVENT;
    other.type = EV_MOUSE_DOWN;
    EXPECT_EQ(cine->HandleMsg(other), 1);
    EXPECT_FALSE(cine->Player().StopRequested()) << "a press stops nothing, only the release";
}

// A number not in the table (the closing row's 0 among them) shows text
// 9110/101 in the room palette; its button leads to the main menu.
TEST_F(CineRoom, ANumberNotInTheTableLeadsToTheMainMenu) {
    for (int32 number : {0, 9999, 16}) {
        SCOPED_TRACE(number);
        layer_.calls.clear();
        Cine* cine = Enter(number);
        ASSERT_TRUE(cine->Halted());
        ui_.Pass(2);
        EXPECT_TRUE(layer_.Opened().empty());
        auto popups = Popups<VRH_ErrorPopup>();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0]->TextGroup(), 9110);
        EXPECT_EQ(popups[0]->TextEntry(), 101);
        ExpectSeen(ui_, *popups[0]);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
        PressButton(popups[0], 0);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
        EXPECT_TRUE(Popups<VRH_ErrorPopup>().empty());
    }
}

// A missing movie opens the retry-or-quit popup, seen in the room palette:
// retry looks again (and opens it again while the file is missing), plays
// the movie once the file is back; quit, Esc and Q end the program.
TEST_F(CineRoom, AMissingMovieCanBeRetriedOrQuit) {
    data_.RemoveMovie(20);
    Cine* cine = Enter(20);
    ui_.Pass();
    auto popups = Popups<CineErrorPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->TextGroup(), 1910);
    EXPECT_EQ(popups[0]->TextEntry(), 52);
    ASSERT_EQ(popups[0]->ButtonCount(), 2);
    EXPECT_STREQ(AObject<VRH_Button>(popups[0]->Button(0))->Label(1), "Retry");
    EXPECT_STREQ(AObject<VRH_Button>(popups[0]->Button(1))->Label(1), "Quit");
    EXPECT_TRUE(cine->Halted());
    ExpectSeen(ui_, *popups[0]);
    ui_.Pass(3);
    EXPECT_EQ(Popups<CineErrorPopup>().size(), 1u) << "halted: the room waits for the answer";

    PressButton(popups[0], 0);
    EXPECT_TRUE(Popups<CineErrorPopup>().empty());
    EXPECT_FALSE(cine->Halted());
    ui_.Pass();
    ASSERT_EQ(Popups<CineErrorPopup>().size(), 1u) << "still missing";

    data_.RestoreMovie(20);
    PressButton(Popups<CineErrorPopup>()[0], 0);
    ui_.Pass();
    EXPECT_TRUE(cine->Found());
    ui_.Pass();
    EXPECT_EQ(layer_.Opened(), std::vector<std::string>{"movies/20.smk"});
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
    EXPECT_EQ(gGlobals.cinematicNumber, 30);
    EXPECT_FALSE(gContextMgr->QuitRequested());

    struct Quit {
        const char* what;
        int32 key;  // 0: the quit button
    } quits[] = {{"the quit button", 0}, {"Esc", kEsc}, {"Q", kQ}};
    data_.RemoveMovie(30);
    for (const Quit& q : quits) {
        SCOPED_TRACE(q.what);
        gContextMgr->ClearQuit();
        Enter(30);
        ui_.Pass();
        popups = Popups<CineErrorPopup>();
        ASSERT_EQ(popups.size(), 1u);
        if (q.key) {
            APostEvent(EV_KEY_DOWN, q.key);
            ui_.Pass();
        } else {
            PressButton(popups[0], 1);
        }
        EXPECT_TRUE(gContextMgr->QuitRequested());
        EXPECT_TRUE(Popups<CineErrorPopup>().empty());
    }
}

// A movie file that cannot be played: the room's palette back on the screen,
// text 9110/103 seen in it, and its button leads to the room after; the
// cinematic number has moved on already.
TEST_F(CineRoom, AMovieThatCannotBePlayedShowsItsPopupThenTheRoomAfter) {
    layer_.movie.opens = false;
    Enter(15);
    PlayIt();
    EXPECT_EQ(gGlobals.cinematicNumber, 20);
    auto popups = Popups<VRH_ErrorPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->TextEntry(), 103);
    ExpectSeen(ui_, *popups[0]);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    PressButton(popups[0], 0);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
}

// F4 writes the next snapshot and the movie goes on, also when the picture
// cannot be written (logged); the numbers go on across cinematics; with the
// automatic mode on F4 writes nothing.
TEST_F(CineRoom, FFourWritesASnapshotAndTheMovieGoesOn) {
    fs::create_directory(data_.path() / "snap0.lbm.tmp");  // snap0.lbm cannot be made
    for (int32 number : {15, 20}) {
        SCOPED_TRACE(number);
        layer_.calls.clear();
        layer_.movie.frames = 6;
        layer_.movie.waits = 1;
        layer_.movie.onNext = [](uint32 frame) {
            if (frame == 2) APostEvent(EV_KEY_DOWN, kF4);
        };
        Enter(number);
        testing::internal::CaptureStderr();
        PlayIt();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Frames(), 6);
        EXPECT_EQ(log.find("Snap: Cannot open file snap0.lbm") != std::string::npos, number == 15) << log;
    }
    EXPECT_FALSE(fs::exists(data_.path() / "snap0.lbm"));
    EXPECT_TRUE(fs::exists(data_.path() / "snap1.lbm"));
    Snap* snap = Snap::Current(false);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(gSnap, snap);
    EXPECT_EQ(snap->ManualNumber(), 2);
    snap->EnableAuto();
    Enter(30);
    PlayIt();
    EXPECT_EQ(snap->ManualNumber(), 2);
    EXPECT_FALSE(fs::exists(data_.path() / "snap2.lbm"));
}

}  // namespace
