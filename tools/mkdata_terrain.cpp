// The sample terrain (see mkdata_terrain.hpp): kinds, tiles drawn in code,
// the terrain sets, the battle palettes, the terrain names and the effects
// that spaces play on the map.
//
// Colours are indexes of the battle palette layout (the room palette 9100):
// 0..15 greys, 16 + 16h .. 31 + 16h eleven hue ramps dark to light (h 0 red,
// 1 orange, 2 yellow, 3 green, 4 dark green, 5 teal, 6 blue, 7 purple,
// 8 magenta, 9 brown, 10 olive), 192..199 the side colours (structures use
// them, so they show their owner), 208..219 stone, 220..223 running water
// (cycled), 224..246 grass, 247..250 flames, 254 transparent.
#include "mkdata_terrain.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "BYTES.HPP"
#include "ENCYCLO.HPP"
#include "MAPS.HPP"
#include "mkdata_buildings.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

namespace {

// The start of the grass range; pictures add up to 20 to it, and BattlePalette recolours 224..246,
// so grass drawn from here takes on the look of its region.
constexpr int kGrass = 224;
constexpr int kWater = 220;
constexpr int kFlame = 247;
// Marks the empty pixels of the effect cels, so the map shows through around a burst or a cloud.
constexpr uint8 kClear = 254;

// The row number is the kind number: KindPicture, kRunKinds, the wall arithmetic (60..75) and the
// successors in MakeCatalogue all use it as a literal. New kinds therefore go at the end; a row
// put in the middle would shift the pictures and names of those after it. The first string goes
// into the terrain set, where it has 20 bytes, and the second is the name shown to the player,
// which is why all sixteen walls read "Wall" there.
const TerrainKindDef kKinds[kTerrainKinds] = {
    {"VOID", "Void", 10, 0, 0, 0, 0},
    {"FOREST", "Forest", 2, 1, 2, R(4, 9), 1},  // a fire that dies down leaves ash
    {"LAVA", "Lava", 8, 0, 0, kFlame + 1, 10},
    {"VENT", "Vent", 3, 0, 0, R(0, 8), 5},
    {"GRASS", "Grass", 0, 0, 0, kGrass + 12, 0},
    {"DIRT", "Dirt", 0, 0, 0, R(9, 9), 0},
    {"SAND", "Sand", 1, 0, -1, R(2, 12), 0},
    {"MASONRY", "Masonry", 10, 0, 0, kSide + 2, 0},
    {"MINESHAFT", "Mine Shaft", 0, 0, 0, 5, 0},
    {"SWAMP", "Swamp", 3, -1, -1, R(10, 8), 0},
    {"RUINS", "Ruins", 2, 0, 1, kStone + 4, 0},
    {"SCRUB", "Scrub", 1, 0, 1, R(3, 8), 0},
    {"STRONGHOLD", "Stronghold", 0, 0, 2, kSide + 5, 0},
    {"STANDING STONES", "Standing Stones", 4, 0, 1, 10, 0},
    {"CLIFF", "Cliff", 10, 0, 0, kStone + 1, 0},
    {"WATER", "Water", 8, 0, 0, kWater + 1, 0},
    {"DEEP WATER", "Deep Water", 10, 0, 0, kWater, 0},
    {"MEADOW", "Meadow", 0, 0, 0, kGrass + 16, 0},
    {"ICE", "Ice", 1, 0, -1, 14, 0},
    {"FOG", "Fog", 10, 0, 0, 1, 0},
    {"ROAD", "Road", 0, 0, 0, R(9, 12), 0},
    {"BRIDGE", "Bridge", 0, 0, 0, R(9, 6), 0},
    {"FORD", "Ford", 2, -1, -1, kWater + 2, 0},
    {"HILL", "Hill", 2, 1, 1, kGrass + 6, 0},
    {"SNOW", "Snow", 2, 0, 0, 15, 0},
    {"MUD", "Mud", 3, -1, 0, R(9, 4), 0},
    {"FLOWERS", "Flowers", 0, 0, 0, R(8, 12), 0},
    {"TEMPLE", "Temple", 10, 0, 0, kSide + 2, 0},
    {"BONES", "Bones", 1, 0, 0, 13, 0},
    {"ASH", "Ash", 1, 0, 0, 6, 0},
    {"COBBLES", "Cobbles", 0, 0, 0, kStone + 7, 0},
    {"MOSS", "Moss", 1, 0, 0, R(4, 12), 0},
    {"CAMP", "Camp", 0, 0, 1, R(1, 12), 0},
    {"TENT", "Tent", 1, 0, 1, R(1, 9), 0},
    {"GATE", "Gate", 0, 0, 2, R(9, 14), 0},
    {"KEEP", "Keep", 10, 0, 3, kSide + 6, 0},
    {"PALISADE", "Palisade", 10, 0, 2, R(9, 10), 0},
    {"RUBBLE", "Rubble", 2, 0, 1, kStone + 3, 0},
    {"FIELD", "Field", 0, 0, 0, R(2, 8), 0},
    {"PLAIN", "Plain", 0, 0, 0, kGrass + 9, 0},
    {"HEATH", "Heath", 0, 0, 0, R(7, 8), 0},
    {"PORTAL", "Portal", 0, 0, 1, R(7, 13), 0},
    {"LAWN", "Lawn", 0, 0, 0, kGrass + 20, 0},
    {"CRYSTAL", "Crystal", 3, 1, 0, R(5, 14), 0},
    {"ARBOR GROUND", "Lodge Ground", 0, 0, 0, R(3, 12), 0},
    {"BARRACKS GROUND", "Barracks Ground", 0, 0, 0, R(0, 12), 0},
    {"CRYPT GROUND", "Crypt Ground", 0, 0, 0, R(7, 10), 0},
    {"RUNE GROUND", "Rune Ground", 0, 0, 0, R(6, 12), 0},
    {"TEMPLE GROUND", "Temple Ground", 0, 0, 0, R(2, 14), 0},
    {"CAULDRON", "Cauldron", 4, 0, 0, R(8, 8), 0},
    {"COTTAGE", "Cottage", 10, 0, 2, kSide + 4, 0},
    {"AQUEDUCT", "Aqueduct", 10, 0, 0, kStone + 8, 0},
    {"ARBOR LODGE", "Arbor Lodge", 10, 0, 0, kSide + 2, 0},
    {"BARRACKS", "Barracks", 10, 0, 0, kSide + 2, 0},
    {"CRYPT", "Crypt", 10, 0, 0, kSide + 2, 0},
    {"RUNESTONE", "Runestone", 10, 0, 0, kSide + 2, 0},
    {"PRESSURE PLATE", "Pressure Plate", 0, 0, 0, R(2, 10), 0},
    {"WIND GATE", "Wind Gate", 0, 0, 0, R(5, 10), 0},
    {"GLYPH", "Glyph", 0, 0, 0, R(7, 15), 0},
    {"THRESHOLD", "Threshold", 0, 0, 0, kStone + 9, 0},
    {"WALL", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL E", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL W", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL EW", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL N", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL S", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NS", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL ES", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL WS", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NE", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NW", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NES", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL EWS", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NWS", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NEW", "Wall", 10, 0, 3, kStone + 5, 0},
    {"WALL NEWS", "Wall", 10, 0, 3, kStone + 5, 0},
    {"ICE FIELD", "Ice Field", 2, 0, 0, 12, 0},
    {"BONE FIELD", "Bone Field", 2, 0, 0, 11, 0},
    {"WELL OF CHANCE", "Well of Chance", 0, 0, 0, 253, 0},
    {"LEVER", "Lever", 0, 0, 0, R(1, 15), 0},
    {"FOUNDATION", "Foundation", 0, 0, 0, R(9, 11), 0},
    {"DRAWBRIDGE", "Drawbridge", 10, 0, 0, R(9, 3), 0},
    {"PORTCULLIS", "Portcullis", 10, 0, 2, 4, 0},
    {"CHASM", "Chasm", 10, 0, 0, 2, 0},
};

// The neighbour mask of each wall kind 60..75 (8 left, 4 up, 2 right, 1 down).
constexpr int kMaskOfWallKind[16] = {0, 2, 8, 10, 4, 1, 5, 3, 9, 6, 12, 7, 11, 13, 14, 15};

// ---------------------------------------------------------------------------
// Painting

// Speckled ground of a base colour and its ramp neighbours.
void Texture(Canvas& c, int base, uint32 seed, int spread = 1) {
    // A fixed seed gives the same speckle on each run, so the data comes out identical from one
    // build to the next.
    Lcg g{seed};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Of the eight values, 0..4 keep the base colour, 5 and 6 take the lower neighbour and
            // 7 the higher one, so about five pixels in eight stay plain and the ground looks
            // slightly shaded.
            const int r = g.Below(8);
            c.Put(x, y, r < 5 ? base : r < 7 ? base - spread : base + spread);
        }
}

