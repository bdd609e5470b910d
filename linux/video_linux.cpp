#include "video_linux.hpp"

#include <SDL.h>
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "input_linux.hpp"
#include "os_linux.hpp"

namespace {

constexpr int kRowBytes32 = VIDEO_WIDTH * 4;  // 1280: one row of 32-bit colours
constexpr int kPpmRowBytes = VIDEO_WIDTH * 3;

VideoState& State() {
    static VideoState state;
    return state;
}

bool gPresentsOff = false;  // VideoSetPresentingForTest

// The page-to-colour conversion for this processor (below).
using ConvertRowsFn = void (*)(const uint8*, const uint32*, uint8*, int, ptrdiff_t);
ConvertRowsFn ConvertRows();

// Whether a page row holds a colour index of low .. low + span.
bool RowUsesColours(const uint8* row, uint8 low, uint8 span) {
    uint8 any = 0;
    for (int x = 0; x < VIDEO_WIDTH; ++x) any |= uint8(uint8(row[x] - low) <= span);
    return any != 0;
}

// Milliseconds of the monotonic clock (the same one the game clock reads, so a
// test that drives that clock drives the presents and the screenshot delay too).
uint64_t VideoNowMs() {
    uint32 t[2];
    if (OsClockGetTime(1, t) == 0) return uint64_t(t[0]) * 1000 + t[1] / 1000000;
    return SDL_GetTicks64();
}

// A rectangle clipped to the page: where it lands, its clipped size, and how
// many columns and rows of the caller's buffer are skipped at the start.
struct PageClip {
    int x, y, width, height;
    int skipX, skipY;
};

// Clips (x, y, w, h) to the page; false when nothing of it is left. The sums
// are taken in 64 bits so that extreme arguments cannot overflow.
bool ClipToPage(int x, int y, int w, int h, PageClip& c) {
    if (w <= 0 || h <= 0) return false;
    int64_t cx = x, cy = y, cw = w, ch = h, skipX = 0, skipY = 0;
    if (cx < 0) {
        skipX = -cx;
        cw += cx;
        cx = 0;
    }
    if (cx + cw > VIDEO_WIDTH) cw = VIDEO_WIDTH - cx;
    if (cy < 0) {
        skipY = -cy;
        ch += cy;
        cy = 0;
    }
    if (cy + ch > VIDEO_HEIGHT) ch = VIDEO_HEIGHT - cy;
    if (cw <= 0 || ch <= 0) return false;
    c = PageClip{int(cx), int(cy), int(cw), int(ch), int(skipX), int(skipY)};
    return true;
}

// Writes the page through the palette as a binary PPM. True only when the
// file opened, every write was whole and it closed cleanly.
bool WriteScreenshot(const std::string& path, const uint8* page, const uint8* palette) {
    // The path comes straight from the player's own setting; on this host a
    // UTF-8 path opens as it is.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    char header[32];
    int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", VIDEO_WIDTH, VIDEO_HEIGHT);
    bool ok = n > 0 && std::fwrite(header, 1, size_t(n), f) == size_t(n);
    uint8 row[kPpmRowBytes];
    for (int y = 0; ok && y < VIDEO_HEIGHT; ++y) {
        const uint8* src = page + y * VIDEO_WIDTH;
        for (int x = 0; x < VIDEO_WIDTH; ++x) {
            const uint8* rgb = palette + src[x] * 3;
            row[x * 3 + 0] = rgb[0];
            row[x * 3 + 1] = rgb[1];
            row[x * 3 + 2] = rgb[2];
        }
        ok = std::fwrite(row, 1, sizeof row, f) == sizeof row;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Where the picture lands in the renderer's output, in output pixels, and
// whether bars are left around it. The renderer letterboxes the 640 x 400
// logical area into its output: scaled by the output's width over 640 when
// the output is relatively taller, by its height over 400 otherwise, the
// picture centred and truncated to whole pixels; its copy of the whole
// logical area then rounds the area through the scale once more.
struct PictureArea {
    int width = 0, height = 0;
    int outputWidth = 0, outputHeight = 0;
    bool bars = true;
};

PictureArea FindPictureArea(SDL_Renderer* renderer) {
    PictureArea a;
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return a;
    a.outputWidth = outW;
    a.outputHeight = outH;
    const float wanted = float(VIDEO_LOGICAL_WIDTH) / float(VIDEO_LOGICAL_HEIGHT);
    const float shape = float(outW) / float(outH);
    float scale;
    int x = 0, y = 0, w = outW, h = outH;
    if (std::fabs(double(wanted) - double(shape)) < 0.0001) {
        scale = float(outW) / float(VIDEO_LOGICAL_WIDTH);
    } else if (wanted > shape) {
        scale = float(outW) / float(VIDEO_LOGICAL_WIDTH);
        h = int(std::floor(float(VIDEO_LOGICAL_HEIGHT) * scale));
        y = (outH - h) / 2;
    } else {
        scale = float(outH) / float(VIDEO_LOGICAL_HEIGHT);
        w = int(std::floor(float(VIDEO_LOGICAL_WIDTH) * scale));
        x = (outW - w) / 2;
    }
    a.width = int(float(double(w) / scale) * scale);
    a.height = int(float(double(h) / scale) * scale);
    // The renderer's own account of its viewport must agree that it is the
    // whole logical area before the clear is left out.
    SDL_Rect view;
    SDL_RenderGetViewport(renderer, &view);
    const bool whole = view.x == 0 && view.y == 0 && view.w == VIDEO_LOGICAL_WIDTH &&
                       view.h == VIDEO_LOGICAL_HEIGHT;
    a.bars = !whole || x != 0 || y != 0 || a.width != outW || a.height != outH;
    return a;
}

// The software renderer draws into the window's surface, which SDL by
// default pushes to the screen through the window system's GL where there is
// one: on a machine without a GPU that is a GL on the processor, and a
// present took several milliseconds. The window system's own framebuffer
// (shared memory on X11) takes a fraction of one. A player's own setting of
// the hint in the environment still wins.
void PreferNativeFramebuffer() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

// Whether an accelerated renderer's GL is one that runs on the processor:
// Mesa's llvmpipe and softpipe, and the other software rasterisers.
bool DrawsOnTheProcessor(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;  // "opengl" and "opengles2" are the GL ones
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (std::strstr(text, soft)) return true;
    return false;
}

// Whether the machine has a graphics device a GL could draw with: a DRM
// node or NVIDIA's. Without one every GL is a rasteriser on the processor,
// and making an accelerated renderer only to learn so would load the GL's
// libraries (some 70 MB resident, at start-up's peak) for nothing.
bool HasGpuDevice() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* e = readdir(dri))
        if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
    closedir(dri);
    return found;
}

}  // namespace

