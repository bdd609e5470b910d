// The movie playback layer, read back from movies made by the Smacker writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "audio_linux.hpp"
#include "mkdata_movies.hpp"
#include "movie_fixture.hpp"
#include "movie_linux.hpp"
#include "video_linux.hpp"

namespace {

using testing::HasSubstr;

constexpr uint8 kSentinel = 0xEE;

std::vector<uint8> Quantised(const std::array<uint8, 768>& p) {
    std::array<uint8, 768> q = p;
    SmkQuantisePalette(q);
    return std::vector<uint8>(q.begin(), q.end());
}

std::vector<uint8> HandlePalette(const MovieHandle* h) {
    return std::vector<uint8>(h->palette, h->palette + 768);
}

// Checks that the buffer holds the frame's visible part and nothing else.
void ExpectFrameInBuffer(const SmkMovie& m, int f, const std::vector<uint8>& buf,
                         uint32 rowLimit = 0) {
    uint32 rows = std::min<uint32>(m.height, 400);
    if (rowLimit && rowLimit < rows) rows = rowLimit;
    uint32 cols = std::min<uint32>(m.width, 320);
    int bad = 0;
    for (uint32 y = 0; y < 400; ++y)
        for (uint32 x = 0; x < 320; ++x) {
            uint8 want = (y < rows && x < cols) ? m.frames[f].pixels[size_t(y) * m.width + x]
                                                : kSentinel;
            uint8 got = buf[size_t(y) * 320 + x];
            if (got != want && bad++ < 5)
                ADD_FAILURE() << "frame " << f << " pixel (" << x << ", " << y << "): got "
                              << int(got) << ", want " << int(want);
        }
    EXPECT_EQ(bad, 0) << "frame " << f;
}

// What the handle must say a frame lasts: the frame time in whole ms, 33
// when that is 0; a rate field of 0 stands for 100 ms.
uint32 HandleMs(const SmkMovie& m) {
    if (m.frameTimeUs == 0) return 100;
    return m.frameTimeUs / 1000 ? m.frameTimeUs / 1000 : 33;
}

// One MovieDoFrame must copy frame f's pixels, give its palette and feed
// exactly the tracks that carry audio in it, each with its own bytes.
void ExpectDoFrameGives(MovieHandle* h, MovieAudioRecorder& rec, const SmkMovie& m, int f,
                        const std::vector<uint8>& buf) {
    rec.clear();
    h->newPalette = 0;
    EXPECT_EQ(MovieDoFrame(h), 0);
    ExpectFrameInBuffer(m, f, buf);
    EXPECT_EQ(h->newPalette, 1u);
    EXPECT_EQ(HandlePalette(h), Quantised(m.frames[f].palette)) << "frame " << f;
    std::vector<MovieAudioCall> feeds = rec.of("feed");
    size_t j = 0;
    for (int t = 0; t < kSmkTracks; ++t) {
        if (m.frames[f].audio[t].empty()) continue;
        ASSERT_LT(j, feeds.size()) << "frame " << f << " track " << t;
        EXPECT_EQ(feeds[j].track, t);
        EXPECT_TRUE(feeds[j].data == m.frames[f].audio[t]) << "frame " << f << " track " << t;
        ++j;
    }
    EXPECT_EQ(j, feeds.size()) << "frame " << f;
}

// Plays a movie file through the layer as the cinematic player does and
// checks every frame's pixels, palette and audio against what the writer
// was given.
void PlayFileAndCompare(const SmkMovie& m, const std::string& path) {
    SCOPED_TRACE(path);
    MovieAudioRecorder rec;
    MovieHandle* h = MovieOpen(path.c_str(), 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->version, 2u);
    EXPECT_EQ(h->width, m.width);
    EXPECT_EQ(h->height, m.height);
    EXPECT_EQ(h->frameCount, m.frames.size());
    EXPECT_EQ(h->msPerFrame, HandleMs(m));
    EXPECT_EQ(h->frameNumber, 1u);
    EXPECT_EQ(h->newPalette, 1u);
    EXPECT_EQ(HandlePalette(h), Quantised(m.frames[0].palette));

    // Opening stops the streams, then opens one per track in its format.
    std::vector<MovieAudioCall> calls = rec.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].op, "stopStreams");
    std::vector<MovieAudioCall> opens = rec.of("open");
    size_t k = 0;
    for (int t = 0; t < kSmkTracks; ++t) {
        if (!m.tracks[t].rate) continue;
        ASSERT_LT(k, opens.size());
        EXPECT_EQ(opens[k].track, t);
        EXPECT_EQ(opens[k].a, int(m.tracks[t].rate));
        EXPECT_EQ(opens[k].b, m.tracks[t].channels);
        EXPECT_EQ(opens[k].c, m.tracks[t].bits);
        ++k;
    }
    EXPECT_EQ(k, opens.size());

    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
    for (size_t f = 0; f < m.frames.size(); ++f) {
        ExpectDoFrameGives(h, rec, m, int(f), buf);
        MovieNextFrame(h);
        EXPECT_EQ(h->frameNumber, std::min<uint32>(uint32(f) + 2, uint32(m.frames.size())));
    }
    rec.clear();
    MovieClose(h);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].op, "stopAll");
}

void PlayAndCompare(const SmkMovie& m, const std::string& name) {
    PlayFileAndCompare(m, WriteMovieFile(name, EncodeMovie(m)));
}

// The builder's movies, written once for the whole program.
const std::string& BuilderDataDir() {
    static const std::string dir = [] {
        std::string d = MovieTempDir() + "/data";
        EXPECT_TRUE(MkWriteMovies(d));
        return d;
    }();
    return dir;
}

std::string BuilderMoviePath(uint32 number) {
    return BuilderDataDir() + "/" + MkMovieFileName(number);
}

TEST(MovieLayout, HandleFieldsInOrder) {
    EXPECT_EQ(offsetof(MovieHandle, version), 0u);
    EXPECT_EQ(offsetof(MovieHandle, width), 4u);
    EXPECT_EQ(offsetof(MovieHandle, height), 8u);
    EXPECT_EQ(offsetof(MovieHandle, frameCount), 12u);
    EXPECT_EQ(offsetof(MovieHandle, msPerFrame), 16u);
    EXPECT_EQ(offsetof(MovieHandle, newPalette), 20u);
    EXPECT_EQ(offsetof(MovieHandle, palette), 24u);
    EXPECT_EQ(offsetof(MovieHandle, frameNumber), 792u);
}

