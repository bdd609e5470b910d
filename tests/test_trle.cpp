// TRLE cel packing: the packet layout, the segmented block, round trips, and
// the unpackers' handling of damaged blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "TRLE.HPP"

namespace {

using Bytes = std::vector<uint8>;

// Tests the TRLE packer and unpackers from single rows up to whole cels. The helpers build rows
// and cels from fixed seeds, so a failure repeats exactly, and Encode turns a cel into a block of
// five markers, one 16-bit offset per row, then the packed rows. ExpectRoundTrip takes such a
// block back to pixels both whole and row by row, and checks that the rows lie end to end. The
// later tests shorten or alter blocks and packets and expect a refusal, with guard bytes around
// some outputs to show stray writes.
struct Cel {
    uint16 w, h;
    Bytes px;
};

// Reads low byte first and does no bounds check, so at + 1 must lie inside the block.
uint16 U16(const Bytes& b, size_t at) { return uint16(b[at] | (b[at + 1] << 8)); }
uint16 Marker(const Bytes& block, int k) { return U16(block, 2 * size_t(k)); }
// The five 16-bit markers fill bytes 0 to 9, so the offset of row 3 is at byte 16.
uint16 StoredOffset(const Bytes& block, int row) { return U16(block, 10 + 2 * size_t(row)); }

// The returned size must match what was appended to the empty vector. It must also be even: the
// table is 10 + 2 * height bytes, so even rows keep every row start even.
Bytes EncodeRow(const Bytes& row) {
    Bytes out;
    const size_t n = TRLE_EncodeRow(out, row.data(), uint16(row.size()));
    EXPECT_EQ(n, out.size());
    EXPECT_EQ(n % 2, 0u);
    return out;
}

Bytes Encode(const Cel& c) {
    Bytes block;
    EXPECT_TRUE(TRLEEncode(block, c.px, c.w, c.h));
    return block;
}

// Bytes with hardly any runs pack almost wholly as literals, so the block comes out slightly
// larger than the pixels. That is how the tests below push a cel past segment limits.
Bytes Noise(size_t n, uint32 seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8(rng() % 253);  // never 254
    return b;
}

// A row made of the pieces a packer must handle: runs of every telling
// length, literal stretches around the 127-pixel packet limit, and
// transparent (254) stretches.
Bytes MixedRow(uint16 w, uint32 seed) {
    std::mt19937 rng(seed);
    const int runLengths[] = {1, 2, 3, 127, 128, 129, 200, 256};
    Bytes row;
    uint8 colour = 1;
    while (row.size() < w) {
        const int len = runLengths[rng() % 8];
        if (rng() % 2) {  // a run
            // About one run in four is transparent. The others use up a colour, so two coloured
            // runs side by side do not merge into one longer run.
            const uint8 v = rng() % 4 == 0 ? 254 : colour++;
            row.insert(row.end(), size_t(len), v);
        } else {  // a literal stretch, no two neighbours equal
            // The uint8 colour may wrap in a long stretch, passing through 254 and 0, but
            // neighbours still differ by one.
            for (int i = 0; i < len; ++i) row.push_back(colour++);
        }
        if (colour >= 250) colour = 1;
    }
    // The last piece may overshoot by up to 255 pixels, so the row is cut to its exact width.
    row.resize(w);
    return row;
}

Cel MixedCel(uint16 w, uint16 h, uint32 seed) {
    Cel c{w, h, {}};
    for (int y = 0; y < h; ++y) {
        // Rows 3, 8, 13 and so on are wholly transparent. Each other row has its own seed: with
        // seed 3, row 2 uses 3002.
        Bytes row = (y % 5 == 3) ? Bytes(w, 254) : MixedRow(w, seed * 1000 + uint32(y));
        c.px.insert(c.px.end(), row.begin(), row.end());
    }
    return c;
}

// Unpacks a cel both ways the engine does: whole, and row by row through the
// offset table (in full and in the blitter's partial form).
void ExpectRoundTrip(const Cel& c, const std::string& what) {
    Bytes block = Encode(c);
    // One byte more than the cel needs, while the decoder is told only the cel's size; the extra
    // 0x33 must survive.
    Bytes out(c.px.size() + 1, 0x33);
    size_t used = 0;
    ASSERT_TRUE(TRLEDecodeCel(block.data(), block.size(), out.data(), c.px.size(), c.w, c.h, &used))
        << what;
    EXPECT_EQ(out.back(), 0x33) << what;
    out.pop_back();
    EXPECT_EQ(out, c.px) << what;
    // Everything but the last row's pad byte is consumed.
    const bool lastPadded = !block.empty() && block.size() - used == 1 && block.back() == 0x80;
    EXPECT_TRUE(used == block.size() || lastPadded) << what;

    const uint8* end = block.data() + block.size();
    const uint8* next = TRLE_RowAddress(block.data(), block.size(), c.h, 0);
    for (int y = 0; y < c.h; ++y) {
        const uint8* row = TRLE_RowAddress(block.data(), block.size(), c.h, y);
        ASSERT_NE(row, nullptr) << what << " row " << y;
        EXPECT_EQ(row, next) << what << " row " << y;  // rows follow each other
        const uint8* expect = c.px.data() + size_t(y) * c.w;
        // The shorter counts can end in the middle of a packet, as when 64 pixels are wanted from
        // a run of 128. The filter below drops half of width 1, and every count when the width is
        // 0.
        for (int count : {int(c.w), int(c.w) / 2, 1}) {
            if (count == 0 || count > c.w) continue;
            Bytes buf(size_t(count) + 8, 0x33);
            const uint8* after = TRLE_DecodeRow(buf.data(), row, end, count);
            ASSERT_NE(after, nullptr) << what << " row " << y;
            EXPECT_TRUE(std::equal(expect, expect + count, buf.begin())) << what << " row " << y;
            EXPECT_EQ(buf[size_t(count)], 0x33) << what << " row " << y;
        }
        const uint8* skipped = TRLE_SkipRow(row, end, c.w);
        ASSERT_NE(skipped, nullptr);
        // Row starts are even, so an odd packed length means one pad byte follows. A row of 3
        // packed bytes puts the next one 4 bytes on.
        next = skipped + ((skipped - row) % 2);  // the pad byte, if any
        // Every row is even; the next row (or the end) follows its padding.
        const uint8* rowEnd = y + 1 < c.h ? TRLE_RowAddress(block.data(), block.size(), c.h, y + 1) : end;
        EXPECT_EQ((rowEnd - row) % 2, 0) << what << " row " << y;
        EXPECT_EQ(next, rowEnd) << what << " row " << y;
    }
}

TEST(TRLE, KnownRows) {
    struct Case {
        Bytes row;
        Bytes packed;
    } cases[] = {
        {{5, 5, 5, 7}, {0xFE, 5, 0x00, 7}},
        {{1, 2, 3}, {0x02, 1, 2, 3}},
        {{1, 2}, {0x01, 1, 2, 0x80}},
        {{9}, {0x00, 9}},
        {{}, {}},
        {Bytes(200, 6), {0x81, 6, 0xB9, 6}},
        {Bytes(129, 6), {0x81, 6, 0x00, 6}},  // a lone pixel after a full run is a literal
        {{4, 4, 1, 2, 3}, {0xFF, 4, 0x02, 1, 2, 3}},
    };
    // A control byte up to 0x7F is followed by that many pixels plus one; from 0x81 up, the next
    // byte repeats 257 minus the control value. So 0xFE gives 3 pixels, and 200 equal ones split
    // into 0x81 (128) and 0xB9 (72). 0x80 yields no pixels and serves as padding.
    for (const auto& c : cases) EXPECT_EQ(EncodeRow(c.row), c.packed) << c.row.size();

    Bytes literal(300);
    // Odd places hold 7 and even places an even number, so no two neighbours match and the row
    // must pack as literals only.
    for (size_t i = 0; i < literal.size(); ++i) literal[i] = uint8(i % 2 ? 7 : i % 250);
    literal[0] = 1;
    Bytes packed = EncodeRow(literal);
    // The 300 pixels split into 127 + 127 + 46, each group behind one control byte. That makes 303
    // bytes, and the pad byte rounds it to 304.
    ASSERT_EQ(packed.size(), 304u);
    EXPECT_EQ(packed[0], 0x7E);
    EXPECT_EQ(packed[128], 0x7E);
    EXPECT_EQ(packed[256], 0x2D);
    EXPECT_EQ(packed[303], 0x80);
}

TEST(TRLE, SmallCelBlockLayout) {
    Cel c{3, 2, {1, 2, 3, 5, 5, 5}};
    Bytes block = Encode(c);
    // Unused markers are 0xFFFF. The table takes 10 + 2 * 2 = 14 bytes, so row 0 starts at 14, and
    // its 4 bytes put row 1 at 18.
    Bytes expect = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // markers
                    14,   0,    18,   0,                                           // row offsets
                    0x02, 1,    2,    3,                                           // row 0
                    0xFE, 5};                                                      // row 1
    EXPECT_EQ(block, expect);
}

