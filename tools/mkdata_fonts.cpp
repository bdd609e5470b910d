// Fonts (type 7) and the palettes for fades and colour cycles (type 5).
//
// All the fonts come from one bitmap alphabet drawn below: 5 columns by 9
// rows a character (rows 0 to 6 above the base line, 7 and 8 for
// descenders), every printable ASCII code 32 to 126, code 17, the cursor
// glyph that text boxes put after their text, and codes 29 and 30, the marks
// of the encyclopedia's pages. A character's columns are
// trimmed to the ones it uses, so the fonts are proportional.
//
// Glyph pixel values, as the colour tables map them:
//   0              fill (around and between the strokes)
//   1              the strokes
//   2              their shadow
// Every caller sets at least entry 1, the text colour (the engine's own text
// cels set only entries 0 and 1), so every pixel of a stroke is entry 1:
// a value of its own for a band of rows would be drawn in whatever colour a
// caller left in that entry, and glyphs cut off after their top rows.
//
//   9050  the main font: strokes 1 px, shadow one pixel right and down; line
//         height 10; space 4
//   9056  the encyclopedia menu's title: as 9064, line height 11
//   9060  the small status font: strokes 1 px, shadow one pixel down; glyphs
//         one column narrower; line height 10; space 3
//   9062  the names on the encyclopedia's pages: as 9050, line height 11
//   9066  the tutorial's pages: as 9062
//   9064  the button font: bold strokes (each pixel doubled to the right),
//         shadow right and down; line height 10; space 5
//   9052  the heading font: the main font's strokes with every row drawn
//         twice (tall letters, as the screen's pixels are twice as wide as
//         high), shadow one pixel right and two down; line height 20;
//         space 4
//   9058  the halls' score figures: tall as 9052, but narrow (one column
//         between glyphs, the shadow two pixels down), with a space as wide
//         as a digit so that "%5d" figures stand right-aligned
//
//   9100  the room palette that the room switch fades through: black, a
//         grey ramp, colour ramps, and two ranges laid out for colour
//         cycles: 220..223 four blues of running water and 247..250 four
//         flame colours; 253 yellow, 254 cyan (transparent), 255 white
#include <algorithm>
#include <array>
#include <string>

#include "FONTFACE.HPP"
#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr int kArtRows = 9;
constexpr int kArtCols = 5;
constexpr uint8 kCursorCode = 17;
constexpr uint8 kNoteMark = 29;
constexpr uint8 kListMark = 30;
constexpr uint16 kLastCode = 126;

struct Art {
    uint8 code;
    const char* rows[kArtRows];  // '#' a stroke; shorter rows and missing rows are blank
};

