// Fonts: the resource form and its checks, measuring, wrapping, line breaks,
// the colour switch, alignment and drawing into cels.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "FONTFACE.HPP"
#include "FONTMGR.HPP"
#include "fatal_fixture.hpp"
#include "res_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// A small font, line height 3, codes 0 to 127. Glyph rows are written with
// '.' for pixel value 0 and digits for the others.
struct GlyphArt {
    char code;
    std::vector<const char*> rows;
};
const GlyphArt kArt[] = {
    {' ', {"..", "..", ".."}},
    {'a', {"11.", "1.2", "11."}},
    {'b', {"1..1", ".22.", "1111"}},
    {'-', {"..", "11", ".."}},
    {'^', {".1.", "1.1", "..."}},
    {'N', {"1.1", "111", "1.1"}},
    {'X', {"1...1", ".1.1.", "..1.."}},
    {'|', {"1", "1", "1"}},
};

std::vector<uint8> FixtureFont(uint16 entries = 128) {
    std::vector<FontGlyph> glyphs(entries);
    for (const GlyphArt& a : kArt) {
        if (uint8(a.code) >= entries) continue;
        FontGlyph& g = glyphs[uint8(a.code)];
        g.width = uint16(std::string(a.rows[0]).size());
        for (const char* r : a.rows)
            for (const char* c = r; *c; ++c) g.pixels.push_back(*c == '.' ? 0 : uint8(*c - '0'));
    }
    return BuildFontData(0x1234, 3, glyphs);
}

constexpr uint8 kBack = 9;  // what a cel holds before drawing

// A cel buffer with guard bytes on both sides, to see any write outside.
struct Canvas {
    static constexpr size_t kGuard = 64;
    std::vector<uint8> bytes;
    TextCel cel;
    Canvas(int w, int h) : bytes(kGuard + 18 + size_t(w) * h + kGuard, 0xEE) {
        uint8* c = bytes.data() + kGuard;
        for (int i = 0; i < 18; ++i) c[i] = 0;
        c[8] = uint8(w);
        c[9] = uint8(w >> 8);
        c[10] = uint8(h);
        c[11] = uint8(h >> 8);
        for (size_t i = 0; i < size_t(w) * h; ++i) c[18 + i] = kBack;
        EXPECT_TRUE(TextCelFrom(c, 18 + size_t(w) * h, &cel));
    }
    uint8 At(int x, int y) const { return cel.pixels[size_t(y) * cel.width + x]; }
    std::vector<std::vector<int>> Rows() const {
        std::vector<std::vector<int>> r(cel.height);
        for (int y = 0; y < cel.height; ++y)
            for (int x = 0; x < cel.width; ++x) r[y].push_back(At(x, y));
        return r;
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xEE || bytes[bytes.size() - 1 - i] != 0xEE) return false;
        return true;
    }
    // Rows whose pixels are not all the background.
    std::vector<int> InkedRows() const {
        std::vector<int> rows;
        for (int y = 0; y < cel.height; ++y)
            for (int x = 0; x < cel.width; ++x)
                if (At(x, y) != kBack) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
    // First inked column of row y, -1 when none.
    int FirstInk(int y) const {
        for (int x = 0; x < cel.width; ++x)
            if (At(x, y) != kBack) return x;
        return -1;
    }
};

class FontLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        data_ = FixtureFont();
        ASSERT_EQ(FontView::Parse(data_.data(), data_.size(), &font_), FontCheck::Ok);
        for (int i = 0; i < 256; ++i) normal_[i] = highlight_[i] = uint8(i);
        normal_[0] = 254;
        normal_[1] = 10;
        normal_[2] = 11;
        highlight_[0] = 254;
        highlight_[1] = 20;
        highlight_[2] = 21;
    }
    TextLayout Layout() { return TextLayout(font_, normal_, highlight_, &previous_); }
    void Draw(Canvas& c, const char* text, int x, int y, int maxWidth, int margin = 0,
              uint8 alignment = 0, int first = 0, int last = -1) {
        TextLayout l = Layout();
        l.Draw(x, y, text, c.cel, maxWidth, margin, alignment, first, last);
        overflows_ = l.overflows();
    }
    int32 Width(const char* text, int32 w, size_t* next) { return Layout().LineWidth(text, 0, w, next); }

    std::vector<uint8> data_;
    FontView font_;
    uint8 normal_[256];
    uint8 highlight_[256];
    int32 previous_ = 0;
    int overflows_ = 0;
};

