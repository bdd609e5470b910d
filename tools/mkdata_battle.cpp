// The pictures and texts of the battle screen, drawn in code for the battle
// palettes (the room palette's layout: 0..15 greys, 16 + 16h the hue ramps,
// 192..207 the two player sides' colours, 208..219 stone, 220..223 running
// water, 247..250 flames, 253 yellow, 254 transparent, 255 white).
//
//   100   ANIM  the battle screen: cel 1, 320 x 400, the stone panel with
//               the map view (0, 0)-(239, 303) transparent, the wells of the
//               mini-map, the counters and the buttons, the message line
//   101   ANIM  research button, 56 x 18: up (a flask), down, disabled (plain,
//               for the label)
//   102   ANIM  the mini-map: 1 its well (64 x 120), 2 the view frame (24 x
//               24, hot spot (10, 10)), 3 a unit of side 2, 4 of side 4, 6 of
//               sides 0 and 1 (2 x 3 each), 5 the marker and 7 the marker of a
//               unit that reaches 3 tiles (4 x 5, hot spot (1, 1))
//   104   ANIM  view button, 36 x 30: an eye
//   106   ANIM  use-item slot, 36 x 30: an open hand
//   112   ANIM  message button, 28 x 28: an envelope (cel 3 the idle one)
//   116   ANIM  the panel's sheet: 1 a name strip (192 x 13), 2 the hit-point
//               bar's well (80 x 14), 3 the stat bars' well (80 x 50), 4 a
//               mark (6 x 6), 5 the title banner (240 x 38), 6 the experience
//               strip (76 x 12)
//   118   ANIM  note button, 36 x 28: a sheet with lines
//   124..129 ANIM  menu buttons, 28 x 28: objectives (a flag), question (a
//               question mark), pause (two bars), chat (a speech bubble),
//               encyclopedia (a book), options (a disk)
//   304   ANIM  fire, 4 cels of 20 x 38 (hot spot at the tile's centre)
//   305   ANIM  the second kind of fire: violet flames, 4 cels
//   308, 309 ANIM  the fog-edge overlays: dark dithered bands along the
//               sides of a tile that border the fog (308 cels 1..5: left,
//               above, left and below, three sides without the right, three
//               without below; 309 cels 1..7: right, below, right and below,
//               left and above, above and right, three without the left,
//               three without above)
//   312   ANIM  the eruption of a vent: 6 cels, lava rising and smoke
//   322   ANIM  the flag of a stronghold in its owner's colours, 4 cels
//   8998  ANIM  the mark of a destination: a green ring closing, 4 cels
//   8999  ANIM  the mark of an attack: a red cross, 4 cels
//   105, 107..111, 115, 122 ANIM  the panel's buttons (up, down, disabled;
//               the up faces of 107, 108 and 115, which carry labels, plain):
//               105 abort (70 x 28, labelled), 107 transform (86 x 26), 108 skill (86
//               x 32), 109 move (34 x 28), 110 attack (34 x 28), 111 guard
//               (70 x 30), 115 drop (34 x 14), 122 disband (28 x 28)
//   132   ANIM  the hit-point bar, 72 x 11, in the side's colours
//   133..135 ANIM  the pips of the attack, defence and speed bars (6 x 8):
//               1 full, 4 beyond the base, 5 missing from it
//   140   ANIM  the cancel button, 36 x 30 (the up face plain, for the label)
//   142   ANIM  the mana gauge of the skill button, 86 x 32 (the count's
//               plate at x 0..39, the bar at x 40..84, rows 18..28): up,
//               down, disabled
//   144   ANIM  a transformation's progress: 1 the sheet (112 x 30), 2..7
//               its steps
//   2700, 2702, 2708, 2716, 2718 ANIM  the five building kinds of the build
//               choices, 36 x 36, in the side's colours: up, disabled
//   2618  ANIM  the portrait of a group of units, 36 x 30 (2616, the
//               transforming portrait, is the chrysalis's of the unit types)
//   2724  ANIM  an empty choice, 36 x 36
//   9004  ANIM  the banners, 40 x 11: sides 0 and 1; a character's own (2)
//               and its variant (3), both in the colours 192..199; cel 4
//               the plate the assessment shows a banner on, 44 x 15
//   1020  text  the names of the story lines
//   1110  text  the panel's skill labels: 100 the acolyte's, type + 1 the
//               skill of each type
//   1040  text  the titles of the fifteen regions' scenarios
#include <string>

