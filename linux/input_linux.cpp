#include "input_linux.hpp"

#include <SDL.h>

#include <array>
#include <cstdlib>

#include "audio_linux.hpp"
#include "video_linux.hpp"

namespace {

// The modifier state of the key event being handled, or -1 between them. By
// the time the pump takes an event from SDL's queue, SDL's own state has
// taken in every event that came with it: a Shift released right after a
// letter would already be up when the letter's event is stamped. The event
// carries the state of its own moment, as the keyboard interrupt saw it.
int gEventMods = -1;

// Set-1 make codes by SDL scancode.
constexpr std::array<uint8, INPUT_SCANCODES> BuildKeyTable() {
    std::array<uint8, INPUT_SCANCODES> t{};
    // Letters, by their place on the keyboard.
    constexpr uint8 letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    };
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = letters[i];
    // 1..9 then 0: 0x02..0x0B, in the order SDL numbers them.
    for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_1 + i] = uint8(0x02 + i);

    t[SDL_SCANCODE_ESCAPE] = 0x01;
    t[SDL_SCANCODE_MINUS] = 0x0C;
    t[SDL_SCANCODE_EQUALS] = 0x0D;
    t[SDL_SCANCODE_BACKSPACE] = 0x0E;
    t[SDL_SCANCODE_TAB] = 0x0F;
    t[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
    t[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
    t[SDL_SCANCODE_RETURN] = 0x1C;
    t[SDL_SCANCODE_SEMICOLON] = 0x27;
    t[SDL_SCANCODE_APOSTROPHE] = 0x28;
    t[SDL_SCANCODE_GRAVE] = 0x29;
    t[SDL_SCANCODE_BACKSLASH] = 0x2B;
    t[SDL_SCANCODE_COMMA] = 0x33;
    t[SDL_SCANCODE_PERIOD] = 0x34;
    t[SDL_SCANCODE_SLASH] = 0x35;
    t[SDL_SCANCODE_SPACE] = 0x39;
    t[SDL_SCANCODE_CAPSLOCK] = 0x3A;

    for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_F1 + i] = uint8(0x3B + i);
    t[SDL_SCANCODE_F11] = 0x57;
    t[SDL_SCANCODE_F12] = 0x58;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = 0x45;
    t[SDL_SCANCODE_SCROLLLOCK] = 0x46;

    t[SDL_SCANCODE_KP_7] = 0x47;
    t[SDL_SCANCODE_KP_8] = 0x48;
    t[SDL_SCANCODE_KP_9] = 0x49;
    t[SDL_SCANCODE_KP_MINUS] = 0x4A;
    t[SDL_SCANCODE_KP_4] = 0x4B;
    t[SDL_SCANCODE_KP_5] = 0x4C;
    t[SDL_SCANCODE_KP_6] = 0x4D;
    t[SDL_SCANCODE_KP_PLUS] = 0x4E;
    t[SDL_SCANCODE_KP_1] = 0x4F;
    t[SDL_SCANCODE_KP_2] = 0x50;
    t[SDL_SCANCODE_KP_3] = 0x51;
    t[SDL_SCANCODE_KP_0] = 0x52;
    t[SDL_SCANCODE_KP_PERIOD] = 0x53;
    t[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
    t[SDL_SCANCODE_KP_ENTER] = 0x1C;

    // The grey keys share the keypad's codes.
    t[SDL_SCANCODE_HOME] = 0x47;
    t[SDL_SCANCODE_UP] = 0x48;
    t[SDL_SCANCODE_PAGEUP] = 0x49;
    t[SDL_SCANCODE_LEFT] = 0x4B;
    t[SDL_SCANCODE_RIGHT] = 0x4D;
    t[SDL_SCANCODE_END] = 0x4F;
    t[SDL_SCANCODE_DOWN] = 0x50;
    t[SDL_SCANCODE_PAGEDOWN] = 0x51;
    t[SDL_SCANCODE_INSERT] = 0x52;
    t[SDL_SCANCODE_DELETE] = 0x53;

    t[SDL_SCANCODE_LCTRL] = 0x1D;
    t[SDL_SCANCODE_RCTRL] = 0x1D;
    t[SDL_SCANCODE_LSHIFT] = 0x2A;
    t[SDL_SCANCODE_RSHIFT] = 0x36;
    t[SDL_SCANCODE_LALT] = 0x38;
    t[SDL_SCANCODE_RALT] = 0x38;
    return t;
}

InputState gState;
InputTarget* gTestTarget = nullptr;
alignas(8) uint8 gStateBlock[32] = {};

InputTarget& Target() { return gTestTarget ? *gTestTarget : InputEngineTarget(); }

bool IsEnterKey(SDL_Scancode sc) { return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER; }

void ReleaseHeldButtons(InputTarget& target) {
    if (gState.heldLeft) target.MousePushButtons(MOUSE_LEFT_UP);
    gState.heldLeft = false;
    if (gState.heldMiddle) target.MousePushButtons(MOUSE_MIDDLE_UP);
    gState.heldMiddle = false;
    if (gState.heldRight) target.MousePushButtons(MOUSE_RIGHT_UP);
    gState.heldRight = false;
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
    InputTarget& target = Target();
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
        OsQuit();
    case SDL_WINDOWEVENT_FOCUS_LOST:
        gState.focused = false;
        gState.shiftFlags = 0;
        gState.swallow = false;
        if (target.HasEventMgr()) target.ClearKeysDown();
        ReleaseHeldButtons(target);
        gState.lastX = gState.lastY = -1;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        gState.focused = true;
        gState.lastX = gState.lastY = -1;
        InputUpdateShiftFlags();
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        VideoRepaintWindow();  // what the window showed may be gone
        break;
    default:
        break;
    }
}

