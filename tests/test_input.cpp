// Input translation: synthetic SDL events pushed into SDL's queue under the
// dummy video driver, pumped, and what reaches the engine recorded by a test
// target in place of the event manager and the mouse.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "input_linux.hpp"
#include "key_event.hpp"
#include "video_linux.hpp"

namespace {

// Everything the pump tells the engine, as text lines in order.
class Recorder final : public InputTarget {
public:
    bool eventMgr = true;
    bool mouse = true;
    std::vector<std::string> log;
    uint8 keyDown[128] = {};

    bool HasEventMgr() override { return eventMgr; }
    // The shift flags each key is stamped with: the event manager asks for
    // them while the key is posted.
    std::vector<uint16> stamps;
    void PostKey(uint16 evType, uint8 code) override {
        log.push_back((evType == INPUT_EV_KEY_DOWN ? "down " : "up ") + Hex(code));
        stamps.push_back(InputGetShiftFlags());
    }
    void SetKeyDown(uint8 code, bool down) override { keyDown[code] = down ? 1 : 0; }
    void ClearKeysDown() override {
        for (int i = 1; i < 128; ++i) keyDown[i] = 0;
        log.push_back("clear keys");
    }
    int ScanToAscii(int, int scanCode, int, int shiftFlags, int, int) override {
        return scanCode * 1000 + shiftFlags;
    }
    bool HasMouse() override { return mouse; }
    void MouseSetPos(int x, int y) override {
        log.push_back("pos " + std::to_string(x) + "," + std::to_string(y));
    }
    // Where the game says its cursor stands (unknown unless a test sets it).
    bool knowsPos = false;
    int posX = 0, posY = 0;
    bool MouseGetPos(int* x, int* y) override {
        if (!knowsPos) return false;
        *x = posX;
        *y = posY;
        return true;
    }
    void MousePushMotion(int dx, int dy) override {
        log.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void MousePushButtons(uint32 bits) override { log.push_back("buttons " + Hex(bits)); }

    static std::string Hex(uint32 v) {
        char b[16];
        std::snprintf(b, sizeof b, "%02X", v);
        return b;
    }
};

void PushKey(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e = vrhtest::KeyEvent(sc, down, repeat);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushWindow(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushButton(uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 300;  // never used: motion keeps the position
    e.button.y = 300;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("VRH_SCALE", "1", 1);  // a 640 x 400 window: 2 window columns per game column
        int32 maxX, maxY, mode;
        VideoInitGraphicsMgr(&maxX, &maxY, &mode, 0x13);
        ASSERT_TRUE(VideoGetState().initialised);
        SDL_SetModState(KMOD_NONE);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        InputReset();
        InputSetTargetForTest(&rec_);
    }
    void TearDown() override {
        InputSetTargetForTest(nullptr);
        SDL_SetModState(KMOD_NONE);
        VideoShutdown();
        unsetenv("VRH_SCALE");
    }
    std::vector<std::string> Pump() {
        InputPumpEvents();
        return std::exchange(rec_.log, {});
    }
    Recorder rec_;
};

using Lines = std::vector<std::string>;

// Every mapped key with its set-1 code, and keys that must give nothing.
const std::pair<SDL_Scancode, uint8> kKeys[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0x38},
};

const SDL_Scancode kIgnored[] = {
    SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE,      SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_LGUI,        SDL_SCANCODE_RGUI,       SDL_SCANCODE_APPLICATION,
    SDL_SCANCODE_NONUSHASH,   SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_F13,
    SDL_SCANCODE_F24,         SDL_SCANCODE_AUDIONEXT,  SDL_SCANCODE_VOLUMEUP,
};

TEST(InputTable, MapsExactlyTheUsKeysAndNothingElse) {
    int mapped = 0;
    for (int sc = 0; sc < INPUT_SCANCODES; ++sc) mapped += ScancodeToPcKey[size_t(sc)] != 0;
    EXPECT_EQ(mapped, 98);
    EXPECT_EQ(std::size(kKeys), 98u);
    for (const auto& [sc, code] : kKeys) EXPECT_EQ(InputPcKeyFor(sc), code) << SDL_GetScancodeName(sc);
    for (SDL_Scancode sc : kIgnored) EXPECT_EQ(InputPcKeyFor(sc), 0) << SDL_GetScancodeName(sc);
    EXPECT_EQ(InputPcKeyFor(-1), 0);
    EXPECT_EQ(InputPcKeyFor(512), 0);
    EXPECT_EQ(InputPcKeyFor(100000), 0);
}

TEST_F(InputTest, EveryKeyPostsItsCodeDownThenUpAndKeepsTheKeyDownTable) {
    for (const auto& [sc, code] : kKeys) {
        PushKey(sc, true);
        EXPECT_EQ(Pump(), Lines{"down " + Recorder::Hex(code)}) << SDL_GetScancodeName(sc);
        EXPECT_EQ(rec_.keyDown[code], 1) << SDL_GetScancodeName(sc);
        PushKey(sc, false);
        EXPECT_EQ(Pump(), Lines{"up " + Recorder::Hex(code)}) << SDL_GetScancodeName(sc);
        EXPECT_EQ(rec_.keyDown[code], 0) << SDL_GetScancodeName(sc);
    }
    for (SDL_Scancode sc : kIgnored) {
        PushKey(sc, true);
        PushKey(sc, false);
        EXPECT_EQ(Pump(), Lines{}) << SDL_GetScancodeName(sc);
    }
}

TEST_F(InputTest, HeldKeyRepeatsAreDropped) {
    PushKey(SDL_SCANCODE_W, true);
    for (int i = 0; i < 5; ++i) PushKey(SDL_SCANCODE_W, true, true);
    PushKey(SDL_SCANCODE_W, false);
    EXPECT_EQ(Pump(), (Lines{"down 11", "up 11"}));
}

TEST_F(InputTest, AltEnterSwitchesFullscreenAndPostsNoKeyEvent) {
    SDL_Window* win = VideoGetState().window;
    ASSERT_FALSE(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN);

    // Alt itself is a key like any other; Return and keypad Enter under it are not.
    PushKey(SDL_SCANCODE_LALT, true);
    EXPECT_EQ(Pump(), Lines{"down 38"});
    for (SDL_Scancode enter : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
        const bool wasFull = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN;
        SDL_SetModState(KMOD_LALT);
        PushKey(enter, true);
        EXPECT_EQ(Pump(), Lines{});
        EXPECT_TRUE(InputCurrentState().swallow);
        EXPECT_NE(bool(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN), wasFull);
        // The release comes after Alt is let go: still swallowed, once.
        SDL_SetModState(KMOD_NONE);
        PushKey(enter, false);
        EXPECT_EQ(Pump(), Lines{});
        EXPECT_FALSE(InputCurrentState().swallow);
        SDL_SetModState(KMOD_LALT);
    }
    EXPECT_FALSE(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN);  // switched twice
    SDL_SetModState(KMOD_NONE);
    PushKey(SDL_SCANCODE_LALT, false);
    // With the swallow used up, Return is an ordinary key again.
    PushKey(SDL_SCANCODE_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(Pump(), (Lines{"up 38", "down 1C", "up 1C"}));
}

TEST_F(InputTest, ShiftFlagsFollowTheModifiersInTheBiosLayout) {
    const std::pair<int, uint16> cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, 0x02},
        {KMOD_RSHIFT, 0x01},
        {KMOD_LSHIFT | KMOD_RSHIFT, 0x03},
        {KMOD_LCTRL, 0x04},
        {KMOD_RCTRL, 0x04},
        {KMOD_LALT, 0x08},
        {KMOD_RALT, 0x08},
        {KMOD_CAPS, 0x40},
        {KMOD_NUM, 0x20},
        {KMOD_LGUI | KMOD_MODE, 0},
        {KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_CAPS | KMOD_NUM, 0x6E},
    };
    for (const auto& [mods, flags] : cases) {
        SDL_SetModState(SDL_Keymod(mods));
        EXPECT_EQ(InputGetShiftFlags(), flags) << "mods " << mods;
        EXPECT_EQ(InputShiftFlagsFromMods(mods), flags) << "mods " << mods;
    }
}

// Keys typed faster than the passes come in one pump, and by then SDL's own
// state has taken in all of them: a capital's Shift would already be up.
// Each key is stamped with the modifiers of its own moment instead.
TEST_F(InputTest, EachKeyOfOnePumpCarriesTheShiftFlagsOfItsOwnMoment) {
    PushKey(SDL_SCANCODE_A, true);  // before Shift: a small letter
    PushKey(SDL_SCANCODE_A, false);
    SDL_SetModState(KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, false);
    SDL_SetModState(KMOD_NONE);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    SDL_SetModState(KMOD_LALT);
    PushKey(SDL_SCANCODE_SLASH, true);
    // Shift and Alt are both up again when the pump runs.
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(Pump(), (Lines{"down 1E", "up 1E", "down 2A", "down 1E", "up 1E", "up 2A", "down 35"}));
    EXPECT_EQ(rec_.stamps, (std::vector<uint16>{0, 0, 0x02, 0x02, 0x02, 0, 0x08}));
    // Between keys the flags are those of now.
    EXPECT_EQ(InputGetShiftFlags(), 0);
    SDL_SetModState(KMOD_RSHIFT);
    EXPECT_EQ(InputGetShiftFlags(), 0x01);
}

TEST_F(InputTest, FocusLossReleasesButtonsClearsKeysAndFlagsUntilFocusReturns) {
    PushMotion(100, 100);
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_RIGHT, true);
    PushButton(SDL_BUTTON_RIGHT, false);
    PushKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Pump(), (Lines{"pos 50,100", "buttons 02", "buttons 08", "buttons 10", "down 1E"}));
    ASSERT_EQ(rec_.keyDown[0x1E], 1);

    SDL_SetModState(KMOD_LSHIFT);
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    // Only the button still held is let go; no key-up event is posted.
    EXPECT_EQ(Pump(), (Lines{"clear keys", "buttons 04"}));
    EXPECT_EQ(rec_.keyDown[0x1E], 0);
    EXPECT_EQ(InputGetShiftFlags(), 0);
    EXPECT_FALSE(InputCurrentState().heldLeft);

    // A second loss has nothing left to release.
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(Pump(), Lines{"clear keys"});

    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(Pump(), Lines{});
    EXPECT_EQ(InputGetShiftFlags(), 0x02);
    // After the focus change the next motion places the cursor absolutely.
    PushMotion(40, 60);
    EXPECT_EQ(Pump(), Lines{"pos 20,60"});
}

