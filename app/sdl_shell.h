#pragma once
// The program's thin layer over SDL2: one window with its events for the
// loop in app/loop.h, keyboard, pointer, touch and gamepads, the picture
// presented nearest-pixel (through an accelerated renderer, or drawn into the
// window's own pixels where the renderer would run on the processor), and the
// audio device that pulls from the ring. Nothing above this file sees SDL.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/loop.h"
#include "cabinet/platform.h"
#include "video/look.h"

namespace app {

// Starts SDL's video support. Fails with an error text when there is no
// display to show a window on: SDL would otherwise pick its invisible
// "offscreen" driver and the program would run unseen. A driver named in
// SDL_VIDEODRIVER is taken as asked for, whatever it is.
cabinet::Outcome StartVideo();

class SDLShell final : public Shell {
public:
    SDLShell() = default;
    ~SDLShell();

    // Starts SDL's video and gamepad support and opens the window.
    cabinet::Outcome Open(const WindowSpec& spec) override;
    // A gamecontrollerdb.txt to add to SDL's gamepad mappings when the
    // window opens (it need not exist).
    void SetPadMappings(std::filesystem::path file) { padMappings = std::move(file); }

    bool FullScreen() const override;
    cabinet::Outcome SetFullScreen(bool on) override;
    void SetCursorVisible(bool visible) override;

private:
    bool opened() const override { return win != nullptr; }
    bool poll() override;
    Waited await() override;
    void doze(std::int64_t ms) override;
    std::int64_t counter() const override;
    std::int64_t counterRate() const override;
    double refreshHz() override;
    void readPads(cabinet::Input& in) override;
    OutputSize outputSize() override;
    cabinet::Outcome present(const cabinet::Picture& p) override;

    bool handle(const SDL_Event& e);  // false: the window was closed
    void addPad(int deviceIndex);
    void removePad(SDL_JoystickID id);
    cabinet::Outcome presentRenderer(const cabinet::Picture& p);
    cabinet::Outcome presentSurface(const cabinet::Picture& p);
    cabinet::Outcome usePixels();
    // After a switch: whether the window system carried it out (false: the
    // window was put back as it was).
    bool settle(int oldW, int oldH);
    double pixelsPerPoint() const;  // device pixels per window point

    std::filesystem::path padMappings;
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;  // null: the window's own pixels are drawn (surface path)
    SDL_Texture* tex = nullptr;
    int texW = 0, texH = 0;
    // A picture with a look of its own (fill, the tube) is composed here at
    // the window's size, and on the renderer path goes up whole.
    cabinet::Painter painter;
    std::vector<std::uint32_t> composed;
    SDL_Texture* full = nullptr;
    int fullW = 0, fullH = 0;
    bool videoUp = false;
    int cursorShown = -1;  // last state set; -1 before the first call
    std::array<SDL_GameController*, std::tuple_size_v<decltype(cabinet::Input::Pads)>> pads{};
    std::size_t numPads = 0;
};

// The audio device: 16-bit little-endian stereo pulled from the ring on
// SDL's audio thread.
class SDLAudio final : public cabinet::AudioOut {
public:
    SDLAudio() = default;
    SDLAudio(const SDLAudio&) = delete;
    SDLAudio& operator=(const SDLAudio&) = delete;
    ~SDLAudio();

    cabinet::AudioOpened Open(std::int64_t wantRate) override;
    cabinet::Outcome Start(cabinet::Ring& ring, std::int64_t bufferMs) override;
    void Stop() override;
    // SDL's "dummy" driver: no sound, but its thread pulls at about real time.

private:
    static void SDLCALL feed(void* self, Uint8* stream, int len);
    cabinet::Outcome openDevice(int hz, int wantFrames, int allowedChanges);
    // Frames a callback asks for, for a device buffer of bufferMs.
    static int periodFrames(std::int64_t rate, std::int64_t bufferMs);

    SDL_AudioDeviceID dev = 0;
    bool audioUp = false;
    int sampleRate = 0;  // granted
    int period = 0;      // stereo frames a pull asks for
    cabinet::Ring* ring = nullptr;
};

}  // namespace app