VideoState::VideoState() {
    DrawPage = pages[0].data();
    SetGreyRamp();
    RebuildColorTable();
}

VideoState::~VideoState() {
    // At process exit: release what is still open, but only while SDL's video
    // is up (SDL_Quit has already destroyed everything otherwise).
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (scaledTexture) SDL_DestroyTexture(scaledTexture);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
    scaledTexture = nullptr;
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

void VideoState::SetGreyRamp() {
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i) * 3 + 0] = uint8(i);
        palette[size_t(i) * 3 + 1] = uint8(i);
        palette[size_t(i) * 3 + 2] = uint8(i);
    }
}

void VideoState::RebuildColorTable() {
    for (int i = 0; i < 256; ++i) {
        const uint8* rgb = &palette[size_t(i) * 3];
        VideoColorTable[size_t(i)] =
            0xFF000000u | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | uint32(rgb[2]);
    }
}

bool VideoState::Init() {
    if (initialised) return true;
    VideoPreferDisplays();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        OsLogSdlError("SDL video init failed");
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    const int scale = OsEnvInt("VRH_SCALE", 0, 0, 8);
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    covering = false;
    auto makeWindow = [&] {
        if (OpenWindow(scale)) return true;
        OsLogSdlError("SDL_CreateWindow failed");
        Shutdown();
        return false;
    };
    if (!makeWindow()) return false;

    auto wanted = OsEnvString("VRH_RENDERER");
    bool software = (wanted && SDL_strcasecmp(wanted->c_str(), "software") == 0) || !HasGpuDevice();
    if (software) PreferNativeFramebuffer();
    renderer = SDL_CreateRenderer(window, -1,
                                  software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    // An accelerated renderer whose GL runs on the processor all the same (a
    // device without a driver) gives way to the software one. The window it
    // made a GL window goes too, and with it what of the GL's libraries and
    // heap a GL window keeps: the software renderer gets a plain window of
    // the same size.
    if (renderer && !software && DrawsOnTheProcessor(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        SDL_DestroyWindow(window);
        window = nullptr;
        if (!makeWindow()) return false;
        malloc_trim(0);
    }
    if (!renderer) {
        PreferNativeFramebuffer();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        OsLogSdlError("SDL_CreateRenderer failed");
        Shutdown();
        return false;
    }
    if (SDL_RenderSetLogicalSize(renderer, VIDEO_LOGICAL_WIDTH, VIDEO_LOGICAL_HEIGHT) != 0)
        OsLogSdlError("SDL_RenderSetLogicalSize failed");

    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                VIDEO_WIDTH, VIDEO_HEIGHT);
    if (!texture) {
        OsLogSdlError("SDL_CreateTexture failed");
        Shutdown();
        return false;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);

    SetGreyRamp();
    RebuildColorTable();
    SDL_ShowCursor(SDL_DISABLE);  // the game draws its own cursor
    InputReset();
    DrawPage = pages[0].data();
    backIndex = 0;
    shownIndex = 0;
    initialised = true;
    dirty = true;
    keptValid = false;
    if (OsEnvBool("VRH_FULLSCREEN")) ToggleFullscreen();
    return true;
}

namespace {

int testAreaW = 0, testAreaH = 0;

// The usable area of the display a window opens on (display 0, where
// SDL_WINDOWPOS_CENTERED puts it): without the panels a desktop keeps.
SDL_Rect DisplayArea() {
    SDL_Rect area{0, 0, 0, 0};
    if (testAreaW > 0) {
        area.w = testAreaW;
        area.h = testAreaH;
        return area;
    }
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) area = {0, 0, 0, 0};
    return area;
}

void LogWindowChoice(int scale, const VideoWindowSize& chosen, const SDL_Rect& area) {
    const int askedW = scale == 0 ? 960 : VIDEO_LOGICAL_WIDTH * scale;
    const int askedH = scale == 0 ? 600 : VIDEO_LOGICAL_HEIGHT * scale;
    if (chosen.scale > 0)
        OsLog("window: %d x %d (VRH_SCALE %d) does not fit the display's %d x %d; opened at scale %d, %d x %d",
              askedW, askedH, scale, area.w, area.h, chosen.scale, chosen.width, chosen.height);
    else
        OsLog("window: %d x %d (VRH_SCALE %d) does not fit the display's %d x %d; opened at %d x %d", askedW,
              askedH, scale, area.w, area.h, chosen.width, chosen.height);
}

}  // namespace

