// Platform layer: the screen. One window with a renderer and a streaming
// texture; two 320 x 400 pages of 8-bit colour indices, one of which receives
// all drawing; the 256-entry palette; rectangle copies into and out of the
// drawing page; presenting the shown page through the palette; the optional
// PPM screenshot; fullscreen and the window-to-game mapping of the mouse.
//
// SDL is not included here: the engine calls these functions without seeing it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "TYPES.HPP"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

constexpr int VIDEO_WIDTH = 320;
constexpr int VIDEO_HEIGHT = 400;
constexpr int VIDEO_PAGE_BYTES = VIDEO_WIDTH * VIDEO_HEIGHT;  // 128 000
constexpr int VIDEO_LOGICAL_WIDTH = 640;                      // rows are shown twice as wide
constexpr int VIDEO_LOGICAL_HEIGHT = 400;
constexpr int VIDEO_PALETTE_BYTES = 768;

// One screen page: 320 bytes a row, 400 rows, nothing between rows.
using ScreenPage = std::array<uint8, VIDEO_PAGE_BYTES>;

// The process's one screen. Built on first use, released at exit.
struct VideoState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // On the software renderer the page is scaled to the picture's size in
    // the window while it is converted, into this texture of that size, so
    // the renderer only copies it (its own scaled copy costs several times
    // more). Made at the first such present and again when the size changes
    // (the size it was last asked for is kept, made or not); other renderers,
    // and this one when the texture cannot be had, take the page texture.
    SDL_Texture* scaledTexture = nullptr;
    int scaledWidth = 0;
    int scaledHeight = 0;
    bool initialised = false;
    // Full screen where no window manager makes a window so: the window
    // itself, without its frame, moved and sized over its display; the
    // windowed place and size it had are kept to go back to.
    bool covering = false;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;
    bool dirty = true;           // changed since the last present
    uint64_t lastPresentMs = 0;  // milliseconds of the video clock

    // The picture the window shows, as the last present that reached it left
    // it: the page's bytes and the colours it was converted with, the texture
    // that holds it converted, the picture's size and the renderer's output
    // size. A present of the same bytes and colours at the same sizes leaves
    // the window alone; one where some rows differ converts those rows only.
    // False: nothing is known of the window's picture (at start, after a
    // window event that may have lost it, after a texture went), and the next
    // present converts and shows all of it.
    bool keptValid = false;
    SDL_Texture* keptTexture = nullptr;
    int keptWidth = 0, keptHeight = 0;
    int keptOutputWidth = 0, keptOutputHeight = 0;
    ScreenPage keptPage{};
    std::array<uint32, 256> keptColours{};

    // Screenshot settings, read once at the first present.
    bool shotSettingsRead = false;
    bool shotArmed = false;
    bool shotWritten = false;
    bool shotFailureReported = false;
    uint32 shotTargetCount = 120;
    uint32 shotTargetDelayMs = 0;
    uint64_t presentCount = 0;
    uint64_t shotStartMs = 0;
    std::string shotPath;

    // Screen palette (red, green, blue per entry) and its ARGB8888 colours.
    std::array<uint8, VIDEO_PALETTE_BYTES> palette{};
    std::array<uint32, 256> VideoColorTable{};

    ScreenPage pages[2]{};
    uint8* DrawPage = nullptr;  // page that receives all drawing
    uint16 backIndex = 0;       // index of the DrawPage
    uint16 shownIndex = 0;      // page that Present shows

    std::vector<uint32> fallback;  // conversion buffer when the texture cannot be locked

    VideoState();
    ~VideoState();
    VideoState(const VideoState&) = delete;
    VideoState& operator=(const VideoState&) = delete;

    bool Init();
    // Makes the window for VRH_SCALE `scale`, fitted to the display; false
    // when SDL could not make one.
    bool OpenWindow(int scale);
    void Shutdown();
    void Present(int index);
    void ToggleFullscreen();
    void CoverDisplay();
    void Uncover();
    // The scaled texture of width x height, made or made again where the
    // renderer is the software one and the size changed; null when this
    // renderer takes the page texture or the scaled one cannot be had.
    SDL_Texture* ScaledTexture(int width, int height);
    // Converts the page rows marked in `rows` (all of them when null) into
    // the scaled texture of width x height, or into the page texture when
    // `scaled` is false; false when a lock failed. The texture rows written
    // go to runs (at most VIDEO_HEIGHT of them, *runCount).
    struct RowRun {
        int top, bottom;
    };
    bool ConvertInto(bool scaled, const uint8* page, const bool* rows, int width, int height, RowRun* runs,
                     int* runCount);
    void DropScaledTexture();
    void SetGreyRamp();
    void RebuildColorTable();
};

// The window's size for VRH_SCALE `scale` (0: the default 960 x 600, else
// 640 x 400 times it) in an area of the display of areaW x areaH pixels
// (either 0 or less: not known, the asked size is taken). A window that does
// not fit takes the largest whole scale that does; where not even 640 x 400
// fits, the largest 640 by 400 shape that does, never below 320 x 200.
struct VideoWindowSize {
    int width = 0, height = 0;
    int scale = 0;        // the scale opened at; 0 for 960 x 600 and for a shape below scale 1
    bool shrunk = false;  // smaller than asked
};
VideoWindowSize VideoChooseWindowSize(int scale, int areaW, int areaH);

