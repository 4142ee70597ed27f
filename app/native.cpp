/*
 * Asks Xlib directly for a window's size and filters its error reports; built without X11 support,
 * the size query answers false and the filter does nothing.
 */
#include "app/native.h"

#include <SDL.h>

#if defined(QUELBAR_X11)
#include <SDL_syswm.h>
#endif

namespace app {

bool NativeSize(SDL_Window* win, int& w, int& h) {
#if defined(QUELBAR_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes wa{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &wa) == 0) return false;
    w = wa.width;
    h = wa.height;
    return true;
#else
    (void)win;
    (void)w;
    (void)h;
    return false;
#endif
}

#if defined(QUELBAR_X11) && defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Null until the first call installs onError. The check for that keeps a second call from saving
// onError as its own predecessor, which would recurse without end.
XErrorHandler previousHandler = nullptr;

int onError(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    return previousHandler ? previousHandler(d, e) : 0;
}

}  // namespace

void ForgiveGoneWindows() {
    if (previousHandler == nullptr) previousHandler = XSetErrorHandler(&onError);
}
#else
void ForgiveGoneWindows() {}
#endif

}  // namespace app