// Diagonal bands four pixels wide and three high step through the four cycled colours, so cycling
// the palette makes them run. The & 3 keeps the index in 220..223. At x 8, y 3 deep water has 2 +
// 1 = 3, colour 223, and shallow water 4 & 3 = 0, colour 220: the same bands one phase apart.
void Water(Canvas& c, bool deep, uint32 seed) {
    Lcg g{seed};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) c.Put(x, y, kWater + ((x / 4 + y / 3 + (deep ? 0 : 1)) & 3));
    // The dark blue dots come from a hue ramp outside the cycled range, so they stand still while
    // the water around them moves.
    if (deep)
        for (int i = 0; i < 20; ++i) c.Put(g.Below(c.w), g.Below(c.h), R(6, 3));
}

// Draws courses of rowH pixels, the last row of each being mortar. rowH divides, so it must not be
// 0.
void Bricks(Canvas& c, int base, int mortar, int rowH) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int row = y / rowH;
            // Upright joints come every ten pixels, and odd courses shift them by five so that
            // they don't line up: at x 9 and 19 in course 0, at x 4 and 14 in course 1.
            const bool joint = y % rowH == rowH - 1 || (x + (row & 1) * 5) % 10 == 9;
            c.Put(x, y, joint ? mortar : base + (row + x / 10) % 2);
        }
}

enum class Shape { Ring, Disc, Cross, Diamond, Square, Triangle, Saltire, Pillar, Dots, Star, Arch, Hole, Tent, Zigzag, Steps, Outline };