TEST(MovieSamples, EveryBuilderMoviePlaysBackExactly) {
    std::vector<uint32> numbers = MkSampleMovieNumbers();
    EXPECT_EQ(numbers.size(), 51u);
    for (uint32 n : numbers) {
        EXPECT_EQ(MkMovieFileName(n), "movies/" + std::to_string(n) + ".smk");
        // The file holds exactly what the writer makes of the movie.
        std::vector<uint8> onDisk = ReadMovieFile(BuilderMoviePath(n));
        EXPECT_TRUE(onDisk == EncodeMovie(MkSampleMovie(n))) << n;
        PlayFileAndCompare(MkSampleMovie(n), BuilderMoviePath(n));
    }
    // These are all the movies in the movie directory (the scripts lie
    // beside them).
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BuilderDataDir() + "/movies"))
        if (entry.path().extension() == ".smk") ++files;
    EXPECT_EQ(files, numbers.size());
}

// What the header of a written movie says.
struct SmkFacts {
    std::string signature;
    uint32 width = 0, height = 0, frames = 0, flags = 0;
    int32 rate = 0;
    uint32 trackWord[kSmkTracks] = {};
};

SmkFacts ReadFacts(const std::vector<uint8>& bytes) {
    SmkFacts f;
    ByteReader r(bytes);
    char sig[4] = {};
    r.bytes(sig, 4);
    f.signature.assign(sig, 4);
    f.width = r.u32();
    f.height = r.u32();
    f.frames = r.u32();
    f.rate = r.i32();
    f.flags = r.u32();
    r.seek(72);
    for (uint32& w : f.trackWord) w = r.u32();
    EXPECT_TRUE(r.ok());
    return f;
}

TEST(MovieSamples, TheBuilderSetHoldsTheOddCases) {
    // Each case names the movie that must show it, read from the file.
    struct Case {
        uint32 number;
        const char* what;
        bool (*holds)(const SmkFacts&);
    } cases[] = {
        {3502, "no audio", [](const SmkFacts& f) {
             return std::all_of(f.trackWord, f.trackWord + 7, [](uint32 w) { return w == 0; });
         }},
        {3520, "seven tracks", [](const SmkFacts& f) {
             return std::all_of(f.trackWord, f.trackWord + 7,
                                [](uint32 w) { return (w & 0x40000000u) != 0; });
         }},
        {3520, "8-bit mono and 16-bit stereo", [](const SmkFacts& f) {
             return (f.trackWord[0] & 0x30000000u) == 0 &&
                    (f.trackWord[3] & 0x30000000u) == 0x30000000u;
         }},
        {3530, "8-bit stereo", [](const SmkFacts& f) {
             return (f.trackWord[0] & 0x30000000u) == 0x10000000u;
         }},
        {15, "rate in whole ms", [](const SmkFacts& f) { return f.rate == 100; }},
        {3545, "rate in units of 10 us", [](const SmkFacts& f) { return f.rate == -6667; }},
        {3540, "rate field 0", [](const SmkFacts& f) { return f.rate == 0; }},
        {3590, "under 1 ms a frame", [](const SmkFacts& f) { return f.rate == -50; }},
        {3550, "smaller than the screen", [](const SmkFacts& f) {
             return f.width < 320 && f.height < 400;
         }},
        {3555, "larger than the screen", [](const SmkFacts& f) {
             return f.width > 320 && f.height > 400;
         }},
        {30, "ring frame", [](const SmkFacts& f) { return (f.flags & 1) != 0; }},
        {35, "SMK4", [](const SmkFacts& f) { return f.signature == "SMK4"; }},
        {35, "one frame", [](const SmkFacts& f) { return f.frames == 1; }},
        {20, "large", [](const SmkFacts& f) { return f.frames >= 100; }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(ReadFacts(ReadMovieFile(BuilderMoviePath(c.number)))))
            << c.number << ": " << c.what;
    // Audio on some frames only, several palettes, a later start.
    SmkMovie m15 = MkSampleMovie(15);
    EXPECT_TRUE(m15.frames[6].audio[0].empty());
    EXPECT_FALSE(m15.frames[5].audio[0].empty());
    EXPECT_NE(Quantised(m15.frames[0].palette), Quantised(m15.frames[10].palette));
    SmkMovie m3575 = MkSampleMovie(3575);
    EXPECT_TRUE(m3575.frames[0].audio[0].empty());
    EXPECT_FALSE(m3575.frames[4].audio[0].empty());
}

struct RoundTripCase {
    const char* name;
    uint32 width, height;
    int frames, keyEvery, version;
    bool noise;        // every pixel random: many distinct pixel pairs
    bool freePalette;  // 8-bit components off the 64 levels
};

TEST(MovieRoundTrip, FramesPalettesAndAudioComeBackAsWritten) {
    const RoundTripCase cases[] = {
        {"smk2 small", 64, 48, 6, 0, 2, false, false},
        {"smk4 small", 64, 48, 6, 2, 4, false, false},
        {"smallest picture", 4, 4, 3, 0, 2, false, false},
        {"noise smk2", 160, 120, 3, 0, 2, true, false},
        {"noise smk4", 160, 120, 3, 2, 4, true, false},
        {"wider and taller than the screen", 328, 404, 3, 0, 2, false, false},
        {"full screen", 320, 400, 4, 2, 4, false, false},
        {"palette off the levels", 32, 32, 4, 0, 2, false, true},
    };
    for (const auto& c : cases) {
        SmkMovie m = MakeTestMovie(c.width, c.height, c.frames, c.keyEvery, c.version);
        uint32 seed = 99;
        for (auto& fr : m.frames) {
            if (c.noise)
                for (auto& p : fr.pixels) p = uint8((seed = seed * 69069u + 1) >> 24);
            if (c.freePalette)
                for (int i = 0; i < 768; ++i) fr.palette[i] = uint8(i * 7 + 3);
        }
        AddTestAudio(m, 0, 22050, 1, 16);
        PlayAndCompare(m, std::string(c.name) + ".smk");
    }
}

TEST(MovieRoundTrip, SevenTracksOfEveryFormat) {
    SmkMovie m = MakeTestMovie(32, 16, 7);
    AddTestAudio(m, 0, 11025, 1, 8);
    AddTestAudio(m, 1, 22050, 2, 8);
    AddTestAudio(m, 2, 22050, 1, 16);
    AddTestAudio(m, 3, 44100, 2, 16);
    AddTestAudio(m, 4, 8000, 1, 8);
    AddTestAudio(m, 5, 16000, 2, 16);
    AddTestAudio(m, 6, 32000, 1, 16);
    PlayAndCompare(m, "seven.smk");
}

TEST(MovieRoundTrip, AbsentTracksAreSkippedInTheMap) {
    // Tracks 1 and 5 only: the layer must still find which stream is which.
    SmkMovie m = MakeTestMovie(16, 16, 5);
    AddTestAudio(m, 1, 11025, 1, 8);
    AddTestAudio(m, 5, 22050, 2, 16);
    PlayAndCompare(m, "gaps.smk");
}

TEST(MovieFrames, RowLimitPitchAndOffset) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(320, 400, 2);
    std::string path = WriteMovieFile("rows.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);

    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 0, 200, buf.data(), buf.size());  // pitch 0 means 320
    MovieDoFrame(h);
    ExpectFrameInBuffer(m, 0, buf, 200);

    // Into a wider buffer at (8, 10): rows land pitch bytes apart.
    std::vector<uint8> wide(400 * 420, kSentinel);
    MovieToBuffer(h, 8, 10, 400, 0, wide.data(), wide.size());
    MovieDoFrame(h);
    for (uint32 y = 0; y < 420; ++y)
        for (uint32 x = 0; x < 400; ++x) {
            bool inside = y >= 10 && y < 10 + 400 && x >= 8 && x < 8 + 320;
            uint8 want = inside ? m.frames[0].pixels[size_t(y - 10) * 320 + (x - 8)] : kSentinel;
            ASSERT_EQ(wide[size_t(y) * 400 + x], want) << x << ", " << y;
        }

    // A null buffer keeps the last destination.
    std::fill(wide.begin(), wide.end(), kSentinel);
    MovieToBuffer(h, 0, 0, 320, 0, nullptr, 0);
    MovieDoFrame(h);
    EXPECT_EQ(wide[10 * 400 + 8], m.frames[0].pixels[0]);
    MovieClose(h);
}

