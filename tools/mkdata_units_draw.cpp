// The figure painter of the unit pictures; see mkdata_units_draw.hpp.
#include "mkdata_units_draw.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace mkdata::figure {

namespace {

// sin of 0, 1/32, ... 8/32 of a turn, times 1024.
constexpr int32 kQuarter[9] = {0, 200, 392, 569, 724, 851, 946, 1004, 1024};

// Square root rounded down, found one binary digit at a time, with bit falling through the powers
// of four. For v = 10 it starts at 4, leaves r = 4 and a rest of 6, then takes 5 more and returns
// 3.
int64_t ISqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = 0, bit = int64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// Rounds toward minus infinity for a positive b: -1 over 32 gives -1 where plain division gives 0.
// Render needs this left of and above the hot spot.
int32 FloorDiv(int32 a, int32 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A part seen on screen: display coordinates (x 16ths) of both ends, their
// depth (larger is nearer) and radii.
struct Seen {
    int64_t ax, ay, ad, bx, by, bd, ra, rb;
};

struct Camera {
    int32 rx, ry, fx, fy;  // the figure's right and front in world x, y (x1024)
    bool topDown;
    int32 zoom;

    // Facing 0 gives front (0, 1024), down the screen, and right (-1024, 0), so a creature facing
    // the viewer has its right side at screen left.
    explicit Camera(const Paint& p) : topDown(p.topDown), zoom(p.zoom) {
        const int32 a = p.facing * 4;
        fx = Sin32(a);
        fy = Cos32(a);
        rx = -fy;
        ry = fx;
    }
    // World y grows toward the viewer. In the normal view ground depth is halved on screen while
    // height counts in full: at zoom 256, a point 160 in front at facing 0 lands 80 down with
    // depth 160.
    void Project(V3 v, int64_t* x, int64_t* y, int64_t* d) const {
        const int64_t wx = (int64_t(v.x) * rx + int64_t(v.y) * fx) / 1024;
        const int64_t wy = (int64_t(v.x) * ry + int64_t(v.y) * fy) / 1024;
        *x = wx * zoom / 256;
        if (topDown) {
            *y = (wy - v.z) * zoom / 256;
            *d = v.z;
        } else {
            *y = (wy / 2 - v.z) * zoom / 256;
            *d = wy + v.z / 2;
        }
    }
    Seen See(const Part& p) const {
        Seen s;
        Project(p.a, &s.ax, &s.ay, &s.ad);
        Project(p.b, &s.bx, &s.by, &s.bd);
        s.ra = int64_t(p.ra) * zoom / 256;
        s.rb = int64_t(p.rb) * zoom / 256;
        return s;
    }
};

// Holds each value 0..15 once, so skipping the cells below fade leaves out exactly that many of
// every 16 pixels.
constexpr uint8 kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// 262 is about the length of the light vector (100, 150, 190) in Render, so a surface turned
// straight to the light reaches 5 + 6 = 11 before bias.
int32 Level(const Ink& ink, int32 light) {
    const int32 level = ink.glow ? 12 : 5 + light * 6 / 262;
    return std::clamp(level + ink.bias, 0, 15);
}

// Needs a level of 0..15, which keeps the result inside the ramp: level 15 of 8 entries gives
// first + 7.
uint8 Colour(const Ink& ink, int32 level) { return uint8(ink.first + level * ink.count / 16); }

uint8 Shade(const Ink& ink, int32 light) { return Colour(ink, Level(ink, light)); }

}  // namespace

// The second remainder brings negative angles into 0..31: -3 becomes 29, which mirrors to
// -kQuarter[3] = -569.
int32 Sin32(int32 a) {
    a = ((a % 32) + 32) % 32;
    if (a <= 8) return kQuarter[a];
    if (a <= 16) return kQuarter[16 - a];
    if (a <= 24) return -kQuarter[a - 16];
    return -kQuarter[32 - a];
}

int32 Cos32(int32 a) { return Sin32(a + 8); }

// Shadows and discs stay flat on the ground; just the solid parts turn. At angle 8 a point
// straight above the origin swings to negative x, the creature's left.
void Tilt(Figure& f, int32 angle) {
    const int32 s = Sin32(angle), c = Cos32(angle);
    auto turn = [&](V3& v) {
        // Both results are worked out before either is stored, since z still needs the old x.
        const int32 x = int32((int64_t(v.x) * c - int64_t(v.z) * s) / 1024);
        const int32 z = int32((int64_t(v.x) * s + int64_t(v.z) * c) / 1024);
        v.x = x;
        v.z = z;
    };
    int32 lowest = INT32_MAX;
    for (Part& p : f.parts) {
        if (p.kind != 0) continue;
        turn(p.a);
        turn(p.b);
        // Radii shrink or grow evenly along a stick, so its lowest point is always at one of its
        // ends.
        lowest = std::min({lowest, p.a.z - p.ra, p.b.z - p.rb});
    }
    if (lowest == INT32_MAX) return;
    // Works both ways: a figure sunk into the ground is raised and one hanging above it is
    // lowered, until its lowest point is at 0.
    for (Part& p : f.parts)
        if (p.kind == 0) {
            p.a.z -= lowest;
            p.b.z -= lowest;
        }
}

void Scale(Figure& f, int32 percent) {
    auto s = [&](int32 v) { return v * percent / 100; };
    for (Part& p : f.parts) {
        p.a = {s(p.a.x), s(p.a.y), s(p.a.z)};
        p.b = {s(p.b.x), s(p.b.y), s(p.b.z)};
        p.ra = s(p.ra);
        p.rb = s(p.rb);
    }
}

// Shadows and discs move too, so a change in z also shifts the shadow on screen.
void Move(Figure& f, V3 by) {
    for (Part& p : f.parts) {
        p.a = p.a + by;
        p.b = p.b + by;
    }
}

// Radii are kept, so balls stay round and just their centres close up toward the ground.
void Squash(Figure& f, int32 percent) {
    for (Part& p : f.parts) {
        if (p.kind != 0) continue;
        p.a.z = p.a.z * percent / 100;
        p.b.z = p.b.z * percent / 100;
    }
}

// Works in passes: parts fill a depth buffer, where solid ones leave only ink and level; the edge
// pass then colours those pixels, the outline goes round the result, and cropping comes last.
Cel Render(const Figure& f, const Paint& p, uint16 w, uint16 h, int32 hx, int32 hy, bool crop) {
    Cel c = BlankCel(hx, hy, w, h, kClear);
    std::vector<int64_t> depth(size_t(w) * h, INT64_MIN);
    std::vector<uint8> shadow(size_t(w) * h, 0);
    // The ink and light level of every painted pixel, so that edges inside
    // the figure can be darkened afterwards.
    std::vector<const Ink*> inks(size_t(w) * h, nullptr);
    std::vector<int8> levels(size_t(w) * h, 0);
    const Camera cam(p);

    for (const Part& part : f.parts) {
        const Seen s = cam.See(part);
        const int64_t r = std::max(s.ra, s.rb);
        int64_t x0, x1, y0, y1;
        if (part.kind == 0) {
            x0 = std::min(s.ax, s.bx) - r;
            x1 = std::max(s.ax, s.bx) + r;
            y0 = std::min(s.ay, s.by) - r;
            y1 = std::max(s.ay, s.by) + r;
        } else {
            x0 = s.ax - s.ra;
            x1 = s.ax + s.ra;
            y0 = s.ay - s.rb;
            y1 = s.ay + s.rb;
        }
        // A screen pixel is 32 model units wide and 16 high. The box gets a pixel of margin and is
        // cut to the cel, so a part wholly outside runs no loop.
        const int32 px0 = std::max(0, hx + FloorDiv(int32(x0), 32) - 1);
        const int32 px1 = std::min(int32(w) - 1, hx + FloorDiv(int32(x1), 32) + 1);
        const int32 py0 = std::max(0, hy + FloorDiv(int32(y0), 16) - 1);
        const int32 py1 = std::min(int32(h) - 1, hy + FloorDiv(int32(y1), 16) + 1);
        // Must stay a reference: inks keeps pointers to it that the edge pass reads after this
        // loop, and a local copy would be gone by then.
        const Ink& ink = part.kind == 0 && p.override ? p.ink : part.ink;
        for (int32 py = py0; py <= py1; ++py)
            for (int32 px = px0; px <= px1; ++px) {
                // Tests the pixel's centre, hence the added half pixel in each direction.
                const int64_t X = int64_t(px - hx) * 32 + 16;
                const int64_t Y = int64_t(py - hy) * 16 + 8;
                const size_t at = size_t(py) * w + size_t(px);
                if (part.kind != 0) {
                    const int64_t dx = X - s.ax, dy = Y - s.ay;
                    const int64_t rx = std::max<int64_t>(1, s.ra), ry = std::max<int64_t>(1, s.rb);
                    if (dx * dx * ry * ry + dy * dy * rx * rx > rx * rx * ry * ry) continue;
                    // A shadow beats only an untouched pixel, so everything else covers it and
                    // overlapping shadows do not add up. For a disc, 2 * dy undoes the halved
                    // ground depth, and the last term sinks it two display units behind whatever
                    // stands on it.
                    const int64_t d = part.kind == 1 ? INT64_MIN + 1 : s.ad + 2 * dy - 2 * kUnit;
                    if (d <= depth[at]) continue;
                    depth[at] = d;
                    // Clears the ink of a solid part painted here earlier, or the edge pass would
                    // paint that part back over the disc.
                    inks[at] = nullptr;
                    if (part.kind == 1) {
                        shadow[at] = 1;
                        c.pixels[at] = ink.first;
                    } else {
                        shadow[at] = 0;
                        c.pixels[at] = Shade(ink, int32(-dy * 150 / std::max<int64_t>(1, ry)));
                    }
                    continue;
                }
                const int64_t abx = s.bx - s.ax, aby = s.by - s.ay;
                const int64_t len2 = abx * abx + aby * aby;
                int64_t t = 0;
                // The nearest point on the stick's axis, in 256ths from a to b. A ball, or a stick
                // seen exactly end on, has no length on screen and is painted from end a alone.
                if (len2 > 0) t = std::clamp<int64_t>(((X - s.ax) * abx + (Y - s.ay) * aby) * 256 / len2, 0, 256);
                const int64_t qx = s.ax + abx * t / 256, qy = s.ay + aby * t / 256;
                const int64_t rr = s.ra + (s.rb - s.ra) * t / 256;
                // A stick may taper to nothing; this also keeps the divisions by rr below from
                // dividing by zero.
                if (rr <= 0) continue;
                const int64_t ex = X - qx, ey = Y - qy;
                const int64_t d2 = ex * ex + ey * ey;
                if (d2 > rr * rr) continue;
                const int64_t nx = ex * 256 / rr, ny = ey * 256 / rr;
                const int64_t nz = ISqrt(std::max<int64_t>(0, 65536 - nx * nx - ny * ny));
                const int64_t d = s.ad + (s.bd - s.ad) * t / 256 + nz * rr / 256;
                if (d <= depth[at]) continue;
                // Depends on the pixel's place alone, so every solid part misses the same pixels
                // and the holes go through the whole figure. Depth is left unwritten, so a disc or
                // shadow can show there.
                if (p.fade && kBayer[py & 3][px & 3] < p.fade) continue;
                depth[at] = d;
                shadow[at] = 0;
                // Light comes from the upper left and the viewer's side. A surface facing the
                // viewer (nz = 256) gets 190, which is level 9 without bias.
                const int32 light = int32((nx * -100 + ny * -150 + nz * 190) / 256);
                inks[at] = &ink;
                levels[at] = int8(Level(ink, light));
            }
    }

    // Edges inside the figure: a pixel with a much nearer neighbour lies
    // behind an edge and is painted darker.
    constexpr int64_t kStep = 3 * kUnit;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + size_t(x);
            if (!inks[at]) continue;
            int32 level = levels[at];
            // The first two and last two entries may point outside the cel, even wrapping below
            // zero; inside must be asked before any is used.
            const size_t around[4] = {at - 1, at + 1, at - w, at + w};
            const bool inside[4] = {x > 0, x + 1 < w, y > 0, y + 1 < h};
            for (int k = 0; k < 4; ++k)
                if (inside[k] && inks[around[k]] && depth[around[k]] - depth[at] > kStep) {
                    // Darkens once, however many neighbours are nearer: level 6 becomes 2, level 3
                    // becomes 0.
                    level = std::max(0, level - 4);
                    break;
                }
            c.pixels[at] = Colour(*inks[at], level);
        }

