#pragma once
// The cabinet: builds the machine from the ROM set, runs one emulated frame
// per 60 Hz tick, reads the controls, hands the sound to the audio output,
// keeps settings and statistics, and composes the picture.
//
// Hosts (the window programs, the headless runner, the libretro core, the
// tools) and tests see it only through this face: a tick, a draw, the end,
// save states, the few settings a host may change from outside the player's
// controls, and a read-only view of what there is to show or check. What it
// is made of (the input memory, the pointer, the DIP screen's input, the
// player's conveniences, the kept files, the sound hand-over, the canvases)
// is its own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "cabinet/bindings.h"
#include "cabinet/log.h"
#include "cabinet/outcome.h"
#include "cabinet/platform.h"
#include "cabinet/state.h"
#include "cabinet/view.h"
#include "files/files.h"
#include "stats/stats.h"

namespace cabinet {

class Cabinet;

// What the command line asks for.
struct Options {
    std::vector<std::string> Paths;  // ROM archives; empty: search the usual places
    bool Classic = false;            // portrait view, panels off
    bool Plus = false;               // landscape view, panels on
    bool Embedded = false;           // runs inside a host program (see Update: the quit keys)
    bool PadQuit = true;             // holding Back + Start quits (false: a front end that quits itself)
    std::string ConfigDir;           // where settings.json and stats.json live; empty: the user's
    bool KeepFiles = true;           // false: no settings or statistics file is read or written
    bool KeepSettings = true;        // false: settings.json is neither read nor written (a host keeps them)
    bool HelpHint = false;           // show "F1 HELP" when the run starts (the interactive program)
    bool Rewind = true;              // keep the rewind history (a front end with its own turns it off)
    std::string Record;              // a recording to write; empty: none
    std::string Play;                // a recording to play back; empty: none
    std::string TimingLog;           // a file for one line of timings per tick; empty: none
    bool Heard = true;               // false: frames run without their sound (see SetHeard)
    std::optional<std::int64_t> RunAhead;  // frames the picture runs ahead (0-3); none: as settings.json says
    files::FileSystem* Files = nullptr;  // the file system the writer uses; null: the machine's
    LogSink Log;                     // where the cabinet's messages go; empty: standard error
};

struct [[nodiscard]] NewResult {
    std::unique_ptr<Cabinet> Cab;                // set on success
    std::string Error;                           // the text for the ROM-problem window otherwise
    std::vector<assets::ShortEntry> Short = {};  // images found but too short, a line each on standard error
    std::string Notice = {};                     // a problem the run goes on despite, one line for the log
    bool Ok() const { return Cab != nullptr; }
};

// Builds the cabinet. audio may be null: the cabinet then runs at 48000
// samples per second with nothing pulling its sound (tests, headless runs),
// and the host takes the sound with TakeSound. When audio has no device to
// open, the cabinet runs its frames unheard, says so in a toast and sets
// Notice.
NewResult New(const Options& opt, AudioOut* audio);

// Where the time of the frames goes, for the runner's --bench: each frame
// adds its nanoseconds to the sections.
struct Profile {
    std::int64_t CPU = 0, Sound = 0, Stats = 0, History = 0, Draw = 0;
};

// How the sound hand-over stands, for the timing log.
struct AudioLevels {
    std::int64_t Fill = 0;     // stereo frames waiting in the ring
    std::int64_t Silence = 0;  // frames the device found no sound for, since the last call
    std::int64_t Trimmed = 0;  // frames discarded as too old, since the last call
    double Rate = 0;           // samples per emulated second the board renders at
};

// What a host or a test may read of the run besides the machine and the
// statistics, as it stands after the last tick.
struct Readout {
    View Shown = View::Landscape;
    bool Panels = false;       // the QUELBAR+ panels of the landscape view
    bool Paused = false;
    bool Help = false;         // the help screen is up (the game waits)
    bool Dips = false;         // the DIP screen is open (the game runs on)
    bool Controls = false;     // the controls screen is up (the game waits)
    std::int64_t ControlsFocus = 0;  // its row in focus
    bool Binding = false;      // it waits for the key or button to bind
    std::int64_t DipFocus = -1;  // the item the DIP screen has in focus, -1 for none
    bool ButtonLit = false;    // the landscape view's DIP button, under the pointer
    bool Rewinding = false;    // this tick went back a frame
    bool Fast = false;         // this tick ran fast-forward
    std::string_view Toast;    // the message shown, empty when none
    std::int64_t Volume = 100; // percent
    bool Muted = false;
    bool NoDevice = false;     // no sound device: the frames run unheard
    std::int64_t Slot = 1;     // the save-state slot of F5 and F9
    std::int64_t RunAhead = 0; // frames the picture runs ahead of the machine
    video::PictureStyle Style;  // its scaling and the tube's look
    std::int64_t Frames = 0;   // ticks that ran the board (a state and rewind take it back)
    std::size_t RewindFrames = 0, RewindBytes = 0;  // the rewind history's length and size
};

// One cabinet per run; only the loop thread calls it.
class Cabinet {
public:
    Cabinet(const Cabinet&) = delete;
    Cabinet& operator=(const Cabinet&) = delete;
    ~Cabinet();

