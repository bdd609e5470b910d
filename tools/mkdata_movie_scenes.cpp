// The sample cinematics' words and scenes.
#include "mkdata_movie_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"
#include "mkdata_smacker.hpp"

namespace {

using mkdata::Canvas;
using mkdata::Lcg;
using mkdata::Polygon;

// ---------------------------------------------------------------------------
// The story

constexpr int kLines = 5;

// The cinematics of a story line: its first (before the hero choice), then
// on each path the one before each of its three battles and the one at its
// end.
struct LineCinematics {
    uint32 first;
    uint32 path[2][4];
};
constexpr LineCinematics kLineCinematics[kLines] = {
    {3502, {{3520, 3525, 3530, 3540}, {3545, 3550, 3555, 3564}}},
    {3575, {{3590, 3594, 3598, 3605}, {3610, 3614, 3618, 3625}}},
    {3635, {{3645, 3650, 3655, 3662}, {3666, 3670, 3674, 3680}}},
    {3687, {{3696, 3700, 3705, 3712}, {3716, 3720, 3725, 3735}}},
    {3745, {{3755, 3760, 3765, 3775}, {3780, 3785, 3790, 3800}}},
};

struct LineStory {
    const char* name;     // the story line's name
    const char* opening;  // what its first cinematic tells
    const char* goal;     // what its first battle is for
    const char* endTitle;
    const char* ending;
};
const LineStory kLineStories[kLines] = {
    {"The Road of Ashmantle", "The north gathers at Ashmantle Ford.", "The north must not cross the ford.",
     "The Ford Holds", "The north is driven back, and the ford is held."},
    {"The Fens of Sable", "The water rises over the fens of Sable.", "Lead the people of the fens to dry land.",
     "Out of the Fens", "The people of the fens walk out onto dry land."},
    {"The Mason's Oath", "The masons swore to raise their keep again.", "Keep the masons' oath, stone by stone.",
     "The Oath Is Kept", "The oath is kept: Mason's Keep stands again."},
    {"The Tower Unbroken", "Enemies close in on the last tower of the road.", "Save the keep before its tower falls.",
     "The Tower Stands", "The tower stands unbroken above the road."},
    {"The Ember Crown", "A tyrant crowned in fire rules from Cinder Hold.", "Break the ember crown and its bearer.",
     "The Crown Is Broken", "The ember crown is broken, and its bearer has fallen."},
};

// Where a cinematic stands in a story line.
struct Place {
    int line = 0;   // 1 to 5; 0 not a story line's
    int path = 0;   // 1 or 2; 0 the line's first cinematic
    int level = 0;  // 0 to 2 before a battle, 3 at the end
};

Place PlaceOf(uint32 number) {
    for (int l = 0; l < kLines; ++l) {
        if (kLineCinematics[l].first == number) return {l + 1, 0, 0};
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 4; ++k)
                if (kLineCinematics[l].path[p][k] == number) return {l + 1, p + 1, k};
    }
    return {};
}

// The region of the battle at a level of a path (the same three regions in
// opposite order on the second path).
int RegionAt(const Place& p, int level) {
    const int base = (p.line - 1) * 3;
    return p.path == 1 ? base + level : base + 2 - level;
}

std::string Region(int region) { return mkdata::RegionNameText(region); }

}  // namespace

MkCineWords MkCinematicWords(uint32 number) {
    switch (number) {
        case 15: return {"", "Varnhold", {"Long ago the portals opened over Varnhold."}};
        case 20:
            return {"",
                    "The Acolytes",
                    {"Acolytes answered the call of the mana.",
                     "They raised their towers where the fog lay thickest."}};
        case 30: return {"", "The Gathering", {"Now the sides gather, and Varnhold waits."}};
        case 35: return {"", "Another Road", {"Beyond the walls another road begins."}};
        case 3805:
            return {"The Legend Campaign", "A New Hero",
                    {"A new hero rises to walk the roads of Varnhold. Make your legend."}};
        case 3815:
            return {"The Legend Campaign", "The Last Portal",
                    {"Fifteen regions are won. Break the last portal and end the war of legends."}};
        default: break;
    }
    const Place p = PlaceOf(number);
    if (!p.line) return {"", "Varnhold", {"The road goes on."}};
    const LineStory& s = kLineStories[p.line - 1];
    if (p.path == 0) return {"A new story begins", s.name, {std::string(s.opening) + " Choose the hero who leads you."}};
    if (p.level == 3)
        return {s.name, s.endTitle, {Region(RegionAt(p, 2)) + " is won. " + s.ending}};
    const std::string ahead = Region(RegionAt(p, p.level));
    if (p.level == 0) return {s.name, ahead, {"The army sets out for " + ahead + ". " + s.goal}};
    const std::string won = Region(RegionAt(p, p.level - 1)) + " is won. ";
    if (p.level == 1) return {s.name, ahead, {won + "The road leads on to " + ahead + "."}};
    return {s.name, ahead, {won + "One battle remains: " + ahead + "."}};
}

