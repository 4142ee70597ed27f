#pragma once
// What only the window system itself can tell, asked past SDL. Kept out of
// sdl_shell.cpp because the window system's headers define macros (Status,
// None, ...) that clash with the project's names.
struct SDL_Window;

namespace app {

// The window's drawable size in pixels as the window system has it, which
// may differ from SDL's idea of it (see Shell::SetFullScreen). False where
// it cannot be asked: then SDL's idea is all there is.
bool NativeSize(SDL_Window* win, int& w, int& h);

// Lets the window system's reports about windows that are already gone pass
// without ending the program (X11 ends it on any error by default). Windows
// come and go while the program starts, probes the graphics and shuts down;
// a late request about one that has just gone is harmless. Other reports
// keep their default handling. Call before the video starts.
void ForgiveGoneWindows();

}  // namespace app
