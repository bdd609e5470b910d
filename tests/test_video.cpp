// The screen: start-up state, settings, pages, palette, rectangle copies,
// presenting and the PPM screenshot, under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input_linux.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kSettings[] = {"VRH_SCALE",     "VRH_RENDERER",       "VRH_FULLSCREEN",
                                 "VRH_SCREENSHOT", "VRH_SCREENSHOT_MS", "VRH_SCREENSHOT_FRAME"};

int64_t gNowNs;
int64_t FakeNow() { return gNowNs; }
void AdvanceMs(int64_t ms) { gNowNs += ms * 1000000; }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A palette whose three components differ for every entry.
std::vector<uint8> TestPalette() {
    std::vector<uint8> pal(VIDEO_PALETTE_BYTES);
    for (int i = 0; i < 256; ++i) {
        pal[size_t(i) * 3 + 0] = uint8(i);
        pal[size_t(i) * 3 + 1] = uint8(255 - i);
        pal[size_t(i) * 3 + 2] = uint8(i * 7 + 3);
    }
    return pal;
}

// A full page with a pattern that tells rows and columns apart.
std::vector<uint8> TestPage() {
    std::vector<uint8> page(VIDEO_PAGE_BYTES);
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
        for (int x = 0; x < VIDEO_WIDTH; ++x) page[size_t(y) * VIDEO_WIDTH + size_t(x)] = uint8(x * 3 + y * 7);
    return page;
}

// What a screenshot of `page` through `pal` must hold, byte for byte.
std::string ExpectedPpm(const std::vector<uint8>& page, const std::vector<uint8>& pal) {
    std::string out = "P6\n320 400\n255\n";
    for (uint8 c : page) out.append(reinterpret_cast<const char*>(&pal[size_t(c) * 3]), 3);
    return out;
}

const uint8* DrawPage() { return VideoGetState().DrawPage; }
const uint8* Page(int i) { return VideoGetState().pages[i].data(); }

class VideoTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kSettings) unsetenv(name);
        gNowNs = 5'000'000'000;
        OsSetClockSource(FakeNow);
        VideoShutdown();
        VideoResetScreenshotForTest();
        dir_ = fs::path(testing::TempDir()) /
               ("vrh_video_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        VideoShutdown();
        VideoResetScreenshotForTest();
        OsSetClockSource(nullptr);
        for (const char* name : kSettings) unsetenv(name);
        fs::remove_all(dir_);
    }
    static void Start() {
        int32 maxX = 0, maxY = 0, mode = 0;
        ASSERT_EQ(VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13), 0x13);
        ASSERT_TRUE(VideoGetState().initialised);
    }
    // One present that gets past the 12 ms limit: the screen changes first.
    static void ChangedPresent(uint8 colour = 1) {
        VideoFillDraw(colour);
        VideoPresentCurrent();
    }
    fs::path dir_;
};

TEST_F(VideoTest, StartUpStateAndScreenFields) {
    // Whatever the palette held before, the video starts on a grey ramp.
    uint8 red[3] = {255, 0, 0};
    std::vector<uint8> pal(VIDEO_PALETTE_BYTES, 0);
    std::copy(red, red + 3, pal.begin() + 3 * 40);
    VideoSetPalette(pal.data(), 40, 40);

    int32 maxX = 0, maxY = 0, mode = 0;
    EXPECT_EQ(VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13), 0x13);
    EXPECT_EQ(maxX, 319);
    EXPECT_EQ(maxY, 399);
    EXPECT_EQ(mode, 0x13);

    const VideoState& s = VideoGetState();
    ASSERT_TRUE(s.initialised);
    EXPECT_TRUE(s.dirty);
    ASSERT_NE(s.window, nullptr);
    ASSERT_NE(s.renderer, nullptr);
    ASSERT_NE(s.texture, nullptr);

    EXPECT_STREQ(SDL_GetWindowTitle(s.window), "Varnhold");
    int w, h;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 600);
    SDL_GetWindowMinimumSize(s.window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(SDL_GetWindowFlags(s.window) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN);

    SDL_RenderGetLogicalSize(s.renderer, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a);
    EXPECT_EQ(r | g | b, 0);
    EXPECT_EQ(a, 255);

    Uint32 format;
    int access;
    ASSERT_EQ(SDL_QueryTexture(s.texture, &format, &access, &w, &h), 0);
    EXPECT_EQ(format, uint32(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(access, int(SDL_TEXTUREACCESS_STREAMING));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 400);

    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY), "nearest");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS), "0");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(s.palette[size_t(i) * 3], i);
        EXPECT_EQ(s.palette[size_t(i) * 3 + 1], i);
        EXPECT_EQ(s.palette[size_t(i) * 3 + 2], i);
        EXPECT_EQ(s.VideoColorTable[size_t(i)], 0xFF000000u | uint32(i) * 0x010101u) << i;
    }
    EXPECT_EQ(s.DrawPage, s.pages[0].data());
    EXPECT_EQ(s.backIndex, 0);
    EXPECT_EQ(s.shownIndex, 0);

    // A second start changes nothing.
    SDL_Window* window = s.window;
    VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(s.window, window);
}

TEST_F(VideoTest, WindowSizeFollowsScaleSetting) {
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {nullptr, {960, 600}}, {"0", {960, 600}},   {"1", {640, 400}},   {"2", {1280, 800}},
        {"3x", {1920, 1200}},  {"-1", {960, 600}},  {"abc", {960, 600}}, {"12", {5120, 3200}},
    };
    VideoSetDisplayAreaForTest(8000, 5000);  // room for every scale
    for (const auto& [value, size] : cases) {
        if (value)
            setenv("VRH_SCALE", value, 1);
        else
            unsetenv("VRH_SCALE");
        Start();
        int w, h;
        SDL_GetWindowSize(VideoGetState().window, &w, &h);
        EXPECT_EQ(w, size.first) << "VRH_SCALE=" << (value ? value : "(unset)");
        EXPECT_EQ(h, size.second) << "VRH_SCALE=" << (value ? value : "(unset)");
        VideoShutdown();
    }
    VideoSetDisplayAreaForTest(0, 0);
}

