// Image resources of the sprite test scene (types 0 CEL and 1 ANIM) and the
// palette it is shown with. Everything is drawn here in integer arithmetic.
//
//   8800 CEL   backdrop, 320 x 400 raw, no transparent pixel: bands, a grid
//              and a ramp of every colour, so that any misplaced pixel shows
//   8801 ANIM  banner, 4 raw cels of 24 x 32, hot spot (12, 31) at the
//              feet; a transparent surround, the side colours 192..199 in
//              the cloth and a number of stripes telling the cel
//   8802 ANIM  blob, 3 TRLE cels of 40 x 30, hot spot (20, 15) in the
//              middle; transparent corners and a side-colour ring
//   8803 CEL   wall, 1 TRLE cel of 120 x 50, hot spot (0, 0), for clipping
//              at the screen edges; long runs and noise
//   8804 ANIM  mark, 2 raw cels of 9 x 7 whose hot spots lie outside the
//              cel (-4, 10) and (12, -3)
//   8805 CEL   probe, 1 raw cel of 20 x 30, hot spot (10, 30)
//   8848, 8849, 8850, 8855 .. 8859 ANIM  a walker's set (base 8850): the
//              standing animations 8848, 8849, 8850 and 8859 and the four
//              facing animations 8855 (right and down), 8856 (left and
//              down), 8857 (right and up), 8858 (left and up); 2 raw cels of
//              16 x 24 each, hot spot (8, 23), an arrow showing the way
//   8800 palette  the scene's colours: the side range 192..199 a ramp of
//              blue, 254 cyan
#include "mkdata.hpp"

namespace mkdata {

namespace {

constexpr uint8 T = 254;  // transparent

Cel Blank(int32 x, int32 y, uint16 w, uint16 h, uint8 fill) { return BlankCel(x, y, w, h, fill); }

void Put(Cel& c, int x, int y, uint8 v) { PutPixel(c, x, y, v); }

// A little generator of the builder's own, so every host draws the same noise.
struct Lcg {
    uint32 s;
    uint32 Next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
};

Cel Backdrop() {
    Cel c = Blank(0, 0, 320, 400, 0);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8 v = uint8(16 + ((y / 25) * 16 + x / 20) % 176);  // bands of colour ramps
            if (x % 40 == 0 || y % 50 == 0) v = 15;                 // grid
            if (y >= 390) v = uint8(x % 254);                       // every colour but 254
            Put(c, x, y, v);
        }
    return c;
}

Cel Banner(int cel) {
    Cel c = Blank(12, 31, 24, 32, T);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 24; ++x) {
            if (x == 2 || x == 3) Put(c, x, y, 100);  // the pole
            else if (y < 20 && x > 3 && x < 22 + (y % 4 == 0)) Put(c, x, y, uint8(192 + (x + y + cel) % 8));
        }
    for (int s = 0; s <= cel; ++s)
        for (int x = 6; x < 20; ++x) Put(c, x, 2 + 4 * s, 40);  // one stripe per cel number
    Put(c, 12, 31, 253);                                         // the hot spot
    return c;
}

Cel Blob(int cel) {
    Cel c = Blank(20, 15, 40, 30, T);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int dx = x - 20, dy = (y - 15) * 4 / 3;
            const int d2 = dx * dx + dy * dy;
            if (d2 < 400 - cel * 30) {
                uint8 v = uint8(80 + (x / 5 + y / 5 + cel) % 8);
                if (d2 > 220) v = uint8(192 + (x + cel) % 8);  // side-colour ring
                if (dx > 0 && dx < 4 && dy < 0) v = T;         // a hole to see through
                Put(c, x, y, v);
            }
        }
    return c;
}

Cel Wall() {
    Cel c = Blank(0, 0, 120, 50, T);
    Lcg rng{8803};
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 120; ++x) {
            uint8 v;
            if (y < 5) v = uint8(200 + x / 8);                 // long runs
            else if ((x / 12 + y / 9) % 2) v = uint8(130 + rng.Next() % 30);  // noise
            else if ((x + y) % 17 == 0) v = T;
            else v = uint8(196 + (y % 4));
            Put(c, x, y, v);
        }
    return c;
}