void HandleKey(const SDL_KeyboardEvent& k, bool down) {
    const SDL_Scancode sc = k.keysym.scancode;
    if (down) {
        if (k.repeat) return;
        if (IsEnterKey(sc) && (k.keysym.mod & KMOD_ALT)) {
            gState.swallow = true;
            VideoToggleFullscreen();
            return;
        }
    } else if (IsEnterKey(sc) && gState.swallow) {
        gState.swallow = false;
        return;
    }
    const uint8 code = InputPcKeyFor(int(sc));
    if (code == 0) return;
    InputTarget& target = Target();
    if (!target.HasEventMgr()) return;
    // The event manager stamps the key with the shift flags it asks for
    // while it is posted: those of the key's own moment.
    gEventMods = int(k.keysym.mod);
    InputUpdateShiftFlags();
    if (code < 0x80) target.SetKeyDown(code, down);
    target.PostKey(down ? INPUT_EV_KEY_DOWN : INPUT_EV_KEY_UP, code);
    gEventMods = -1;
}

void HandleMotion(const SDL_MouseMotionEvent& m) {
    InputTarget& target = Target();
    if (!target.HasMouse()) return;
    int gx = 0, gy = 0;
    VideoEventToGame(m.windowID, m.x, m.y, &gx, &gy);
    if (gState.lastX == -1 && gState.lastY == -1) {
        gState.lastX = gx;
        gState.lastY = gy;
        target.MouseSetPos(gx, gy);
        return;
    }
    // The game moves its cursor on its own (a room centres it, a box holds
    // it inside its limits): motion is measured from where the cursor really
    // stands, so the arrow comes back under the pointer at the next move
    // instead of keeping an offset that leaves part of the screen out of reach.
    int cx = 0, cy = 0;
    if (target.MouseGetPos(&cx, &cy)) {
        gState.lastX = cx;
        gState.lastY = cy;
    }
    const int dx = gx - gState.lastX;
    const int dy = gy - gState.lastY;
    gState.lastX = gx;
    gState.lastY = gy;
    // The mouse counts horizontal motion in half game pixels.
    if (dx != 0 || dy != 0) target.MousePushMotion(dx * 2, dy);
}

void HandleButton(const SDL_MouseButtonEvent& b, bool down) {
    InputTarget& target = Target();
    switch (b.button) {
    case SDL_BUTTON_LEFT:
        gState.heldLeft = down;
        target.MousePushButtons(down ? MOUSE_LEFT_DOWN : MOUSE_LEFT_UP);
        break;
    case SDL_BUTTON_MIDDLE:
        gState.heldMiddle = down;
        target.MousePushButtons(down ? MOUSE_MIDDLE_DOWN : MOUSE_MIDDLE_UP);
        break;
    case SDL_BUTTON_RIGHT:
        gState.heldRight = down;
        target.MousePushButtons(down ? MOUSE_RIGHT_DOWN : MOUSE_RIGHT_UP);
        break;
    default:
        break;
    }
}

}  // namespace

const std::array<uint8, INPUT_SCANCODES> ScancodeToPcKey = BuildKeyTable();

uint8 InputPcKeyFor(int sdlScancode) {
    if (sdlScancode < 0 || sdlScancode >= INPUT_SCANCODES) return 0;
    return ScancodeToPcKey[sdlScancode];
}

uint16 InputShiftFlagsFromMods(int mods) {
    uint16 f = 0;
    if (mods & KMOD_LSHIFT) f |= SHIFT_LEFT_SHIFT;
    if (mods & KMOD_RSHIFT) f |= SHIFT_RIGHT_SHIFT;
    if (mods & KMOD_CTRL) f |= SHIFT_CTRL;
    if (mods & KMOD_ALT) f |= SHIFT_ALT;
    if (mods & KMOD_CAPS) f |= SHIFT_CAPS_LOCK;
    if (mods & KMOD_NUM) f |= SHIFT_NUM_LOCK;
    return f;
}

const InputState& InputCurrentState() { return gState; }

void InputUpdateShiftFlags() {
    const int mods = gEventMods >= 0 ? gEventMods : int(SDL_GetModState());
    gState.shiftFlags = gState.focused ? InputShiftFlagsFromMods(mods) : 0;
}

uint16 InputGetShiftFlags() {
    InputUpdateShiftFlags();
    return gState.shiftFlags;
}

void InputReset() { gState = InputState{}; }

void InputPumpEvents() {
    InputUpdateShiftFlags();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            OsQuit();
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
            HandleKey(e.key, true);
            break;
        case SDL_KEYUP:
            HandleKey(e.key, false);
            break;
        case SDL_MOUSEMOTION:
            HandleMotion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            HandleButton(e.button, true);
            break;
        case SDL_MOUSEBUTTONUP:
            HandleButton(e.button, false);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            VideoRepaintWindow();  // the textures' contents are lost
            break;
        default:
            break;
        }
    }
}

void InputPumpAndPresent() {
    InputPumpEvents();
    VideoPresentCurrent();
}

int InputKeyToAscii(int a, int scanCode, int c, int shiftFlags, int e, int f) {
    InputTarget& target = Target();
    if (!target.HasEventMgr()) return 0;
    return target.ScanToAscii(a, scanCode, c, shiftFlags, e, f);
}

void* InputGetState() { return gStateBlock; }

void InputHookStub() {}

void InputSetTargetForTest(InputTarget* target) { gTestTarget = target; }

void OsQuit() {
    AudioStopAll();
    VideoShutdownOnQuit();
    SDL_Quit();
    std::exit(0);
}