// A window larger than the display's usable area takes the largest whole
// scale that fits, 640 x 400's shape below that; the asked size where it fits
// or where the area is not known.
TEST(VideoWindowSize, TheLargestScaleThatFitsTheDisplay) {
    struct Case {
        int scale, areaW, areaH;
        int w, h, chosen;
        bool shrunk;
    } const cases[] = {
        {3, 1280, 800, 1280, 800, 2, true},    // the 1920 x 1200 that went off a laptop's screen
        {3, 1280, 770, 640, 400, 1, true},     // a panel takes 30 rows: scale 2 no longer fits
        {8, 2560, 1600, 2560, 1600, 4, true},  {2, 1280, 800, 1280, 800, 2, false},
        {3, 1920, 1200, 1920, 1200, 3, false}, {0, 1024, 768, 960, 600, 0, false},
        {0, 959, 768, 640, 400, 1, true},      {0, 1280, 599, 640, 400, 1, true},
        {1, 639, 480, 639, 399, 0, true},      {2, 800, 300, 480, 300, 0, true},
        {1, 200, 100, 320, 200, 0, true},      // never below the window's least size
        {3, 0, 0, 1920, 1200, 3, false},       // no display known
    };
    for (const Case& c : cases) {
        const VideoWindowSize s = VideoChooseWindowSize(c.scale, c.areaW, c.areaH);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " on " << c.areaW << " x " << c.areaH);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.scale, c.chosen);
        EXPECT_EQ(s.shrunk, c.shrunk);
    }
}

// The window the game opens on a display too small for it is the chosen size,
// and the choice is logged.
TEST_F(VideoTest, AWindowTooLargeIsShrunkAndSaysSo) {
    VideoSetDisplayAreaForTest(1280, 800);
    setenv("VRH_SCALE", "3", 1);
    testing::internal::CaptureStderr();
    Start();
    const std::string log = testing::internal::GetCapturedStderr();
    int w = 0, h = 0;
    SDL_GetWindowSize(VideoGetState().window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
    EXPECT_NE(log.find("1920 x 1200 (VRH_SCALE 3) does not fit the display's 1280 x 800; opened at scale 2, "
                       "1280 x 800"),
              std::string::npos)
        << log;
    VideoShutdown();
    VideoSetDisplayAreaForTest(0, 0);
}

TEST_F(VideoTest, RendererAndFullscreenSettings) {
    // A software renderer asked for in any letter case; the default asks for
    // an accelerated one and falls back to software where there is none.
    for (const char* value : {"SoFtWaRe", "opengl", ""}) {
        setenv("VRH_RENDERER", value, 1);
        Start();
        SDL_RendererInfo info;
        ASSERT_EQ(SDL_GetRendererInfo(VideoGetState().renderer, &info), 0);
        if (std::string(value) == "SoFtWaRe") {
            EXPECT_TRUE(info.flags & SDL_RENDERER_SOFTWARE);
        }
        VideoShutdown();
    }
    const std::pair<const char*, bool> fullscreen[] = {
        {"on", true}, {"TRUE", true}, {"0", false}, {"2", false}, {nullptr, false}};
    for (const auto& [value, want] : fullscreen) {
        if (value)
            setenv("VRH_FULLSCREEN", value, 1);
        else
            unsetenv("VRH_FULLSCREEN");
        Start();
        Uint32 flags = SDL_GetWindowFlags(VideoGetState().window);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, want)
            << "VRH_FULLSCREEN=" << (value ? value : "(unset)");
        VideoShutdown();
    }
}

TEST_F(VideoTest, FullscreenTogglesBothWaysAndMarksDirty) {
    Start();
    VideoPresentCurrent();
    ASSERT_FALSE(VideoGetState().dirty);
    SDL_Window* win = VideoGetState().window;
    VideoToggleFullscreen();
    EXPECT_EQ(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_TRUE(VideoGetState().dirty);
    VideoToggleFullscreen();
    EXPECT_FALSE(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN);
    VideoShutdown();
    VideoToggleFullscreen();  // no window: nothing to do
}

TEST_F(VideoTest, ScreenshotSettingsAndTheirRanges) {
    struct Case {
        const char* ms;
        const char* frame;
        uint32 wantDelay;
        uint32 wantCount;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 120}, {"2000", "7", 2000, 7},   {"-5", "0", 0, 1},
        {"9999999", "5000000", 3600000, 1000000},             {"x", "12abc", 0, 12},
    };
    for (const auto& c : cases) {
        setenv("VRH_SCREENSHOT", (dir_ / "s.ppm").c_str(), 1);
        if (c.ms) setenv("VRH_SCREENSHOT_MS", c.ms, 1);
        else unsetenv("VRH_SCREENSHOT_MS");
        if (c.frame) setenv("VRH_SCREENSHOT_FRAME", c.frame, 1);
        else unsetenv("VRH_SCREENSHOT_FRAME");
        VideoResetScreenshotForTest();
        Start();
        // Settings are read at the first present, not at start.
        EXPECT_FALSE(VideoGetState().shotSettingsRead);
        AdvanceMs(100);
        VideoPresentCurrent();
        const VideoState& s = VideoGetState();
        EXPECT_TRUE(s.shotSettingsRead);
        EXPECT_TRUE(s.shotArmed);
        EXPECT_EQ(s.shotPath, (dir_ / "s.ppm").string());
        EXPECT_EQ(s.shotTargetDelayMs, c.wantDelay) << (c.ms ? c.ms : "(unset)");
        EXPECT_EQ(s.shotTargetCount, c.wantCount) << (c.frame ? c.frame : "(unset)");
        EXPECT_EQ(s.shotStartMs, uint64_t(gNowNs / 1000000));
        // They are read once: a later change is not seen.
        setenv("VRH_SCREENSHOT_FRAME", "33", 1);
        ChangedPresent();
        EXPECT_EQ(s.shotTargetCount, c.wantCount);
        VideoShutdown();
        fs::remove(dir_ / "s.ppm");
    }
    // Without a path nothing is armed, and an empty path counts as none.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        if (path) setenv("VRH_SCREENSHOT", path, 1);
        else unsetenv("VRH_SCREENSHOT");
        VideoResetScreenshotForTest();
        Start();
        VideoPresentCurrent();
        EXPECT_TRUE(VideoGetState().shotSettingsRead);
        EXPECT_FALSE(VideoGetState().shotArmed);
        EXPECT_EQ(VideoGetState().presentCount, 0u);
        VideoShutdown();
    }
}

