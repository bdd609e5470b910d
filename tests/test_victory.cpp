// The victory and defeat panel: its text for each kind of game (the names put
// into a link game's text, bounded), and the ways out of it: (outcome, game,
// input) -> the room asked for, over a room that gets none of the input.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "APIRES.HPP"
#include "VGABUF.HPP"
#include "VRHFUNCS.HPP"
#include "standin_room.hpp"
#include "VICTORY.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "room_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr uint8 kEsc = 1, kQ = 16, kX = 45, kC = 46;

// The first row of each band of text in the panel's text column (x 85 to 186
// from y 86 down), where the canvas differs from the bare panel.
std::vector<int32> TextBandTops(int32 canvasNumber) {
    // The pixels follow the cel header, one byte each and row after row, so (x, y) lies at y *
    // width + x.
    const uint8* canvas = AGetResData(AFindRes(RES_CEL, canvasNumber, false)) + CEL_HEADER_BYTES;
    const int32 width = int32(ReadCelHeader(AGetResData(AFindRes(RES_CEL, canvasNumber, false))).width);
    std::vector<int32> tops;
    bool inBand = false;
    for (int32 y = 86; y < 205; ++y) {
        bool ink = false;
        for (int32 x = 85; x <= 186 && !ink; ++x)
            ink = canvas[y * width + x] != GetCelPixel(x, y, RES_ANIM, VICTORY_PANEL, 1);
        // A row counts only where ink begins after a blank row: ink in rows 90 to 98 and 104 to
        // 112 gives 90 and 104. Two lines of text with no blank row between them would count as
        // one band.
        if (ink && !inBand) tops.push_back(y);
        inBand = ink;
    }
    return tops;
}

class VictoryPanel : public RoomTest {
protected:
    VictoryPanel() {
        UsePlainRoomForTest(ROOM_NETHALL);
        room_ = Enter<VRH_StandInRoom>(ROOM_NETHALL);
    }
    ~VictoryPanel() override { UsePlainRoomForTest(0); }
    VictoryDefeat* Open(bool won) {
        // Cleared first, so that a room found pending later was asked for by this panel and not by
        // an earlier case.
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        VictoryDefeat* v = new VictoryDefeat;
        v->Setup(room_->Palette().OwnGrip(), won);
        ui_.Pass();
        return v;
    }
    // Searches the open contexts by type instead of taking a pointer, so it can be asked after the
    // panel has closed. NextNode takes no argument, so the list itself keeps the place of the
    // walk.
    bool Open() const {
        for (ListNode* n = gContextMgr->Contexts().FirstNode(); n; n = gContextMgr->Contexts().NextNode())
            if (dynamic_cast<VictoryDefeat*>(AFindObject<Object>(grip(n->value)))) return true;
        return false;
    }
    VRH_StandInRoom* room_ = nullptr;
};