TEST_F(InputTest, FocusLossDropsThePendingSwallow) {
    SDL_SetModState(KMOD_RALT);
    PushKey(SDL_SCANCODE_RETURN, true);
    EXPECT_EQ(Pump(), Lines{});
    VideoToggleFullscreen();  // undo the switch
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    SDL_SetModState(KMOD_NONE);
    PushKey(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(Pump(), (Lines{"clear keys", "up 1C"}));
}

TEST_F(InputTest, MotionIsAbsoluteFirstThenRelativeInHalfGamePixels) {
    PushMotion(200, 150);  // game (100, 150)
    PushMotion(202, 150);  // 2 window pixels right: 1 game pixel, pushed as 2
    PushMotion(203, 150);  // within the same game column: nothing
    PushMotion(190, 160);  // game (95, 160)
    PushMotion(190, 160);
    EXPECT_EQ(Pump(), (Lines{"pos 100,150", "move 2,0", "move -12,10"}));
    EXPECT_EQ(InputCurrentState().lastX, 95);
    EXPECT_EQ(InputCurrentState().lastY, 160);
}

TEST_F(InputTest, MotionIsMeasuredFromWhereTheGameMovedItsCursor) {
    PushMotion(200, 150);  // game (100, 150)
    EXPECT_EQ(Pump(), Lines{"pos 100,150"});
    // A room centres the cursor: the next move brings it back under the
    // pointer instead of keeping the offset for good.
    rec_.knowsPos = true;
    rec_.posX = 160;
    rec_.posY = 200;
    PushMotion(202, 150);  // game (101, 150)
    EXPECT_EQ(Pump(), Lines{"move -118,-50"});
    // A cursor held at the edge of a box: motion beyond it is measured from
    // the edge, so coming back inside follows the pointer at once.
    rec_.posX = 120;
    rec_.posY = 150;
    PushMotion(230, 150);  // game (115, 150)
    EXPECT_EQ(Pump(), Lines{"move -10,0"});
    EXPECT_EQ(InputCurrentState().lastX, 115);
}

TEST_F(InputTest, ButtonsBecomeTheMouseDriverBits) {
    const std::pair<uint8, Lines> cases[] = {
        {SDL_BUTTON_LEFT, {"buttons 02", "buttons 04"}},
        {SDL_BUTTON_MIDDLE, {"buttons 20", "buttons 40"}},
        {SDL_BUTTON_RIGHT, {"buttons 08", "buttons 10"}},
        {SDL_BUTTON_X1, {}},
        {SDL_BUTTON_X2, {}},
    };
    for (const auto& [button, want] : cases) {
        PushButton(button, true);
        PushButton(button, false);
        EXPECT_EQ(Pump(), want) << "button " << int(button);
    }
}

TEST_F(InputTest, WithoutEventManagerOrMouseOnlyButtonBitsGetThrough) {
    rec_.eventMgr = false;
    rec_.mouse = false;
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, false);
    PushMotion(10, 10);
    PushButton(SDL_BUTTON_LEFT, true);
    EXPECT_EQ(Pump(), Lines{"buttons 02"});
    EXPECT_EQ(rec_.keyDown[0x1E], 0);
    EXPECT_EQ(InputKeyToAscii(0, 16, 0, 2, 0, 0), 0);
    // The motion dropped while no mouse existed leaves no last position.
    rec_.mouse = true;
    PushMotion(10, 10);
    EXPECT_EQ(Pump(), Lines{"pos 5,10"});
}