// Test seam: the usable area of the display the window opens on, in place of
// what the video driver reports (a width of 0 or less: what it reports).
void VideoSetDisplayAreaForTest(int width, int height);

// The screen, for inspection (tests, tools). Engine code uses the functions below.
const VideoState& VideoGetState();

// Unless SDL_VIDEODRIVER names the video driver (a headless one on purpose,
// as the tests do), SDL is given only the drivers that show a window, so that
// a machine without a usable display fails to start video, with SDL's reason,
// instead of running in its invisible offscreen driver. Called before every
// start of SDL's video; true when it narrowed the choice.
bool VideoPreferDisplays();

// Starts video for the graphics manager and fills in its screen fields: the
// mode passed in, and the screen limits 319 and 399 (any pointer may be null).
// A video that cannot start is the fatal error "Can't init video.".
// Returns the mode.
int VideoInitGraphicsMgr(int32* screenMaxX, int32* screenMaxY, int32* videoMode, int mode);
void VideoShutdown();
void VideoShutdownOnQuit();

// Sets palette entries first..last from palette (three bytes an entry, the
// table indexed from entry 0). A null palette keeps the colours and has the
// next present show the whole picture again, as after a change of all of them.
void VideoSetPalette(const uint8* palette, unsigned first, unsigned last);
void VideoGetPalette(uint8* palette, unsigned first, unsigned last);

// Rectangle copies into and out of the DrawPage, clipped to the page. The
// first argument (the graphics manager's mode) and the last are not looked at.
void VideoBlitToDraw(int mode, const uint8* source, int x, int y, int width, int height,
                     int sourceStride, int page);
void VideoReadFromDraw(int mode, uint8* destination, int x, int y, int width, int height,
                       int page);

void VideoFillDraw(uint8 colour);
void VideoCopyFrameToDraw(const uint8* frame, int unused = 0);
void VideoFlipPages();
void VideoClearPages();
void VideoPresentCurrent();
// The window may have lost its picture (uncovered, resized, shown again, its
// renderer reset): the next present converts and shows all of it, changed
// or not, without waiting.
void VideoRepaintWindow();
void VideoToggleFullscreen();
// Whether the window system makes a window full screen when SDL asks it to.
// On X that is a window manager's part; without one the window would keep
// its size while SDL draws for the whole display. True where it cannot tell.
bool VideoWindowSystemFullscreens(SDL_Window* window);
// The sizes of the frame a window manager put round the window, in pixels;
// false (all 0) when there is none or it is not known.
bool VideoWindowFrame(SDL_Window* window, int* top, int* left, int* bottom, int* right);
void VideoWindowToGame(int wx, int wy, int* outX, int* outY);
// The game pixel of a mouse event's position. SDL has already moved the
// position of an event of the game's own window into the renderer's logical
// 640 x 400 (undoing the scaling and the letterbox bars), so only the halving
// of columns is left for it; any other position is a window pixel and goes
// through VideoWindowToGame. Points in the bars lie outside 0..319, 0..399.
void VideoEventToGame(uint32 windowId, int x, int y, int* outX, int* outY);

// One palette of a fade: the screen is presented with it now, and steps are
// paced to one every VIDEO_FADE_STEP_MS of the video clock, so that a fade of
// 64 steps is seen as a fade (about half a second) and not as a jump. Under a
// headless driver (dummy, offscreen) nothing is seen and nothing waits.
constexpr uint32 VIDEO_FADE_STEP_MS = 8;
void VideoShowPaletteStep();
// Test seam: -1 paces as above, 0 never, 1 always (also headless).
void VideoSetFadePacingForTest(int mode);
// Test seam for fuzz targets, whose window nobody sees: with false nothing
// is presented (no page is converted for the window, no screenshot is
// taken); the pages and the palette are kept as ever.
void VideoSetPresentingForTest(bool on);

// Converts one page through a colour table into 32-bit pixels, 320 a row,
// rows pitchBytes apart.
void VideoConvertPage(const uint8* page, const uint32* table, void* pixels, int pitchBytes);
// The same, scaled to width x height pixels (both above 0) with the nearest
// page pixel, picked as the renderer's own nearest scaling picks it.
void VideoConvertPageScaled(const uint8* page, const uint32* table, void* pixels, int pitchBytes,
                            int width, int height);
// Only rows top..bottom of that scaled picture, pixels being where row top
// goes (0 <= top <= bottom < height).
void VideoConvertPageScaledRows(const uint8* page, const uint32* table, void* pixels, int pitchBytes,
                                int width, int height, int top, int bottom);
// The rows of a scaled picture of height rows that show page rows
// first..last: *top..*bottom, none when *top > *bottom.
void VideoScaledRowsOf(int height, int first, int last, int* top, int* bottom);

// Test seam: forgets the screenshot settings and counters so that the next
// present reads them again. Not reachable from any player setting.
void VideoResetScreenshotForTest();
