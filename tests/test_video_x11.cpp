// The mouse in a real window: an X server of its own (Xvfb), the game's
// window at each scale and letterboxed, the pointer moved to the corners of
// the picture and into the bars, and the game pixel the input pump reports;
// full screen and back, with and without a window manager. Skipped where no
// Xvfb is installed (the window manager's case where no openbox is).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "input_linux.hpp"
#include "video_linux.hpp"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";

// A program started for the test, ended with it.
class Child {
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    Child& operator=(Child&& o) noexcept {
        std::swap(pid_, o.pid_);
        return *this;
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// An X server for this test process, on a display it picks itself.
class XServer {
public:
    explicit XServer(const char* screen = "2000x1300x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", screen,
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

// SDL's video closes its connection before the test's server goes (every
// start of the game's video counted one more use of it).
void LetGoOfTheServer() {
    for (int i = 0; i < 100 && SDL_WasInit(SDL_INIT_VIDEO); ++i) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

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
    // No GL was loaded to learn that there is no GPU: a GL's libraries would
    // stay mapped (some 70 MB resident in a battle).
    if (access("/dev/dri", F_OK) != 0 && access("/dev/nvidia0", F_OK) != 0) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            for (const char* gl : {"libGL", "libEGL", "_dri.so", "libgallium", "libLLVM"})
                EXPECT_EQ(line.find(gl), std::string::npos) << line;
    }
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
    LetGoOfTheServer();
}

// A window manager on the display, given a moment to take it over.
Child StartWindowManager(const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(kOpenbox, kOpenbox, static_cast<char*>(nullptr));
        _exit(127);
    }
    return Child(pid);
}

// Whether a window manager runs on the display and maps the windows it is
// asked to: it announces itself on the root window, and a window of the
// test's own is mapped (SDL waits for its window's map without a time-out,
// so its window must not be the one a starting manager drops). Ten seconds
// at most.
bool ManagerMapsWindows(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return false;
    bool announced = false, mapped = false;
    for (int i = 0; i < 500 && !announced; ++i) {
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (check != None)
            XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &after, &data);
        announced = count == 1;
        if (data) XFree(data);
        if (!announced) SDL_Delay(10);
    }
    if (announced) {
        const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(d, w, StructureNotifyMask);
        XMapWindow(d, w);
        XFlush(d);
        // A manager still starting up drops a request to map: it is asked
        // again every 200 ms.
        XEvent e;
        for (int i = 0; i < 500 && !mapped; ++i) {
            mapped = XCheckTypedWindowEvent(d, w, MapNotify, &e);
            if (mapped) break;
            SDL_Delay(10);
            if (i % 20 == 19) {
                XUnmapWindow(d, w);
                XMapWindow(d, w);
                XFlush(d);
            }
        }
        XDestroyWindow(d, w);
    }
    XCloseDisplay(d);
    return mapped;
}

// The window as the X server has it, its size as SDL has it, and the
// renderer's output: all three agree once the server has done the change.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;  // the X window, on the root window
    int sdlW = 0, sdlH = 0, outW = 0, outH = 0;
};

Geometry Measure(SDL_Window* window) {
    Geometry g;
    SDL_GetWindowSize(window, &g.sdlW, &g.sdlH);
    SDL_GetRendererOutputSize(VideoGetState().renderer, &g.outW, &g.outH);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* d = info.info.x11.display;
        XWindowAttributes a;
        ::Window child;
        if (XGetWindowAttributes(d, info.info.x11.window, &a)) {
            XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
            g.w = a.width;
            g.h = a.height;
        }
    }
    return g;
}

// Pumps until the X window, SDL and the renderer agree on a size of w x h
// (at most five seconds).
Geometry SettleAt(SDL_Window* window, int w, int h) {
    Geometry g;
    for (int i = 0; i < 500; ++i) {
        InputPumpEvents();
        g = Measure(window);
        if (g.w == w && g.h == h && g.sdlW == w && g.sdlH == h && g.outW == w && g.outH == h) break;
        SDL_Delay(10);
    }
    return g;
}