// A buffer smaller than the frame, or a frame placed partly outside it: the
// frame is clipped to the buffer's rows and pitch, and the guard bytes on
// both sides of the buffer stay as they were.
TEST(MovieFrames, FramesAreClippedToTheBuffer) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(320, 400, 1);
    std::string path = WriteMovieFile("clip.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);

    struct Case {
        int32 x, y;
        uint32 pitch, bufferRows;
    };
    const Case cases[] = {
        {0, 0, 100, 50},     // narrower and shorter than the frame
        {-5, -3, 100, 50},   // starting left of and above the buffer
        {90, 45, 100, 50},   // only a corner of the frame fits
        {0, 0, 320, 1},      // a single row
        {400, 0, 320, 10},   // wholly right of the buffer: nothing
    };
    constexpr size_t kGuard = 64 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " pitch " << c.pitch);
        const size_t bytes = size_t(c.pitch) * c.bufferRows;
        std::vector<uint8> all(kGuard + bytes + kGuard, kSentinel);
        uint8* buffer = all.data() + kGuard;
        MovieToBuffer(h, c.x, c.y, c.pitch, 0, buffer, bytes);
        MovieDoFrame(h);
        int bad = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            uint8 want = kSentinel;
            if (i >= kGuard && i < kGuard + bytes) {
                const int64_t bx = int64_t((i - kGuard) % c.pitch);
                const int64_t by = int64_t((i - kGuard) / c.pitch);
                const int64_t fx = bx - c.x, fy = by - c.y;
                if (fx >= 0 && fx < 320 && fy >= 0 && fy < 400)
                    want = m.frames[0].pixels[size_t(fy) * 320 + size_t(fx)];
            }
            if (all[i] != want) ++bad;
        }
        EXPECT_EQ(bad, 0);
    }
    MovieClose(h);
}

TEST(MovieFrames, FrameNumberStopsAtTheCountAndTheLastPictureStays) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(16, 16, 3);
    AddTestAudio(m, 0, 8000, 1, 8);
    std::string path = WriteMovieFile("end.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
    for (int i = 0; i < 10; ++i) MovieNextFrame(h);
    EXPECT_EQ(h->frameNumber, 3u);
    rec.clear();
    MovieDoFrame(h);
    ExpectFrameInBuffer(m, 2, buf);
    EXPECT_TRUE(rec.of("feed").empty()) << "no audio is decoded past the end";
    MovieClose(h);
}

// A movie with a ring frame: the frame count leaves the ring frame out;
// stepping past the last frame shows the first frame again (picture,
// palette, audio), and stepping on goes around from the second frame, lap
// after lap, while the frame number stays at the frame count.
TEST(MovieRingFrame, PlaysThroughTheRingFrameAndAround) {
    struct Case {
        const char* name;
        int frames, keyEvery, version;
    } cases[] = {
        {"five frames", 5, 0, 2},
        {"key frame inside, smk4", 6, 3, 4},
        {"one frame", 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieAudioRecorder rec;
        SmkMovie m = MakeTestMovie(16, 12, c.frames, c.keyEvery, c.version);
        m.ringFrame = true;
        AddTestAudio(m, 0, 8000, 1, 8);
        AddTestAudio(m, 2, 11025, 2, 16);
        std::string path = WriteMovieFile("ring.smk", EncodeMovie(m));
        MovieHandle* h = MovieOpen(path.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->frameCount, uint32(c.frames));
        std::vector<uint8> buf(320 * 400, kSentinel);
        MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
        // Two and a half laps: frame 0, ..., N - 1, ring, 1, ..., N - 1, ring, 1, ...
        std::vector<int> shown;
        for (int f = 0; f < c.frames; ++f) shown.push_back(f);
        for (int lap = 0; lap < 2; ++lap) {
            shown.push_back(0);
            for (int f = 1; f < c.frames; ++f) shown.push_back(f);
        }
        shown.push_back(0);
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            ExpectDoFrameGives(h, rec, m, shown[i], buf);
            EXPECT_EQ(h->frameNumber, std::min<uint32>(uint32(i) + 1, uint32(c.frames)));
            MovieNextFrame(h);
        }
        // A seek on a movie that went around starts from the top again.
        if (c.frames > 1) {
            EXPECT_EQ(MovieGotoKeyframe(h, uint32(c.frames - 1)), 0);
            int key = c.keyEvery ? (c.frames - 1) / c.keyEvery * c.keyEvery : 0;
            ExpectDoFrameGives(h, rec, m, key, buf);
        }
        MovieClose(h);
    }
}

TEST(MovieRingFrame, ACutOffRingFrameLeavesTheLastPicture) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(16, 12, 3);
    m.ringFrame = true;
    std::vector<uint8> bytes = EncodeMovie(m);
    // The ring frame's bytes are the file's last ones.
    uint32 ringSize;
    std::memcpy(&ringSize, &bytes[104 + 3 * 4], 4);
    bytes.resize(bytes.size() - (ringSize & ~3u));
    testing::internal::CaptureStderr();
    MovieHandle* h = MovieOpen(WriteMovieFile("ringcut.smk", bytes).c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(h, nullptr);
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
    for (int i = 0; i < 6; ++i) MovieNextFrame(h);
    EXPECT_EQ(h->frameNumber, 3u);
    MovieDoFrame(h);
    ExpectFrameInBuffer(m, 2, buf);
    MovieClose(h);
}