void VideoSetDisplayAreaForTest(int width, int height) {
    testAreaW = width;
    testAreaH = height;
}

VideoWindowSize VideoChooseWindowSize(int scale, int areaW, int areaH) {
    VideoWindowSize size;
    size.scale = scale;
    size.width = scale == 0 ? 960 : VIDEO_LOGICAL_WIDTH * scale;
    size.height = scale == 0 ? 600 : VIDEO_LOGICAL_HEIGHT * scale;
    if (areaW <= 0 || areaH <= 0 || (size.width <= areaW && size.height <= areaH)) return size;
    size.shrunk = true;
    const int fits = std::min(areaW / VIDEO_LOGICAL_WIDTH, areaH / VIDEO_LOGICAL_HEIGHT);
    if (fits >= 1) {
        size.scale = std::min(fits, scale == 0 ? 1 : scale - 1);
        size.width = VIDEO_LOGICAL_WIDTH * size.scale;
        size.height = VIDEO_LOGICAL_HEIGHT * size.scale;
        return size;
    }
    // Smaller than 640 x 400: the picture's shape, as large as fits.
    size.scale = 0;
    size.width = std::min(areaW, areaH * VIDEO_LOGICAL_WIDTH / VIDEO_LOGICAL_HEIGHT);
    size.height = size.width * VIDEO_LOGICAL_HEIGHT / VIDEO_LOGICAL_WIDTH;
    size.width = std::max(size.width, 320);
    size.height = std::max(size.height, 200);
    return size;
}

bool VideoState::OpenWindow(int scale) {
    const SDL_Rect area = DisplayArea();
    VideoWindowSize chosen = VideoChooseWindowSize(scale, area.w, area.h);
    if (chosen.shrunk) LogWindowChoice(scale, chosen, area);
    // Centred in the usable area, so that a panel does not cover the frame.
    auto centre = [&](int size, int frameBefore, int frameAfter, int origin, int extent) {
        if (extent <= 0) return int(SDL_WINDOWPOS_CENTERED);
        return origin + std::max(0, (extent - size - frameBefore - frameAfter) / 2) + frameBefore;
    };
    window = SDL_CreateWindow("Varnhold", centre(chosen.width, 0, 0, area.x, area.w),
                              centre(chosen.height, 0, 0, area.y, area.h), chosen.width, chosen.height,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return false;
    SDL_SetWindowMinimumSize(window, 320, 200);
    // A window manager's frame (known once the window is shown) takes room
    // too: the window with its frame fits the area, title bar and all.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (area.w > 0 && VideoWindowFrame(window, &top, &left, &bottom, &right)) {
        const int roomW = area.w - left - right, roomH = area.h - top - bottom;
        if (chosen.width > roomW || chosen.height > roomH) {
            chosen = VideoChooseWindowSize(scale, roomW, roomH);
            LogWindowChoice(scale, chosen, SDL_Rect{area.x, area.y, roomW, roomH});
            SDL_SetWindowSize(window, chosen.width, chosen.height);
        }
        SDL_SetWindowPosition(window, centre(chosen.width, left, right, area.x, area.w),
                              centre(chosen.height, top, bottom, area.y, area.h));
    }
    return true;
}

void VideoState::Shutdown() {
    DropScaledTexture();
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    covering = false;
    initialised = false;
    dirty = true;
    keptValid = false;
    lastPresentMs = 0;
}