namespace {

// ---------------------------------------------------------------------------
// Colours

constexpr uint8 kSky = 1, kFar = 25, kGround = 41, kStone = 57, kWood = 73, kLeaf = 89, kWater = 105,
                kFire = 121, kGlow = 137, kBlue = 153, kRed = 161, kSkin = 169, kGold = 177, kFog = 185,
                kCycle = 200, kPlaque = 240, kTitleShadow = 250, kTitle = 252, kCaption = 253, kLetters = 255;
constexpr int kSkyShades = 24, kRamp = 16, kShort = 8;

struct Rgb {
    int r, g, b;
};
Rgb Mix(Rgb a, Rgb b, int k, int n) {
    return {a.r + (b.r - a.r) * k / n, a.g + (b.g - a.g) * k / n, a.b + (b.b - a.b) * k / n};
}

// What a scene's ramps run between, and what its turning range shows.
enum class Cycle { None, Portal, Fire, Water };
struct Look {
    Rgb skyTop, skyLow;
    Rgb farDark, farLight;
    Rgb groundDark, groundLight;
    Rgb waterDark = {10, 30, 70}, waterLight = {120, 170, 220};
    Rgb leafDark = {10, 40, 15}, leafLight = {90, 160, 60};
    Cycle cycle = Cycle::None;
};

const Look kDusk = {{20, 24, 70}, {235, 140, 80}, {40, 40, 80}, {110, 90, 120}, {25, 45, 20}, {95, 130, 55}};
const Look kDay = {{60, 110, 200}, {190, 215, 240}, {60, 90, 120}, {140, 170, 190}, {30, 70, 25}, {110, 170, 60}};
const Look kNight = {{4, 6, 20}, {40, 50, 110}, {10, 12, 30}, {40, 45, 80}, {10, 20, 15}, {40, 60, 40}};
const Look kGrey = {{90, 95, 105}, {190, 190, 185}, {70, 75, 80}, {130, 135, 135}, {45, 55, 45}, {120, 125, 105}};
const Look kEmber = {{30, 5, 5}, {230, 100, 30}, {35, 15, 15}, {100, 45, 35}, {25, 15, 12}, {95, 60, 45}};
const Look kDawn = {{40, 50, 110}, {250, 190, 120}, {50, 50, 90}, {150, 120, 140}, {30, 55, 30}, {120, 150, 70}};
const Look kPale = {{110, 150, 200}, {235, 230, 215}, {120, 130, 150}, {200, 200, 200}, {150, 145, 130}, {235, 230, 215}};
const Look kFen = {{70, 90, 100}, {180, 195, 180}, {60, 75, 70}, {120, 140, 125}, {35, 50, 30}, {100, 120, 70}};

std::array<uint8, 768> MakePalette(const Look& look, int f) {
    std::array<uint8, 768> p{};
    auto set = [&](int i, Rgb c) {
        p[size_t(i) * 3] = uint8(std::clamp(c.r, 0, 255));
        p[size_t(i) * 3 + 1] = uint8(std::clamp(c.g, 0, 255));
        p[size_t(i) * 3 + 2] = uint8(std::clamp(c.b, 0, 255));
    };
    auto ramp = [&](int base, int n, Rgb a, Rgb b) {
        for (int k = 0; k < n; ++k) set(base + k, Mix(a, b, k, n - 1));
    };
    ramp(kSky, kSkyShades, look.skyTop, look.skyLow);
    ramp(kFar, kRamp, look.farDark, look.farLight);
    ramp(kGround, kRamp, look.groundDark, look.groundLight);
    ramp(kStone, kRamp, {35, 35, 40}, {200, 195, 185});
    ramp(kWood, kRamp, {40, 22, 10}, {170, 120, 70});
    ramp(kLeaf, kRamp, look.leafDark, look.leafLight);
    ramp(kWater, kRamp, look.waterDark, look.waterLight);
    ramp(kFire, kRamp, {90, 10, 0}, {255, 240, 150});
    ramp(kGlow, kRamp, {40, 10, 80}, {245, 225, 255});
    ramp(kBlue, kShort, {15, 30, 90}, {120, 170, 255});
    ramp(kRed, kShort, {80, 10, 10}, {250, 110, 90});
    ramp(kSkin, kShort, {90, 55, 35}, {240, 200, 160});
    ramp(kGold, kShort, {110, 75, 10}, {255, 230, 120});
    ramp(kFog, kShort, {120, 125, 135}, {225, 228, 232});
    // The turning range: one lap of colours, turned by one place a frame.
    Rgb a = {0, 0, 0}, b = {0, 0, 0};
    if (look.cycle == Cycle::Portal) a = {70, 20, 140}, b = {240, 220, 255};
    if (look.cycle == Cycle::Fire) a = {140, 20, 0}, b = {255, 220, 90};
    if (look.cycle == Cycle::Water) a = look.waterDark, b = look.waterLight;
    for (int k = 0; k < 16; ++k) {
        const int phase = (k + f) % 16;
        set(kCycle + k, Mix(a, b, phase < 8 ? phase : 15 - phase, 7));
    }
    ramp(kPlaque, 8, {14, 12, 20}, {60, 52, 70});
    set(kTitleShadow, {20, 10, 0});
    set(kTitle, {255, 214, 96});
    set(kCaption, {235, 225, 200});
    set(kLetters, {255, 246, 220});
    SmkQuantisePalette(p);
    return p;
}

// ---------------------------------------------------------------------------
// Drawing

// Text in the fonts' alphabet, each pixel of a letter sx wide and sy high,
// with a shadow one pixel right and down.
int TextWidth(const std::string& text, int sx) { return mkdata::AlphabetTextWidth(text, 1) * sx; }

void Text(Canvas& c, const std::string& text, int x, int y, int sx, int sy, int colour, int shadow) {
    const int w = mkdata::AlphabetTextWidth(text, 1) + 2, h = 11;
    std::vector<uint8> small(size_t(w) * h, 0);
    mkdata::DrawAlphabetText(small, w, h, 0, 0, text, 1, 1, 2);
    for (int pass = 0; pass < 2; ++pass)
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const uint8 v = small[size_t(yy) * w + xx];
                if (v != (pass == 0 ? 2 : 1)) continue;
                if (pass == 0 && shadow < 0) continue;
                // The shadow lies a whole pixel of the screen right and down.
                const int ox = pass == 0 ? x + xx * sx - sx + 1 : x + xx * sx;
                const int oy = pass == 0 ? y + yy * sy - sy + 1 : y + yy * sy;
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx) c.Put(ox + dx, oy + dy, pass == 0 ? shadow : colour);
            }
}

// Words wrapped into lines of at most width pixels (letters sx wide).
std::vector<std::string> Wrap(const std::string& text, int width, int sx) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flush = [&] {
        if (word.empty()) return;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(longer, sx) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ') flush();
        else word += ch;
    }
    flush();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A thick line: a band of pixels `thick` wide across.
void Thick(Canvas& c, int x0, int y0, int x1, int y1, int thick, int v) {
    for (int k = 0; k < thick; ++k) c.Line(x0 + k, y0, x1 + k, y1, v);
}

