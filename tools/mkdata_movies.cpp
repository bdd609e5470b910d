// The sample cinematics and their loose files.
#include "mkdata_movies.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mkdata.hpp"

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
    uint32 height = kScreenHeight;
    int frames = 16;
    int version = 2;
    uint32 frameTimeUs = 100000;  // 0: the rate field says 0 (100 ms)
    bool ringFrame = false;
    int keyEvery = 8;             // key frames at multiples of it (0: the first only)
    int patch = 32;               // side of the patterned patch that changes every frame
    std::array<SmkTrackFormat, kSmkTracks> tracks{};
    // Whether track t has audio on frame f.
    bool (*hasAudio)(int track, int frame) = [](int, int frame) { return frame != 6 && frame != 7; };
};

struct Canvas {
    uint32 width, height;
    std::vector<uint8> px;
    Canvas(uint32 w, uint32 h) : width(w), height(h), px(size_t(w) * h) {}
    void Fill(int x0, int y0, int w, int h, uint8 c) {
        for (int y = std::max(y0, 0); y < std::min(y0 + h, int(height)); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, int(width)); ++x)
                px[size_t(y) * width + x] = c;
    }
};

// The palette: a ramp of blues for the sky (1 to 100), a warm ramp (101 to
// 199), the moving shapes' colours (200 to 215) and white-ish text colours
// (240 to 255). The shape colours turn over on every frame from frame 5 on;
// from frame 8 on the whole palette is shifted towards red.
std::array<uint8, 768> Palette(uint32 number, int frame) {
    std::array<uint8, 768> p{};
    int warm = frame >= 8 ? 12 : 0;
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0;
        if (i >= 1 && i <= 100) {
            r = (i * 20) / 100 + warm;
            g = (i * 40) / 100;
            b = 20 + (i * 43) / 100;
        } else if (i >= 101 && i <= 199) {
            r = 30 + ((i - 101) * 33) / 99;
            g = 10 + ((i - 101) * 30) / 99;
            b = int(number % 16);
        } else if (i >= 200 && i <= 215) {
            int k = (i - 200 + (frame >= 5 ? frame : 0)) % 16;
            r = 63 - k * 2;
            g = k * 4;
            b = 32;
        } else if (i >= 240) {
            r = g = b = 48 + (i - 240);
        }
        p[i * 3] = SmkPaletteLevel(std::min(r, 63));
        p[i * 3 + 1] = SmkPaletteLevel(g);
        p[i * 3 + 2] = SmkPaletteLevel(b);
    }
    return p;
}

// The title a cinematic's pictures carry, by what its row of the cinematic
// table leads to.
std::string Title(uint32 number) {
    switch (number) {
        case 15: return "Varnhold";
        case 20: return "The acolytes";
        case 30: return "The gathering";
        case 35: return "Another road";
        case 3805: return "A new hero";
        case 3815: return "To battle";
        default: break;
    }
    for (uint32 n : {3502u, 3575u, 3635u, 3687u, 3745u})
        if (number == n) return "Choose your path";
    for (uint32 n : {3540u, 3564u, 3605u, 3625u, 3662u, 3680u, 3712u, 3735u, 3775u, 3800u})
        if (number == n) return "The story ends";
    return "A region is won";
}

// A line of text centred across the picture at y, as large as fits (up to
// scale 3), white with a black shadow.
void CentredText(Canvas& c, const std::string& text, int y, int largest) {
    int scale = largest;
    while (scale > 1 && mkdata::AlphabetTextWidth(text, scale) > int(c.width) - 8) --scale;
    const int x = (int(c.width) - mkdata::AlphabetTextWidth(text, scale)) / 2;
    mkdata::DrawAlphabetText(c.px, int(c.width), int(c.height), x, y, text, scale, 255, 0);
}