#include "mkdata.hpp"
#include "mkdata_buildings.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;
constexpr int kBlack = 0;
constexpr int kWhite = 255;
constexpr int kYellow = 253;
constexpr int kSide4 = 200;
constexpr int kFlame = 247;

Cel ToCel(const Canvas& c, int32 hotX, int32 hotY) {
    Cel cel = BlankCel(hotX, hotY, uint16(c.w), uint16(c.h), T);
    cel.pixels = c.px;
    return cel;
}

Res Anim(uint32 number, const std::vector<Cel>& cels, bool trle = true) {
    Res r;
    r.type = RT_ANIM;
    r.number = number;
    r.cels = uint16(cels.size());
    r.trle = trle;
    r.data = MakeCels(cels, trle);
    return r;
}

void Stone(Canvas& c, int x1, int y1, int x2, int y2, uint32 seed) {
    Lcg g{seed};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const int r = g.Below(16);
            c.Put(x, y, r < 10 ? kStone + 4 : r < 13 ? kStone + 3 : r < 15 ? kStone + 5 : kStone + 2);
        }
}

// A sunken well: dark inside, its rim lit from below.
void Well(Canvas& c, int x1, int y1, int x2, int y2, int inside) {
    c.Rect(x1, y1, x2, y2, inside);
    c.Bevel(x1 - 1, y1 - 1, x2 + 1, y2 + 1, kStone + 1, kStone + 9);
}

// ---------------------------------------------------------------------------
// The battle screen

Canvas Background() {
    Canvas c(320, 400, T);
    Stone(c, 0, 0, 319, 399, 100);
    // The map view shows through.
    c.Rect(0, 0, 239, 303, T);
    // Its frame: a dark rim and a lit edge on the panel's side.
    c.Line(240, 0, 240, 304, kBlack);
    c.Line(0, 304, 240, 304, kBlack);
    c.Line(241, 0, 241, 305, kStone + 10);
    c.Line(0, 305, 241, 305, kStone + 10);
    // The research button's place and the experience strip.
    Well(c, 260, 0, 317, 18, kStone + 1);
    Well(c, 243, 21, 316, 31, 2);
    // The mini-map's well.
    Well(c, 254, 43, 319, 164, kBlack);
    // The mana strip.
    Well(c, 255, 169, 316, 181, 2);
    // The wells of the buttons beside the map.
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 4; ++row) Well(c, 253 + 29 * col, 184 + 30 * row, 280 + 29 * col, 211 + 30 * row, kStone);
    // The status box, the command row and the message line.
    Well(c, 2, 307, 118, 318, 2);
    Well(c, 40, 320, 118, 384, kStone + 1);
    Well(c, 122, 320, 310, 384, kStone + 1);
    Well(c, 1, 388, 318, 398, kBlack);
    // Rivets at the panel's corners.
    for (int x : {244, 315})
        for (int y : {36, 166, 300}) {
            c.Ellipse(x, y, 1, 1, kStone + 11);
            c.Put(x + 1, y + 1, kStone + 1);
        }
    return c;
}

// ---------------------------------------------------------------------------
// Buttons: up, down, disabled faces of one icon

using Icon = void (*)(Canvas& c, int colour, int shade);

Cel ButtonCel(int w, int h, Icon icon, int state) {
    Canvas c(w, h, kStone + (state == 1 ? 3 : 6));
    if (state == 1)
        c.Bevel(0, 0, w - 1, h - 1, kStone + 1, kStone + 10);
    else
        c.Bevel(0, 0, w - 1, h - 1, kStone + 11, kStone + 1);
    c.Bevel(1, 1, w - 2, h - 2, kStone + (state == 1 ? 2 : 9), kStone + (state == 1 ? 8 : 3));
    const int colour = state == 2 ? kStone + 3 : state == 1 ? kYellow : R(2, 12);
    icon(c, colour, state == 2 ? kStone + 4 : kBlack);
    for (int p : {0, 1})
        for (int q : {0, 1}) {
            if (p + q > 1) continue;
            c.Put(p, q, T);
            c.Put(w - 1 - p, q, T);
            c.Put(p, h - 1 - q, T);
            c.Put(w - 1 - p, h - 1 - q, T);
        }
    return ToCel(c, 0, 0);
}

