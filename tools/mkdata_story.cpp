// The pictures and texts of the rooms before a battle: the campaign map, the
// hero choice, character creation and the introduction of a new legend.
// Colours are those of the room palette 9100 (0..15 greys, 16 + 16h the hue
// ramps, 192..199 and 200..207 the two sides' colours, 208..219 stone,
// 224..246 grass, 247..250 the cycled flames, 254 transparent).
//
//   190   ANIM  the campaign map: cel 1, 320 x 400, the land (rows 0..319)
//               cut into fifteen regions, and the stone strip below it
//   190   palette  the map's palette (the room palette's colours)
//   200..204 ANIM  the regions, three cels each (the region table of the
//               map room): a region's land, lit, with colour 254 outside it;
//               the same cel is the region's click mask
//   206..210 ANIM  a story line's highlight: the rim of its three regions in
//               the cycled colours 247..250
//   215 + n ANIM  story line n's panel picture (n = 1..5), 100 x 56: cel 1
//               open, cel 2 closed (greyed); 221 the legend campaign's
//   8150  ANIM  the parchment of the hero choice, character creation and
//               the character exchange, painted in the parchment's ramp
//   8150  palette  the room palette's colours, with the stone ramp copied
//               into 224..235 as the parchment's ramp: the character
//               exchange puts four side ramps into 192..223, so nothing it
//               shows (the parchment, the frames, the portraits' parts, the
//               arrows) is painted in 200..223
//   8154  ANIM  frame pieces: 1 a portrait's frame round its dark well
//               (50 x 82), 2 the title ornament, 3 the name frame, 4 the arrows' panel, 5..7 the
//               rows of labelled buttons (7 also round the save screen's
//               Cancel), 8 and 9 the save screen's description field and
//               slot frame (mkdata_menus.cpp), 10 the disk's well, 11 the
//               character exchange's frame round its load arrows (60 x 30)
//   8156, 8157 ANIM  left and right arrows, 18 x 15, three states
//   8158  ANIM  the labelled button, 40 x 16, light grey, three states (labels drawn
//               by the program)
//   2800..2822 ANIM  the story heroes' portraits, 46 x 76, three states (a
//               dark, a lit and a golden backdrop)
//   2850 + 2i ANIM  heads (i = 0..16), 2900 + 2i, 2940 + 2i, 2970 + 2i faces
//               of men, women and others, 3000 + 2i bodies (i = 0..9): 46 x
//               76 layers of one portrait, colour 254 outside the part; the
//               bodies are painted in the side colours 192..199 (raw rows,
//               so that a remap table recolours them), the rest in the
//               greys and hue ramps below 192
//   8050  ANIM  the hall's background; palette 8050
//   8052  ANIM  the hall's panel: 1 and 2 its halves (160 x 142), 3 and 4
//               the niches (54 x 142), 5 and 6 the pillars round them
//               (78 x 142, open where the niche shows)
//   8054  ANIM  the hall's round button, 26 x 26: normal, pressed, disabled
//               (a plain face: the label is drawn on it)
//   texts 1000 (the map's prompts and story lines' descriptions), 1070 (the
//   regions' names, at most 21 characters), 1410 (character creation),
//   1420, 1430, 1440 (names of men, women and others: entry 1 the count,
//   names of at most 15 characters), 1610 (the hall), 1710 (the hero choice
//   and the heroes' descriptions), 1010 (experience levels), 1060
//   (alignments)
#include <array>
#include <string>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kBlack = 0;
constexpr int kGrass = 224;
// The parchment's ramp of palette 8150 (the stone ramp's twelve colours).
constexpr int kParchment = 224;
constexpr int kFlame = 247;

