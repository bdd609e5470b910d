// Palettes (type 5): 256 entries of red, green, blue, 768 bytes.
//
//   1  the game palette: black, a grey ramp, eleven colour ramps of 16, the
//      side-colour range 192..199, earth and sky ramps, and the fixed
//      entries 253 yellow, 254 cyan (the transparent index), 255 white
//   2  grey: entry i is i, i, i
//   3  sepia, for story pages; lies as a loose file with its header
#include <algorithm>

#include "mkdata.hpp"

namespace mkdata {

namespace {

using Palette = std::vector<uint8>;

void Set(Palette& p, int i, int r, int g, int b) {
    p[size_t(i) * 3 + 0] = uint8(std::clamp(r, 0, 255));
    p[size_t(i) * 3 + 1] = uint8(std::clamp(g, 0, 255));
    p[size_t(i) * 3 + 2] = uint8(std::clamp(b, 0, 255));
}

// count entries from (r0, g0, b0) to (r1, g1, b1), ends included.
void Ramp(Palette& p, int first, int count, int r0, int g0, int b0, int r1, int g1, int b1) {
    for (int k = 0; k < count; ++k) {
        const int d = count > 1 ? count - 1 : 1;
        Set(p, first + k, r0 + (r1 - r0) * k / d, g0 + (g1 - g0) * k / d, b0 + (b1 - b0) * k / d);
    }
}

Palette GamePalette() {
    Palette p(768, 0);
    Ramp(p, 0, 16, 0, 0, 0, 240, 240, 240);  // 0 black .. 15 light grey
    // Eleven hue ramps of 16 entries from 16 to 191, dark to light.
    const int hues[11][3] = {{200, 40, 30},  {220, 120, 30}, {230, 200, 60}, {90, 170, 50},
                             {40, 120, 60},  {40, 160, 160}, {50, 90, 190},  {110, 60, 170},
                             {170, 60, 130}, {150, 100, 60}, {120, 120, 100}};
    for (int h = 0; h < 11; ++h) {
        const int base = 16 + 16 * h;
        Ramp(p, base, 8, hues[h][0] / 8, hues[h][1] / 8, hues[h][2] / 8, hues[h][0], hues[h][1],
             hues[h][2]);
        Ramp(p, base + 8, 8, hues[h][0], hues[h][1], hues[h][2], 128 + hues[h][0] / 2,
             128 + hues[h][1] / 2, 128 + hues[h][2] / 2);
    }
    Ramp(p, 192, 8, 20, 30, 90, 140, 170, 255);   // side colours (remapped per side)
    Ramp(p, 200, 16, 40, 28, 16, 180, 150, 100);  // earth
    Ramp(p, 216, 16, 30, 60, 20, 150, 200, 90);   // grass
    Ramp(p, 232, 16, 20, 40, 90, 150, 200, 250);  // water and sky
    Ramp(p, 248, 5, 255, 60, 0, 255, 230, 120);   // fire
    Set(p, 253, 255, 255, 0);
    Set(p, 254, 0, 255, 255);
    Set(p, 255, 255, 255, 255);
    return p;
}

Palette GreyPalette() {
    Palette p(768);
    for (int i = 0; i < 256; ++i) Set(p, i, i, i, i);
    return p;
}

Palette SepiaPalette() {
    Palette p(768);
    for (int i = 0; i < 256; ++i) {
        // Integer arithmetic only, so every host builds the same bytes.
        Set(p, i, 40 + i * 215 / 255, 24 + i * 196 / 255, 10 + i * i * 160 / (255 * 255));
    }
    Set(p, 254, 0, 255, 255);
    return p;
}

}  // namespace

void AddPalettes(DataSet& set) {
    Res game;
    game.type = RT_PALETTE;
    game.number = 1;
    game.data = GamePalette();
    set.Add(game);

    Res grey;
    grey.type = RT_PALETTE;
    grey.number = 2;
    grey.data = GreyPalette();
    grey.t12 = false;  // stored plain
    set.Add(grey);

    Res sepia;
    sepia.type = RT_PALETTE;
    sepia.number = 3;
    sepia.data = SepiaPalette();
    sepia.place = Place::Loose;
    set.Add(sepia);
}

}  // namespace mkdata