// Draws over whatever the canvas holds, at coordinates fixed for one 20 x 38 tile, so the ground
// has to be painted first. Ring, Cross, Diamond, Saltire, Zigzag and Outline make no use of dark;
// callers may pass anything for it there.
void Symbol(Canvas& c, Shape s, int colour, int dark) {
    const int cx = 9, cy = 18;
    switch (s) {
        case Shape::Ring: c.Ellipse(cx, cy, 7, 9, colour, 2); break;
        case Shape::Disc:
            // The dark ellipse goes first and the smaller bright one over it, which leaves a dark
            // rim. Square, Arch and Hole are layered in the same way, so the order of the calls
            // matters.
            c.Ellipse(cx, cy, 6, 7, dark);
            c.Ellipse(cx, cy, 4, 5, colour);
            break;
        case Shape::Cross:
            c.Rect(cx - 1, cy - 8, cx + 1, cy + 8, colour);
            c.Rect(cx - 6, cy - 2, cx + 6, cy, colour);
            break;
        case Shape::Diamond:
            // Half the width shrinks as the row leaves the middle: d 0 gives 8 * 3 / 4 = 6, d 4
            // gives 3 and d 8 gives 0, a single pixel at the tip.
            for (int d = 0; d <= 8; ++d) c.Rect(cx - (8 - d) * 3 / 4, cy - d, cx + (8 - d) * 3 / 4, cy - d, colour);
            for (int d = 0; d <= 8; ++d) c.Rect(cx - (8 - d) * 3 / 4, cy + d, cx + (8 - d) * 3 / 4, cy + d, colour);
            break;
        case Shape::Square:
            c.Rect(cx - 6, cy - 8, cx + 6, cy + 8, dark);
            c.Rect(cx - 4, cy - 6, cx + 4, cy + 6, colour);
            break;
        case Shape::Triangle:
            for (int y = 0; y < 14; ++y) c.Rect(cx - y / 2, cy - 8 + y, cx + y / 2, cy - 8 + y, colour);
            c.Rect(cx - 5, cy + 6, cx + 5, cy + 10, dark);
            break;
        case Shape::Saltire:
            c.Line(cx - 6, cy - 8, cx + 6, cy + 8, colour);
            c.Line(cx + 6, cy - 8, cx - 6, cy + 8, colour);
            // Repeats the first diagonal one pixel to the right, which makes that stroke thicker
            // than the other.
            c.Line(cx - 5, cy - 8, cx + 7, cy + 8, colour);
            break;
        case Shape::Pillar:
            c.Rect(cx - 3, cy - 12, cx + 3, cy + 10, colour);
            c.Rect(cx - 3, cy + 8, cx + 3, cy + 10, dark);
            break;
        case Shape::Dots:
            // Nine dots in three rows, centred on x 3, 9, 15 and y 8, 18, 28. As a row holds an
            // odd number of them, i % 2 alternates down the columns too and gives a checkerboard.
            for (int i = 0; i < 9; ++i) c.Ellipse(3 + (i % 3) * 6, 8 + (i / 3) * 10, 2, 2, i % 2 ? colour : dark);
            break;
        case Shape::Star:
            c.Line(cx, cy - 10, cx, cy + 10, colour);
            c.Line(cx - 8, cy, cx + 8, cy, colour);
            c.Line(cx - 6, cy - 7, cx + 6, cy + 7, colour);
            c.Line(cx + 6, cy - 7, cx - 6, cy + 7, colour);
            c.Ellipse(cx, cy, 2, 2, dark);
            break;
        case Shape::Arch:
            c.Ellipse(cx, cy, 8, 10, colour);
            c.Ellipse(cx, cy + 3, 4, 7, dark);
            c.Rect(cx - 8, cy + 8, cx + 8, cy + 12, colour);
            break;
        case Shape::Hole:
            c.Ellipse(cx, cy, 8, 9, dark);
            c.Ellipse(cx, cy, 6, 7, 0);
            c.Rect(cx - 8, cy - 1, cx + 8, cy, colour);
            break;
        case Shape::Tent:
            for (int y = 0; y < 16; ++y) c.Rect(cx - y / 2, cy - 8 + y, cx + y / 2, cy - 8 + y, colour);
            c.Line(cx, cy - 8, cx, cy + 7, dark);
            break;
        case Shape::Zigzag:
            // Each round draws a stroke to the right and one back, six rows in all, and ends where
            // the next round begins. The last one, from y 32, ends on row 38, one below the tile,
            // so the canvas has to ignore pixels beyond its edge.
            for (int y = 2; y < 36; y += 6) c.Line(3, y, 16, y + 3, colour), c.Line(16, y + 3, 3, y + 6, colour);
            break;
        case Shape::Steps:
            // Stairs that climb to the right: step 0 covers x 2..17 at rows 30..33, step 3 only x
            // 14..17 at rows 12..15. The two rows between steps show the ground.
            for (int k = 0; k < 4; ++k) c.Rect(2 + k * 4, 30 - k * 6, 17, 33 - k * 6, k % 2 ? colour : dark);
            break;
        case Shape::Outline:
            // A dashed frame: the top and bottom edges skip every fourth pixel, the sides below
            // skip every fifth.
            for (int x = 1; x < 19; ++x)
                if (x % 4 != 3) {
                    c.Put(x, 3, colour);
                    c.Put(x, 34, colour);
                }
            for (int y = 3; y < 35; ++y)
                if (y % 5 != 4) {
                    c.Put(1, y, colour);
                    c.Put(18, y, colour);
                }
            break;
    }
}

// A wall: ground with a stone block and bars toward each connected side.
void WallPicture(Canvas& c, int mask) {
    // Seeded by the mask and not by the tile, so a wall's picture depends on its connections
    // alone.
    Texture(c, kGrass + 10, 600u + uint32(mask));
    const int stone = kStone + 6, light = kStone + 9, dark = kStone + 2;
    c.Rect(5, 12, 14, 26, stone);
    // The bars run right to the edge of the tile, where they meet the bar of the neighbour; a bar
    // that stopped short would leave a gap between two joined walls.
    if (mask & 8) c.Rect(0, 14, 9, 24, stone);
    if (mask & 2) c.Rect(10, 14, 19, 24, stone);
    if (mask & 4) c.Rect(6, 0, 13, 19, stone);
    if (mask & 1) c.Rect(6, 19, 13, 37, stone);
    // Only pixels that hold exactly the stone colour are darkened, so the pattern follows the
    // block and its bars and leaves the grass alone. It has to run after all the bars are drawn.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.Get(x, y) == stone && (x + y * 3) % 7 == 0) c.Put(x, y, dark);
    // The lit edge comes last, so the dark specks don't break it up.
    c.Rect(6, 12, 13, 13, light);
}