TEST_F(VideoTest, DrawnPageGivesExactPpmAndTexture) {
    const fs::path shot = dir_ / "shot.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "1", 1);
    setenv("VRH_SCALE", "1", 1);  // 640 x 400: one logical pixel a window pixel
    Start();
    const auto pal = TestPalette();
    const auto page = TestPage();
    VideoSetPalette(pal.data(), 0, 255);
    VideoBlitToDraw(0, page.data(), 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT, VIDEO_WIDTH, 0);

    testing::internal::CaptureStderr();
    VideoPresentCurrent();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "screenshot written to " + shot.string() + "\n");

    const std::string bytes = ReadFile(shot);
    ASSERT_EQ(bytes.size(), 15u + 384000u);
    EXPECT_EQ(bytes.substr(0, 15), "P6\n320 400\n255\n");
    EXPECT_TRUE(bytes == ExpectedPpm(page, pal)) << "pixels differ from the page through the palette";

    // What reached the window: each game pixel twice across, in its ARGB colour.
    const VideoState& s = VideoGetState();
    std::vector<uint32> shown(size_t(640) * 400);
    ASSERT_EQ(SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 640 * 4), 0)
        << SDL_GetError();
    int bad = 0;
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
        for (int x = 0; x < VIDEO_WIDTH; ++x) {
            uint8 c = page[size_t(y) * 320 + size_t(x)];
            uint32 want = 0xFF000000u | uint32(pal[c * 3u]) << 16 | uint32(pal[c * 3u + 1]) << 8 |
                          pal[c * 3u + 2];
            if (shown[size_t(y) * 640 + size_t(2 * x)] != want ||
                shown[size_t(y) * 640 + size_t(2 * x + 1)] != want)
                ++bad;
        }
    EXPECT_EQ(bad, 0);
}

TEST_F(VideoTest, ScreenshotAtThe120thPresent) {
    const fs::path shot = dir_ / "120.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    Start();
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 119; ++i) ChangedPresent(uint8(i));
    // A present held back by the 12 ms limit does not count.
    VideoPresentCurrent();
    AdvanceMs(11);
    VideoPresentCurrent();
    EXPECT_EQ(VideoGetState().presentCount, 119u);
    EXPECT_FALSE(fs::exists(shot));
    // Unchanged, but 12 ms on: presented again, and this is the 120th.
    AdvanceMs(1);
    VideoPresentCurrent();
    EXPECT_EQ(VideoGetState().presentCount, 120u);
    ASSERT_TRUE(fs::exists(shot));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(log, "screenshot written to"), 1);
    // The shot holds the 119th colour, through the grey ramp.
    std::string bytes = ReadFile(shot);
    ASSERT_EQ(bytes.size(), 384015u);
    EXPECT_EQ(uint8(bytes[15]), 119);
    EXPECT_EQ(uint8(bytes[384014]), 119);
    // Written once only.
    fs::remove(shot);
    for (int i = 0; i < 200; ++i) ChangedPresent();
    EXPECT_FALSE(fs::exists(shot));
}

TEST_F(VideoTest, ScreenshotAfterTheDelay) {
    const fs::path shot = dir_ / "ms.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_MS", "2000", 1);
    Start();
    ChangedPresent();  // the first present starts the delay
    for (int i = 0; i < 9; ++i) {
        AdvanceMs(222);  // 1998 ms after nine of them
        ChangedPresent();
    }
    AdvanceMs(1);
    ChangedPresent();
    EXPECT_FALSE(fs::exists(shot));
    AdvanceMs(1);  // 2000 ms after the first present
    ChangedPresent(77);
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(uint8(ReadFile(shot)[15]), 77);
    EXPECT_TRUE(VideoGetState().shotWritten);
    // The delay rules, not the count.
    EXPECT_LT(VideoGetState().presentCount, 120u);
}

TEST_F(VideoTest, ScreenshotAtAChosenPresentShowsThatPresentsPage) {
    const fs::path shot = dir_ / "frame.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "3", 1);
    Start();
    ChangedPresent(10);
    ChangedPresent(20);
    EXPECT_FALSE(fs::exists(shot));
    ChangedPresent(30);
    ASSERT_TRUE(fs::exists(shot));
    ChangedPresent(40);
    const std::string bytes = ReadFile(shot);
    ASSERT_EQ(bytes.size(), 384015u);
    EXPECT_EQ(bytes.substr(15), std::string(384000, char(30)));
}