Res Button(uint32 number, int w, int h, Icon icon) {
    return Anim(number, {ButtonCel(w, h, icon, 0), ButtonCel(w, h, icon, 1), ButtonCel(w, h, icon, 2)});
}

void Flask(Canvas& c, int v, int s) {
    c.Rect(26, 3, 29, 7, v);
    c.Ellipse(27, 11, 6, 4, v);
    c.Line(23, 11, 31, 11, s);
    c.Put(25, 9, s);
}
// The research under way, drawn over the research button: a bar that fills
// in six steps beside the flask.
Cel ResearchStep(int step) {
    Canvas c(56, 18, kStone + 3);
    c.Bevel(0, 0, 55, 17, kStone + 1, kStone + 10);
    Flask(c, kYellow, kBlack);
    c.Frame(3, 5, 20, 12, kBlack);
    c.Rect(4, 6, 4 + step * 16 / 6 - 1, 11, R(2, 12));
    return ToCel(c, 0, 0);
}

void Eye(Canvas& c, int v, int s) {
    c.Ellipse(17, 15, 12, 6, v);
    c.Ellipse(17, 15, 4, 4, s);
    c.Put(16, 14, v);
}
void Hand(Canvas& c, int v, int s) {
    c.Rect(11, 14, 23, 24, v);
    for (int f = 0; f < 4; ++f) c.Rect(11 + 3 * f, 6 + (f % 2), 12 + 3 * f, 14, v);
    c.Rect(24, 12, 26, 19, v);
    c.Line(11, 24, 23, 24, s);
}
void Envelope(Canvas& c, int v, int s) {
    c.Rect(5, 8, 22, 20, v);
    c.Line(5, 8, 13, 15, s);
    c.Line(22, 8, 14, 15, s);
}
void NoteSheet(Canvas& c, int v, int s) {
    c.Rect(9, 4, 26, 23, v);
    for (int y = 8; y <= 20; y += 4) c.Line(11, y, 24, y, s);
}
void FlagIcon(Canvas& c, int v, int s) {
    c.Line(8, 5, 8, 23, s);
    c.Rect(9, 5, 20, 13, v);
}
void Question(Canvas& c, int v, int) {
    c.Ellipse(14, 10, 5, 5, v, 2);
    c.Rect(9, 10, 11, 12, R(9, 6));
    c.Rect(13, 14, 15, 17, v);
    c.Rect(13, 20, 15, 22, v);
}
void PauseBars(Canvas& c, int v, int) {
    c.Rect(8, 7, 11, 20, v);
    c.Rect(16, 7, 19, 20, v);
}
void Bubble(Canvas& c, int v, int s) {
    c.Ellipse(14, 12, 9, 6, v);
    c.Line(9, 17, 6, 22, v);
    c.Line(10, 17, 7, 22, v);
    for (int x = 10; x <= 18; x += 4) c.Put(x, 12, s);
}
void Book(Canvas& c, int v, int s) {
    c.Rect(6, 7, 21, 21, v);
    c.Line(13, 7, 13, 21, s);
    c.Line(14, 7, 14, 21, s);
}
void Disk(Canvas& c, int v, int s) {
    c.Rect(7, 6, 20, 21, v);
    c.Rect(10, 6, 17, 11, s);
    c.Rect(9, 15, 18, 21, R(9, 8));
}

// ---------------------------------------------------------------------------
// The panel's sheet and the title banner

Cel Strip(int w, int h, int inside) {
    Canvas c(w, h, inside);
    c.Bevel(0, 0, w - 1, h - 1, kStone + 1, kStone + 10);
    return ToCel(c, 0, 0);
}

Cel Banner() {
    Canvas c(240, 38, T);
    // A red cloth with a gold hem, hung from a rod across the top.
    c.Rect(0, 2, 239, 33, R(0, 5));
    for (int x = 0; x < 240; ++x)
        if ((x / 6) % 2) c.Put(x, 34, R(0, 5)), c.Put(x, 35, R(0, 4));
    c.Rect(0, 0, 239, 1, R(9, 6));
    c.Line(0, 4, 239, 4, R(2, 12));
    c.Line(0, 31, 239, 31, R(2, 12));
    c.Line(0, 5, 239, 5, R(2, 7));
    return ToCel(c, 0, 0);
}