// The picture of a plain tile of a kind.
Canvas KindPicture(int kind, int tile) {
    Canvas c(TILE_W, TILE_H, 0);
    const TerrainKindDef& k = kKinds[kind];
    // The tile number picks the speckle: tile 5 gets 1035, tile 6 gets 1042. Two tiles of one kind
    // thus differ a little, while the same tile looks the same each time it is drawn.
    const uint32 seed = 1000u + uint32(tile) * 7u;
    const int grass = kGrass + 10, dirt = R(9, 8), paving = kStone + 10;
    // Most cases with a structure or a mark go through this: it lays the ground first, then draws
    // the symbol on top.
    auto on = [&](int ground, Shape s, int colour, int dark) {
        Texture(c, ground, seed);
        Symbol(c, s, colour, dark);
    };
    // Walls leave before the switch, which has no cases for them. Kind 67, for example, is entry 7
    // of the mask table, mask 3, so it gets bars to the right and downward.
    if (kind >= 60 && kind <= 75) {
        WallPicture(c, kMaskOfWallKind[kind - 60]);
        return c;
    }
    switch (kind) {
        case 0: Texture(c, 1, seed); break;
        case 1:
            Texture(c, kGrass + 4, seed);
            c.Ellipse(6, 12, 5, 7, R(4, 8));
            c.Ellipse(13, 24, 5, 7, R(4, 10));
            c.Rect(6, 19, 6, 22, R(9, 5));
            c.Rect(13, 31, 13, 34, R(9, 5));
            break;
        case 2: {
            Lcg g{seed};
            // The random 0 or 1 roughens the edges of the bands, and % 4 holds the result within
            // the four flame colours 247..250.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) c.Put(x, y, kFlame + ((x + y / 2 + g.Below(2)) % 4));
            break;
        }
        case 3: on(R(9, 4), Shape::Ring, R(0, 10), kFlame + 1); break;
        // The bricks use the side colours and only the mortar is stone, so masonry shows its
        // owner.
        case 7: Bricks(c, kSide + 2, kStone + 2, 6); break;
        // The five buildings: the masonry's bricks, each in a course of its own.
        case 52: Bricks(c, kSide + 2, kStone + 2, 3); break;
        case 53: Bricks(c, kSide + 2, kStone + 2, 4); break;
        case 54: Bricks(c, kSide + 2, kStone + 2, 5); break;
        case 55: Bricks(c, kSide + 2, kStone + 2, 7); break;
        case 27: Bricks(c, kSide + 2, kStone + 2, 8); break;
        case 8: on(dirt, Shape::Hole, R(9, 12), R(9, 3)); break;
        case 9:
            Texture(c, R(10, 8), seed);
            // Eight puddles at places worked out from i, not from the seed, so each swamp tile has
            // them alike. The remainders scatter them and keep them inside the tile: i 5 gives x 2
            // + 35 % 17 = 3 and y 3 + 55 % 33 = 25.
            for (int i = 0; i < 40; i += 5) c.Put(2 + (i * 7) % 17, 3 + (i * 11) % 33, kWater + 1);
            break;
        case 10: on(grass, Shape::Steps, kStone + 6, kStone + 3); break;
        case 12: on(paving, Shape::Square, kSide + 5, kSide + 1); break;
        case 13: on(grass, Shape::Pillar, 10, 5); break;
        case 14:
            Texture(c, kStone + 1, seed);
            // Slanted strokes five pixels apart. They start far to the left, at d -38, so that the
            // lower left corner is covered as well; the parts outside the tile are left to the
            // canvas to drop.
            for (int d = -38; d < 20; d += 5) c.Line(d, 0, d + 19, 37, kStone + 4);
            break;
        case 15: Water(c, false, seed); break;
        case 16: Water(c, true, seed); break;
        case 17:
            Texture(c, kGrass + 16, seed);
            for (int i = 0; i < 12; ++i) c.Put(1 + (i * 13) % 18, 2 + (i * 17) % 34, R(2, 14));
            break;
        case 18:
            Texture(c, 14, seed);
            for (int d = -38; d < 20; d += 7) c.Line(d, 37, d + 19, 0, 15);
            break;
        case 19: Texture(c, 2, seed); break;
        case 20:
            Texture(c, R(9, 12), seed);
            c.Rect(0, 0, 0, 37, R(9, 8));
            c.Rect(19, 0, 19, 37, R(9, 8));
            break;
        case 21:
            // Planks of four rows with a dark joint on the fifth; the two rails are drawn
            // afterwards, over the ends of the planks.
            for (int y = 0; y < c.h; ++y) c.Rect(0, y, 19, y, y % 5 == 4 ? R(9, 3) : R(9, 7));
            c.Rect(0, 0, 1, 37, R(9, 2));
            c.Rect(18, 0, 19, 37, R(9, 2));
            break;
        case 22:
            Water(c, false, seed);
            // Stepping stones every four rows from y 4 to 32; (i * 5) % 15 takes them through the
            // columns 3, 8 and 13 in turn.
            for (int i = 0; i < 8; ++i) c.Ellipse(3 + (i * 5) % 15, 4 + i * 4, 1, 1, kStone + 8);
            break;
        case 23: on(kGrass + 6, Shape::Arch, kGrass + 14, kGrass + 2); break;
        case 24: Texture(c, 15, seed); break;
        case 25: Texture(c, R(9, 4), seed); break;
        case 26:
            Texture(c, kGrass + 11, seed);
            for (int i = 0; i < 16; ++i) c.Put(1 + (i * 7) % 18, 1 + (i * 9) % 36, i % 2 ? R(8, 12) : R(2, 15));
            break;
        case 28: on(dirt, Shape::Saltire, 14, 9); break;
        case 29: Texture(c, 6, seed); break;
        case 30: Bricks(c, kStone + 7, kStone + 3, 4); break;
        case 31: Texture(c, R(4, 12), seed); break;
        case 32: on(dirt, Shape::Tent, R(1, 12), R(1, 5)); break;
        case 33: on(grass, Shape::Tent, R(10, 12), R(10, 5)); break;
        case 34: on(paving, Shape::Arch, R(9, 13), R(9, 4)); break;
        case 35:
            Bricks(c, kStone + 8, kStone + 4, 7);
            for (int x = 0; x < 20; x += 4) c.Rect(x, 0, x + 1, 3, kSide + 6);
            break;
        case 36:
            for (int x = 0; x < 20; ++x) c.Rect(x, 0, x, 37, x % 4 == 3 ? R(9, 3) : R(9, 10));
            break;
        case 37: on(dirt, Shape::Dots, kStone + 7, kStone + 3); break;
        case 38:
            for (int y = 0; y < c.h; ++y) c.Rect(0, y, 19, y, y % 4 < 2 ? R(2, 8) : R(2, 11));
            break;
        case 40: Texture(c, R(7, 8), seed); break;
        case 41: on(paving, Shape::Star, R(7, 13), R(7, 5)); break;
        case 42: Texture(c, kGrass + 20, seed); break;
        case 43: on(dirt, Shape::Diamond, R(5, 14), R(5, 6)); break;
        // The marked grounds of the five buildings differ only in the colour of the dashed frame,
        // which is the kind's own colour from kKinds.
        case 44: case 45: case 46: case 47: case 48: on(dirt, Shape::Outline, k.colour, k.colour); break;
        case 49: on(paving, Shape::Disc, R(8, 10), 4); break;
        case 50: on(grass, Shape::Triangle, kSide + 4, R(9, 6)); break;
        case 51:
            Water(c, false, seed);
            // The banks cover the outer five columns on each side, so water shows only in columns
            // 5..14.
            c.Rect(0, 0, 4, 37, kStone + 8);
            c.Rect(15, 0, 19, 37, kStone + 8);
            break;
        case 56: on(paving, Shape::Square, R(2, 10), R(2, 4)); break;
        case 57: on(grass, Shape::Zigzag, R(5, 10), R(5, 4)); break;
        case 58: on(dirt, Shape::Star, R(7, 15), R(7, 8)); break;
        case 59:
            for (int y = 0; y < c.h; ++y) c.Rect(0, y, 19, y, y % 6 < 3 ? kStone + 9 : kStone + 6);
            break;
        case 76:
            Texture(c, 12, seed);
            for (int d = -38; d < 20; d += 6) c.Line(d, 0, d + 19, 37, 15);
            break;
        case 77:
            Texture(c, 11, seed);
            Symbol(c, Shape::Saltire, 15, 8);
            c.Line(2, 30, 8, 34, 15);
            break;
        case 78: on(paving, Shape::Ring, 253, R(2, 6)); break;
        case 79: on(paving, Shape::Pillar, R(1, 15), R(1, 6)); break;
        case 80: on(dirt, Shape::Outline, kStone + 9, kStone + 9); break;
        case 81:
            // Water goes first because the planks leave a margin around them: columns 0, 1, 18 and
            // 19 and the rows above 4 and below 33 still show it.
            Water(c, false, seed);
            for (int x = 2; x < 18; ++x) c.Rect(x, 4, x, 33, x % 4 == 1 ? R(9, 2) : R(9, 5));
            break;
        case 82:
            Texture(c, kStone + 9, seed);
            for (int x = 1; x < 20; x += 4) c.Rect(x, 0, x + 1, 37, 4);
            for (int y = 4; y < 38; y += 8) c.Rect(0, y, 19, y + 1, 4);
            break;
        case 83:
            Texture(c, 1, seed);
            c.Rect(0, 0, 19, 2, kStone + 3);
            c.Rect(0, 35, 19, 37, kStone + 3);
            break;
        // Grass, dirt, sand, scrub and plain end up here, as would a new kind without a case:
        // speckled ground in the colour from kKinds.
        default: Texture(c, k.colour, seed); break;
    }
    return c;
}