TEST_F(VideoTest, UnwritableScreenshotIsReportedOnce) {
    const fs::path missing = dir_ / "no" / "such" / "dir";
    const fs::path shot = missing / "x.ppm";
    const std::string failure = "screenshot: could not write " + shot.string() + "\n";

    // Counted: tried at the target present only, reported once, never again.
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "2", 1);
    Start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        ChangedPresent();
        if (i == 3) fs::create_directories(missing);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), failure);
    EXPECT_FALSE(fs::exists(shot));
    VideoShutdown();
    fs::remove_all(dir_ / "no");

    // Delayed: tried at every present once due, reported once, written when it can be.
    setenv("VRH_SCREENSHOT_MS", "10", 1);
    VideoResetScreenshotForTest();
    Start();
    testing::internal::CaptureStderr();
    ChangedPresent();
    for (int i = 0; i < 5; ++i) {
        AdvanceMs(20);
        ChangedPresent();
    }
    fs::create_directories(missing);
    ChangedPresent(9);
    ChangedPresent(10);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, failure + "screenshot written to " + shot.string() + "\n");
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(uint8(ReadFile(shot)[15]), 9);
}

TEST_F(VideoTest, ScreenshotThatFailsOnWriteIsNotReportedAsWritten) {
    // /dev/full opens but refuses the data (at the flush on close at the latest).
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    setenv("VRH_SCREENSHOT", "/dev/full", 1);
    setenv("VRH_SCREENSHOT_MS", "1", 1);
    Start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) {
        AdvanceMs(5);
        ChangedPresent();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "screenshot: could not write /dev/full\n");
    EXPECT_FALSE(VideoGetState().shotWritten);
}

TEST_F(VideoTest, UnchangedScreenIsPresentedAtMostEvery12Ms) {
    Start();
    VideoPresentCurrent();
    const VideoState& s = VideoGetState();
    EXPECT_FALSE(s.dirty);
    uint64_t first = s.lastPresentMs;
    EXPECT_EQ(first, uint64_t(gNowNs / 1000000));
    AdvanceMs(11);
    VideoPresentCurrent();
    EXPECT_EQ(s.lastPresentMs, first);
    AdvanceMs(1);
    VideoPresentCurrent();
    EXPECT_EQ(s.lastPresentMs, first + 12);
    // A changed screen goes at once.
    uint8 dot = 5;
    VideoBlitToDraw(0, &dot, 3, 3, 1, 1, 1, 0);
    EXPECT_TRUE(s.dirty);
    AdvanceMs(1);
    VideoPresentCurrent();
    EXPECT_EQ(s.lastPresentMs, first + 13);
    EXPECT_FALSE(s.dirty);
}

struct ClipCase {
    int x, y, w, h;
    // expected: page rectangle written and the source column/row it starts from
    int px, py, pw, ph, sx, sy;
};