Cel Mark() {
    Canvas c(6, 6, T);
    c.Line(2, 0, 5, 3, kYellow);
    c.Line(3, 0, 0, 3, kYellow);
    c.Line(0, 2, 3, 5, kYellow);
    c.Line(5, 2, 2, 5, kYellow);
    return ToCel(c, 0, 0);
}

// ---------------------------------------------------------------------------
// The mini-map

Cel Block(int colour) {
    Canvas c(2, 3, colour);
    return ToCel(c, 0, 0);
}

Cel MiniFrame() {
    Canvas c(24, 24, T);
    c.Frame(0, 0, 23, 23, kYellow);
    c.Put(0, 0, kWhite);
    c.Put(23, 0, kWhite);
    c.Put(0, 23, kWhite);
    c.Put(23, 23, kWhite);
    return ToCel(c, 10, 10);
}

Cel MiniMarker(int colour) {
    Canvas c(4, 5, T);
    c.Line(1, 0, 1, 4, colour);
    c.Line(2, 0, 2, 4, colour);
    c.Line(0, 2, 3, 2, colour);
    return ToCel(c, 1, 1);
}

// ---------------------------------------------------------------------------
// Map effects (20 x 38, the hot spot at the tile's centre (9, 18))

Cel Effect(const Canvas& c) { return ToCel(c, 9, 18); }

Cel Flames(int cel, int base, int tip, uint32 seed) {
    Canvas c(20, 38, T);
    Lcg g{seed + uint32(cel) * 17};
    for (int t = 0; t < 4; ++t) {
        const int cx = 4 + t * 4 + (g.Below(3) - 1);
        const int top = 10 + g.Below(10);
        for (int y = top; y < 34; ++y) {
            const int half = std::max(1, (y - top) / 5);
            for (int x = cx - half; x <= cx + half; ++x) {
                const int heat = (y - top) * 4 / std::max(1, 34 - top);
                c.Put(x, y, heat < 1 ? tip : heat < 2 ? base + 2 : heat < 3 ? base + 1 : base);
            }
        }
    }
    // Embers below.
    for (int x = 2; x < 18; x += 2) c.Put(x + (cel % 2), 35, base);
    return Effect(c);
}

Cel VioletFlames(int cel) {
    Canvas c(20, 38, T);
    Lcg g{305 + uint32(cel) * 29};
    for (int t = 0; t < 3; ++t) {
        const int cx = 5 + t * 5 + (g.Below(3) - 1);
        const int top = 8 + g.Below(10);
        for (int y = top; y < 34; ++y) {
            const int half = std::max(1, (y - top) / 4);
            for (int x = cx - half; x <= cx + half; ++x) c.Put(x, y, (y - top) < 4 ? kWhite : R(7, 14 - (y - top) / 4));
        }
    }
    return Effect(c);
}

Cel Eruption(int cel) {
    Canvas c(20, 38, T);
    // Cels 1..4 the lava rises and falls; 5 and 6 the smoke.
    if (cel < 4) {
        const int height = cel < 2 ? 8 + cel * 10 : 28 - (cel - 2) * 10;
        c.Rect(7, 34 - height, 12, 34, kFlame + 1);
        c.Rect(8, 34 - height, 11, 34 - height + 3, kFlame + 3);
        for (int i = 0; i < 4; ++i) c.Ellipse(4 + i * 4, 34 - height - 2 + (i % 2) * 3, 1, 1, kFlame + (i % 3));
    } else {
        for (int i = 0; i < 5; ++i) c.Ellipse(5 + i * 2, 20 - (cel - 4) * 6 - i * 2, 3, 2, 6 + i + (cel - 4) * 2);
    }
    return Effect(c);
}

Cel FlagCel(int cel) {
    Canvas c(20, 38, T);
    c.Line(3, 2, 3, 20, R(9, 4));
    c.Put(3, 1, kYellow);
    for (int x = 0; x < 12; ++x) {
        const int wave = (x + cel * 3) % 12 < 6 ? 0 : 1;
        for (int y = 0; y < 7; ++y) c.Put(4 + x, 3 + y + wave, kSide + 2 + (y < 2 ? 3 : y < 5 ? 1 : 0));
    }
    return Effect(c);
}