TEST_F(FontLayoutTest, TheFontHeaderAndTableAreRead) {
    EXPECT_EQ(font_.LineHeight(), 3);
    EXPECT_EQ(font_.HeaderWord(), 0x1234);
    EXPECT_EQ(font_.Entries(), 128u);
    EXPECT_EQ(font_.Width('a'), 3);
    EXPECT_EQ(font_.Width('b'), 4);
    EXPECT_EQ(font_.Width('c'), 0);
    // A code past the table has no width and no glyph.
    EXPECT_EQ(font_.Width(128), 0);
    EXPECT_EQ(font_.Width(200), 0);
    EXPECT_EQ(font_.Glyph(200), nullptr);
    EXPECT_EQ(font_.GlyphOffset(200), 0u);
    // Glyphs lie in code order: "b" right after the 3 x 3 pixels of "a".
    EXPECT_EQ(font_.GlyphOffset('b') - font_.GlyphOffset('a'), 9u);
}

// The rendered line is compared with a cel written out here by hand.
TEST_F(FontLayoutTest, ALineWithTwoSwitchesMatchesTheGoldenCel) {
    Canvas c(14, 3);
    Draw(c, "ab^a^b", 0, 0, 14);
    const std::vector<std::vector<int>> golden = {
        {10, 10, 9, 10, 9, 9, 10, 20, 20, 9, 10, 9, 9, 10},
        {10, 9, 11, 9, 11, 11, 9, 20, 9, 21, 9, 11, 11, 9},
        {10, 10, 9, 10, 10, 10, 10, 20, 20, 9, 10, 10, 10, 10},
    };
    EXPECT_EQ(c.Rows(), golden);
    EXPECT_TRUE(c.GuardsIntact());
    EXPECT_EQ(overflows_, 0);
}

TEST_F(FontLayoutTest, AFillColourBoxesTheGlyphsAndTransparentLeavesTheCel) {
    normal_[0] = 7;
    Canvas boxed(3, 3);
    Draw(boxed, "a", 0, 0, 10);
    EXPECT_EQ(boxed.Rows(), (std::vector<std::vector<int>>{{10, 10, 7}, {10, 7, 11}, {10, 10, 7}}));
    // An entry of 254 anywhere in the table keeps that glyph value off the cel.
    normal_[0] = 254;
    normal_[2] = 254;
    Canvas bare(3, 3);
    Draw(bare, "a", 0, 0, 10);
    EXPECT_EQ(bare.Rows(), (std::vector<std::vector<int>>{{10, 10, 9}, {10, 9, 9}, {10, 10, 9}}));
}