// The ground a building stands on: the lodge among grass, the crypt on bare
// earth, the others on paving.
int BuildingGround(int kind) { return kind == 1 ? kGrass + 10 : kind == 3 ? R(9, 6) : kStone + 10; }

// The picture of a 2 x 2 run, 40 x 76 pixels.
Canvas RunPicture(Run run) {
    Canvas c(2 * TILE_W, 2 * TILE_H, 0);
    // Depends on the run alone, so each of its four tiles, cut from a picture painted anew, fits
    // the others exactly.
    const uint32 seed = 5000u + uint32(run) * 31u;
    // The five buildings share this: ground first, then the building over it.
    auto building = [&](int kind) {
        Texture(c, BuildingGround(kind), seed);
        DrawBuilding(c, kind, 0, 1, c.w, c.h - 1);
    };
    switch (run) {
        case Run::Building1: building(1); break;
        case Run::Building2: building(2); break;
        case Run::Building3: building(3); break;
        case Run::Building4: building(4); break;
        case Run::Building5: building(5); break;
        case Run::Portal:
            Bricks(c, kStone + 9, kStone + 5, 6);
            // Painted from the outside in, each ellipse over the last. The centre has a side
            // colour, so a portal shows its owner.
            c.Ellipse(20, 38, 17, 30, R(7, 12), 4);
            c.Ellipse(20, 38, 11, 21, R(7, 6));
            c.Ellipse(20, 38, 6, 12, kSide + 5);
            break;
        case Run::Foundation:
        case Run::OvergrownFoundation:
            Texture(c, R(9, 8), seed);
            for (int x = 2; x < 38; ++x)
                if (x % 5 != 4) c.Put(x, 3, kStone + 9), c.Put(x, 72, kStone + 9);
            for (int y = 3; y < 73; ++y)
                if (y % 6 != 5) c.Put(2, y, kStone + 9), c.Put(37, y, kStone + 9);
            // A stone over the middle of the run, where the four tiles meet; each quarter carries
            // one corner of it.
            c.Rect(17, 30, 22, 45, kStone + 6);
            // The same foundation with 90 grass specks on top. They fall in x 3..36 and y 4..71,
            // just inside the dashed frame, so the outline stays readable.
            if (run == Run::OvergrownFoundation) {
                Lcg g{seed};
                for (int i = 0; i < 90; ++i) c.Put(3 + g.Below(34), 4 + g.Below(68), kGrass + 8 + g.Below(6));
            }
            break;
        case Run::Cleared:
            Texture(c, kGrass + 10, seed);
            c.Ellipse(20, 38, 12, 18, R(9, 9));
            break;
        case Run::Rubble: {
            Texture(c, R(9, 8), seed);
            Lcg g{seed};
            // Stones of varying size and shade, which may overlap; the generator's order of draws
            // decides their places, so adding a draw would move all that follow.
            for (int i = 0; i < 26; ++i) c.Ellipse(3 + g.Below(34), 4 + g.Below(68), 2 + g.Below(2), 2, kStone + 3 + g.Below(6));
            break;
        }
        case Run::Cottage:
            Texture(c, kGrass + 10, seed);
            c.Rect(6, 36, 33, 70, R(9, 11));
            c.Frame(6, 36, 33, 70, R(9, 4));
            // The gable widens by two pixels on each side for every three rows, from x 18..21 at
            // the top to one pixel past both edges at row 37, and changes shade every five rows.
            // It comes after the walls because its last two rows overlap their top.
            for (int y = 0; y < 30; ++y) c.Rect(20 - y * 2 / 3 - 2, 8 + y, 19 + y * 2 / 3 + 2, 8 + y, R(2, 9 + (y / 5) % 3));
            c.Rect(17, 56, 22, 70, R(9, 3));
            break;
        case Run::Keep:
            Bricks(c, kStone + 8, kStone + 4, 7);
            c.Rect(2, 2, 11, 73, kStone + 6);
            c.Rect(28, 2, 37, 73, kStone + 6);
            for (int x = 2; x < 38; x += 5) c.Rect(x, 0, x + 2, 4, kSide + 6);
            c.Rect(15, 50, 24, 73, 2);
            break;
    }
    return c;
}

// ---------------------------------------------------------------------------
// The tile catalogue

struct TileDef {
    // An index into kKinds, which gives the tile its rules and, when art is below 0, its picture.
    uint8 kind;
    // The number of the tile this one turns into, for instance when it burns, falls or opens; -1
    // if it has none.
    int32 successor;
    int art;   // the kind's own picture when below 0, else a run
    int part;  // the quarter of the run: 0 top left, 1 top right, 2 bottom left, 3 bottom right
};