Cel ToCel(const Canvas& c) {
    Cel cel = BlankCel(0, 0, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

// Packed rows for the big pictures; the regions' masks and the panels' pictures
// stay raw (a reader sees their pixels as they are).
Res Anim(uint32 number, const std::vector<Cel>& cels, bool trle = true) {
    return ImageRes(RT_ANIM, number, cels, trle);
}

Res Palette(uint32 number) {
    Res r;
    r.type = RT_PALETTE;
    r.number = number;
    r.data = RoomPaletteColours();
    return r;
}

// The parchment rooms' palette: the room palette with the stone ramp
// (208..219) copied into the parchment's ramp (224..235).
Res ParchmentPalette() {
    Res r = Palette(8150);
    for (int k = 0; k < 12; ++k)
        for (int c = 0; c < 3; ++c) r.data[size_t(kParchment + k) * 3 + c] = r.data[size_t(kStone + k) * 3 + c];
    return r;
}

// The map's palette: the room palette's colours, but the map's writing
// colours (90 its shade, 93 its face) a dark brown and a cream, so that the
// region names and the panel's texts read over any land. The land keeps off
// the green ramp they lie in.
Res MapPalette() {
    Res r = Palette(190);
    auto set = [&](int i, int red, int green, int blue) {
        r.data[size_t(i) * 3] = uint8(red);
        r.data[size_t(i) * 3 + 1] = uint8(green);
        r.data[size_t(i) * 3 + 2] = uint8(blue);
    };
    set(90, 40, 24, 8);
    set(93, 255, 240, 190);
    return r;
}

// ---------------------------------------------------------------------------
// The campaign map

struct RegionPlace {
    int anim, cel, x, y, labelX, labelY;
};
constexpr std::array<RegionPlace, 15> kRegions = {{
    {200, 1, 42, 54, 77, 91},    {200, 2, 159, 0, 212, 21},   {200, 3, 139, 73, 173, 104},
    {201, 1, 212, 262, 232, 289}, {201, 2, 75, 196, 85, 230},  {201, 3, 71, 236, 138, 281},
    {202, 1, 0, 65, -10, 105},   {202, 2, 0, 0, 0, 14},       {202, 3, 64, 0, 106, 14},
    {203, 1, 48, 153, 81, 181},  {203, 2, 0, 185, 4, 214},    {203, 3, 0, 247, 11, 281},
    {204, 1, 149, 135, 166, 154}, {204, 3, 243, 29, 245, 104}, {204, 2, 190, 162, 217, 229},
}};
constexpr int kHighlight[5][2] = {{42, 0}, {71, 196}, {0, 0}, {0, 153}, {149, 29}};
constexpr int kMapRows = 320;
// The land of each story line: a hue and its ground's darkest level.
constexpr int kLineHue[5] = {3, 9, 10, 5, 0};

// Which region each point of the land belongs to: the nearest of the
// regions' seeds (their labels' middles) among those whose picture starts at
// or above and left of the point; -1 where none does.
std::vector<int> RegionOwners() {
    std::vector<int> owner(size_t(320) * kMapRows, -1);
    for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < 320; ++x) {
            int best = -1;
            long bestD = 0;
            for (int r = 0; r < 15; ++r) {
                const RegionPlace& p = kRegions[size_t(r)];
                if (x < p.x || y < p.y) continue;
                const int sx = std::max(p.labelX + 41, p.x + 10), sy = std::max(p.labelY + 12, p.y + 10);
                const long d = long(x - sx) * (x - sx) + long(y - sy) * (y - sy);
                if (best < 0 || d < bestD) {
                    best = r;
                    bestD = d;
                }
            }
            owner[size_t(y) * 320 + x] = best;
        }
    return owner;
}

// The land's colour at a point of region r: its line's hue in speckled
// levels, lit or dark.
int Land(int r, int x, int y, bool lit) {
    const int hue = kLineHue[r / 3];
    const uint32 h = uint32(x) * 73856093u ^ uint32(y) * 19349663u ^ uint32(r) * 83492791u;
    const int speck = int((h >> 7) % 3);
    return R(hue, (lit ? 9 : 4) + speck + (r % 3));
}

bool Border(const std::vector<int>& owner, int x, int y) {
    const int o = owner[size_t(y) * 320 + x];
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= 320 || ny >= kMapRows) continue;
        if (owner[size_t(ny) * 320 + nx] != o) return true;
    }
    return false;
}

void Stone(Canvas& c, int x1, int y1, int x2, int y2, uint32 seed) {
    Lcg g{seed};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const int r = g.Below(16);
            c.Put(x, y, r < 10 ? kStone + 4 : r < 13 ? kStone + 3 : r < 15 ? kStone + 5 : kStone + 2);
        }
}

Canvas MapBackground(const std::vector<int>& owner) {
    Canvas c(320, 400, kBlack);
    for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < 320; ++x) {
            const int r = owner[size_t(y) * 320 + x];
            if (r < 0)
                c.Put(x, y, kGrass + 2 + (x + y) % 3);
            else
                c.Put(x, y, Border(owner, x, y) ? kBlack + 2 : Land(r, x, y, false));
        }
    Stone(c, 0, 320, 319, 399, 190);
    c.Bevel(0, 320, 319, 399, kStone + 11, kStone + 1);
    c.Bevel(36, 323, 101, 360, kStone + 1, kStone + 10);  // the prompt's well
    c.Bevel(103, 325, 316, 395, kStone + 1, kStone + 10);  // the panel's well
    c.Bevel(3, 364, 32, 393, kStone + 1, kStone + 10);    // the disk's well
    return c;
}

