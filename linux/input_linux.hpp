// Platform layer: input translation.
//
// The engine expects a PC keyboard handler (set-1 scan codes, BIOS shift
// flags) and a mouse driver (relative motion, button-change bits). The pump
// here drains SDL's event queue whenever the event manager polls and turns
// what it finds into exactly that:
//   - key presses and releases become EV_KEY_DOWN / EV_KEY_UP events with the
//     set-1 make code of the key at the same place on a US keyboard, and set
//     or clear the event manager's key-down table; repeats are dropped;
//   - mouse motion becomes relative motion reports in the mouse's input ring
//     (horizontal motion in half game pixels), the first motion after start or
//     a focus change places the cursor absolutely; buttons become the mouse
//     driver's button-change bits;
//   - Alt+Enter (Return or keypad Enter) switches fullscreen and gives no key
//     event at all, neither for the press nor for the release of the key;
//   - losing focus clears the shift flags and the key-down table (no key-up
//     events) and releases every held button; closing the window or SDL's
//     quit request ends the process with code 0 at once.
//
// SDL is not included here. Main thread only.
#pragma once

#include <array>

#include "TYPES.HPP"

// Shift flags in the PC BIOS keyboard-flag layout. 0x10 (Scroll Lock) and
// 0x80 (Insert) are never set; all are 0 while the window lacks focus.
constexpr uint16 SHIFT_RIGHT_SHIFT = 0x01;
constexpr uint16 SHIFT_LEFT_SHIFT = 0x02;
constexpr uint16 SHIFT_CTRL = 0x04;
constexpr uint16 SHIFT_ALT = 0x08;
constexpr uint16 SHIFT_NUM_LOCK = 0x20;
constexpr uint16 SHIFT_CAPS_LOCK = 0x40;

// Button-change bits of the mouse driver's event mask (MouseEventBits).
constexpr uint32 MOUSE_LEFT_DOWN = 0x02;
constexpr uint32 MOUSE_LEFT_UP = 0x04;
constexpr uint32 MOUSE_RIGHT_DOWN = 0x08;
constexpr uint32 MOUSE_RIGHT_UP = 0x10;
constexpr uint32 MOUSE_MIDDLE_DOWN = 0x20;
constexpr uint32 MOUSE_MIDDLE_UP = 0x40;

// Event types the pump posts (the event manager's EV_KEY_UP / EV_KEY_DOWN).
constexpr uint16 INPUT_EV_KEY_UP = 8;
constexpr uint16 INPUT_EV_KEY_DOWN = 16;

constexpr int INPUT_SCANCODES = 512;
// The set-1 make code (without the 0xE0 prefix) posted for each SDL scancode;
// 0 means the key is ignored. 98 keys are mapped.
extern const std::array<uint8, INPUT_SCANCODES> ScancodeToPcKey;
// The table lookup; scancodes outside 0..511 give 0.
uint8 InputPcKeyFor(int sdlScancode);
// Shift flags from an SDL modifier state (SDL_Keymod bits).
uint16 InputShiftFlagsFromMods(int sdlMods);

// The one input state of the process.
struct InputState {
    bool focused = true;
    uint16 shiftFlags = 0;
    int lastX = -1;  // last mouse position in game pixels; -1 = none
    int lastY = -1;
    bool heldLeft = false;
    bool heldMiddle = false;
    bool heldRight = false;
    bool swallow = false;  // drop the key-up of the Return key of an Alt+Enter
};
const InputState& InputCurrentState();

// The event manager's poll hook: InputPumpEvents, then VideoPresentCurrent.
void InputPumpAndPresent();
// Drains SDL's event queue.
void InputPumpEvents();
// Refreshes the shift flags and returns them.
uint16 InputGetShiftFlags();
void InputUpdateShiftFlags();
// Focus on, flags 0, no last position, no held button, swallow off. The video
// start calls it.
void InputReset();
// EventMgr::ScanToAscii with the same six values (it uses the scan code and
// the shift flags) when the event manager exists, else 0.
int InputKeyToAscii(int a, int scanCode, int c, int shiftFlags, int e, int f);
// Address of a 32-byte block of zeros that the event manager keeps; nothing
// writes it.
void* InputGetState();
// Stands where the keyboard interrupt was hooked and unhooked: does nothing.
void InputHookStub();

// Stops the movie audio, shuts the video down, quits SDL and exits with code
// 0 (the process-exit release routines run). Rooms and managers are not
// closed first.
[[noreturn]] void OsQuit();

// What the pump drives in the engine: the event manager (key events, the
// key-down table, characters) and the mouse (its position and input ring).
// The engine's own target (input_engine.cpp) forwards to EventMgr and
// MouseInt; a test may put its own in place.
class InputTarget {
public:
    virtual ~InputTarget() = default;
    virtual bool HasEventMgr() = 0;
    virtual void PostKey(uint16 evType, uint8 code) = 0;
    virtual void SetKeyDown(uint8 code, bool down) = 0;
    // Clears the key-down entries of codes 1 to 127.
    virtual void ClearKeysDown() = 0;
    virtual int ScanToAscii(int a, int scanCode, int c, int shiftFlags, int e, int f) = 0;
    virtual bool HasMouse() = 0;
    virtual void MouseSetPos(int x, int y) = 0;
    // Where the cursor stands now, once every queued report is applied;
    // false when that is not known (reports still queued, or no mouse).
    virtual bool MouseGetPos(int* /*x*/, int* /*y*/) { return false; }
    virtual void MousePushMotion(int dx, int dy) = 0;
    // Queued in the mouse's ring whether or not a mouse exists.
    virtual void MousePushButtons(uint32 bits) = 0;
};
InputTarget& InputEngineTarget();
// Test seam: the pump drives `target` instead of the engine (null puts the
// engine's target back). Not reachable from any player setting.
void InputSetTargetForTest(InputTarget* target);
