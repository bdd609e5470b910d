// TRLE row packing and unpacking; see TRLE.HPP for the block.
#include "TRLE.HPP"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxLiteral = 127;  // pixels the packer puts in one literal packet
constexpr int kMaxRun = 128;      // pixels of one repeat packet
constexpr uint8 kNoOp = 128;

uint16 GetU16(const uint8* p) { return uint16(p[0] | (p[1] << 8)); }

void PutU16(uint8* p, size_t value) {
    p[0] = uint8(value);
    p[1] = uint8(value >> 8);
}

// Packets of real cels are mostly short. A packet of up to kShort pixels
// with at least kShort pixels of the row left to write (and, for a literal,
// kShort bytes left to read) is written as kShort bytes at once, a fixed-size
// copy the compiler makes two moves: the bytes past the packet lie in the row
// and the packets after it write them again.
constexpr int kShort = 32;

// One walk over the packets of a row; writes when dst is given.
const uint8* WalkRow(uint8* dst, const uint8* src, const uint8* end, int count) {
    int done = 0;
    while (done < count) {
        if (src == end) return nullptr;
        const uint8 n = *src++;
        if (n < 128) {
            const int len = n + 1;
            if (end - src < len) return nullptr;
            if (dst) {
                if (len <= kShort && count - done >= kShort && end - src >= kShort)
                    std::memcpy(dst + done, src, kShort);
                else
                    std::memcpy(dst + done, src, size_t(std::min(len, count - done)));
            }
            src += len;
            done += len;
        } else if (n > 128) {
            const int len = 257 - n;
            if (src == end) return nullptr;
            if (dst) {
                if (len <= kShort && count - done >= kShort)
                    std::memset(dst + done, *src, kShort);
                else
                    std::memset(dst + done, *src, size_t(std::min(len, count - done)));
            }
            ++src;
            done += len;
        }
    }
    return src;
}