TEST_F(FontLayoutTest, CaretsEscapesAndBreaks) {
    struct Case {
        const char* text;
        std::vector<int> lineStarts;  // first inked row of each line drawn
        std::map<int, int> pixelAt;   // x of row 0 -> colour expected there
    };
    const Case cases[] = {
        // "^^" draws a caret, then the second one switches: "a" highlighted.
        {"^^a", {0}, {{1, 10}, {3, 20}}},
        // An escaped caret is a caret drawn, not a switch.
        {"\\^a", {0}, {{1, 10}, {3, 10}}},
        // A backslash before another character draws that character.
        {"\\ab", {0}, {{0, 10}, {3, 10}}},
        {"a\nb", {0, 3}, {}},
        {"a\\nb", {0, 3}, {}},
        {"a\\Nb", {0, 3}, {}},
        {"a\\\nb", {0, 3}, {}},
        // A backslash at the very end draws nothing more.
        {"a\\", {0}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Canvas c(20, 9);
        Draw(c, k.text, 0, 0, 20);
        std::vector<int> rows = c.InkedRows();
        std::vector<int> starts;
        for (int r : rows)
            if (r % 3 == 0 && (starts.empty() || r != starts.back())) starts.push_back(r);
        EXPECT_EQ(starts, k.lineStarts);
        for (auto [x, colour] : k.pixelAt) EXPECT_EQ(c.At(x, 0), colour) << "x " << x;
        EXPECT_TRUE(c.GuardsIntact());
    }
    // Measuring knows the lower-case form only: "\N" is a literal N there.
    TextSize s = Layout().Measure("a\\Nb", 100, 0, 0);
    EXPECT_EQ(s.lines, 1);
    EXPECT_EQ(s.x2, 3 + 3 + 4);
    EXPECT_EQ(Layout().Measure("a\\nb", 100, 0, 0).lines, 2);
    EXPECT_EQ(Layout().Measure("a\nb", 100, 0, 0).lines, 2);
}

TEST_F(FontLayoutTest, WordsAndLineWidths) {
    TextLayout l = Layout();
    size_t len = 0;
    EXPECT_EQ(l.MeasureWord("ab cd", 0, false, &len), 7);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(l.MeasureWord("ab cd", 2, false, &len), 2);  // a space alone
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(l.MeasureWord("a-b", 0, false, &len), 5);  // ends with the hyphen
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(l.MeasureWord("^a^b x", 0, false, &len), 7);  // switches take no room
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(l.MeasureWord("ab\nb", 0, false, &len), 7);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(l.FitChars("bbbb", 0, 9, false, &len), 8);
    EXPECT_EQ(len, 2u);

    size_t next = 0;
    // The sum reaches the width: the line ends after the last word.
    EXPECT_EQ(Width("aa aa aa", 14, &next), 6);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(Width("aa aa aa", 15, &next), 14);
    EXPECT_EQ(next, 5u);
    // A break right after a word ends the line there.
    EXPECT_EQ(Width("aa\naa", 100, &next), 6);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(Width("aa\\naa", 100, &next), 6);
    EXPECT_EQ(next, 4u);
    // A word wider than the line is cut to what fits.
    EXPECT_EQ(Width("XXXXX", 12, &next), 10);
    EXPECT_EQ(next, 2u);
    // Not even one character fits: one is taken all the same.
    EXPECT_EQ(Width("XX", 3, &next), 5);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(Width("", 10, &next), 0);
    EXPECT_EQ(next, 0u);
}

TEST_F(FontLayoutTest, ExactFitStaysOnOneLineWhenDrawnButMeasuresLonger) {
    Canvas c(20, 9);
    Draw(c, "aa aa aa", 0, 0, 14);
    // Drawn: "aa aa" reaches the limit exactly and stays; the last word wraps.
    EXPECT_EQ(c.InkedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(c.FirstInk(3), 0);
    EXPECT_EQ(c.At(8, 0), 10);  // second word at 8
    // Measured: the line ends when its width reaches 14, so three lines.
    TextSize s = Layout().Measure("aa aa aa", 14, 0, 0);
    EXPECT_EQ(s.lines, 3);
    EXPECT_EQ(s.x2, 8);
    EXPECT_EQ(s.y2, 9);
    EXPECT_EQ(s.lastLineWidth, 8);
}

TEST_F(FontLayoutTest, LeadingSpacesOfWrappedLinesAreDroppedButKeptAfterABreak) {
    Canvas wrapped(20, 6);
    Draw(wrapped, "aaaa  b", 0, 0, 14);  // "aaaa" 12, a space to 14, the next wraps
    EXPECT_EQ(wrapped.FirstInk(3), 0);
    Canvas broken(20, 6);
    Draw(broken, "aaaa\n  b", 0, 0, 14);
    EXPECT_EQ(broken.FirstInk(3), 4);
    // Centred: the wrapped line is placed by its first character that is not
    // a space ("b", 4 wide, in 14: at 5).
    Canvas centred(20, 6);
    Draw(centred, "aaaa  b", 0, 0, 14, 0, 1);
    EXPECT_EQ(centred.FirstInk(3), 5);
}

TEST_F(FontLayoutTest, AlignmentPlacesEachLine) {
    struct Case {
        uint8 alignment;
        int x, margin;
        int firstInk;
    };
    // "aa" is 6 wide; max width 14.
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 4}, {2, 0, 0, 8},
        {0, 2, 2, 2}, {1, 2, 2, 2 + 2}, {2, 2, 2, 2 + 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.alignment) * 10 + k.margin);
        Canvas c(20, 3);
        Draw(c, "aa", k.x, 0, 14, k.margin, k.alignment);
        EXPECT_EQ(c.FirstInk(0), k.firstInk);
    }
    // Any other alignment adds x to the line start computed before.
    previous_ = 10;
    EXPECT_EQ(Layout().LineStart(3, 4, "aa", 0, 14, 0), 14);
    EXPECT_EQ(previous_, 14);
    EXPECT_EQ(Layout().LineStart(7, 1, "aa", 0, 14, 0), 15);
    // A line wider than the box, or empty, is not moved; an empty text is.
    EXPECT_EQ(Layout().LineStart(1, 0, "X", 0, 3, 0), 0);
    EXPECT_EQ(Layout().LineStart(1, 0, "\naa", 0, 14, 0), 0);
    EXPECT_EQ(Layout().LineStart(1, 0, "", 0, 14, 0), 7);
    EXPECT_EQ(Layout().LineStart(2, 0, "", 0, 14, 0), 14);
}

