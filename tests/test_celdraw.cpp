// The cel blitters over plain buffers, against a per-pixel reference painter:
// raw and TRLE cels, scaled, mirrored, flipped, opaque, colour-remapped; the
// checks that keep damaged cels and bad areas from reading or writing outside
// their buffers; and locating cels in image data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "APIGRAPH.HPP"
#include "TRLE.HPP"

namespace {

using Bytes = std::vector<uint8>;

// Draws small cels with CelBlitDraw into byte buffers and checks every pixel, first against a slow
// painter that works each one out alone, then against results written by hand. MakeCel gives the
// same picture raw and packed, Blit describes a draw of either form, and ExpectSameAsReference
// runs both painters from the same starting pixels. A CelBlit holds bare pointers into the cel's
// and the target's vectors, so both must outlive it and keep their size. Later tests expect a
// particular status for bad areas and damaged data, then check pixel spans and the search for a
// cel in an image.
struct TestCel {
    int32 w = 0, h = 0;
    Bytes pixels;  // raw, w x h
    Bytes packed;  // its TRLE block
};

// The picture follows from the seed alone, because mt19937 gives the same numbers everywhere. A
// failing round can thus be made again from its number.
TestCel MakeCel(int32 w, int32 h, uint32 seed) {
    std::mt19937 rng(seed);
    TestCel c;
    c.w = w;
    c.h = h;
    c.pixels.resize(size_t(w) * h);
    for (int32 y = 0; y < h; ++y) {
        for (int32 x = 0; x < w; ++x) {
            uint8 v;
            // One pixel in six is transparent, one a side colour from 192 to 199, one part of a
            // gradient, and the remaining half are noise below 250. About a third are then
            // overwritten by their left neighbour.
            switch (rng() % 6) {
                case 0: v = CEL_TRANSPARENT; break;
                case 1: v = uint8(192 + rng() % 8); break;  // side colours
                case 2: v = uint8(x * 7 + y); break;
                default: v = uint8(rng() % 250);
            }
            // Some runs, so that the packer makes repeat packets.
            if (x > 0 && rng() % 3 == 0) v = c.pixels[size_t(y) * w + x - 1];
            c.pixels[size_t(y) * w + x] = v;
        }
    }
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(TRLEEncode(c.packed, c.pixels, uint16(w), uint16(h)));
    return c;
}

// The target buffer of every test: 64 columns, 48 rows, filled with a
// pattern so that untouched pixels are recognisable.
constexpr int32 kStride = 64;
constexpr int32 kRows = 48;

// 13 is odd, so any 256 bytes in a row all differ and a pixel written one place off shows up. Two
// canvases are always equal, which lets a test use a second one as its expected picture.
Bytes Canvas() {
    Bytes b(size_t(kStride) * kRows);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8(i * 13 + 1);
    return b;
}

// The reference painter: each target pixel on its own, straight from the
// rules of the blitters.
void Reference(Bytes& target, const CelBlit& b, const TestCel& cel) {
    const bool packed = b.flags & CEL_TRLE;
    const bool scaled = b.flags & CEL_SCALED;
    // An empty area draws nothing. The scale counts only for scaled draws, and the test also keeps
    // the divisions below from dividing by zero.
    if (b.y2 < b.y1 || b.width <= 0 || (scaled && b.scale <= 0)) return;
    for (int32 y = b.y1; y <= b.y2; ++y) {
        for (int32 i = 0; i < b.width; ++i) {
            int64_t row, col;
            bool transparent = true;
            if (scaled) {
                // The source offset is added before the division, so it counts drawn pixels, and
                // 256 means full size. At scale 512, drawn row 3 comes from source row 3 * 256 /
                // 512 = 1.
                row = (int64_t(b.sourceY) + (y - b.y1)) * 256 / b.scale;
                col = (int64_t(b.sourceX) + i) * 256 / b.scale;
            } else {
                // Flip and mirror work only on raw, unscaled cels; the packed and scaled forms
                // ignore them. With y1 = 3 and y2 = 4, a flipped draw fills row 3 from source row
                // 1.
                const bool flip = !packed && (b.flags & CEL_FLIP);
                const bool mirror = !packed && (b.flags & CEL_MIRROR);
                row = b.sourceY + (flip ? b.y2 - y : y - b.y1);
                col = b.sourceX + (mirror ? b.width - 1 - i : i);
                // Opaque is looked at only here, so a scaled draw keeps its transparent pixels
                // whatever the flag says.
                transparent = !(b.flags & CEL_OPAQUE);
            }
            // There is no bounds check: the caller must choose an area whose source pixels all lie
            // inside the cel.
            uint8 c = cel.pixels[size_t(row * cel.w + col)];
            // Transparency is decided on the source colour, before the remap, so a table that
            // covers 254 matters only in an opaque draw.
            if (transparent && c == CEL_TRANSPARENT) continue;
            // The range leaves out its end: a start of 192 and a count of 8 cover 192 to 199, and
            // colour 195 becomes entry 3 of the table. Packed cels skip the remap.
            if (!packed && b.remapTable && c >= b.remapStart && c < b.remapStart + b.remapCount)
                c = b.remapTable[c - b.remapStart];
            target[size_t(int64_t(y) * b.stride + b.x1 + i)] = c;
        }
    }
}

// The results lie outside the range 192 to 199 that they replace, so a remapped pixel cannot be
// taken for an untouched side colour.
const uint8 kRemap[8] = {10, 11, 12, 13, 14, 15, 16, 17};

// Source offsets, scale and remap keep the defaults of CelBlit; tests that need others set them on
// the result.
CelBlit Blit(const TestCel& cel, Bytes& target, uint32 flags, int32 x1, int32 y1, int32 x2, int32 y2) {
    CelBlit b;
    b.flags = flags;
    b.x1 = x1;
    b.y1 = y1;
    b.y2 = y2;
    // Both corners belong to the area: 5 to 8 is four pixels wide, and x2 = x1 - 1 gives width 0.
    b.width = x2 - x1 + 1;
    b.stride = kStride;
    b.celWidth = cel.w;
    b.celHeight = cel.h;
    const Bytes& src = (flags & CEL_TRLE) ? cel.packed : cel.pixels;
    b.source = src.data();
    b.sourceSize = src.size();
    b.target = target.data();
    b.targetSize = target.size();
    return b;
}

// Draws with the blitter and with the reference and compares every pixel.
void ExpectSameAsReference(const CelBlit& b, const TestCel& cel, const char* what) {
    // The copy is taken and painted before the blitter runs, since the blitter writes into
    // b.target itself. It starts from the target's present pixels, so a stray write outside the
    // area is found too.
    Bytes expected(b.target, b.target + b.targetSize);
    Reference(expected, b, cel);
    ASSERT_EQ(CelBlitDraw(b), CelBlitStatus::Ok) << what;
    const Bytes got(b.target, b.target + b.targetSize);
    // ASSERT leaves only this function, so a caller in a loop has to ask HasFatalFailure. The
    // casts to int make the message show numbers instead of characters.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(int(got[i]), int(expected[i]))
            << what << " at x " << i % kStride << " y " << i / kStride;
}

}  // namespace

