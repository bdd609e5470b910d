// Cels, the span copier and the blitters; see APIGRAPH.HPP.
#include "APIGRAPH.HPP"

#include <algorithm>
#include <cstring>
#include <vector>

#include "RECT.HPP"
#include "TRLE.HPP"
#include "os_buffers.hpp"

// ---------------------------------------------------------------------------
// Cel headers and image data

const char* CelCheckText(CelCheck c) {
    switch (c) {
        case CelCheck::Ok: return "ok";
        case CelCheck::BadNumber: return "no such cel";
        case CelCheck::BadTable: return "cel table runs past the data";
        case CelCheck::BadOffset: return "pixel offset outside the data";
        case CelCheck::ShortPixels: return "pixels run past the data";
        case CelCheck::TooWide: return "packed cel wider than 640";
        case CelCheck::BadRowTable: return "row table runs past the data";
    }
    return "?";
}

CelCheck LocateCel(const CelImage& image, int32 n, CelLocation* out) {
    if (n < 1 || uint32(n) > image.celCount) return CelCheck::BadNumber;
    const uint64_t table = uint64_t(image.celCount) * CEL_HEADER_BYTES;
    if (!image.data || table > image.size) return CelCheck::BadTable;
    const CelHeader h = ReadCelHeader(image.data + size_t(n - 1) * CEL_HEADER_BYTES);
    const uint64_t at = table + h.pixelOffset;
    if (at > image.size) return CelCheck::BadOffset;
    const size_t available = image.size - size_t(at);
    if (image.packing & RES_PACK_TRLE) {
        if (h.width > PACKED_CEL_MAX_WIDTH) return CelCheck::TooWide;
        if (TRLE_TableSize(h.height) > available) return CelCheck::BadRowTable;
    } else if (!(image.packing & RES_PACK_SRLE)) {
        if (uint64_t(h.width) * h.height > available) return CelCheck::ShortPixels;
    }
    if (out) {
        out->header = h;
        out->pixels = image.data + at;
        out->available = available;
    }
    return CelCheck::Ok;
}

// ---------------------------------------------------------------------------
// The span copier

void CopyPixels(PixelSpan* span) {
    if (span->srle) ReportFatalError("CopyPixels doesn't handle SRLE", __FILE__, 304);
    const int32 n = span->count;
    if (n <= 0) return;
    const uint8* src = span->source + span->sourceIndex;
    uint8* dst = span->target + span->targetIndex;
    const uint8* table = span->remapTable;
    const uint32 start = span->remapStart;
    const uint32 count = span->remapCount;
    const bool skip = span->transparent != 0;

    if (span->step == 1 && !table && !skip) {
        std::memcpy(dst, src, size_t(n));
        return;
    }
    int32 pos = span->step == 1 ? 0 : n - 1;
    const int32 step = span->step;
    for (int32 i = 0; i < n; ++i, pos += step) {
        uint32 c = src[i];
        if (skip && c == CEL_TRANSPARENT) continue;
        if (table && c - start < count) c = table[c - start];
        dst[pos] = uint8(c);
    }
}

// ---------------------------------------------------------------------------
// The blitters

const char* CelBlitStatusText(CelBlitStatus s) {
    switch (s) {
        case CelBlitStatus::Ok: return "ok";
        case CelBlitStatus::Srle: return "SRLE source";
        case CelBlitStatus::BadTarget: return "area outside the target buffer";
        case CelBlitStatus::BadSource: return "area outside the cel";
        case CelBlitStatus::BadRow: return "packed row damaged";
        case CelBlitStatus::TooWide: return "packed cel wider than 640";
    }
    return "?";
}