// Must agree with the enumerators of Run and the rows of kRunKinds, since a run's number indexes
// both the table and the tiles.
constexpr int kRuns = 12;
// Tile 0 is an extra grass tile and each kind has one plain tile at its number plus 1, so the runs
// start after those.
constexpr int32 kFirstRunTile = kTerrainKinds + 1;
// The last tile, after the runs' 48. With the 84 kinds listed in kKinds, the runs start at 85 and
// this is 133.
constexpr int32 kPlatePressed = kFirstRunTile + kRuns * 4;
// A structure flies its flag (the structure tile, kind 12) from its top left
// cell; a building's other cells are of a kind of its own, which names it.
constexpr uint8 kRunKinds[kRuns][4] = {
    {12, 52, 52, 52},  {12, 53, 53, 53},  {12, 54, 54, 54}, {12, 55, 55, 55}, {12, 27, 27, 27}, {12, 41, 41, 41},
    {80, 80, 80, 80},  {80, 80, 80, 80},  {4, 4, 4, 4},  {37, 37, 37, 37}, {50, 50, 50, 50}, {35, 35, 35, 35},
};

std::vector<TileDef> MakeCatalogue() {
    // The order of the push_back calls is the numbering of the tiles: grass, the plain tile of
    // each kind, the runs by quarters, the pressed plate. It has to match kFirstRunTile,
    // kPlatePressed and PlainTile, or successors and maps would point to other tiles.
    std::vector<TileDef> tiles;
    tiles.push_back(TileDef{4, -1, -1, 0});
    for (int k = 0; k < kTerrainKinds; ++k) tiles.push_back(TileDef{uint8(k), -1, -1, 0});
    for (int r = 0; r < kRuns; ++r)
        for (int part = 0; part < 4; ++part) tiles.push_back(TileDef{kRunKinds[r][part], -1, r, part});
    // Appended after the runs to land on kPlatePressed. Its successor is the plain plate, whose
    // own successor is set to this tile below, so the two turn into each other.
    tiles.push_back(TileDef{56, PlainTile(56), -1, 1});
    auto run = [](Run r, int part) { return kFirstRunTile + int(r) * 4 + part; };
    // Each quarter changes to the same quarter of the next run, so a structure stays whole when
    // its four cells change. The buildings leave a foundation; the cottage and the keep leave
    // rubble, which in turn becomes cleared ground. Portal, foundations and cleared ground keep
    // -1.
    for (int part = 0; part < 4; ++part) {
        // Run(b) for 0..4 counts on the five buildings being the first enumerators, in the order
        // of kRunKinds.
        for (int b = 0; b < 5; ++b) tiles[size_t(run(Run(b), part))].successor = run(Run::Foundation, part);
        tiles[size_t(run(Run::Cottage, part))].successor = run(Run::Rubble, part);
        tiles[size_t(run(Run::Keep, part))].successor = run(Run::Rubble, part);
        tiles[size_t(run(Run::Rubble, part))].successor = run(Run::Cleared, part);
    }
    // From here on single tiles: the forest's change is final, while bridge and drawbridge, and
    // portcullis and threshold, are set in pairs that lead back to each other.
    tiles[size_t(PlainTile(1))].successor = PlainTile(29);   // forest burns to ash
    tiles[size_t(PlainTile(81))].successor = PlainTile(21);  // the drawbridge comes down
    tiles[size_t(PlainTile(21))].successor = PlainTile(81);
    tiles[size_t(PlainTile(82))].successor = PlainTile(59);  // the portcullis opens
    tiles[size_t(PlainTile(59))].successor = PlainTile(82);
    tiles[size_t(PlainTile(56))].successor = kPlatePressed;
    // A lone rubble tile has no quarter to match, so it takes the top left one of the cleared run.
    tiles[size_t(PlainTile(37))].successor = run(Run::Cleared, 0);
    return tiles;
}

// Built on the first call and shared from then on; the accessors below, TilePicture and
// TerrainSetBytes all read this one list.
const std::vector<TileDef>& Catalogue() {
    static const std::vector<TileDef> tiles = MakeCatalogue();
    return tiles;
}

// Gives the tile's pixels row by row, TILE_W to a row. The number is not checked: it must be from
// 0 to TerrainTileCount() - 1.
std::vector<uint8> TilePicture(int32 tile) {
    const TileDef& d = Catalogue()[size_t(tile)];
    std::vector<uint8> px(size_t(TILE_W) * TILE_H);
    if (d.art < 0) {
        Canvas c = KindPicture(d.kind, tile);
        // The pressed plate is of the same kind as the raised one, so KindPicture draws both alike
        // and only this dark patch tells them apart.
        if (tile == kPlatePressed) c.Rect(5, 12, 14, 24, R(2, 3));  // the plate pressed down
        return c.px;
    }
    // Paints the whole run and cuts out one quarter: part 3, for example, starts at x 20, y 38.
    const Canvas c = RunPicture(Run(d.art));
    const int ox = (d.part % 2) * TILE_W, oy = (d.part / 2) * TILE_H;
    for (int y = 0; y < TILE_H; ++y)
        for (int x = 0; x < TILE_W; ++x) px[size_t(y) * TILE_W + x] = c.Get(ox + x, oy + y);
    return px;
}

// ---------------------------------------------------------------------------
// Portraits: the picture of a kind in the status box (and the encyclopedia),
// 36 x 34 like the units' portraits: a close look at the kind's ground, or
// at its structure, in a frame of the owner's colours.

constexpr int kPortraitW = 36, kPortraitH = 34;

// The run that shows a structure's kind, and the row of the run that the
// portrait's look starts at; none for the kinds of plain ground.
bool PortraitRun(int kind, Run* run, int* top) {
    static const struct {
        int kind;
        Run run;
        int top;
    } kLooks[] = {
        {41, Run::Portal, 25},      {35, Run::Keep, 0},
        {50, Run::Cottage, 10},  {80, Run::Foundation, 25}, {37, Run::Rubble, 25},
    };
    for (const auto& l : kLooks)
        if (l.kind == kind) {
            *run = l.run;
            *top = l.top;
            return true;
        }
    // No look for this kind; run and top are left as the caller set them.
    return false;
}