TEST(CelDraw, RandomDrawsMatchTheReferencePainter) {
    std::mt19937 rng(7);
    const uint32 kinds[] = {0, CEL_SCALED, CEL_TRLE, CEL_TRLE | CEL_SCALED};
    for (int round = 0; round < 1500; ++round) {
        const TestCel cel = MakeCel(1 + int32(rng() % 40), 1 + int32(rng() % 30), uint32(round));
        Bytes target = Canvas();
        const uint32 kind = kinds[rng() % 4];
        uint32 flags = kind;
        // These flags are added to every kind, also to those that ignore them, so the ignoring is
        // tested as well.
        if (rng() % 2) flags |= CEL_OPAQUE;
        if (rng() % 2) flags |= CEL_FLIP;
        if (rng() % 2) flags |= CEL_MIRROR;
        const int32 scale = (kind & CEL_SCALED) ? int32(40 + rng() % 600) : 256;
        // The drawn size of the cel, and an area inside it.
        const int32 dw = (kind & CEL_SCALED) ? int32(int64_t(cel.w) * scale >> 8) : cel.w;
        // Rounded down, so that the last drawn row still falls inside the cel: 10 rows at scale 40
        // give 400 >> 8 = 1.
        const int32 dh = (kind & CEL_SCALED) ? int32(int64_t(cel.h) * scale >> 8) : cel.h;
        // A small cel can shrink to nothing, as 6 pixels at scale 40 give 240 >> 8 = 0. The
        // remainders below would then divide by zero.
        if (dw < 1 || dh < 1) continue;
        const int32 sx = int32(rng() % dw), sy = int32(rng() % dh);
        // The area must fit both what is left of the drawn cel and the canvas: 40 columns at scale
        // 639 are drawn 99 wide, more than the canvas's 64.
        const int32 w = 1 + int32(rng() % std::min(dw - sx, kStride));
        const int32 h = 1 + int32(rng() % std::min(dh - sy, kRows));
        // The largest start is kStride - w, which puts the last column at 63, so each area lies
        // wholly on the canvas.
        const int32 x1 = int32(rng() % (kStride - w + 1)), y1 = int32(rng() % (kRows - h + 1));
        CelBlit b = Blit(cel, target, flags, x1, y1, x1 + w - 1, y1 + h - 1);
        b.sourceX = sx;
        b.sourceY = sy;
        b.scale = scale;
        if (rng() % 2) {
            b.remapTable = kRemap;
            b.remapStart = 192;
            b.remapCount = 8;
        }
        ExpectSameAsReference(b, cel, "random draw");
        // Stops at the first bad round and prints what is needed to repeat it.
        if (HasFatalFailure()) {
            ADD_FAILURE() << "round " << round << " flags " << flags << " scale " << scale << " cel "
                          << cel.w << "x" << cel.h << " src " << sx << "," << sy << " area " << x1
                          << "," << y1 << " " << w << "x" << h;
            return;
        }
    }
}

