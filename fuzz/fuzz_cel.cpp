// Fuzzes cel drawing with arbitrary image data and arbitrary draw requests:
// locating a cel in the data, then drawing it raw or packed, scaled,
// mirrored, flipped, opaque or remapped into a small buffer. Nothing may be
// read outside the data nor written outside the buffer (AddressSanitizer
// watches both; the buffers are exactly the sizes given to the blitter).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "APIGRAPH.HPP"
#include "BYTES.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8 flags = in.u8();
    const uint16 packing = uint16(in.u8() & (RES_PACK_TRLE | RES_PACK_SRLE));
    const uint32 celCount = in.u8();
    const int32 cel = in.i8();
    const int32 scale = in.i16();
    const int32 sx = in.i16(), sy = in.i16();
    const int32 x1 = in.i8(), y1 = in.i8(), w = in.i8(), h = in.i8();
    const uint8 stride = in.u8();
    if (!in.ok()) return 0;
    // The image data: a copy of exactly the rest, so any overread is caught.
    std::vector<uint8> image(data + in.pos(), data + size);

    constexpr int32 kW = 96, kH = 64;
    std::vector<uint8> target(size_t(kW) * kH, 0);
    const uint8 table[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    CelImage img{image.data(), image.size(), celCount, packing};
    CelLocation loc;
    if (LocateCel(img, cel, &loc) != CelCheck::Ok) return 0;
    if (loc.pixels < image.data() || loc.pixels + loc.available != image.data() + image.size()) abort();

    CelBlit b;
    b.flags = flags & (CEL_SCALED | CEL_OPAQUE | CEL_FLIP | CEL_MIRROR);
    if (packing & RES_PACK_TRLE) b.flags |= CEL_TRLE;
    if (packing & RES_PACK_SRLE) b.flags |= CEL_SRLE;
    b.celWidth = loc.header.width;
    b.celHeight = loc.header.height;
    b.source = loc.pixels;
    b.sourceSize = loc.available;
    b.target = target.data();
    b.targetSize = target.size();
    b.scale = scale;
    if (flags & 0x80) {
        b.remapTable = table;
        b.remapStart = 192;
        b.remapCount = 8;
    }
    // The whole cel at its drawn size, placed inside the buffer.
    const int64_t dw = (b.flags & CEL_SCALED) ? (int64_t(b.celWidth) * scale) >> 8 : b.celWidth;
    const int64_t dh = (b.flags & CEL_SCALED) ? (int64_t(b.celHeight) * scale) >> 8 : b.celHeight;
    b.x1 = 0;
    b.y1 = 0;
    b.width = int32(dw < kW ? dw : kW);
    b.y2 = int32((dh < kH ? dh : kH) - 1);
    b.stride = kW;
    const CelBlitStatus whole = CelBlitDraw(b);
    if (whole == CelBlitStatus::BadTarget) abort();  // the area lies inside the buffer

    // An arbitrary area and source offset: refused or drawn, never outside.
    b.x1 = x1;
    b.y1 = y1;
    b.width = w;
    b.y2 = y1 + h - 1;
    b.sourceX = sx;
    b.sourceY = sy;
    b.stride = stride;
    CelBlitDraw(b);
    return 0;
}