namespace {

inline uint8 Remap(uint8 c, const CelBlit& b) {
    if (b.remapTable && uint32(c) - b.remapStart < b.remapCount) return b.remapTable[c - b.remapStart];
    return c;
}

// Source row or column of target offset k in the scaled blitters: k counts
// scaled pixels from the cel's edge; division truncates toward zero.
inline int64_t Unscale(int64_t k, int32 scale) { return (k * 256) / scale; }

// The target rows and columns must lie inside the target buffer.
bool TargetFits(const CelBlit& b) {
    if (!b.target || b.x1 < 0 || b.y1 < 0 || b.stride < 0) return false;
    const int64_t last = int64_t(b.y2) * b.stride + b.x1 + b.width - 1;
    return last < int64_t(b.targetSize);
}

// The columns that the scaled blitters read for target columns 0 .. W - 1.
std::vector<int32>& ColumnTable(const CelBlit& b) {
    static std::vector<int32> cols;
    cols.resize(size_t(b.width));
    for (int32 i = 0; i < b.width; ++i) cols[size_t(i)] = int32(Unscale(int64_t(b.sourceX) + i, b.scale));
    return cols;
}

CelBlitStatus Plain(const CelBlit& b) {
    const int32 rows = b.y2 - b.y1 + 1;
    const int64_t first = int64_t(b.celWidth) * b.sourceY + b.sourceX;
    const int64_t last = first + int64_t(rows - 1) * b.celWidth + b.width - 1;
    if (!b.source || b.celWidth < 0 || first < 0 || last >= int64_t(b.sourceSize))
        return CelBlitStatus::BadSource;

    PixelSpan span;
    span.source = b.source;
    span.target = b.target;
    span.remapTable = b.remapTable;
    span.remapStart = b.remapStart;
    span.remapCount = b.remapCount;
    span.count = b.width;
    span.step = (b.flags & CEL_MIRROR) ? -1 : 1;
    span.transparent = (b.flags & CEL_OPAQUE) ? 0 : 1;
    const bool flip = b.flags & CEL_FLIP;
    int64_t offset = first;
    for (int32 k = 0; k < rows; ++k) {
        const int32 row = flip ? b.y2 - k : b.y1 + k;
        span.sourceIndex = int32(offset);
        span.targetIndex = int32(int64_t(row) * b.stride + b.x1);
        VideoCopyPixels(&span);
        offset += b.celWidth;
    }
    return CelBlitStatus::Ok;
}

CelBlitStatus Scaled(const CelBlit& b) {
    const int64_t rowFirst = Unscale(b.sourceY, b.scale);
    const int64_t rowLast = Unscale(int64_t(b.sourceY) + (b.y2 - b.y1), b.scale);
    const int64_t colFirst = Unscale(b.sourceX, b.scale);
    const int64_t colLast = Unscale(int64_t(b.sourceX) + b.width - 1, b.scale);
    if (!b.source || b.celWidth < 0 || rowFirst < 0 || colFirst < 0 ||
        rowLast * b.celWidth + colLast >= int64_t(b.sourceSize))
        return CelBlitStatus::BadSource;

    const std::vector<int32>& cols = ColumnTable(b);
    for (int32 y = b.y1; y <= b.y2; ++y) {
        const uint8* src = b.source + Unscale(int64_t(b.sourceY) + (y - b.y1), b.scale) * b.celWidth;
        uint8* dst = b.target + int64_t(y) * b.stride + b.x1;
        for (int32 i = 0; i < b.width; ++i) {
            const uint8 c = src[cols[size_t(i)]];
            if (c != CEL_TRANSPARENT) dst[i] = Remap(c, b);
        }
    }
    return CelBlitStatus::Ok;
}

// Checks that the cel's packed block can be walked at all.
CelBlitStatus PackedSource(const CelBlit& b) {
    if (!b.source || b.celWidth < 0 || b.celHeight < 0) return CelBlitStatus::BadSource;
    if (b.celWidth > PACKED_CEL_MAX_WIDTH) return CelBlitStatus::TooWide;
    if (b.celHeight > 0xFFFF) return CelBlitStatus::BadSource;
    return CelBlitStatus::Ok;
}

// Unpacks the first n pixels of packed row `row` into the row buffer.
bool UnpackRow(const CelBlit& b, int64_t row, uint8* buffer, int32 n) {
    if (row < 0 || row >= b.celHeight) return false;
    const uint8* at = TRLE_RowAddress(b.source, b.sourceSize, uint16(b.celHeight), int(row));
    if (!at) return false;
    return TRLE_DecodeRow(buffer, at, b.source + b.sourceSize, n) != nullptr || n <= 0;
}

CelBlitStatus Packed(const CelBlit& b) {
    if (CelBlitStatus s = PackedSource(b); s != CelBlitStatus::Ok) return s;
    const int32 rows = b.y2 - b.y1 + 1;
    if (b.sourceX < 0 || b.sourceY < 0 || int64_t(b.sourceX) + b.width > b.celWidth ||
        int64_t(b.sourceY) + rows > b.celHeight)
        return CelBlitStatus::BadSource;

    uint8 buffer[PACKED_CEL_MAX_WIDTH];
    const int32 n = std::min(b.celWidth, b.width + b.sourceX);
    const bool opaque = b.flags & CEL_OPAQUE;
    for (int32 y = b.y1; y <= b.y2; ++y) {
        if (!UnpackRow(b, int64_t(b.sourceY) + (y - b.y1), buffer, n)) return CelBlitStatus::BadRow;
        const uint8* src = buffer + b.sourceX;
        uint8* dst = b.target + int64_t(y) * b.stride + b.x1;
        if (opaque) {
            std::memcpy(dst, src, size_t(b.width));
        } else {
            for (int32 i = 0; i < b.width; ++i)
                if (src[i] != CEL_TRANSPARENT) dst[i] = src[i];
        }
    }
    return CelBlitStatus::Ok;
}

CelBlitStatus PackedScaled(const CelBlit& b) {
    if (CelBlitStatus s = PackedSource(b); s != CelBlitStatus::Ok) return s;
    const int64_t rowFirst = Unscale(b.sourceY, b.scale);
    const int64_t rowLast = Unscale(int64_t(b.sourceY) + (b.y2 - b.y1), b.scale);
    const int64_t colFirst = Unscale(b.sourceX, b.scale);
    const int64_t colLast = Unscale(int64_t(b.sourceX) + b.width - 1, b.scale);
    if (rowFirst < 0 || colFirst < 0 || colLast >= b.celWidth || rowLast >= b.celHeight)
        return CelBlitStatus::BadSource;

    // Every column read is unpacked: the last one read is colLast.
    uint8 buffer[PACKED_CEL_MAX_WIDTH];
    const int32 n = int32(colLast + 1);
    const std::vector<int32>& cols = ColumnTable(b);
    for (int32 y = b.y1; y <= b.y2; ++y) {
        if (!UnpackRow(b, Unscale(int64_t(b.sourceY) + (y - b.y1), b.scale), buffer, n))
            return CelBlitStatus::BadRow;
        uint8* dst = b.target + int64_t(y) * b.stride + b.x1;
        for (int32 i = 0; i < b.width; ++i) {
            const uint8 c = buffer[cols[size_t(i)]];
            if (c != CEL_TRANSPARENT) dst[i] = c;
        }
    }
    return CelBlitStatus::Ok;
}

}  // namespace