    if (p.outline) {
        std::vector<uint8> solid(size_t(w) * h, 0);
        // Taken before any outline is drawn, so that the outline does not grow from its own
        // pixels. Shadows get no outline, though it may cover them; discs do get one.
        for (size_t i = 0; i < solid.size(); ++i) solid[i] = c.pixels[i] != kClear && !shadow[i];
        for (int32 y = 0; y < h; ++y)
            for (int32 x = 0; x < w; ++x) {
                const size_t at = size_t(y) * w + size_t(x);
                if (solid[at]) continue;
                const bool edge = (x > 0 && solid[at - 1]) || (x + 1 < w && solid[at + 1]) ||
                                  (y > 0 && solid[at - w]) || (y + 1 < h && solid[at + w]);
                if (edge) c.pixels[at] = 0;
            }
    }

    if (!crop) return c;
    int32 left = w, top = h, right = -1, bottom = -1;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
            if (c.pixels[size_t(y) * w + size_t(x)] != kClear) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return BlankCel(hx, hy, 1, 1, kClear);
    // The hot spot keeps its place in the picture: with hx = 32 and left = 20 it becomes 12. It
    // may fall outside the cropped cel.
    Cel out = BlankCel(hx - left, hy - top, uint16(right - left + 1), uint16(bottom - top + 1), kClear);
    for (int32 y = top; y <= bottom; ++y)
        for (int32 x = left; x <= right; ++x)
            out.pixels[size_t(y - top) * out.width + size_t(x - left)] = c.pixels[size_t(y) * w + size_t(x)];
    return out;
}

