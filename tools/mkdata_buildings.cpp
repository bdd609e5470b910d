// The five building kinds' pictures (see mkdata_buildings.hpp).
#include "mkdata_buildings.hpp"

#include <utility>
#include <vector>

namespace mkdata {

namespace {

constexpr int kBlack = 0;
constexpr int kWhite = 255;
constexpr int kGold = 253;
constexpr int kGrid = 40;  // the drawing's units across and down

// A colour in the stone greys of about its lightness.
int Greyed(int v) {
    if (v < 16) return kStone + v * 11 / 15;
    if (v < 192) return kStone + (v - 16) % 16 * 11 / 15;
    if (v < 200) return kStone + 2 + (v - 192);
    if (v < 208) return kStone + 2 + (v - 200);
    if (v < 220) return v;
    if (v < 247) return kStone + 3 + (v - 220) / 4;
    return kStone + 10;
}

// Draws on the grid of 40 x 40 units laid over the rectangle.
struct Pen {
    Canvas& c;
    int x, y, w, h;
    bool greyed;
    int X(int u) const { return x + u * w / kGrid; }
    int Y(int v) const { return y + v * h / kGrid; }
    int Col(int v) const { return greyed ? Greyed(v) : v; }
    // Units u1..u2 and v1..v2, each taking its share of pixels (at least one).
    void Rect(int u1, int v1, int u2, int v2, int v) const {
        c.Rect(X(u1), Y(v1), std::max(X(u2 + 1) - 1, X(u1)), std::max(Y(v2 + 1) - 1, Y(v1)), Col(v));
    }
    void Poly(const std::vector<std::pair<int, int>>& pts, int v) const {
        std::vector<std::pair<int, int>> px;
        px.reserve(pts.size());
        for (const auto& [u, vv] : pts) px.push_back({X(u), Y(vv)});
        Polygon(c, px, Col(v));
    }
    void Ellipse(int cu, int cv, int ru, int rv, int v) const {
        c.Ellipse(X(cu), Y(cv), std::max(ru * w / kGrid, 1), std::max(rv * h / kGrid, 1), Col(v));
    }
    void Line(int u0, int v0, int u1, int v1, int v) const { c.Line(X(u0), Y(v0), X(u1), Y(v1), Col(v)); }
};

void Tree(const Pen& p, int u) {
    p.Rect(u - 1, 24, u + 1, 39, R(9, 4));
    p.Ellipse(u, 17, 4, 10, R(4, 7));
    p.Ellipse(u - 1, 14, 2, 5, R(4, 11));
}

void Lodge(const Pen& p) {
    Tree(p, 3);
    Tree(p, 36);
    // Walls of logs, a course every three units.
    for (int v = 24; v < 40; v += 3) {
        p.Rect(8, v, 31, v + 2, (v / 3) % 2 ? R(9, 8) : R(9, 10));
        p.Rect(8, v + 2, 31, v + 2, R(9, 4));
    }
    p.Rect(7, 24, 8, 39, R(9, 5));
    p.Rect(31, 24, 32, 39, R(9, 5));
    // A steep roof of leaves.
    p.Poly({{20, 2}, {4, 26}, {36, 26}}, R(3, 6));
    p.Poly({{20, 7}, {10, 22}, {30, 22}}, R(3, 9));
    for (int v = 10; v < 25; v += 5) p.Line(20 - (v - 2) * 2 / 3, v, 20 + (v - 2) * 2 / 3, v, R(4, 5));
    // Antlers over the door, and the door in the owner's colours.
    p.Line(20, 19, 16, 14, R(9, 13));
    p.Line(20, 19, 24, 14, R(9, 13));
    p.Rect(16, 29, 23, 39, R(9, 3));
    p.Rect(17, 30, 22, 39, kSide + 4);
}

void Barracks(const Pen& p) {
    // The walls of grey blocks, with battlements.
    p.Rect(3, 13, 36, 39, kStone + 6);
    for (int v = 13; v < 40; v += 4) p.Rect(3, v, 36, v, kStone + 3);
    for (int v = 13; v < 40; v += 8)
        for (int u = 3; u < 37; u += 6) p.Rect(u, v, u, v + 3, kStone + 3), p.Rect(u + 3, v + 4, u + 3, v + 7, kStone + 3);
    for (int u = 3; u < 37; u += 7) p.Rect(u, 8, u + 3, 12, kStone + 7);
    p.Rect(3, 13, 36, 13, kStone + 9);
    // The gate.
    p.Rect(14, 27, 25, 39, kStone + 2);
    p.Ellipse(19, 27, 6, 3, kStone + 2);
    p.Rect(15, 27, 24, 39, R(9, 4));
    for (int u = 17; u < 24; u += 3) p.Rect(u, 26, u, 39, R(9, 2));
    // A shield in the owner's colours with two crossed swords.
    p.Ellipse(19, 19, 5, 4, kSide + 5);
    p.Line(14, 14, 25, 24, kWhite);
    p.Line(25, 14, 14, 24, kWhite);
    p.Rect(13, 14, 15, 14, kGold);
    p.Rect(24, 14, 26, 14, kGold);
    // The banner on its pole.
    p.Rect(31, 0, 31, 9, R(9, 3));
    p.Rect(32, 1, 38, 5, kSide + 6);
    p.Rect(32, 4, 38, 5, kSide + 3);
}

void Crypt(const Pen& p) {
    // Gravestones on either side.
    for (int u : {3, 36}) {
        p.Rect(u - 2, 31, u + 2, 39, 9);
        p.Ellipse(u, 31, 2, 2, 9);
        p.Rect(u, 31, u, 36, 5);
        p.Rect(u - 1, 33, u + 1, 33, 5);
    }
    // The tomb of dark stone on its step, under a pointed gable.
    p.Rect(7, 36, 32, 39, kStone + 2);
    p.Rect(9, 17, 30, 35, R(7, 4));
    p.Rect(9, 17, 10, 35, R(7, 6));
    p.Rect(29, 17, 30, 35, R(7, 2));
    p.Poly({{19, 4}, {6, 18}, {33, 18}}, R(7, 2));
    p.Poly({{19, 7}, {10, 16}, {29, 16}}, R(7, 5));
    // A cross on the gable's point; a skull in it.
    p.Rect(19, 0, 20, 7, 13);
    p.Rect(17, 2, 22, 3, 13);
    p.Ellipse(19, 12, 3, 2, 14);
    p.Rect(18, 12, 18, 12, kBlack);
    p.Rect(21, 12, 21, 12, kBlack);
    // The black door in a frame of the owner's colours.
    p.Rect(14, 24, 25, 35, kSide + 4);
    p.Ellipse(19, 24, 6, 4, kSide + 4);
    p.Rect(16, 25, 23, 35, kBlack);
    p.Ellipse(19, 25, 4, 3, kBlack);
}

void Runestone(const Pen& p) {
    // The dais.
    p.Ellipse(19, 37, 18, 3, kStone + 3);
    p.Ellipse(19, 36, 15, 2, kStone + 7);
    // Two small stones beside the great one.
    p.Poly({{2, 37}, {3, 27}, {7, 25}, {9, 37}}, kStone + 5);
    p.Poly({{30, 37}, {32, 25}, {36, 27}, {37, 37}}, kStone + 4);
    // The standing stone, lit on its left.
    p.Poly({{12, 37}, {11, 12}, {15, 2}, {24, 1}, {28, 12}, {27, 37}}, kStone + 6);
    p.Poly({{20, 37}, {21, 2}, {24, 1}, {28, 12}, {27, 37}}, kStone + 4);
    p.Poly({{12, 37}, {11, 12}, {15, 2}, {14, 12}, {15, 37}}, kStone + 9);
    // Three runes, glowing.
    const int glow = R(5, 15);
    p.Line(19, 5, 19, 13, glow);
    p.Line(19, 7, 23, 4, glow);
    p.Line(19, 10, 23, 7, glow);
    p.Line(17, 16, 17, 24, glow);
    p.Line(17, 16, 22, 20, glow);
    p.Line(22, 20, 17, 24, glow);
    p.Line(20, 27, 20, 33, glow);
    p.Line(17, 27, 23, 33, glow);
    p.Line(23, 27, 17, 33, glow);
    // A garland in the owner's colours round its foot.
    p.Rect(12, 34, 27, 35, kSide + 5);
    p.Rect(14, 34, 15, 35, kSide + 2);
    p.Rect(23, 34, 24, 35, kSide + 2);
}

void Temple(const Pen& p) {
    // The steps.
    p.Rect(1, 36, 38, 39, kStone + 7);
    p.Rect(3, 33, 36, 35, kStone + 9);
    // The dark hall behind five white columns.
    p.Rect(4, 20, 35, 32, kStone + 2);
    for (int u = 4; u < 36; u += 7) {
        p.Rect(u, 21, u + 3, 32, kWhite);
        p.Rect(u + 3, 21, u + 3, 32, kStone + 8);
        p.Rect(u - 1, 31, u + 4, 32, kStone + 10);
    }
    // The frieze in the owner's colours, the pediment with a golden sun.
    p.Rect(2, 17, 37, 20, kSide + 5);
    p.Rect(2, 20, 37, 20, kSide + 2);
    p.Poly({{19, 3}, {1, 17}, {38, 17}}, kStone + 11);
    p.Poly({{19, 6}, {7, 15}, {32, 15}}, kStone + 9);
    p.Ellipse(19, 11, 3, 2, kGold);
    for (int u : {14, 24}) p.Line(19, 11, u, 11, kGold);
    p.Rect(19, 0, 20, 3, kGold);
}

}  // namespace

void DrawBuilding(Canvas& c, int kind, int x, int y, int w, int h, bool greyed) {
    const Pen p{c, x, y, w, h, greyed};
    switch (kind) {
        case 1: Lodge(p); break;
        case 2: Barracks(p); break;
        case 3: Crypt(p); break;
        case 4: Runestone(p); break;
        default: Temple(p); break;
    }
}

}  // namespace mkdata
