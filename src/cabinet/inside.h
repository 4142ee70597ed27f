#pragma once
// What a cabinet is made of, and the steps of its tick and its draw. Each
// part owns its state (see its header); the cabinet composes them, in the
// order a tick runs:
//
//   the writer's answers -> a slot's load (F9) -> the gamepads -> the
//   controls screen, if up (nothing else acts then) -> the keys that act on
//   every screen (window, reset, pointer, screenshot, volume) -> the DIP
//   screen or the help, if up -> the game's keys (pause, slot, view,
//   panels, the DIP screen) -> the frames (rewind, a paused step,
//   fast-forward or one frame) -> a slot's save (F5) -> the toast's clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "cabinet/bindings.h"
#include "cabinet/cabinet.h"
#include "cabinet/controlscreen.h"
#include "cabinet/dipinput.h"
#include "cabinet/gameinput.h"
#include "cabinet/kept.h"
#include "cabinet/overlay.h"
#include "cabinet/player.h"
#include "cabinet/pointer.h"
#include "cabinet/rewind.h"
#include "cabinet/runahead.h"
#include "cabinet/screens.h"
#include "cabinet/soundout.h"
#include "dipui/dipui.h"
#include "stats/stats.h"

namespace cabinet {

// Ticks between periodic saves of the statistics.
inline constexpr std::int64_t statsSaveTicks = 600;

struct Cabinet::Inside {
    // Builds the machine from a loaded ROM set for an output at rate, its
    // files in dir (empty: none).
    Inside(const assets::ROMs& set, std::int64_t rate, const Options& opt, const std::filesystem::path& dir);
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

    // The machine, and what is derived from its ROM set.
    std::unique_ptr<const assets::ROMs> roms;  // the boards refer to it
    board::Board b;
    board::Board scratch;  // a state is read into this before it is taken
    board::Gfx gfx;
    std::uint32_t romID;   // RomSetID of the set
    std::int64_t frames = 0;  // ticks that ran the board

    // What the player sees and how.
    View view = View::Landscape;
    bool plus = false;     // statistics panels in the landscape view
    video::PictureStyle style;  // how the window scales the picture, and the tube's look
    bool embedded = false;
    bool padQuit = true;
    stats::Tracker tr;
    dipui::Screen dip;
    Overlay overlay;
    Screens screens;

    // The player's input and conveniences.
    Bindings binds;  // the player's keys and buttons
    ControlScreen controls;
    GameInput input;
    Pointer pointer;
    DipInput dipIn;
    Player player;
    Rewind history;
    RunAhead ahead;
    bool keepHistory = true;
    bool heard = true;  // frames render their sound
    bool deviceless = false;  // no sound device: frames run unheard whatever heard says
    std::vector<std::uint8_t> stateBuf;  // a state's bytes, storage reused
    bool rewinding = false;   // this tick went back a frame
    bool fast = false;        // this tick ran fast-forward
    bool shotWanted = false;  // the next draw writes a screenshot
    std::function<void(std::span<const std::uint8_t>)> stateLoaded;
    Profile* profile = nullptr;
    LogSink log;  // the host's, or standard error

    SoundOut sound;
    // Last, so that it is the first to go: its writer finishes the jobs that
    // refer to the tracker above before it stops.
    KeptFiles kept;

    // The tick's steps (tick.cpp).
    Status update(const Input& in, Window& win);
    // The keys that act on every screen, the DIP screen's included.
    void everyScreen(const Input& in, const PadState& ps, Window& win);
    // The keys of the game's screen; false when the tick ends here.
    void gameKeys(const Input& in, const PadState& ps);
    // A tick of the controls screen.
    void controlsScreen(const Input& in);
    // The tick's frames, as the rewind, pause and fast-forward keys ask.
    void runFrames(const Input& in, const PadState& ps);
    // One emulated frame with the input byte c; sound goes to the ring
    // unless silent. Counts the statistics, the frame and its history.
    void frame(std::uint8_t c, bool silent);
    // Sets the frames the picture runs ahead (clamped to 0-maxRunAhead).
    void setRunAhead(std::int64_t n);
    Status quit();
    void fullScreen(Window& win);
    void loadSlot();
    void saveSlot();
    // The next slot chosen (F6): its picture and the time it was saved,
    // or that it is empty.
    void showSlot();
    // The game's own picture in the view in use, drawn now.
    video::Image& gameCanvas();

    // The picture (draw.cpp).
    Picture draw(std::int64_t W, std::int64_t H);

    // Save states (state.cpp): the state without its file header, as rewind
    // keeps it for each frame.
    void savePayload(std::vector<std::uint8_t>& out) const;
    StateResult loadPayload(std::span<const std::uint8_t> payload);
    void saveState(std::vector<std::uint8_t>& out) const;
    StateResult loadState(std::span<const std::uint8_t> bytes);

    // The settings as they stand, for settings.json.
    Settings settings() const;
    void postSettings() { kept.PostSettings(settings()); }
};

}  // namespace cabinet
