/*
 * Stands in for the sound mixer and the millisecond clock behind the movie layer, and makes,
 * encodes and stores small Smacker movies. Sink callbacks append to one list, and the fake clock
 * and its sleep log are globals too, so two recorders alive at once would mix their results. A
 * recorder resets that state and installs the fakes when constructed, and takes them out when
 * destroyed. Movies go from MakeTestMovie, through AddTestAudio if sound is wanted, to EncodeMovie
 * and then WriteMovieFile.
 */
#include "movie_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "movie_linux.hpp"

uint32 gMovieFakeNow = 1000;
std::vector<uint32> gMovieFakeSleeps;

namespace {

std::vector<MovieAudioCall> gCalls;

void RecOpen(int t, int rate, int ch, int bits) {
    gCalls.push_back({"open", t, rate, ch, bits, {}});
}
void RecFeed(int t, const void* d, uint32 n) {
    const uint8* p = static_cast<const uint8*>(d);
    // The bytes are copied, so the record stays valid after the caller reuses its buffer; a holds
    // the byte count.
    gCalls.push_back({"feed", t, int(n), 0, 0, std::vector<uint8>(p, p + n)});
}
void RecClear() { gCalls.push_back({"clear", -1, 0, 0, 0, {}}); }
void RecVolPan(int t, int v, int p) { gCalls.push_back({"volpan", t, v, p, 0, {}}); }
void RecMute(bool m) { gCalls.push_back({"mute", -1, m ? 1 : 0, 0, 0, {}}); }
void RecStopStreams() { gCalls.push_back({"stopStreams", -1, 0, 0, 0, {}}); }
void RecStopAll() { gCalls.push_back({"stopAll", -1, 0, 0, 0, {}}); }

const MovieAudioSink kRecorder = {RecOpen,  RecFeed,        RecClear, RecVolPan,
                                  RecMute, RecStopStreams, RecStopAll};

uint32 FakeTicks() { return gMovieFakeNow; }
// Returns at once and moves the clock by exactly the time asked for, so a loop that waits on the
// ticks ends without real time passing.
void FakeDelay(uint32 ms) {
    gMovieFakeSleeps.push_back(ms);
    gMovieFakeNow += ms;
}

}  // namespace

// The list, clock and sleeps are reset before the sink goes in, so nothing from an earlier test
// shows up. The pacer is reset last, once the fake clock is in place.
MovieAudioRecorder::MovieAudioRecorder() {
    gCalls.clear();
    gMovieFakeNow = 1000;
    gMovieFakeSleeps.clear();
    MovieSetAudioSink(&kRecorder);
    MovieSetTimeSource(FakeTicks, FakeDelay);
    MovieResetPacer();
}

// The recorded calls are not cleared here; they stay in the shared list until the next recorder is
// made.
MovieAudioRecorder::~MovieAudioRecorder() {
    MovieSetAudioSink(nullptr);
    MovieSetTimeSource(nullptr, nullptr);
    MovieResetPacer();
}

std::vector<MovieAudioCall>& MovieAudioRecorder::calls() { return gCalls; }
void MovieAudioRecorder::clear() { gCalls.clear(); }

// Returns copies in call order, which outlive a later clear().
std::vector<MovieAudioCall> MovieAudioRecorder::of(const std::string& op) const {
    std::vector<MovieAudioCall> v;
    for (const auto& c : gCalls)
        if (c.op == op) v.push_back(c);
    return v;
}

std::string MovieTempDir() {
    // Kept for the whole run (never destroyed), removed with its files at exit.
    static const std::string* dir = [] {
        // The process id keeps test programs that run at the same time out of each other's files.
        auto p = std::filesystem::temp_directory_path() /
                 ("vrh_movie_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        auto* s = new std::string(p.string());
        // The handler asks MovieTempDir() again, as a function for atexit cannot capture; the
        // string is never freed, so it can still be read then. The error_code form keeps a failed
        // removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(MovieTempDir(), ec);
        });
        return s;
    }();
    return *dir;
}

std::string WriteMovieFile(const std::string& name, const std::vector<uint8>& bytes) {
    std::string path = MovieTempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        // An empty vector may give a null data(), so the write is skipped; the file is still
        // created, with no bytes.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    return path;
}

std::vector<uint8> ReadMovieFile(const std::string& path) {
    std::vector<uint8> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return bytes;
    uint8 chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

std::vector<uint8> EncodeMovie(const SmkMovie& movie) {
    std::vector<uint8> out;
    std::string error;
    EXPECT_TRUE(SmkWriteMovie(movie, out, &error)) << error;
    return out;
}

SmkMovie MakeTestMovie(uint32 width, uint32 height, int frames, int keyEvery, int version) {
    SmkMovie m;
    m.version = version;
    m.width = width;
    m.height = height;
    m.frameTimeUs = 50000;
    // The noise depends on the arguments alone, so equal calls give equal movies: 64 x 48 with 3
    // frames starts from 1984 + 336 + 3 = 2323.
    uint32 seed = width * 31 + height * 7 + uint32(frames);
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int f = 0; f < frames; ++f) {
        SmkFrame fr;
        // The test for keyEvery > 0 must come first, or 0 would divide by zero. With keyEvery 4
        // the key frames are 0, 4, 8 and so on.
        fr.keyFrame = f == 0 || (keyEvery > 0 && f % keyEvery == 0);
        fr.pixels.resize(size_t(width) * height);
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x) {
                uint8& p = fr.pixels[size_t(y) * width + x];
                // Bands of solid colour, a moving box and a noisy corner.
                p = uint8((y / 4 + f) % 40);
                // The box covers rows 6 to 22 and moves 3 pixels a frame, its left edge wrapping
                // at the width. It is cut at the right edge: at width 20, frame 10 starts at 30 %
                // 20 = 10 and fills columns 10 to 19.
                if (x >= uint32(f * 3) % width && x < uint32(f * 3) % width + 13 && y > 5 &&
                    y < 23)
                    p = uint8(100 + f);
                if (x < 16 && y < 16) p = uint8(rnd());
            }
        for (int i = 0; i < 256; ++i) {
            fr.palette[i * 3] = SmkPaletteLevel((i + f) % 64);
            fr.palette[i * 3 + 1] = SmkPaletteLevel((i / 4) % 64);
            // Entry f gets 9 extra levels on frame f: on frame 4, entry 4 is 20 + 9 = 29.
            fr.palette[i * 3 + 2] = SmkPaletteLevel((i * 5 + (i == f ? 9 : 0)) % 64);
        }
        m.frames.push_back(std::move(fr));
    }
    return m;
}

// Call it once the movie has its frames and frame time, since both set what is filled in here.
void AddTestAudio(SmkMovie& m, int track, uint32 rate, uint8 channels, uint8 bits) {
    m.tracks[track] = SmkTrackFormat{rate, channels, bits};
    // The division comes before the channels and bytes, so a block holds whole samples: 22050 Hz
    // at 50000 us gives 1102, and in 16-bit stereo 4408 bytes.
    size_t frameBytes = size_t(rate) * m.frameTimeUs / 1000000 * channels * (bits / 8);
    for (size_t f = 0; f < m.frames.size(); ++f) {
        if ((f + size_t(track)) % 3 == 1) continue;
        std::vector<uint8>& a = m.frames[f].audio[track];
        a.resize(frameBytes);
        for (size_t i = 0; i < a.size(); ++i) a[i] = uint8(i * (track + 3) + f * 17);
    }
}
