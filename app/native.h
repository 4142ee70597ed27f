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

}  // namespace app