// Rows y0..y1 in a ramp of n shades from base, in bands of 4 rows (they
// code as blocks of one colour).
void Bands(Canvas& c, int y0, int y1, int base, int n) {
    for (int y = y0; y <= y1; ++y) {
        const int band = (y - y0) / 4 * 4;
        const int k = std::clamp(band * n / std::max(y1 - y0 + 1, 1), 0, n - 1);
        c.Rect(0, y, c.w - 1, y, base + k);
    }
}

// A ridge of hills: for each column, rows from the ridge's height down to
// bottom, the colour darker towards the ridge's top.
void Ridge(Canvas& c, int baseY, int amplitude, int seed, int bottom, int base, int shade) {
    for (int x = 0; x < c.w; ++x) {
        const double t = x / 320.0;
        const double hgt = std::sin(t * 6.3 + seed) * 0.5 + std::sin(t * 15.1 + seed * 2.3) * 0.25 +
                           std::sin(t * 31.7 + seed * 0.7) * 0.1;
        const int top = baseY - int(amplitude * (hgt + 0.85));
        for (int y = std::max(top, 0); y <= bottom && y < c.h; ++y) c.Put(x, y, base + shade);
    }
}

void Stars(Canvas& c, int bottom, int seed) {
    Lcg g{uint32(seed)};
    for (int i = 0; i < 90; ++i) {
        const int x = g.Below(c.w), y = g.Below(std::max(bottom, 1));
        c.Put(x, y, kFog + 4 + g.Below(4));
    }
}

// A tree: a trunk and a crown, `h` rows high.
void Tree(Canvas& c, int x, int ground, int h, int shade) {
    c.Rect(x - 1, ground - h / 3, x, ground, kWood + 3);
    Polygon(c, {{x, ground - h}, {x - h / 5, ground - h / 3}, {x + h / 5, ground - h / 3}}, kLeaf + shade);
    Polygon(c, {{x, ground - h * 5 / 6}, {x - h / 4, ground - h / 6}, {x + h / 4, ground - h / 6}}, kLeaf + shade + 1);
}

// A tower with a pointed roof and windows; its top at `top`.
void Tower(Canvas& c, int x, int top, int ground, int halfWidth, int stone, int roof) {
    c.Rect(x - halfWidth, top, x + halfWidth, ground, kStone + stone);
    c.Rect(x - halfWidth, top, x - halfWidth, ground, kStone + stone + 2);
    Polygon(c, {{x, top - halfWidth * 5}, {x - halfWidth - 2, top + 1}, {x + halfWidth + 2, top + 1}}, roof);
    for (int y = top + 8; y < ground - 8; y += 16) c.Rect(x - 1, y, x, y + 5, kFire + 12);
}

// A keep: a block with battlements between two towers, a gate.
void Keep(Canvas& c, int cx, int ground, int scale, int stone) {
    const int w = 22 * scale, h = 30 * scale;
    c.Rect(cx - w, ground - h, cx + w, ground, kStone + stone);
    for (int x = cx - w; x <= cx + w - 3; x += 6) c.Rect(x, ground - h - 4 * scale, x + 2, ground - h, kStone + stone);
    c.Rect(cx - 4 * scale, ground - 12 * scale, cx + 4 * scale, ground, kWood + 1);
    c.Ellipse(cx, ground - 12 * scale, 4 * scale, 4 * scale, kWood + 1);
    for (int side : {-1, 1}) Tower(c, cx + side * (w + 4 * scale), ground - h - 14 * scale, ground, 5 * scale, stone + 1, kRed + 2);
}

// The portal: a ring of stones round an oval whose colours turn.
void Portal(Canvas& c, int cx, int cy, int ry, int openRy) {
    const int rx = ry * 2 / 3;
    for (int k = 16; k >= 1; --k) {
        const int r = openRy * k / 16;
        if (r > 0) c.Ellipse(cx, cy, std::max(r * 2 / 3, 1), r, kCycle + (k * 3) % 16);
    }
    for (int a = 0; a < 24; ++a) {
        const double t = a * 6.2832 / 24;
        const int sx = cx + int(std::cos(t) * (rx + 3)), sy = cy + int(std::sin(t) * (ry + 5));
        c.Ellipse(sx, sy, 3, 6, kStone + 5 + a % 3);
        c.Put(sx - 1, sy - 3, kStone + 11);
    }
}

