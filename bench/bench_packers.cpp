// Throughput of the T12 packer and expander and of the TRLE cel packer and
// row unpacker, on data shaped like the game's: drawn pictures with flat
// areas, gradients and some noise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BYTES.HPP"
#include "T12.HPP"
#include "TRLE.HPP"

namespace {

// A 320 x 400 picture: a transparent surround, gradients, flat shapes and
// speckle.
std::vector<uint8> Picture(int w, int h, uint32 seed) {
    // A fixed seed gives the same picture on every run, so packed sizes and speeds can be
    // compared.
    std::mt19937 rng(seed);
    std::vector<uint8> px(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Inside the circle, 40-pixel squares cycle through a diagonal gradient (32 to 47),
            // vertical stripes 8 pixels wide (96 to 103) and noise below 200; none of them can
            // produce the surround's 254.
            uint8 v;
            const int dx = x - w / 2, dy = y - h / 2;
            // The radius is half the width. At 320 x 400 that is 160, so rows 0 to 39 and 361 to
            // 399 are entirely surround.
            if (dx * dx + dy * dy > (w / 2) * (w / 2)) v = 254;
            else if ((x / 40 + y / 40) % 3 == 0) v = uint8(32 + (x + y) / 16 % 16);
            else if ((x / 40 + y / 40) % 3 == 1) v = uint8(96 + (x / 8) % 8);
            else v = uint8(rng() % 200);
            px[size_t(y) * w + x] = v;
        }
    }
    return px;
}

// Random bytes over the full range, with little repetition for a packer to use.
std::vector<uint8> Noise(size_t n) {
    std::mt19937 rng(5);
    std::vector<uint8> b(n);
    for (auto& x : b) x = uint8(rng());
    return b;
}

void BM_T12_Pack(benchmark::State& state, const std::vector<uint8>& data) {
    for (auto _ : state) {
        // A new writer for each iteration, so the growth of its output buffer is part of the time.
        ByteWriter w;
        T12Encode(data.data(), data.size(), w);
        benchmark::DoNotOptimize(w.data().data());
    }
    // Counts unpacked bytes, as the unpacking benchmark does, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_T12_Unpack(benchmark::State& state, const std::vector<uint8>& data) {
    ByteWriter w;
    // Packed once before the loop, so only decoding is timed.
    T12Encode(data.data(), data.size(), w);
    std::vector<uint8> out(data.size());
    for (auto _ : state) {
        // Decoding advances the reader, so each iteration needs a new one at the start of the
        // data.
        ByteReader r(w.data());
        T12Result res = T12Decode(r, SIZE_MAX, out.data(), out.size());
        benchmark::DoNotOptimize(res);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    // Packed size over original size: below 1 the data shrank, above 1 it grew.
    state.counters["ratio"] = double(w.size()) / double(data.size());
}

// Both inputs are 128000 bytes, and are built during static initialisation, outside any timing.
const std::vector<uint8> kPicture = Picture(320, 400, 1);
const std::vector<uint8> kNoise = Noise(320 * 400);

BENCHMARK_CAPTURE(BM_T12_Pack, picture, kPicture);
BENCHMARK_CAPTURE(BM_T12_Pack, noise, kNoise);
BENCHMARK_CAPTURE(BM_T12_Unpack, picture, kPicture);
BENCHMARK_CAPTURE(BM_T12_Unpack, noise, kNoise);

void BM_TRLE_Pack(benchmark::State& state) {
    std::vector<uint8> block;
    for (auto _ : state) {
        TRLEEncode(block, kPicture, 320, 400);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPicture.size()));
}
BENCHMARK(BM_TRLE_Pack);

// The blitter's work: every row located through the table and unpacked into
// a row buffer.
void BM_TRLE_UnpackRows(benchmark::State& state) {
    std::vector<uint8> block;
    TRLEEncode(block, kPicture, 320, 400);
    // The end of the whole block, not of a row, is the limit given to every row's decoding.
    const uint8* end = block.data() + block.size();
    uint8 row[640];
    for (auto _ : state) {
        // All 400 rows go into the same buffer, each overwriting the last, so no full picture is
        // assembled.
        for (int y = 0; y < 400; ++y) {
            const uint8* p = TRLE_RowAddress(block.data(), block.size(), 400, y);
            benchmark::DoNotOptimize(TRLE_DecodeRow(row, p, end, 320));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPicture.size()));
    // The block's size includes the row table, so the ratio does too.
    state.counters["ratio"] = double(block.size()) / double(kPicture.size());
}
BENCHMARK(BM_TRLE_UnpackRows);

}  // namespace
