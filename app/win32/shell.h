#pragma once
// The Windows program's thin layer over the Win32 API: one window with its
// messages for the loop in app/loop.h, keyboard by scan code, mouse and
// touch, XInput pads, the picture scaled nearest-pixel into a DIB section and
// blitted, and the WASAPI output that pulls from the ring on its own thread.
// Nothing above this file sees windows.h.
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

// Asks for per-monitor DPI awareness (version 2 where Windows has it, the
// older kinds otherwise), before any window exists.
void BecomeDpiAware();

class WinShell final : public Shell {
public:
    WinShell();
    ~WinShell();

    cabinet::Outcome Open(const WindowSpec& spec) override;

    bool FullScreen() const override { return full; }
    cabinet::Outcome SetFullScreen(bool on) override;
    void SetCursorVisible(bool visible) override;

private:
    struct native;  // the Win32 handles, in shell.cpp
    friend struct native;
    bool opened() const override;
    bool poll() override;
    Waited await() override;
    void doze(std::int64_t ms) override;
    std::int64_t counter() const override;
    std::int64_t counterRate() const override;
    double refreshHz() override;
    void ticking() override;
    void readPads(cabinet::Input& in) override;
    void samplePads() override;
    OutputSize outputSize() override;
    cabinet::Outcome present(const cabinet::Picture& p) override;
    // Whether the desktop is composited, so that a present can wait for the
    // compositor's pass.
    static bool composited();

    std::unique_ptr<native> nat;
    bool full = false;
    bool cursorShown = true;
    bool closed = false;
};

// The audio output: WASAPI shared mode at the device's own rate, fed from
// the ring on a thread of its own.
class WinAudio final : public cabinet::AudioOut {
public:
    WinAudio();
    WinAudio(const WinAudio&) = delete;
    WinAudio& operator=(const WinAudio&) = delete;
    ~WinAudio();

    cabinet::AudioOpened Open(std::int64_t wantRate) override;
    cabinet::Outcome Start(cabinet::Ring& ring, std::int64_t bufferMs) override;
    void Stop() override;

private:
    struct device;  // the COM objects, in audio.cpp
    void pump();    // the device thread
    void release();

    std::unique_ptr<device> dev;
    std::int64_t sampleRate = 0;
    MixFormat mix;
    cabinet::Ring* ring = nullptr;
    std::vector<std::uint8_t> scratch;  // the ring's bytes for one refill
    std::atomic<bool> stopping{false};
    std::thread worker;
};

}  // namespace app::win32