// A figure standing on `ground`, h rows high, facing right. Its side is the
// base of its colours (kBlue, kRed); step the phase of its walk (legs apart
// or together); wave the phase of its banner.
enum Pose { kSoldier, kBearer, kAcolyte, kVillager, kHero, kCheering };
void Figure(Canvas& c, int x, int ground, int h, Pose kind, int side, int step, int wave) {
    const int headRy = std::max(h / 11, 2), headRx = std::max(headRy * 2 / 3, 1);
    const int headY = ground - h + headRy + 1;
    const int neck = headY + headRy, hip = ground - h * 9 / 20, shoulder = neck + 1;
    const int half = std::max(h / 10, 2), waist = std::max(half - 1, 1);
    if (kind == kAcolyte) {
        // A long robe and a pointed hood; its hands hold a light of mana.
        Polygon(c, {{x - half + 1, shoulder}, {x + half - 1, shoulder}, {x + half + 3, ground}, {x - half - 3, ground}},
                kGlow + 3);
        c.Line(x + 1, shoulder + 2, x + 2, ground - 1, kGlow + 5);
        c.Ellipse(x, headY, headRx, headRy, kSkin + 3);
        Polygon(c, {{x - 1, headY - headRy - 4}, {x - headRx - 2, headY + headRy + 1}, {x + headRx + 1, headY + headRy + 1},
                    {x + headRx + 1, headY - headRy / 2}},
                kGlow + 5);
        c.Ellipse(x + 1, headY + 1, std::max(headRx - 1, 1), std::max(headRy - 1, 1), kSkin + 1);
        c.Ellipse(x + half + 1, shoulder + h / 4, 2, 3, kCycle + (wave % 16));
        return;
    }
    const int spread = (step % 2) ? half : 1;
    // Legs and boots.
    Thick(c, x - 2, hip, x - 1 - spread, ground - 1, 2, side + 1);
    Thick(c, x, hip, x + spread - 1, ground - 1, 2, side + 2);
    c.Rect(x - 2 - spread, ground - 1, x - spread, ground, kWood + 1);
    c.Rect(x + spread - 1, ground - 1, x + spread + 1, ground, kWood + 1);
    // Body: a tunic narrowing to the waist, a lighter stripe down it, a belt.
    const int body = kind == kVillager ? kWood + 6 : side + 4;
    Polygon(c, {{x - half, shoulder}, {x + half, shoulder}, {x + waist, hip + 1}, {x - waist, hip + 1}}, body);
    if (kind != kVillager) c.Rect(x, shoulder + 1, x, hip, side + 6);
    c.Rect(x - waist, hip - 1, x + waist, hip, kWood + 3);
    // Head and helm (a villager goes bare-headed; a hero wears a circlet).
    c.Ellipse(x, headY, headRx, headRy, kSkin + 5);
    c.Put(x + headRx - 1, headY, kSkin + 1);  // an eye
    if (kind == kHero) {
        c.Rect(x - headRx, headY - headRy / 2, x + headRx, headY - headRy / 2, kGold + 7);
    } else if (kind != kVillager) {
        c.Ellipse(x, headY - headRy / 2, headRx, std::max(headRy / 2, 1), kStone + 10);
        c.Rect(x - headRx, headY - headRy / 2, x + headRx, headY - headRy / 2 + 1, kStone + 12);
    }
    const int hand = shoulder + h / 5;
    switch (kind) {
        case kSoldier:
            // A spear upright in front, a shield on the near arm.
            c.Line(x + half + 1, ground - h - h / 5, x + half + 1, ground - 1, kWood + 9);
            Polygon(c, {{x + half + 1, ground - h - h / 5 - 5}, {x + half, ground - h - h / 5}, {x + half + 2, ground - h - h / 5}},
                    kStone + 15);
            c.Ellipse(x - half + 1, hand, std::max(half - 1, 2), h / 6, side + 2);
            c.Ellipse(x - half + 1, hand, 1, 1, kGold + 6);
            break;
        case kBearer: {
            // A banner on a pole, waving.
            const int top = ground - h - h / 2, fw = h / 2 + 2, fh = h / 4 + 1;
            c.Line(x + half + 1, top - 2, x + half + 1, ground - 1, kWood + 9);
            c.Ellipse(x + half + 1, top - 2, 1, 1, kGold + 7);
            for (int k = 0; k <= fw; ++k) {
                const int bend = int(std::lround(std::sin((k + wave * 2) * 0.7) * 1.5));
                c.Rect(x + half + 2 + k, top + bend, x + half + 2 + k, top + fh + bend, k == fw ? kGold + 5 : side + 6);
                c.Put(x + half + 2 + k, top + bend, kGold + 6);
            }
            c.Line(x + half - 1, hand, x + half + 1, hand - 2, kSkin + 5);
            break;
        }
        case kHero:
            // A cloak behind and a sword raised high.
            Polygon(c, {{x - half, shoulder}, {x - half - 3, ground - 2}, {x - 1, ground - 2}, {x - 1, shoulder}}, kGold + 3);
            Thick(c, x + half - 1, shoulder + 1, x + half + 2, shoulder - h / 6, 2, kSkin + 5);
            c.Rect(x + half, shoulder - h / 6 - 1, x + half + 4, shoulder - h / 6, kGold + 6);
            Thick(c, x + half + 2, shoulder - h / 6 - 1, x + half + 3, shoulder - h * 3 / 4, 1, kStone + 15);
            break;
        case kCheering:
            // Arms and spear raised.
            Thick(c, x - half, shoulder + 1, x - half - 3, shoulder - h / 5, 1, kSkin + 5);
            Thick(c, x + half, shoulder + 1, x + half + 3, shoulder - h / 5, 1, kSkin + 5);
            c.Line(x + half + 3, shoulder - h / 5 - h / 2, x + half + 4, shoulder + h / 5, kWood + 9);
            break;
        default:
            c.Line(x + half, shoulder + 1, x + half + 1, hand + 2, kSkin + 5);
            break;
    }
}

// A column of marching figures along the ground, from x0 onward, moved on
// by `shift` pixels; every fourth one bears a banner.
void March(Canvas& c, int x0, int count, int gap, int ground, int h, int side, int shift, int f) {
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i * gap + shift;
        if (x < -10 || x > c.w + 10) continue;
        Figure(c, x, ground + (i % 2) * 3, h, i % 4 == 1 ? kBearer : kSoldier, side, (f + i) / 2, f + i);
    }
}

// A bank of fog over rows y0..y1 whose top edge drifts with the frames.
void Fog(Canvas& c, int y0, int y1, int f) {
    for (int x = 0; x < c.w; ++x) {
        const int top = y0 + int(std::sin(x * 0.05 + f * 0.15) * 4 + std::sin(x * 0.13) * 3);
        for (int y = std::max(top, 0); y <= y1 && y < c.h; ++y) c.Put(x, y, kFog + std::min(3 + (y - top) / 6, 7));
    }
}

// Smoke rising from (x, y), wider as it goes up.
void Smoke(Canvas& c, int x, int y, int height) {
    for (int k = 0; k < height; k += 6) {
        const int wob = int(std::sin(k * 0.2 + x) * 4);
        c.Ellipse(x + wob + k / 8, y - k, 3 + k / 8, 4, kFog + std::max(0, 3 - k / 20));
    }
}

void Fire(Canvas& c, int x, int ground, int size) {
    c.Rect(x - size, ground - 1, x + size, ground, kWood + 2);
    Polygon(c, {{x, ground - size * 3}, {x - size, ground - 1}, {x + size, ground - 1}}, kFire + 9);
    Polygon(c, {{x, ground - size * 2}, {x - size / 2, ground - 1}, {x + size / 2, ground - 1}}, kFire + 14);
}