TEST(MovieTiming, FrameTimeInTheHandleAndInWaits) {
    struct Case {
        uint32 frameTimeUs;
        bool zeroRate;  // the file's frame rate field patched to 0
        uint32 handleMs, stepMs;
    } cases[] = {
        {100000, false, 100, 100},
        {66670, false, 66, 66},
        {500, false, 33, 1},   // under 1 ms: 33 in the handle, 1 ms steps
        {10, false, 33, 1},
        {0, true, 100, 100},   // a rate of 0 means 10 frames a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameTimeUs);
        MovieAudioRecorder rec;
        SmkMovie m = MakeTestMovie(8, 8, 3);
        m.frameTimeUs = c.zeroRate ? 1000 : c.frameTimeUs;
        std::vector<uint8> bytes = EncodeMovie(m);
        if (c.zeroRate) std::memset(&bytes[16], 0, 4);
        std::string path = WriteMovieFile("time.smk", bytes);
        MovieHandle* h = MovieOpen(path.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->msPerFrame, c.handleMs);
        // The first wait releases a frame at once and arms the next.
        EXPECT_EQ(MovieWait(h), 0);
        EXPECT_TRUE(gMovieFakeSleeps.empty());
        if (c.stepMs > 1) {
            gMovieFakeNow += c.stepMs - 2;
            EXPECT_EQ(MovieWait(h), 1);  // sleeps 1 ms
            ASSERT_EQ(gMovieFakeSleeps.size(), 1u);
            EXPECT_EQ(gMovieFakeSleeps[0], 1u);
        }
        uint32 armed = gMovieFakeNow;
        while (MovieWait(h) == 1) ASSERT_LT(gMovieFakeNow - armed, c.stepMs + 2);
        EXPECT_EQ(MovieWait(h), 1);
        MovieClose(h);
    }
}

TEST(MovieTiming, PacerKeepsAFourteenMsGridAndRestartsAfterAStall) {
    MovieAudioRecorder rec;
    VideoPaceMovieFrame();  // no deadline yet: now + 14
    ASSERT_EQ(gMovieFakeSleeps.size(), 1u);
    EXPECT_EQ(gMovieFakeSleeps[0], 14u);
    EXPECT_EQ(gMovieFakeNow, 1014u);
    gMovieFakeNow += 5;  // a 5 ms frame: the deadline moves on by 14
    VideoPaceMovieFrame();
    EXPECT_EQ(gMovieFakeSleeps.back(), 9u);
    EXPECT_EQ(gMovieFakeNow, 1028u);
    gMovieFakeSleeps.clear();
    gMovieFakeNow += 50;  // late but within 100 ms: no sleep, the grid holds
    VideoPaceMovieFrame();
    EXPECT_TRUE(gMovieFakeSleeps.empty());
    gMovieFakeNow = 1042 + 101 + 14;  // over 100 ms behind: a new grid from now
    VideoPaceMovieFrame();
    ASSERT_EQ(gMovieFakeSleeps.size(), 1u);
    EXPECT_EQ(gMovieFakeSleeps[0], 14u);
}

TEST(MovieSound, SoundOffShowsFramesWithoutQueueingAudio) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(16, 16, 3);
    AddTestAudio(m, 0, 8000, 1, 16);
    AddTestAudio(m, 1, 8000, 1, 16);
    std::string path = WriteMovieFile("mute.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());

    rec.clear();
    EXPECT_EQ(MovieSoundOnOff(h, 0), 0);
    ASSERT_EQ(rec.of("mute").size(), 1u);
    EXPECT_EQ(rec.of("mute")[0].a, 1);
    MovieNextFrame(h);
    h->newPalette = 0;
    MovieDoFrame(h);
    ExpectFrameInBuffer(m, 1, buf);
    EXPECT_EQ(h->newPalette, 1u);
    EXPECT_EQ(HandlePalette(h), Quantised(m.frames[1].palette));
    EXPECT_TRUE(rec.of("feed").empty());

    EXPECT_EQ(MovieSoundOnOff(h, 1), 1);
    rec.clear();
    MovieDoFrame(h);
    EXPECT_FALSE(rec.of("feed").empty());

    // An unknown handle still sets the mute flag, and nothing else.
    rec.clear();
    MovieHandle stray{};
    EXPECT_EQ(MovieSoundOnOff(&stray, 0), 0);
    EXPECT_EQ(MovieSoundOnOff(nullptr, 1), 1);
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0].a, 1);
    EXPECT_EQ(rec.calls()[1].a, 0);
    MovieDoFrame(h);  // the movie's own flag is on again
    MovieClose(h);
}

TEST(MovieSound, VolumeAndPanGoToTheMaskedTracks) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(8, 8, 1);
    std::string path = WriteMovieFile("vol.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    struct Case {
        uint32 mask;
        std::vector<int> tracks;
    } cases[] = {
        {0x2000, {0}}, {0xFE000, {0, 1, 2, 3, 4, 5, 6}}, {0x1FFF, {}}, {0x10000 | 0x80000, {3, 6}},
    };
    for (const auto& c : cases) {
        rec.clear();
        MovieSetVolumePan(h, c.mask, 40000, 0x8000);
        std::vector<int> got;
        for (const auto& call : rec.of("volpan")) {
            got.push_back(call.track);
            EXPECT_EQ(call.a, 40000);
            EXPECT_EQ(call.b, 0x8000);
        }
        EXPECT_EQ(got, c.tracks) << std::hex << c.mask;
    }
    rec.clear();
    MovieHandle stray{};
    MovieSetVolumePan(&stray, 0xFE000, 1, 1);
    EXPECT_TRUE(rec.calls().empty());
    MovieClose(h);
}

TEST(MovieSound, OpeningAnotherMovieTakesTheStreams) {
    MovieAudioRecorder rec;
    SmkMovie a = MakeTestMovie(8, 8, 2);
    AddTestAudio(a, 0, 8000, 1, 8);
    SmkMovie b = MakeTestMovie(8, 8, 2);
    AddTestAudio(b, 3, 22050, 2, 16);
    MovieHandle* ha = MovieOpen(WriteMovieFile("a.smk", EncodeMovie(a)).c_str());
    ASSERT_NE(ha, nullptr);
    rec.clear();
    MovieHandle* hb = MovieOpen(WriteMovieFile("b.smk", EncodeMovie(b)).c_str());
    ASSERT_NE(hb, nullptr);
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0].op, "stopStreams");
    EXPECT_EQ(rec.calls()[1].op, "open");
    EXPECT_EQ(rec.calls()[1].track, 3);
    MovieClose(ha);
    MovieClose(hb);
}

