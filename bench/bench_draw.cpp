// Throughput of the cel blitters on pictures shaped like the game's sprites
// (a transparent surround, flat areas and detail).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "APIGRAPH.HPP"
#include "TRLE.HPP"

namespace {

std::vector<uint8> Sprite(int w, int h, uint32 seed) {
    std::mt19937 rng(seed);
    std::vector<uint8> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = y - h / 2;
            uint8 v = CEL_TRANSPARENT;
            if (dx * dx * h * h + dy * dy * w * w < (w * h / 2) * (w * h / 2) / 1)
                v = (x / 6 + y / 6) % 3 ? uint8(192 + (x / 4) % 8) : uint8(rng() % 190);
            px[size_t(y) * w + x] = v;
        }
    return px;
}

struct Fixture {
    int w, h;
    std::vector<uint8> raw, packed, target;
    Fixture(int w_, int h_) : w(w_), h(h_), raw(Sprite(w_, h_, 1)), target(320 * 400, 0) {
        TRLEEncode(packed, raw, uint16(w), uint16(h));
    }
    CelBlit Blit(uint32 flags, int scale) {
        CelBlit b;
        b.flags = flags;
        const int dw = (flags & CEL_SCALED) ? w * scale / 256 : w;
        const int dh = (flags & CEL_SCALED) ? h * scale / 256 : h;
        b.x1 = 10;
        b.y1 = 10;
        b.y2 = 10 + dh - 1;
        b.width = dw;
        b.stride = 320;
        b.celWidth = w;
        b.celHeight = h;
        const std::vector<uint8>& src = (flags & CEL_TRLE) ? packed : raw;
        b.source = src.data();
        b.sourceSize = src.size();
        b.target = target.data();
        b.targetSize = target.size();
        b.scale = scale;
        return b;
    }
};

const uint8 kRemap[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void Run(benchmark::State& state, uint32 flags, int scale, bool remap) {
    Fixture f(int(state.range(0)), int(state.range(1)));
    CelBlit b = f.Blit(flags, scale);
    if (remap) {
        b.remapTable = kRemap;
        b.remapStart = 192;
        b.remapCount = 8;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CelBlitDraw(b));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * b.width * (b.y2 - b.y1 + 1));
}

void BM_PlainOpaque(benchmark::State& s) { Run(s, CEL_OPAQUE, 256, false); }
void BM_PlainTransparent(benchmark::State& s) { Run(s, 0, 256, false); }
void BM_PlainRemapMirror(benchmark::State& s) { Run(s, CEL_MIRROR, 256, true); }
void BM_ScaledHalf(benchmark::State& s) { Run(s, CEL_SCALED, 180, true); }
void BM_Packed(benchmark::State& s) { Run(s, CEL_TRLE, 256, false); }
void BM_PackedScaled(benchmark::State& s) { Run(s, CEL_TRLE | CEL_SCALED, 180, false); }

}  // namespace

BENCHMARK(BM_PlainOpaque)->Args({300, 380});
BENCHMARK(BM_PlainTransparent)->Args({64, 96})->Args({300, 380});
BENCHMARK(BM_PlainRemapMirror)->Args({64, 96});
BENCHMARK(BM_ScaledHalf)->Args({64, 96});
BENCHMARK(BM_Packed)->Args({64, 96})->Args({300, 380});
BENCHMARK(BM_PackedScaled)->Args({64, 96});