// Counts solid parts only, without shadows, discs or the outline's extra pixel. Results are
// rounded toward zero, and a figure with no solid part gives four zeros.
void Extent(const Figure& f, const Paint& p, int32* left, int32* top, int32* right, int32* bottom) {
    const Camera cam(p);
    int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
    for (const Part& part : f.parts) {
        if (part.kind != 0) continue;
        const Seen s = cam.See(part);
        const int64_t rad = std::max(s.ra, s.rb);
        l = std::min({l, s.ax - rad, s.bx - rad});
        r = std::max({r, s.ax + rad, s.bx + rad});
        t = std::min({t, s.ay - rad, s.by - rad});
        b = std::max({b, s.ay + rad, s.by + rad});
    }
    if (l == INT64_MAX) l = t = r = b = 0;
    *left = int32(l / kUnit);
    *top = int32(t / kUnit);
    *right = int32(r / kUnit);
    *bottom = int32(b / kUnit);
}

// ---------------------------------------------------------------------------
// Plain drawing

void FillEllipse(Cel& c, int32 cx, int32 cy, int32 rx, int32 ry, uint8 v) {
    rx = std::max(rx, 1);
    ry = std::max(ry, 1);
    for (int32 y = cy - ry; y <= cy + ry; ++y)
        for (int32 x = cx - rx; x <= cx + rx; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            // The ellipse equation multiplied out, so that no division rounds the rim; dx and dy
            // are 64-bit to hold the products.
            if (dx * dx * ry * ry + dy * dy * rx * rx <= int64_t(rx) * rx * ry * ry) PutPixel(c, x, y, v);
        }
}