// A movie whose frames each carry their own number in every pixel, with key
// frames at 0, 5 and 10 and audio on every frame.
SmkMovie SeekMovie() {
    SmkMovie m = MakeTestMovie(16, 16, 14, 5);
    for (size_t f = 0; f < m.frames.size(); ++f) m.frames[f].pixels[0] = uint8(200 + f);
    AddTestAudio(m, 0, 8000, 1, 8);
    for (auto& fr : m.frames)
        if (fr.audio[0].empty()) fr.audio[0].assign(400, 1);
    return m;
}

TEST(MovieSeek, LandsOnTheKeyFrameAtOrBefore) {
    MovieAudioRecorder rec;
    SmkMovie m = SeekMovie();
    std::string path = WriteMovieFile("seek.smk", EncodeMovie(m));
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
    for (int i = 0; i < 12; ++i) MovieNextFrame(h);

    struct Case {
        uint32 asked;
        int landed;
    } cases[] = {{7, 5}, {10, 10}, {13, 10}, {4, 0}, {0, 0}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        rec.clear();
        EXPECT_EQ(MovieGotoKeyframe(h, c.asked), 0);
        ASSERT_EQ(rec.of("clear").size(), 1u);
        MovieDoFrame(h);
        ExpectFrameInBuffer(m, c.landed, buf);
        EXPECT_EQ(HandlePalette(h), Quantised(m.frames[c.landed].palette));
        ASSERT_EQ(rec.of("feed").size(), 1u);
        EXPECT_TRUE(rec.of("feed")[0].data == m.frames[c.landed].audio[0]);
        // Playing on continues from the frame after the key frame.
        if (c.landed + 1 < int(m.frames.size())) {
            MovieNextFrame(h);
            MovieDoFrame(h);
            ExpectFrameInBuffer(m, c.landed + 1, buf);
        }
    }
    EXPECT_NE(MovieGotoKeyframe(h, 14), 0);
    EXPECT_NE(MovieGotoKeyframe(h, 0xFFFFFFFFu), 0);
    MovieHandle stray{};
    EXPECT_EQ(MovieGotoKeyframe(&stray, 3), 0);
    MovieClose(h);
}

TEST(MovieHandles, UnknownAndClosedHandlesAreLeftAlone) {
    MovieAudioRecorder rec;
    MovieHandle stray{};
    stray.frameCount = 5;
    stray.frameNumber = 1;
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(&stray, 0, 0, 320, 400, buf.data(), buf.size());
    EXPECT_EQ(MovieDoFrame(&stray), 0);
    MovieNextFrame(&stray);
    EXPECT_EQ(stray.frameNumber, 1u);
    EXPECT_EQ(MovieWait(&stray), 0);
    EXPECT_EQ(MovieBusy(&stray, 0), 0);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), kSentinel), 320 * 400);
    MovieClose(nullptr);
    EXPECT_TRUE(rec.calls().empty());

    SmkMovie m = MakeTestMovie(8, 8, 2);
    MovieHandle* h = MovieOpen(WriteMovieFile("twice.smk", EncodeMovie(m)).c_str());
    ASSERT_NE(h, nullptr);
    MovieClose(h);
    rec.clear();
    MovieClose(h);  // a second close only stops the audio again
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].op, "stopAll");
    MovieSetBufferSize(1 << 20);
    MovieUseSoundDriver(1, 0);
    MovieApplyPalette(nullptr);
}

TEST(MovieBadFiles, MissingFileIsLogged) {
    MovieAudioRecorder rec;
    for (std::string path : {MovieTempDir() + "/no_such_movie.smk",
                             BuilderDataDir() + "/" + MkMovieFileName(9999)}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MovieOpen(path.c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "smack: cannot open " + path + "\n");
    }
    // A directory is no movie either.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MovieOpen((BuilderDataDir() + "/movies").c_str()), nullptr);
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MovieOpen(nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(rec.calls().empty());
}

// The decoder is loaded when a movie first opens; where one of its libraries
// (or a function in it) cannot be had, the movie does not open and the log
// line says why, and a later open tries again.
TEST(MovieDecoder, AMissingLibraryRefusesTheMovieWithItsReason) {
    MovieAudioRecorder rec;
    const std::string path = BuilderMoviePath(MkSampleMovieNumbers().front());
    struct Case {
        const char* avutil;
        const char* avcodec;
        const char* avformat;
        const char* named;
    };
    for (const Case& c : {Case{"libavutil.so.0-missing", nullptr, nullptr, "libavutil.so.0-missing"},
                          Case{nullptr, "libavcodec.so.0-missing", nullptr, "libavcodec.so.0-missing"},
                          Case{nullptr, nullptr, "libavformat.so.0-missing", "libavformat.so.0-missing"},
                          // A library without the decoder's functions.
                          Case{nullptr, nullptr, "libm.so.6", "libm.so.6 has no av_find_input_format"}}) {
        SCOPED_TRACE(c.named);
        MovieSetDecoderLibrariesForTest(c.avutil, c.avcodec, c.avformat);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MovieOpen(path.c_str()), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_THAT(log, HasSubstr("smack: cannot play " + path + ": the movie decoder (FFmpeg) did not load: "));
        EXPECT_THAT(log, HasSubstr(c.named));
        EXPECT_FALSE(MovieDecoderLoaded());
    }
    MovieSetDecoderLibrariesForTest(nullptr, nullptr, nullptr);
    MovieHandle* h = MovieOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(MovieDecoderLoaded());
    MovieClose(h);
}

TEST(MovieBadFiles, GarbageIsRefused) {
    MovieAudioRecorder rec;
    std::vector<std::vector<uint8>> files;
    files.push_back({});
    files.push_back({'S', 'M', 'K', '2'});
    std::vector<uint8> noise(5000);
    uint32 s = 7;
    for (auto& b : noise) b = uint8((s = s * 69069u + 1) >> 24);
    files.push_back(noise);
    noise[0] = 'S', noise[1] = 'M', noise[2] = 'K', noise[3] = '4';
    files.push_back(noise);
    std::string text = "This is not a movie at all, just some words in a file.\n";
    files.push_back(std::vector<uint8>(text.begin(), text.end()));
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path = WriteMovieFile("garbage.smk", files[i]);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MovieOpen(path.c_str()), nullptr) << "file " << i;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(rec.of("open").empty());
}