Cel Destination(int cel) {
    Canvas c(20, 38, T);
    c.Ellipse(9, 30, 8 - cel * 2, 4 - cel, R(3, 13), 1);
    c.Put(9, 30, R(3, 15));
    return Effect(c);
}

Cel AttackMark(int cel) {
    Canvas c(20, 38, T);
    const int r = 3 + cel;
    c.Line(9 - r, 18 - r, 9 + r, 18 + r, R(0, 12));
    c.Line(9 + r, 18 - r, 9 - r, 18 + r, R(0, 12));
    c.Line(10 - r, 18 - r, 10 + r, 18 + r, R(0, 9));
    return Effect(c);
}

// The fog-edge overlay of a mask (1 below, 2 right, 4 above, 8 left): a band
// along each fogged side, solid at the edge and thinning inward.
Cel FogEdge(int mask) {
    Canvas c(20, 38, T);
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 20; ++x) {
            int d = 99;
            if (mask & 8) d = std::min(d, x);
            if (mask & 2) d = std::min(d, 19 - x);
            if (mask & 4) d = std::min(d, y);
            if (mask & 1) d = std::min(d, 37 - y);
            const bool dark = d < 2 || (d < 4 && (x + y) % 2 == 0) || (d < 6 && (x + 2 * y) % 4 == 0);
            if (dark) c.Put(x, y, kBlack);
        }
    return Effect(c);
}

// ---------------------------------------------------------------------------
// The control panel

// Icons drawn round the middle of their button, whatever its size.
void ArrowIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    for (int i = 0; i < 8; ++i) c.Line(cx - 8 + i, cy - i, cx - 8 + i, cy + i, v);
    c.Rect(cx, cy - 3, cx + 8, cy + 3, v);
    c.Line(cx - 8, cy + 1, cx + 8, cy + 4, s);
}
void SwordIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    c.Line(cx - 8, cy + 8, cx + 8, cy - 8, v);
    c.Line(cx - 7, cy + 8, cx + 8, cy - 7, v);
    c.Line(cx - 8, cy + 2, cx - 2, cy + 8, s);
}
void ShieldIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    c.Rect(cx - 7, cy - 8, cx + 7, cy + 1, v);
    c.Ellipse(cx, cy + 2, 7, 6, v);
    c.Line(cx, cy - 7, cx, cy + 7, s);
}
void CrossIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    for (int d = -1; d <= 1; ++d) {
        c.Line(cx - 7 + d, cy - 7, cx + 7 + d, cy + 7, v);
        c.Line(cx + 7 + d, cy - 7, cx - 7 + d, cy + 7, v);
    }
    c.Put(cx, cy, s);
}
void StarIcon(Canvas& c, int v, int s) {
    const int cx = 14, cy = c.h / 2;
    c.Line(cx - 8, cy, cx + 8, cy, v);
    c.Line(cx, cy - 8, cx, cy + 8, v);
    c.Line(cx - 5, cy - 5, cx + 5, cy + 5, v);
    c.Line(cx + 5, cy - 5, cx - 5, cy + 5, v);
    c.Ellipse(cx, cy, 2, 2, s);
}
void SwirlIcon(Canvas& c, int v, int s) {
    const int cx = 14, cy = c.h / 2;
    c.Ellipse(cx, cy, 8, 8, v, 2);
    c.Ellipse(cx + 2, cy, 4, 4, v, 1);
    c.Put(cx + 2, cy, s);
}
void DropIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    c.Rect(cx - 2, 2, cx + 2, cy, v);
    for (int i = 0; i < 4; ++i) c.Line(cx - 4 + i, cy + i - 1, cx + 4 - i, cy + i - 1, v);
    c.Put(cx, cy + 3, s);
}
void CancelIcon(Canvas& c, int v, int s) {
    const int cx = c.w / 2, cy = c.h / 2;
    c.Ellipse(cx, cy, 9, 9, v, 2);
    c.Line(cx - 6, cy + 6, cx + 6, cy - 6, v);
    c.Put(cx, cy, s);
}
void EmptyIcon(Canvas& c, int v, int) { c.Frame(6, 6, c.w - 7, c.h - 7, v); }

