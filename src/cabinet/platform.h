#pragma once
// What the cabinet needs of the window system, the input devices and the
// audio output. The program implements it on SDL2 (app/); tests and the
// headless runner implement it without any device. Everything above this
// interface is deterministic.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/outcome.h"
#include "video/image.h"
#include "video/look.h"

namespace cabinet {

class Ring;

// What one tick tells the run loop: Quit ends the run regularly.
enum class Status { Continue, Quit };

// A key by its place on the keyboard: its USB HID usage code (keyboard
// page), one numbering for every platform. SDL's scancodes are these codes;
// the Windows shell translates its scan codes to them, a browser its key
// codes. 0 is no key. Named here are the keys the cabinet's controls use;
// controls.h names every key.
enum class Key : std::uint8_t {
    None = 0,
    L = 0x0F, M = 0x10, N = 0x11, P = 0x13, X = 0x1B, Z = 0x1D,
    Num1 = 0x1E, Num2 = 0x1F, Num5 = 0x22,  // the main row's digits
    Enter = 0x28, Escape = 0x29, Backspace = 0x2A, Tab = 0x2B, Space = 0x2C, Minus = 0x2D, Equals = 0x2E,
    Backquote = 0x35,
    F1 = 0x3A, F2 = 0x3B, F3 = 0x3C, F5 = 0x3E, F6 = 0x3F, F9 = 0x42, F11 = 0x44, F12 = 0x45,
    Pause = 0x48, Right = 0x4F, Left = 0x50, Down = 0x51, Up = 0x52,
    LCtrl = 0xE0, LAlt = 0xE2,
};
// Every usage code has its place in an input snapshot.
inline constexpr std::size_t KeyCount = 256;

// Buttons of the standard gamepad layout, by their standard index.
enum class Pad : std::uint8_t {
    A = 0, B = 1, X = 2, Y = 3, LB = 4, RB = 5, LT = 6, RT = 7,
    Back = 8, Start = 9, LS = 10, RS = 11, Up = 12, Down = 13, Left = 14, Right = 15, Guide = 16,
};
inline constexpr std::size_t PadButtons = 17;

// One gamepad with a standard-layout mapping, as the shell reports it.
struct Gamepad {
    std::array<bool, PadButtons> Buttons{};  // down when the tick runs
    // Went down since the previous tick, even if up again already: a tap
    // shorter than a tick still reaches the tick.
    std::array<bool, PadButtons> Pressed{};
    double X = 0;  // left stick horizontal, -1 left .. +1 right
    double Y = 0;  // left stick vertical, -1 up .. +1 down
    bool held(Pad p) const { return Buttons[static_cast<std::size_t>(p)]; }
    bool pressed(Pad p) const { return Pressed[static_cast<std::size_t>(p)]; }
    // Down for this tick: held, or tapped since the previous one.
    bool on(Pad p) const { return held(p) || pressed(p); }
};

struct Point {
    double X = 0, Y = 0;
};

// One tick's input snapshot. Positions are in logical-screen pixels.
struct Input {
    std::array<bool, KeyCount> Held{};     // down in this tick
    std::array<bool, KeyCount> Pressed{};  // went down since the previous tick (repeats never count)
    Point Mouse;                           // pointer position
    bool Click = false;                    // left button went down since the previous tick
    std::array<Point, 10> Touches{};       // touches that began since the previous tick, in order
    std::size_t NumTouches = 0;
    std::array<Gamepad, 8> Pads{};         // gamepads with a standard mapping, in the shell's order
    std::size_t NumPads = 0;

    bool held(Key k) const { return Held[static_cast<std::size_t>(k)]; }
    bool pressed(Key k) const { return Pressed[static_cast<std::size_t>(k)]; }
    // Down for this tick: held, or tapped since the previous one. The game's
    // controls read this, so that a tap shorter than a tick still counts.
    bool on(Key k) const { return held(k) || pressed(k); }
};

// The logical screen a run starts on: the program's window opens at this
// size, and the headless runs draw on it unless their script names another
// (three screen pixels a landscape canvas pixel).
struct ScreenSize {
    std::int64_t W = 0, H = 0;
};
inline constexpr ScreenSize StartScreen{1278, 720};

// What one draw shows: the canvas, magnified by Scale and its top left
// corner placed at (X, Y) on the logical screen, sampled nearest-pixel.
// The screen is the logical window the picture is drawn on; the picture
// alone maps between it and the canvas.
struct Picture {
    const video::Image* Canvas = nullptr;
    double Scale = 0, X = 0, Y = 0;
    video::PictureStyle Style;  // how the window composes it (video::Composer)