// Offsets of header fields in a written movie.
constexpr size_t kOffWidth = 4, kOffHeight = 8, kOffFrames = 12, kOffTrees = 52, kOffFull = 64,
                 kOffFrameSizes = 104;

TEST(MovieBadFiles, HeaderFieldsBeyondWhatTheFileOrTheLayerCanHoldAreRefused) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(16, 16, 3);
    const std::vector<uint8> good = EncodeMovie(m);
    auto patch = [&](size_t at, uint32 v) {
        std::vector<uint8> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
    } cases[] = {
        {"signature", [&] { auto b = good; b[3] = '3'; return b; }()},
        {"width over the limit", patch(kOffWidth, 4100)},
        {"height over the limit", patch(kOffHeight, 0x7FFFFFF0)},
        {"tree block larger than the file", patch(kOffTrees, 0x00F00000)},
        {"tree table too large", patch(kOffFull, 0x7FFFFFF0)},
        {"frame over the size limit", patch(kOffFrameSizes + 4, 0x10000000)},
        {"frame count far beyond the file", patch(kOffFrames, 0x00FFFFFF)},
        {"a frame table that runs past the end", patch(kOffFrames, uint32(good.size() / 5))},
        // Found by the movie fuzz target: the decoder read a table of eleven
        // million frames past the end of a 73-byte file, one read call each.
        {"a header cut short that claims millions of frames",
         [&] { auto b = patch(kOffFrames, 0x00AAFFFF); b.resize(73); return b; }()},
    };
    // The unchanged file opens, in some reads; a refusal takes no more than
    // a few dozen beyond that, whatever the file claims.
    uint64_t reads = MovieFileReadsForTest();
    MovieHandle* h = MovieOpen(WriteMovieFile("field.smk", good).c_str());
    EXPECT_NE(h, nullptr);
    MovieClose(h);
    const uint64_t goodReads = MovieFileReadsForTest() - reads;
    EXPECT_GT(goodReads, 0u);
    for (const auto& c : cases) {
        std::string path = WriteMovieFile("field.smk", c.bytes);
        testing::internal::CaptureStderr();
        reads = MovieFileReadsForTest();
        EXPECT_EQ(MovieOpen(path.c_str()), nullptr) << c.what;
        EXPECT_LE(MovieFileReadsForTest() - reads, goodReads + 64) << c.what << ": refused at once";
        testing::internal::GetCapturedStderr();
    }
}