TEST(CelDraw, TransparencyOpaqueAndRemapRules) {
    // One row: side colours, the first colour past them, and the transparent one.
    TestCel cel;
    cel.w = 11;
    cel.h = 1;
    cel.pixels = {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 254};
    ASSERT_TRUE(TRLEEncode(cel.packed, cel.pixels, 11, 1));

    struct Case {
        uint32 flags;
        bool remap;
        Bytes expect;  // 11 pixels; 0 = untouched
    } cases[] = {
        {0, false, {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 0}},
        {0, true, {191, 10, 11, 12, 13, 14, 15, 16, 17, 200, 0}},
        {CEL_OPAQUE, true, {191, 10, 11, 12, 13, 14, 15, 16, 17, 200, 254}},
        {CEL_SCALED, true, {191, 10, 11, 12, 13, 14, 15, 16, 17, 200, 0}},
        {CEL_SCALED | CEL_OPAQUE, false, {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 0}},
        // Packed cels are never remapped; opaque packed copies 254.
        {CEL_TRLE, true, {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 0}},
        {CEL_TRLE | CEL_OPAQUE, true, {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 254}},
        {CEL_TRLE | CEL_SCALED | CEL_OPAQUE, true, {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 0}},
    };
    for (const Case& c : cases) {
        // Zero is no colour of this cel nor of the remap table, so a 0 in the result means a pixel
        // that was not drawn.
        Bytes target(size_t(kStride) * kRows, 0);
        CelBlit b = Blit(cel, target, c.flags, 0, 0, 10, 0);
        if (c.remap) {
            b.remapTable = kRemap;
            b.remapStart = 192;
            b.remapCount = 8;
        }
        ASSERT_EQ(CelBlitDraw(b), CelBlitStatus::Ok);
        EXPECT_EQ(Bytes(target.begin(), target.begin() + 11), c.expect) << "flags " << c.flags;
    }

    // A remap range that covers 254 remaps it only where it is drawn (opaque).
    Bytes target(size_t(kStride) * kRows, 0);
    // The range starts at 253, so colour 254 takes the second entry, 78.
    const uint8 table[2] = {77, 78};
    CelBlit b = Blit(cel, target, CEL_OPAQUE, 0, 0, 10, 0);
    b.remapTable = table;
    b.remapStart = 253;
    b.remapCount = 2;
    ASSERT_EQ(CelBlitDraw(b), CelBlitStatus::Ok);
    EXPECT_EQ(target[10], 78);
    b.flags = 0;
    // Cleared first, or the 78 of the opaque draw would still stand there and hide whether this
    // draw skips the pixel.
    target[10] = 0;
    ASSERT_EQ(CelBlitDraw(b), CelBlitStatus::Ok);
    EXPECT_EQ(target[10], 0);
}

