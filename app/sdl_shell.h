#pragma once
// The program's thin layer over SDL2: one window, the fixed 60-tick loop,
// keyboard, pointer, touch and gamepads, the picture presented nearest-pixel
// (through an accelerated renderer, or drawn into the window's own pixels
// where the renderer would run on the processor), and the audio device that
// pulls from the ring. Nothing above this file sees SDL.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "app/loop.h"
#include "cabinet/platform.h"

namespace app {

// What the loop runs: the cabinet, or the ROM-problem screen.
class App {
public:
    // One tick; Status::Quit ends the run.
    virtual cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) = 0;
    // The picture for a logical screen of W x H pixels (one per device pixel).
    virtual cabinet::Picture Draw(std::int64_t W, std::int64_t H) = 0;
    // The last Draw took drawUs microseconds, and showing its picture in
    // the window presentUs.
    virtual void Drawn(std::int64_t drawUs, std::int64_t presentUs) {
        (void)drawUs;
        (void)presentUs;
    }

protected:
    ~App() = default;
};

struct WindowSpec {
    std::string Title;
    int W = 0, H = 0;  // in window points; the device may have more pixels
    bool Resizable = false;
};

// How the loop runs an app: Ticks updates and draws it 60 times a second;
// Events updates it only when input arrives and draws it only when the
// window needs a picture, sleeping otherwise (for screens that change only
// on input).
enum class Pace { Ticks, Events };

// How a run ended: Error empty for a regular end (the app quit or the window
// was closed), otherwise what failed.
struct [[nodiscard]] RunResult {
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// Starts SDL's video support. Fails with an error text when there is no
// display to show a window on: SDL would otherwise pick its invisible
// "offscreen" driver and the program would run unseen. A driver named in
// SDL_VIDEODRIVER is taken as asked for, whatever it is.
[[nodiscard]] std::string StartVideo();

class Shell final : public cabinet::Window {
public:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell();

    // Starts SDL's video and gamepad support and opens the window with a
    // way to present pictures. Returns an error text, or an empty one.
    [[nodiscard]] std::string Open(const WindowSpec& spec);
    // Runs app until it quits or the window closes.
    RunResult Run(App& app, Pace pace = Pace::Ticks);

    bool FullScreen() const override;
    void SetFullScreen(bool on) override;
    void SetCursorVisible(bool visible) override;

private:
    bool handle(const SDL_Event& e);  // false: the window was closed
    void readPads();
    void addPad(int deviceIndex);
    void removePad(SDL_JoystickID id);
    [[nodiscard]] std::string draw(App& app);
    [[nodiscard]] std::string drawRenderer(const cabinet::Picture& p);
    [[nodiscard]] std::string drawSurface(const cabinet::Picture& p);
    [[nodiscard]] std::string usePixels();
    void settle(int oldW, int oldH);
    double scale() const;  // device pixels per window point

    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;  // null: the window's own pixels are drawn (surface path)
    Pace pace = Pace::Ticks;
    SDL_Texture* tex = nullptr;
    int texW = 0, texH = 0;
    bool videoUp = false;
    int cursorShown = -1;  // last state set; -1 before the first call
    bool dirty = true;     // the window needs a picture even without a tick
    InputLatch latch;
    cabinet::Input in;
    std::array<SDL_GameController*, std::tuple_size_v<decltype(cabinet::Input::Pads)>> pads{};
    std::size_t numPads = 0;
};

// The audio device: 16-bit little-endian stereo pulled from the ring on
// SDL's audio thread.
class Audio final : public cabinet::AudioOut {
public:
    Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio();

    std::int64_t Open(std::int64_t wantRate, std::string& err) override;
    bool Start(cabinet::Ring& ring, std::int64_t bufferMs, std::string& err) override;
    void Stop() override;
    // SDL's "dummy" driver: no sound, but its thread pulls at about real time.
    std::int64_t OpenSilent(std::int64_t wantRate, std::string& err) override;

private:
    static void SDLCALL fill(void* self, Uint8* stream, int len);
    bool openDevice(int freq, int frames, int allowedChanges, std::string& err);
    // Frames a callback asks for, for a device buffer of bufferMs.
    static int periodFrames(std::int64_t rate, std::int64_t bufferMs);
    std::int64_t openWith(const char* driver, std::int64_t wantRate, std::string& err);

    SDL_AudioDeviceID dev = 0;
    bool audioUp = false;
    int rate = 0;        // granted sample rate
    int frames = 0;      // buffer length asked for, in stereo frames
    cabinet::Ring* ring = nullptr;
};

}  // namespace app
