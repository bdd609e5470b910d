// Fuzzes the TRLE unpackers with arbitrary blocks (they must never read past
// the block nor write past the pixels asked for), and checks that packing any
// cel and unpacking it again gives the cel back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TRLE.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // The first four bytes are the cel's width and height; the rest is its block.
    const uint16 w = uint16((data[0] | (data[1] << 8)) % 701);
    const uint16 h = uint16((data[2] | (data[3] << 8)) % 401);
    const uint8* block = data + 4;
    const size_t blockSize = size - 4;
    const uint8* end = block + blockSize;

    std::vector<uint8> cel(size_t(w) * h);
    size_t used = 0;
    if (TRLEDecodeCel(block, blockSize, cel.data(), cel.size(), w, h, &used) && used > blockSize) abort();

    // Row by row, as the blitter does: the whole row and a part of it, each
    // into a buffer of exactly the pixels asked for.
    const int part = 1 + data[4] % 64;
    for (int y = 0; y < h; ++y) {
        const uint8* row = TRLE_RowAddress(block, blockSize, h, y);
        if (!row) continue;
        if (row < block || row > end) abort();
        std::vector<uint8> full(w);
        std::vector<uint8> some(static_cast<size_t>(part));
        const uint8* a = TRLE_DecodeRow(full.data(), row, end, w);
        const uint8* b = TRLE_DecodeRow(some.data(), row, end, part);
        const uint8* s = TRLE_SkipRow(row, end, w);
        if (a != s) abort();
        if ((a && a > end) || (b && b > end)) abort();
        if (a && b && part <= w && std::memcmp(full.data(), some.data(), size_t(part)) != 0) abort();
    }

    // Round trip: the rest of the input as the pixels of a cel.
    const uint16 pw = uint16(1 + data[4]);
    const uint16 ph = uint16(blockSize / pw);
    std::vector<uint8> packed;
    if (!TRLEEncode(packed, std::span<const uint8>(block, size_t(pw) * ph), pw, ph)) return 0;
    std::vector<uint8> back(size_t(pw) * ph);
    if (!TRLEDecodeCel(packed.data(), packed.size(), back.data(), back.size(), pw, ph)) abort();
    if (!back.empty() && std::memcmp(back.data(), block, back.size()) != 0) abort();
    return 0;
}