void VideoState::Present(int index) {
    if (!initialised || !texture || !renderer) return;
    if (gPresentsOff) {
        dirty = false;
        keptValid = false;
        return;
    }
    uint64_t now = VideoNowMs();
    // An unchanged screen is presented again at most every 12 ms: it counts
    // as a picture for the screenshot, and the window, whose picture it
    // already is, is left as it is (below).
    if (!dirty && !(int64_t(now) - int64_t(lastPresentMs) > 11)) return;

    if (!shotSettingsRead) {
        shotSettingsRead = true;
        shotStartMs = now;
        if (auto path = OsEnvString("VRH_SCREENSHOT")) {
            shotPath = *path;
            shotArmed = true;
            shotTargetDelayMs = uint32(OsEnvInt("VRH_SCREENSHOT_MS", 0, 0, 3600000));
            shotTargetCount = uint32(OsEnvInt("VRH_SCREENSHOT_FRAME", 120, 1, 1000000));
        }
    }

    const uint8* page = pages[index & 1].data();
    if (shotArmed && !shotWritten) {
        ++presentCount;
        bool due = shotTargetDelayMs == 0
                       ? presentCount == shotTargetCount
                       : int64_t(now) - int64_t(shotStartMs) >= int64_t(shotTargetDelayMs);
        if (due) {
            if (WriteScreenshot(shotPath, page, palette.data())) {
                shotWritten = true;
                OsLog("screenshot written to %s", shotPath.c_str());
            } else if (!shotFailureReported) {
                shotFailureReported = true;
                OsLog("screenshot: could not write %s", shotPath.c_str());
            }
        }
    }

    // The picture's place in the renderer's output: the bars around it, if
    // any, are cleared to black; where it fills the output nothing is cleared.
    const PictureArea area = FindPictureArea(renderer);
    SDL_Texture* scaled = ScaledTexture(area.width, area.height);
    SDL_Texture* shown = scaled ? scaled : texture;

    // What differs from the picture the window shows: nothing, some rows
    // (their bytes, or colours of the palette they use), or all of it.
    const bool whole = !keptValid || keptTexture != shown || keptWidth != area.width ||
                       keptHeight != area.height || keptOutputWidth != area.outputWidth ||
                       keptOutputHeight != area.outputHeight;
    if (!whole && !dirty) {  // nothing drawn, no colour set since the window got its picture
        lastPresentMs = now;
        return;
    }
    std::array<bool, VIDEO_HEIGHT> rows;
    if (!whole) {
        int low = 256, high = -1;  // the palette entries that changed
        for (int i = 0; i < 256; ++i)
            if (VideoColorTable[size_t(i)] != keptColours[size_t(i)]) {
                low = std::min(low, i);
                high = i;
            }
        bool any = false;
        for (int y = 0; y < VIDEO_HEIGHT; ++y) {
            const uint8* row = page + y * VIDEO_WIDTH;
            bool changed = std::memcmp(row, keptPage.data() + y * VIDEO_WIDTH, VIDEO_WIDTH) != 0;
            if (!changed && high >= 0) changed = RowUsesColours(row, uint8(low), uint8(high - low));
            rows[size_t(y)] = changed;
            any = any || changed;
        }
        if (!any) {
            dirty = false;
            lastPresentMs = now;
            return;
        }
    }

    keptValid = false;
    std::array<RowRun, VIDEO_HEIGHT> runs;
    int runCount = 0;
    if (!ConvertInto(scaled != nullptr, page, whole ? nullptr : rows.data(), area.width, area.height, runs.data(),
                     &runCount)) {
        // The page texture, converted whole.
        shown = texture;
        runCount = 0;
        fallback.resize(VIDEO_PAGE_BYTES);
        VideoConvertPage(page, VideoColorTable.data(), fallback.data(), kRowBytes32);
        if (SDL_UpdateTexture(texture, nullptr, fallback.data(), kRowBytes32) != 0) return;
    }

    // The software renderer draws into the window's own surface, which keeps
    // what it was given: where only some rows changed and the picture fills
    // the window at k / 2 window pixels a logical one, those rows alone are
    // copied, each run widened to whole steps of k window rows (2 logical
    // ones), so that the renderer copies them pixel for pixel as the copy of
    // the whole picture does. Anything else is copied whole.
    const int k = area.width * 2 / VIDEO_LOGICAL_WIDTH;
    const bool rowsOnly = !whole && shown == scaled && !area.bars && runCount > 0 && k > 0 &&
                          area.width * 2 == k * VIDEO_LOGICAL_WIDTH && area.height * 2 == k * VIDEO_LOGICAL_HEIGHT;
    if (rowsOnly) {
        for (int i = 0; i < runCount; ++i) {
            const int top = runs[size_t(i)].top / k * k;
            const int end = std::min(area.height, (runs[size_t(i)].bottom / k + 1) * k);
            const SDL_Rect from{0, top, area.width, end - top};
            const SDL_Rect to{0, top * 2 / k, VIDEO_LOGICAL_WIDTH, (end - top) * 2 / k};
            SDL_RenderCopy(renderer, shown, &from, &to);
        }
    } else {
        if (area.bars) SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, shown, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer);
    dirty = false;
    lastPresentMs = now;

    if (whole) {
        std::memcpy(keptPage.data(), page, VIDEO_PAGE_BYTES);
    } else {
        for (int y = 0; y < VIDEO_HEIGHT; ++y)
            if (rows[size_t(y)]) std::memcpy(keptPage.data() + y * VIDEO_WIDTH, page + y * VIDEO_WIDTH, VIDEO_WIDTH);
    }
    keptColours = VideoColorTable;
    keptTexture = shown;
    keptWidth = area.width;
    keptHeight = area.height;
    keptOutputWidth = area.outputWidth;
    keptOutputHeight = area.outputHeight;
    keptValid = true;
}

