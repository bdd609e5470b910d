// The sample cinematics and their loose files.
#include "mkdata_movies.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mkdata.hpp"
#include "mkdata_movie_scenes.hpp"

namespace {

// The movie type's row of the resource-type table: loose files are
// "%s%u.%s" of its first directory, the number and its extension.
constexpr const char* kMovieDir = "movies/";
constexpr const char* kMovieExt = "smk";

constexpr uint32 kScreenWidth = 320;
constexpr uint32 kScreenHeight = 400;

// How one movie is made.
struct Plan {
    uint32 width = kScreenWidth;
    uint32 height = kMkSceneHeight;
    int frames = 20;
    int version = 2;
    uint32 frameTimeUs = 250000;  // 0: the rate field says 0 (100 ms)
    bool ringFrame = false;
    int keyEvery = 0;             // key frames at multiples of it (0: the first only)
    bool bakeWords = false;       // the picture covers the subtitles' rows
    std::array<SmkTrackFormat, kSmkTracks> tracks{};
    // Whether track t has audio on frame f.
    bool (*hasAudio)(int track, int frame) = [](int, int frame) { return frame != 6 && frame != 7; };
};

// The effective frame time: a rate field of 0 stands for 100 ms.
uint64_t FrameTime(const Plan& plan) { return plan.frameTimeUs ? plan.frameTimeUs : 100000; }

// The samples of one channel in frame f: a triangle wave whose period
// depends on the movie, the track and the channel.
std::vector<uint8> Tone(uint32 number, const Plan& plan, int track, int frame) {
    const SmkTrackFormat& fmt = plan.tracks[track];
    const uint64_t us = FrameTime(plan);
    const uint64_t first = uint64_t(frame) * fmt.rate * us / 1000000;
    const uint64_t last = uint64_t(frame + 1) * fmt.rate * us / 1000000;
    std::vector<uint8> out;
    for (uint64_t s = first; s < last; ++s) {
        for (int ch = 0; ch < fmt.channels; ++ch) {
            const uint32 period = 40 + (number + uint32(track) * 5) % 23 + uint32(ch) * 17;
            const uint32 ph = uint32(s % period), half = period / 2;
            const int v = ph < half ? int(ph * 200 / half) : int((period - ph) * 200 / half);
            const int level = std::clamp(v, 0, 200) - 100;  // -100 to 100
            if (fmt.bits == 8) {
                out.push_back(uint8(128 + level));
            } else {
                const int16_t x = int16_t(level * 120);
                out.push_back(uint8(uint16_t(x) & 0xFF));
                out.push_back(uint8(uint16_t(x) >> 8));
            }
        }
    }
    return out;
}

SmkMovie Make(uint32 number, const Plan& plan) {
    SmkMovie m;
    m.version = plan.version;
    m.width = plan.width;
    m.height = plan.height;
    m.frameTimeUs = plan.frameTimeUs;
    m.ringFrame = plan.ringFrame;
    m.tracks = plan.tracks;
    m.frames.resize(size_t(plan.frames));
    const MkCineScene scene(number, plan.width, plan.height, plan.frames, plan.frameTimeUs, plan.bakeWords);
    for (int f = 0; f < plan.frames; ++f) {
        SmkFrame& fr = m.frames[size_t(f)];
        fr.keyFrame = f == 0 || (plan.keyEvery > 0 && f % plan.keyEvery == 0);
        fr.pixels = scene.Picture(f);
        fr.palette = scene.Palette(f);
        for (int t = 0; t < kSmkTracks; ++t)
            if (plan.tracks[t].rate && plan.hasAudio(t, f))
                fr.audio[t] = Tone(number, plan, t, f);
    }
    return m;
}

SmkTrackFormat Track(uint32 rate, uint8 channels, uint8 bits) {
    return SmkTrackFormat{rate, channels, bits};
}

Plan PlanFor(uint32 number) {
    Plan p;
    p.tracks[0] = Track(8000, 1, 8);
    switch (number) {
        case 15:  // several palettes, audio on some frames only
            p.frames = 40;
            p.frameTimeUs = 100000;
            p.tracks[0] = Track(11025, 1, 8);
            p.hasAudio = [](int, int f) { return f != 6 && f != 7 && (f < 15 || f > 17); };
            break;
        case 20:  // large
            p.frames = 150;
            p.frameTimeUs = 66670;
            p.keyEvery = 50;
            p.tracks[0] = Track(11025, 2, 16);
            p.tracks[1] = Track(11025, 1, 8);
            p.hasAudio = [](int t, int f) { return t == 0 || f % 10 < 6; };
            break;
        case 30:  // ring frame
            p.frames = 40;
            p.frameTimeUs = 100000;
            p.ringFrame = true;
            p.hasAudio = [](int, int) { return true; };
            break;
        case 35:  // SMK4, one frame: the words lie in the picture
            p.version = 4;
            p.frames = 1;
            p.height = kScreenHeight;
            p.bakeWords = true;
            p.tracks[0] = Track(22050, 1, 16);
            break;
        case 3502:  // no audio
            p.tracks[0] = SmkTrackFormat{};
            break;
        case 3520:  // seven tracks of every format, the six others now and then
            p.tracks[1] = Track(22050, 2, 8);
            p.tracks[2] = Track(22050, 1, 16);
            p.tracks[3] = Track(44100, 2, 16);
            p.tracks[4] = Track(8000, 1, 8);
            p.tracks[5] = Track(16000, 2, 16);
            p.tracks[6] = Track(32000, 1, 16);
            p.hasAudio = [](int t, int f) { return t == 0 ? f % 4 != 3 : f % 8 == t; };
            break;
        case 3525:
            p.tracks[0] = Track(11025, 2, 16);
            break;
        case 3530:
            p.tracks[0] = Track(11025, 2, 8);
            p.tracks[1] = Track(11025, 1, 16);
            break;
        case 3540:  // rate field 0 (10 frames a second)
            p.frameTimeUs = 0;
            p.frames = 50;
            break;
        case 3545:
            p.version = 4;
            p.frameTimeUs = 66670;
            p.frames = 75;
            break;
        case 3550:  // smaller than the screen
            p.width = 160;
            p.height = 120;
            p.keyEvery = 4;
            break;
        case 3555:  // larger than the screen: the words lie in the picture
            p.width = 336;
            p.height = 416;
            p.bakeWords = true;
            break;
        case 3575:  // the sound starts later
            p.hasAudio = [](int, int f) { return f >= 4; };
            break;
        case 3590:  // under a millisecond a frame: the player's pacer shows one every 14 ms
            p.frameTimeUs = 500;
            p.frames = 240;
            p.tracks[0] = Track(8000, 1, 16);
            p.hasAudio = [](int, int) { return true; };
            break;
        case 3594:  // track 2 only, with gaps
            p.tracks[0] = SmkTrackFormat{};
            p.tracks[2] = Track(11025, 1, 8);
            p.hasAudio = [](int, int f) { return f % 3 != 1; };
            break;
        case 3598:
            p.keyEvery = 4;
            break;
        case 3805:
            // The legend road's test battle begins when this movie ends; its
            // blunt scripted player wins within its bound from the tick this
            // length gives, and not from 20 frames'.
            p.frames = 22;
            break;
        default:
            break;
    }
    return p;
}

}  // namespace