TEST(MovieBadFiles, TruncatedMoviesAreRefusedOrPlayWhatTheyHave) {
    MovieAudioRecorder rec;
    SmkMovie m = MakeTestMovie(32, 32, 4);
    AddTestAudio(m, 0, 8000, 1, 8);
    const std::vector<uint8> good = EncodeMovie(m);
    // Where the first frame ends: header, frame table, trees, first frame.
    uint32 trees, first;
    std::memcpy(&trees, &good[kOffTrees], 4);
    std::memcpy(&first, &good[kOffFrameSizes], 4);
    size_t frameTable = kOffFrameSizes + 5 * m.frames.size();
    size_t firstEnd = frameTable + trees + (first & ~3u);

    int opened = 0;
    std::vector<uint8> buf(320 * 400, kSentinel);
    for (size_t cut = 0; cut < good.size(); cut += (cut < firstEnd + 64 ? 7 : 101)) {
        SCOPED_TRACE(cut);
        std::string path =
            WriteMovieFile("cut.smk", std::vector<uint8>(good.begin(), good.begin() + cut));
        testing::internal::CaptureStderr();
        MovieHandle* h = MovieOpen(path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        if (cut < firstEnd) {
            EXPECT_EQ(h, nullptr);
            if (cut >= frameTable + trees) {
                EXPECT_THAT(err, HasSubstr("smack: cannot decode first frame of"));
            }
        }
        if (!h) continue;
        ++opened;
        // What is there plays; what is missing leaves the last picture.
        MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
        for (size_t f = 0; f < m.frames.size(); ++f) {
            MovieDoFrame(h);
            MovieNextFrame(h);
        }
        MovieGotoKeyframe(h, 2);
        MovieDoFrame(h);
        MovieClose(h);
    }
    EXPECT_GT(opened, 0);
}

// Where each stored frame of a written movie ends (the ring frame too).
std::vector<size_t> FrameEnds(const std::vector<uint8>& bytes) {
    ByteReader r(bytes);
    r.seek(kOffFrames);
    uint32 frames = r.u32();
    r.u32();
    uint32 stored = frames + (r.u32() & 1);
    r.seek(kOffTrees);
    uint32 trees = r.u32();
    r.seek(kOffFrameSizes);
    size_t at = kOffFrameSizes + 5 * size_t(stored) + trees;
    std::vector<size_t> ends;
    for (uint32 i = 0; i < stored; ++i) ends.push_back(at += r.u32() & ~3u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(ends.back(), bytes.size());
    return ends;
}

// Plays whatever opened as the player would, with a seek and sound off, and
// checks that nothing outside the picture's part of the buffer was written.
void PlayDamaged(MovieHandle* h) {
    std::vector<uint8> buf(320 * 400, kSentinel);
    MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
    for (uint32 i = 0; i < h->frameCount + 2 && i < 40; ++i) {
        MovieDoFrame(h);
        if (i == 0) MovieSetVolumePan(h, 0xFE000, 40000, 0x8000);
        MovieNextFrame(h);
        ASSERT_LE(h->frameNumber, h->frameCount);
    }
    MovieGotoKeyframe(h, h->frameCount / 2);
    MovieSoundOnOff(h, 0);
    MovieDoFrame(h);
    MovieSoundOnOff(h, 1);
    uint32 cols = std::min<uint32>(h->width, 320), rows = std::min<uint32>(h->height, 400);
    for (uint32 y = 0; y < 400; ++y)
        for (uint32 x = 0; x < 320; ++x)
            if (x >= cols || y >= rows) {
                ASSERT_EQ(buf[size_t(y) * 320 + x], kSentinel) << x << ", " << y;
            }
}

// The builder's own movies cut short and damaged: a cut inside the first
// frame is logged and refused, a cut at a frame's end plays the frames
// that are whole and then keeps the last picture, and nothing crashes.
TEST(MovieBadFiles, DamagedBuilderMovies) {
    MovieSetDecoderReports(false);
    for (uint32 number : {3550u, 30u}) {
        SCOPED_TRACE(number);
        const SmkMovie m = MkSampleMovie(number);
        const std::vector<uint8> good = ReadMovieFile(BuilderMoviePath(number));
        const std::vector<size_t> ends = FrameEnds(good);
        uint32 firstSize;
        std::memcpy(&firstSize, &good[kOffFrameSizes], 4);
        const size_t firstStart = ends[0] - (firstSize & ~3u);

        // Cut at every frame's end.
        for (size_t k = 1; k < ends.size(); ++k) {
            SCOPED_TRACE("frames whole: " + std::to_string(k));
            MovieAudioRecorder rec;
            std::string path = WriteMovieFile("whole.smk", {good.begin(), good.begin() + ends[k - 1]});
            MovieHandle* h = MovieOpen(path.c_str());
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->frameCount, m.frames.size());
            std::vector<uint8> buf(320 * 400, kSentinel);
            MovieToBuffer(h, 0, 0, 320, 400, buf.data(), buf.size());
            for (size_t f = 0; f < std::min(k, m.frames.size()); ++f) {
                ExpectDoFrameGives(h, rec, m, int(f), buf);
                MovieNextFrame(h);
            }
            for (int i = 0; i < 3; ++i) MovieNextFrame(h);
            int last = k > m.frames.size() ? 0 : int(k) - 1;  // the ring frame shows frame 0
            rec.clear();
            MovieDoFrame(h);
            ExpectFrameInBuffer(m, last, buf);
            EXPECT_TRUE(rec.of("feed").empty()) << "nothing is decoded past the cut";
            MovieClose(h);
        }

        // Cut anywhere: up to the first frame's end the movie is refused,
        // with the layer's line once the frame itself is cut.
        MovieAudioRecorder rec;
        // About 150 cuts into the header and first frame, 100 after.
        const size_t early = ends[0] / 150 + 1, stride = good.size() / 100 + 1;
        for (size_t cut = 0; cut < good.size(); cut += (cut < ends[0] ? early : stride)) {
            SCOPED_TRACE(cut);
            std::string path = WriteMovieFile("cut.smk", {good.begin(), good.begin() + cut});
            testing::internal::CaptureStderr();
            MovieHandle* h = MovieOpen(path.c_str());
            std::string err = testing::internal::GetCapturedStderr();
            if (cut < ends[0]) {
                EXPECT_EQ(h, nullptr);
                if (cut >= firstStart)
                    EXPECT_EQ(err, "smack: cannot decode first frame of " + path + "\n");
                else
                    EXPECT_EQ(err, "");
            }
            if (h) {
                PlayDamaged(h);
                MovieClose(h);
            }
        }

        // One byte spoiled at a time, all over the file.
        for (size_t at = 0; at < good.size(); at += (at < ends[0] ? early : stride)) {
            SCOPED_TRACE(at);
            std::vector<uint8> bad = good;
            bad[at] ^= uint8(0x5A + at);
            std::string path = WriteMovieFile("spoilt.smk", bad);
            testing::internal::CaptureStderr();
            MovieHandle* h = MovieOpen(path.c_str());
            testing::internal::GetCapturedStderr();
            if (h) {
                PlayDamaged(h);
                MovieClose(h);
            }
        }
    }
    MovieSetDecoderReports(true);
}

uint32 gScreenNow = 0;
uint32 ScreenTicks() { return gScreenNow; }
void ScreenDelay(uint32 ms) { gScreenNow += ms; }

// A builder movie played through the layer into the screen pages in the
// order of the cinematic player, with the mixer's real streams on the dummy
// audio driver: the screenshot of a chosen present is that frame's picture
// (the rest of the player's buffer in colour 0) through that frame's palette.
TEST(MovieScreen, ScreenshotOfAChosenFrameShowsItsPixelsThroughItsPalette) {
    struct Case {
        uint32 number;
        int frame;  // counted from 1
    } cases[] = {{3550, 7}, {15, 11}};
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(AudioOpen(), 1);
    VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0x13);
    ASSERT_TRUE(VideoGetState().initialised);
    MovieSetTimeSource(ScreenTicks, ScreenDelay);
    MovieResetPacer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const SmkMovie m = MkSampleMovie(c.number);
        ASSERT_LE(c.frame, int(m.frames.size()));
        const std::string shot = MovieTempDir() + "/movie" + std::to_string(c.number) + ".ppm";
        // Clearing the pages presents twice before the first frame; then each
        // frame presents twice, as its new palette is sent (the page shown
        // until then) and as its page is flipped.
        setenv("VRH_SCREENSHOT", shot.c_str(), 1);
        setenv("VRH_SCREENSHOT_FRAME", std::to_string(2 + 2 * c.frame).c_str(), 1);
        VideoResetScreenshotForTest();

        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
            VideoClearPages();
            VideoFillDraw(0);
            VideoFlipPages();
        }
        MovieHandle* h = MovieOpen(BuilderMoviePath(c.number).c_str(), 0, 0);
        ASSERT_NE(h, nullptr);
        std::vector<uint8> frame(320 * 400, 0);
        MovieToBuffer(h, 0, 0, 320, 400, frame.data(), frame.size());
        for (uint32 i = 1; i <= h->frameCount; ++i) {
            MovieDoFrame(h);
            if (i == 1) MovieSetVolumePan(h, 0xFE000, 0xFFFF, 0x8000);
            while (MovieBusy(h, 0) != 0) {
            }
            VideoCopyFrameToDraw(frame.data());
            bool newPalette = h->newPalette != 0;
            uint8 palette[768];
            if (newPalette) std::memcpy(palette, h->palette, 768);
            VideoPaceMovieFrame();
            if (newPalette) MovieApplyPalette(palette);
            VideoFlipPages();
            while (MovieWait(h) != 0) {
            }
            MovieNextFrame(h);
        }
        MovieClose(h);
        VideoClearPages();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_THAT(log, HasSubstr("screenshot written to " + shot));

        const int f = c.frame - 1;
        const std::vector<uint8> pal = Quantised(m.frames[f].palette);
        std::string want = "P6\n320 400\n255\n";
        for (uint32 y = 0; y < 400; ++y)
            for (uint32 x = 0; x < 320; ++x) {
                uint8 colour = x < m.width && y < m.height ? m.frames[f].pixels[y * m.width + x] : 0;
                want.append(reinterpret_cast<const char*>(&pal[colour * 3u]), 3);
            }
        std::vector<uint8> got = ReadMovieFile(shot);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(),
                               [](uint8 a, char b) { return a == uint8(b); }))
            << "the screenshot is not frame " << c.frame << " through its palette";
    }
    unsetenv("VRH_SCREENSHOT");
    unsetenv("VRH_SCREENSHOT_FRAME");
    VideoResetScreenshotForTest();
    MovieSetTimeSource(nullptr, nullptr);
    MovieResetPacer();
    VideoShutdown();
    AudioClose();
}