TEST_F(InputTest, KeyToAsciiPassesTheValuesOnAndTheStateBlockStaysZero) {
    EXPECT_EQ(InputKeyToAscii(7, 16, 9, 2, 5, 6), 16002);
    const uint8* block = static_cast<const uint8*>(InputGetState());
    ASSERT_EQ(block, InputGetState());
    PushKey(SDL_SCANCODE_A, true);
    PushMotion(10, 10);
    Pump();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0);
}

TEST_F(InputTest, ResetForgetsFocusFlagsPositionButtonsAndSwallow) {
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    PushMotion(10, 10);
    PushButton(SDL_BUTTON_RIGHT, true);
    SDL_SetModState(KMOD_ALT);
    PushKey(SDL_SCANCODE_RETURN, true);
    Pump();
    VideoToggleFullscreen();  // undo the switch
    InputReset();
    const InputState& s = InputCurrentState();
    EXPECT_TRUE(s.focused);
    EXPECT_EQ(s.shiftFlags, 0);
    EXPECT_EQ(s.lastX, -1);
    EXPECT_EQ(s.lastY, -1);
    EXPECT_FALSE(s.heldLeft || s.heldMiddle || s.heldRight);
    EXPECT_FALSE(s.swallow);
}

TEST_F(InputTest, QuitRequestAndWindowCloseExitWithCodeZero) {
    EXPECT_EXIT(
        {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            InputPumpEvents();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            PushWindow(SDL_WINDOWEVENT_CLOSE);
            InputPumpAndPresent();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
