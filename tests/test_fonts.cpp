// Fonts: the resource form and its checks, measuring, wrapping, line breaks,
// the colour switch, alignment and drawing into cels.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FONTFACE.HPP"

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

}  // namespace