TEST_F(VideoTest, RectangleCopiesAreClippedToThePage) {
    Start();
    const ClipCase cases[] = {
        {-5, 10, 20, 4, 0, 10, 15, 4, 5, 0},    // left edge: 15 columns from source column 5
        {310, 10, 20, 4, 310, 10, 10, 4, 0, 0},  // right edge: 10 columns
        {40, -3, 8, 10, 40, 0, 8, 7, 0, 3},      // top edge
        {40, 395, 8, 10, 40, 395, 8, 5, 0, 0},   // bottom edge
        {-2, -2, 330, 410, 0, 0, 320, 400, 2, 2},  // larger than the page on every side
        {100, 200, 1, 1, 100, 200, 1, 1, 0, 0},
    };
    const int stride = 400;  // wider than any row copied: the stride is honoured
    std::vector<uint8> src(size_t(stride) * 420);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8(i % 251 + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " w " << c.w << " h " << c.h);
        VideoFillDraw(0);
        VideoBlitToDraw(0, src.data(), c.x, c.y, c.w, c.h, stride, 0);
        int wrong = 0;
        for (int y = 0; y < VIDEO_HEIGHT; ++y)
            for (int x = 0; x < VIDEO_WIDTH; ++x) {
                bool inside = x >= c.px && x < c.px + c.pw && y >= c.py && y < c.py + c.ph;
                uint8 want = inside ? src[size_t(y - c.py + c.sy) * stride + size_t(x - c.px + c.sx)] : 0;
                if (DrawPage()[size_t(y) * VIDEO_WIDTH + size_t(x)] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);

        // Reading back: the destination's stride is the width asked for, and
        // the clipped-away part of it is left alone.
        const size_t destBytes = size_t(c.w) * size_t(c.h);
        std::vector<uint8> dest(destBytes, 0xEE);
        VideoReadFromDraw(0, dest.data(), c.x, c.y, c.w, c.h, 0);
        wrong = 0;
        for (int r = 0; r < c.h; ++r)
            for (int k = 0; k < c.w; ++k) {
                int x = c.x + k, y = c.y + r;
                bool inside = x >= 0 && x < VIDEO_WIDTH && y >= 0 && y < VIDEO_HEIGHT;
                uint8 want = inside ? DrawPage()[size_t(y) * VIDEO_WIDTH + size_t(x)] : 0xEE;
                if (dest[size_t(r) * size_t(c.w) + size_t(k)] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(VideoTest, RectanglesOffThePageCopyNothingAndLeaveDirtyAlone) {
    Start();
    VideoFillDraw(3);
    VideoPresentCurrent();
    ASSERT_FALSE(VideoGetState().dirty);
    std::vector<uint8> src(64 * 64, 9);
    const int rects[][4] = {
        {320, 0, 10, 10},  {-10, 0, 10, 10}, {0, 400, 10, 10},      {0, -10, 10, 10},
        {5, 5, 0, 10},     {5, 5, 10, 0},    {5, 5, -4, 10},        {5, 5, 10, -4},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, 64, 64}, {INT_MAX - 1, 0, 64, 64},
    };
    for (const auto& r : rects) {
        VideoBlitToDraw(0, src.data(), r[0], r[1], r[2], r[3], 64, 0);
        uint8 sentinel = 0xEE;
        VideoReadFromDraw(0, &sentinel, r[0], r[1], r[2], r[3], 0);
        EXPECT_EQ(sentinel, 0xEE);
    }
    EXPECT_FALSE(VideoGetState().dirty);
    EXPECT_EQ(std::count(DrawPage(), DrawPage() + VIDEO_PAGE_BYTES, 3), VIDEO_PAGE_BYTES);
    // A null source or destination is ignored too.
    VideoBlitToDraw(0, nullptr, 0, 0, 10, 10, 10, 0);
    VideoReadFromDraw(0, nullptr, 0, 0, 10, 10, 0);
    VideoCopyFrameToDraw(nullptr);
    EXPECT_FALSE(VideoGetState().dirty);
    // Reading never marks the screen changed.
    std::vector<uint8> all(VIDEO_PAGE_BYTES);
    VideoReadFromDraw(0, all.data(), 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT, 0);
    EXPECT_FALSE(VideoGetState().dirty);
    EXPECT_EQ(std::count(all.begin(), all.end(), 3), VIDEO_PAGE_BYTES);
}

TEST_F(VideoTest, PaletteSetAndGet) {
    Start();
    const auto pal = TestPalette();
    const VideoState& s = VideoGetState();
    VideoPresentCurrent();
    ASSERT_FALSE(s.dirty);

    // last before first: nothing at all, not even the dirty mark
    VideoSetPalette(pal.data(), 10, 5);
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(s.palette[30], 10);

    // null palette: only the dirty mark
    VideoSetPalette(nullptr, 0, 255);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.palette[30], 10);

    // a range: only those entries, and the colour table follows
    VideoSetPalette(pal.data(), 10, 12);
    for (int i = 9; i <= 13; ++i) {
        bool set = i >= 10 && i <= 12;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.palette[size_t(i) * 3 + size_t(k)], set ? pal[size_t(i) * 3 + size_t(k)] : i) << i;
        uint32 want = set ? 0xFF000000u | uint32(i) << 16 | uint32(255 - i) << 8 | uint32(uint8(i * 7 + 3))
                          : 0xFF000000u | uint32(i) * 0x010101u;
        EXPECT_EQ(s.VideoColorTable[size_t(i)], want) << i;
    }

    // a last beyond 255 stops at 255 (ASan would catch a read past the 768 bytes)
    std::vector<uint8> exact(pal);
    VideoSetPalette(exact.data(), 250, 300);
    EXPECT_EQ(s.palette[255 * 3 + 2], pal[255 * 3 + 2]);
    std::vector<uint8> out(VIDEO_PALETTE_BYTES, 0xAB);
    VideoGetPalette(out.data(), 250, 300);
    EXPECT_EQ(out[250 * 3 - 1], 0xAB);
    EXPECT_TRUE(std::equal(out.begin() + 750, out.end(), pal.begin() + 750));

    // getting: same positions, nothing for last before first or no buffer
    std::fill(out.begin(), out.end(), 0xAB);
    VideoGetPalette(out.data(), 11, 10);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), VIDEO_PALETTE_BYTES);
    VideoGetPalette(nullptr, 0, 255);
    VideoGetPalette(out.data(), 11, 11);
    EXPECT_EQ(out[33], pal[33]);
    EXPECT_EQ(out[32], 0xAB);
    EXPECT_EQ(out[36], 0xAB);
}

TEST_F(VideoTest, FlipClearAndFrameCopy) {
    Start();
    const VideoState& s = VideoGetState();
    VideoClearPages();
    EXPECT_EQ(s.DrawPage, Page(0));

    // After a flip drawing goes to the page that is not shown.
    VideoFlipPages();
    EXPECT_EQ(s.shownIndex, 0);
    EXPECT_EQ(s.backIndex, 1);
    EXPECT_EQ(s.DrawPage, Page(1));
    EXPECT_FALSE(s.dirty);  // the flip presented
    VideoFillDraw(44);
    EXPECT_EQ(Page(0)[0], 0);
    EXPECT_EQ(Page(1)[127999], 44);

    const auto frame = TestPage();
    VideoFlipPages();
    EXPECT_EQ(s.shownIndex, 1);
    EXPECT_EQ(s.DrawPage, Page(0));  // two flips: drawing on page 0 again
    VideoCopyFrameToDraw(frame.data());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), Page(0)));
    EXPECT_EQ(Page(1)[0], 44);

    // The present shows the shown page, not the drawing page.
    const fs::path shot = dir_ / "flip.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "1", 1);
    VideoResetScreenshotForTest();
    VideoPresentCurrent();
    EXPECT_EQ(ReadFile(shot).substr(15), std::string(384000, char(44)));

    VideoClearPages();
    EXPECT_EQ(s.shownIndex, 0);
    EXPECT_EQ(s.backIndex, 0);
    EXPECT_EQ(s.DrawPage, Page(0));
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(std::count(Page(0), Page(0) + VIDEO_PAGE_BYTES, 0), VIDEO_PAGE_BYTES);
    EXPECT_EQ(std::count(Page(1), Page(1) + VIDEO_PAGE_BYTES, 0), VIDEO_PAGE_BYTES);
}

TEST_F(VideoTest, ClearPagesStartsTheVideo) {
    ASSERT_FALSE(VideoGetState().initialised);
    VideoClearPages();
    EXPECT_TRUE(VideoGetState().initialised);
    EXPECT_NE(VideoGetState().texture, nullptr);
}