void Tent(Canvas& c, int x, int ground, int size, int colour) {
    Polygon(c, {{x, ground - size * 2}, {x - size * 3 / 2, ground}, {x + size * 3 / 2, ground}}, colour);
    c.Line(x, ground - size * 2, x, ground, colour - 2);
}

// The crown: a band with points and jewels; broken, in two halves apart.
void Crown(Canvas& c, int cx, int y, int s, bool broken) {
    for (int half = 0; half < 2; ++half) {
        const int dx = broken ? (half ? 4 : -4) : 0, tilt = broken ? (half ? 3 : -2) : 0;
        const int x0 = cx - 3 * s + half * 3 * s + dx;
        c.Rect(x0, y + tilt, x0 + 3 * s - (broken ? 1 : 0), y + 2 * s + tilt, kGold + 5);
        for (int p = 0; p < 2; ++p) {
            const int px = x0 + p * s + s / 2 + (half ? s / 2 : 0);
            Polygon(c, {{px, y - 3 * s + tilt}, {px - s / 2, y + tilt}, {px + s / 2, y + tilt}}, kGold + 6);
        }
        c.Ellipse(x0 + s + s / 2, y + s + tilt, std::max(s / 3, 1), std::max(s / 2, 1), kCycle + 6);
    }
}

// A figure fallen on its side, its sword beside it.
void Fallen(Canvas& c, int x, int ground, int len, int side) {
    c.Rect(x - len / 2, ground - 4, x + len / 4, ground, side + 3);
    c.Ellipse(x + len / 4 + 3, ground - 3, 3, 3, kSkin + 4);
    Thick(c, x - len / 2 - 12, ground + 3, x - len / 2 + 10, ground - 1, 1, kStone + 14);
}

// ---------------------------------------------------------------------------
// The land of each region

constexpr int kHorizon = 176;   // where the far hills stand
constexpr int kForeground = 292;  // where the marching column walks

struct Land {
    const Look* look;
    void (*draw)(Canvas& c);
};

void SkyAndGround(Canvas& c, const Look& look, int horizon, int seed) {
    Bands(c, 0, horizon + 10, kSky, kSkyShades);
    if (&look == &kNight || &look == &kEmber) Stars(c, horizon - 30, seed);
    Ridge(c, horizon - 10, 26, seed, horizon + 20, kFar, 3);
    Ridge(c, horizon + 6, 14, seed + 3, horizon + 30, kFar, 7);
    Bands(c, horizon + 24, c.h - 1, kGround + 3, 12);
}

void Ford(Canvas& c) {
    for (int y = 214; y <= 238; ++y) c.Rect(0, y, c.w - 1, y, y < 218 || y > 234 ? kWater + 4 : kCycle + (y / 3) % 16);
    for (int x = 20; x < c.w; x += 26) c.Ellipse(x, 226 + (x / 26) % 3 * 2, 5, 3, kStone + 9);
    for (int x = 6; x < c.w; x += 37) Tree(c, x, 206, 28, 4);
}

void Wood(Canvas& c) {
    for (int x = -4; x < c.w + 8; x += 13) Tree(c, x, 215 + (x * 7) % 11, 50 + (x * 13) % 21, 2 + (x / 13) % 3);
    Polygon(c, {{150, 205}, {170, 205}, {240, 319}, {60, 319}}, kWood + 6);
}

void Marches(Canvas& c) {
    for (int i = 0; i < 7; ++i) c.Ellipse(30 + i * 45, 232 + (i % 3) * 9, 14, 3, kWater + 6);
    for (int i = 0; i < 5; ++i) c.Rect(60 + i * 50, 190 - (i % 2) * 6, 64 + i * 50, 214, kStone + 6 + i % 3);
}

void SunkenFields(Canvas& c) {
    for (int y = 206; y < 262; y += 10)
        for (int x = (y / 10) % 2 * 20; x < c.w; x += 46) c.Rect(x, y, x + 30, y + 4, kCycle + (x / 46) % 16);
    for (int x = 10; x < c.w; x += 23) c.Rect(x, 200 + x % 40, x + 1, 212 + x % 40, kWood + 5);
}

void FenGate(Canvas& c) {
    for (int x = 0; x < c.w; x += 5) {
        if (x > 140 && x < 180) continue;
        c.Rect(x, 170 - (x / 5) % 3 * 3, x + 3, 226, kWood + 5 + (x / 5) % 2);
        Polygon(c, {{x + 1, 164 - (x / 5) % 3 * 3}, {x, 170 - (x / 5) % 3 * 3}, {x + 3, 170 - (x / 5) % 3 * 3}}, kWood + 7);
    }
    c.Rect(138, 160, 182, 166, kWood + 8);
    for (int x = 2; x < c.w; x += 7) c.Line(x, 236 + x % 9, x + 2, 220 + x % 9, kLeaf + 7);
}

void SaltBarrows(Canvas& c) {
    // Grassy mounds over the white flats, each with its dark door and a
    // standing stone on top.
    for (int i = 0; i < 4; ++i) {
        const int cx = 40 + i * 80, r = 26 + (i % 2) * 8, base = 228 + (i % 2) * 6;
        for (int y = base - r; y <= base; ++y) {  // a dome: the upper half of an oval
            const double d = double(base - y) / r;
            const int half = int(r * std::sqrt(std::max(0.0, 1.0 - d * d)));
            c.Rect(cx - half, y, cx + half, y, y < base - r * 2 / 3 ? kLeaf + 9 : kLeaf + 6 + i % 2);
        }
        c.Rect(cx - 4, base - 8, cx + 4, base, 0);
        c.Ellipse(cx, base - 8, 4, 4, 0);
        c.Rect(cx - 2, base - r - 14, cx + 2, base - r + 1, kStone + 11);
    }
}