TEST(CelDraw, AllTransparentCelLeavesTargetUnlessOpaque) {
    TestCel cel;
    cel.w = 4;
    cel.h = 3;
    cel.pixels.assign(12, CEL_TRANSPARENT);
    ASSERT_TRUE(TRLEEncode(cel.packed, cel.pixels, 4, 3));
    for (uint32 kind : {0u, uint32(CEL_TRLE)}) {
        Bytes target = Canvas();
        const Bytes before = target;
        // Every pixel is 254, so without the opaque flag not one byte may change, in the raw form
        // or the packed one.
        ASSERT_EQ(CelBlitDraw(Blit(cel, target, kind, 5, 5, 8, 7)), CelBlitStatus::Ok);
        EXPECT_EQ(target, before);
        ASSERT_EQ(CelBlitDraw(Blit(cel, target, kind | CEL_OPAQUE, 5, 5, 8, 7)), CelBlitStatus::Ok);
        for (int32 y = 5; y <= 7; ++y)
            for (int32 x = 5; x <= 8; ++x) EXPECT_EQ(target[size_t(y * kStride + x)], CEL_TRANSPARENT);
    }
}

TEST(CelDraw, MirrorAndFlip) {
    TestCel cel;
    cel.w = 3;
    cel.h = 2;
    cel.pixels = {10, 20, 30, 40, 50, 60};
    Bytes target(size_t(kStride) * kRows, 0);
    // Mirroring reverses the columns inside each row and leaves the order of the rows: 10, 20, 30
    // arrives as 30, 20, 10 in columns 2 to 4.
    ASSERT_EQ(CelBlitDraw(Blit(cel, target, CEL_MIRROR, 2, 0, 4, 1)), CelBlitStatus::Ok);
    EXPECT_EQ(Bytes(target.begin() + 2, target.begin() + 5), (Bytes{30, 20, 10}));
    EXPECT_EQ(Bytes(target.begin() + kStride + 2, target.begin() + kStride + 5), (Bytes{60, 50, 40}));
    // Flipping reverses the rows only, so the first source row lands in row 4 and the second in
    // row 3. The area lies clear of the mirrored one above.
    ASSERT_EQ(CelBlitDraw(Blit(cel, target, CEL_FLIP, 0, 3, 2, 4)), CelBlitStatus::Ok);
    EXPECT_EQ(Bytes(target.begin() + 4 * kStride, target.begin() + 4 * kStride + 3), (Bytes{10, 20, 30}));
    EXPECT_EQ(Bytes(target.begin() + 3 * kStride, target.begin() + 3 * kStride + 3), (Bytes{40, 50, 60}));
}

TEST(CelDraw, ScaleHalvesAndDoubles) {
    TestCel cel;
    cel.w = 8;
    cel.h = 2;
    cel.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_TRUE(TRLEEncode(cel.packed, cel.pixels, 8, 2));
    for (uint32 kind : {uint32(CEL_SCALED), uint32(CEL_SCALED | CEL_TRLE)}) {
        Bytes target(size_t(kStride) * kRows, 99);
        CelBlit half = Blit(cel, target, kind, 0, 0, 3, 0);
        // At half size, drawn column i comes from source column i * 256 / 128 = 2i, which gives 0,
        // 2, 4, 6. The fifth byte checked must keep its 99, as the area is four wide.
        half.scale = 128;
        ASSERT_EQ(CelBlitDraw(half), CelBlitStatus::Ok);
        EXPECT_EQ(Bytes(target.begin(), target.begin() + 5), (Bytes{0, 2, 4, 6, 99}));

        // At double size, rows 1 to 4 come from source rows 0, 0, 1, 1, so row 4 shows the second
        // source row, which begins with 8.
        CelBlit twice = Blit(cel, target, kind, 0, 1, 15, 4);
        twice.scale = 512;
        ASSERT_EQ(CelBlitDraw(twice), CelBlitStatus::Ok);
        for (int32 i = 0; i < 16; ++i) {
            EXPECT_EQ(target[size_t(kStride + i)], i / 2);
            EXPECT_EQ(target[size_t(4 * kStride + i)], 8 + i / 2);
        }
        // Source offsets count scaled pixels: three scaled columns in is source column 1.
        CelBlit offset = Blit(cel, target, kind, 0, 5, 1, 5);
        offset.scale = 512;
        offset.sourceX = 3;
        ASSERT_EQ(CelBlitDraw(offset), CelBlitStatus::Ok);
        EXPECT_EQ(target[size_t(5 * kStride)], 1);
        // The next drawn column is 3 + 1 = 4, and 4 * 256 / 512 is source column 2.
        EXPECT_EQ(target[size_t(5 * kStride + 1)], 2);
    }
}