bool MkMovieHasSubtitles(uint32 number) { return !PlanFor(number).bakeWords; }

int MkMovieFrames(uint32 number) { return PlanFor(number).frames; }

std::vector<uint32> MkSampleMovieNumbers() {
    std::vector<uint32> v = {15, 20, 30, 35};
    const uint32 story[] = {3502, 3520, 3525, 3530, 3540, 3545, 3550, 3555, 3564, 3575,
                            3590, 3594, 3598, 3605, 3610, 3614, 3618, 3625, 3635, 3645,
                            3650, 3655, 3662, 3666, 3670, 3674, 3680, 3687, 3696, 3700,
                            3705, 3712, 3716, 3720, 3725, 3735, 3745, 3755, 3760, 3765,
                            3775, 3780, 3785, 3790, 3800, 3805, 3815};
    v.insert(v.end(), std::begin(story), std::end(story));
    return v;
}

SmkMovie MkSampleMovie(uint32 number) { return Make(number, PlanFor(number)); }

std::string MkMovieFileName(uint32 number) {
    char name[80];
    std::snprintf(name, sizeof name, "%s%u.%s", kMovieDir, unsigned(number), kMovieExt);
    return name;
}

bool MkWriteMovies(const std::string& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(dataDir) / kMovieDir, ec);
    if (ec) {
        std::fprintf(stderr, "vrh-mkdata: cannot create %s: %s\n",
                     (fs::path(dataDir) / kMovieDir).string().c_str(), ec.message().c_str());
        return false;
    }
    std::vector<uint8> bytes;
    for (uint32 n : MkSampleMovieNumbers()) {
        std::string error;
        if (!SmkWriteMovie(MkSampleMovie(n), bytes, &error)) {
            std::fprintf(stderr, "vrh-mkdata: movie %u: %s\n", unsigned(n), error.c_str());
            return false;
        }
        const std::string path = (fs::path(dataDir) / MkMovieFileName(n)).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            std::fprintf(stderr, "vrh-mkdata: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