void Quarry(Canvas& c) {
    // Cliffs cut in steps, the cuts showing as lines; blocks stacked beside
    // a wooden crane that lifts one more.
    for (int step = 0; step < 5; ++step) {
        const int top = 120 + step * 20, right = 200 - step * 30;
        c.Rect(0, top, right, 240, kStone + 5 + step);
        c.Rect(0, top, right, top + 1, kStone + 11);
        for (int x = step * 7; x < right; x += 22) c.Line(x, top + 2, x, top + 19, kStone + 3 + step);
    }
    for (int i = 0; i < 6; ++i) {
        const int x = 206 + (i % 3) * 26, y = 236 - (i / 3) * 14;
        c.Rect(x, y, x + 22, y + 12, kStone + 10 + i % 2);
        c.Frame(x, y, x + 22, y + 12, kStone + 5);
    }
    Thick(c, 282, 130, 282, 250, 2, kWood + 9);
    Thick(c, 250, 132, 306, 126, 2, kWood + 9);
    c.Line(252, 132, 252, 190, kWood + 3);
    c.Rect(244, 190, 260, 200, kStone + 12);
    c.Frame(244, 190, 260, 200, kStone + 6);
}

void MasonsKeep(Canvas& c) {
    Keep(c, 160, 218, 2, 6);
    for (int x = 80; x <= 240; x += 8) c.Line(x, 150, x, 218, kWood + 8);  // the masons' scaffold
    c.Rect(80, 150, 240, 151, kWood + 9);
}

void BurningVale(Canvas& c) {
    for (int i = 0; i < 7; ++i) Smoke(c, 24 + i * 46, 200 + (i % 3) * 8, 70 + (i % 3) * 20);
    for (int i = 0; i < 7; ++i) Fire(c, 24 + i * 46, 212 + (i % 3) * 8, 5 + i % 3);
}

void StoneLocks(Canvas& c) {
    // A canal stepping down the valley between stone walls, a gate of
    // timber at each step.
    for (int k = 0; k < 4; ++k) {
        const int x0 = k * 80, y = 190 + k * 12;
        c.Rect(x0, y - 6, x0 + 80, y + 22, kStone + 8);
        c.Rect(x0, y - 6, x0 + 80, y - 5, kStone + 12);
        c.Rect(x0, y, x0 + 80, y + 16, kCycle + k * 4);
        if (k < 3) {
            c.Rect(x0 + 74, y - 10, x0 + 86, y + 24, kStone + 10);
            c.Rect(x0 + 78, y - 2, x0 + 82, y + 18, kWood + 5);
            c.Line(x0 + 78, y - 2, x0 + 82, y + 18, kWood + 9);
        }
    }
}

void TowerRoad(Canvas& c) {
    Polygon(c, {{156, 190}, {166, 190}, {250, 319}, {70, 319}}, kWood + 7);
    Tower(c, 160, 132, 196, 12, 7, kBlue + 3);
    c.Rect(148, 186, 172, 196, kStone + 6);
}

void EmberPass(Canvas& c) {
    Polygon(c, {{0, 60}, {130, 230}, {0, 240}}, kFar + 2);
    Polygon(c, {{320, 50}, {190, 230}, {320, 240}}, kFar + 2);
    for (int i = 0; i < 24; ++i) c.Rect(120 + (i * 37) % 80, 190 + (i * 13) % 40, 121 + (i * 37) % 80, 191 + (i * 13) % 40, kCycle + i % 16);
}

void CinderHold(Canvas& c) {
    Polygon(c, {{60, 230}, {160, 120}, {260, 230}}, kFar + 1);
    Keep(c, 160, 150, 1, 1);
    for (int i = 0; i < 5; ++i) Fire(c, 100 + i * 30, 230, 4);
}

void CrownOfAsh(Canvas& c) {
    Polygon(c, {{20, 240}, {120, 110}, {135, 125}, {150, 100}, {170, 125}, {185, 100}, {200, 125}, {300, 240}}, kFar + 2);
    Polygon(c, {{130, 125}, {140, 180}, {150, 118}, {160, 180}, {175, 118}, {182, 180}, {195, 125}}, kCycle + 6);
    for (int i = 0; i < 4; ++i) c.Ellipse(150 + i * 8, 70 - i * 14, 16 + i * 4, 12, kFog + i);
}

void LastPortal(Canvas& c) {
    Polygon(c, {{40, 240}, {90, 90}, {120, 240}}, kStone + 3);
    Polygon(c, {{200, 240}, {230, 80}, {280, 240}}, kStone + 3);
    Portal(c, 160, 160, 70, 68);
}

const Land kLands[15] = {
    {&kDusk, Ford},       {&kDay, Wood},           {&kGrey, Marches},
    {&kFen, SunkenFields}, {&kFen, FenGate},       {&kPale, SaltBarrows},
    {&kDay, Quarry},      {&kDusk, MasonsKeep},    {&kEmber, BurningVale},
    {&kDay, StoneLocks},  {&kDusk, TowerRoad},     {&kEmber, EmberPass},
    {&kEmber, CinderHold}, {&kEmber, CrownOfAsh},  {&kNight, LastPortal},
};

Look LookOfLand(int region) {
    Look look = *kLands[region].look;
    // The turning colours of what the land holds.
    const int water[] = {0, 2, 3, 9}, fire[] = {8, 11, 12, 13};
    for (int r : water)
        if (r == region) look.cycle = Cycle::Water;
    for (int r : fire)
        if (r == region) look.cycle = Cycle::Fire;
    if (region == 14) look.cycle = Cycle::Portal;
    return look;
}

}  // namespace

// ---------------------------------------------------------------------------
// The scene

struct MkCineScene::Impl {
    enum class Kind { Portal, Acolytes, Gathering, Road, Hero, LastPortal, LineFirst, Region, LineEnd };
    uint32 number;
    uint32 width, height;
    int frames;
    int beat = 1;  // the frames between two steps of what moves
    bool bake;
    MkCineWords words;
    Kind kind = Kind::Region;
    Place place;
    int region = 0;
    Look look = kDusk;
    Canvas land{320, 320, 0};    // what does not move
    Canvas titled{320, 320, 0};  // and the title over it

    int Time(int f, int span) const { return frames > 1 ? f * span / (frames - 1) : 0; }