TEST(CelDraw, EmptyAreasAndZeroScaleDrawNothing) {
    const TestCel cel = MakeCel(5, 5, 3);
    for (uint32 kind : {0u, uint32(CEL_SCALED), uint32(CEL_TRLE), uint32(CEL_TRLE | CEL_SCALED)}) {
        Bytes target = Canvas();
        const Bytes before = target;
        EXPECT_EQ(CelBlitDraw(Blit(cel, target, kind, 3, 4, 7, 3)), CelBlitStatus::Ok);  // y2 < y1
        EXPECT_EQ(CelBlitDraw(Blit(cel, target, kind, 3, 0, 2, 3)), CelBlitStatus::Ok);  // width 0
        CelBlit zero = Blit(cel, target, kind, 0, 0, 4, 4);
        // Only scaled draws look at the scale. A scale of zero or below counts as an empty draw,
        // not as an error.
        if (kind & CEL_SCALED) {
            zero.scale = 0;
            EXPECT_EQ(CelBlitDraw(zero), CelBlitStatus::Ok);
            zero.scale = -256;
            EXPECT_EQ(CelBlitDraw(zero), CelBlitStatus::Ok);
        }
        EXPECT_EQ(target, before);
    }
}

TEST(CelDraw, RefusesAreasOutsideEitherBuffer) {
    const TestCel cel = MakeCel(6, 4, 5);
    struct Case {
        const char* what;
        uint32 kind;
        int32 x1, y1, x2, y2, sx, sy, scale;
        CelBlitStatus expect;
    } cases[] = {
        {"negative x", 0, -1, 0, 3, 2, 0, 0, 256, CelBlitStatus::BadTarget},
        {"negative y", 0, 0, -1, 3, 2, 0, 0, 256, CelBlitStatus::BadTarget},
        {"past the last row", 0, 0, kRows - 2, 3, kRows, 0, 0, 256, CelBlitStatus::BadTarget},
        {"past the last byte", 0, kStride - 2, kRows - 1, kStride + 1, kRows - 1, 0, 0, 256,
         CelBlitStatus::BadTarget},
        {"raw rows past the cel", 0, 0, 0, 5, 4, 0, 0, 256, CelBlitStatus::BadSource},
        {"raw negative source", 0, 0, 0, 1, 1, -7, 0, 256, CelBlitStatus::BadSource},
        {"scaled past the cel", CEL_SCALED, 0, 0, 11, 8, 0, 0, 256, CelBlitStatus::BadSource},
        {"scaled negative source", CEL_SCALED, 0, 0, 1, 1, 0, -3, 256, CelBlitStatus::BadSource},
        {"packed columns past", CEL_TRLE, 0, 0, 5, 0, 1, 0, 256, CelBlitStatus::BadSource},
        {"packed rows past", CEL_TRLE, 0, 0, 5, 1, 0, 3, 256, CelBlitStatus::BadSource},
        {"packed scaled past", CEL_TRLE | CEL_SCALED, 0, 0, 12, 0, 0, 0, 512, CelBlitStatus::BadSource},
    };
    // The source cases go just past a 6 x 4 cel. Five raw rows ask for row 4, an offset of 1 with
    // six packed columns asks for column 6, and at scale 512 drawn column 12 comes from 12 * 256 /
    // 512 = 6. The area "past the last byte" starts on the canvas's last row but runs two pixels
    // beyond its end.
    for (const Case& c : cases) {
        Bytes target = Canvas();
        const Bytes before = target;
        CelBlit b = Blit(cel, target, c.kind, c.x1, c.y1, c.x2, c.y2);
        b.sourceX = c.sx;
        b.sourceY = c.sy;
        b.scale = c.scale;
        EXPECT_EQ(CelBlitDraw(b), c.expect) << c.what;
        // The area is refused before the first pixel is written, so a bad draw leaves no part of
        // itself behind.
        EXPECT_EQ(target, before) << c.what;
    }
}