CelBlitStatus CelBlitDraw(const CelBlit& b) {
    if (b.flags & CEL_SRLE) return CelBlitStatus::Srle;
    if (b.y2 < b.y1 || b.width <= 0) return CelBlitStatus::Ok;
    const bool scaled = b.flags & CEL_SCALED;
    if (scaled && b.scale <= 0) return CelBlitStatus::Ok;
    if (!TargetFits(b)) return CelBlitStatus::BadTarget;
    if (b.flags & CEL_TRLE) return scaled ? PackedScaled(b) : Packed(b);
    return scaled ? Scaled(b) : Plain(b);
}

// ---------------------------------------------------------------------------
// Requests

CelBlit CelBlitFromRequest(const CelDrawRequest& r) {
    CelBlit b;
    b.flags = r.flags;
    if (r.target) {
        b.x1 = r.target->x1;
        b.y1 = r.target->y1;
        b.y2 = r.target->y2;
        b.width = r.target->Width();
    }
    b.stride = r.stride;
    b.sourceX = r.sourceX;
    b.sourceY = r.sourceY;
    b.celWidth = r.celWidth;
    b.celHeight = r.celHeight;
    b.source = r.source;
    b.sourceSize = r.sourceSize;
    b.target = r.targetBase;
    b.targetSize = r.targetSize;
    b.scale = r.scale;
    // The remap the dispatch picks: the plain blitter takes the sprite's range
    // when a sprite is given, else the request's with flag 128; the scaled
    // blitter the request's with flag 128; packed cels are never remapped.
    if (!(r.flags & (CEL_TRLE | CEL_SRLE))) {
        const bool scaled = r.flags & CEL_SCALED;
        if (!scaled && r.sprite) {
            b.remapTable = ASpriteRemap(r.sprite, &b.remapStart, &b.remapCount);
        } else if (r.flags & CEL_REMAP) {
            b.remapTable = r.remapTable;
            b.remapStart = r.remapStart;
            b.remapCount = r.remapCount;
        }
        if (!b.remapTable) b.remapStart = b.remapCount = 0;
    }
    return b;
}

CelBlitStatus ATryDrawCel(const CelDrawRequest& r) {
    const CelBlitStatus s = CelBlitDraw(CelBlitFromRequest(r));
    if (s == CelBlitStatus::Srle) ReportFatalError("CopyPixels doesn't handle SRLE", __FILE__, 304);
    return s;
}

void ADrawCel(const CelDrawRequest& r) {
    const CelBlitStatus s = ATryDrawCel(r);
    if (s != CelBlitStatus::Ok) APanicF("ADrawCel() - %s", CelBlitStatusText(s));
}