SDL_Texture* VideoState::ScaledTexture(int width, int height) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE) ||
        width <= 0 || height <= 0)
        return nullptr;
    if (scaledWidth != width || scaledHeight != height) {
        DropScaledTexture();
        // The window's own layout where it has the page texture's, so the copy
        // is a plain one; the renderer converts any other.
        Uint32 format = SDL_GetWindowPixelFormat(window);
        if (format != SDL_PIXELFORMAT_RGB888) format = SDL_PIXELFORMAT_ARGB8888;
        scaledTexture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        // One refused is not asked for again until the size changes.
        scaledWidth = width;
        scaledHeight = height;
    }
    return scaledTexture;
}

bool VideoState::ConvertInto(bool scaled, const uint8* page, const bool* rows, int width, int height, RowRun* runs,
                             int* runCount) {
    *runCount = 0;
    SDL_Texture* target = scaled ? scaledTexture : texture;
    const int pictureWidth = scaled ? width : VIDEO_WIDTH;
    // Runs of changed page rows, each locked and converted on its own; runs
    // a few rows apart go as one (the rows between convert to what they were).
    constexpr int kJoin = 8;
    for (int first = 0; first < VIDEO_HEIGHT;) {
        if (rows && !rows[first]) {
            ++first;
            continue;
        }
        int last = VIDEO_HEIGHT - 1;
        if (rows) {
            last = first;
            for (int y = first + 1; y < VIDEO_HEIGHT && y <= last + kJoin; ++y)
                if (rows[y]) last = y;
        }
        int top = first, bottom = last;
        if (scaled) VideoScaledRowsOf(height, first, last, &top, &bottom);
        if (top <= bottom) {
            const SDL_Rect rect{0, top, pictureWidth, bottom - top + 1};
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(target, &rect, &pixels, &pitch) != 0) return false;
            // A pitch shorter than a row would have us write past the locked rows.
            const bool fits = pixels && pitch / 4 >= pictureWidth;
            if (fits) {
                if (scaled)
                    VideoConvertPageScaledRows(page, VideoColorTable.data(), pixels, pitch, width, height, top,
                                               bottom);
                else
                    ConvertRows()(page + top * VIDEO_WIDTH, VideoColorTable.data(), static_cast<uint8*>(pixels),
                                  bottom - top + 1, pitch);
            }
            SDL_UnlockTexture(target);
            if (!fits) return false;
            runs[(*runCount)++] = RowRun{top, bottom};
        }
        first = last + 1;
    }
    return true;
}

void VideoState::DropScaledTexture() {
    if (scaledTexture) SDL_DestroyTexture(scaledTexture);
    if (keptTexture == scaledTexture) keptValid = false;
    scaledTexture = nullptr;
    scaledWidth = 0;
    scaledHeight = 0;
}

void VideoState::ToggleFullscreen() {
    if (!window) return;
    if (covering) {
        Uncover();
        return;
    }
    // SDL_WINDOW_FULLSCREEN is part of both fullscreen kinds.
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full && !VideoWindowSystemFullscreens(window)) {
        CoverDisplay();
        return;
    }
    int rc = SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (rc != 0) OsLogSdlError("fullscreen toggle failed");
}

void VideoState::CoverDisplay() {
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
        OsLogSdlError("fullscreen toggle failed");
        return;
    }
    SDL_GetWindowPosition(window, &windowedX, &windowedY);
    SDL_GetWindowSize(window, &windowedW, &windowedH);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    covering = true;
}

void VideoState::Uncover() {
    covering = false;
    if (!window) return;
    SDL_SetWindowSize(window, windowedW, windowedH);
    SDL_SetWindowPosition(window, windowedX, windowedY);
    SDL_SetWindowBordered(window, SDL_TRUE);
}

const VideoState& VideoGetState() { return State(); }

bool VideoPreferDisplays() {
    auto named = OsEnvString("SDL_VIDEODRIVER");
    if (named && !named->empty()) return false;
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || !std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
            !std::strcmp(name, "evdev"))
            continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    // An empty list leaves SDL nothing to try: "No available video device".
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list.empty() ? "none" : list.c_str());
    return true;
}