Cel Mark(int cel) {
    Cel c = cel == 0 ? Blank(-4, 10, 9, 7, T) : Blank(12, -3, 9, 7, T);
    for (int i = 0; i < 7; ++i) {
        Put(c, i + 1, i, 253);
        Put(c, 7 - i, i, uint8(cel ? 199 : 192));
    }
    return c;
}

// A walker facing (dx, dy) (each -1 or 1), or standing (0, 0) with a number
// of dots telling which standing animation it is.
Cel Walker(int dx, int dy, int dots, int cel) {
    Cel c = Blank(8, 23, 16, 24, T);
    for (int y = 4; y < 22; ++y)
        for (int x = 5; x < 11; ++x) Put(c, x, y, uint8(192 + (y / 3) % 8));
    for (int x = 6; x < 10; ++x)
        for (int y = 0; y < 4; ++y) Put(c, x, y, 60);
    Put(c, 5 + cel * 5, 22, 20);  // a stepping foot
    Put(c, 5 + cel * 5, 23, 20);
    if (dx || dy)
        for (int k = 0; k < 5; ++k) Put(c, 8 + dx * k, 12 + dy * k, 253);
    for (int d = 0; d < dots; ++d) Put(c, 1 + 2 * d, 1, 255);
    return c;
}

Res Image(uint8 type, uint32 number, const std::vector<Cel>& cels, bool trle) {
    return ImageRes(type, number, cels, trle);
}

std::vector<uint8> ScenePalette() {
    std::vector<uint8> p(768);
    for (int i = 0; i < 256; ++i) {
        p[size_t(i) * 3 + 0] = uint8((i * 37) % 256);
        p[size_t(i) * 3 + 1] = uint8((i * 91 + 40) % 256);
        p[size_t(i) * 3 + 2] = uint8((i * 53 + 90) % 256);
    }
    for (int i = 0; i < 8; ++i) {
        p[size_t(192 + i) * 3 + 0] = uint8(20 + 15 * i);
        p[size_t(192 + i) * 3 + 1] = uint8(30 + 18 * i);
        p[size_t(192 + i) * 3 + 2] = uint8(120 + 19 * i);
    }
    const uint8 fixed[][4] = {{0, 0, 0, 0}, {253, 255, 255, 0}, {254, 0, 255, 255}, {255, 255, 255, 255}};
    for (const auto& f : fixed) {
        p[size_t(f[0]) * 3 + 0] = f[1];
        p[size_t(f[0]) * 3 + 1] = f[2];
        p[size_t(f[0]) * 3 + 2] = f[3];
    }
    return p;
}

}  // namespace

void AddImages(DataSet& set) {
    set.Add(Image(RT_CEL, 8800, {Backdrop()}, false));
    set.Add(Image(RT_ANIM, 8801, {Banner(0), Banner(1), Banner(2), Banner(3)}, false));
    set.Add(Image(RT_ANIM, 8802, {Blob(0), Blob(1), Blob(2)}, true));
    set.Add(Image(RT_CEL, 8803, {Wall()}, true));
    set.Add(Image(RT_ANIM, 8804, {Mark(0), Mark(1)}, false));
    Cel probe = Blank(10, 30, 20, 30, T);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x + y) % 3) Put(probe, x, y, uint8(30 + x + y));
    set.Add(Image(RT_CEL, 8805, {probe}, false));

    struct Walk {
        uint32 number;
        int dx, dy, dots;
    } walks[] = {{8848, 0, 0, 1}, {8849, 0, 0, 2}, {8850, 0, 0, 3}, {8859, 0, 0, 4}, {8855, 1, 1, 0},
                 {8856, -1, 1, 0}, {8857, 1, -1, 0}, {8858, -1, -1, 0}};
    for (const Walk& w : walks)
        set.Add(Image(RT_ANIM, w.number, {Walker(w.dx, w.dy, w.dots, 0), Walker(w.dx, w.dy, w.dots, 1)},
                      false));

    Res palette;
    palette.type = RT_PALETTE;
    palette.number = 8800;
    palette.data = ScenePalette();
    set.Add(palette);
}

}  // namespace mkdata
