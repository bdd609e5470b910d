// The game's drawing routines over the cel blitter: cels and raw bitmaps drawn
// into cels with hot-spot placement, clipping, transparency and the side
// colour remap; one pixel read back; font and side colours; and the screen
// tint of FadeTo, checked on the drawing page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "FADE.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RECT.HPP"
#include "VRHFUNCS.HPP"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

using namespace vrhtest;

namespace {

// A destination cel of w x h filled with one colour; its data as the routines
// take it.
struct Canvas {
    grip g = 0;
    int32 number = 0;
    int w = 0, h = 0;
    Canvas(int width, int height, uint8 fill) : w(width), h(height) {
        g = ACreateCel(&number, 0, 0, uint16(width), uint16(height), fill, 0);
    }
    uint8* Data() const { return AGetResData(g); }
    uint8 At(int x, int y) const { return Data()[18 + y * w + x]; }
    // The bounding box of the pixels that are not `fill`; empty (x2 < x1) when none.
    Rectangle Painted(uint8 fill) const {
        Rectangle r(w, h, -1, -1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != fill) {
                    r.x1 = std::min(r.x1, x);
                    r.y1 = std::min(r.y1, y);
                    r.x2 = std::max(r.x2, x);
                    r.y2 = std::max(r.y2, y);
                }
        return r;
    }
};

// A source cel made at run time: w x h of `fill` with a hot spot, and a
// different colour in its top-left pixel so that the placement shows.
int32 SourceCel(int32 hotX, int32 hotY, int w, int h, uint8 fill) {
    int32 number = 0;
    const grip g = ACreateCel(&number, hotX, hotY, uint16(w), uint16(h), fill, 0);
    AGetResData(g)[18] = 3;
    return number;
}

class Drawing : public testing::Test {
protected:
    UiWorld world;
};

TEST_F(Drawing, HotSpotsPlaceTheCel) {
    // A hot spot of (-3, 4) at (10, 10): only the negative part moves the cel
    // without the flag, both parts with it.
    struct Case {
        int32 hotX, hotY;
        bool flag;
        int wantX, wantY;
    } cases[] = {
        {-3, 4, false, 13, 10},
        {-3, 4, true, 13, 6},
        {2, 3, false, 10, 10},
        {2, 3, true, 8, 7},
        {0, -5, false, 10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hotX << "," << c.hotY << " flag " << c.flag);
        Canvas canvas(40, 40, 0);
        const int32 src = SourceCel(c.hotX, c.hotY, 5, 6, 9);
        DrawCel(canvas.Data(), 10, 10, RES_CEL, src, 1, true, 0, c.flag);
        const Rectangle r = canvas.Painted(0);
        EXPECT_EQ(r.x1, c.wantX);
        EXPECT_EQ(r.y1, c.wantY);
        EXPECT_EQ(r.x2, c.wantX + 4);
        EXPECT_EQ(r.y2, c.wantY + 5);
        EXPECT_EQ(canvas.At(c.wantX, c.wantY), 3);
    }
}

TEST_F(Drawing, TheCelIsCutAtEveryEdgeOfTheDestination) {
    const int32 src = SourceCel(0, 0, 10, 10, 9);
    struct Case {
        int32 x, y;
        int x1, y1, x2, y2;
    } cases[] = {
        {15, 15, 15, 15, 19, 19},   // right and bottom
        {-4, -6, 0, 0, 5, 3},       // left and top
        {-20, 5, 20, 20, -1, -1},   // wholly outside: nothing
        {5, 30, 20, 20, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Canvas canvas(20, 20, 0);
        DrawCel(canvas.Data(), c.x, c.y, RES_CEL, src, 1, true, 0, false);
        const Rectangle r = canvas.Painted(0);
        EXPECT_EQ(r.x1, c.x1);
        EXPECT_EQ(r.y1, c.y1);
        EXPECT_EQ(r.x2, c.x2);
        EXPECT_EQ(r.y2, c.y2);
    }
    // The part drawn is the part of the source that lands inside.
    Canvas canvas(20, 20, 0);
    DrawCel(canvas.Data(), -1, -1, RES_CEL, src, 1, true, 0, false);
    EXPECT_EQ(canvas.At(0, 0), 9) << "the corner pixel of colour 3 lies outside";
}

TEST_F(Drawing, ADestinationIsWrittenOnlyAsFarAsItsBlockGoes) {
    // A header that claims more rows than its block holds.
    Canvas canvas(20, 10, 0);
    uint8* d = canvas.Data();
    d[10] = 200;  // height 200
    const int32 src = SourceCel(0, 0, 20, 40, 9);
    DrawCel(d, 0, 0, RES_CEL, src, 1, true, 0, false);
    EXPECT_EQ(canvas.Painted(0).y2, 9);
}

TEST_F(Drawing, APartOfACelAndACelResourceAlwaysDrawsCelOne) {
    Canvas canvas(48, 16, 0);
    DrawCelInRect(canvas.Data(), 0, 0, RES_ANIM, 8810, 2, Rectangle(10, 4, 19, 7), false, 0);
    const CelPixels cel = ReadCel(RES_ANIM, 8810, 2);
    EXPECT_EQ(canvas.Painted(0).x2, 9);
    EXPECT_EQ(canvas.Painted(0).y2, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas.At(x, y), cel.At(10 + x, 4 + y)) << x << "," << y;

    // A CEL resource has one cel: cel 5 asked for draws cel 1.
    Canvas one(30, 40, 0);
    DrawCel(one.Data(), 0, 0, RES_CEL, 8811, 5, false, 0, false);
    const CelPixels knob = ReadCel(RES_CEL, 8811, 1);
    for (int y = 0; y < knob.height; ++y)
        for (int x = 0; x < knob.width; ++x) ASSERT_EQ(one.At(x, y), knob.At(x, y));
}

TEST_F(Drawing, TransparencyAndTheSideColourRemap) {
    const CelPixels cel = ReadCel(RES_ANIM, 8810, 1);
    const grip table = AAlloc(8);
    uint8* t = static_cast<uint8*>(ADeref(table));
    for (int i = 0; i < 8; ++i) t[i] = uint8(40 + i);

    Canvas plain(48, 16, 1), remapped(48, 16, 1), opaque(48, 16, 1);
    DrawCel(plain.Data(), 0, 0, RES_ANIM, 8810, 1, true, 0, false);
    DrawCel(remapped.Data(), 0, 0, RES_ANIM, 8810, 1, true, table, false);
    DrawCel(opaque.Data(), 0, 0, RES_ANIM, 8810, 1, false, table, false);
    int sides = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8 c = cel.At(x, y);
            const bool side = c >= 192 && c <= 199;
            sides += side;
            EXPECT_EQ(plain.At(x, y), c == 254 ? 1 : c);
            EXPECT_EQ(remapped.At(x, y), c == 254 ? 1 : side ? 40 + (c - 192) : c);
            EXPECT_EQ(opaque.At(x, y), side ? 40 + (c - 192) : c);
        }
    EXPECT_GT(sides, 100) << "the test button's face is in the side colours";
    EXPECT_EQ(cel.At(0, 0), 254) << "its corners are transparent";
    AFree(table);
}

TEST_F(Drawing, PackedCelsDrawWithoutTheRemap) {
    // 8802 is TRLE-packed, with a side-colour ring.
    const grip table = AAlloc(8);
    std::memset(ADeref(table), 7, 8);
    Canvas a(40, 30, 1), b(40, 30, 1);
    DrawCel(a.Data(), 0, 0, RES_ANIM, 8802, 2, true, 0, false);
    DrawCel(b.Data(), 0, 0, RES_ANIM, 8802, 2, true, table, false);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 18 + 40 * 30), 0);
    EXPECT_NE(a.Painted(1).x2, -1);
    AFree(table);
}

