// Throughput of the cel blitters on pictures shaped like the game's sprites
// (a transparent surround, flat areas and detail), and of whole update passes
// of the graphics manager over a screen of sprites (on SDL's dummy video
// driver unless another one is chosen).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "BYTES.HPP"
#include "GRAPHMGR.HPP"
#include "RESMGR.HPP"
#include "SCRIMAGE.HPP"
#include "TRLE.HPP"

namespace {

// The pixels depend only on the size and the seed, since the generator is seeded here and is drawn
// from only for the noisy blocks. Inside the shape, blocks of 6 x 6 pixels cycle by (x / 6 + y /
// 6) % 3: two in three hold the flat colours 192 to 199 in bands 4 pixels wide, the third holds
// noise in 0 to 189.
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

// Owns the pixel buffers that a CelBlit from Blit points into, so it must outlive every blit made
// from it.
struct Fixture {
    int w, h;
    std::vector<uint8> raw, packed, target;
    Fixture(int w_, int h_) : w(w_), h(h_), raw(Sprite(w_, h_, 1)), target(320 * 400, 0) {
        TRLEEncode(packed, raw, uint16(w), uint16(h));
    }
    // A scale of 256 is full size, and without CEL_SCALED the scale leaves the drawn size alone.
    // With it the size rounds down: 64 x 96 at 180 gives 45 x 67, so y2 is 10 + 67 - 1 = 76, the
    // last row drawn. The largest picture used, 300 x 380 at (10, 10), ends at column 309 and row
    // 389, inside the 320 x 400 target.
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
        // The source must agree with the flag: packed bytes for CEL_TRLE, one byte a pixel
        // otherwise.
        const std::vector<uint8>& src = (flags & CEL_TRLE) ? packed : raw;
        b.source = src.data();
        b.sourceSize = src.size();
        b.target = target.data();
        b.targetSize = target.size();
        b.scale = scale;
        return b;
    }
};

// One entry for each of the eight flat colours, 192 to 199, that Sprite draws; its noise stays
// below that range.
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
        // The result and the written target are kept observable, so the compiler can't drop the
        // drawing.
        benchmark::DoNotOptimize(CelBlitDraw(b));
        benchmark::ClobberMemory();
    }
    // Items are pixels of the drawn rectangle, transparent ones included: 45 * 67 = 3015 a pass
    // for the scaled 64 x 96 picture.
    state.SetItemsProcessed(int64_t(state.iterations()) * b.width * (b.y2 - b.y1 + 1));
}

void BM_PlainOpaque(benchmark::State& s) { Run(s, CEL_OPAQUE, 256, false); }
void BM_PlainTransparent(benchmark::State& s) { Run(s, 0, 256, false); }
void BM_PlainRemapMirror(benchmark::State& s) { Run(s, CEL_MIRROR, 256, true); }
// 180 / 256 is about 0.7 a side, which leaves about half the area.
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

// ---------------------------------------------------------------------------
// Whole update passes

