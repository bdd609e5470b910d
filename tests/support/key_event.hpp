// A key event for SDL's queue as SDL's own keyboard makes one: the modifier
// state of its moment (what SDL_GetModState says when it is queued) travels
// with it, in the event's keysym.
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

}  // namespace vrhtest