Cel RegionCel(const std::vector<int>& owner, int r) {
    const RegionPlace& p = kRegions[size_t(r)];
    int maxX = p.x, maxY = p.y;
    for (int y = p.y; y < kMapRows; ++y)
        for (int x = p.x; x < 320; ++x)
            if (owner[size_t(y) * 320 + x] == r) {
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    Canvas c(maxX - p.x + 1, maxY - p.y + 1, T);
    for (int y = p.y; y <= maxY; ++y)
        for (int x = p.x; x <= maxX; ++x)
            if (owner[size_t(y) * 320 + x] == r)
                c.Put(x - p.x, y - p.y, Border(owner, x, y) ? 255 : Land(r, x, y, true));
    return ToCel(c);
}

// The rim of a story line's three regions, two pixels wide, in the flames.
Cel HighlightCel(const std::vector<int>& owner, int line) {
    const int x0 = kHighlight[line][0], y0 = kHighlight[line][1];
    auto in = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= 320 || y >= kMapRows) return false;
        return owner[size_t(y) * 320 + x] / 3 == line && owner[size_t(y) * 320 + x] >= 0;
    };
    int maxX = x0, maxY = y0;
    for (int y = y0; y < kMapRows; ++y)
        for (int x = x0; x < 320; ++x)
            if (in(x, y)) {
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    Canvas c(maxX - x0 + 1, maxY - y0 + 1, T);
    for (int y = y0; y <= maxY; ++y)
        for (int x = x0; x <= maxX; ++x) {
            if (!in(x, y)) continue;
            bool rim = false;
            for (int dy = -2; dy <= 2 && !rim; ++dy)
                for (int dx = -2; dx <= 2 && !rim; ++dx) rim = !in(x + dx, y + dy);
            if (rim) c.Put(x - x0, y - y0, kFlame + (x + y) / 3 % 4);
        }
    return ToCel(c);
}

// A story line's emblem on the panel: a shield of its hue with a sign;
// greyed when the line is closed.
Cel PanelPicture(int line, bool open) {
    Canvas c(100, 56, T);
    const int hue = line < 5 ? kLineHue[line] : 7;
    auto col = [&](int level) { return open ? R(hue, level) : level; };
    c.Rect(2, 2, 97, 53, col(3));
    c.Bevel(2, 2, 97, 53, col(11), col(1));
    c.Ellipse(50, 26, 18, 20, col(8));
    c.Ellipse(50, 26, 18, 20, col(13), 2);
    switch (line) {
        case 0: c.Line(40, 40, 60, 12, col(15)); c.Line(41, 40, 61, 12, col(15)); break;  // a road
        case 1: for (int k = 0; k < 3; ++k) c.Line(36, 18 + 8 * k, 64, 18 + 8 * k, col(15)); break;  // the fens
        case 2: c.Rect(40, 16, 60, 36, col(15)); c.Frame(40, 16, 60, 36, col(2)); break;  // a stone
        case 3: c.Rect(46, 10, 54, 42, col(15)); c.Rect(43, 8, 57, 12, col(15)); break;  // a tower
        case 4: for (int k = 0; k < 5; ++k) c.Line(38 + 6 * k, 36, 41 + 6 * k, 16 + (k % 2) * 6, col(15)); break;
        default: c.Ellipse(50, 26, 8, 8, col(15)); c.Line(50, 8, 50, 44, col(15)); c.Line(32, 26, 68, 26, col(15));
    }
    return ToCel(c);
}

// ---------------------------------------------------------------------------
// Portraits: a body, a face and a head drawn over one another, 46 x 76.

constexpr int kPW = 46, kPH = 76;

// Bodies: shoulders and chest in the side colours, each with its own cut.
Cel Body(int i) {
    Canvas c(kPW, kPH, T);
    const int top = 54 + (i % 3);
    for (int y = top; y < kPH; ++y) {
        const int half = std::min(22, 9 + (y - top) * 2);
        for (int x = 23 - half; x <= 22 + half; ++x) {
            const int shade = 2 + (x * 5 / kPW) + (y - top) / 8;
            c.Put(x, y, kSide + std::min(7, shade));
        }
    }
    switch (i % 5) {
        case 0: c.Line(23, top, 23, kPH - 1, kSide + 7); break;                                   // a seam
        case 1: c.Line(14, top + 4, 23, kPH - 1, kSide + 1); c.Line(32, top + 4, 23, kPH - 1, kSide + 1); break;  // a V
        case 2: for (int x = 4; x < kPW - 4; x += 3) c.Put(x, kPH - 6, 13); break;    // rivets
        case 3: c.Ellipse(23, top + 11, 4, 4, R(2, 13)); break;                                  // a brooch
        default: c.Rect(4, kPH - 9, kPW - 5, kPH - 7, kSide + 7); break;                        // a band
    }
    if (i >= 5) {  // a cloak over the shoulders
        for (int y = top; y < kPH; ++y) {
            c.Put(23 - std::min(22, 9 + (y - top) * 2), y, kBlack + 2);
            c.Put(22 + std::min(22, 9 + (y - top) * 2), y, kBlack + 2);
        }
        c.Rect(9, top + 1, 36, top + 2, R(9, 5 + i % 4));
    }
    c.Rect(18, top - 6, 27, top, R(9, 13));  // the neck
    return ToCel(c);
}