Cel KindPortrait(int kind) {
    // The picture without its frame, which takes two pixels on each side: 32 x 30.
    Canvas inside(kPortraitW - 4, kPortraitH - 4, 0);
    Run run = Run::Building1;
    int top = 0;
    // Buildings count from 1, so 0 can stand for none. They are tried first, then the runs of the
    // other structures, then the plain tile of the kind.
    int building = 0;
    for (int b = 1; b <= kBuildingKinds; ++b)
        if (BuildingTerrain(b) == kind) building = b;
    if (building) {
        // The whole building on its ground, as its run shows it.
        Texture(inside, BuildingGround(building), 5100u + uint32(building));
        DrawBuilding(inside, building, 4, 1, inside.w - 8, inside.h - 1);
    } else if (PortraitRun(kind, &run, &top)) {
        const Canvas r = RunPicture(run);
        // Takes the middle 32 of the run's 40 columns, from x 4, and 30 rows from top. A look's
        // top must thus not exceed 46, or it would read below the run's 76 rows.
        for (int y = 0; y < inside.h; ++y)
            for (int x = 0; x < inside.w; ++x) inside.Put(x, y, r.Get(x + (r.w - inside.w) / 2, y + top));
    } else {
        // The walls share one look: a stretch of wall running across.
        const int shown = kind >= 60 && kind <= 75 ? 63 : kind;
        // The kind's plain tile number gives the seed, so the portrait shows the same speckle as
        // the tile on the map.
        const Canvas t = KindPicture(shown, PlainTile(shown));
        // A tile is narrower than the portrait, so it repeats sideways with its centre column in
        // the middle: x 16 reads (16 + 60 - 16 + 9) % 20 = 9. The 60 is three tile widths; it
        // keeps the sum positive without moving the picture. Downward, rows 6..35 fit without
        // repeating.
        for (int y = 0; y < inside.h; ++y)
            for (int x = 0; x < inside.w; ++x) inside.Put(x, y, t.Get((x + 60 - inside.w / 2 + 9) % t.w, y + 6));
    }
    Cel c = BlankCel(0, 0, uint16(kPortraitW), uint16(kPortraitH), 0);
    // The two outermost rings are the frame in side colours; everything else comes from inside,
    // shifted by the frame's two pixels.
    for (int y = 0; y < kPortraitH; ++y)
        for (int x = 0; x < kPortraitW; ++x) {
            const bool outer = x == 0 || y == 0 || x == kPortraitW - 1 || y == kPortraitH - 1;
            const bool inner = x == 1 || y == 1 || x == kPortraitW - 2 || y == kPortraitH - 2;
            uint8 v = outer ? uint8(kSide + 6) : inner ? uint8(kSide + 2) : inside.Get(x - 2, y - 2);
            c.pixels[size_t(y) * kPortraitW + size_t(x)] = v;
        }
    return c;
}

// ---------------------------------------------------------------------------
// Palettes: the room palette, with the grass and stone of each region.

void Shade(std::vector<uint8>& p, int first, int count, int dr, int dg, int db) {
    // Each colour takes three bytes, red, green, blue. Clamping keeps a shift from wrapping
    // around: 250 + 20 stays at 255, where a plain byte would turn to 14.
    for (int i = first; i < first + count; ++i) {
        p[size_t(i) * 3 + 0] = uint8(std::clamp(int(p[size_t(i) * 3 + 0]) + dr, 0, 255));
        p[size_t(i) * 3 + 1] = uint8(std::clamp(int(p[size_t(i) * 3 + 1]) + dg, 0, 255));
        p[size_t(i) * 3 + 2] = uint8(std::clamp(int(p[size_t(i) * 3 + 2]) + db, 0, 255));
    }
}

// ---------------------------------------------------------------------------
// Map effects: 20 x 38 cels with the hot spot at the tile's centre.

Cel EffectCel(int effect, int cel) {
    Cel c = BlankCel(9, 18, uint16(TILE_W), uint16(TILE_H), kClear);
    // Drawn on a canvas of the cel's own size, as its pixels replace the cel's at the end. An
    // effect number without a case yields a wholly clear cel.
    Canvas k(TILE_W, TILE_H, kClear);
    switch (effect) {
        case 302:  // rubble: a cloud of dust that settles
            // With each cel the puffs rise four pixels and grow by one: a radius of 3 x 2 in cel 0
            // becomes 6 x 5 in cel 3.
            for (int i = 0; i < 6; ++i) k.Ellipse(3 + i * 3, 30 - cel * 4 - (i % 3) * 3, 3 + cel, 2 + cel, kStone + 4 + i % 4);
            break;
        case 334:  // a component taken in: rising sparks
            // The sparks climb seven pixels a cel, the first from y 32 to y 11 over four cels,
            // while the ring around the centre widens.
            for (int i = 0; i < 5; ++i) k.Ellipse(4 + i * 3, 32 - cel * 7 - i * 2, 1, 1, 253);
            k.Ellipse(9, 18, 2 + cel, 3 + cel, R(7, 14), 1);
            break;
        case 392:  // a hit: a burst
            for (int a = 0; a < 8; ++a) {
                static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
                // Eight rays from the hot spot, longer in each cel: 3 across and 4 down in cel 0,
                // 7 and 10 in cel 2. Adding cel to the colour makes the flames flicker around the
                // burst.
                k.Line(9, 18, 9 + dx[a] * (3 + cel * 2), 18 + dy[a] * (4 + cel * 3), kFlame + (a + cel) % 4);
            }
            break;
    }
    c.pixels = k.px;
    return c;
}


// The number serves twice: it picks the drawing in EffectCel and becomes the number of the
// resource, so a new effect needs a case there as well.
void AddEffect(DataSet& set, int32 number, int cels) {
    std::vector<Cel> list;
    for (int i = 0; i < cels; ++i) list.push_back(EffectCel(number, i));
    Res r;
    r.type = RT_ANIM;
    r.number = uint32(number);
    r.cels = uint16(cels);
    r.data = MakeCels(list, true);
    r.trle = true;
    set.Add(r);
}

}  // namespace

// The kind is not checked; it must be from 0 to kTerrainKinds - 1.
const TerrainKindDef& TerrainKind(int kind) { return kKinds[kind]; }

// The tile of the run's top left quarter; the top right, bottom left and bottom right follow as +
// 1, + 2 and + 3.
int32 RunTile(Run run) { return kFirstRunTile + int32(run) * 4; }

// All sixteen walls map to the number of kind 60, so kind 67 gives kTerrainPortraits + 60.
// AddTerrain relies on this to store their portrait once.
int32 TerrainPortrait(int kind) { return kTerrainPortraits + (kind >= 60 && kind <= 75 ? 60 : kind); }

// Looks up the mask table backwards; bits above the lowest four are ignored. Mask 3, right and
// down, is found at k 7 and gives the plain tile of kind 67.
int32 WallTileOfMask(int mask) {
    for (int k = 0; k < 16; ++k)
        if (kMaskOfWallKind[k] == (mask & 15)) return PlainTile(60 + k);
    // The table holds each mask from 0 to 15 once, so the loop always finds one; this satisfies
    // the need for a return value.
    return PlainTile(60);
}