int VideoInitGraphicsMgr(int32* screenMaxX, int32* screenMaxY, int32* videoMode, int mode) {
    if (videoMode) *videoMode = mode;
    // The location is fixed so that every build reports this failure alike.
    if (!State().Init()) ReportFatalError("Can't init video.", "linux/video_linux.cpp", 575);
    if (screenMaxX) *screenMaxX = VIDEO_WIDTH - 1;
    if (screenMaxY) *screenMaxY = VIDEO_HEIGHT - 1;
    return mode;
}

void VideoShutdown() { State().Shutdown(); }
void VideoShutdownOnQuit() { State().Shutdown(); }

void VideoSetPalette(const uint8* palette, unsigned first, unsigned last) {
    if (last < first) return;
    VideoState& s = State();
    if (palette) {
        unsigned end = std::min(last, 255u);
        for (unsigned i = first; i <= end; ++i) std::memcpy(&s.palette[i * 3], palette + i * 3, 3);
        s.RebuildColorTable();
    } else {
        s.keptValid = false;
    }
    s.dirty = true;
}

void VideoGetPalette(uint8* palette, unsigned first, unsigned last) {
    if (!palette || last < first) return;
    const VideoState& s = State();
    unsigned end = std::min(last, 255u);
    for (unsigned i = first; i <= end; ++i) std::memcpy(palette + i * 3, &s.palette[i * 3], 3);
}

void VideoBlitToDraw(int /*mode*/, const uint8* source, int x, int y, int width, int height,
                     int sourceStride, int /*page*/) {
    VideoState& s = State();
    if (!s.initialised || !source || !s.DrawPage) return;
    PageClip c;
    if (!ClipToPage(x, y, width, height, c)) return;
    const uint8* from = source + ptrdiff_t(c.skipY) * sourceStride + c.skipX;
    uint8* to = s.DrawPage + ptrdiff_t(c.y) * VIDEO_WIDTH + c.x;
    for (int row = 0; row < c.height; ++row) {
        std::memcpy(to, from, size_t(c.width));
        from += sourceStride;
        to += VIDEO_WIDTH;
    }
    s.dirty = true;
}

void VideoReadFromDraw(int /*mode*/, uint8* destination, int x, int y, int width, int height,
                       int /*page*/) {
    const VideoState& s = State();
    if (!s.initialised || !destination || !s.DrawPage) return;
    PageClip c;
    if (!ClipToPage(x, y, width, height, c)) return;
    const uint8* from = s.DrawPage + ptrdiff_t(c.y) * VIDEO_WIDTH + c.x;
    uint8* to = destination + ptrdiff_t(c.skipY) * width + c.skipX;
    for (int row = 0; row < c.height; ++row) {
        std::memcpy(to, from, size_t(c.width));
        from += VIDEO_WIDTH;
        to += width;
    }
}

void VideoFillDraw(uint8 colour) {
    VideoState& s = State();
    if (s.DrawPage) std::memset(s.DrawPage, colour, VIDEO_PAGE_BYTES);
    s.dirty = true;
}

void VideoCopyFrameToDraw(const uint8* frame, int /*unused*/) {
    VideoState& s = State();
    if (!s.initialised || !frame) return;
    std::memcpy(s.DrawPage, frame, VIDEO_PAGE_BYTES);
    s.dirty = true;
}

void VideoFlipPages() {
    VideoState& s = State();
    s.shownIndex = s.backIndex;
    s.backIndex = uint16(s.backIndex ^ 1);
    s.DrawPage = s.pages[s.backIndex].data();
    s.dirty = true;
    s.Present(s.shownIndex);
}

void VideoClearPages() {
    VideoState& s = State();
    if (!s.initialised) s.Init();  // a failure here leaves the pages to be cleared anyway
    s.pages[0].fill(0);
    s.pages[1].fill(0);
    s.DrawPage = s.pages[0].data();
    s.backIndex = 0;
    s.shownIndex = 0;
    s.dirty = true;
}

void VideoPresentCurrent() {
    VideoState& s = State();
    s.Present(s.shownIndex);
}

void VideoRepaintWindow() {
    VideoState& s = State();
    s.keptValid = false;
    s.dirty = true;
}

void VideoToggleFullscreen() {
    VideoState& s = State();
    s.ToggleFullscreen();
    s.keptValid = false;
    s.dirty = true;
}

void VideoWindowToGame(int wx, int wy, int* outX, int* outY) {
    float lx = float(wx);
    float ly = float(wy);
    const VideoState& s = State();
    // Undo the logical scaling and the letterbox bars.
    if (s.renderer) SDL_RenderWindowToLogical(s.renderer, wx, wy, &lx, &ly);
    // 640 logical columns are 320 game columns; conversion truncates toward zero.
    if (outX) *outX = int(lx * 0.5f);
    if (outY) *outY = int(ly);
}

namespace {
int gFadePacing = -1;
uint64_t gLastFadeStepMs = 0;
bool gFadeStepSeen = false;
}  // namespace