// clang-format off
const Art kAlphabet[] = {
    {kCursorCode, {"##", "##", "##", "##", "##", "##", "##", "##"}},
    // The encyclopedia's marks: 29 a star before a critter's note, 30 the
    // pointer that starts an item of a list.
    {kNoteMark, {"", "..#..", "#####", ".###.", ".#.#.", "#...#"}},
    {kListMark, {"", ".#", ".##", ".###", ".##", ".#"}},
    {'!', {"..#", "..#", "..#", "..#", "..#", "", "..#"}},
    {'"', {".#.#", ".#.#"}},
    {'#', {"", ".#.#.", "#####", ".#.#.", "#####", ".#.#."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'\'', {"..#", "..#"}},
    {'(', {"...#", "..#", ".#", ".#", ".#", "..#", "...#"}},
    {')', {".#", "..#", "...#", "...#", "...#", "..#", ".#"}},
    {'*', {"", "..#..", "#.#.#", ".###.", "#.#.#", "..#.."}},
    {'+', {"", "..#..", "..#..", "#####", "..#..", "..#.."}},
    {',', {"", "", "", "", "", ".##", "..#", ".#"}},
    {'-', {"", "", "", "####"}},
    {'.', {"", "", "", "", "", ".##", ".##"}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#", ".##", "..#", "..#", "..#", "..#", ".###"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {"", ".##", ".##", "", ".##", ".##"}},
    {';', {"", ".##", ".##", "", ".##", "..#", ".#"}},
    {'<', {"...#", "..#", ".#", "#", ".#", "..#", "...#"}},
    {'=', {"", "", "#####", "", "#####"}},
    {'>', {"#", ".#", "..#", "...#", "..#", ".#", "#"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", "", "..#.."}},
    {'@', {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#", ".#", ".#", ".#", ".#", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#", "#", "#", "#", "#", "#", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'[', {"###", "#", "#", "#", "#", "#", "###"}},
    {'\\', {"#....", "#....", ".#...", "..#..", "...#.", "....#", "....#"}},
    {']', {"###", "..#", "..#", "..#", "..#", "..#", "###"}},
    {'^', {"..#..", ".#.#.", "#...#"}},
    {'_', {"", "", "", "", "", "", "", "#####"}},
    {'`', {"#.", ".#"}},
    {'a', {"", "", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
    {'c', {"", "", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {'e', {"", "", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##", ".#..#", ".#", "###", ".#", ".#", ".#"}},
    {'g', {"", "", ".####", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {".#", "", "##", ".#", ".#", ".#", "###"}},
    {'j', {"...#", "", "..##", "...#", "...#", "...#", "...#", "#..#", ".##"}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
    {'l', {"##", ".#", ".#", ".#", ".#", ".#", "###"}},
    {'m', {"", "", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
    {'n', {"", "", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {"", "", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {"", "", "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'q', {"", "", ".####", "#...#", "#...#", ".####", "....#", "....#", "....#"}},
    {'r', {"", "", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {"", "", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#", ".#", "###", ".#", ".#", ".#..#", "..##"}},
    {'u', {"", "", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {"", "", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {"", "", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {"", "", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {"", "", "#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
    {'z', {"", "", "#####", "...#.", "..#..", ".#...", "#####"}},
    {'{', {"..##", ".#", ".#", "#", ".#", ".#", "..##"}},
    {'|', {"#", "#", "#", "#", "#", "#", "#", "#"}},
    {'}', {"##", "..#", "..#", "...#", "..#", "..#", "##"}},
    {'~', {"", "", ".#...", "#.#.#", "...#."}},
};
// clang-format on

// One character's strokes, trimmed to the columns it uses.
struct Strokes {
    int width = 0;  // used columns
    std::array<std::array<bool, kArtCols + 1>, kArtRows> on{};
};

Strokes Trim(const Art& a) {
    bool used[kArtCols] = {};
    for (int r = 0; r < kArtRows; ++r) {
        const char* row = a.rows[r];
        for (int c = 0; row && row[c] && c < kArtCols; ++c) {
            if (row[c] == '#') used[c] = true;
            else if (row[c] != '.') Fail(std::string("font art: bad pixel in code ") + std::to_string(a.code));
        }
        if (row && std::string(row).size() > size_t(kArtCols))
            Fail("font art: row too long in code " + std::to_string(a.code));
    }
    int first = kArtCols, last = -1;
    for (int c = 0; c < kArtCols; ++c)
        if (used[c]) {
            first = std::min(first, c);
            last = c;
        }
    Strokes s;
    if (last < 0) return s;
    s.width = last - first + 1;
    for (int r = 0; r < kArtRows; ++r) {
        const char* row = a.rows[r];
        for (int c = first; row && c <= last && c < int(std::string(row).size()); ++c)
            s.on[r][c - first] = row[c] == '#';
    }
    return s;
}

struct Style {
    uint16 lineHeight;
    uint16 spaceWidth;
    bool bold;        // each stroke pixel doubled to the right
    int shadowDx;     // shadow offset from the stroke
    int shadowDy;
    int extraWidth;   // columns added to the strokes (shadow and gap)
    int rowScale = 1;  // each row of the art drawn this many times
};

FontGlyph Render(const Strokes& s, const Style& st) {
    FontGlyph g;
    const int body = s.width + (st.bold ? 1 : 0);
    g.width = uint16(body + st.extraWidth);
    g.pixels.assign(size_t(g.width) * st.lineHeight, 0);
    auto stroke = [&](int x, int row) {
        if (row < 0 || x < 0) return false;
        const int y = row / st.rowScale;
        if (y >= kArtRows) return false;
        if (x < s.width && s.on[y][x]) return true;
        return st.bold && x >= 1 && x - 1 < s.width && s.on[y][x - 1];
    };
    for (int y = 0; y < st.lineHeight; ++y)
        for (int x = 0; x < g.width; ++x) {
            uint8 v = 0;
            if (stroke(x, y)) v = 1;
            else if (stroke(x - st.shadowDx, y - st.shadowDy)) v = 2;
            g.pixels[size_t(y) * g.width + x] = v;
        }
    return g;
}

std::vector<uint8> MakeFont(const Style& st) {
    std::vector<FontGlyph> glyphs(kLastCode + 1);
    FontGlyph& space = glyphs[' '];
    space.width = st.spaceWidth;
    space.pixels.assign(size_t(space.width) * st.lineHeight, 0);
    for (const Art& a : kAlphabet) {
        if (a.code > kLastCode || glyphs[a.code].width) Fail("font art: code out of range or given twice");
        glyphs[a.code] = Render(Trim(a), st);
    }
    return BuildFontData(1, st.lineHeight, glyphs);
}

void AddFont(DataSet& set, uint32 number, const Style& st) {
    Res r;
    r.type = RT_FONT;
    r.number = number;
    r.data = MakeFont(st);
    set.Add(r);
}

// ---------------------------------------------------------------------------

void Set(std::vector<uint8>& p, int i, int r, int g, int b) {
    p[size_t(i) * 3 + 0] = uint8(std::clamp(r, 0, 255));
    p[size_t(i) * 3 + 1] = uint8(std::clamp(g, 0, 255));
    p[size_t(i) * 3 + 2] = uint8(std::clamp(b, 0, 255));
}

void Ramp(std::vector<uint8>& p, int first, int count, int r0, int g0, int b0, int r1, int g1,
          int b1) {
    const int d = count > 1 ? count - 1 : 1;
    for (int k = 0; k < count; ++k)
        Set(p, first + k, r0 + (r1 - r0) * k / d, g0 + (g1 - g0) * k / d, b0 + (b1 - b0) * k / d);
}

}  // namespace

std::vector<uint8> RoomPaletteColours() {
    std::vector<uint8> p(768, 0);
    Ramp(p, 0, 16, 0, 0, 0, 250, 250, 250);  // black to near white
    const int hues[12][3] = {{210, 50, 40},  {230, 130, 40}, {235, 210, 70}, {100, 180, 60},
                             {50, 130, 70},  {50, 170, 170}, {60, 100, 200}, {120, 70, 180},
                             {180, 70, 140}, {160, 110, 70}, {130, 130, 110}, {200, 180, 150}};
    for (int h = 0; h < 12; ++h) Ramp(p, 16 + 16 * h, 16, hues[h][0] / 6, hues[h][1] / 6,
                                      hues[h][2] / 6, hues[h][0], hues[h][1], hues[h][2]);
    Ramp(p, 208, 12, 30, 24, 18, 170, 150, 120);  // stone
    // Running water: four blues that read as a wave when rotated.
    Set(p, 220, 20, 60, 140);
    Set(p, 221, 40, 100, 190);
    Set(p, 222, 90, 160, 230);
    Set(p, 223, 40, 100, 190);
    Ramp(p, 224, 23, 20, 40, 20, 160, 210, 120);  // grass
    // Flames: red to yellow.
    Set(p, 247, 180, 30, 0);
    Set(p, 248, 230, 90, 0);
    Set(p, 249, 255, 170, 20);
    Set(p, 250, 255, 230, 120);
    Ramp(p, 251, 2, 60, 60, 60, 120, 120, 120);
    Set(p, 253, 255, 255, 0);
    Set(p, 254, 0, 255, 255);
    Set(p, 255, 255, 255, 255);
    return p;
}

int AlphabetTextWidth(const std::string& text, int scale) {
    int width = 0;
    for (char ch : text) {
        const uint8 code = uint8(ch);
        int advance = 4;  // a space, or a code the alphabet lacks
        for (const Art& a : kAlphabet)
            if (a.code == code) advance = Trim(a).width + 1;
        width += advance * scale;
    }
    return width;
}

int DrawAlphabetText(std::vector<uint8>& px, int width, int height, int x, int y, const std::string& text,
                     int scale, int colour, int shadow) {
    auto block = [&](int bx, int by, int v) {
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
                const int px0 = bx + dx, py0 = by + dy;
                if (px0 >= 0 && py0 >= 0 && px0 < width && py0 < height)
                    px[size_t(py0) * size_t(width) + size_t(px0)] = uint8(v);
            }
    };
    int at = x;
    for (char ch : text) {
        const Art* art = nullptr;
        for (const Art& a : kAlphabet)
            if (a.code == uint8(ch)) art = &a;
        if (!art) {
            at += 4 * scale;
            continue;
        }
        const Strokes s = Trim(*art);
        for (int pass = shadow < 0 ? 1 : 0; pass < 2; ++pass)
            for (int r = 0; r < kArtRows; ++r)
                for (int c = 0; c < s.width; ++c)
                    if (s.on[r][c])
                        block(at + (c + (pass ? 0 : 1)) * scale, y + (r + (pass ? 0 : 1)) * scale,
                              pass ? colour : shadow);
        at += (s.width + 1) * scale;
    }
    return at - x;
}

void AddFonts(DataSet& set) {
    AddFont(set, 9050, Style{10, 4, false, 1, 1, 2});
    AddFont(set, 9056, Style{11, 5, true, 1, 1, 2});
    AddFont(set, 9060, Style{10, 3, false, 0, 1, 1});
    AddFont(set, 9062, Style{11, 4, false, 1, 1, 2});
    AddFont(set, 9066, Style{11, 4, false, 1, 1, 2});
    AddFont(set, 9064, Style{10, 5, true, 1, 1, 2});
    AddFont(set, 9052, Style{20, 4, false, 1, 2, 2, 2});
    AddFont(set, 9058, Style{20, 6, false, 0, 2, 1, 2});
}

void AddFadePalettes(DataSet& set) {
    Res room;
    room.type = RT_PALETTE;
    room.number = 9100;
    room.data = RoomPaletteColours();
    set.Add(room);
}

}  // namespace mkdata