int32 PlatePressedTile() { return kPlatePressed; }
int32 TerrainTileCount() { return int32(Catalogue().size()); }
uint8 TerrainTileKind(int32 tile) { return Catalogue()[size_t(tile)].kind; }
// Gives -1 for a tile that doesn't change, so test for that before using the result as a tile
// number.
int32 TerrainTileSuccessor(int32 tile) { return Catalogue()[size_t(tile)].successor; }

// AddTerrain makes a terrain set for each group here, and a palette for each but 9100. A group
// added here without a branch in BattlePalette gets the plain room colours.
const std::vector<int32>& TerrainGroups() {
    // The second row: the groups of the story lines' and the legend
    // campaign's first stages that have no group of their own above, and
    // the group of the legend campaign's last battle (9410).
    static const std::vector<int32> groups = {9100, 9180, 9220, 9240, 9300, 9320, 9340, 9420,
                                              9120, 9140, 9160, 9200, 9260, 9280, 9360, 9380, 9400};
    return groups;
}

// Writes a header, a table of kinds with a fixed number of slots, then the tiles. Apart from the
// group number the bytes are the same for each group; the regions differ by their palettes.
std::vector<uint8> TerrainSetBytes(int32 group) {
    const std::vector<TileDef>& tiles = Catalogue();
    ByteWriter w;
    w.u32(uint32(group));  // not read: the set's own number
    w.u32(uint32(tiles.size()));
    w.u32(uint32(kTerrainKinds));
    // The 12 is the three numbers just written; the zeros fill up to the place where the kinds
    // begin.
    w.zeros(TERRAIN_KINDS_AT - 12);
    // Slots beyond the last kind are filled with zeros, so the tiles start at the same offset
    // however many kinds there are.
    for (uint32 k = 0; k < TERRAIN_KINDS_ROOM; ++k) {
        if (k >= uint32(kTerrainKinds)) {
            w.zeros(TERRAIN_KIND_BYTES);
            continue;
        }
        const TerrainKindDef& d = kKinds[k];
        // One kind takes 20 bytes of name and eight 4-byte numbers, 52 in all. This must equal
        // TERRAIN_KIND_BYTES, the size of an empty slot, or the tiles would shift.
        w.fixedString(d.name, 20);
        w.i32(d.move);
        w.i32(d.attack);
        w.i32(0);
        w.i32(d.defence);
        w.i32(0);
        w.i32(d.colour);
        w.i32(d.effect);
        w.i32(TerrainPortrait(int(k)));
    }
    for (size_t t = 0; t < tiles.size(); ++t) {
        // One tile is 1 + 4 + 8 bytes and 20 * 38 = 760 pixels, 773 in all, with nothing between
        // tiles; the position in the catalogue is the tile's number.
        w.u8(tiles[t].kind);
        w.i32(tiles[t].successor);
        w.zeros(8);
        const std::vector<uint8> px = TilePicture(int32(t));
        w.bytes(px.data(), px.size());
    }
    return w.data();
}

// Only the grass (224..246) and the stone (208..219) are shifted. The side colours, running water,
// flames and hue ramps stay as in the room palette, so owners look the same in each region.
std::vector<uint8> BattlePalette(int32 group) {
    std::vector<uint8> p = RoomPaletteColours();
    if (group == 9180) {
        Shade(p, 224, 23, -20, -10, 10);  // the cold grass of the fens
        Shade(p, 208, 12, -10, 0, 10);
    } else if (group == 9220) {
        Shade(p, 224, 23, 20, 10, -10);  // the dry grass of the barrows
        Shade(p, 208, 12, 20, 10, 0);
    } else if (group == 9240) {
        Shade(p, 224, 23, 10, -10, -20);  // the quarry's dusty grass
        Shade(p, 208, 12, 10, 10, 10);
    } else if (group == 9340) {
        Shade(p, 224, 23, 30, -20, -20);  // the scorched grass of the ember pass
        Shade(p, 208, 12, 10, -10, -10);
    } else if (group == 9300) {
        Shade(p, 224, 23, 40, 0, -20);  // autumn grass of the marches
        Shade(p, 208, 12, 10, 0, -10);
    } else if (group == 9320) {
        Shade(p, 224, 23, 10, 0, -10);  // the grey grass of the titans' vale
        Shade(p, 208, 12, 0, 0, 10);
    } else if (group == 9420) {
        Shade(p, 224, 23, -10, 20, 10);  // the bright grass of the training grounds
        Shade(p, 208, 12, 0, 10, 20);
    }
    return p;
}

void AddTerrain(DataSet& set) {
    for (int32 group : TerrainGroups()) {
        Res t;
        t.type = RT_WORLD;
        t.number = uint32(group);
        t.data = TerrainSetBytes(group);
        set.Add(t);
        if (group != 9100) {  // the room palette is group 9100's
            Res p;
            p.type = RT_PALETTE;
            p.number = uint32(group);
            p.data = BattlePalette(group);
            set.Add(p);
        }
    }

    TextGroup names;
    for (int k = 0; k < kTerrainKinds; ++k) names.push_back(TextEntry{uint32(k), kKinds[k].shown});
    // Shares the group with the names of the kinds, which are numbered from 0, so the kinds must
    // stay below 100.
    names.push_back(TextEntry{100, "Nothing"});  // the status box without a selection
    AddTextGroup(set, 1140, names);

    for (int k = 0; k < kTerrainKinds; ++k) {
        // Kinds 61..75 are skipped because their portrait number is that of kind 60; without this
        // the same resource number would be added sixteen times.
        if (TerrainPortrait(k) != kTerrainPortraits + k) continue;  // a wall: the first one's
        Res r;
        r.type = RT_ANIM;
        r.number = uint32(TerrainPortrait(k));
        r.cels = 1;
        r.data = MakeCels({KindPortrait(k)}, true);
        r.trle = true;
        set.Add(r);
    }

    // The second number is how many cels to draw; the drawings grow with the cel, so a higher
    // count also makes the last one larger or higher.
    AddEffect(set, 302, 4);
    AddEffect(set, 334, 4);
    // 358 (a creature appears) and 360 (a sparkle) come with the units' effects.
    AddEffect(set, 392, 3);
}

}  // namespace mkdata