TEST(TRLE, RoundTripsEveryRunKindAndWidth) {
    for (uint16 w : {1, 2, 3, 5, 127, 128, 129, 255, 257, 639, 640}) {
        // The height of 17 brings in the transparent rows 3, 8 and 13, which the heights 1 and 2
        // never reach.
        for (uint16 h : {1, 2, 17}) ExpectRoundTrip(MixedCel(w, h, w * 7u + h), std::to_string(w) + "x" + std::to_string(h));
    }
    ExpectRoundTrip(Cel{4, 3, Bytes(12, 254)}, "all transparent");
    ExpectRoundTrip(Cel{0, 5, {}}, "no width");
    ExpectRoundTrip(Cel{7, 0, {}}, "no height");
}

TEST(TRLE, CelsPastOneSegmentFindTheirRowsThroughTheMarkers) {
    Cel c{600, 300, Noise(600 * 300, 1)};
    Bytes block = Encode(c);
    ASSERT_GT(block.size(), 2 * TRLE_SEGMENT);
    EXPECT_NE(Marker(block, 0), 0xFFFF);
    EXPECT_NE(Marker(block, 1), 0xFFFF);
    EXPECT_EQ(Marker(block, 2), 0xFFFF);

    // Work out the rows' starts independently from the packed rows' lengths.
    size_t start = TRLE_TableSize(c.h);
    int firstInSegment1 = -1;
    for (int y = 0; y < c.h; ++y) {
        // A row starting exactly at TRLE_SEGMENT still counts as part of segment 0.
        if (start > TRLE_SEGMENT && firstInSegment1 < 0) firstInSegment1 = y;
        const uint8* row = TRLE_RowAddress(block.data(), block.size(), c.h, y);
        ASSERT_EQ(size_t(row - block.data()), start) << y;
        Bytes r(c.px.begin() + y * 600, c.px.begin() + (y + 1) * 600);
        start += EncodeRow(r).size();
    }
    ASSERT_GT(firstInSegment1, 0);
    // A marker holds the last row that starts in its segment, so rows after it are measured from
    // the next segment.
    EXPECT_EQ(Marker(block, 0), firstInSegment1 - 1);
    const uint8* row = TRLE_RowAddress(block.data(), block.size(), c.h, firstInSegment1);
    EXPECT_EQ(size_t(row - block.data()), TRLE_SEGMENT + StoredOffset(block, firstInSegment1));
    ExpectRoundTrip(c, "600x300 noise");

    // The same cel at full size with mixed content.
    ExpectRoundTrip(MixedCel(640, 400, 3), "640x400 mixed");
}