TEST_F(Drawing, RawBitmapsAndOnePixel) {
    const uint8 bitmap[6] = {1, 254, 3, 192, 5, 6};
    const grip table = AAlloc(8);
    std::memset(ADeref(table), 77, 8);
    Canvas t(4, 4, 0), o(4, 4, 0);
    CopyClipped(t.Data(), 2, 1, bitmap, 3, 2, true, table);
    CopyClipped(o.Data(), 2, 1, bitmap, 3, 2, false, 0);
    EXPECT_EQ(t.At(2, 1), 1);
    EXPECT_EQ(t.At(3, 1), 0) << "254 is transparent";
    EXPECT_EQ(t.At(2, 2), 77) << "192 remapped";
    EXPECT_EQ(o.At(3, 1), 254);
    EXPECT_EQ(o.At(2, 2), 192);
    EXPECT_EQ(t.Painted(0).x2, 3) << "the third column is cut at the edge";
    AFree(table);

    const CelPixels cel = ReadCel(RES_ANIM, 8810, 1);
    for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {47, 15}, {20, 3}})
        EXPECT_EQ(GetCelPixel(x, y, RES_ANIM, 8810, 1), cel.At(x, y)) << x << "," << y;
    EXPECT_EQ(GetCelPixel(48, 0, RES_ANIM, 8810, 1), 254) << "outside the cel";
    EXPECT_EQ(GetCelPixel(-1, 3, RES_ANIM, 8810, 1), 254);
    // A hot spot does not move the pixel read.
    const int32 src = SourceCel(-3, -2, 5, 5, 9);
    EXPECT_EQ(GetCelPixel(0, 0, RES_CEL, src, 1), 3);
}