TEST_F(VideoTest, DrawingAndPresentIgnoredWhileVideoIsDown) {
    const fs::path shot = dir_ / "down.ppm";
    setenv("VRH_SCREENSHOT", shot.c_str(), 1);
    setenv("VRH_SCREENSHOT_FRAME", "1", 1);
    const auto frame = TestPage();
    std::vector<uint8> block(16 * 16, 99);

    auto expectIgnored = [&](const char* when) {
        SCOPED_TRACE(when);
        const VideoState& s = VideoGetState();
        EXPECT_FALSE(s.initialised);
        EXPECT_EQ(s.window, nullptr);
        EXPECT_EQ(s.renderer, nullptr);
        EXPECT_EQ(s.texture, nullptr);
        EXPECT_TRUE(s.dirty);
        EXPECT_EQ(s.lastPresentMs, 0u);
        // The fill works at any time; the copies do not.
        VideoFillDraw(6);
        VideoBlitToDraw(0, block.data(), 0, 0, 16, 16, 16, 0);
        VideoCopyFrameToDraw(frame.data());
        EXPECT_EQ(std::count(DrawPage(), DrawPage() + VIDEO_PAGE_BYTES, 6), VIDEO_PAGE_BYTES);
        uint8 dest[4] = {1, 2, 3, 4};
        VideoReadFromDraw(0, dest, 0, 0, 2, 2, 0);
        EXPECT_EQ(dest[0], 1);
        EXPECT_EQ(dest[3], 4);
        // Nothing is presented, counted or shot.
        VideoPresentCurrent();
        VideoFlipPages();
        VideoFlipPages();
        EXPECT_FALSE(s.shotSettingsRead);
        EXPECT_EQ(s.presentCount, 0u);
        EXPECT_FALSE(fs::exists(shot));
    };
    expectIgnored("before start");

    Start();
    VideoBlitToDraw(0, block.data(), 0, 0, 16, 16, 16, 0);
    EXPECT_EQ(DrawPage()[0], 99);
    VideoShutdown();
    expectIgnored("after shut-down");

    VideoShutdownOnQuit();  // a second shut-down is harmless
    expectIgnored("after the quit shut-down");

    // And it starts again afterwards.
    Start();
    VideoCopyFrameToDraw(frame.data());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), DrawPage()));
}

TEST_F(VideoTest, WindowPointsMapToGamePixels) {
    setenv("VRH_SCALE", "1", 1);  // a 640 x 400 window: two window columns a game column
    Start();
    int x = 0, y = 0;
    VideoWindowToGame(2, 5, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 5);
    VideoWindowToGame(639, 399, &x, &y);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 399);
    VideoWindowToGame(3, 3, nullptr, &y);  // either output may be absent
    VideoWindowToGame(3, 3, &x, nullptr);
    EXPECT_EQ(x, 1);

    // A wider window is letterboxed: 180 window pixels of bar on each side.
    SDL_SetWindowSize(VideoGetState().window, 1000, 400);
    SDL_PumpEvents();
    VideoWindowToGame(0, 10, &x, &y);
    EXPECT_LT(x, 0);
    EXPECT_EQ(x, -90);
    EXPECT_EQ(y, 10);
    VideoWindowToGame(180 + 4, 10, &x, &y);
    EXPECT_EQ(x, 2);

    // Without a renderer the window point is taken as a logical one.
    VideoShutdown();
    VideoWindowToGame(11, 7, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
}

// The colours of a surface of 32-bit pixels, row after row, without the
// unused top byte.
std::vector<uint32> SurfaceColours(SDL_Surface* surface) {
    std::vector<uint32> out(size_t(surface->w) * size_t(surface->h));
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            uint32 v;
            std::memcpy(&v, static_cast<const uint8*>(surface->pixels) + ptrdiff_t(y) * surface->pitch + x * 4, 4);
            out[size_t(y) * size_t(surface->w) + size_t(x)] = v & 0xFFFFFFu;
        }
    return out;
}

// What the renderer makes of the page on its own: the 320 x 400 page
// converted into an ARGB8888 texture and copied by a software renderer onto
// the whole logical area of an output of w x h pixels, after a black clear.
std::vector<uint32> RendererPicture(const std::vector<uint8>& page, const uint32* table, int w, int h,
                                    Uint32 format) {
    std::vector<uint32> out;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           VIDEO_WIDTH, VIDEO_HEIGHT)
                       : nullptr;
    if (t) {
        SDL_RenderSetLogicalSize(r, VIDEO_LOGICAL_WIDTH, VIDEO_LOGICAL_HEIGHT);
        std::vector<uint32> pixels(VIDEO_PAGE_BYTES);
        VideoConvertPage(page.data(), table, pixels.data(), VIDEO_WIDTH * 4);
        SDL_UpdateTexture(t, nullptr, pixels.data(), VIDEO_WIDTH * 4);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderFlush(r);
        out = SurfaceColours(target);
    } else {
        ADD_FAILURE() << "no reference renderer: " << SDL_GetError();
    }
    if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
    return out;
}

// The window shows the picture the renderer's own scaling of the page gives,
// pixel for pixel, at the default size and in shapes that leave bars at the
// sides or above and below; bars are black whatever the window held before.
TEST_F(VideoTest, PresentedPictureMatchesTheRenderersScaling) {
    setenv("VRH_RENDERER", "software", 1);
    Start();
    const auto pal = TestPalette();
    const auto page = TestPage();
    VideoSetPalette(pal.data(), 0, 255);
    VideoBlitToDraw(0, page.data(), 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT, VIDEO_WIDTH, 0);
    const VideoState& s = VideoGetState();
    const std::pair<int, int> sizes[] = {{960, 600}, {640, 400},  {1000, 400}, {1000, 700},
                                         {1280, 800}, {333, 222}, {960, 601},  {658, 421},
                                         {1920, 1080}, {2560, 1600}};
    for (const auto& [w, h] : sizes) {
        SDL_SetWindowSize(s.window, w, h);
        SDL_PumpEvents();
        // Something other than black everywhere, as a renderer's back buffer may hold.
        SDL_SetRenderDrawColor(s.renderer, 200, 10, 90, 255);
        SDL_RenderClear(s.renderer);
        SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);

        VideoSetPalette(nullptr, 0, 255);  // changed: presented at once
        VideoPresentCurrent();
        SDL_Surface* window = SDL_GetWindowSurface(s.window);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_EQ(window->w, w);
        ASSERT_EQ(window->h, h);
        const auto shown = SurfaceColours(window);
        const auto want = RendererPicture(page, s.VideoColorTable.data(), w, h, window->format->format);
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != want[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << w << " x " << h << ": first at (" << first % size_t(w) << ", "
                              << first / size_t(w) << ")";
        // A corner is a bar in every letterboxed shape here, picture otherwise.
        const bool bars = w * 400 != h * 640;
        const uint32 picture = s.VideoColorTable[page.back()] & 0xFFFFFFu;
        EXPECT_EQ(shown.back(), bars ? 0u : picture) << w << " x " << h;
    }
}

