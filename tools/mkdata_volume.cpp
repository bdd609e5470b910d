// The volume screen's pieces of the popup backdrop (ANIM 40, drawn with the
// controls' pictures) and the player's settings file of the volumes.
//
//   40 cel 4  the volume track, 96 x 30, shown at (112, 140): a sunken
//             groove along row 15 from x 4 to x 91 (the knob runs from x 8
//             to x 86 of it, screen 120 to 198), ticks below it at both ends
//             and the quarters; the rest transparent
//   40 cel 5  the volume knob, 11 x 21, hot spot (5, 10) in its middle: a
//             bevelled bronze slab with a bright line down its centre
//   sound.cfg the volumes: a comment line, "DigiVolume" and "MidiVolume",
//             both at 127 (what the sound manager starts with)
#include <filesystem>
#include <fstream>

#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;  // transparent
// Room palette 9100: the stone ramp 208..219, the orange ramp 32..47.
constexpr uint8 kStoneDark = 208, kStoneDeep = 209, kStoneLight = 218;
constexpr uint8 kBronze = 41, kBronzeLight = 46, kBronzeDark = 35, kBright = 253;

const char kSoundConfig[] =
    "; Varnhold sound settings: each volume from 0 (silent) to 127 (full)\n"
    "DigiVolume\t=\t127\n"
    "MidiVolume\t=\t127\n";

}  // namespace

Cel VolumeTrack() {
    Cel c = BlankCel(0, 0, 96, 30, T);
    constexpr int x1 = 4, x2 = 91, row = 15;
    for (int x = x1; x <= x2; ++x) {
        PutPixel(c, x, row - 2, kStoneDark);
        PutPixel(c, x, row - 1, kStoneDeep);
        PutPixel(c, x, row, kStoneDeep);
        PutPixel(c, x, row + 1, kStoneDeep);
        PutPixel(c, x, row + 2, kStoneLight);
    }
    for (int y = row - 2; y <= row + 2; ++y) {
        PutPixel(c, x1, y, kStoneDark);
        PutPixel(c, x2, y, kStoneLight);
    }
    // Ticks at the knob's ends (x 8 and 86) and at the quarters between.
    for (int k = 0; k <= 4; ++k) {
        const int x = 8 + 78 * k / 4;
        const int length = k == 0 || k == 4 ? 6 : 3;
        for (int y = row + 5; y < row + 5 + length; ++y) PutPixel(c, x, y, kStoneDark);
    }
    return c;
}

Cel VolumeKnob() {
    Cel c = BlankCel(5, 10, 11, 21, T);
    for (int y = 1; y < 20; ++y)
        for (int x = 1; x < 10; ++x) PutPixel(c, x, y, kBronze);
    for (int x = 1; x < 10; ++x) {
        PutPixel(c, x, 1, kBronzeLight);
        PutPixel(c, x, 19, kBronzeDark);
    }
    for (int y = 1; y < 20; ++y) {
        PutPixel(c, 1, y, kBronzeLight);
        PutPixel(c, 9, y, kBronzeDark);
    }
    for (int y = 0; y < 21; ++y) {
        PutPixel(c, 0, y, kStoneDark);
        PutPixel(c, 10, y, kStoneDark);
    }
    for (int x = 0; x < 11; ++x) {
        PutPixel(c, x, 0, kStoneDark);
        PutPixel(c, x, 20, kStoneDark);
    }
    for (int y = 3; y < 18; ++y) PutPixel(c, 5, y, kBright);
    return c;
}

bool MkWriteSoundConfig(const std::filesystem::path& dir) {
    std::ofstream out(dir / "sound.cfg", std::ios::binary);
    out << kSoundConfig;
    return bool(out);
}

}  // namespace mkdata
