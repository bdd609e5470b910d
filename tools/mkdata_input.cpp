// The mouse's pictures (type 1 ANIM), drawn in code for the game palette
// (0 black, 255 white, 253 yellow, 16.. red, 64.. green, 112.. blue, 128..
// violet, 192..199 the side colours). Colour 254 is the transparent
// background of every cel.
//
//   9000  the pointers, 10 raw cels; the hot spot is the pixel that points:
//          1 arrow (0, 0)              6 arrow with a question mark (0, 0)
//          2 move-to cross (7, 7)      7 hourglass, the wait cursor (6, 9)
//          3 attack cross (7, 7)       8 refusal: a struck-out ring (7, 7)
//          4 skill star (7, 7)         9 the peer's arrow in side colours (0, 0)
//          5 item frame (10, 10)      10 arrow with a plus, Ctrl mode (0, 0)
//   9001  the rubber band's line images, 2 raw cels: 1 the vertical edge
//          (1 x 400), 2 the horizontal edge (320 x 1); dashes of white and
//          black, 4 pixels each
//   9002  the selection marker, 7 TRLE cels in side colours (remapped per
//          owner): 1..3 brackets round a structure's tile (20 x 38, hot spot
//          (9, 18), one, two, three dots telling the owner), 4..6 a ring at a
//          unit's feet (20 x 10, hot spot (9, 5)), 7 the highlight bar of a
//          row of the experience popup's list (105 x 12, hot spot (0, 0),
//          colours 220..223)
#include <utility>

#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr uint8 kBlack = 0;
constexpr uint8 kWhite = 255;
constexpr uint8 kYellow = 253;
constexpr uint8 kRed = 23;
constexpr uint8 kGreen = 71;
constexpr uint8 kBlue = 119;
constexpr uint8 kViolet = 135;

Cel Blank(int32 hotX, int32 hotY, uint16 w, uint16 h) { return BlankCel(hotX, hotY, w, h, T); }

void Put(Cel& c, int x, int y, uint8 v) { PutPixel(c, x, y, v); }

uint8 At(const Cel& c, int x, int y) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return T;
    return c.pixels[size_t(y) * c.width + x];
}

// Every transparent pixel next to a drawn one (not diagonally) becomes the
// outline colour, so the shape stands out on any background.
void Outline(Cel& c, uint8 colour) {
    Cel src = c;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (At(src, x, y) != T) continue;
            if (At(src, x - 1, y) != T || At(src, x + 1, y) != T || At(src, x, y - 1) != T ||
                At(src, x, y + 1) != T)
                Put(c, x, y, colour);
        }
}

// The arrow: a filled wedge with a short tail, its point at (0, 0).
void Arrow(Cel& c, uint8 fill, bool sideColours) {
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x <= y * 7 / 12; ++x) Put(c, x, y, sideColours ? uint8(192 + (x + y) % 8) : fill);
    for (int y = 11; y < 17; ++y)
        for (int x = 3 + (y - 11) / 2; x < 6 + (y - 11) / 2; ++x) Put(c, x, y, sideColours ? 196 : fill);
    Outline(c, kBlack);
}

Cel Pointer() {
    Cel c = Blank(0, 0, 12, 19);
    Arrow(c, kWhite, false);
    return c;
}

Cel Cross(uint8 colour, bool diagonal) {
    Cel c = Blank(7, 7, 15, 15);
    for (int i = 1; i < 14; ++i) {
        if (diagonal) {
            Put(c, i, i, colour);
            Put(c, 14 - i, i, colour);
        } else if (i < 5 || i > 9) {
            Put(c, 7, i, colour);
            Put(c, i, 7, colour);
        }
    }
    Put(c, 7, 7, kYellow);
    Outline(c, kBlack);
    return c;
}

Cel Star() {
    Cel c = Blank(7, 7, 15, 15);
    for (int y = 1; y < 14; ++y)
        for (int x = 1; x < 14; ++x) {
            const int dx = x > 7 ? x - 7 : 7 - x;
            const int dy = y > 7 ? y - 7 : 7 - y;
            if (dx * dy <= 2 && dx + dy <= 6) Put(c, x, y, dx + dy < 2 ? kWhite : kViolet);
        }
    Outline(c, kBlack);
    return c;
}

Cel ItemFrame() {
    Cel c = Blank(10, 10, 21, 21);
    for (int i = 0; i < 21; ++i)
        for (int k = 0; k < 21; ++k) {
            const bool edge = i < 2 || i > 18 || k < 2 || k > 18;
            const bool corner = (i < 6 || i > 14) && (k < 6 || k > 14);
            if (edge && corner) Put(c, i, k, kYellow);
        }
    return c;
}