TEST_F(FontLayoutTest, ALineWindowDrawsOnlyItsLines) {
    // Lines 0..5 alternate "a" and "b"; lines 2 to 4 are drawn from y 5.
    Canvas c(10, 20);
    Draw(c, "a\nb\na\nb\na\nb", 0, 5, 10, 0, 0, 2, 4);
    EXPECT_EQ(c.InkedRows(), (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(c.At(2, 6), 11);  // "a" at y 5: its row 1 ends in value 2
    EXPECT_EQ(c.At(3, 8), 10);  // "b" at y 8: its row 0 ends in value 1
    EXPECT_EQ(c.At(2, 12), 11);
    // The same window applies to wrapped lines.
    Canvas w(10, 20);
    Draw(w, "aa aa aa aa", 0, 0, 7, 0, 0, 1, 2);
    EXPECT_EQ(w.InkedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(FontLayoutTest, AWordWiderThanTheBoxIsSplitAcrossLines) {
    Canvas c(12, 12);
    Draw(c, "XXXXX", 0, 0, 12);
    // Two X (10 pixels) a line, then the last one.
    EXPECT_EQ(overflows_, 2);
    EXPECT_EQ(c.InkedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(c.At(5, 3), 10);
    EXPECT_EQ(c.At(5, 6), kBack);
    EXPECT_TRUE(c.GuardsIntact());
    // Wider than the whole box by a single character: still drawn, clipped.
    Canvas n(3, 6);
    Draw(n, "XX", 0, 0, 3);
    EXPECT_EQ(n.InkedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(n.GuardsIntact());
}

TEST_F(FontLayoutTest, MeasuringWithMarginsLinesAndTheDefaultWidth) {
    TextLayout l = Layout();
    // Max width 0 measures within 300: 60 "b" (240) fit one line.
    std::string long60(60, 'b');
    TextSize s = l.Measure(long60.c_str(), 0, 0, 0);
    EXPECT_EQ(s.lines, 1);
    EXPECT_EQ(s.x2, 240);
    std::string long80(80, 'b');
    EXPECT_EQ(l.Measure(long80.c_str(), 0, 0, 0).lines, 2);
    // Margins: both sides added to the widest line, top and bottom to the height.
    s = l.Measure("aa\nb", 100, 3, 0);
    EXPECT_EQ(s.x2, 6 + 6);
    EXPECT_EQ(s.y2, 6 + 6);
    EXPECT_EQ(s.lastLineWidth, 4);
    // At most maxLines lines high.
    s = l.Measure("a\na\na\na", 100, 0, 2);
    EXPECT_EQ(s.y2, 6);
    // An empty text is one line high.
    s = l.Measure("", 100, 1, 0);
    EXPECT_EQ(s.x2, 2);
    EXPECT_EQ(s.y2, 2 + 3);
}

TEST_F(FontLayoutTest, NothingIsWrittenOutsideTheCel) {
    // Codes past the font's table take no room and draw nothing.
    Canvas a(10, 3);
    Draw(a, "\xC8\xFF" "a\x80", 0, 0, 100);
    EXPECT_EQ(a.FirstInk(0), 0);
    EXPECT_EQ(Layout().Measure("\xC8\xFF" "a\x80", 100, 0, 0).x2, 3);
    // Text far wider and taller than its cel, and placed partly outside it.
    for (int x : {-7, -1, 0, 3, 9, 50}) {
        for (int y : {-5, -1, 0, 2, 40}) {
            Canvas c(5, 4);
            Draw(c, "bbbbbbbb bbbb\nbbb XXXXXXX\n\nbb", x, y, 60, 0, 1);
            EXPECT_TRUE(c.GuardsIntact()) << x << " " << y;
        }
    }
    // A huge starting point does not overflow the arithmetic.
    Canvas c(5, 4);
    Draw(c, "bb bb", INT32_MAX - 2, INT32_MAX - 1, INT32_MAX, 0, 2);
    Draw(c, "bb bb", INT32_MIN, INT32_MIN, 10, -100, 1);
    EXPECT_TRUE(c.GuardsIntact());
}

TEST(FontCel, ACelIsTakenOnlyWhenItsPixelsAreThere) {
    std::vector<uint8> cel(18 + 12, 0);
    cel[8] = 4;
    cel[10] = 3;
    TextCel t;
    EXPECT_TRUE(TextCelFrom(cel.data(), cel.size(), &t));
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 3);
    EXPECT_EQ(t.pixels, cel.data() + 18);
    EXPECT_FALSE(TextCelFrom(cel.data(), cel.size() - 1, &t));
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_FALSE(TextCelFrom(cel.data(), 17, &t));
    EXPECT_FALSE(TextCelFrom(nullptr, 100, &t));
}

// One valid font; each case spoils one field.
TEST(FontResource, EachDamageIsRefused) {
    const std::vector<uint8> good = FixtureFont();
    FontView v;
    ASSERT_EQ(FontView::Parse(good.data(), good.size(), &v), FontCheck::Ok);
    const size_t tableEnd = 16 + 6 * 128;
    const size_t aEntry = 16 + 6 * 'a';

    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8>&, size_t aEntry, size_t tableEnd);
        FontCheck expect;
    };
    const Case cases[] = {
        {"header cut", [](std::vector<uint8>& f, size_t, size_t) { f.resize(15); }, FontCheck::ShortHeader},
        {"last below first", [](std::vector<uint8>& f, size_t, size_t) { f[10] = 5; f[12] = 4; }, FontCheck::BadRange},
        {"table cut", [](std::vector<uint8>& f, size_t, size_t t) { f.resize(t - 1); }, FontCheck::ShortTable},
        {"last code past the table", [](std::vector<uint8>& f, size_t, size_t) { f[12] = 0xFF; f[13] = 0xFF; }, FontCheck::ShortTable},
        {"glyph offset past the end", [](std::vector<uint8>& f, size_t a, size_t) { f[a + 5] = 0x10; }, FontCheck::BadGlyph},
        {"glyph too wide", [](std::vector<uint8>& f, size_t a, size_t) { f[a + 1] = 0x40; }, FontCheck::BadGlyph},
        {"line height too large", [](std::vector<uint8>& f, size_t, size_t) { f[3] = 0x7F; }, FontCheck::BadGlyph},
        {"pixels cut", [](std::vector<uint8>& f, size_t, size_t) { f.pop_back(); }, FontCheck::BadGlyph},
    };
    for (const Case& c : cases) {
        std::vector<uint8> f = good;
        c.spoil(f, aEntry, tableEnd);
        FontView out;
        EXPECT_EQ(FontView::Parse(f.data(), f.size(), &out), c.expect) << c.name;
        EXPECT_FALSE(out.Valid()) << c.name;
        EXPECT_EQ(out.Width('a'), 0) << c.name;
    }
    // A font with no glyph pixels at all is usable: nothing has width.
    std::vector<uint8> empty = BuildFontData(0, 8, {});
    ASSERT_EQ(FontView::Parse(empty.data(), empty.size(), &v), FontCheck::Ok);
    EXPECT_EQ(v.Entries(), 1u);
    EXPECT_EQ(v.Width(0), 0);
}

// ---------------------------------------------------------------------------
// The font manager

class FontMgrTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8> damaged = FixtureFont();
        damaged[16 + 6 * 'a' + 5] = 0x40;  // a glyph offset far past the end
        dir_.Stuff("MAIN", {Plain(7, 100, FixtureFont()), Plain(7, 101, damaged),
                            Plain(7, 102, FixtureFont(64)), Plain(5, 1, std::vector<uint8>(768, 0))});
        dir_.Finish();
        res_ = std::make_unique<ResMgrHolder>();
        fonts_ = new (NewSystem) FontMgr;
    }
    void TearDown() override { delete fonts_; }
    Resource* Res(grip g) { return static_cast<Resource*>(ADeref(g)); }
    // A cel grip's pixels row by row.
    std::vector<std::vector<int>> Rows(grip cel) {
        uint8* d = AGetResData(cel);
        const int w = d[8] | (d[9] << 8), h = d[10] | (d[11] << 8);
        std::vector<std::vector<int>> rows(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rows[y].push_back(d[18 + y * w + x]);
        return rows;
    }
    ResDir dir_;
    std::unique_ptr<ResMgrHolder> res_;
    FontMgr* fonts_ = nullptr;
};

TEST_F(FontMgrTest, StartsWithoutAFontAndTheStartingColours) {
    EXPECT_EQ(gFontMgr, fonts_);
    EXPECT_EQ(fonts_->Font(), 0);
    EXPECT_EQ(AGetFontColor(0), 254);
    EXPECT_EQ(AGetFontColor(1), 255);
    EXPECT_EQ(fonts_->HighlightColours()[0], 254);
    EXPECT_EQ(ACharWidth('a'), 0);
    EXPECT_EQ(AGetFontHeight(), 0);
    EXPECT_EQ(fonts_->SetBackColor(FONT_COLOUR_KEEP), 254);
    EXPECT_EQ(fonts_->SetForeColor(7), 7);
    EXPECT_EQ(fonts_->SetForeColor(FONT_COLOUR_KEEP), 7);
    EXPECT_EQ(fonts_->SetHighlightColor(9), 9);
    EXPECT_EQ(fonts_->HighlightColours()[1], 9);
}

TEST_F(FontMgrTest, SettingAFontLocksItAndReleasesTheOldOne) {
    fonts_->SetFont(100);
    const grip a = fonts_->Font();
    ASSERT_NE(a, 0);
    EXPECT_EQ(fonts_->FontNumber(), 100);
    EXPECT_EQ(AGetFontHeight(), 3);
    EXPECT_EQ(fonts_->HeaderWord(), 0x1234);
    EXPECT_EQ(Res(a)->LockCount(), 1);
    EXPECT_EQ(ACharWidth('b'), 4);
    EXPECT_EQ(fonts_->GlyphOffset('b') - fonts_->GlyphOffset('a'), 9u);
    EXPECT_EQ(fonts_->LoadFont(100), a);

    fonts_->SetFont(102);
    EXPECT_EQ(Res(a)->LockCount(), 0);
    EXPECT_EQ(Res(fonts_->Font())->LockCount(), 1);
    EXPECT_EQ(ACharWidth(' '), 2);
    EXPECT_EQ(ACharWidth('a'), 0) << "past the 64 codes of font 102";

    const grip b = fonts_->Font();
    fonts_->SetFontGrip(a);
    EXPECT_EQ(fonts_->FontNumber(), 102) << "a grip does not change the number";
    EXPECT_EQ(Res(a)->LockCount(), 1);
    EXPECT_EQ(Res(b)->LockCount(), 0);

    fonts_->ReleaseFont();
    EXPECT_EQ(fonts_->Font(), 0);
    EXPECT_EQ(fonts_->FontNumber(), 0);
    EXPECT_EQ(Res(a)->LockCount(), 0);
}

TEST_F(FontMgrTest, DamagedMissingAndWrongResourcesAreFatal) {
    EXPECT_EXIT(fonts_->SetFont(101), ExitedWithCode(1), "FontMgr::SetFont\\(101\\) - damaged font: glyph outside the data");
    // Reported at the line of the set-up that found it, not inside the helper.
    const vrhtest::FatalReport r = vrhtest::CatchFatal([&] { fonts_->SetFont(101); });
    EXPECT_TRUE(vrhtest::RaisedAtItsLine(r, "\"FontMgr::SetFont\", number")) << r.line;
    EXPECT_EXIT(fonts_->SetFont(555), ExitedWithCode(1), "");
    const grip palette = ALoad(5, 1, false);
    EXPECT_EXIT(fonts_->SetFontGrip(palette), ExitedWithCode(1), "not a font resource");
}

TEST_F(FontMgrTest, AMadeTextCelHasTheMeasuredSizeAndTheTextAtTwoDown) {
    fonts_->SetFont(100);
    grip out = 0;
    const grip cel = AMakeTextCel(&out, "ab", 10, 7, 100, 0);
    EXPECT_EQ(out, cel);
    // Margin 3: widest 6 + 7, height 6 + 3; a cel of 14 x 10 filled with 7.
    std::vector<std::vector<int>> rows = Rows(cel);
    ASSERT_EQ(rows.size(), 10u);
    ASSERT_EQ(rows[0].size(), 14u);
    for (int y : {0, 1, 5, 6, 7, 8, 9}) EXPECT_EQ(rows[y], std::vector<int>(14, 7)) << y;
    // Drawn at (0, 2) with colour 1 = 10, fill 0 = 7, 2 left as it is in the
    // table (value 2).
    EXPECT_EQ(std::vector<int>(rows[2].begin(), rows[2].begin() + 8), (std::vector<int>{10, 10, 7, 10, 7, 7, 10, 7}));
    EXPECT_EQ(std::vector<int>(rows[3].begin(), rows[3].begin() + 8), (std::vector<int>{10, 7, 0, 7, 0, 0, 7, 7}));
    EXPECT_EQ(AGetFontColor(0), 7);
    EXPECT_EQ(AGetFontColor(1), 10);
}

TEST_F(FontMgrTest, CelsWithAPrepareRoutineOrAWindowOfLines) {
    fonts_->SetFont(100);
    static grip prepared = 0;
    prepared = 0;
    const grip cel = AMakeTextCelWith(nullptr, "a\nb", 10, [](grip c) { prepared = c; }, 1, 100, 0);
    EXPECT_EQ(prepared, cel);
    std::vector<std::vector<int>> rows = Rows(cel);
    // Margin 1: 4 + 2 wide plus one, 2 lines of 3 plus 2 and one.
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(rows[0].size(), 7u);
    EXPECT_EQ(AGetFontColor(0), 254);
    EXPECT_EQ(rows[0], std::vector<int>(7, 254)) << "transparent fill";
    EXPECT_EQ(rows[1][1], 10);  // "a" at (1, 1)
    EXPECT_EQ(rows[4][1], 10);  // "b" at (1, 4)
    EXPECT_EQ(rows[4][4], 10);

    // Lines 1 to 2 of four: measured two lines high, drawn from the second.
    const grip win = AMakeTextCelLines(nullptr, "a\nb\nb\na", 10, nullptr, 0, 100, 0, 1, 2);
    rows = Rows(win);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0][3], 10) << "the first line shown is \"b\"";
    EXPECT_EQ(rows[3][3], 10);
}