// Faces: a skin oval with brows, eyes, a nose and a mouth. kind 0 man, 1
// woman, 2 other.
Cel Face(int kind, int i) {
    Canvas c(kPW, kPH, T);
    // Skin tones below the side colours (192 and on): tans and browns.
    const int skins[4] = {R(1, 12), R(9, 15), R(9, 12), R(1, 10)};
    const int otherSkins[4] = {R(3, 8), R(5, 7), R(7, 9), R(10, 10)};
    const int skin = kind == 2 ? otherSkins[i % 4] : skins[i % 4];
    const int shade = skin - 3;
    const int rx = kind == 1 ? 10 : 11 + (i % 2), ry = 15;
    c.Ellipse(23, 34, rx, ry, skin);
    for (int y = 22; y < 49; ++y) c.Put(23 + rx - 1, y, shade);  // the cheek's shade
    c.Rect(20, 47, 26, 52, skin);  // the chin into the neck
    // Ears; an other's are pointed.
    c.Ellipse(23 - rx, 34, 2, 4, shade);
    c.Ellipse(22 + rx, 34, 2, 4, shade);
    if (kind == 2) {
        c.Line(23 - rx, 30, 23 - rx - 4, 22, shade);
        c.Line(22 + rx, 30, 22 + rx + 4, 22, shade);
    }
    // Brows and eyes.
    const int eyeY = 31;
    for (int s : {-1, 1}) {
        const int ex = 23 + s * 5;
        c.Line(ex - 3, eyeY - 3 - (i % 3 == 2 ? s : 0), ex + 2, eyeY - 3 + (i % 3 == 2 ? s : 0), kBlack + 3);
        c.Rect(ex - 2, eyeY, ex + 2, eyeY + 1, 255);
        const int iris = kind == 2 ? R(2, 12) : R(6 + i % 3, 6);
        c.Rect(ex - 1, eyeY, ex, eyeY + 1, iris);
        if (kind == 1) c.Line(ex - 3, eyeY - 1, ex + 3, eyeY - 1, kBlack);  // lashes
    }
    // The nose and the mouth.
    c.Line(23, 33, 22, 38, shade);
    c.Line(22, 39, 24, 39, shade);
    const int mouth = kind == 1 ? R(0, 9) : R(0, 6);
    const int mw = 3 + i % 2;
    c.Line(23 - mw, 43, 23 + mw, 43, mouth);
    if (kind == 1) c.Line(23 - mw + 1, 44, 23 + mw - 1, 44, mouth);
    if (i % 4 == 1) {  // a smile
        c.Put(23 - mw - 1, 42, mouth);
        c.Put(23 + mw + 1, 42, mouth);
    }
    // A man's beard or moustache; an other's marks.
    if (kind == 0 && i >= 3) {
        const int hair = R(9, 3 + i % 3);
        if (i % 2) {
            c.Line(18, 41, 28, 41, hair);
            c.Line(18, 42, 28, 42, hair);
        } else {
            for (int y = 44; y < 52; ++y) c.Line(23 - (52 - y), y, 23 + (52 - y), y, hair);
            c.Line(19, 41, 27, 41, hair);
        }
    }
    if (kind == 2 && i >= 4) {
        c.Line(15, 36, 18, 38, R(0, 8));
        c.Line(31, 36, 28, 38, R(0, 8));
    }
    return ToCel(c);
}