TEST_F(Drawing, TooFewCelsIsFatal) {
    Canvas canvas(10, 10, 0);
    EXPECT_EXIT(DrawCel(canvas.Data(), 0, 0, RES_ANIM, 8810, 4, true, 0, false),
                testing::ExitedWithCode(1),
                "Resource 8810 only has 3 cels.  4 requested\n\tat line 89, file src/SRC/VRHFUNC2.CPP");
    EXPECT_EXIT(DrawCelClipped(canvas.Data(), 0, 0, RES_ANIM, 8810, 7, 0, 0, 3, 3, true, 0, false),
                testing::ExitedWithCode(1),
                "Resource 8810 only has 3 cels.  7 requested\n\tat line 128, file src/SRC/VRHFUNC2.CPP");
}

TEST_F(Drawing, FontColoursAndSideColours) {
    SetFontColors(1, 2, 3, 4, 5, 6, 7);
    SetFontColors3(10, 11, 12);
    const uint8 want3[7] = {10, 11, 12, 11, 12, 6, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(AGetFontColor(i), want3[i]) << i;
    SetFontColors5(20, 21, 22, 23, 24);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(AGetFontColor(i), 20 + i);

    TPalette* p = new TPalette;
    TPalette* schemes = new TPalette;
    schemes->Load(SIDE_SCHEME_PALETTE);
    const std::vector<uint8> before(p->Table(), p->Table() + 768);
    SetSideColors(p->OwnGrip(), 0, 3);
    EXPECT_EQ(std::vector<uint8>(p->Table(), p->Table() + 768), before) << "scheme 0 changes nothing";
    SetSideColors(p->OwnGrip(), 2, 5);
    EXPECT_EQ(std::memcmp(p->Table() + 192 * 3, schemes->Table() + (184 + 16) * 3, 24), 0);
    EXPECT_EQ(std::memcmp(p->Table() + 200 * 3, schemes->Table() + (184 + 40) * 3, 24), 0);
    EXPECT_EQ(std::memcmp(p->Table(), before.data(), 192 * 3), 0);
    EXPECT_EQ(std::memcmp(p->Table() + 208 * 3, before.data() + 208 * 3, 48 * 3), 0);
    delete schemes;
    delete p;
    EXPECT_EXIT(SetSideColors(0, 1, 2), testing::ExitedWithCode(1),
                "Invalid palette grip\n\tat line 128, file src/SRC/VRHFUNCS.CPP");
}

// ---------------------------------------------------------------------------
// FadeTo

TEST(FadeRemap, NearestOfTheFirstSixteenColours) {
    std::vector<uint8> pal(768, 0);
    // Entries 0..15: a grey ramp 0, 16, ..., 240; entries 1 and 2 the same
    // colour, so the lower wins the tie.
    for (int i = 0; i < 16; ++i) pal[size_t(i) * 3] = pal[size_t(i) * 3 + 1] = pal[size_t(i) * 3 + 2] = uint8(16 * i);
    pal[6] = pal[7] = pal[8] = 16;
    for (int i = 16; i < 256; ++i) pal[size_t(i) * 3] = pal[size_t(i) * 3 + 1] = pal[size_t(i) * 3 + 2] = uint8(i);
    uint8 out[256];
    FadeTo::BuildRemap(pal.data(), 100, 200, 200, 200, out);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], 12) << "every colour to the one nearest (200, 200, 200)";
    FadeTo::BuildRemap(pal.data(), 0, 0, 0, 0, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 1) << "a tie goes to the lower entry";
    EXPECT_EQ(out[100], 6);   // 100 is nearest 96
    EXPECT_EQ(out[255], 15);
    // Half way to black: 200 becomes 100, nearest 96 (entry 6).
    FadeTo::BuildRemap(pal.data(), 50, 0, 0, 0, out);
    EXPECT_EQ(out[200], 6);
    EXPECT_EQ(out[15], 7) << "240 becomes 120, as near 112 (entry 7) as 128: the lower wins";
    EXPECT_EQ(out[17], 1) << "17 becomes 9 (17 - 8.5 truncated toward 17), nearer 16 than 0";
}