TEST_F(VictoryPanel, NamesReplaceThePlaceholdersInTurnBoundedAndCut) {
    gGlobals.playerChar.SetName("Arvid");
    gGlobals.opponentChar.SetName("Brand");
    struct Case {
        const char* what;
        const char* text;
        bool playerFirst;
        size_t size;
        const char* want;
    };
    // Names alternate whatever the placeholder says, so the third one takes the first name again.
    // The size includes the terminator: 12 bytes hold the 11 characters of "Arvid and B", and one
    // byte holds just the empty string.
    const Case cases[] = {
        {"no placeholder", "The day is won.", true, 240, "The day is won."},
        {"player first", "(a) beat (b); (c) rules.", true, 240, "Arvid beat Brand; Arvid rules."},
        {"opponent first", "(a) beat (b); (c) rules.", false, 240, "Brand beat Arvid; Brand rules."},
        {"whatever they say", "(Winner)(loser)!", true, 240, "ArvidBrand!"},
        {"an open placeholder runs to the end", "Hail (winner, and more", true, 240, "Hail Arvid"},
        {"cut to the buffer", "(a) and (b) and more words", true, 12, "Arvid and B"},
        {"a buffer of one byte", "(a)", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[256];
        // The filler makes a stray write visible. The array is larger than the largest size tried,
        // 240, so out[c.size] is a valid byte to inspect.
        std::memset(out, 'Z', sizeof out);
        VictoryDefeat::SubstituteNames(out, c.size, c.text, c.playerFirst);
        EXPECT_STREQ(out, c.want);
        EXPECT_EQ(out[c.size], 'Z') << "nothing written past the buffer";
    }
    // The peer's name fills its whole field without an end: only a name's
    // 39 characters are taken. A name's own "(" is not a placeholder.
    std::memset(gGlobals.opponentChar.name, 'W', sizeof gGlobals.opponentChar.name);
    // If the inserted name were scanned again, its "(v)" would be replaced by a name as well.
    gGlobals.playerChar.SetName("Ar(v)id");
    char out[240];
    VictoryDefeat::SubstituteNames(out, sizeof out, "(a) beat (b).", true);
    EXPECT_EQ(std::string(out), "Ar(v)id beat " + std::string(CHAR_NAME_MAX - 1, 'W') + ".");
}

TEST_F(VictoryPanel, TheTextFollowsTheGameAndTheOutcome) {
    gGlobals.playerChar.SetName("Arvid");
    gGlobals.opponentChar.SetName("Brand");
    struct Case {
        const char* what;
        int32 mode, level;
        const char* scenario;
        bool won;
        int32 entry;
    };
    // A story battle won takes the scenario number as its entry, and one lost takes the next: 9130
    // and 9131. The legend and link entries do not follow the scenario number.
    const Case cases[] = {
        {"a story battle won", 1, 0, "9130", true, 9130},  {"a story battle lost", 1, 1, "9130", false, 9131},
        {"a legend stage won", GM_LEGEND, 3, "9172", true, 7}, {"a legend stage lost", GM_LEGEND, 3, "9172", false, 8},
        {"a link game won", GM_LINK, 0, "9110", true, 101},  {"a link game lost", GM_LINK, 0, "9110", false, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        gGlobals.linkDown = 1;
        std::snprintf(App().scenarioName, sizeof App().scenarioName, "%s", c.scenario);
        EXPECT_EQ(VictoryDefeat::TextEntry(c.won), c.entry);
        VictoryDefeat* v = Open(c.won);
        EXPECT_EQ(v->Won(), c.won);
        EXPECT_EQ(gGlobals.lastBattleWon, c.won ? 1 : 0);
        std::string want = Text(VICTORY_TEXTS, c.entry);
        // The winner is named first, so the outcome serves as playerFirst. As the expected text
        // comes from SubstituteNames too, the search for a literal phrase checks the order of the
        // names independently.
        if (c.mode == GM_LINK) {
            char names[VICTORY_TEXT_BYTES];
            VictoryDefeat::SubstituteNames(names, sizeof names, want.c_str(), c.won);
            want = names;
            EXPECT_NE(want.find(c.won ? "Arvid has driven Brand" : "Brand has driven Arvid"), std::string::npos);
        }
        EXPECT_EQ(std::string(v->Text()), want);
        // Its lines stand 14 pixels apart from (85, 90), the first one's
        // tallest letters at the top.
        const std::vector<int32> tops = TextBandTops(v->CanvasNumber());
        // With no band at all the loop below would pass without checking anything.
        ASSERT_GE(tops.size(), 2u) << "a text of several lines";
        for (size_t i = 0; i < tops.size(); ++i) {
            EXPECT_GE(tops[i], 90 + 14 * int32(i)) << "line " << i;
            EXPECT_LT(tops[i], 90 + 14 * int32(i) + 4) << "line " << i;
        }
        PersonShot((std::string("victory_") + (c.won ? "won_" : "lost_") + std::to_string(c.mode)).c_str());
        v->Cleanup();
    }
}

TEST_F(VictoryPanel, ItHoldsTheInputAndItsWayOutChoosesTheRoom) {
    struct Case {
        const char* what;
        bool won;
        int32 mode;
        uint8 key;  // 0: a click on Done; 255: a click outside the panel
        int mods;
        bool closes;
        int32 room;
        bool quits;
    };
    // Defeat leads to ROOM_DEATH except in a link game, which goes to ROOM_ASSESS either way.
    // Alt+X asks to quit and leaves no room pending.
    const Case cases[] = {
        {"won, Done", true, 1, 0, 0, true, ROOM_ASSESS, false},
        {"lost, Done", false, 1, 0, 0, true, ROOM_DEATH, false},
        {"lost a link game, Esc", false, GM_LINK, kEsc, 0, true, ROOM_ASSESS, false},
        {"won a legend stage, Q", true, GM_LEGEND, kQ, 0, true, ROOM_ASSESS, false},
        {"lost a legend stage, C", false, GM_LEGEND, kC, 0, true, ROOM_DEATH, false},
        {"X alone", true, 1, kX, 0, false, ROOM_NONE, false},
        {"Alt+X", false, 1, kX, KMOD_LALT, true, ROOM_NONE, true},
        {"a click outside", true, 1, 255, 0, false, ROOM_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGlobals.gameMode = c.mode;
        gGlobals.level = 1;
        gGlobals.linkDown = 1;
        gGlobals.playerChar.SetName("Arvid");
        // The Alt+X case leaves a quit request standing, which would fail the case after it.
        gContextMgr->ClearQuit();
        // A font other than FONT_MAIN, so that both the panel's change and the return to the old
        // font can be seen.
        if (gFontMgr) gFontMgr->SetFont(9052);
        MouseInt* mouse = AMouseInt();
        // Copied before Open, because the panel narrows the mouse limits to itself.
        const Rectangle before = mouse->Limits();
        VictoryDefeat* v = Open(c.won);
        // Modal, in front, the mouse on the panel, the panel's font.
        EXPECT_EQ(v->ModalMode(), CONTEXT_MODAL);
        EXPECT_EQ(grip(gContextMgr->Contexts().FirstNode()->value), v->OwnGrip());
        EXPECT_EQ(mouse->Limits().x1, v->PanelRect().x1);
        EXPECT_EQ(mouse->Limits().y2, v->PanelRect().y2);
        EXPECT_EQ(gFontMgr->FontNumber(), FONT_MAIN);
        if (c.key == 0) {
            // The button's own clip area gives the point to click, so the test does not depend on
            // where Done is placed.
            const TClipRect& r = AObject<VRH_Button>(v->DoneButton())->Scrim().clipArea;
            ui_.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        } else if (c.key == 255) {
            ui_.Click(300, 380);
        } else {
            ui_.Key(c.key, c.mods);
            ui_.Drain();
        }
        EXPECT_EQ(Open(), !c.closes);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gContextMgr->QuitRequested(), c.quits);
        EXPECT_FALSE(room_->HasLeft()) << "the room beneath got no key";
        // After closing, only the saved mouse limits and the font are checked; v is not used
        // again.
        if (c.closes) {
            EXPECT_EQ(mouse->Limits().x2, before.x2) << "the limits back";
            EXPECT_EQ(gFontMgr->FontNumber(), 9052) << "the font back";
        } else {
            v->Cleanup();
        }
    }
    gContextMgr->ClearQuit();
}

TEST_F(VictoryPanel, ItsBlockIs45BytesWithTheOutcomeLast) {
    gGlobals.gameMode = 1;
    VictoryDefeat* v = Open(true);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v->Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), long(VICTORY_ARCHIVE_BYTES));
    // C requires a reposition or flush between writing a stream and reading it.
    std::rewind(f);
    uint8 b[VICTORY_ARCHIVE_BYTES] = {};
    ASSERT_EQ(std::fread(b, 1, sizeof b, f), sizeof b);
    EXPECT_EQ(b[44], 1);
    // The canvas number is stored low byte first. The top byte is widened to uint32 before its
    // shift, since shifting a set high bit into a signed int could overflow.
    EXPECT_EQ(int32(b[8] | b[9] << 8 | b[10] << 16 | uint32(b[11]) << 24), v->CanvasNumber());
    EXPECT_EQ(b[28], RES_ANIM) << "the cursor before: the battle's arrow";
    // Read back over a defeat's panel, the outcome is the block's; other
    // modes do nothing.
    VictoryDefeat* w = Open(false);
    std::rewind(f);
    EXPECT_EQ(w->Archive(RESTORE_READ, f), 1);
    // This panel was opened as a defeat, so a win can only have come from the block.
    EXPECT_TRUE(w->Won());
    EXPECT_EQ(w->Archive(SAVE_BEGIN, f), 1);
    std::fclose(f);
    w->Cleanup();
    v->Cleanup();
}

}  // namespace