// Heads: hair, helmets and hoods over the top of the face.
Cel Head(int i) {
    Canvas c(kPW, kPH, T);
    const int hairs[6] = {R(9, 3), R(2, 11), R(0, 5), kBlack + 2, R(10, 12), R(9, 7)};
    const int hair = hairs[i % 6];
    switch (i % 5) {
        case 0:  // short hair
            c.Ellipse(23, 24, 13, 8, hair);
            c.Rect(10, 24, 13, 30, hair);
            c.Rect(33, 24, 36, 30, hair);
            break;
        case 1:  // long hair to the shoulders
            c.Ellipse(23, 24, 14, 9, hair);
            c.Rect(8, 24, 12, 56, hair);
            c.Rect(34, 24, 38, 56, hair);
            break;
        case 2:  // a helmet with a nose guard
            c.Ellipse(23, 24, 14, 10, 9);
            c.Rect(9, 24, 37, 27, 7);
            c.Rect(22, 26, 24, 36, 7);
            c.Line(12, 18, 20, 15, 13);
            break;
        case 3:  // a hood
            c.Ellipse(23, 26, 16, 13, R(7 + i % 3, 4));
            c.Ellipse(23, 35, 11, 15, T);
            c.Rect(6, 30, 10, 58, R(7 + i % 3, 4));
            c.Rect(36, 30, 40, 58, R(7 + i % 3, 4));
            break;
        default:  // a crown of braids
            c.Ellipse(23, 23, 13, 7, hair);
            for (int x = 12; x <= 34; x += 4) c.Ellipse(x, 17, 2, 2, R(2, 12));
            break;
    }
    if (i >= 10) c.Line(10, 22, 36, 22, R(2, 13));  // a circlet
    // Clear the face's middle so the head never hides the eyes: a helmet
    // keeps its nose guard and its cheeks below the eyes, and is open round
    // the brows and the eyes.
    for (int y = 28; y < 50; ++y)
        for (int x = 15; x <= 31; ++x) {
            const bool helmet = i % 5 == 2;
            if (helmet && (y > 34 || (x >= 22 && x <= 24))) continue;
            if (c.Get(x, y) != T) c.Put(x, y, T);
        }
    return ToCel(c);
}

// Layers drawn over one another (254 leaves the one below).
Canvas Compose(const std::vector<Cel>& layers, int fill) {
    Canvas c(kPW, kPH, fill);
    for (const Cel& l : layers)
        for (size_t k = 0; k < l.pixels.size(); ++k)
            if (l.pixels[k] != T) c.px[k] = l.pixels[k];
    return c;
}

// A hero's portrait in three states: a dark backdrop, lit, and before a
// golden sky (the hero triumphant: the victory panel shows it, the defeat
// the lit one).
std::vector<Cel> HeroPortrait(int head, int kind, int face, int body) {
    std::vector<Cel> states;
    for (int state = 0; state < 3; ++state) {
        const int backdrop = state == 1 ? R(6, 5) : state == 2 ? R(2, 9) : R(6, 2);
        Canvas c = Compose({Body(body), Face(kind, face), Head(head)}, backdrop);
        c.Bevel(0, 0, kPW - 1, kPH - 1, state ? 253 : kStone + 11, state == 2 ? R(1, 6) : kStone + 1);
        states.push_back(ToCel(c));
    }
    return states;
}

// ---------------------------------------------------------------------------
// Parchment, frames and buttons

Canvas Parchment() {
    Canvas c(320, 400, kParchment + 10);
    Lcg g{8150};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            const int r = g.Below(20);
            if (r < 3) c.Put(x, y, kParchment + 9);
            else if (r == 3) c.Put(x, y, kParchment + 11);
        }
    c.Bevel(4, 4, 315, 395, R(9, 4), R(9, 3));
    c.Bevel(6, 6, 313, 393, R(9, 6), R(9, 5));
    c.Rect(10, 320, 309, 390, kParchment + 8);
    c.Bevel(10, 320, 309, 390, R(9, 4), kParchment + 11);
    return c;
}


Cel Ornament() {
    Canvas c(18, 30, T);
    c.Ellipse(9, 15, 7, 13, R(2, 10));
    c.Ellipse(9, 15, 7, 13, R(9, 3), 1);
    c.Ellipse(9, 15, 2, 4, R(0, 8));
    return ToCel(c);
}

Cel ArrowCel(bool right, int state) {
    Canvas c(18, 15, state == 1 ? R(9, 9) : R(9, 6));
    c.Bevel(0, 0, 17, 14, state == 1 ? R(9, 3) : R(9, 11), state == 1 ? R(9, 11) : R(9, 2));
    const int col = state == 2 ? R(9, 4) : state == 1 ? 253 : R(2, 13);
    for (int k = 0; k < 5; ++k) {
        const int x = right ? 6 + k : 11 - k;
        c.Line(x, 3 + k, x, 11 - k, col);
    }
    return ToCel(c);
}

Cel LabelButtonCel(int state) { return LabelButtonFace(40, state); }