TEST(SmkWriter, SameInputGivesTheSameBytes) {
    SmkMovie m = MkSampleMovie(3502);
    std::vector<uint8> a = EncodeMovie(m), b = EncodeMovie(m);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(EncodeMovie(MkSampleMovie(3520)) != a);
}

TEST(SmkWriter, HeaderFields) {
    SmkMovie m = MakeTestMovie(16, 8, 4, 2, 4);
    m.frameTimeUs = 66670;
    AddTestAudio(m, 2, 22050, 2, 16);
    std::vector<uint8> b = EncodeMovie(m);
    ByteReader r(b);
    char sig[4];
    r.bytes(sig, 4);
    EXPECT_EQ(std::string(sig, 4), "SMK4");
    EXPECT_EQ(r.u32(), 16u);
    EXPECT_EQ(r.u32(), 8u);
    EXPECT_EQ(r.u32(), 4u);
    EXPECT_EQ(r.i32(), -6667);  // units of 10 us
    EXPECT_EQ(r.u32(), 0u);     // flags
    r.seek(72 + 2 * 4);
    EXPECT_EQ(r.u32(), 22050u | 0x40000000u | 0x20000000u | 0x10000000u);
    r.seek(kOffFrameSizes);
    for (int f = 0; f < 4; ++f) {
        uint32 size = r.u32();
        EXPECT_EQ(size & 1, f % 2 == 0 ? 1u : 0u) << f;
        EXPECT_EQ((size & ~3u) % 4, 0u);
    }
    for (int f = 0; f < 4; ++f) {
        uint8 type = r.u8();
        EXPECT_EQ(bool(type & (2 << 2)), !m.frames[f].audio[2].empty()) << f;
        EXPECT_EQ(type & 1, 1) << "every frame of this movie changes its palette";
    }
    m.frameTimeUs = 40000;
    b = EncodeMovie(m);
    int32 rate;
    std::memcpy(&rate, &b[16], 4);
    EXPECT_EQ(rate, 40);  // whole milliseconds
}

TEST(SmkWriter, RingFrameAndRateFieldForms) {
    SmkMovie m = MakeTestMovie(16, 8, 4, 2);
    AddTestAudio(m, 1, 8000, 1, 8);
    m.frames[0].audio[1].assign(800, 7);  // the ring frame carries the first frame's audio
    m.ringFrame = true;
    std::vector<uint8> b = EncodeMovie(m);
    ByteReader r(b);
    r.seek(12);
    EXPECT_EQ(r.u32(), 4u) << "the frame count leaves the ring frame out";
    r.u32();
    EXPECT_EQ(r.u32(), 1u) << "flags: ring frame";
    r.seek(24 + 4);
    EXPECT_EQ(r.u32(), 800u) << "largest chunk of track 1";
    r.seek(kOffFrameSizes);
    uint32 sizes[5];
    for (uint32& s : sizes) s = r.u32();
    uint8 types[5];
    r.bytes(types, 5);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(sizes[4] & 1, 0u) << "the ring frame is coded against the last frame";
    EXPECT_EQ(types[4], types[0]) << "palette and audio of the first frame";
    // Whole ms, 10 us units and 0 in the rate field.
    struct Case {
        uint32 us;
        int32 field;
    } cases[] = {{100000, 100}, {1000, 1}, {66670, -6667}, {500, -50}, {10, -1}, {0, 0}};
    for (const auto& c : cases) {
        m.frameTimeUs = c.us;
        b = EncodeMovie(m);
        int32 field;
        std::memcpy(&field, &b[16], 4);
        EXPECT_EQ(field, c.field) << c.us;
    }
}

TEST(SmkWriter, RefusesWhatItCannotWrite) {
    auto base = [] {
        SmkMovie m = MakeTestMovie(8, 8, 2);
        AddTestAudio(m, 0, 8000, 1, 16);
        return m;
    };
    struct Case {
        const char* what;
        void (*spoil)(SmkMovie&);
    } cases[] = {
        {"version", [](SmkMovie& m) { m.version = 3; }},
        {"width not a multiple of 4", [](SmkMovie& m) { m.width = 10; }},
        {"zero height", [](SmkMovie& m) { m.height = 0; }},
        {"too wide", [](SmkMovie& m) { m.width = 4100; }},
        {"no frames", [](SmkMovie& m) { m.frames.clear(); }},
        {"pixel count", [](SmkMovie& m) { m.frames[1].pixels.pop_back(); }},
        {"frame time", [](SmkMovie& m) { m.frameTimeUs = 15; }},
        {"audio on an absent track", [](SmkMovie& m) { m.frames[0].audio[4].assign(8, 0); }},
        {"half a sample", [](SmkMovie& m) { m.frames[0].audio[0].push_back(0); }},
        {"audio chunk under 4 bytes", [](SmkMovie& m) { m.frames[0].audio[0].assign(2, 0); }},
        {"track bits", [](SmkMovie& m) { m.tracks[0].bits = 12; }},
        {"track channels", [](SmkMovie& m) { m.tracks[0].channels = 3; }},
        {"track rate", [](SmkMovie& m) { m.tracks[0].rate = 0x1000000; }},
    };
    for (const auto& c : cases) {
        SmkMovie m = base();
        c.spoil(m);
        std::vector<uint8> out{1, 2, 3};
        std::string error;
        EXPECT_FALSE(SmkWriteMovie(m, out, &error)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Every pixel pair there is: no value is left for the tree's escapes.
    SmkMovie m;
    m.width = 512;
    m.height = 256;
    SmkFrame fr;
    fr.pixels.resize(512 * 256);
    for (uint32 i = 0; i < 65536; ++i) {
        uint32 row = i / 256, col = (i % 256) * 2;
        fr.pixels[row * 512 + col] = uint8(i);
        fr.pixels[row * 512 + col + 1] = uint8(i >> 8);
    }
    m.frames.push_back(fr);
    std::vector<uint8> out;
    std::string error;
    EXPECT_FALSE(SmkWriteMovie(m, out, &error));
    EXPECT_THAT(error, HasSubstr("distinct"));
}

TEST(SmkWriter, PaletteLevels) {
    EXPECT_EQ(SmkPaletteLevel(0), 0);
    EXPECT_EQ(SmkPaletteLevel(63), 255);
    EXPECT_EQ(SmkPaletteLevel(16), 0x41);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(SmkNearestLevel(SmkPaletteLevel(i)), i);
    EXPECT_EQ(SmkNearestLevel(3), 1);
}

}  // namespace