TEST(TRLE, CelsNeedingASeventhSegmentAreRefused) {
    Cel c{640, 700, Noise(640 * 700, 2)};
    Bytes block;
    EXPECT_FALSE(TRLEEncode(block, c.px, c.w, c.h));
    // The message goes to stdout but a death test matches stderr, so the child points its stdout
    // at stderr first.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            TRLE_Encode(block, c.px, c.w, c.h);
        },
        testing::ExitedWithCode(1), "ERROR: Run Length Encoded cels can't be greater 327,000 bytes");

    // A table alone past 64 KB leaves no offset for row 0.
    Bytes tall(40000, 1);
    // The table would take 10 + 2 * 40000 = 80010 bytes.
    EXPECT_FALSE(TRLEEncode(block, tall, 1, 40000));
}

TEST(TRLE, PackRefusesBlocksLargerThanThePixels) {
    Cel noisy{4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    Bytes block;
    testing::internal::CaptureStdout();
    // Each row is 1 control byte, 4 literals and a pad, 6 bytes in all. Four rows make 24, and the
    // table's 10 + 8 brings the block to 42 against 16 pixels.
    EXPECT_EQ(TRLE_Pack(noisy.px, block, noisy.w, noisy.h), -1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said,
              "\nTRLE produced output larger than the source.\nTRLE won't be used as requested.\n"
              "original: 16; TRLE: 42");

    // Each row of 100 equal pixels packs into 2 bytes, so the block is 30 + 20 = 50 bytes and is
    // accepted.
    Cel flat{100, 10, Bytes(1000, 3)};
    const int32 size = TRLE_Pack(flat.px, block, flat.w, flat.h);
    EXPECT_EQ(size, int32(block.size()));
    EXPECT_EQ(block, Encode(flat));
}

TEST(TRLE, ToolsDecoderReportsItsBuffer) {
    Cel c = MixedCel(33, 4, 9);
    Bytes block = Encode(c), out(c.px.size());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TRLE_DecodeCel(block.data(), block.size(), out.data(), out.size(), c.w, c.h));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.px);
    // Row 3, the last, is transparent: its 33 pixels pack into one 2-byte run without padding, so
    // the bytes used equal the whole block.
    EXPECT_EQ(said, "\n\nALLOCATED 282 BYTES!\nUsed up " + std::to_string(block.size()) + " bytes");
}