Cel Frame(int w, int h) { return WoodFrame(w, h); }

// The frame of a portrait made of parts (character creation): the wood round
// a dark well, as behind the heroes' portraits, so that every skin tone
// stands out from it (the parchment around is as light as the palest).
Cel PortraitFrame(int w, int h) {
    Canvas c(w, h, T);
    c.Rect(2, 2, w - 3, h - 3, R(6, 2));
    c.Bevel(0, 0, w - 1, h - 1, R(9, 9), R(9, 2));
    c.Bevel(1, 1, w - 2, h - 2, R(9, 6), R(9, 4));
    return ToCel(c);
}

// A plain stone face: the rooms draw the button's label on it.
Cel RoundButton(int state) {
    Canvas c(26, 26, T);
    // A light face, so that the dark green label reads on it.
    c.Ellipse(13, 13, 12, 12, state == 2 ? kStone + 3 : state == 1 ? 11 : 14);
    c.Ellipse(13, 13, 12, 12, kStone + 1, 1);
    if (state != 2) c.Ellipse(13, 13, 10, 10, state == 1 ? R(2, 10) : R(2, 12), 1);
    return ToCel(c);
}

Canvas HallBackground() {
    Canvas c(320, 400, kStone + 2);
    Lcg g{8050};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x)
            if (g.Below(9) == 0) c.Put(x, y, kStone + 1);
    for (int x = 0; x < 320; x += 40) c.Rect(x, 0, x + 3, 399, kStone + 4);  // pillars
    c.Rect(0, 0, 319, 30, kStone + 5);
    c.Bevel(0, 0, 319, 30, kStone + 10, kStone);
    // The sunken field under the panel: the legend's stages in the hall, the
    // introduction's line in the new legend's introduction.
    c.Rect(2, 268, 317, 397, kStone + 1);
    c.Bevel(2, 268, 317, 397, kStone, kStone + 5);
    return c;
}

// The panel's back wall, in two halves of 160 x 142 (the panel is 320 x 142).
Cel HallPanel(int half) {
    Canvas c(160, 142, kStone + 6);
    Lcg g{uint32(8052 + half)};
    for (int y = 0; y < 142; ++y)
        for (int x = 0; x < 160; ++x)
            if (g.Below(7) == 0) c.Put(x, y, kStone + 5);
    c.Rect(0, 0, 159, 0, kStone + 10);
    c.Rect(0, 141, 159, 141, kStone + 2);
    return ToCel(c);
}

// A dark niche, 54 x 142, with a round arch (edge pieces 3 and 4 at x 12
// and 254).
Cel HallNiche() {
    Canvas c(54, 142, T);
    c.Rect(0, 27, 53, 141, kStone + 2);
    c.Ellipse(26, 27, 26, 26, kStone + 2);
    for (int y = 40; y < 141; y += 14) c.Rect(4, y, 49, y, kStone + 1);
    return ToCel(c);
}

// A pillar's frame, 78 x 142, open in the middle where its niche shows (edge
// pieces 5 and 6 at x 0 and 242, drawn over the niches).
Cel HallPillar() {
    Canvas c(78, 142, kStone + 9);
    c.Rect(12, 27, 65, 133, T);
    c.Ellipse(38, 27, 26, 26, T);
    c.Bevel(0, 0, 77, 141, kStone + 11, kStone + 3);
    c.Rect(0, 134, 77, 141, kStone + 8);
    c.Bevel(0, 134, 77, 141, kStone + 11, kStone + 3);
    return ToCel(c);
}

// ---------------------------------------------------------------------------
// Texts

const TextGroup kMapTexts = {
    {1, "Choose a story"},
    {2, "Choose a start"},
    {3, "The road goes on"},
    {11, "Hold the ford"},
    {12, "Lead them out"},
    {13, "Keep the oath"},
    {14, "Save the keep"},
    {15, "Break a crown"},
};

const TextGroup kRegionNames = {
    {1, "Ashmantle Ford"}, {2, "Hollow Wood"},   {3, "Grey Marches"}, {4, "Sunken Fields"},
    {5, "Fen Gate"},       {6, "Salt Barrows"},  {7, "Old Quarry"},   {8, "Mason's Keep"},
    {9, "Burning Vale"},   {10, "Stone Locks"},  {11, "Tower Road"},  {12, "Ember Pass"},
    {13, "Cinder Hold"},   {14, "Crown of Ash"}, {15, "Last Portal"},
};