// A building kind's choice (36 x 36): the building itself in the side's
// colours, up and disabled (greyed).
Cel BuildingChoice(int kind, bool disabled) {
    Canvas c(36, 36, kStone + (disabled ? 3 : 6));
    c.Bevel(0, 0, 35, 35, kStone + 11, kStone + 1);
    DrawBuilding(c, kind, 6, 2, 24, 32, disabled);
    return ToCel(c, 0, 0);
}

// The hit-point bar (72 x 11) in the side's colours, a lit top edge.
// Dark in the middle rows, where the light "%d HP" stands on it.
Cel HitBar() {
    Canvas c(72, 11, kSide + 0);
    c.Rect(0, 0, 71, 1, kSide + 6);
    c.Rect(0, 9, 71, 10, kSide + 3);
    for (int x = 8; x < 72; x += 8) c.Line(x, 2, x, 8, kSide + 2);
    return ToCel(c, 0, 0);
}

// Pips of a stat bar (6 x 8): 1 full, 2 and 3 lit, 4 beyond the base, 5
// missing from the base.
Cel Pip(int hue, int kind) {
    Canvas c(6, 8, T);
    switch (kind) {
        case 1: c.Rect(0, 0, 4, 7, R(hue, 12)), c.Rect(0, 0, 4, 1, R(hue, 15)); break;
        case 2: c.Rect(0, 0, 4, 7, R(hue, 14)); break;
        case 3: c.Rect(0, 0, 4, 7, R(hue, 15)); break;
        case 4: c.Rect(0, 0, 4, 7, R(hue, 12)), c.Frame(0, 0, 4, 7, kYellow); break;
        default: c.Frame(0, 0, 4, 7, R(hue, 6)); break;
    }
    return ToCel(c, 0, 0);
}

// The mana gauge (86 x 32): up, down, disabled; the bar of mana in rows
// 18..28, full (the panel clears what is missing from x 84 back to x 20).
// The count ("3 mana") is written from the face's left edge on row 19: a
// dark plate holds it there, as wide as the widest count, and the bar shows
// beyond it.
Cel ManaGauge(int state) {
    Canvas c(86, 32, kStone + (state == 1 ? 3 : 6));
    c.Bevel(0, 0, 85, 31, kStone + 11, kStone + 1);
    c.Rect(0, 17, 39, 30, state == 2 ? kStone + 2 : kBlack);
    const int full = state == 2 ? kStone + 4 : R(11, 12);
    c.Rect(40, 18, 84, 28, full);
    for (int x = 40; x <= 84; x += 11) c.Line(x, 18, x, 28, state == 2 ? kStone + 2 : R(11, 7));
    return ToCel(c, 0, 0);
}

// The progress of a transformation: 1 the sheet (112 x 30), 2..7 its steps
// (small gems; the last a crown).
Cel ProgressSheet() {
    Canvas c(112, 30, kStone + 2);
    c.Bevel(0, 0, 111, 29, kStone + 1, kStone + 9);
    for (int x : {23, 35, 48, 61, 75}) c.Frame(x, 8, x + 9, 19, kStone + 5);
    c.Frame(93, 3, 108, 25, kStone + 5);
    return ToCel(c, 0, 0);
}
Cel ProgressStep(int step) {
    if (step == 7) {
        Canvas c(16, 23, T);
        c.Rect(1, 8, 14, 21, kYellow);
        for (int x : {1, 7, 14}) c.Line(x, 1, x, 8, kYellow);
        return ToCel(c, 0, 0);
    }
    Canvas c(10, 12, T);
    c.Ellipse(4, 5, 4, 5, R(step + 1, 12));
    c.Put(3, 3, kWhite);
    return ToCel(c, 0, 0);
}

// The banner of a side (40 x 11): grey for sides 0 and 1, then the two
// player sides' colours.
// A banner in eight colours from first; the variant (a character's second
// banner) carries a second stripe.
Cel SideBanner(int first, bool variant = false) {
    Canvas c(40, 11, T);
    c.Rect(0, 0, 31, 10, first + 4);
    for (int i = 0; i < 6; ++i) c.Line(32, i, 32 + i, i, first + 4), c.Line(32, 10 - i, 32 + i, 10 - i, first + 4);
    c.Rect(0, 0, 1, 10, first + 1);
    c.Rect(3, 2, 28, 3, first + 7);
    if (variant) c.Rect(3, 7, 28, 8, first + 1);
    return ToCel(c, 0, 0);
}

