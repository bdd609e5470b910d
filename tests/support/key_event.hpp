// Input events for SDL's queue as SDL's own devices make them. A key event:
// the modifier state of its moment (what SDL_GetModState says when it is
// queued) travels with it, in the event's keysym.
#pragma once

#include <SDL.h>

namespace vrhtest {

inline SDL_Event KeyEvent(SDL_Scancode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    e.key.keysym.mod = Uint16(SDL_GetModState());
    return e;
}

// A mouse button going down or up (the left one, or the right); the pointer's
// place comes from its motion, not from the button event.
inline void PushMouseButton(bool down, bool right = false) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

}  // namespace vrhtest