// A page of bands, colour 230 in rows 100, 101 and 399 and colour 231 in row
// 7 only: a change of those two entries touches those rows alone.
std::vector<uint8> BandedPage() {
    std::vector<uint8> page(VIDEO_PAGE_BYTES);
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
        for (int x = 0; x < VIDEO_WIDTH; ++x) page[size_t(y) * VIDEO_WIDTH + size_t(x)] = uint8((x / 40 + y) % 200);
    for (int x = 50; x < 90; ++x) {
        page[size_t(100) * VIDEO_WIDTH + size_t(x)] = 230;
        page[size_t(101) * VIDEO_WIDTH + size_t(x)] = 230;
        page[size_t(399) * VIDEO_WIDTH + size_t(x)] = 230;
        page[size_t(7) * VIDEO_WIDTH + size_t(x)] = 231;
    }
    return page;
}

// After a present that changed a few rows (a rectangle drawn, and two
// palette entries that only some rows use), the window holds what a present
// of the whole picture gives, in shapes where the changed rows alone are
// copied and in ones where the picture is copied whole.
TEST_F(VideoTest, PresentOfSomeChangedRowsShowsTheWholeNewPicture) {
    setenv("VRH_RENDERER", "software", 1);
    Start();
    const VideoState& s = VideoGetState();
    const std::pair<int, int> sizes[] = {{960, 600}, {640, 400}, {1280, 800}, {333, 222}, {1000, 700}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        SDL_SetWindowSize(s.window, w, h);
        SDL_PumpEvents();
        std::vector<uint8> page = BandedPage();
        std::vector<uint8> pal = TestPalette();
        VideoCopyFrameToDraw(page.data());
        VideoSetPalette(pal.data(), 0, 255);
        VideoPresentCurrent();

        // A 9 x 4 rectangle in rows 250 to 253, and entries 230 and 231.
        const std::vector<uint8> dots(36, 199);
        VideoBlitToDraw(0, dots.data(), 20, 250, 9, 4, 9, 0);
        for (int y = 250; y < 254; ++y)
            std::fill_n(page.begin() + y * VIDEO_WIDTH + 20, 9, uint8(199));
        for (int i : {230, 231}) {
            pal[size_t(i) * 3] = uint8(255 - pal[size_t(i) * 3]);
            pal[size_t(i) * 3 + 2] = uint8(pal[size_t(i) * 3 + 2] + 90);
        }
        VideoSetPalette(pal.data(), 230, 231);
        AdvanceMs(1);
        VideoPresentCurrent();
        EXPECT_FALSE(s.dirty);

        SDL_Surface* window = SDL_GetWindowSurface(s.window);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_EQ(window->w, w);
        const auto shown = SurfaceColours(window);
        const auto want = RendererPicture(page, s.VideoColorTable.data(), w, h, window->format->format);
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != want[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at (" << first % size_t(w) << ", " << first / size_t(w) << ")";
    }
}

// A present of a screen the window already shows converts and copies
// nothing: what was drawn over the window stays until the window may have
// lost its picture (here: it was uncovered) or the screen changes.
TEST_F(VideoTest, UnchangedScreenLeavesTheWindowAloneUntilItIsUncovered) {
    setenv("VRH_RENDERER", "software", 1);
    Start();
    const VideoState& s = VideoGetState();
    const auto page = BandedPage();
    const auto pal = TestPalette();
    VideoCopyFrameToDraw(page.data());
    VideoSetPalette(pal.data(), 0, 255);
    VideoPresentCurrent();
    SDL_Surface* window = SDL_GetWindowSurface(s.window);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const auto picture = RendererPicture(page, s.VideoColorTable.data(), window->w, window->h,
                                         window->format->format);
    ASSERT_EQ(SurfaceColours(window), picture);
    const auto cover = [&] {
        SDL_SetRenderDrawColor(s.renderer, 200, 10, 90, 255);
        SDL_RenderClear(s.renderer);
        SDL_RenderFlush(s.renderer);
        SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    };
    cover();
    const uint32 pink = SurfaceColours(window)[0];
    ASSERT_NE(pink, picture[0]);

    // Presented again after 12 ms, and the same bytes drawn again over it.
    AdvanceMs(12);
    VideoPresentCurrent();
    EXPECT_EQ(s.lastPresentMs, uint64_t(gNowNs / 1000000));
    VideoBlitToDraw(0, page.data() + 50 * VIDEO_WIDTH, 0, 50, VIDEO_WIDTH, 10, VIDEO_WIDTH, 0);
    EXPECT_TRUE(s.dirty);
    AdvanceMs(1);
    VideoPresentCurrent();
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(SurfaceColours(window)[0], pink) << "the window was given its own picture again";

    // The window system says the window was uncovered: shown again at once.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(s.window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    InputPumpEvents();
    VideoPresentCurrent();
    EXPECT_EQ(SurfaceColours(window), picture);

    // So does a null palette, and any change of the screen shows its rows.
    cover();
    VideoSetPalette(nullptr, 0, 255);
    VideoPresentCurrent();
    EXPECT_EQ(SurfaceColours(window), picture);
    cover();
    const uint8 dot = 199;
    VideoBlitToDraw(0, &dot, 0, 0, 1, 1, 1, 0);
    VideoPresentCurrent();
    const auto now = SurfaceColours(window);
    EXPECT_NE(now[0], pink) << "the changed row is shown";
    EXPECT_EQ(now.back(), pink) << "an unchanged row is not copied again";
}

// The rows of a scaled picture that show a run of page rows, and their
// conversion alone, are those rows of the whole picture's conversion.
TEST(VideoConvert, ScaledRowsOfARunMatchTheWholePicture) {
    std::vector<uint32> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = 0xFF000000u | uint32(i) * 0x010305u;
    const auto page = TestPage();
    const std::pair<int, int> sizes[] = {{960, 600}, {1728, 1080}, {640, 400}, {333, 222}, {1000, 701}};
    const std::pair<int, int> runs[] = {{0, 0}, {41, 162}, {200, 201}, {399, 399}, {0, 399}};
    for (const auto& [w, h] : sizes) {
        std::vector<uint32> whole(size_t(w) * size_t(h));
        VideoConvertPageScaled(page.data(), table.data(), whole.data(), w * 4, w, h);
        for (const auto& [first, last] : runs) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", page rows " << first << " to " << last);
            int top = -1, bottom = -1;
            VideoScaledRowsOf(h, first, last, &top, &bottom);
            ASSERT_LE(top, bottom);
            ASSERT_GE(top, 0);
            ASSERT_LT(bottom, h);
            // The output row y shows page row (y + 1/2) x 400 / h, as the conversion picks it.
            const int height = h;  // a structured binding is not captured
            const auto pageRow = [height](int y) {
                const uint32 step = (uint32(VIDEO_HEIGHT) << 16) / uint32(height);
                return int((step / 2 + uint32(y) * step) >> 16);
            };
            EXPECT_GE(pageRow(top), first);
            EXPECT_LE(pageRow(bottom), last);
            if (top > 0) {
                EXPECT_LT(pageRow(top - 1), first);
            }
            if (bottom + 1 < h) {
                EXPECT_GT(pageRow(bottom + 1), last);
            }
            std::vector<uint32> part(size_t(w) * size_t(bottom - top + 1), 0x5A5A5A5Au);
            VideoConvertPageScaledRows(page.data(), table.data(), part.data(), w * 4, w, h, top, bottom);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + ptrdiff_t(top) * w));
        }
    }
    int top = 0, bottom = 0;
    VideoScaledRowsOf(600, 10, 9, &top, &bottom);
    EXPECT_GT(top, bottom) << "an empty run shows in no row";
}