// The plate a banner is shown on (the assessment's, under its cel 2 drawn 2
// pixels in): 44 x 15.
Cel BannerPlate() {
    Canvas c(44, 15, kStone + 2);
    c.Bevel(0, 0, 43, 14, kStone + 10, kStone);
    return ToCel(c, 0, 0);
}

// The portrait of a group of units (36 x 30): three heads in the side's
// colours; cel 2 dimmed.
Cel GroupPortrait(bool dim) {
    Canvas c(36, 30, kStone + (dim ? 3 : 6));
    c.Bevel(0, 0, 35, 29, kStone + 11, kStone + 1);
    for (int k = 0; k < 3; ++k) {
        const int cx = 9 + 9 * k, cy = 11 + (k == 1 ? -3 : 0);
        c.Ellipse(cx, cy, 4, 4, dim ? kStone + 4 : kSide + 5);
        c.Rect(cx - 4, cy + 5, cx + 4, cy + 12, dim ? kStone + 2 : kSide + 3);
    }
    return ToCel(c, 0, 0);
}

std::vector<Cel> ButtonCels(int w, int h, Icon icon) {
    return {ButtonCel(w, h, icon, 0), ButtonCel(w, h, icon, 1), ButtonCel(w, h, icon, 2)};
}
void NoIcon(Canvas&, int, int) {}
// A button whose up face carries a label (the panel writes it there: the
// skill, the transformation or the summons with its price, the drop): that
// face is left plain, so the text stands on its own; the down and disabled
// faces, shown without a label, keep the icon.
std::vector<Cel> LabelledButtonCels(int w, int h, Icon icon) {
    return {ButtonCel(w, h, &NoIcon, 0), ButtonCel(w, h, icon, 1), ButtonCel(w, h, icon, 2)};
}

void AddPanel(DataSet& set) {
    set.Add(Anim(105, LabelledButtonCels(70, 28, &CancelIcon)));
    set.Add(Anim(107, LabelledButtonCels(86, 26, &SwirlIcon)));
    set.Add(Anim(108, LabelledButtonCels(86, 32, &StarIcon)));
    set.Add(Anim(109, ButtonCels(34, 28, &ArrowIcon)));
    set.Add(Anim(110, ButtonCels(34, 28, &SwordIcon)));
    set.Add(Anim(111, ButtonCels(70, 30, &ShieldIcon)));
    set.Add(Anim(115, LabelledButtonCels(34, 14, &DropIcon)));
    set.Add(Anim(122, ButtonCels(28, 28, &CrossIcon)));
    set.Add(Anim(132, {HitBar()}));
    const int hues[3] = {0, 10, 3};
    for (int b = 0; b < 3; ++b)
        set.Add(Anim(uint32(133 + b), {Pip(hues[b], 1), Pip(hues[b], 2), Pip(hues[b], 3), Pip(hues[b], 4),
                                       Pip(hues[b], 5)}));
    set.Add(Anim(140, LabelledButtonCels(36, 30, &CancelIcon)));
    set.Add(Anim(142, {ManaGauge(0), ManaGauge(1), ManaGauge(2)}));
    std::vector<Cel> progress = {ProgressSheet()};
    for (int step = 2; step <= 7; ++step) progress.push_back(ProgressStep(step));
    set.Add(Anim(144, progress));
    const uint32 kinds[5] = {2700, 2702, 2708, 2716, 2718};
    for (int k = 0; k < 5; ++k) set.Add(Anim(kinds[k], {BuildingChoice(k + 1, false), BuildingChoice(k + 1, true)}));
    set.Add(Anim(2618, {GroupPortrait(false), GroupPortrait(true)}));
    set.Add(Anim(2724, {ButtonCel(36, 36, &EmptyIcon, 0), ButtonCel(36, 36, &EmptyIcon, 1)}));
    // Raw rows: the rooms that show a character draw cels 2 and 3 through
    // the remap table of the character's colour range.
    set.Add(Anim(9004, {SideBanner(kStone), SideBanner(kSide), SideBanner(kSide, true), BannerPlate()}, false));
}

// ---------------------------------------------------------------------------
// Texts

