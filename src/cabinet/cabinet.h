#pragma once
// The cabinet: builds the machine from the ROM set, runs one emulated frame
// per 60 Hz tick, reads the controls, hands the sound to the audio output,
// keeps settings and statistics, and composes the picture.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "cabinet/pad.h"
#include "cabinet/platform.h"
#include "cabinet/ring.h"
#include "dipui/dipui.h"
#include "stats/stats.h"
#include "video/image.h"

namespace cabinet {

class Cabinet;

// What the command line asks for.
struct Options {
    std::vector<std::string> Paths;  // ROM archives; empty: search the usual places
    bool Classic = false;            // portrait view, panels off
    bool Plus = false;               // landscape view, panels on
    bool Embedded = false;           // runs inside a host program (see Cabinet::quit)
    std::string ConfigDir;           // where settings.json and stats.json live; empty: the user's
};

// Reads the process command line (argv[0] is skipped). Unknown options are ignored.
Options ParseArgs(int argc, const char* const* argv);

struct [[nodiscard]] NewResult {
    std::unique_ptr<Cabinet> Cab;  // set on success
    std::string Error;             // the text for the ROM-problem window otherwise
    std::string Notice;            // a problem the run goes on despite, one line for the log
};

// Builds the cabinet. audio may be null: the cabinet then runs at 48000
// samples per second with nothing pulling its sound (tests, headless runs).
// When audio has no device to open, the cabinet runs on its silent output,
// says so in a toast and sets Notice.
NewResult New(const Options& opt, AudioOut* audio);

// The DIP button of the landscape view, in landscape canvas pixels.
inline constexpr dipui::Rect dipButton{3, 221, 102, 16};
// Ticks a toast stays up, and ticks without pointer activity before the cursor hides.
inline constexpr std::int64_t toastTicks = 120;
inline constexpr std::int64_t idleTicks = 120;
// Ticks between periodic saves of the statistics.
inline constexpr std::int64_t statsSaveTicks = 600;

// One cabinet per run. Fields are plain so that tests and the headless
// runner can look inside; only the loop thread touches them.
class Cabinet {
public:
    Cabinet(const Cabinet&) = delete;
    Cabinet& operator=(const Cabinet&) = delete;
    ~Cabinet();

    // One tick: controls, hot keys, one emulated frame, sound hand-off,
    // statistics. Returns Status::Quit to end the run.
    Status Update(const Input& in, Window& win);
    // Composes the picture for a logical screen of W x H pixels.
    Picture Draw(std::int64_t W, std::int64_t H);
    // Stops the audio output and saves the statistics and the settings.
    void Close();

    // A logical-screen position mapped to canvas pixels by the last draw;
    // (-1, -1) before the first draw.
    std::pair<std::int64_t, std::int64_t> canvas(std::int64_t x, std::int64_t y) const;
    // Escape and the gamepad quit combination.
    Status quit();
    // Shows a toast.
    void say(std::string_view text);
    void saveSettings();
    void saveStats();

    std::unique_ptr<assets::ROMs> roms;  // the board refers to it
    std::unique_ptr<board::Board> b;
    std::unique_ptr<board::Gfx> gfx;
    video::Image raw, up, hud, dipImg, land;
    std::int64_t coin = 0;      // ticks left of the coin pulse
    std::int64_t view = 0;      // 0 landscape, 1 classic portrait
    bool plus = false;          // statistics panels in the landscape view
    padTracker pad;
    std::unique_ptr<Ring> ring;
    stats::Tracker tr;
    std::int64_t frames = 0;    // ticks that ran the board
    std::string toast;
    std::int64_t toastT = 0;
    std::unique_ptr<dipui::Screen> dip;
    bool hoverBtn = false;
    std::array<bool, 5> prevNav{};  // Left, Right, Up, Down, Confirm as last seen by the DIP screen
    std::int64_t dipMX = 0, dipMY = 0;
    double k = 0, ox = 0, oy = 0;   // the last draw's scale and offsets
    std::int64_t mouseX = 0, mouseY = 0;
    std::int64_t idle = 0;
    AudioOut* player = nullptr;     // not owned; null once closed
    bool embedded = false;
    std::int64_t sampleRate = 48000;
    std::filesystem::path settingsPath, statsPath;  // empty: that file is not kept
    std::vector<float> samples;     // one frame's sound, sized once

private:
    friend NewResult New(const Options& opt, AudioOut* audio);
    Cabinet() = default;
    void updateDips(const Input& in, const padState& ps);
    std::uint8_t inputByte(const Input& in, const padState& ps);
};

// Logical screen for a window of w x h at the given device scale: one
// logical pixel per device pixel.
std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale);

}  // namespace cabinet