void RingEllipse(Cel& c, int32 cx, int32 cy, int32 rx, int32 ry, int32 thickness, uint8 v) {
    rx = std::max(rx, 1);
    ry = std::max(ry, 1);
    const int32 irx = std::max(rx - thickness, 0), iry = std::max(ry - thickness, 0);
    for (int32 y = cy - ry; y <= cy + ry; ++y)
        for (int32 x = cx - rx; x <= cx + rx; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            const bool outside = dx * dx * ry * ry + dy * dy * rx * rx > int64_t(rx) * rx * ry * ry;
            // Once the thickness uses up either radius there is no hole and the ellipse is filled.
            // The strict comparison paints the inner rim too: radius 5 with thickness 2 paints
            // distances 3, 4 and 5 along an axis.
            const bool inner = irx > 0 && iry > 0 &&
                               dx * dx * iry * iry + dy * dy * irx * irx < int64_t(irx) * irx * iry * iry;
            if (!outside && !inner) PutPixel(c, x, y, v);
        }
}

void Line(Cel& c, int32 x0, int32 y0, int32 x1, int32 y1, uint8 v) {
    const int32 dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32 err = dx + dy;
    for (;;) {
        PutPixel(c, x0, y0, v);
        if (x0 == x1 && y0 == y1) break;
        // Fixed before both tests, so one round can step in x and y together. From (0, 0) to (3,
        // 1) the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
        const int32 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The upright arms take 2n pixels against n sideways, because a pixel is twice as wide as high;
// the arms then look equally long.
void Twinkle(Cel& c, int32 x, int32 y, int32 n, uint8 centre, uint8 arms) {
    for (int32 i = 1; i <= n; ++i) {
        PutPixel(c, x - i, y, arms);
        PutPixel(c, x + i, y, arms);
        PutPixel(c, x, y - 2 * i, arms);
        PutPixel(c, x, y + 2 * i, arms);
        PutPixel(c, x, y - 2 * i + 1, arms);
        PutPixel(c, x, y + 2 * i - 1, arms);
    }
    PutPixel(c, x, y, centre);
}

}  // namespace mkdata::figure
