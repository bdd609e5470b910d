// A small figure painter for the unit pictures: creatures are put together
// from balls and tapered sticks in three dimensions, turned to a facing,
// projected the way the battle map is seen (from the south, from above) and
// painted with light from the upper left, each part in a ramp of the game
// palette, the side colours 192..199 among them, with a dark outline.
//
// Model space: x the creature's right, y its front, z up, the ground under
// its feet at the origin; lengths in display units (a screen pixel is two
// display units wide and one high) times 16. All arithmetic is integer, so
// every host paints the same bytes.
#pragma once

#include <vector>

#include "mkdata.hpp"

namespace mkdata::figure {

constexpr int32 kUnit = 16;  // one display unit

struct V3 {
    int32 x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Display units (and tenths, for the second form) to model coordinates.
inline V3 U(int32 x, int32 y, int32 z) { return {x * kUnit, y * kUnit, z * kUnit}; }
inline int32 Tenths(int32 t) { return t * kUnit / 10; }

// Angles in 32nds of a turn; sine and cosine times 1024.
int32 Sin32(int32 a);
int32 Cos32(int32 a);

// A ramp of the game palette: level 0..15 of a part's light picks entry
// first + level x count / 16. A glowing ink ignores the light.
struct Ink {
    uint8 first = 0;
    uint8 count = 1;
    int8 bias = 0;
    bool glow = false;
};
// The eleven hue ramps of palette 1 (16 entries each from 16).
enum Hue { kRed, kOrange, kYellow, kLime, kGreen, kTeal, kBlue, kPurple, kMagenta, kBrown, kOlive };
inline Ink Ramp(Hue h, int8 bias = 0) { return {uint8(16 + 16 * h), 16, bias, false}; }
inline Ink Greys(int8 bias = 0) { return {0, 16, bias, false}; }
inline Ink Side(int8 bias = 0) { return {192, 8, bias, false}; }
inline Ink Earth(int8 bias = 0) { return {200, 16, bias, false}; }
inline Ink Grass(int8 bias = 0) { return {216, 16, bias, false}; }
inline Ink Water(int8 bias = 0) { return {232, 16, bias, false}; }
inline Ink Fire(int8 bias = 0) { return {248, 5, bias, true}; }
inline Ink Glow(Ink i) {
    i.glow = true;
    return i;
}
inline Ink Solid(uint8 index) { return {index, 1, 0, true}; }

struct Part {
    V3 a, b;
    int32 ra = 0, rb = 0;
    Ink ink;
    uint8 kind = 0;  // 0 solid, 1 ground shadow, 2 ground disc (painted ink)
};

struct Figure {
    std::vector<Part> parts;
    void Ball(V3 c, int32 r, Ink ink) { parts.push_back({c, c, r, r, ink, 0}); }
    void Stick(V3 a, V3 b, int32 ra, int32 rb, Ink ink) { parts.push_back({a, b, ra, rb, ink, 0}); }
    // A flat ellipse on the ground (radii across and along the view).
    void Shadow(int32 rx, int32 ry) { parts.push_back({{}, {}, rx, ry, Solid(2), 1}); }
    void Disc(V3 c, int32 rx, int32 ry, Ink ink) { parts.push_back({c, c, rx, ry, ink, 2}); }
    void Append(const Figure& f) { parts.insert(parts.end(), f.parts.begin(), f.parts.end()); }
};

// Whole-figure changes: turning about the y axis (a fall to the side) and
// lifting it back onto the ground; scaling about the origin; moving.
void Tilt(Figure& f, int32 angle);
void Scale(Figure& f, int32 percent);
void Move(Figure& f, V3 by);
void Squash(Figure& f, int32 percent);  // heights only

struct Paint {
    int32 facing = 0;          // 0 south .. 4 north; 5..7 the mirrored side
    bool topDown = false;      // seen from straight above (projectiles)
    bool override = false;     // every solid part in one ink (stone, flash)
    Ink ink;                   // that ink
    int32 zoom = 256;          // 256 = 1
    int32 fade = 0;            // 0..15: that many of 16 pixels left out
    bool outline = true;
};

// Paints the figure into a cel of w x h whose hot spot (hx, hy) is the
// ground point under the figure. crop: cut the cel to what was painted (the
// hot spot moves with it; nothing painted gives a 1 x 1 transparent cel).
Cel Render(const Figure& f, const Paint& p, uint16 w, uint16 h, int32 hx, int32 hy, bool crop);
// The painted extent of the figure in display units around the hot spot:
// left, top, right, bottom.
void Extent(const Figure& f, const Paint& p, int32* left, int32* top, int32* right, int32* bottom);

// ---------------------------------------------------------------------------
// Plain drawing on cels (effects and pictures that are no figures).

constexpr uint8 kClear = 254;
// Filled ellipse with centre (cx, cy) and radii in screen pixels.
void FillEllipse(Cel& c, int32 cx, int32 cy, int32 rx, int32 ry, uint8 v);
void RingEllipse(Cel& c, int32 cx, int32 cy, int32 rx, int32 ry, int32 thickness, uint8 v);
void Line(Cel& c, int32 x0, int32 y0, int32 x1, int32 y1, uint8 v);
// A four-pointed twinkle of arm length n.
void Twinkle(Cel& c, int32 x, int32 y, int32 n, uint8 centre, uint8 arms);
// The builder's noise: the same numbers on every run.
struct Noise {
    uint32 s;
    uint32 Next(uint32 n) {
        s = s * 1103515245u + 12345u;
        return n ? ((s >> 16) & 0x7FFF) % n : 0;
    }
};

}  // namespace mkdata::figure