// Alt+Enter's switch, and back: full screen covers the whole screen with
// the whole picture (SDL, the renderer and the X server agree on the size)
// and the picture's corners take the pointer to the game's corners; back in
// a window the window has its old size and place.
TEST(FullscreenInARealWindow, CoversTheScreenWithAndWithoutAWindowManager) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no " << kXvfb;
    for (const bool withManager : {false, true}) {
        SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
        if (withManager && access(kOpenbox, X_OK) != 0) {
            std::printf("no %s: the window manager's case is left out\n", kOpenbox);
            continue;
        }
        XServer x;
        ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", x.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("VRH_SCALE");
        Child manager;
        if (withManager) {
            manager = StartWindowManager(x.Display());
            ASSERT_TRUE(ManagerMapsWindows(x.Display())) << "the window manager did not start";
        }
        Pointer pointer;
        InputSetTargetForTest(&pointer);
        int32 maxX = 0, maxY = 0, mode = 0;
        VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
        SDL_Window* window = VideoGetState().window;
        ASSERT_NE(window, nullptr);
        const Geometry windowed = SettleAt(window, 960, 600);
        ASSERT_EQ(windowed.w, 960);
        ASSERT_EQ(windowed.outW, 960);
        EXPECT_EQ(VideoWindowSystemFullscreens(window), withManager);

        VideoToggleFullscreen();
        const Geometry full = SettleAt(window, 2000, 1300);
        EXPECT_EQ(full.x, 0);
        EXPECT_EQ(full.y, 0);
        EXPECT_EQ(full.w, 2000) << "the window covers the screen";
        EXPECT_EQ(full.h, 1300);
        EXPECT_EQ(full.sdlW, 2000);
        EXPECT_EQ(full.outW, 2000) << "the picture is drawn for the window it is in";
        EXPECT_EQ(full.outH, 1300);
        // 640 x 400 scaled by 3.125 fills the width: bars of 25 rows above
        // and below.
        struct Point {
            const char* what;
            int wx, wy, gx, gy;
        } const points[] = {
            {"top left", 0, 25, 0, 0},          {"bottom right", 1999, 1274, 319, 399},
            {"middle", 1000, 650, 160, 200},
        };
        for (const Point& pt : points) {
            int gx = -1000, gy = -1000;
            ASSERT_TRUE(PointAt(window, pointer, pt.wx, pt.wy, &gx, &gy)) << pt.what;
            EXPECT_EQ(gx, pt.gx) << pt.what;
            EXPECT_EQ(gy, pt.gy) << pt.what;
        }

        VideoToggleFullscreen();
        const Geometry back = SettleAt(window, 960, 600);
        EXPECT_EQ(back.w, 960);
        EXPECT_EQ(back.h, 600);
        EXPECT_EQ(back.outW, 960);
        if (!withManager) {
            // Without a manager nothing moves it but the game: its old place.
            EXPECT_EQ(back.x, windowed.x);
            EXPECT_EQ(back.y, windowed.y);
        }
        int gx = 0, gy = 0;
        ASSERT_TRUE(PointAt(window, pointer, 959, 599, &gx, &gy));
        EXPECT_EQ(gx, 319);
        EXPECT_EQ(gy, 399);
        VideoShutdown();
        InputSetTargetForTest(nullptr);
        LetGoOfTheServer();
    }
}

// A scale too large for the display: on a 1280 x 800 screen VRH_SCALE=3
// (1920 x 1200) and 8 open at scale 2, the whole window on the screen; with
// a window manager the window with its frame fits, title bar and all (scale
// 1 then); a display smaller than 640 x 400 takes the picture's shape.
TEST(ARealWindow, TooLargeForTheDisplayIsShrunkOntoIt) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no " << kXvfb;
    struct Case {
        const char* screen;
        const char* scale;
        bool withManager;
        int w, h;
    } const cases[] = {
        {"1280x800x24", "3", false, 1280, 800}, {"1280x800x24", "8", false, 1280, 800},
        {"1280x800x24", "2", false, 1280, 800}, {"800x500x24", "0", false, 640, 400},
        {"600x380x24", "1", false, 600, 375},   {"1280x800x24", "3", true, 640, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << ", VRH_SCALE " << c.scale
                                        << (c.withManager ? ", a window manager" : ""));
        if (c.withManager && access(kOpenbox, X_OK) != 0) {
            std::printf("no %s: the window manager's case is left out\n", kOpenbox);
            continue;
        }
        XServer x(c.screen);
        ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", x.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("VRH_SCALE", c.scale, 1);
        Child manager;
        if (c.withManager) {
            manager = StartWindowManager(x.Display());
            ASSERT_TRUE(ManagerMapsWindows(x.Display())) << "the window manager did not start";
        }
        int screenW = 0, screenH = 0;
        ASSERT_EQ(std::sscanf(c.screen, "%dx%d", &screenW, &screenH), 2);
        testing::internal::CaptureStderr();
        int32 maxX = 0, maxY = 0, mode = 0;
        VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
        const std::string log = testing::internal::GetCapturedStderr();
        SDL_Window* window = VideoGetState().window;
        ASSERT_NE(window, nullptr);
        const Geometry g = SettleAt(window, c.w, c.h);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.outW, c.w) << "the picture is drawn for the window it is in";
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        if (c.withManager) {
            EXPECT_GT(top, 0) << "the manager framed the window";
        }
        EXPECT_GE(g.x - left, 0) << "the frame's left edge is on the screen";
        EXPECT_GE(g.y - top, 0) << "the title bar is on the screen";
        EXPECT_LE(g.x + g.w + right, screenW) << "the right edge is on the screen";
        EXPECT_LE(g.y + g.h + bottom, screenH) << "the bottom edge is on the screen";
        if (!c.withManager) {
            EXPECT_EQ(g.x, (screenW - c.w) / 2) << "centred";
            EXPECT_EQ(g.y, (screenH - c.h) / 2) << "centred";
        }
        const bool shrunk = std::string(c.scale) != "2";
        EXPECT_EQ(log.find("does not fit the display") != std::string::npos, shrunk) << log;
        if (shrunk) {
            EXPECT_NE(log.find(std::to_string(c.w) + " x " + std::to_string(c.h)), std::string::npos) << log;
        }
        VideoShutdown();
        LetGoOfTheServer();
    }
    unsetenv("VRH_SCALE");
}

}  // namespace