void FlushLiteral(std::vector<uint8>& out, const uint8* lit, int& n) {
    if (n == 0) return;
    out.push_back(uint8(n - 1));
    out.insert(out.end(), lit, lit + n);
    n = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing

size_t TRLE_EncodeRow(std::vector<uint8>& out, const uint8* row, uint16 width) {
    const size_t start = out.size();
    const uint8* lit = row;  // the literal buffer is a stretch of the row itself
    int litLen = 0;
    int p = 0;
    while (p < width) {
        if (p + 1 < width && row[p] == row[p + 1]) {
            int run = 2;
            while (run < kMaxRun && p + run < width && row[p + run] == row[p]) ++run;
            FlushLiteral(out, lit, litLen);
            out.push_back(uint8(257 - run));
            out.push_back(row[p]);
            p += run;
            continue;
        }
        if (litLen == kMaxLiteral) FlushLiteral(out, lit, litLen);
        if (litLen == 0) lit = row + p;
        ++litLen;
        ++p;
    }
    FlushLiteral(out, lit, litLen);
    if ((out.size() - start) % 2) out.push_back(kNoOp);
    return out.size() - start;
}

bool TRLEEncode(std::vector<uint8>& block, std::span<const uint8> pixels, uint16 width, uint16 height) {
    if (pixels.size() < size_t(width) * height) APanic("TRLE_Encode: fewer pixels than the cel holds");
    block.assign(TRLE_TableSize(height), 0);
    for (int k = 0; k < TRLE_MARKERS; ++k) PutU16(&block[2 * k], TRLE_UNUSED_MARKER);

    size_t base = 0;
    int segment = 0;  // markers set so far
    for (int r = 0; r < height; ++r) {
        const size_t start = block.size();
        if (start - base > TRLE_SEGMENT) {
            // The row opens the next segment; the previous one ends with row r - 1.
            if (r == 0 || segment == TRLE_MARKERS) return false;
            PutU16(&block[2 * segment], size_t(r - 1));
            ++segment;
            base += TRLE_SEGMENT;
            // A single row longer than a segment leaves no offset that fits.
            if (start - base > TRLE_SEGMENT) return false;
        }
        PutU16(&block[TRLE_MARKER_BYTES + 2 * size_t(r)], start - base);
        TRLE_EncodeRow(block, pixels.data() + size_t(r) * width, width);
    }
    return true;
}

int32 TRLE_Encode(std::vector<uint8>& block, std::span<const uint8> pixels, uint16 width,
                  uint16 height) {
    if (!TRLEEncode(block, pixels, width, height)) {
        std::printf("\nERROR: Run Length Encoded cels can't be greater 327,000 bytes\n");
        std::fflush(stdout);
        std::exit(1);
    }
    return int32(block.size());
}

int32 TRLE_Pack(std::span<const uint8> pixels, std::vector<uint8>& block, uint16 width,
                uint16 height) {
    const int32 size = TRLE_Encode(block, pixels, width, height);
    const int32 original = int32(width) * int32(height);
    if (size > original) {
        std::printf("\nTRLE produced output larger than the source.");
        std::printf("\nTRLE won't be used as requested.\n");
        std::printf("original: %d; TRLE: %d", int(original), int(size));
        std::fflush(stdout);
        block.clear();
        return -1;
    }
    return size;
}

// ---------------------------------------------------------------------------
// Unpacking

const uint8* TRLE_RowAddress(const uint8* block, size_t blockSize, uint16 height, int row) {
    if (!block || row < 0 || row >= height || blockSize < TRLE_TableSize(height)) return nullptr;
    size_t offset = GetU16(block + TRLE_MARKER_BYTES + 2 * size_t(row));
    for (int k = 0; k < TRLE_MARKERS; ++k) {
        if (GetU16(block + 2 * k) >= row) break;
        offset += TRLE_SEGMENT;
    }
    if (offset > blockSize) return nullptr;
    return block + offset;
}

const uint8* TRLE_DecodeRow(uint8* dst, const uint8* src, const uint8* end, int count) {
    if (count <= 0) return src;
    if (!dst || !src || src > end) return nullptr;
    return WalkRow(dst, src, end, count);
}

const uint8* TRLE_SkipRow(const uint8* src, const uint8* end, int width) {
    if (width <= 0) return src;
    if (!src || src > end) return nullptr;
    return WalkRow(nullptr, src, end, width);
}

bool TRLEDecodeCel(const uint8* block, size_t blockSize, uint8* dst, size_t dstSize, uint16 width,
                   uint16 height, size_t* used) {
    if (used) *used = 0;
    const size_t pixels = size_t(width) * height;
    if (dstSize < pixels || (pixels && !dst)) return false;
    if (height == 0) {
        if (blockSize < TRLE_TableSize(0)) return false;
        if (used) *used = TRLE_TableSize(0);
        return true;
    }
    const uint8* end = block + blockSize;
    const uint8* src = TRLE_RowAddress(block, blockSize, height, 0);
    if (!src) return false;
    for (int r = 0; r < height && width > 0; ++r) {
        src = TRLE_DecodeRow(dst + size_t(r) * width, src, end, width);
        if (!src) return false;
    }
    if (used) *used = size_t(src - block);
    return true;
}

bool TRLE_DecodeCel(const uint8* block, size_t blockSize, uint8* dst, size_t dstSize, uint16 width,
                    uint16 height) {
    const size_t pixels = size_t(width) * height;
    if (dstSize < pixels) return false;
    const size_t workSize = pixels + 150;
    uint8* work = new (std::nothrow) uint8[workSize];
    if (!work) {
        std::printf("\n\nCOULD NOT ALLOCATE %d BYTES!", int(workSize));
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("\n\nALLOCATED %d BYTES!", int(workSize));
    size_t used = 0;
    const bool ok = TRLEDecodeCel(block, blockSize, work, workSize, width, height, &used);
    if (ok) {
        if (pixels) std::memcpy(dst, work, pixels);
        std::printf("\nUsed up %d bytes", int(used));
    }
    std::fflush(stdout);
    delete[] work;
    return ok;
}