const TextGroup kMakeCharTexts = {
    {1, "Head"},   {2, "Face"},   {3, "Body"},  {4, "Colour"},  {5, "Kind"},
    {6, "Call"},   {7, "Make your legend"},     {8, "The Legend Campaign"},
    {9, "Roll"},   {10, "Man"},   {11, "Woman"}, {12, "Other"}, {13, "Type"},   {14, "Done"},
};

// Each list holds more names than a legend campaign has opponents (15), so
// that its opponents never run out of names.
const TextGroup kManNames = {
    {1, "16", false}, {2, "Aldric"}, {3, "Borin"}, {4, "Cedric Vane"}, {5, "Doran"},
    {6, "Edmund Rook"}, {7, "Falk"}, {8, "Gareth Moss"}, {9, "Hadrik the Bold"}, {10, "Ivo"},
    {11, "Jorund"}, {12, "Kellan Marsh"}, {13, "Lothar"}, {14, "Mabon Reed"}, {15, "Osric"},
    {16, "Perrin Hale"}, {17, "Torvald"},
};
const TextGroup kWomanNames = {
    {1, "16", false}, {2, "Lioren Dusk"}, {3, "Maren"}, {4, "Nessa Thorn"}, {5, "Oriel"},
    {6, "Petra Vale"}, {7, "Quilla"}, {8, "Rhosyn"}, {9, "Signe Ashby"}, {10, "Tamsin"},
    {11, "Una Fairweather"}, {12, "Vesna"}, {13, "Wren Holloway"}, {14, "Ysolde"}, {15, "Aveline"},
    {16, "Brisa Stone"}, {17, "Cordula"},
};
const TextGroup kOtherNames = {
    {1, "16", false}, {2, "Grask"}, {3, "Ul-Moth"}, {4, "Zzirra"}, {5, "Kethrax"}, {6, "Orrumn"}, {7, "Vek"},
    {8, "Skarn"}, {9, "Ithrel"}, {10, "Mogg"}, {11, "Zhaal"}, {12, "Quorrum"}, {13, "Tikka"},
    {14, "Vrasz"}, {15, "Ooloth"}, {16, "Nekh"}, {17, "Gimrax"},
};

// The heading (1) is that of the hall of legends, of the net hall of the
// link games' heroes and of a new legend's introduction alike.
const TextGroup kHallTexts = {
    {1, "The Hall of Heroes"},
    {10, "Go"},
    {20, "Hear the name of"},
    {21, ", whose legend begins today."},
};

const TextGroup kHeroTexts = {
    {1, "A portal keeper who has never lost a gate."},
    {2, "A ford warden, slow to anger and slower to fall."},
    {3, "A mason who builds faster than foes can burn."},
    {4, "A hunter of the hollows with a long memory."},
    {5, "She knows every path the water hides."},
    {6, "A reacher of far towers, patient as stone."},
    {7, "Her song raises walls and breaks spirits."},
    {8, "A wanderer who owes nothing to any lord."},
    {9, "The tower's last keeper, and its fiercest."},
    {10, "His hands carry fire from the old forges."},
    {11, "Choose your hero"},
};

const TextGroup kExperience = {
    {1, "Novice"},    {2, "Apprentice"}, {3, "Journeyman"}, {4, "Adept"},   {5, "Veteran"},
    {6, "Captain"},   {7, "Warden"},     {8, "Champion"},   {9, "Hero"},    {10, "Lord"},
    {11, "High Lord"}, {12, "Master"},   {13, "Grand Master"}, {14, "Legend"}, {15, "Myth"},
    {16, "Immortal"},
};

const TextGroup kAlignment = {
    {1, "Just"},  {2, "Kind"},    {3, "Stern"},    {4, "Fair"},  {5, "Balanced"},
    {6, "Harsh"}, {7, "Cunning"}, {8, "Ruthless"}, {9, "Cruel"},
};

}  // namespace

const char* RegionNameText(int region) {
    return region >= 0 && region < int(kRegionNames.size()) ? kRegionNames[size_t(region)].text : "";
}

Cel WoodFrame(int w, int h) {
    Canvas c(w, h, T);
    c.Bevel(0, 0, w - 1, h - 1, R(9, 9), R(9, 2));
    c.Bevel(1, 1, w - 2, h - 2, R(9, 6), R(9, 4));
    return ToCel(c);
}

// Light grey faces, as the main menu's buttons: the labels are drawn in
// dark green (up) and dark pink (pressed) over them. Greys, because the save
// screen and the windows over the battle show these buttons over every
// battle palette.
Cel LabelButtonFace(int w, int state) {
    Canvas c(w, 16, state == 1 ? 10 : state == 2 ? 7 : 13);
    c.Bevel(0, 0, w - 1, 15, state == 1 ? 4 : 15, state == 1 ? 15 : 4);
    return ToCel(c);
}