    // One tick: controls, hot keys, one emulated frame, sound hand-off,
    // statistics. Returns Status::Quit to end the run.
    Status Update(const Input& in, Window& win);
    // Composes the picture for a logical screen of W x H pixels; the canvas
    // is the cabinet's and stays as it is until the next call.
    Picture Draw(std::int64_t W, std::int64_t H);
    // Stops the audio output and saves the statistics and the settings.
    void Close();

    // The state of the run as a state file's bytes, into out (cleared first;
    // its storage is reused).
    void SaveState(std::vector<std::uint8_t>& out) const;
    // Takes a state file's bytes; a file of another ROM set, another
    // version, a damaged, truncated or random one is refused with the reason
    // and changes nothing.
    StateResult LoadState(std::span<const std::uint8_t> bytes);

    // What a host sets from outside the player's controls: a recording's
    // lines, a front end's options. Each acts at once, as the player's key
    // for it would (the view and the panels are kept in settings.json).
    void SetView(View v);
    void SetPanels(bool on);
    // The switch byte; the game reads it when the machine next starts.
    void SetSwitches(std::uint8_t dsw0);
    // As the reset key: the machine starts again, with a message.
    void ResetMachine();
    // The player's keys and buttons for the controls; a recording's lines
    // set them as the player had them (kept in settings.json).
    const Bindings& ControlKeys() const;
    void SetControlKeys(const Bindings& b);
    // Frames the picture runs ahead of the machine, 0 (off) to 3, as the
    // run-ahead key cycles them (kept in settings.json).
    void SetRunAhead(std::int64_t frames);
    // Off: the frames from now on run without their sound, which nobody
    // hears (a front end with its sound off, a run that writes none): the
    // machine runs on exactly as with it, faster, and no samples come.
    void SetHeard(bool on);
    // Shows a toast; an empty text takes the one shown away.
    void Say(std::string_view text);
    // On while the run plays a recording back (--play): what it plays is no
    // game of the player's and no choice of theirs, so neither statistics
    // nor settings are saved. Off again (the playback stopped and the
    // player took over), the all-time counts are those from before it.
    void Replaying(bool on);
    // Told the bytes of a state file the player loaded (F9), after it took
    // the run's place: a recording keeps it.
    void OnStateLoaded(std::function<void(std::span<const std::uint8_t>)> told);
    // Hands the statistics counted so far and the settings to the writer,
    // as Close does, without ending the run (a host's own save point).
    void Save();
    // Waits until every file handed to the background writer is written,
    // and delivers what the writes found (their toasts).
    void Flush();
    // Makes c the all-time statistics (the player brings theirs from
    // elsewhere), written to stats.json at once; what was counted before is
    // replaced. Returns why it could not be, empty when done; on failure
    // nothing changes.
    std::string ImportStats(const stats::Counts& c);
    // Adds each frame's time to p from now on (null: stops).
    void SetProfile(Profile* p);

    // The sound for a host that takes it itself (New without an audio
    // output): moves up to out.size() interleaved stereo values into out,
    // oldest first; returns how many.
    std::size_t TakeSound(std::span<float> out);
    // Interleaved stereo values waiting to be taken.
    std::size_t SoundWaiting() const;
    // Stereo frames a second of the output.
    std::int64_t SampleRate() const;
    // The fill of the audio ring and what it lost since the last call.
    AudioLevels TakeAudioLevels();

    // The read-only view.
    const board::Board& Machine() const;
    const stats::Tracker& Stats() const;
    Readout Now() const;
    // A logical-screen position mapped to canvas pixels by the last draw;
    // (-1, -1) before the first draw.
    std::pair<std::int64_t, std::int64_t> CanvasAt(std::int64_t x, std::int64_t y) const;
    // The file of save-state slot n: named by the ROM set and the slot in
    // the configuration folder's "states"; empty without files.
    std::filesystem::path SlotPath(std::int64_t n) const;
    // The game's work RAM (video RAM page 0), writable: a front end's cheats
    // and achievement sets address it.
    std::span<std::uint8_t> WorkRAM();
    // Page 0 or 1 of the video RAM (0 is WorkRAM), writable, for a front
    // end's map of the machine's memory; empty for another page.
    std::span<std::uint8_t> RAMPage(std::size_t page);

    struct Inside;  // the parts, in inside.h

private:
    friend NewResult New(const Options& opt, AudioOut* audio);
    explicit Cabinet(std::unique_ptr<Inside> in);
    std::unique_ptr<Inside> in;
};

// What the statistics tracker is shown of the board after a frame: the
// game's bytes from its work RAM (video RAM page 0, whichever page the
// processor has selected), the control byte and the melody's tune.
stats::Observation Observe(const board::Board& b);

// Logical screen for a window of w x h at the given device scale: one
// logical pixel per device pixel.
std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale);

}  // namespace cabinet