    void DrawLand() {
        Canvas& c = land;
        switch (kind) {
            case Kind::Portal:
                SkyAndGround(c, kNight, kHorizon, 15);
                break;
            case Kind::Acolytes:
                SkyAndGround(c, kGrey, kHorizon, 20);
                break;
            case Kind::Gathering:
                SkyAndGround(c, kDawn, kHorizon, 30);
                break;
            case Kind::Road:
                SkyAndGround(c, kDay, kHorizon, 35);
                Polygon(c, {{158, 196}, {164, 196}, {250, 319}, {80, 319}}, kWood + 7);
                c.Rect(0, 236, 120, 319, kStone + 7);
                c.Rect(200, 236, 319, 319, kStone + 7);
                for (int x = 0; x < 320; x += 12)
                    if (x < 112 || x > 204) c.Rect(x, 228, x + 6, 236, kStone + 8);
                for (int side : {0, 1}) Tower(c, side ? 212 : 108, 200, 319, 10, 8, kRed + 3);
                break;
            case Kind::Hero:
                SkyAndGround(c, kDawn, kHorizon + 20, 38);
                c.Ellipse(160, 300, 150, 70, kGround + 6);
                break;
            case Kind::LastPortal:
                SkyAndGround(c, kEmber, kHorizon, 31);
                LastPortal(c);
                break;
            default:
                SkyAndGround(c, *kLands[region].look, kHorizon, int(region) * 3 + 1);
                if (kind == Kind::LineEnd && region == 7)
                    Keep(c, 160, 218, 2, 7);  // built again: no scaffold
                else
                    kLands[region].draw(c);
                break;
        }
        if (kind == Kind::Portal) {
            Ridge(c, 200, 10, 9, 230, kGround, 2);
            c.Ellipse(160, 260, 110, 40, kGround + 4);
        }
        if (kind == Kind::Acolytes) Tower(c, 250, 110, 200, 7, 7, kGlow + 3);
    }

    void DrawMoving(Canvas& c, int f) const {
        const int t = Time(f, 1000);  // 0 to 1000 over the movie
        switch (kind) {
            case Kind::Portal:
                // The portal opens over the first part of the movie.
                Portal(c, 160, 150, 60, std::min(58, 6 + t * 52 / 400));
                break;
            case Kind::Acolytes: {
                // First the acolytes walk through the fog with their lights;
                // then their towers rise out of it.
                const bool towers = f >= frames / 2;
                if (towers) {
                    const int rise = (t - 500) * 2;
                    for (int i = 0; i < 3; ++i) {
                        const int top = 216 - std::clamp(rise - i * 150, 0, 120 - i * 12);
                        if (top < 210) Tower(c, 50 + i * 90, top, 226, 7, 6 + i, kGlow + 2);
                    }
                }
                Fog(c, 200, 232, f);
                const int walked = towers ? 130 : t * 130 / 500;
                for (int i = 0; i < 6; ++i) Figure(c, 10 + i * 30 + walked, 272 + i % 2 * 2, 46, kAcolyte, kGlow, 0, f + i * 3);
                break;
            }
            case Kind::Gathering:
                for (int row = 0; row < 2; ++row) {
                    const int ground = 250 + row * 50, h = 34 + row * 12, step = t / 40;
                    for (int i = 0; i < 4; ++i) {
                        const Pose k = i == 1 ? kBearer : kSoldier;
                        Figure(c, 16 + i * 26 + step + row * 8, ground, h, k, kBlue, 0, f + i);
                        Figure(c, 300 - i * 26 - step - row * 8, ground, h, k, kRed, 0, f + i);
                    }
                }
                break;
            case Kind::Road:
                c.Ellipse(230, 120, 10, 18, kGold + 6);
                Figure(c, 160, 312, 56, kHero, kBlue, 0, 0);
                break;
            case Kind::Hero:
                c.Ellipse(160, 206 - t / 10, 18, 34, kGold + 7);  // the sun comes up behind the hero
                Figure(c, 160, 252, 76, kHero, kBlue, 0, 0);
                break;
            case Kind::LastPortal:
                March(c, -260, 14, 30, 300, 44, kBlue, t / 4, f);
                break;
            case Kind::LineFirst:
                // What threatens the land (the enemy's camp, the water over
                // the fields); before it the two heroes the player chooses
                // between.
                if (place.line == 1 || place.line >= 4) {
                    const int ground = place.line == 1 ? 200 : 236;
                    for (int i = 0; i < 5; ++i) Tent(c, 36 + i * 62, ground, 8, kRed + 4);
                    for (int i = 0; i < 4; ++i) Fire(c, 66 + i * 62, ground + 2, 3);
                }
                if (place.line == 2)
                    for (int i = 0; i < 6; ++i) Figure(c, 30 + i * 52, 232 + i % 2 * 10, 30, kVillager, kBlue, 0, 0);
                Figure(c, 104, 312, 82, kHero, kBlue, 0, 0);
                Figure(c, 214, 312, 82, kBearer, kBlue, 0, f);
                break;
            case Kind::Region:
                March(c, -280, 12, 30, 300, 44, kBlue, t / 3, f);
                break;
            case Kind::LineEnd: {
                // The army's banner planted on the field it has won; its
                // soldiers cheer round it.
                const int fx = 150, top = 190;
                c.Line(fx, top, fx, 296, kWood + 10);
                for (int k = 0; k < 46; ++k) {
                    const int bend = int(std::lround(std::sin((k + f) * 0.35) * 2.0));
                    c.Rect(fx + 1 + k, top + 2 + bend, fx + 1 + k, top + 26 + bend, k > 42 ? kGold + 5 : kBlue + 6);
                    c.Put(fx + 1 + k, top + 2 + bend, kGold + 6);
                }
                for (int i = 0; i < 8; ++i) {
                    const int x = 20 + i * 38 + (i >= 4 ? 20 : 0);
                    Figure(c, x, 298 + (i % 2) * 6, 42, (f / 3 + i) % 2 ? kCheering : kSoldier, kBlue, 0, f + i);
                }
                if (place.line == 2)
                    for (int i = 0; i < 5; ++i) Figure(c, 10 + i * 30 + t / 8, 262, 30, kVillager, kBlue, f / 2 + i, 0);
                if (place.line == 4) {  // the army's flag on the tower
                    c.Line(174, 98, 174, 134, kWood + 10);
                    for (int k = 0; k < 18; ++k) {
                        const int bend = int(std::lround(std::sin((k + f) * 0.5)));
                        c.Rect(175 + k, 98 + bend, 175 + k, 108 + bend, kBlue + 6);
                    }
                }
                if (place.line == 5) {
                    Fallen(c, 220, 270, 56, kRed);
                    Crown(c, 268, 262, 6, true);
                }
                break;
            }
        }
    }