TEST(TRLE, RowAddressChecksTheBlock) {
    Cel c = MixedCel(20, 3, 4);
    Bytes block = Encode(c);
    const uint8* base = block.data();
    EXPECT_NE(TRLE_RowAddress(base, block.size(), 3, 2), nullptr);
    EXPECT_EQ(TRLE_RowAddress(base, block.size(), 3, 3), nullptr);   // past the height
    EXPECT_EQ(TRLE_RowAddress(base, block.size(), 3, -1), nullptr);  // before row 0
    // Three rows need a table of 10 + 6 = 16 bytes, one more than is offered here.
    EXPECT_EQ(TRLE_RowAddress(base, 15, 3, 0), nullptr);             // table cut short
    EXPECT_EQ(TRLE_RowAddress(nullptr, 0, 3, 0), nullptr);

    Bytes bad = block;
    bad[10 + 2] = 0xFF;  // row 1's offset far past the end
    bad[10 + 3] = 0xFF;
    EXPECT_EQ(TRLE_RowAddress(bad.data(), bad.size(), 3, 1), nullptr);
    bad = block;
    bad[0] = 0;  // marker 0 says row 0 ends segment 0: row 1 would lie 64 KB on
    bad[1] = 0;
    EXPECT_NE(TRLE_RowAddress(bad.data(), bad.size(), 3, 0), nullptr);
    EXPECT_EQ(TRLE_RowAddress(bad.data(), bad.size(), 3, 1), nullptr);
}

TEST(TRLE, DamagedRowsNeverReadOrWritePastTheirBounds) {
    struct Case {
        const char* what;
        Bytes packed;
        int count;
        bool ok;
        Bytes pixels;  // what the first count pixels become when ok
    } cases[] = {
        {"repeat longer than the row", {0x81, 7}, 4, true, {7, 7, 7, 7}},
        {"literal longer than the row", {0x05, 1, 2, 3, 4, 5, 6}, 3, true, {1, 2, 3}},
        {"no-ops only", {0x80, 0x80}, 2, false, {}},
        {"literal cut short", {0x05, 1, 2}, 6, false, {}},
        {"repeat without its byte", {0xF0}, 5, false, {}},
        {"empty", {}, 1, false, {}},
        {"no-op then repeat", {0x80, 0xFD, 9}, 4, true, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        // The packets sit at the very end of their own allocation.
        std::vector<uint8> src(c.packed);
        const uint8* begin = src.data();
        const uint8* end = begin + src.size();
        // Four guard bytes follow the wanted pixels; they are checked for failing cases too.
        Bytes dst(size_t(c.count) + 4, 0x33);
        const uint8* after = TRLE_DecodeRow(dst.data(), begin, end, c.count);
        EXPECT_EQ(after != nullptr, c.ok) << c.what;
        if (c.ok) {
            // A packet that overruns the row is still consumed whole: the literal of 6 gives only
            // 3 pixels, yet the returned pointer is past all 6.
            EXPECT_EQ(after, end) << c.what;
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + c.count), c.pixels) << c.what;
        }
        EXPECT_EQ(Bytes(dst.begin() + c.count, dst.end()), Bytes(4, 0x33)) << c.what;
        // Skipping must accept and refuse exactly the same packets as decoding, since it walks
        // them by the same count without an output buffer.
        EXPECT_EQ(TRLE_SkipRow(begin, end, c.count) != nullptr, c.ok) << c.what;
    }
}

TEST(TRLE, TruncatedBlocksFailCleanly) {
    Cel c = MixedCel(37, 6, 12);
    Bytes block = Encode(c);
    for (size_t n = 0; n < block.size(); ++n) {
        Bytes cut(block.begin(), block.begin() + n);
        Bytes out(c.px.size());
        size_t used = 0;
        // A cut that only loses the last row's pad byte still decodes.
        const bool ok = TRLEDecodeCel(cut.data(), cut.size(), out.data(), out.size(), c.w, c.h, &used);
        // The loop stops short of the full block, so the only cut that may succeed is the one
        // missing a single final 0x80.
        EXPECT_EQ(ok, n == block.size() - 1 && block.back() == 0x80) << n;
        if (ok) {
            EXPECT_EQ(out, c.px);
        }
    }
    // The block is whole here, but the output has 221 bytes for 37 * 6 = 222 pixels, so decoding
    // must be refused.
    Bytes small(c.px.size() - 1);
    EXPECT_FALSE(TRLEDecodeCel(block.data(), block.size(), small.data(), small.size(), c.w, c.h));
}

}  // namespace
