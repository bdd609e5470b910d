// The credits (room 12): its 23 pages and their bounds, the buttons and
// keys that turn them and leave, Alt+X, and the key word typed with Alt held
// (keys that give no character mixed in) that turns the portraits' other
// pictures and captions on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "CREDITS.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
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
    // Whether every pixel of the ink lies on the page as it is: the ink
    // drawn on a transparent 320 x 400 canvas (254), its pixels other than
    // 254 at their places.
    testing::AssertionResult InkOnPage(Credits* room, const std::vector<uint8>& ink) {
        const uint8* page = Page(room);
        int32 count = 0, wrong = 0, firstX = -1, firstY = -1;
        for (int32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
            if (ink[size_t(i)] != 254) {
                ++count;
                if (page[i] != ink[size_t(i)] && wrong++ == 0) firstX = i % SCREEN_WIDTH, firstY = i / SCREEN_WIDTH;
            }
        if (count == 0) return testing::AssertionFailure() << "nothing to look for";
        if (wrong)
            return testing::AssertionFailure() << wrong << " of " << count << " pixels differ, the first at " << firstX
                                               << ", " << firstY;
        return testing::AssertionSuccess();
    }
    // Text in a font and colours at (x, y) across the page (alignment 1
    // centred, 0 from x on).
    testing::AssertionResult TextOnPage(Credits* room, int32 font, const uint8 colours[7], const std::string& text,
                                        int32 x, int32 y, uint8 alignment) {
        if (text.empty()) return testing::AssertionFailure() << "no such text";
        int32 number = 0;
        grip canvas = RoomArt::Canvas(&number, SCREEN_WIDTH, SCREEN_HEIGHT, 254);
        const int32 before = gFontMgr->FontNumber();
        RoomArt::Text(canvas, font, colours, x, y, text.c_str(), alignment == 1 ? SCREEN_WIDTH : SCREEN_WIDTH - x,
                      alignment);
        gFontMgr->SetFont(before);
        const uint8* pixels = RoomArt::Pixels(canvas) + CEL_HEADER_BYTES;
        const std::vector<uint8> ink(pixels, pixels + SCREEN_WIDTH * SCREEN_HEIGHT);
        RoomArt::FreeCanvas(canvas);
        return InkOnPage(room, ink) << " (\"" << text << "\")";
    }
    // Cel `cel` of an animation drawn at (x, y), its transparent pixels left.
    testing::AssertionResult CelOnPage(Credits* room, int32 anim, int32 cel, int32 x, int32 y) {
        const CelPixels c = ReadCel(RES_ANIM, anim, cel);
        std::vector<uint8> ink(size_t(SCREEN_WIDTH * SCREEN_HEIGHT), 254);
        for (int32 r = 0; r < c.height; ++r)
            for (int32 k = 0; k < c.width; ++k) ink[size_t((y + r) * SCREEN_WIDTH + x + k)] = c.At(k, r);
        return InkOnPage(room, ink);
    }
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

// What a page shows, row by row: the heading (font 9056, centred at y 18),
// titles and pairs (font 9062 in the titles' colours), names (in the names'
// colours), the last page's closing lines (font 9050), and the portraits'
// pictures. Each is checked by its own ink: the pixels the text or picture
// draws on a transparent canvas lie on the page as they are.
TEST_F(CreditsRoom, EveryPageShowsItsCredits) {
    enum Style { kHeading, kTitle, kName, kMenu, kPicture };
    struct Shown {
        Style style;
        int32 table, entry;  // kPicture: the animation and its cel
        int32 x, y;
        uint8 alignment;
    };
    // The rows of a list page: the heading, the first group's title and its
    // names, the second group's title (when there is one) gap pixels below
    // the first group's last name.
    auto list = [&](int32 heading, int32 table, int32 gap, int32 x) {
        std::vector<Shown> rows = {{kHeading, CREDITS_TEXTS, heading, 0, 18, 1}, {kTitle, table, 10, 33, 51, 0}};
        int32 names = 0;
        for (; !Text(table, 11 + names).empty(); ++names)
            rows.push_back({kName, table, 11 + names, x, 51 + 25 * names, 0});
        EXPECT_GE(names, 1) << table;
        if (!Text(table, 20).empty()) rows.push_back({kTitle, table, 20, 33, 51 + (names - 1) * 25 + gap, 0});
        return rows;
    };
    auto pairs = [&](int32 heading, int32 table, int32 first) {
        return std::vector<Shown>{{kHeading, CREDITS_TEXTS, heading, 0, 18, 1},
                                  {kTitle, table, first, 51, 51, 0},
                                  {kTitle, table, first + 1, 193, 51, 0},
                                  {kTitle, table, first + 2, 51, 76, 0}};
    };
    std::vector<std::vector<Shown>> pages(CREDITS_PAGES + 1);
    for (int32 p = 1; p <= CREDITS_PORTRAIT_PAGES; ++p)
        pages[size_t(p)] = {{kPicture, 9022, 1, 139, 78, 0},
                            {kPicture, CREDITS_PORTRAITS + p, 1, 141, 81, 0},
                            {kHeading, CREDITS_TEXTS, 2, 0, 18, 1},
                            {kTitle, 8020, 10 * p, 0, 167, 1},
                            {kName, 8020, 10 * p + 1, 0, 200, 1},
                            {kName, 8020, 10 * p + 2, 0, 225, 1}};
    pages[9] = list(3, 8030, 35, 173);
    pages[10] = pairs(4, 8040, 10);
    pages[11] = {{kHeading, CREDITS_TEXTS, 5, 0, 18, 1}, {kTitle, 8040, 20, 0, 51, 1}, {kTitle, 8040, 21, 0, 76, 1}};
    pages[12] = pairs(6, 8040, 30);
    const int32 lists[7][3] = {{7, 8050, 35}, {8, 8060, 35}, {9, 8070, 32}, {9, 8080, 32},
                               {10, 8090, 32}, {10, 8130, 32}, {11, 8100, 32}};
    for (int32 p = 13; p <= 19; ++p) pages[size_t(p)] = list(lists[p - 13][0], lists[p - 13][1], lists[p - 13][2], 163);
    // Page 20: its list, then pairs from 12 pixels below where a further
    // title would stand.
    pages[20] = list(12, 8110, 25, 163);
    int32 y = 51;
    for (int32 g = 10; !Text(8110, g).empty(); g += 10) {
        int32 names = 0;
        while (!Text(8110, g + 1 + names).empty()) ++names;
        y += std::max(names - 1, 0) * 25 + 25;
    }
    pages[20].push_back({kTitle, 8110, 100, 33, y + 12, 0});
    pages[20].push_back({kTitle, 8110, 101, 163, y + 12, 0});
    pages[20].push_back({kTitle, 8110, 102, 33, y + 37, 0});
    pages[21] = pairs(12, 8140, 10);
    pages[22] = list(13, 8120, 35, 163);
    pages[23] = {{kMenu, 8120, 100, 0, 155, 1}, {kMenu, 8120, 101, 0, 180, 1}};

    Credits* room = Open();
    ASSERT_NE(room, nullptr);
    for (int32 page = 1; page <= CREDITS_PAGES; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(room->Page(), page);
        for (const Shown& s : pages[size_t(page)]) {
            SCOPED_TRACE(testing::Message() << s.table << " - " << s.entry << " at " << s.x << ", " << s.y);
            if (s.style == kPicture) {
                EXPECT_TRUE(CelOnPage(room, s.table, s.entry, s.x, s.y));
                continue;
            }
            static const uint8 heading[7] = {254, 0, 149, 150, 151, 109, 110}, title[7] = {254, 81, 78, 62, 72, 0, 0},
                               name[7] = {254, 168, 165, 163, 0, 0, 0}, menu[7] = {254, 93, 90, 93, 90, 93, 90};
            const uint8* colours[] = {heading, title, name, menu};
            const int32 fonts[] = {9056, 9062, 9062, 9050};
            EXPECT_TRUE(TextOnPage(room, fonts[s.style], colours[s.style], Text(s.table, s.entry), s.x, s.y,
                                   s.alignment));
        }
        // The last page has no heading.
        if (page == CREDITS_PAGES) {
            EXPECT_FALSE(Drawn(room, 24, 40));
        }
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
