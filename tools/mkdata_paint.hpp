// A small painter for the data builder's pictures: an 8-bit canvas with
// rectangles, frames, ellipses and lines, and the builder's own random
// sequence (a linear congruential generator, the same on every run).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "TYPES.HPP"

namespace mkdata {

// The builder's palette: colour ramps of 16 levels, dark to light, from
// index 16 (hue 0) on; the stone ramp of the menus and the battle at 208
// (.. 219) and the side colours at 192.
constexpr int R(int hue, int level) { return 16 + 16 * hue + level; }
constexpr int kSide = 192;
constexpr int kStone = 208;

struct Lcg {
    uint32 s;
    uint32 Next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
    int Below(int n) { return int(Next() % uint32(n)); }
};

struct Canvas {
    int w, h;
    std::vector<uint8> px;
    Canvas(int width, int height, uint8 fill) : w(width), h(height), px(size_t(width) * height, fill) {}
    void Put(int x, int y, int v) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = uint8(v);
    }
    uint8 Get(int x, int y) const { return px[size_t(y) * w + x]; }
    void Rect(int x1, int y1, int x2, int y2, int v) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Put(x, y, v);
    }
    void Frame(int x1, int y1, int x2, int y2, int v) {
        for (int x = x1; x <= x2; ++x) {
            Put(x, y1, v);
            Put(x, y2, v);
        }
        for (int y = y1; y <= y2; ++y) {
            Put(x1, y, v);
            Put(x2, y, v);
        }
    }
    // An ellipse centred at (cx, cy) with radii rx, ry; ring only when thick > 0.
    void Ellipse(int cx, int cy, int rx, int ry, int v, int thick = 0) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int dx = x - cx, dy = y - cy;
                const int d = dx * dx * ry * ry + dy * dy * rx * rx;
                const int r2 = rx * rx * ry * ry;
                if (d > r2) continue;
                if (thick > 0) {
                    const int irx = std::max(rx - thick, 0), iry = std::max(ry - thick, 0);
                    if (irx > 0 && iry > 0 && dx * dx * iry * iry + dy * dy * irx * irx < irx * irx * iry * iry)
                        continue;
                }
                Put(x, y, v);
            }
    }
    // A frame lit from the top left: light on the top and left edges, dark
    // on the bottom and right ones (swap them for a sunken frame).
    void Bevel(int x1, int y1, int x2, int y2, int light, int dark) {
        for (int x = x1; x <= x2; ++x) {
            Put(x, y1, light);
            Put(x, y2, dark);
        }
        for (int y = y1; y <= y2; ++y) {
            Put(x1, y, light);
            Put(x2, y, dark);
        }
    }
    void Line(int x0, int y0, int x1, int y1, int v) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) Put(x0 + (x1 - x0) * i / std::max(n, 1), y0 + (y1 - y0) * i / std::max(n, 1), v);
    }
};

// A filled polygon through the points, row by row (even-odd).
inline void Polygon(Canvas& c, const std::vector<std::pair<int, int>>& pts, int v) {
    if (pts.size() < 3) return;
    int y0 = pts[0].second, y1 = y0;
    for (const auto& p : pts) y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    for (int y = std::max(y0, 0); y <= std::min(y1, c.h - 1); ++y) {
        std::vector<int> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto [ax, ay] = pts[i];
            const auto [bx, by] = pts[(i + 1) % pts.size()];
            if ((ay <= y && by > y) || (by <= y && ay > y)) xs.push_back(ax + (y - ay) * (bx - ax) / (by - ay));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) c.Rect(xs[i], y, xs[i + 1], y, v);
    }
}

}  // namespace mkdata