void VideoShowPaletteStep() {
    VideoState& s = State();
    s.Present(s.shownIndex);
    bool paced = gFadePacing == 1;
    if (gFadePacing == -1 && s.initialised) {
        const char* driver = SDL_GetCurrentVideoDriver();
        paced = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    }
    if (!paced) return;
    const uint64_t now = VideoNowMs();
    if (gFadeStepSeen && now >= gLastFadeStepMs && now - gLastFadeStepMs < VIDEO_FADE_STEP_MS)
        OsDelay(uint32(VIDEO_FADE_STEP_MS - (now - gLastFadeStepMs)));
    gLastFadeStepMs = VideoNowMs();
    gFadeStepSeen = true;
}

void VideoSetPresentingForTest(bool on) { gPresentsOff = !on; }

void VideoSetFadePacingForTest(int mode) {
    gFadePacing = mode;
    gFadeStepSeen = false;
}

void VideoEventToGame(uint32 windowId, int x, int y, int* outX, int* outY) {
    const VideoState& s = State();
    // The renderer's event watch converts the events of its own window once
    // a logical size is set; converting them again would scale them twice.
    if (!s.renderer || !s.window || windowId == 0 || windowId != SDL_GetWindowID(s.window)) {
        VideoWindowToGame(x, y, outX, outY);
        return;
    }
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(s.renderer, &lw, &lh);
    if (lw == 0 || lh == 0) {
        VideoWindowToGame(x, y, outX, outY);
        return;
    }
    if (outX) *outX = int(float(x) * 0.5f);
    if (outY) *outY = y;
}

// The page conversions write every pixel of the texture once a frame, inside
// bounds their callers fix and their own tests check. The sanitizers' checks
// on those stores made them most of a battle test's time in the sanitizer
// build, so these loops alone are built without that instrumentation.
#if defined(__clang__)
#define VRH_PIXEL_LOOP __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define VRH_PIXEL_LOOP __attribute__((no_sanitize("address", "undefined")))
#endif

namespace {

// A page row through the table, a pixel at a time.
VRH_PIXEL_LOOP
void ConvertRowPlain(const uint8* src, const uint32* table, uint32* dst) {
    for (int x = 0; x < VIDEO_WIDTH; x += 4) {
        dst[x + 0] = table[src[x + 0]];
        dst[x + 1] = table[src[x + 1]];
        dst[x + 2] = table[src[x + 2]];
        dst[x + 3] = table[src[x + 3]];
    }
}

void ConvertRowsPlain(const uint8* page, const uint32* table, uint8* base, int rows, ptrdiff_t pitchBytes) {
    for (int y = 0; y < rows; ++y)
        ConvertRowPlain(page + y * VIDEO_WIDTH, table, reinterpret_cast<uint32*>(base + y * pitchBytes));
}

#if defined(__x86_64__)
// Sixteen pixels at a time where the processor has 512-bit vectors: the
// table lies in sixteen registers, each pair of them a 32-entry table that
// one permute looks all sixteen indices up in; index bits 5, 6 and 7 pick
// among the eight answers. One pixel a cycle is the plain loop's limit
// (one store each); this is about twice as fast.
__attribute__((target("avx512f"))) VRH_PIXEL_LOOP
void ConvertRowsWide(const uint8* page, const uint32* table, uint8* base, int rows, ptrdiff_t pitchBytes) {
    __m512i t[16];
    for (int i = 0; i < 16; ++i) t[i] = _mm512_loadu_si512(table + 16 * i);
    const __m512i bit5 = _mm512_set1_epi32(32), bit6 = _mm512_set1_epi32(64), bit7 = _mm512_set1_epi32(128);
    for (int y = 0; y < rows; ++y) {
        const uint8* src = page + y * VIDEO_WIDTH;
        uint8* dst = base + y * pitchBytes;
        for (int x = 0; x < VIDEO_WIDTH; x += 16) {
            const __m512i i =
                _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
            const __mmask16 k5 = _mm512_test_epi32_mask(i, bit5);
            const __mmask16 k6 = _mm512_test_epi32_mask(i, bit6);
            const __mmask16 k7 = _mm512_test_epi32_mask(i, bit7);
            // Entries 64 g .. 64 g + 63 for g = 0 .. 3, then the halves.
#define VRH_PICK(g)                                                                       \
    _mm512_mask_mov_epi32(_mm512_permutex2var_epi32(t[4 * (g)], i, t[4 * (g) + 1]), k5, \
                          _mm512_permutex2var_epi32(t[4 * (g) + 2], i, t[4 * (g) + 3]))
            const __m512i low = _mm512_mask_mov_epi32(VRH_PICK(0), k6, VRH_PICK(1));
            const __m512i high = _mm512_mask_mov_epi32(VRH_PICK(2), k6, VRH_PICK(3));
#undef VRH_PICK
            _mm512_storeu_si512(dst + x * 4, _mm512_mask_mov_epi32(low, k7, high));
        }
    }
}
#endif

using ConvertRowsFn = void (*)(const uint8*, const uint32*, uint8*, int, ptrdiff_t);

// The conversion for this processor, chosen once.
ConvertRowsFn ConvertRows() {
#if defined(__x86_64__)
    static const ConvertRowsFn fn = __builtin_cpu_supports("avx512f") ? ConvertRowsWide : ConvertRowsPlain;
    return fn;
#else
    return ConvertRowsPlain;
#endif
}

}  // namespace

