// The credits (room 12): its 23 pages and their bounds, the buttons and
// keys that turn them and leave, Alt+X, and the key word typed with Alt held
// (keys that give no character mixed in) that turns the portraits' other
// pictures and captions on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "CREDITS.HPP"
#include "GRAPHMGR.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "room_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr uint8 kEsc = 1, kD = 32, kX = 45, kLeft = 75, kRight = 77;
// PC scan codes of the letters.
uint8 Letter(char c) {
    static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint8 first[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        if (const char* at = std::strchr(rows[r], c)) return uint8(first[r] + (at - rows[r]));
    return 0;
}

class CreditsRoom : public RoomTest {
protected:
    Credits* Open() {
        Credits* room = Enter<Credits>(ROOM_CREDITS);
        EXPECT_NE(room, nullptr);
        return room;
    }
    VRH_Button* ButtonOf(Credits* room, int i) { return AFindObject<VRH_Button>(room->ButtonGrip(i)); }
    void ClickButtonOf(Credits* room, int i) {
        const Rectangle& r = ButtonOf(room, i)->Scrim().screenRect;
        ui_.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        ui_.Drain();
    }
    // Letters typed with Alt held; '#' stands for a key that gives no
    // character (Caps Lock), '^' for the Alt key itself, '_' for the space.
    void TypeWithAlt(const std::string& keys) {
        for (char c : keys) {
            const uint8 key = c == '#' ? 58 : c == '^' ? 56 : c == '_' ? 57 : Letter(c);
            ASSERT_NE(key, 0) << c;
            ui_.Key(key, KMOD_LALT);
        }
    }
    const uint8* Page(Credits* room) { return AGetResData(room->PageCel()) + CEL_HEADER_BYTES; }
    // Whether anything is drawn over the backdrop in the rows y1..y2.
    bool Drawn(Credits* room, int32 y1, int32 y2) {
        const uint8* page = Page(room);
        for (int32 y = y1; y <= y2; ++y)
            for (int32 x = 0; x < SCREEN_WIDTH; ++x)
                if (page[y * SCREEN_WIDTH + x] != GetCelPixel(x, y, RES_ANIM, CREDITS_PALETTE, 1)) return true;
        return false;
    }
};

// The first page disables Left (a press changes nothing), the last Right;
// the buttons and the arrow keys turn the pages one by one between them.
TEST_F(CreditsRoom, TheArrowsTurnThePagesWithinTheirBounds) {
    Credits* room = Open();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->Page(), 1);
    EXPECT_EQ(ButtonOf(room, Credits::kLeft)->State(), BUTTON_DISABLED);
    EXPECT_EQ(ButtonOf(room, Credits::kRight)->State(), BUTTON_FALSE);
    EXPECT_EQ(std::string(ButtonOf(room, Credits::kDone)->Label(1)), Text(8010, 1));
    EXPECT_EQ(std::string(ButtonOf(room, Credits::kLeft)->Label(1)), Text(8010, 100));
    ClickButtonOf(room, Credits::kLeft);
    ui_.Key(kLeft);
    EXPECT_EQ(room->Page(), 1);

    for (int32 page = 2; page <= CREDITS_PAGES; ++page) {
        if (page % 2) ui_.Key(kRight); else ClickButtonOf(room, Credits::kRight);
        ASSERT_EQ(room->Page(), page);
        EXPECT_NE(ButtonOf(room, Credits::kLeft)->State(), BUTTON_DISABLED) << page;
    }
    EXPECT_EQ(ButtonOf(room, Credits::kRight)->State(), BUTTON_DISABLED);
    ClickButtonOf(room, Credits::kRight);
    ui_.Key(kRight);
    EXPECT_EQ(room->Page(), CREDITS_PAGES);
    ui_.Key(kLeft);
    EXPECT_EQ(room->Page(), CREDITS_PAGES - 1);
    EXPECT_EQ(ButtonOf(room, Credits::kRight)->State(), BUTTON_FALSE) << "listening again";
    ClickButtonOf(room, Credits::kLeft);
    EXPECT_EQ(room->Page(), CREDITS_PAGES - 2);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
}

// Every page draws something of its own over the backdrop, and its buttons
// over it.
TEST_F(CreditsRoom, EveryPageShowsItsCredits) {
    Credits* room = Open();
    ASSERT_NE(room, nullptr);
    for (int32 page = 1; page <= CREDITS_PAGES; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(room->Page(), page);
        EXPECT_TRUE(Drawn(room, 45, 360)) << "the page is empty";
        ui_.Key(kRight);
    }
    // Page 9's list: three groups of two names, each title 35 pixels below
    // the last name before it.
    EXPECT_EQ(room->DrawList(3, 8030, 35, 173), 51 + 3 * (25 + 35));
}

