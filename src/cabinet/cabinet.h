#pragma once
// The cabinet: builds the machine from the ROM set, runs one emulated frame
// per 60 Hz tick, reads the controls, hands the sound to the audio output,
// keeps settings and statistics, and composes the picture.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "cabinet/pad.h"
#include "cabinet/platform.h"
#include "cabinet/rewind.h"
#include "cabinet/ratecontrol.h"
#include "cabinet/ring.h"
#include "cabinet/state.h"
#include "cabinet/writer.h"
#include "dipui/dipui.h"
#include "files/files.h"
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
    bool KeepFiles = true;           // false: no settings or statistics file is read or written
    bool KeepSettings = true;        // false: settings.json is neither read nor written (a host keeps them)
    bool HelpHint = false;           // show "F1 HELP" when the run starts (the interactive program)
    std::string Record;              // a recording to write; empty: none
    std::string Play;                // a recording to play back; empty: none
    std::string TimingLog;           // a file for one line of timings per tick; empty: none
    files::FileSystem* Files = nullptr;  // the file system the writer uses; null: the machine's
};

struct [[nodiscard]] NewResult {
    std::unique_ptr<Cabinet> Cab;                // set on success
    std::string Error;                           // the text for the ROM-problem window otherwise
    std::vector<assets::ShortEntry> Short = {};  // images found but too short, a line each on standard error
    std::string Notice = {};                     // a problem the run goes on despite, one line for the log
    bool Ok() const { return Cab != nullptr; }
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
// Save-state slots, numbered from 1.
inline constexpr std::int64_t stateSlots = 4;
// Frames run per tick while fast-forward is held.
inline constexpr std::int64_t fastFrames = 8;
// How long the "F1 HELP" hint stays at the start, in ticks.
inline constexpr std::int64_t helpHintTicks = 240;
// Steps of the volume, in percent.
inline constexpr std::int64_t volumeStep = 10;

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
    // Both hand a copy of the file's content to the writer and return. A
    // failed save is told once (a toast, a line on standard error) until a
    // save works again, and tried again at the next periodic save.
    void postSettings();
    void postStats();
    // On while the run plays a recording back (--play): what it plays is no
    // game of the player's and no choice of theirs, so neither statistics
    // nor settings are saved. Off again (the playback stopped and the
    // player took over), the all-time counts are those from before it.
    void Replaying(bool on);
    // Waits until every file handed to the writer is written.
    void Flush();

    // The state of the run as a state file's bytes (see state.h), into out
    // (cleared first; its storage is reused).
    void SaveState(std::vector<std::uint8_t>& out) const;
    // Takes a state file's bytes; a file of another ROM set, another
    // version, a damaged, truncated or random one is refused with the reason
    // and changes nothing.
    StateResult LoadState(std::span<const std::uint8_t> bytes);
    // The file of save-state slot n: named by the ROM set and the slot in
    // the configuration folder's "states"; empty without files.
    std::filesystem::path slotPath(std::int64_t n) const;

    std::unique_ptr<assets::ROMs> roms;  // the board refers to it
    std::unique_ptr<board::Board> b;
    std::unique_ptr<board::Gfx> gfx;
    video::Image raw, up, dipImg, land;
    // What land's side panels were last drawn from. A landscape draw redraws
    // them only when this changes; anything drawn over land clears it.
    struct landPanels {
        bool Drawn = false;
        bool Plus = false, Defaults = false, Hover = false;
        stats::Shown Stats;
        friend bool operator==(const landPanels&, const landPanels&) = default;
    };
    landPanels panels;
    std::int64_t coin = 0;      // ticks left of the coin pulse
    std::int64_t view = 0;      // 0 landscape, 1 classic portrait
    bool plus = false;          // statistics panels in the landscape view
    PadTracker pad;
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
    files::StartFile settingsFile;  // settings.json as found at start (the tracker keeps stats.json's)
    std::vector<float> samples;     // one frame's sound, sized once
    std::uint32_t romID = 0;        // RomSetID of the loaded set
    std::unique_ptr<board::Board> scratch;  // a state is read into this before it is taken

    // The player's conveniences.
    std::int64_t slot = 1;          // save-state slot of F5 and F9
    std::filesystem::path stateDir, shotDir;  // empty: no state files, no screenshots
    std::vector<std::uint8_t> stateBuf;       // a state's bytes, storage reused
    bool paused = false;
    bool prevGuide = false;         // a gamepad's guide button at the last tick
    bool helpOpen = false;
    bool rewinding = false;         // this tick went back a frame
    bool fast = false;              // this tick ran fast-forward
    bool shotWanted = false;        // the next draw writes a screenshot
    std::int64_t volume = 100;      // percent
    bool muted = false;
    std::unique_ptr<Rewind> history;
    video::Image helpImg;
    // Told the bytes of a state file the player loaded (F9), after it took
    // the run's place: a recording keeps it. May be empty.
    std::function<void(std::span<const std::uint8_t>)> StateLoaded;
    files::FileSystem* files = nullptr;  // never null after New
    // With a device pulling the sound on its own clock, the render rate
    // follows the ring's fill; without one (tests, the runner, a host that
    // takes every sample) it stays at the nominal rate.
    bool paced = false;
    RateControl pace;
    // Where the time of the frames goes, for the runner's --bench; when
    // set, each frame adds its nanoseconds to the sections.
    struct Profile {
        std::int64_t CPU = 0, Sound = 0, Stats = 0, History = 0, Draw = 0;
    };
    Profile* profile = nullptr;
    // Last, so that it is the first to go: its jobs refer to the files'
    // start records above, and it finishes them before it stops.
    std::unique_ptr<Writer> writer;

private:
    friend NewResult New(const Options& opt, AudioOut* audio);
    Cabinet() = default;
    void updateDips(const Input& in, const PadState& ps);
    // One emulated frame with the input byte c; sound goes to the ring
    // unless silent. Counts the statistics, the frame and its history.
    void frame(std::uint8_t c, bool silent);
    void saveSlot();
    void loadSlot();
    void stepVolume(std::int64_t d);
    void fullScreen(Window& win);
    void screenshot(const video::Image& img);
    // The state without its file header: what rewind keeps for each frame.
    void savePayload(std::vector<std::uint8_t>& out) const;
    StateResult loadPayload(std::span<const std::uint8_t> payload);
    std::uint8_t inputByte(const Input& in, const PadState& ps);

    // How one file's saves have gone lately, so that a failure that lasts
    // is told once, not at every attempt.
    struct saveWatch {
        bool Failing = false;
    };
    // Tells a failed save (after a working one) on screen and on standard
    // error; what names the file's contents in both.
    void saveEnded(saveWatch& w, std::string_view toastWhat, std::string_view logWhat,
                   const std::filesystem::path& path, const files::FileResult& r);
    saveWatch settingsSaves, statsSaves;
    bool settingsUnsaved = false;  // the last settings save failed
    bool replaying = false;
    // The tracker's all-time record when a playback began.
    struct {
        stats::Counts Life, Unsaved;
        bool Dirty = false;
    } beforeReplay;
};

// What the statistics tracker is shown of the board after a frame: the
// game's bytes from its work RAM (video RAM page 0, whichever page the
// processor has selected), the control byte and the melody's tune.
stats::Observation Observe(const board::Board& b);

// Logical screen for a window of w x h at the given device scale: one
// logical pixel per device pixel.
std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale);

}  // namespace cabinet