// One picture: sky and ground in bands, the cinematic's title and number in
// large letters, a square moving across the ground off the 4-pixel grid, and
// a patterned patch that changes every frame.
std::vector<uint8> Picture(uint32 number, const Plan& plan, int frame) {
    Canvas c(plan.width, plan.height);
    const uint32 w = plan.width, h = plan.height;
    const uint32 horizon = h * 3 / 5;
    for (uint32 y = 0; y < h; ++y) {
        uint8 colour = y < horizon ? uint8(1 + (y * 240 / h) / 8 * 3)
                                   : uint8(101 + std::min<uint32>((y - horizon) * 160 / h / 4, 98));
        std::memset(&c.px[size_t(y) * w], colour, w);
    }
    CentredText(c, Title(number), int(h / 10), 3);
    CentredText(c, "Cinematic " + std::to_string(number), int(h / 10) + int(h / 8), 2);
    const int span = std::max(int(w) - int(w / 7) - 10, 1);
    const int step = plan.frames > 1 ? std::max(span / plan.frames, 1) : 0;
    const int sx = 10 + (frame * step) % span + int(number % 7);
    const int sy = int(horizon) + int(h / 40) + (frame % 5) * int(h / 66);
    c.Fill(sx, sy, int(w / 7), int(h / 11), uint8(200 + (number + uint32(frame)) % 16));
    const int side = std::min<int>(plan.patch, int(std::min(w, h)) / 2);
    const int px0 = int(w) - side - int(w / 12), py0 = int(h) - side - int(h / 12);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            c.px[size_t(py0 + y) * w + size_t(px0 + x)] =
                uint8(200 + ((x * 7 + y * 13 + frame * 5 + int(number)) & 15));
    return c.px;
}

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
    for (int f = 0; f < plan.frames; ++f) {
        SmkFrame& fr = m.frames[size_t(f)];
        fr.keyFrame = f == 0 || (plan.keyEvery > 0 && f % plan.keyEvery == 0);
        fr.pixels = Picture(number, plan, f);
        fr.palette = Palette(number, f);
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
    p.tracks[0] = Track(11025, 1, 8);
    if (MkMovieHasSubtitles(number)) p.height = kMkSubtitleBand;
    switch (number) {
        case 15:  // several palettes, audio on some frames only
            p.frames = 24;
            p.hasAudio = [](int, int f) { return f != 6 && f != 7 && (f < 15 || f > 17); };
            break;
        case 20:  // large
            p.frames = 150;
            p.frameTimeUs = 66670;
            p.keyEvery = 50;
            p.patch = 96;
            p.tracks[0] = Track(22050, 2, 16);
            p.tracks[1] = Track(11025, 1, 8);
            p.hasAudio = [](int t, int f) { return t == 0 || f % 10 < 6; };
            break;
        case 30:  // ring frame
            p.frames = 20;
            p.keyEvery = 0;
            p.ringFrame = true;
            p.hasAudio = [](int, int) { return true; };
            break;
        case 35:
            p.version = 4;
            p.tracks[0] = Track(22050, 1, 16);
            break;
        case 3502:  // no audio
            p.tracks[0] = SmkTrackFormat{};
            break;
        case 3520:  // seven tracks of every format
            p.frames = 10;
            p.tracks[1] = Track(22050, 2, 8);
            p.tracks[2] = Track(22050, 1, 16);
            p.tracks[3] = Track(44100, 2, 16);
            p.tracks[4] = Track(8000, 1, 8);
            p.tracks[5] = Track(16000, 2, 16);
            p.tracks[6] = Track(32000, 1, 16);
            p.hasAudio = [](int t, int f) { return (f + t) % 4 != 3; };
            break;
        case 3525:
            p.tracks[0] = Track(44100, 2, 16);
            break;
        case 3530:
            p.tracks[0] = Track(22050, 2, 8);
            p.tracks[1] = Track(11025, 1, 16);
            break;
        case 3540:  // rate field 0
            p.frameTimeUs = 0;
            break;
        case 3545:
            p.version = 4;
            p.frameTimeUs = 66670;
            break;
        case 3550:  // smaller than the screen
            p.width = 160;
            p.height = 120;
            p.frames = 8;
            p.keyEvery = 4;
            p.patch = 16;
            break;
        case 3555:  // larger than the screen
            p.width = 336;
            p.height = 416;
            p.frames = 6;
            break;
        case 3564:
            p.frames = 1;
            break;
        case 3575:  // the sound starts later
            p.hasAudio = [](int, int f) { return f >= 4; };
            break;
        case 3590:  // under a millisecond a frame
            p.frameTimeUs = 500;
            p.frames = 12;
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
        default:
            break;
    }
    return p;
}

}  // namespace

bool MkMovieHasSubtitles(uint32 number) {
    for (uint32 n : {15u, 20u, 30u, 35u, 3502u, 3575u, 3635u, 3687u, 3745u, 3805u, 3815u})
        if (n == number) return true;
    return false;
}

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