const TextGroup kSkillNames = {
    {100, "GATHER"},  {2, "PRAY"},     {3, "STORM"},   {4, "STEAL"},    {5, "HEAL"},    {6, "TRACK"},
    {7, "CONVERT"},   {8, "AVENGE"},   {11, "BUILD"},  {17, "SHRIEK"},  {19, "SONG"},   {21, "BLESS"},
    {31, "WAIL"},     {32, "FLAME"},
};

const TextGroup kStoryLines = {
    {1, "The Road of Ashmantle"}, {2, "The Fens of Sable"},   {3, "The Mason's Oath"},
    {4, "The Tower Unbroken"},    {5, "The Ember Crown"},     {6, "The Legend Campaign"},
    {8, "The Training Grounds"},  {9, "A Battle of Varnhold"},
};

const TextGroup kRegionTitles = {
    {1, "Ashmantle"},      {2, "Hollow Wood"},  {3, "Grey Marches"}, {4, "Sunken Fields"},
    {5, "Fen Gate"},       {6, "Salt Barrows"}, {7, "Old Quarry"},   {8, "Mason's Keep"},
    {9, "Burning Vale"},   {10, "Stone Locks"}, {11, "Tower Road"},  {12, "Ember Pass"},
    {13, "Cinder Hold"},   {14, "Crown of Ash"}, {15, "Last Portal"},
};

}  // namespace

void AddBattleScreen(DataSet& set) {
    set.Add(Anim(100, {ToCel(Background(), 0, 0)}));
    std::vector<Cel> research;
    for (int step = 1; step <= 6; ++step) research.push_back(ResearchStep(step));
    set.Add(Anim(98, research));
    // Its label (the research under way) is written on the down and the
    // disabled faces, which are left plain for it.
    set.Add(Anim(101, {ButtonCel(56, 18, &Flask, 0), ButtonCel(56, 18, &NoIcon, 1), ButtonCel(56, 18, &NoIcon, 2)}));
    set.Add(Anim(102, {ToCel(Canvas(64, 120, kBlack), 0, 0), MiniFrame(), Block(kSide + 5), Block(kSide4 + 5),
                       MiniMarker(kWhite), Block(13), MiniMarker(R(0, 12))},
                 false));
    set.Add(Button(104, 36, 30, &Eye));
    set.Add(Button(106, 36, 30, &Hand));
    set.Add(Button(112, 28, 28, &Envelope));
    // The name strip is light: the names and the mana count on it are written
    // in the dark green of the panel's texts.
    set.Add(Anim(116, {Strip(192, 13, kStone + 11), Strip(80, 14, kBlack), Strip(80, 50, kStone + 1), Mark(), Banner(),
                       Strip(76, 12, 2)}));
    set.Add(Button(118, 36, 28, &NoteSheet));
    set.Add(Button(124, 28, 28, &FlagIcon));
    set.Add(Button(125, 28, 28, &Question));
    set.Add(Button(126, 28, 28, &PauseBars));
    set.Add(Button(127, 28, 28, &Bubble));
    set.Add(Button(128, 28, 28, &Book));
    set.Add(Button(129, 28, 28, &Disk));

    std::vector<Cel> fire, fire2, eruption, flag, dest, attack;
    for (int i = 0; i < 4; ++i) {
        fire.push_back(Flames(i, kFlame, kFlame + 3, 304));
        fire2.push_back(VioletFlames(i));
        flag.push_back(FlagCel(i));
        dest.push_back(Destination(i));
        attack.push_back(AttackMark(i));
    }
    for (int i = 0; i < 6; ++i) eruption.push_back(Eruption(i));
    set.Add(Anim(304, fire));
    set.Add(Anim(305, fire2));
    set.Add(Anim(312, eruption));
    set.Add(Anim(322, flag));
    set.Add(Anim(8998, dest));
    set.Add(Anim(8999, attack));
    // The overlays in the order of their cels.
    set.Add(Anim(308, {FogEdge(8), FogEdge(4), FogEdge(9), FogEdge(13), FogEdge(14)}));
    set.Add(Anim(309, {FogEdge(2), FogEdge(1), FogEdge(3), FogEdge(12), FogEdge(6), FogEdge(7), FogEdge(11)}));
    AddPanel(set);
    AddTextGroup(set, 1110, kSkillNames);

    AddTextGroup(set, 1020, kStoryLines);
    AddTextGroup(set, 1040, kRegionTitles);
}

}  // namespace mkdata