std::vector<Cel> PartsPortrait(int head, int kind, int face, int body) { return HeroPortrait(head, kind, face, body); }

void AddStoryRooms(DataSet& set) {
    // The campaign map.
    const std::vector<int> owner = RegionOwners();
    set.Add(Anim(190, {ToCel(MapBackground(owner))}));
    set.Add(MapPalette());
    for (int anim = 200; anim <= 204; ++anim) {
        std::vector<Cel> cels(3);
        for (int r = 0; r < 15; ++r)
            if (kRegions[size_t(r)].anim == anim) cels[size_t(kRegions[size_t(r)].cel - 1)] = RegionCel(owner, r);
        set.Add(Anim(uint32(anim), cels, false));
    }
    for (int line = 0; line < 5; ++line) {
        set.Add(Anim(uint32(206 + line), {HighlightCel(owner, line)}));
        set.Add(Anim(uint32(216 + line), {PanelPicture(line, true), PanelPicture(line, false)}, false));
    }
    set.Add(Anim(221, {PanelPicture(5, true)}));

    // The parchment rooms.
    set.Add(Anim(8150, {ToCel(Parchment())}));
    set.Add(ParchmentPalette());
    set.Add(Anim(8154, {PortraitFrame(50, 82), Ornament(), Frame(111, 21), Frame(45, 72), Frame(130, 24),
                        Frame(88, 24), Frame(46, 24), SaveDescriptionField(), SaveSlotFrame(), Frame(34, 34),
                        Frame(60, 30)}));
    set.Add(Anim(8156, {ArrowCel(false, 0), ArrowCel(false, 1), ArrowCel(false, 2)}));
    set.Add(Anim(8157, {ArrowCel(true, 0), ArrowCel(true, 1), ArrowCel(true, 2)}));
    set.Add(Anim(8158, {LabelButtonCel(0), LabelButtonCel(1), LabelButtonCel(2)}));

    // Portrait parts, raw rows: the halls draw them through a remap table
    // into the range of their panel (packed cels are never remapped).
    for (int i = 0; i < 17; ++i) set.Add(Anim(uint32(2850 + 2 * i), {Head(i)}, false));
    for (int i = 0; i < 9; ++i) set.Add(Anim(uint32(2900 + 2 * i), {Face(0, i)}, false));
    for (int i = 0; i < 8; ++i) set.Add(Anim(uint32(2940 + 2 * i), {Face(1, i)}, false));
    for (int i = 0; i < 12; ++i) set.Add(Anim(uint32(2970 + 2 * i), {Face(2, i)}, false));
    for (int i = 0; i < 10; ++i) set.Add(Anim(uint32(3000 + 2 * i), {Body(i)}, false));

    // The story heroes: (number, head, kind, face, body).
    const int heroes[][5] = {{2800, 1, 1, 2, 3}, {2802, 0, 0, 4, 0}, {2804, 2, 0, 5, 2}, {2806, 3, 0, 1, 6},
                             {2808, 4, 1, 0, 8}, {2810, 5, 1, 3, 8}, {2812, 8, 1, 6, 1}, {2813, 9, 1, 5, 5},
                             {2814, 7, 0, 3, 4}, {2816, 13, 1, 4, 9}, {2818, 14, 0, 8, 7}, {2820, 15, 1, 7, 5},
                             {2822, 12, 0, 6, 4}};
    for (const auto& h : heroes) set.Add(Anim(uint32(h[0]), HeroPortrait(h[1], h[2], h[3], h[4])));

    // The hall.
    set.Add(Anim(8050, {ToCel(HallBackground())}));
    set.Add(Palette(8050));
    set.Add(Anim(8052, {HallPanel(0), HallPanel(1), HallNiche(), HallNiche(), HallPillar(), HallPillar()}));
    set.Add(Anim(8054, {RoundButton(0), RoundButton(1), RoundButton(2)}));

    AddTextGroup(set, 1000, kMapTexts);
    AddTextGroup(set, 1070, kRegionNames);
    AddTextGroup(set, 1410, kMakeCharTexts);
    AddTextGroup(set, 1420, kManNames);
    AddTextGroup(set, 1430, kWomanNames);
    AddTextGroup(set, 1440, kOtherNames);
    AddTextGroup(set, 1610, kHallTexts);
    AddTextGroup(set, 1710, kHeroTexts);
    AddTextGroup(set, 1010, kExperience);
    AddTextGroup(set, 1060, kAlignment);
}

}  // namespace mkdata