    // Integer scaling and no tube: the canvas's own pixels, only magnified.
    [[nodiscard]] bool Plain() const;
    // The device pixels a plain picture covers: its top left corner rounded
    // down, its size rounded to the nearest pixel; empty without a canvas.
    [[nodiscard]] video::Rect Covered() const;
    // Where a point of the canvas (in its pixels, fractions allowed) lies on
    // the screen: what a host whose front end shows the canvas itself hands
    // over as the pointer.
    [[nodiscard]] Point ToScreen(Point canvas) const;
    // The canvas pixel under whole screen pixel (x, y); (-1, -1) before any
    // picture was placed.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> ToCanvas(std::int64_t x, std::int64_t y) const;
    // The canvas alone, one pixel for each of its pixels and plain, for a
    // front end that magnifies it itself; empty without a canvas.
    [[nodiscard]] Picture Unscaled() const;
};

// The scaling rule of every screen: the canvas centred on a logical screen
// of W x H pixels, magnified by the largest whole factor that fits, or
// shrunk to fit when even a factor of 1 does not; with Scaling::Fill, by
// the largest factor that fits, whole or not, as video::Placement puts it.
inline Picture Fit(const video::Image& canvas, std::int64_t W, std::int64_t H, const video::PictureStyle& style = {}) {
    const double w = static_cast<double>(canvas.W), h = static_cast<double>(canvas.H);
    if (style.Scale == video::Scaling::Fill && canvas.W > 0 && canvas.H > 0 && W > 0 && H > 0) {
        const video::Rect r = video::Placement(style.Scale, canvas.W, canvas.H, W, H);
        return {&canvas, static_cast<double>(r.W) / w, static_cast<double>(r.X), static_cast<double>(r.Y), style};
    }
    const double k = video::IntegerFactor(canvas.W, canvas.H, W, H);
    return {&canvas, k, (static_cast<double>(W) - w * k) / 2, (static_cast<double>(H) - h * k) / 2, style};
}

// Takes pictures to the pixels a host shows, keeping what composing one
// size needs from one frame to the next (video::Composer).
class Painter {
public:
    // Fills every pixel of dst, the logical screen, with the picture as that
    // screen shows it: plain, the covered pixels nearest-pixel, else composed
    // as its style asks; black around it. A frame of the same size as the
    // last allocates nothing.
    void Paint(const Picture& p, const video::Target& dst, const video::PixelFormat& f);
    // The same on a W x H screen as 8-bit RGBA bytes, rows without gaps,
    // alpha 255: the image is the painter's and stays until the next call.
    const video::Image& Paint(const Picture& p, std::int64_t W, std::int64_t H);

private:
    video::Composer composer;
    std::vector<std::uint32_t> packed;
    video::Image bytes;
};

// Requests the cabinet makes of the window.
class Window {
public:
    virtual bool FullScreen() const = 0;
    // Switches full screen on or off; when the window system cannot carry
    // the switch out, why not, in a few words ("no window manager").
    virtual Outcome SetFullScreen(bool on) = 0;
    virtual void SetCursorVisible(bool visible) = 0;

protected:
    ~Window() = default;
};

// The audio device's buffer, in milliseconds, that the cabinet starts every
// output with (AudioOut::Start).
inline constexpr std::int64_t AudioBufferMs = 70;

// What opening an audio output answers: the rate granted, or why there is
// none.
struct [[nodiscard]] AudioOpened {
    std::int64_t Rate = 0;  // frames a second; above 0 exactly when Ok
    std::string Error;
    bool Ok() const { return Rate > 0; }
};

// The audio output: a device that pulls 16-bit stereo bytes from the ring on
// its own thread.
class AudioOut {
public:
    // Opens the output at about the given rate.
    virtual AudioOpened Open(std::int64_t wantRate) = 0;
    // Starts pulling from ring with a buffer of about bufferMs milliseconds.
    virtual Outcome Start(Ring& ring, std::int64_t bufferMs) = 0;
    // Pauses and closes the output; the ring is not touched afterwards.
    virtual void Stop() = 0;

protected:
    ~AudioOut() = default;
};

}  // namespace cabinet
