// Test cards: pictures for checking the screen, the blitter and the packers
// on the real data path.
//
//   CEL 60000   a full-screen card (320 x 400) with a transparent border,
//               grey and colour bars, a gradient and a checkerboard; its
//               pixels are TRLE rows (and the whole is T12-packed)
//   ANIM 60001  four 32 x 32 frames of a turning marker, plain pixels
#include <cstdlib>

#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 kTransparent = 254;

Cel FullCard() {
    Cel c;
    c.width = 320;
    c.height = 400;
    c.x = 160;
    c.y = 200;
    c.pixels.assign(size_t(c.width) * c.height, kTransparent);
    for (int y = 8; y < c.height - 8; ++y) {
        for (int x = 8; x < c.width - 8; ++x) {
            uint8 v;
            if (y < 80) v = uint8((x - 8) * 16 / 304);                      // grey bars
            else if (y < 160) v = uint8(16 + 16 * ((x - 8) * 11 / 304) + 12);  // colour bars
            else if (y < 240) v = uint8(16 + 16 * 6 + (x - 8) * 16 / 304);  // a blue ramp
            else if (y < 320) v = ((x / 16 + y / 16) & 1) ? 15 : 0;       // checkerboard
            else v = uint8(192 + (x - 8) * 8 / 304);                        // side colours
            c.pixels[size_t(y) * c.width + x] = v;
        }
    }
    // A white frame and a cross through the centre.
    for (int x = 8; x < c.width - 8; ++x) {
        c.pixels[size_t(8) * c.width + x] = 255;
        c.pixels[size_t(c.height - 9) * c.width + x] = 255;
        c.pixels[size_t(c.height / 2) * c.width + x] = 253;
    }
    for (int y = 8; y < c.height - 8; ++y) {
        c.pixels[size_t(y) * c.width + 8] = 255;
        c.pixels[size_t(y) * c.width + c.width - 9] = 255;
        c.pixels[size_t(y) * c.width + c.width / 2] = 253;
    }
    return c;
}

// A marker arm pointing in one of four directions.
Cel MarkerFrame(int frame) {
    Cel c;
    c.width = 32;
    c.height = 32;
    c.x = 16;
    c.y = 16;
    c.lastWord = uint16(frame);
    c.pixels.assign(32 * 32, kTransparent);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            const int d2 = dx * dx + dy * dy;
            if (d2 >= 12 * 12 && d2 < 15 * 15) c.pixels[size_t(y) * 32 + x] = 192 + 4;
            bool arm = false;
            switch (frame) {
                case 0: arm = std::abs(dx) <= 1 && dy < 0 && dy > -12; break;
                case 1: arm = std::abs(dy) <= 1 && dx > 0 && dx < 12; break;
                case 2: arm = std::abs(dx) <= 1 && dy > 0 && dy < 12; break;
                default: arm = std::abs(dy) <= 1 && dx < 0 && dx > -12; break;
            }
            if (arm) c.pixels[size_t(y) * 32 + x] = 255;
        }
    }
    return c;
}

}  // namespace

void AddTestCards(DataSet& set) {
    Res card;
    card.type = RT_CEL;
    card.number = 60000;
    card.cels = 1;
    card.trle = true;
    card.data = MakeCels({FullCard()}, true);
    set.Add(card);

    Res marker;
    marker.type = RT_ANIM;
    marker.number = 60001;
    marker.cels = 4;
    marker.user[0] = 4;  // frames in the loop
    std::vector<Cel> frames;
    for (int f = 0; f < 4; ++f) frames.push_back(MarkerFrame(f));
    marker.data = MakeCels(frames, false);
    set.Add(marker);
}

}  // namespace mkdata