TEST(VideoConvert, RowsFollowThePitch) {
    std::vector<uint32> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = 0xFF000000u | uint32(i) * 0x010203u;
    const auto page = TestPage();
    const int pitch = 1300;  // 20 bytes of padding after each row
    std::vector<uint8> out(size_t(pitch) * 400, 0x5A);
    VideoConvertPage(page.data(), table.data(), out.data(), pitch);
    int bad = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint32 v;
            std::memcpy(&v, &out[size_t(y) * pitch + size_t(x) * 4], 4);
            if (v != table[page[size_t(y) * 320 + size_t(x)]]) ++bad;
        }
        for (int k = 1280; k < pitch; ++k)
            if (out[size_t(y) * pitch + size_t(k)] != 0x5A) ++bad;
    }
    EXPECT_EQ(bad, 0);
}

TEST(VideoFatal, VideoThatCannotStartIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0);
        },
        testing::ExitedWithCode(1),
        "SDL video init failed: .*\n\nCan't init video\\.\n\tat line 575, file linux/video_linux.cpp\n");
    // Clearing the pages starts video too, but goes on without it.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            VideoFlipPages();
            VideoFillDraw(8);
            VideoClearPages();
            const VideoState& s = VideoGetState();
            bool ok = !s.initialised && s.DrawPage == s.pages[0].data() && s.backIndex == 0 &&
                      s.shownIndex == 0 && s.pages[0][5] == 0 && s.pages[1][5] == 0;
            std::exit(ok ? 3 : 4);
        },
        testing::ExitedWithCode(3), "SDL video init failed");
}

// Without a display and without SDL_VIDEODRIVER, SDL would run the game in
// its invisible offscreen driver for ever: the platform comes up, and the
// graphics manager's video start fails with SDL's reason and the fatal error.
// A headless driver named on purpose still starts.
TEST(VideoFatal, NoDisplayIsCantInitVideoUnlessAHeadlessDriverIsNamed) {
    if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine may show a console display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto noDisplay = [] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    };
    EXPECT_EXIT(
        {
            noDisplay();
            OsInit();
            if (!OsIsStarted()) std::exit(5);
            VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0);
        },
        testing::ExitedWithCode(1),
        "SDL video init failed: .*not available\n\nCan't init video\\.\n\tat line 575, file "
        "linux/video_linux.cpp\n");
    for (const char* headless : {"offscreen", "dummy"}) {
        SCOPED_TRACE(headless);
        EXPECT_EXIT(
            {
                noDisplay();
                setenv("SDL_VIDEODRIVER", headless, 1);
                VideoInitGraphicsMgr(nullptr, nullptr, nullptr, 0);
                std::exit(VideoGetState().initialised &&
                                  std::strcmp(SDL_GetCurrentVideoDriver(), headless) == 0
                              ? 3
                              : 4);
            },
            testing::ExitedWithCode(3), "");
    }
}

}  // namespace