    // The title on a dark plaque at the top: the caption small above it,
    // the title in tall gold letters (smaller in a small picture, without
    // the caption).
    void DrawWords(Canvas& c, int areaW) const {
        const bool small = areaW < 300;
        const int sy = small ? 2 : 4;
        int sx = small ? 1 : 2;
        while (sx > 1 && TextWidth(words.title, sx) > areaW - 24) --sx;
        const std::string caption = small ? "" : words.caption;
        const int tw = TextWidth(words.title, sx), cw = TextWidth(caption, 1);
        const int w = std::min(std::max(tw, cw) + 24, areaW);
        const int top = small ? 2 : 6, captionH = caption.empty() ? 0 : 20;
        const int bottom = top + 6 + captionH + 8 * sy + 4;
        const int x0 = (areaW - w) / 2;
        c.Rect(x0, top, x0 + w - 1, bottom, kPlaque + 1);
        c.Bevel(x0, top, x0 + w - 1, bottom, kGold + 5, kGold + 1);
        c.Bevel(x0 + 2, top + 2, x0 + w - 3, bottom - 2, kPlaque + 4, kPlaque);
        if (!caption.empty()) Text(c, caption, (areaW - cw) / 2, top + 6, 1, 2, kCaption, kTitleShadow);
        Text(c, words.title, (areaW - tw) / 2, top + 5 + captionH, sx, sy, kTitle, kTitleShadow);
    }

    void DrawBakedWords(Canvas& c) const {
        // The rows below the scene as the subtitles' band: black, the words
        // as the script would draw them.
        c.Rect(0, int(kMkSceneHeight), c.w - 1, c.h - 1, 0);
        const std::string all = words.subtitles.empty() ? "" : words.subtitles.front();
        int y = kMkSubtitleY;
        for (const std::string& line : Wrap(all, kMkSubtitleWidth, 1)) {
            Text(c, line, kMkSubtitleX + (kMkSubtitleWidth - TextWidth(line, 1)) / 2, y, 1, 2, kLetters, 0);
            y += 20;
        }
    }
};

MkCineScene::MkCineScene(uint32 number, uint32 width, uint32 height, int frames, uint32 frameTimeUs,
                         bool bakeWords)
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.number = number;
    // A frame is shown for its frame time, and for 14 ms at least (the
    // player's pacer); what moves moves every quarter of a second or so.
    const uint32 shownUs = std::max<uint32>(frameTimeUs ? frameTimeUs : 100000, 14000);
    s.beat = int(std::max<uint32>(1, 250000 / shownUs));
    s.width = width;
    s.height = height;
    s.frames = std::max(frames, 1);
    s.bake = bakeWords;
    s.words = MkCinematicWords(number);
    s.place = PlaceOf(number);
    using K = Impl::Kind;
    switch (number) {
        case 15: s.kind = K::Portal, s.look = kNight, s.look.cycle = Cycle::Portal; break;
        case 20: s.kind = K::Acolytes, s.look = kGrey; break;
        case 30: s.kind = K::Gathering, s.look = kDawn; break;
        case 35: s.kind = K::Road, s.look = kDay; break;
        case 3805: s.kind = K::Hero, s.look = kDawn; break;
        case 3815: s.kind = K::LastPortal, s.look = kEmber, s.look.cycle = Cycle::Portal; break;
        default:
            if (s.place.line) {
                // A story line's first and last cinematics show the land its
                // story is about; the others the region of the next battle.
                const int first[kLines] = {0, 3, 6, 10, 12}, last[kLines] = {0, 4, 7, 10, 12};
                if (s.place.path == 0) {
                    s.kind = K::LineFirst;
                    s.region = first[s.place.line - 1];
                } else if (s.place.level == 3) {
                    s.kind = K::LineEnd;
                    s.region = last[s.place.line - 1];
                } else {
                    s.kind = K::Region;
                    s.region = RegionAt(s.place, s.place.level);
                }
                s.look = LookOfLand(s.region);
            }
            break;
    }
    s.DrawLand();
    s.titled = s.land;
    s.DrawWords(s.titled, 320);
}

MkCineScene::~MkCineScene() = default;

std::array<uint8, 768> MkCineScene::Palette(int f) const { return MakePalette(impl_->look, f); }

std::vector<uint8> MkCineScene::Picture(int f) const {
    const Impl& s = *impl_;
    const int moved = f / s.beat * s.beat;
    const int areaW = std::min(int(s.width), 320);
    if (s.width == 320 && s.height == kMkSceneHeight) {
        // The usual picture: the scene itself, its title already on the
        // land (nothing moves over it).
        Canvas out = s.titled;
        s.DrawMoving(out, moved);
        return std::move(out.px);
    }
    // Otherwise the scene as large as fits, at the top (and centred in a
    // picture narrower than the screen), the title over it, the words below
    // it when the picture covers their rows.
    Canvas scene = s.land;
    s.DrawMoving(scene, moved);
    Canvas out(int(s.width), int(s.height), 0);
    const int side = std::min({int(s.width), int(s.height), 320});
    const int ox = s.width < 320 ? (int(s.width) - side) / 2 : 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) out.Put(ox + x, y, scene.Get(x * 320 / side, y * 320 / side));
    s.DrawWords(out, areaW);
    if (s.bake && s.height > kMkSceneHeight) s.DrawBakedWords(out);
    return std::move(out.px);
}
