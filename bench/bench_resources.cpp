// Unpacking the sample data set's packed resources: T12 streams as the
// resource manager expands them and TRLE cels as the blitter unpacks them,
// and decoded frames of the sample movies each packed with T12, in bytes of
// output a second, beside a plain copy of the same bytes.
//
// The data set is the build's (build/data), or VRH_DATA_DIR when set.
//
// With VRH_BENCH_DUMP set to a directory, the unpacked bytes of every stream
// (t12-NNN.raw) and every frame (frame-NNNN.raw) are written there first, so
// that another decompressor can be timed on the same bytes
// (bench/lzw_reference.sh does that for the 12-bit compress program).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "mkdata.hpp"
#include "T12.HPP"
#include "TRLE.HPP"
#include "file_linux.hpp"
#include "mkdata_movies.hpp"
#include "movie_linux.hpp"
#include "silent_movie_audio.hpp"

namespace fs = std::filesystem;

namespace {

struct Stream {
    std::vector<uint8> packed;
    uint32 size;  // unpacked
};

struct Cel {
    std::vector<uint8> block;
    uint16 width, height;
};

struct Data {
    std::vector<Stream> streams;
    std::vector<Cel> cels;
    size_t t12Out = 0, trleOut = 0;
};

fs::path DataDir() {
    if (const char* d = std::getenv("VRH_DATA_DIR")) return d;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data";
}

// Writes one unpacked block for the reference run when VRH_BENCH_DUMP asks.
void Dump(const char* form, size_t index, const uint8* data, size_t size) {
    const char* dir = std::getenv("VRH_BENCH_DUMP");
    if (!dir) return;
    char name[32];
    std::snprintf(name, sizeof name, form, unsigned(index));
    std::ofstream f(fs::path(dir) / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!f) std::abort();
}

// Every T12-packed stuff-file entry and every TRLE cel of the data set.
const Data& TheData() {
    static Data d = [] {
        Data out;
        const fs::path old = fs::current_path();
        fs::current_path(DataDir());
        auto* mgr = new (NewSystem) ResourceMgr;
        std::vector<mkdata::ListedResource> listing;
        if (!mkdata::ReadListing("mkdata.lst", &listing)) std::abort();
        for (const auto& [type, number, bytes, hash, place, form, line] : listing) {
            if (form.rfind("t12", 0) == 0 && place.rfind("stuff", 0) == 0) {
                grip lg = 0;
                ResLocator* l = mgr->Locate(uint8(type), int32(number), &lg);
                if (!l) continue;
                // Stuff names are DOS names: opened as the engine opens them.
                FILE* f = OsFileOpen(l->stuff, "rb");
                if (!f) continue;
                uint8 raw[RES_FILE_HEADER_BYTES];
                std::fseek(f, l->offset + 2, SEEK_SET);
                if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) std::abort();
                ResHeader h = ReadResHeader(raw);
                std::fseek(f, h.fluff, SEEK_CUR);
                Stream s;
                s.packed.resize(h.storedSize);
                if (std::fread(s.packed.data(), 1, h.storedSize, f) != h.storedSize) std::abort();
                std::fclose(f);
                s.size = h.dataSize;
                out.t12Out += s.size;
                if (std::getenv("VRH_BENCH_DUMP")) {
                    std::vector<uint8> plain(s.size);
                    ByteReader r(s.packed);
                    if (!T12Decode(r, s.size, plain.data(), plain.size()).ok()) std::abort();
                    Dump("t12-%03u.raw", out.streams.size(), plain.data(), plain.size());
                }
                out.streams.push_back(std::move(s));
                AFree(lg);
            }
            if (form.find("trle") != std::string::npos) {
                grip g = ALoad(uint8(type), int32(number), false);
                Resource* r = static_cast<Resource*>(ADeref(g));
                for (uint32 c = 1; c <= r->CelCount(); ++c) {
                    CelHeader h = ReadCelHeader(r->GetCel(int(c)));
                    const size_t start = r->CelCount() * CEL_HEADER_BYTES + h.pixelOffset;
                    Cel cel{std::vector<uint8>(r->Data() + start, r->Data() + r->Size()), h.width,
                            h.height};
                    out.trleOut += size_t(h.width) * h.height;
                    out.cels.push_back(std::move(cel));
                }
            }
        }
        delete mgr;
        fs::current_path(old);
        return out;
    }();
    return d;
}