TEST(CelDraw, DamagedPackedCelsStopAtTheBadRow) {
    const TestCel cel = MakeCel(20, 6, 11);
    Bytes target = Canvas();

    // Cut inside the last row's packets: rows 0 to 4 are drawn, then the draw stops.
    const uint8* last = TRLE_RowAddress(cel.packed.data(), cel.packed.size(), 6, 5);
    ASSERT_NE(last, nullptr);
    // One byte of the last row is kept, so that row begins inside the block but its packets run
    // out.
    Bytes cut(cel.packed.begin(), cel.packed.begin() + (last - cel.packed.data()) + 1);
    CelBlit b = Blit(cel, target, CEL_TRLE, 0, 0, 19, 5);
    b.source = cut.data();
    b.sourceSize = cut.size();
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::BadRow);
    Bytes expected = Canvas();
    // The whole cel drawn without its last row gives the picture for the five rows before the cut.
    // Row 5 itself is left out of the comparison.
    CelBlit five = Blit(cel, expected, CEL_TRLE, 0, 0, 19, 4);
    ASSERT_EQ(CelBlitDraw(five), CelBlitStatus::Ok);
    EXPECT_EQ(Bytes(target.begin(), target.begin() + 5 * kStride),
              Bytes(expected.begin(), expected.begin() + 5 * kStride));

    // A row offset that points past the block.
    Bytes bad = cel.packed;
    // The row table starts at byte 10 with two bytes for each row, so bytes 16 and 17 belong to
    // row 3. Low byte first, they now read 0x7FFF = 32767, far more than this small block holds.
    bad[10 + 2 * 3] = 0xFF;
    bad[10 + 2 * 3 + 1] = 0x7F;
    b.source = bad.data();
    b.sourceSize = bad.size();
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::BadRow);
    // The scaled path finds its rows through the same table and has to stop at the same row.
    b.flags |= CEL_SCALED;
    b.scale = 256;
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::BadRow);

    // A block too short for its row table.
    Bytes tiny(cel.packed.begin(), cel.packed.begin() + 12);
    // Twelve bytes hold only one of the six row entries. Setting the flags anew also ends the
    // scaled drawing from above.
    b.flags = CEL_TRLE;
    b.source = tiny.data();
    b.sourceSize = tiny.size();
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::BadRow);

    // Wider than the row buffer; SRLE.
    b.celWidth = PACKED_CEL_MAX_WIDTH + 1;
    // A single column is asked for, so it is the cel's own width that is refused, not the area's.
    // The block is still the short one, which shows that the width is checked before the row
    // table.
    b.width = 1;
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::TooWide);
    b.flags = CEL_SRLE;
    // The cel is still too wide and its data too short, yet the packing is what gets reported.
    EXPECT_EQ(CelBlitDraw(b), CelBlitStatus::Srle);
}

