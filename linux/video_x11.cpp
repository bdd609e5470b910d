// Platform layer: what the X window system does with a window that asks to
// be full screen (see video_linux.hpp). Kept apart from the rest of the
// screen code because the X headers define names of their own.
#include "video_linux.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(VRH_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

bool VideoWindowSystemFullscreens(SDL_Window* window) {
#if defined(VRH_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // On X a window manager makes a window full screen; one that does says
    // so on the root window (the EWMH check window). Without one the window
    // keeps its size while SDL takes it for the display's.
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
    if (data) XFree(data);
    return rc == Success && type == XA_WINDOW && count == 1;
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
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (extents == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, info.info.x11.window, extents, 0, 4, False, XA_CARDINAL, &type,
                                      &format, &count, &after, &data);
    bool known = false;
    if (rc == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
        const long* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        *left = int(v[0]);
        *right = int(v[1]);
        *top = int(v[2]);
        *bottom = int(v[3]);
        known = true;
    }
    if (data) XFree(data);
    return known;
#else
    return false;
#endif
}