// Done, Esc and D leave for the main menu (once, however often they come);
// Alt+X ends the program.
TEST_F(CreditsRoom, DoneEscAndDLeaveAndAltXQuits) {
    struct Case {
        const char* what;
        int key;  // -1: a click on Done
        int mods;
        int32 room;
        bool quits;
    } const cases[] = {
        {"Done", -1, 0, ROOM_MAINMENU, false}, {"Esc", kEsc, 0, ROOM_MAINMENU, false},
        {"D", kD, 0, ROOM_MAINMENU, false},    {"Alt+Esc", kEsc, KMOD_LALT, ROOM_MAINMENU, false},
        {"Alt+X", kX, KMOD_LALT, ROOM_NONE, true}, {"X", kX, 0, ROOM_NONE, false},
        {"Alt+D", kD, KMOD_LALT, ROOM_NONE, false}, {"Q", Letter('Q'), 0, ROOM_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        gContextMgr->ClearQuit();
        Credits* room = Open();
        ASSERT_NE(room, nullptr);
        ui_.Key(kRight);
        if (c.key < 0)
            ClickButtonOf(room, Credits::kDone);
        else
            ui_.Key(uint8(c.key), c.mods);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gContextMgr->QuitRequested(), c.quits);
        if (c.room) {
            ui_.Key(kEsc);  // a second press asks for nothing more
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        }
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        gContextMgr->ClearQuit();
    }
}

// The key word, typed with Alt held: only the last six characters count,
// keys without a character are no part of it, and without Alt nothing is
// typed.
TEST_F(CreditsRoom, TheKeyWordTypedWithAltTurnsTheOtherCaptionsOn) {
    struct Case {
        const char* what;
        std::string keys;
        bool withAlt;
        bool on;
    } const cases[] = {
        {"the word", "TURNIP", true, true},
        {"after other letters", "DQWAGTURNIP", true, true},
        {"keys without a character inside it", "TU#RN^IP", true, true},
        {"a space inside it", "TURN_IP", true, true},
        {"without Alt", "TURNIP", false, false},
        {"a letter inside it", "TURNKIP", true, false},
        {"not all of it", "URNIP", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Credits* room = Open();
        ASSERT_NE(room, nullptr);
        if (c.withAlt) {
            TypeWithAlt(c.keys);
        } else {
            for (char k : c.keys) ui_.Key(Letter(k));
        }
        EXPECT_EQ(room->Alternate(), c.on);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "D typed with Alt stays";
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
    }
}

// On page 5 the word redraws the page with the portrait's other picture and
// the one other caption; it stays on while paging.
TEST_F(CreditsRoom, TheOtherPortraitAndCaptionOfAPage) {
    Credits* room = Open();
    ASSERT_NE(room, nullptr);
    for (int i = 1; i < 5; ++i) ui_.Key(kRight);
    ASSERT_EQ(room->Page(), 5);
    auto portrait = [&](int32 cel) {
        // The portrait lies at (141, 81).
        int32 w = 0, h = 0;
        if (!CelSize(RES_ANIM, CREDITS_PORTRAITS + 5, cel, &w, &h)) return false;
        const uint8* page = Page(room);
        for (int32 y = 0; y < h; ++y)
            for (int32 x = 0; x < w; ++x) {
                const uint8 v = GetCelPixel(x, y, RES_ANIM, CREDITS_PORTRAITS + 5, cel);
                if (v != 254 && page[(81 + y) * SCREEN_WIDTH + 141 + x] != v) return false;
            }
        return true;
    };
    EXPECT_TRUE(portrait(1));
    EXPECT_FALSE(portrait(2));
    ASSERT_FALSE(Text(8020, 52).empty());
    EXPECT_TRUE(Drawn(room, 225, 236)) << "the second line";

    TypeWithAlt("TURNIP");
    ASSERT_TRUE(room->Alternate());
    EXPECT_TRUE(portrait(2));
    EXPECT_FALSE(Text(8020, 59).empty());
    EXPECT_TRUE(Drawn(room, 200, 211)) << "the other caption";
    EXPECT_FALSE(Drawn(room, 225, 236)) << "and nothing under it";
    ui_.Key(kRight);
    ui_.Key(kLeft);
    EXPECT_TRUE(room->Alternate());
    EXPECT_TRUE(portrait(2));
}

}  // namespace
