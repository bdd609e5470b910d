// The mouse in a real window: an X server of its own (Xvfb), the game's
// window at each scale and letterboxed, the pointer moved to the corners of
// the picture and into the bars, and the game pixel the input pump reports.
// Skipped where no Xvfb is installed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "input_linux.hpp"
#include "video_linux.hpp"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server for this test process, on a display it picks itself.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "2000x1300x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Where the pump put the cursor: the absolute position of the first motion
// after a reset, moved on by the later ones.
class Pointer final : public InputTarget {
public:
    bool placed = false;
    int x = 0, y = 0;
    bool HasEventMgr() override { return false; }
    void PostKey(uint16, uint8) override {}
    void SetKeyDown(uint8, bool) override {}
    void ClearKeysDown() override {}
    int ScanToAscii(int, int, int, int, int, int) override { return 0; }
    bool HasMouse() override { return true; }
    void MouseSetPos(int px, int py) override {
        placed = true;
        x = px;
        y = py;
    }
    void MousePushMotion(int dx, int dy) override {
        x += dx / 2;  // the pump counts columns in halves
        y += dy;
    }
    void MousePushButtons(uint32) override {}
};

// Moves the pointer to window pixel (wx, wy) and gives the game pixel the
// pump reports for it; false when no motion came within five seconds.
bool PointAt(SDL_Window* window, Pointer& p, int wx, int wy, int* gx, int* gy) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        InputReset();
        p.placed = false;
        SDL_WarpMouseInWindow(window, wx, wy);
        for (int i = 0; i < 100 && !p.placed; ++i) {
            SDL_Delay(1);
            InputPumpEvents();
        }
        if (p.placed) {
            // Later motions of the same move, if any.
            for (int i = 0; i < 5; ++i) InputPumpEvents();
            *gx = p.x;
            *gy = p.y;
            return true;
        }
    }
    return false;
}

// A real window on a machine without a GPU (Xvfb has none): the renderer the
// game takes by default is the software one, drawing through the window
// system's own framebuffer, and what it presents is the page through the
// palette.
TEST(ARealWindow, WithoutAGpuTheSoftwareRendererPresentsThePage) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no " << kXvfb;
    XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VRH_SCALE", "1", 1);
    unsetenv("VRH_RENDERER");
    int32 maxX = 0, maxY = 0, mode = 0;
    VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
    SDL_Renderer* r = VideoGetState().renderer;
    ASSERT_NE(r, nullptr);
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(r, &info), 0);
    EXPECT_STREQ(info.name, "software");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
    // Columns of colours 10, 11, ... through a palette of distinct colours.
    std::vector<uint8> palette(768);
    for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8(i * 7 + 3);
    VideoSetPalette(palette.data(), 0, 255);
    std::vector<uint8> page(VIDEO_PAGE_BYTES);
    for (int i = 0; i < VIDEO_PAGE_BYTES; ++i) page[size_t(i)] = uint8(10 + i % 320 / 32);
    VideoCopyFrameToDraw(page.data());
    VideoPresentCurrent();
    // The 640 x 400 window shows each page column twice.
    std::vector<uint32> shown(640 * 400);
    ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 640 * 4), 0);
    for (int col : {0, 31, 32, 200, 319}) {
        const uint8* rgb = &palette[size_t(page[size_t(col)]) * 3];
        const uint32 want = 0xFF000000u | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | rgb[2];
        EXPECT_EQ(shown[size_t(123 * 640 + 2 * col + 1)] | 0xFF000000u, want) << "column " << col;
    }
    VideoShutdown();
    // SDL's video keeps its display open; it goes before this test's server.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("VRH_SCALE");
}

TEST(MouseInARealWindow, EveryScaleAndTheLetterboxMapThePointerOnce) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no " << kXvfb;
    XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Pointer pointer;
    InputSetTargetForTest(&pointer);

    struct Case {
        const char* scale;  // VRH_SCALE
        int resizeW, resizeH;  // 0: the window as opened
    };
    const Case cases[] = {
        {"0", 0, 0},       // 960 x 600, the default
        {"1", 0, 0},       // 640 x 400
        {"2", 0, 0},       // 1280 x 800
        {"3", 0, 0},       // 1920 x 1200
        {"1", 1000, 400},  // bars left and right
        {"1", 640, 700},   // bars above and below
    };
    for (const Case& c : cases) {
        setenv("VRH_SCALE", c.scale, 1);
        int32 maxX = 0, maxY = 0, mode = 0;
        VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
        SDL_Window* window = VideoGetState().window;
        ASSERT_NE(window, nullptr);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        if (c.resizeW) SDL_SetWindowSize(window, c.resizeW, c.resizeH);
        // The server maps and sizes the window in its own time: wait until
        // the renderer draws into a window of the size asked for.
        int w = 0, h = 0, ow = -1, oh = -1;
        for (int i = 0; i < 2000 && (ow != w || oh != h); ++i) {
            InputPumpEvents();
            SDL_GetWindowSize(window, &w, &h);
            SDL_GetRendererOutputSize(VideoGetState().renderer, &ow, &oh);
            if (ow != w || oh != h) SDL_Delay(1);
        }
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", window " << w << " x " << h);
        // The picture: 640 x 400 logical pixels scaled by the smaller ratio,
        // centred; the rest are bars.
        const double s = std::min(w / 640.0, h / 400.0);
        const int left = int(std::lround((w - 640 * s) / 2));
        const int top = int(std::lround((h - 400 * s) / 2));
        const int right = left + int(640 * s) - 1;
        const int bottom = top + int(400 * s) - 1;
        struct Point {
            const char* what;
            int wx, wy, gx, gy;
        };
        std::vector<Point> points = {
            {"top left", left, top, 0, 0},
            {"top right", right, top, 319, 0},
            {"bottom left", left, bottom, 0, 399},
            {"bottom right", right, bottom, 319, 399},
            {"middle", left + int(320 * s), top + int(200 * s), 160, 200},
        };
        for (const Point& pt : points) {
            int gx = -1000, gy = -1000;
            ASSERT_TRUE(PointAt(window, pointer, pt.wx, pt.wy, &gx, &gy)) << pt.what;
            EXPECT_EQ(gx, pt.gx) << pt.what << " at window " << pt.wx << ", " << pt.wy;
            EXPECT_EQ(gy, pt.gy) << pt.what << " at window " << pt.wx << ", " << pt.wy;
        }
        // In a bar the point lies outside the picture, on its side.
        if (left > 4) {
            int gx = 0, gy = 0;
            ASSERT_TRUE(PointAt(window, pointer, left / 2, h / 2, &gx, &gy));
            EXPECT_LT(gx, 0) << "left bar";
            EXPECT_EQ(gx, int((left / 2 - left) / s * 0.5)) << "left bar";
            ASSERT_TRUE(PointAt(window, pointer, w - 1, h / 2, &gx, &gy));
            EXPECT_GT(gx, 319) << "right bar";
        }
        if (top > 4) {
            int gx = 0, gy = 0;
            ASSERT_TRUE(PointAt(window, pointer, w / 2, top / 2, &gx, &gy));
            EXPECT_LT(gy, 0) << "top bar";
            ASSERT_TRUE(PointAt(window, pointer, w / 2, h - 1, &gx, &gy));
            EXPECT_GT(gy, 399) << "bottom bar";
        }
        VideoShutdown();
    }
    InputSetTargetForTest(nullptr);
    unsetenv("VRH_SCALE");
}

}  // namespace