TEST_F(FontMgrTest, DrawingIntoAnExistingCel) {
    fonts_->SetFont(100);
    const grip cel = ACreateCel(nullptr, 0, 0, 20, 10, 3, 0);
    ADrawTextInCel(cel, "b", 10, 254, 0, 0);
    std::vector<std::vector<int>> rows = Rows(cel);
    EXPECT_EQ(rows[5][5], 10);
    EXPECT_EQ(rows[5][6], 3) << "fill 254 leaves the cel";
    EXPECT_EQ(rows[4][5], 3);
    // Centred within the cel's width less two margins of 5: (10 - 4) / 2.
    const grip c2 = ACreateCel(nullptr, 0, 0, 20, 10, 3, 0);
    ADrawTextInCel(c2, "b", 10, 254, 0, 1);
    EXPECT_EQ(Rows(c2)[5][8], 10);
}

TEST_F(FontMgrTest, TheEndOfATextForACaret) {
    fonts_->SetFont(100);
    int32 x = 0, bottom = 0;
    AMeasureTextEnd("ab\nbb", 0, 100, &x, &bottom, 2);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(bottom, 5);
    AMeasureTextEnd("ab\nbb", 2, 100, &x, &bottom, 2);
    EXPECT_EQ(x, 2 + 7);
    EXPECT_EQ(bottom, 4 + 3 - 1);
    AMeasureTextEnd("ab\nbb", 4, 100, &x, &bottom, 2);
    EXPECT_EQ(x, 2 + 4);
    EXPECT_EQ(bottom, 4 + 6 - 1);
    AMeasureTextEnd("ab", 99, 100, &x, &bottom, 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(fonts_->LastLineWidth(), 7);
}

TEST_F(FontMgrTest, SwappingColourTables) {
    uint8 mine[256], old[256];
    for (int i = 0; i < 256; ++i) mine[i] = uint8(255 - i);
    ASwapFontColors(mine, old, false);
    EXPECT_EQ(old[0], 254);
    EXPECT_EQ(old[1], 255);
    EXPECT_EQ(AGetFontColor(0), 255);
    EXPECT_EQ(AGetFontColor(9), 246);
    ASwapFontColors(old, nullptr, false);
    EXPECT_EQ(AGetFontColor(0), 254);
    ASwapFontColors(mine, old, true);
    EXPECT_EQ(old[0], 254);
    EXPECT_EQ(fonts_->HighlightColours()[3], 252);
    ASetFontColor(4, 44);
    EXPECT_EQ(AGetFontColor(4), 44);
}

TEST_F(FontMgrTest, NothingIsDrawnWithoutAUsableFont) {
    const grip cel = ACreateCel(nullptr, 0, 0, 10, 3, 3, 0);
    ASetString(0, 0, "ab", AGetResData(cel), 10, 0, 0, 0, -1);
    EXPECT_EQ(Rows(cel)[0], std::vector<int>(10, 3));
    // A font grip that went away, or a grip that holds no font.
    fonts_->SetFont(100);
    const grip font = fonts_->Font();
    gResMgr->Unlock(font, true);
    AReleaseRes(font, true);
    ASetString(0, 0, "ab", AGetResData(cel), 10, 0, 0, 0, -1);
    EXPECT_EQ(Rows(cel)[0], std::vector<int>(10, 3));
    EXPECT_EQ(ACharWidth('a'), 0);
    fonts_->ReleaseFont();
}

TEST_F(FontMgrTest, TextNeverLeavesItsCel) {
    fonts_->SetFont(100);
    const grip cel = ACreateCel(nullptr, 0, 0, 5, 3, 3, 0);
    ASetString(-2, -1, "bbbbbbbbbb bbbbbbbbbbbbbbb\nXXXXXXXXXXXXX", AGetResData(cel), 200, 0, 0, 0, -1);
    EXPECT_EQ(DbgCheckAll(), 0);
    // A cel header that claims more than the block holding it draws nothing.
    const grip liar = AAlloc(18 + 12);
    uint8* p = static_cast<uint8*>(ADeref(liar));
    std::memset(p, 9, 18 + 12);
    p[8] = 100;
    p[9] = 0;
    p[10] = 100;
    p[11] = 0;
    ASetString(0, 0, "bbbb", p, 100, 0, 0, 0, -1);
    for (int i = 18; i < 30; ++i) EXPECT_EQ(p[i], 9) << i;
    // Inside a larger block, the cel's extent ends with the block.
    const grip inner = AAlloc(64 + 18 + 4 * 3);
    uint8* q = static_cast<uint8*>(ADeref(inner)) + 64;
    std::memset(q, 0, 18);
    q[8] = 4;
    q[10] = 3;
    ASetString(0, 0, "b", q, 100, 0, 0, 0, -1);
    EXPECT_EQ(q[18], 255);           // "b" row 0 at column 0
    EXPECT_EQ(q[18 + 2 * 4 + 3], 255);  // and its last row, the block's last byte
    EXPECT_EQ(DbgCheckAll(), 0);
    AFree(liar);
    AFree(inner);
}

TEST_F(FontMgrTest, TheStateTravelsThroughItsRecord) {
    fonts_->SetFont(100);
    ASetFontColor(1, 77);
    fonts_->HighlightColours()[2] = 88;
    Rectangle r;
    fonts_->MeasureString(r, "ab", 100, 0, 0);
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(FontMgr::SaveCallback(SAVE_WRITE, f), 0);
    EXPECT_EQ(std::ftell(f), long(FONT_ARCHIVE_BYTES));
    EXPECT_EQ(FontMgr::SaveCallback(SAVE_BEGIN, f), 0);
    const grip font = fonts_->Font();

    fonts_->SetFont(102);
    ASetFontColor(1, 1);
    fonts_->HighlightColours()[2] = 2;
    fonts_->MeasureString(r, "a", 100, 0, 0);
    std::rewind(f);
    ASSERT_EQ(FontMgr::SaveCallback(RESTORE_READ, f), 0);
    EXPECT_EQ(fonts_->Font(), font);
    EXPECT_EQ(fonts_->FontNumber(), 100);
    EXPECT_EQ(fonts_->LineHeight(), 3);
    EXPECT_EQ(AGetFontColor(1), 77);
    EXPECT_EQ(fonts_->HighlightColours()[2], 88);
    EXPECT_EQ(fonts_->LastLineWidth(), 7);
    EXPECT_EQ(ACharWidth('b'), 4);
    // A record cut short is refused.
    std::rewind(f);
    std::FILE* cut = std::tmpfile();
    std::vector<uint8> bytes(FONT_ARCHIVE_BYTES - 1);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), cut);
    std::rewind(cut);
    EXPECT_EQ(FontMgr::SaveCallback(RESTORE_READ, cut), 1);
    std::fclose(cut);
    std::fclose(f);
}