namespace {

namespace fs = std::filesystem;

// A data directory of its own: the type table and loose image files (a
// backdrop, a raw and a packed sprite of 4 cels each).
void WriteFile(const fs::path& p, const std::vector<uint8>& bytes) {
    // An output stream doesn't create missing directories.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds the file in memory: a header, one record per cel, then the pixel blocks. The blocks are
// made first because the records need their sizes.
std::vector<uint8> ImageFile(uint8 type, int cels, int w, int h, bool trle, uint32 seed) {
    std::vector<std::vector<uint8>> blocks;
    for (int c = 0; c < cels; ++c) {
        std::vector<uint8> px = Sprite(w, h, seed + uint32(c));
        if (!trle) {
            blocks.push_back(px);
            continue;
        }
        std::vector<uint8> block;
        TRLEEncode(block, px, uint16(w), uint16(h));
        blocks.push_back(block);
    }
    ByteWriter data;
    uint32 offset = 0;
    for (const auto& b : blocks) {
        data.i32(w / 2);
        data.i32(h - 1);
        data.u16(uint16(w));
        data.u16(uint16(h));
        data.u16(0);
        // Offsets count from the first block, not from the start of the file: four raw 48 x 64
        // cels get 0, 3072, 6144 and 9216.
        data.u32(offset);
        offset += uint32(b.size());
    }
    for (const auto& b : blocks) data.bytes(b.data(), b.size());
    ByteWriter file;
    file.u16(trle ? RES_PACK_TRLE : 0);
    file.u16(0);
    file.u32(uint32(data.size()));
    file.u32(uint32(data.size()));
    file.u16(type);
    file.u16(uint16(cels));
    file.u16(0);
    file.zeros(6);
    file.u16(0xFEFE);
    file.bytes(data.data().data(), data.size());
    return file.data();
}

// The set-up order matters: the files are written, the directory is entered, the managers are
// made, and only then the sprites. The destructor goes the other way.
struct Scene {
    fs::path dir;
    fs::path previous;
    ResourceMgr* res = nullptr;
    GraphicsMgr* gfx = nullptr;
    std::vector<Guy*> sprites;

    explicit Scene(int count) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // The process id keeps benchmark processes running side by side out of each other's files.
        dir = fs::temp_directory_path() / ("vrh-bench-draw-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::string cfg = "// types\n// #define, name, type, extension, directories, flags\n";
        // Type t takes the extension r<t> in directory d/, hence the names 1.r0, 2.r1 and 3.r1
        // below.
        for (int t = 0; t < 25; ++t)
            cfg += "#define T" + std::to_string(t) + " " + std::to_string(t) + " r" + std::to_string(t) + " d/\n";
        std::ofstream(dir / "RES_CFG.HPP") << cfg;
        WriteFile(dir / "d/1.r0", ImageFile(0, 1, 320, 400, false, 1));
        WriteFile(dir / "d/2.r1", ImageFile(1, 4, 48, 64, false, 2));
        WriteFile(dir / "d/3.r1", ImageFile(1, 4, 48, 64, true, 3));
        previous = fs::current_path();
        fs::current_path(dir);
        res = new (NewSystem) ResourceMgr;
        gfx = new (NewSystem) GraphicsMgr(0x13);
        Guy* back = new Guy;
        back->SetRes(0, 1, 1);
        back->SetPos(0, 0);
        back->Show();
        sprites.push_back(back);
        std::mt19937 rng(5);
        for (int i = 0; i < count; ++i) {
            Guy* g = new Guy;
            // Even i takes the raw sprite and odd i the packed one. As the cel steps with i too,
            // the raw sprite shows cels 1 and 3, the packed one 2 and 4.
            g->SetRes(1, 2 + i % 2, 1 + i % 4);
            g->SetPos(int32(rng() % 300), int32(rng() % 380));
            g->SetPriority(1 + i);
            if (i % 3 == 1) g->SetScale(160 + int32(rng() % 96));
            if (i % 4 == 2) g->SetMirror(SCRIM_MIRROR, true);
            g->Show();
            sprites.push_back(g);
        }
        // The first full composition happens here, outside the timed loops.
        AUpdateScreen();
    }
    ~Scene() {
        for (Guy* g : sprites) delete g;
        AKillGraphics();
        delete res;
        // The old directory is entered again before the temporary one is deleted, so the process
        // is never left in a removed directory.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
};

// Every sprite moves: the pool fills, merges and recomposes most of the screen.
void BM_UpdateAllMoving(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        // Alternating -1 and +1 keeps the sprites within a pixel of their start, however many
        // passes run.
        const int32 d = (k++ % 2) ? 1 : -1;
        // Index 0 is the backdrop, which stays still.
        for (size_t i = 1; i < scene.sprites.size(); ++i) scene.sprites[i]->MoveBy(d, 0);
        AUpdateScreen();
    }
}

// One sprite moves over the others.
void BM_UpdateOneMoving(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        // sprites[1] is the first one placed: raw, unscaled and not mirrored.
        scene.sprites[1]->MoveBy((k % 2) ? 2 : -2, (k % 2) ? 1 : -1);
        ++k;
        AUpdateScreen();
    }
}

}  // namespace

// The argument counts the sprites without the backdrop.
BENCHMARK(BM_UpdateAllMoving)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateOneMoving)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);
