// Every text of the sample data fits where the game draws it: each place that
// shows texts of a table is given with its font and the room it leaves them
// (the width of the line, of the button's face, of the page), and every text
// meant for it is measured there in that font. A failure names the place,
// the entry and the text. The faces under the game's dark green labels and
// texts are measured against that green, and the assessment's score box
// against the digits it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "ASSESS.HPP"
#include "ENCYCLO.HPP"
#include "ITEMS.HPP"
#include "PANEL.HPP"
#include "FONTMGR.HPP"
#include "RECT.HPP"
#include "RESMGR.HPP"
#include "TEXT.HPP"
#include "VRHFUNCS.HPP"
#include "ui_fixture.hpp"

namespace {

using vrhtest::UiWorld;

std::string Text(int32 group, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

// The width of text on one line in font.
int32 WidthOf(int32 font, const std::string& text) {
    gFontMgr->SetFont(font);
    Rectangle r;
    gFontMgr->MeasureString(r, text.c_str(), 1000, 0, 0);
    return r.Width();
}

// The lines text takes in font wrapped at width.
int32 LinesOf(int32 font, const std::string& text, int32 width) {
    gFontMgr->SetFont(font);
    Rectangle r;
    gFontMgr->MeasureString(r, text.c_str(), width, 0, 0);
    return (r.Height() - 1) / gFontMgr->LineHeight();
}

int32 CelWidth(int32 anim) {
    int32 w = 0, h = 0;
    EXPECT_TRUE(CelSize(RES_ANIM, anim, 1, &w, &h)) << "picture " << anim;
    return w;
}

// Cel 1 of a picture drawn into a cel of its own size: its pixels, row after
// row, w a row.
const uint8* DrawnPicture(int32 anim, int32* w, int32* h) {
    EXPECT_TRUE(CelSize(RES_ANIM, anim, 1, w, h)) << "picture " << anim;
    int32 number = 0;
    ACreateCel(&number, 0, 0, uint16(*w), uint16(*h), CEL_TRANSPARENT, 0);
    uint8* cel = AGetResData(ALoad(RES_CEL, number, false));
    DrawCel(cel, 0, 0, RES_ANIM, anim, 1, false, 0, false);
    return cel + CEL_HEADER_BYTES + ReadCelHeader(cel).pixelOffset;
}

// The colour that most pixels of the middle row of cel 1 of a picture show.
uint8 FaceColour(int32 anim) {
    int32 w = 0, h = 0;
    const uint8* row = DrawnPicture(anim, &w, &h) + size_t(h / 2) * size_t(w);
    int count[256] = {};
    for (int32 x = 0; x < w; ++x) ++count[row[x]];
    int best = 0;
    for (int c = 1; c < 256; ++c)
        if (count[c] > count[best]) best = c;
    return uint8(best);
}

// The contrast of two colours of a palette: the ratio of their relative
// luminances, each plus 0.05 (1 for a colour against itself, 21 for black
// against white).
double Contrast(int32 palette, uint8 a, uint8 b) {
    const grip pal = ALoad(RES_PALETTE, palette, false);
    EXPECT_NE(pal, 0) << "palette " << palette;
    if (!pal) return 0;
    const uint8* colours = AGetResData(pal);
    auto luminance = [&](uint8 i) {
        auto lin = [](uint8 v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const uint8* rgb = &colours[size_t(i) * 3];
        return 0.2126 * lin(rgb[0]) + 0.7152 * lin(rgb[1]) + 0.0722 * lin(rgb[2]);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class TextsFit : public testing::Test {
protected:
    UiWorld ui_;
};

// The message line at the bottom of the battle: font 9050 from x 2 to the
// screen's right edge, one line (the battle's own messages; the composed
// ones put a unit's name between two of these).
TEST_F(TextsFit, TheBattlesMessagesOnTheMessageLine) {
    for (int32 e : {106, 107, 115, 126, 135, 136, 137, 138, 139, 140, 141, 142}) {
        const std::string t = Text(1100, e);
        ASSERT_FALSE(t.empty()) << "1100/" << e;
        EXPECT_LE(WidthOf(9050, t), 320 - 2 - 1) << "1100/" << e << ": " << t;
        EXPECT_LE(int(t.size()), 53) << "1100/" << e << ": the line keeps 53 characters";
    }
}

// The name of the item a creature carries, right-aligned on the panel's line
// from x 202 to 317 above the panel's frame: one line.
TEST_F(TextsFit, ItemNamesOnThePanelsLine) {
    for (int32 item = 1; item < ITEM_TYPES; ++item) {
        const std::string t = Text(ITEM_TEXTS, item);
        if (t.empty()) continue;
        EXPECT_LE(WidthOf(9050, t), 116) << ITEM_TEXTS << "/" << item << ": " << t;
    }
}

// A label on a button, centred on its face in font 9050, with a pixel or
// more between it and the face's one-pixel bevel on either side.
TEST_F(TextsFit, ButtonLabelsOnTheirFaces) {
    struct Case {
        const char* what;
        int32 button, group;
        std::vector<int32> entries;
    };
    const Case cases[] = {
        {"the main menu's one-player page", 35, 7020, {1, 2, 3, 4, 5}},
        {"the main menu's two-player page", 35, 7030, {1, 2, 3, 4, 5}},
        {"the modem and direct cable pages", 8158, 7040,
         {11, 12, 21, 22, 23, 24, 25, 51, 52, 70, 80, 90, 100, 201, 202, 203, 204, 205, 206, 207, 208, 209}},
        {"the modem set-up page", 8158, 7050, {1, 2, 3, 5}},
        {"the modem set-up page's Default", 117, 7050, {4}},
        {"the save screen's Cancel", 8158, 1910, {21}},
    };
    for (const Case& c : cases) {
        const int32 face = CelWidth(c.button);
        for (int32 e : c.entries) {
            const std::string t = Text(c.group, e);
            ASSERT_FALSE(t.empty()) << c.group << "/" << e;
            EXPECT_LE(WidthOf(9050, t), face - 5)
                << c.what << ", " << c.group << "/" << e << " \"" << t << "\" on a face " << face << " wide";
        }
    }
}

// The captions of character creation, written left-justified in font 9050
// before the frames of the rows they name: Kind at x 70 before the category
// buttons' frame and Name at 82 before the frame of Type and Roll, both
// frames starting at x 108; a pixel or more between caption and frame.
TEST_F(TextsFit, CharacterCreationCaptionsBeforeTheirFrames) {
    struct Case {
        int32 entry, x, frame;
    };
    for (const Case& c : {Case{5, 70, 108}, Case{6, 82, 108}}) {
        const std::string t = Text(1410, c.entry);
        ASSERT_FALSE(t.empty()) << "1410/" << c.entry;
        EXPECT_LE(c.x + WidthOf(9050, t), c.frame - 1) << "1410/" << c.entry << " \"" << t << "\" at x " << c.x;
    }
}

// A creature's page of the encyclopedia: its habits below the first heading
// (from y 154 to the second heading at 177) and its lore below the second
// (from y 188 to the page's edge at 231), in the small font a line a pixel
// taller than the font's.
TEST_F(TextsFit, TheCreaturePagesOfTheEncyclopedia) {
    gFontMgr->SetFont(ENCY_FONT_SMALL);
    const int32 line = gFontMgr->LineHeight() + 1;
    for (int32 page = 1; page <= ENCY_CRITTER_PAGES; ++page) {
        const int32 group = ENCY_TEXTS + 10 * page;
        const std::string name = Text(group, 1);
        struct Field {
            int32 entry, top, bottom, width;
        };
        const std::string w9 = Text(group, 10);
        const int32 width9 = w9.empty() || std::atoi(w9.c_str()) <= 0 ? 107 : std::atoi(w9.c_str());
        for (const Field& f : {Field{7, 154, 176, 107}, Field{9, 188, 231, 107}, Field{9, 188, 231, width9}}) {
            const std::string t = Text(group, f.entry);
            if (t.empty()) continue;
            const int32 lines = LinesOf(ENCY_FONT_SMALL, t, f.width);
            EXPECT_LE(f.top + lines * line, f.bottom + 1)
                << name << ", " << group << "/" << f.entry << ": " << lines << " lines: " << t;
        }
    }
}

// A popup's text is written from y 60 of its window, 40 pixels narrower than
// the window, down to the rule above its buttons: at y 145 in the popups of
// the battle and the link, at 137 in the missing movie's (font 9050, ten
// pixels a line).
TEST_F(TextsFit, PopupTextsAboveTheirButtons) {
    struct Case {
        int32 group, entry, rule;
    };
    const Case cases[] = {
        {1910, 52, 137}, {9110, 1, 145}, {9110, 2, 145}, {9110, 3, 145}, {9110, 4, 145}, {1920, 2, 145},
    };
    const int32 width = CelWidth(40) - 40;
    for (const Case& c : cases) {
        const std::string t = Text(c.group, c.entry);
        ASSERT_FALSE(t.empty()) << c.group << "/" << c.entry;
        const int32 lines = LinesOf(9050, t, width);
        EXPECT_LE(60 + 10 * lines, c.rule) << c.group << "/" << c.entry << ": " << lines << " lines: " << t;
    }
}

// The labels the game writes on buttons are dark green (colour 93) over the
// face, and the popups' texts dark green (93, 94 in the windows over the
// battle) over their window; each face that carries them is a colour that
// green reads on at a glance: a contrast of 3 to 1 or more between the two
// (relative luminance, as for large print), in the palette the room shows it
// with.
TEST_F(TextsFit, LabelsStandOutFromTheirButtonFaces) {
    struct Case {
        const char* what;
        int32 button, palette;
        uint8 ink = 93;
    };
    const Case cases[] = {
        {"the main menu's buttons", 35, 32},  {"the main menu's other buttons", 36, 32},
        {"Be a Legend", 37, 32},              {"the popups' buttons", 42, 9100},
        {"the popups' darker buttons", 44, 9100}, {"the labelled button", 8158, 9100},
        {"the encyclopedia's PREV", 8302, 9100},  {"the encyclopedia's NEXT", 8304, 9100},
        {"DONE of the encyclopedia and the credits", 8306, 9020}, {"the credits' Left", 9024, 9020},
        {"the credits' Right", 9026, 9020},   {"the halls' round button (Go)", 8054, 8050},
        {"the death screen's buttons", 8202, 3535},  {"the death screen's other buttons", 8204, 3535},
        {"the popups' window", 40, 9100},     {"the windows over the battle", 50, 9100, 94},
    };
    for (const Case& c : cases) {
        const uint8 face = FaceColour(c.button);
        const double ratio = Contrast(c.palette, face, c.ink);
        EXPECT_GE(ratio, 3.0) << c.what << " (" << c.button << "): face colour " << int(face) << " against " << int(c.ink);
    }
}

// The link pages' row captions (Mode, Baud, Port, IRQ, Dialling) are written
// in the labels' dark green (93) straight on the page's background: the
// modem page's from x 50, 95 wide, at y 166 and every 17 pixels below, the
// direct cable page's from x 110, 37 wide, at y 192, 209 and 226. What lies
// under them, its commonest colour over the caption's line, reads that green
// at a glance (3 to 1, in the menus' palette 32).
TEST_F(TextsFit, TheLinkPagesCaptionsStandOutFromTheirGround) {
    struct Case {
        const char* what;
        int32 picture, x, y, width;
    };
    const Case cases[] = {
        {"Mode", 33, 50, 166, 95},     {"Baud", 33, 50, 183, 95}, {"Port", 33, 50, 200, 95},
        {"IRQ", 33, 50, 217, 95},      {"Dialling", 33, 50, 234, 95},
        {"direct Baud", 32, 110, 192, 37}, {"direct Port", 32, 110, 209, 37}, {"direct IRQ", 32, 110, 226, 37},
    };
    for (const Case& c : cases) {
        int32 w = 0, h = 0;
        const uint8* px = DrawnPicture(c.picture, &w, &h);
        int count[256] = {};
        for (int32 y = c.y; y < c.y + 10; ++y)
            for (int32 x = c.x; x < c.x + c.width; ++x) ++count[px[size_t(y) * size_t(w) + size_t(x)]];
        int ground = 0;
        for (int k = 1; k < 256; ++k)
            if (count[k] > count[ground]) ground = k;
        EXPECT_GE(Contrast(32, uint8(ground), 93), 3.0)
            << c.what << " on picture " << c.picture << ": ground colour " << ground << " against 93";
    }
}

// The death screen's epitaph, centred in the heading font at y 330 of its
// strip (x 10 to 309), two lines at most above the story line's name at 372,
// each clear of the strip's edges by four pixels or more.
TEST_F(TextsFit, TheEpitaphsInTheirStrip) {
    for (int32 e : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99, 100}) {
        const std::string t = Text(1810, e);
        ASSERT_FALSE(t.empty()) << "1810/" << e;
        gFontMgr->SetFont(9052);
        Rectangle r;
        gFontMgr->MeasureString(r, t.c_str(), 320, 0, 0);
        EXPECT_LE(r.Width(), 309 - 10 - 1 - 8) << "1810/" << e << ": " << t;
        EXPECT_LE(330 + (r.Height() - 1), 372) << "1810/" << e << ": " << t;
    }
}

// The score's row of the assessment stands in a box on the parchment; both
// columns' five digits (8 x 10 each) keep two pixels or more from its edges:
// the parchment round them, two pixels deep, has no pixel of its brown lines
// (the frames and rules, colours 160 to 175), only its speckled stone.
TEST_F(TextsFit, TheScoresDigitsClearOfTheirBox) {
    constexpr int32 kScoreRow = 6;
    int32 w = 0, h = 0;
    const uint8* px = DrawnPicture(ASSESS_BACKGROUND, &w, &h);
    const int32 left = Assess::DigitX(kScoreRow, 0, 0), right = Assess::DigitX(kScoreRow, 1, 4) + 8 - 1;
    const int32 top = Assess::DigitY(kScoreRow), bottom = top + 10 - 1;
    for (int32 y = top - 2; y <= bottom + 2; ++y)
        for (int32 x = left - 2; x <= right + 2; ++x) {
            const uint8 c = px[size_t(y) * size_t(w) + size_t(x)];
            EXPECT_FALSE(c >= 160 && c <= 175) << "the box's frame (colour " << int(c) << ") at " << x << ", " << y;
        }
}

}  // namespace