class Tint : public testing::Test {
protected:
    void SetUp() override {
        // A screen to tint: the sample backdrop as a sprite.
        back = new Guy;
        back->SetRes(RES_CEL, 8800, 1);
        back->SetPos(0, 0);
        back->Show();
        world.mouse->ForceShowCount(1);  // the cursor stays off the page compared
        AUpdateScreen();
        room = new ProbeRoom;
        palette = new TPalette;
        palette->Load(9100);
    }
    void TearDown() override {
        delete room;
        delete palette;
        delete back;
    }
    UiWorld world;
    Guy* back = nullptr;
    ProbeRoom* room = nullptr;
    TPalette* palette = nullptr;
};

TEST_F(Tint, EverythingOutsideTheKeptAreaIsRemappedOnThePage) {
    const std::vector<uint8> before = world.Page();
    FadeTo* fade = new FadeTo;
    const Rectangle kept(89, 92, 230, 307);
    fade->Start(320, 400, 1000, room->OwnGrip(), palette->OwnGrip(), 0, kept, 0, 0, 0);
    uint8 remap[256];
    FadeTo::BuildRemap(palette->Table(), 0, 0, 0, 0, remap);
    EXPECT_EQ(std::memcmp(remap, fade->Remap(), 256), 0);
    AUpdateScreen();
    const std::vector<uint8> after = world.Page();
    int changed = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8 was = before[size_t(y) * 320 + x];
            const uint8 want = kept.Contains(x, y) ? was : remap[was];
            ASSERT_EQ(after[size_t(y) * 320 + x], want) << x << "," << y;
            changed += want != was;
        }
    EXPECT_GT(changed, 50000);
    for (int i = 0; i < 256; ++i) EXPECT_LT(remap[i], 16);

    // Restored, the page is the room again.
    fade->Restore();
    AUpdateScreen();
    EXPECT_EQ(world.Page(), before);
    delete fade;
}

TEST_F(Tint, AHundredPercentIsOneColourAndTheKeptAreaMayLieInOneHalf) {
    const std::vector<uint8> before = world.Page();
    FadeTo* fade = new FadeTo;
    const Rectangle kept(10, 20, 60, 50);  // in the upper half only
    fade->Start(320, 400, 1000, room->OwnGrip(), palette->OwnGrip(), 100, kept, 255, 255, 255);
    AUpdateScreen();
    uint8 remap[256];
    FadeTo::BuildRemap(palette->Table(), 100, 255, 255, 255, remap);
    const std::vector<uint8> after = world.Page();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(after[size_t(y) * 320 + x], kept.Contains(x, y) ? before[size_t(y) * 320 + x] : remap[0])
                << x << "," << y;
    // Two sprites, each a half, in the context's pictures.
    EXPECT_EQ(room->Scrims().Count(), 2);
    delete fade;  // a tint deleted without Restore lets its pictures and cels go
    EXPECT_EQ(room->Scrims().Count(), 0);
    AUpdateScreen();
    EXPECT_EQ(world.Page(), before);
}

TEST_F(Tint, ANullPaletteIsFatal) {
    FadeTo fade;
    EXPECT_EXIT(fade.Start(320, 400, 10, room->OwnGrip(), 0, 0, Rectangle(0, 0, 1, 1), 0, 0, 0),
                testing::ExitedWithCode(1), "FadeTo bad palette\n\tat line 69, file src/SRC/FADE.CPP");
}

}  // namespace