TEST_F(FontMgrTest, ARestoredGripThatIsNoFontDrawsNothing) {
    // The record of a saved game names grip 2000 (free) and then the grip of
    // a palette: neither is used as a font.
    fonts_->SetFont(100);
    for (grip bogus : {grip(2000), ALoad(5, 1, false), grip(5)}) {
        SCOPED_TRACE(bogus);
        std::FILE* f = std::tmpfile();
        ASSERT_EQ(FontMgr::SaveCallback(SAVE_WRITE, f), 0);
        std::fseek(f, 44, SEEK_SET);
        const uint8 g[4] = {uint8(bogus), uint8(bogus >> 8), 0, 0};
        std::fwrite(g, 1, 4, f);
        std::rewind(f);
        ASSERT_EQ(FontMgr::SaveCallback(RESTORE_READ, f), 0);
        std::fclose(f);
        const grip cel = ACreateCel(nullptr, 0, 0, 10, 3, 3, 0);
        ASetString(0, 0, "ab", AGetResData(cel), 10, 0, 0, 0, -1);
        EXPECT_EQ(Rows(cel)[0], std::vector<int>(10, 3));
        EXPECT_EQ(ACharWidth('a'), 0);
        fonts_->SetFont(100);  // unlocks nothing it does not hold
    }
}

}  // namespace
