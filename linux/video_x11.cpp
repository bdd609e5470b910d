// Platform layer: what the X window system does with a window that asks to
// be full screen (see video_linux.hpp). Kept apart from the rest of the
// screen code because the X headers define names of their own.
#include "video_linux.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(VRH_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

// The X display and window of an SDL window on X, or no display.
struct XWindowOf {
    Display* display = nullptr;
    Window window = 0;
    explicit XWindowOf(SDL_Window* w) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
        display = info.info.x11.display;
        window = info.info.x11.window;
    }
};

// Up to `most` 32-bit items of a window's property of the given type, or
// nothing when the property is not there (or the atom is not known).
std::vector<long> ReadProperty(Display* display, Window window, const char* name, Atom wanted, long most) {
    std::vector<long> items;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return items;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, window, property, 0, most, False, wanted, &type, &format, &count,
                                      &after, &data);
    if (rc == Success && type == wanted && format == 32 && data) {
        const long* v = reinterpret_cast<const long*>(data);
        items.assign(v, v + count);
    }
    if (data) XFree(data);
    return items;
}

}  // namespace
#endif

bool VideoWindowSystemFullscreens(SDL_Window* window) {
#if defined(VRH_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    const XWindowOf x(window);
    if (!x.display) return true;
    // On X a window manager makes a window full screen; one that does says
    // so on the root window (the EWMH check window). Without one the window
    // keeps its size while SDL takes it for the display's.
    return ReadProperty(x.display, DefaultRootWindow(x.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).size() ==
           1;
#else
    (void)window;
    return true;
#endif
}

bool VideoWindowFrame(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
    *top = *left = *bottom = *right = 0;
    if (!window) return false;
    if (SDL_GetWindowBordersSize(window, top, left, bottom, right) == 0 && (*top | *left | *bottom | *right) != 0)
        return true;
    *top = *left = *bottom = *right = 0;
#if defined(VRH_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    // SDL learns of the frame from an event that comes after the window is
    // mapped; the manager has put the frame's sizes on the window by then.
    const XWindowOf x(window);
    if (!x.display) return false;
    const std::vector<long> v = ReadProperty(x.display, x.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (v.size() != 4) return false;
    *left = int(v[0]);  // left, right, top, bottom
    *right = int(v[1]);
    *top = int(v[2]);
    *bottom = int(v[3]);
    return true;
#else
    return false;
#endif
}