Cel Question() {
    Cel c = Blank(0, 0, 18, 19);
    Arrow(c, kWhite, false);
    // A question mark beside the arrow.
    const char* glyph[] = {" ### ", "#   #", "    #", "   # ", "  #  ", "  #  ", "     ", "  #  "};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            if (glyph[y][x] == '#') Put(c, 11 + x, 2 + y, kBlue);
    return c;
}

Cel Hourglass() {
    Cel c = Blank(6, 9, 13, 19);
    for (int y = 1; y < 18; ++y) {
        const int half = y < 9 ? 9 - y : y - 9;
        for (int x = 6 - half * 5 / 8; x <= 6 + half * 5 / 8; ++x) {
            const bool sand = (y > 3 && y < 9) ? x > 3 && x < 9 : y > 12;
            Put(c, x, y, sand ? kYellow : kWhite);
        }
    }
    for (int x = 0; x < 13; ++x) {
        Put(c, x, 0, kBlue);
        Put(c, x, 18, kBlue);
    }
    Outline(c, kBlack);
    return c;
}

Cel Refusal() {
    Cel c = Blank(7, 7, 15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const int dx = x - 7, dy = y - 7;
            const int d2 = dx * dx + dy * dy;
            if ((d2 >= 30 && d2 <= 49) || (dx == -dy && d2 < 30)) Put(c, x, y, kRed);
        }
    Outline(c, kBlack);
    return c;
}

Cel PeerPointer() {
    Cel c = Blank(0, 0, 12, 19);
    Arrow(c, 0, true);
    return c;
}

Cel CtrlPointer() {
    Cel c = Blank(0, 0, 18, 19);
    Arrow(c, kWhite, false);
    for (int i = 0; i < 7; ++i) {
        Put(c, 14, 8 + i, kGreen);
        Put(c, 11 + i, 11, kGreen);
    }
    return c;
}

// A dashed line image: 4 pixels white, 4 black.
Cel Dashes(uint16 w, uint16 h) {
    Cel c = Blank(0, 0, w, h);
    for (int i = 0; i < w * h; ++i) c.pixels[size_t(i)] = (i / 4) % 2 ? kBlack : kWhite;
    return c;
}

// Corner brackets round a tile, with `dots` dots at the top telling the owner.
Cel Brackets(int dots) {
    Cel c = Blank(9, 18, 20, 38);
    for (int i = 0; i < 6; ++i) {
        const uint8 v = uint8(192 + i);
        for (const auto& [x, y] : {std::pair{i, 0}, {0, i}, {19 - i, 0}, {19, i}, {i, 37}, {0, 37 - i},
                                   {19 - i, 37}, {19, 37 - i}})
            Put(c, x, y, v);
    }
    for (int d = 0; d < dots; ++d) Put(c, 7 + 3 * d, 2, 199);
    return c;
}

Cel Ring(int kind) {
    Cel c = Blank(9, 5, 20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const int dx = x - 9, dy = (y - 5) * 2;
            const int d2 = dx * dx + dy * dy;
            if (d2 >= 64 - kind * 4 && d2 <= 100) Put(c, x, y, uint8(192 + (x + kind) % 8));
        }
    return c;
}

Cel Highlight() {
    constexpr int w = 105;  // the experience popup's rows, (40, 116) to (144, ...)
    Cel c = Blank(0, 0, w, 12);
    for (int x = 0; x < w; ++x) {
        Put(c, x, 0, uint8(220 + x % 4));
        Put(c, x, 11, uint8(220 + (x + 2) % 4));
    }
    for (int y = 0; y < 12; ++y) {
        Put(c, 0, y, uint8(220 + y % 4));
        Put(c, w - 1, y, uint8(220 + (y + 2) % 4));
    }
    return c;
}

Res Anim(uint32 number, const std::vector<Cel>& cels, bool trle) { return ImageRes(RT_ANIM, number, cels, trle); }

}  // namespace

void AddMousePictures(DataSet& set) {
    set.Add(Anim(9000,
                 {Pointer(), Cross(kGreen, false), Cross(kRed, true), Star(), ItemFrame(), Question(),
                  Hourglass(), Refusal(), PeerPointer(), CtrlPointer()},
                 false));
    set.Add(Anim(9001, {Dashes(1, 400), Dashes(320, 1)}, false));
    set.Add(Anim(9002, {Brackets(1), Brackets(2), Brackets(3), Ring(0), Ring(1), Ring(2), Highlight()},
                 true));
}

}  // namespace mkdata