TEST(CelDraw, CopyPixelsSpans) {
    const Bytes src = {1, 254, 192, 4};
    const uint8 table[2] = {50, 51};
    struct Case {
        // With step -1 the four pixels arrive in reverse order in the same four bytes.
        int32 step;
        uint8 transparent;
        bool remap;
        Bytes expect;
    } cases[] = {
        {1, 0, false, {0, 1, 254, 192, 4, 0}},
        {1, 1, false, {0, 1, 0, 192, 4, 0}},
        {1, 1, true, {0, 1, 0, 50, 4, 0}},
        {-1, 0, false, {0, 4, 192, 254, 1, 0}},
        {-1, 1, true, {0, 4, 50, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        Bytes dst(6, 0);
        PixelSpan s;
        s.source = src.data();
        s.target = dst.data();
        s.count = 4;
        // Starting at index 1 in a buffer of six leaves a zero on either side, so a write outside
        // the span shows.
        s.targetIndex = 1;
        s.step = c.step;
        s.transparent = c.transparent;
        if (c.remap) {
            s.remapTable = table;
            // The range covers 192 and 193, so the source's 192 becomes 50 and its 4 stays.
            s.remapStart = 192;
            s.remapCount = 2;
        }
        CopyPixels(&s);
        EXPECT_EQ(dst, c.expect);
    }
    PixelSpan srle;
    srle.srle = 1;
    // EXPECT_EXIT runs the call in a process of its own, since it ends the program. Both the exit
    // code 1 and the text on stderr must match.
    EXPECT_EXIT(CopyPixels(&srle), testing::ExitedWithCode(1), "CopyPixels doesn't handle SRLE");
}

// --- Locating cels in image data -------------------------------------------

namespace {

// Two cels: 4 x 3 and 2 x 2, raw, one after the other.
Bytes TwoCelImage(uint16 packing, const TestCel& a, const TestCel& b) {
    const Bytes& pa = (packing & RES_PACK_TRLE) ? a.packed : a.pixels;
    const Bytes& pb = (packing & RES_PACK_TRLE) ? b.packed : b.pixels;
    Bytes out(2 * CEL_HEADER_BYTES);
    WriteCelHeader(out.data(), CelHeader{1, 2, uint16(a.w), uint16(a.h), 7, 0});
    // The last field is the offset of the cel's pixels, counted from the end of the headers. The
    // first cel has 0 and the second the length of the first's data, which is 12 bytes for a raw 4
    // x 3 cel.
    WriteCelHeader(out.data() + CEL_HEADER_BYTES, CelHeader{-3, 4, uint16(b.w), uint16(b.h), 0, uint32(pa.size())});
    out.insert(out.end(), pa.begin(), pa.end());
    out.insert(out.end(), pb.begin(), pb.end());
    return out;
}

}  // namespace

TEST(CelImage, LocateChecksEveryField) {
    const TestCel a = MakeCel(4, 3, 1), b = MakeCel(2, 2, 2);
    for (uint16 packing : {uint16(0), RES_PACK_TRLE}) {
        const Bytes image = TwoCelImage(packing, a, b);
        CelImage img{image.data(), image.size(), 2, packing};
        CelLocation loc;
        ASSERT_EQ(LocateCel(img, 2, &loc), CelCheck::Ok);
        EXPECT_EQ(loc.header.x, -3);
        EXPECT_EQ(loc.header.width, 2);
        // What is available runs from the cel's first byte to the end of the data. For the last
        // cel that is exactly its own length.
        EXPECT_EQ(loc.available, ((packing ? b.packed : b.pixels).size()));
        EXPECT_EQ(0, std::memcmp(loc.pixels, (packing ? b.packed : b.pixels).data(), loc.available));

        // Byte 35 is the top byte of the second cel's offset, so 0x40 moves it past a billion.
        // Byte 11 is the high byte of the first cel's height, 3 + 0x1000 = 4099 rows, and byte 9
        // that of its width, 4 + 0x300 = 772. With a pixel byte cut off, the packed cel still
        // passes, because its packets are not read here.
        struct Case {
            const char* what;
            int32 cel;
            uint32 count;
            size_t cutEnd;     // bytes removed from the end
            size_t at;         // byte to change (0 = none)
            uint8 value;
            CelCheck expect;
        } cases[] = {
            {"cel 0", 0, 2, 0, 0, 0, CelCheck::BadNumber},
            {"past the table", 3, 2, 0, 0, 0, CelCheck::BadNumber},
            {"negative", -1, 2, 0, 0, 0, CelCheck::BadNumber},
            {"table past the data", 1, 100, 0, 0, 0, CelCheck::BadTable},
            {"offset past the data", 2, 2, 0, 18 + 17, 0x40, CelCheck::BadOffset},
            {"pixels cut", 2, 2, 1, 0, 0, packing ? CelCheck::Ok : CelCheck::ShortPixels},
            {"height past the data", 1, 2, 0, 10 + 1, 0x10,
             packing ? CelCheck::BadRowTable : CelCheck::ShortPixels},
            {"too wide packed", 1, 2, 0, 8 + 1, 0x03, packing ? CelCheck::TooWide : CelCheck::ShortPixels},
        };
        for (const Case& c : cases) {
            Bytes bad(image.begin(), image.end() - long(c.cutEnd));
            // A position of 0 means no change, so a case cannot alter byte 0 of the image.
            if (c.at) bad[c.at] = c.value;
            CelImage i{bad.data(), bad.size(), c.count, packing};
            // The location is not wanted here, so null is passed and only the verdict counts.
            EXPECT_EQ(LocateCel(i, c.cel, nullptr), c.expect) << c.what << " packing " << packing;
        }
    }
    // SRLE cels are located (their pixels cannot be drawn, which the drawer reports).
    const Bytes image = TwoCelImage(0, a, b);
    // 36 bytes of headers and the first cel's 12 pixels leave nothing for the second cel, whose
    // offset is then exactly the end of the data. It still passes, so for SRLE the pixel bytes are
    // not measured against width times height.
    EXPECT_EQ(LocateCel(CelImage{image.data(), 36 + 12, 2, RES_PACK_SRLE}, 2, nullptr), CelCheck::Ok);
}
