#pragma once
// The Windows program's thin layer over the Win32 API: one window, the
// fixed 60-tick loop, keyboard by scan code, mouse and touch, XInput pads,
// the picture scaled nearest-pixel into a DIB section and blitted, and the
// WASAPI output that pulls from the ring on its own thread. Nothing above
// this file sees windows.h.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/loop.h"
#include "app/win32/winmap.h"
#include "cabinet/platform.h"

namespace app::win32 {

// What the loop runs: the cabinet, or the ROM-problem screen.
class App {
public:
    // One tick; Status::Quit ends the run.
    virtual cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) = 0;
    // The picture for a logical screen of W x H pixels (one per device pixel).
    virtual cabinet::Picture Draw(std::int64_t W, std::int64_t H) = 0;

protected:
    ~App() = default;
};

struct WindowSpec {
    std::string Title;  // UTF-8
    int W = 0, H = 0;   // client area at 100 % scale; larger on a scaled monitor
    bool Resizable = false;
};

// Ticks updates and draws the app 60 times a second; Events only when input
// arrives or the window needs a picture, sleeping otherwise.
enum class Pace { Ticks, Events };

struct [[nodiscard]] RunResult {
    std::string Error;  // empty: the app quit or the window was closed
    bool Ok() const { return Error.empty(); }
};

// Asks for per-monitor DPI awareness (version 2 where Windows has it, the
// older kinds otherwise), before any window exists.
void BecomeDpiAware();

class Shell final : public cabinet::Window {
public:
    Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell();

    // Opens the window; returns an error text, or an empty one.
    [[nodiscard]] std::string Open(const WindowSpec& spec);
    // Runs app until it quits or the window closes.
    RunResult Run(App& app, Pace pace = Pace::Ticks);

    bool FullScreen() const override { return full; }
    void SetFullScreen(bool on) override;
    void SetCursorVisible(bool visible) override;

    struct native;  // the Win32 handles, in shell.cpp

private:
    friend struct native;
    [[nodiscard]] std::string draw(App& app);
    void readPads();

    std::unique_ptr<native> nat;
    bool full = false;
    bool cursorShown = true;
    bool dirty = true;   // the window needs a picture even without a tick
    bool closed = false;
    InputLatch latch;
    cabinet::Input in;
};

// The audio output: WASAPI shared mode at the device's own rate, fed from
// the ring on a thread of its own; or, for a machine without a device, a
// thread that drains the ring at real time and plays nothing.
class Audio final : public cabinet::AudioOut {
public:
    Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio();

    std::int64_t Open(std::int64_t wantRate, std::string& err) override;
    bool Start(cabinet::Ring& ring, std::int64_t bufferMs, std::string& err) override;
    void Stop() override;
    std::int64_t OpenSilent(std::int64_t wantRate, std::string& err) override;

    struct device;  // the COM objects, in audio.cpp

private:
    void pump();    // the device thread
    void drain();   // the silent thread
    void release();

    std::unique_ptr<device> dev;
    bool silent = false;
    std::int64_t rate = 0;
    MixFormat mix;
    cabinet::Ring* ring = nullptr;
    std::vector<std::uint8_t> scratch;  // the ring's bytes for one refill
    std::atomic<bool> stop{false};
    std::thread worker;
};

}  // namespace app::win32