void BM_T12_UnpackSampleData(benchmark::State& state) {
    const Data& d = TheData();
    std::vector<std::vector<uint8>> out;
    for (const Stream& s : d.streams) out.emplace_back(s.size);
    for (auto _ : state) {
        for (size_t i = 0; i < d.streams.size(); ++i) {
            ByteReader r(d.streams[i].packed);
            T12Result res = T12Decode(r, d.streams[i].size, out[i].data(), out[i].size());
            if (!res.ok()) state.SkipWithError("damaged stream");
            benchmark::DoNotOptimize(out[i].data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.t12Out));
    state.counters["streams"] = double(d.streams.size());
}
BENCHMARK(BM_T12_UnpackSampleData);

// Frames as the movie player decodes them, each packed on its own: up to
// four frames spread over every sample movie.
const std::vector<Stream>& MovieFrames() {
    static std::vector<Stream> frames = [] {
        std::vector<Stream> out;
        const fs::path old = fs::current_path();
        fs::current_path(DataDir());
        MovieSetAudioSink(&bench::kSilentMovieAudio);
        for (uint32 n : MkSampleMovieNumbers()) {
            MovieHandle* h = MovieOpen(MkMovieFileName(n).c_str());
            if (!h) std::abort();
            std::vector<uint8> frame(size_t(h->width) * h->height);
            MovieToBuffer(h, 0, 0, h->width, h->height, frame.data(), frame.size());
            const uint32 step = h->frameCount < 4 ? 1 : h->frameCount / 4;
            for (uint32 i = 0; i < h->frameCount; ++i) {
                MovieDoFrame(h);
                if (i % step == 0 && i / step < 4) {
                    Dump("frame-%04u.raw", out.size(), frame.data(), frame.size());
                    ByteWriter w;
                    T12Encode(frame.data(), frame.size(), w);
                    out.push_back(Stream{w.data(), uint32(frame.size())});
                }
                MovieNextFrame(h);
            }
            MovieClose(h);
        }
        MovieSetAudioSink(nullptr);
        fs::current_path(old);
        return out;
    }();
    return frames;
}

size_t TotalSize(const std::vector<Stream>& streams) {
    size_t n = 0;
    for (const Stream& s : streams) n += s.size;
    return n;
}

void BM_T12_UnpackMovieFrames(benchmark::State& state) {
    const std::vector<Stream>& frames = MovieFrames();
    std::vector<uint8> out(320 * 400);
    size_t packed = 0;
    for (const Stream& s : frames) {
        if (s.size > out.size()) out.resize(s.size);
        packed += s.packed.size();
    }
    for (auto _ : state) {
        for (const Stream& s : frames) {
            ByteReader r(s.packed);
            T12Result res = T12Decode(r, s.packed.size(), out.data(), s.size);
            if (!res.ok()) state.SkipWithError("damaged stream");
            benchmark::DoNotOptimize(out.data());
        }
    }
    const size_t total = TotalSize(frames);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["frames"] = double(frames.size());
    state.counters["ratio"] = double(packed) / double(total);
}
BENCHMARK(BM_T12_UnpackMovieFrames)->Unit(benchmark::kMillisecond);

// Row by row through the row table, as the blitter does.
void BM_TRLE_UnpackSampleCels(benchmark::State& state) {
    const Data& d = TheData();
    std::vector<uint8> out(d.trleOut);
    for (auto _ : state) {
        uint8* dst = out.data();
        for (const Cel& c : d.cels) {
            const uint8* end = c.block.data() + c.block.size();
            for (int y = 0; y < c.height; ++y) {
                const uint8* row = TRLE_RowAddress(c.block.data(), c.block.size(), c.height, y);
                if (!row || !TRLE_DecodeRow(dst, row, end, c.width)) state.SkipWithError("damaged cel");
                dst += c.width;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.trleOut));
}
BENCHMARK(BM_TRLE_UnpackSampleCels);

// A plain copy of as many bytes as each unpacker writes.
void BM_Memcpy(benchmark::State& state) {
    const Data& d = TheData();
    const size_t n = state.range(0) == 0   ? d.t12Out
                     : state.range(0) == 1 ? d.trleOut
                                           : TotalSize(MovieFrames());
    std::vector<uint8> a(n, 1), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(0)->ArgName("t12_bytes");
BENCHMARK(BM_Memcpy)->Arg(1)->ArgName("trle_bytes");
BENCHMARK(BM_Memcpy)->Arg(2)->ArgName("frame_bytes");

}  // namespace