void VideoConvertPage(const uint8* page, const uint32* table, void* pixels, int pitchBytes) {
    ConvertRows()(page, table, static_cast<uint8*>(pixels), VIDEO_HEIGHT, pitchBytes);
}

void VideoConvertPageScaled(const uint8* page, const uint32* table, void* pixels, int pitchBytes,
                            int width, int height) {
    if (width <= 0 || height <= 0) return;
    VideoConvertPageScaledRows(page, table, pixels, pitchBytes, width, height, 0, height - 1);
}

void VideoScaledRowsOf(int height, int first, int last, int* top, int* bottom) {
    *top = 0;
    *bottom = -1;
    if (height <= 0 || first > last) return;
    // Output row y shows page row (step / 2 + y x step) >> 16, as below.
    const uint32 stepY = (uint32(VIDEO_HEIGHT) << 16) / uint32(height);
    int y = 0;
    uint32 posY = stepY / 2;
    while (y < height && int(posY >> 16) < first) ++y, posY += stepY;
    *top = y;
    while (y < height && int(posY >> 16) <= last) ++y, posY += stepY;
    *bottom = y - 1;
}

VRH_PIXEL_LOOP
void VideoConvertPageScaledRows(const uint8* page, const uint32* table, void* pixels, int pitchBytes,
                                int width, int height, int top, int bottom) {
    if (width <= 0 || height <= 0 || top < 0 || bottom >= height || top > bottom) return;
    // Output column i shows page column (step / 2 + i x step) >> 16, step being
    // 320 / width in 16.16 fixed point; rows the same way.
    const uint32 stepY = (uint32(VIDEO_HEIGHT) << 16) / uint32(height);
    // The page column of each output column, kept for the width last asked
    // for (a present converts a few runs of rows at one width).
    static std::vector<uint16> column;
    static int columnWidth = 0;
    static bool repeats = false;
    // A width of k whole rows shows each page pixel k times over.
    const int repeat = width % VIDEO_WIDTH == 0 ? width / VIDEO_WIDTH : 0;
    if (columnWidth != width) {
        const uint32 stepX = (uint32(VIDEO_WIDTH) << 16) / uint32(width);
        column.assign(static_cast<size_t>(width), 0);
        repeats = repeat > 0;
        for (int i = 0, pos = int(stepX / 2); i < width; ++i, pos += int(stepX)) {
            column[size_t(i)] = uint16(pos >> 16);
            if (repeat && column[size_t(i)] != i / repeat) repeats = false;
        }
        columnWidth = width;
    }

    auto* base = static_cast<uint8*>(pixels);
    const size_t rowBytes = size_t(width) * 4;
    uint32 colours[VIDEO_WIDTH];
    const ConvertRowsFn convert = ConvertRows();
    int shownRow = -1;
    uint32 posY = stepY / 2 + uint32(top) * stepY;
    for (int y = top; y <= bottom; ++y, posY += stepY) {
        const int pageRow = int(posY >> 16);
        uint8* out = base + ptrdiff_t(y - top) * pitchBytes;
        if (pageRow == shownRow) {
            std::memcpy(out, out - pitchBytes, rowBytes);  // the same page row again
            continue;
        }
        shownRow = pageRow;
        uint32* dst = reinterpret_cast<uint32*>(out);
        convert(page + pageRow * VIDEO_WIDTH, table, reinterpret_cast<uint8*>(colours), 1, 0);
        if (repeats && repeat == 1) {
            std::memcpy(dst, colours, sizeof colours);
        } else if (repeats && repeat == 3) {
            for (int x = 0; x < VIDEO_WIDTH; ++x, dst += 3) dst[0] = dst[1] = dst[2] = colours[x];
        } else if (repeats && repeat == 2) {
            for (int x = 0; x < VIDEO_WIDTH; ++x, dst += 2) dst[0] = dst[1] = colours[x];
        } else if (repeats) {
            for (int x = 0; x < VIDEO_WIDTH; ++x, dst += repeat) std::fill_n(dst, repeat, colours[x]);
        } else {
            for (int i = 0; i < width; ++i) dst[i] = colours[column[size_t(i)]];
        }
    }
}

void VideoResetScreenshotForTest() {
    VideoState& s = State();
    s.shotSettingsRead = false;
    s.shotArmed = false;
    s.shotWritten = false;
    s.shotFailureReported = false;
    s.shotTargetCount = 120;
    s.shotTargetDelayMs = 0;
    s.presentCount = 0;
    s.shotStartMs = 0;
    s.shotPath.clear();
}
