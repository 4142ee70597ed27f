#pragma once
// Recordings: a session's input written tick by tick in the runner's script
// format, so that the headless runner (or the program itself) replays the
// session exactly. The header fixes how the run starts; a save state loaded
// during the session is written beside the recording and named by a line,
// since the run cannot be rebuilt from the input alone across a load.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "cabinet/bindings.h"
#include "cabinet/outcome.h"
#include "cabinet/platform.h"
#include "files/files.h"

namespace cabinet {
class Cabinet;
}

namespace script {

class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Starts a recording at path for a cabinet that has not run yet: the
    // header with its switch byte, view and panels.
    cabinet::Outcome Open(const std::filesystem::path& path, const cabinet::Cabinet& c);
    bool Recording() const { return f.IsOpen(); }
    // The input of tick t, given to the cabinet on a logical screen of w x h
    // pixels (pointer positions are relative to it) with the player's
    // bindings; call before the tick's Update. Only what changed since the
    // previous tick is written (bindings as they differ from the defaults at
    // first).
    void Tick(std::int64_t t, const cabinet::Input& in, std::int64_t w, std::int64_t h, const cabinet::Bindings& binds);
    // The run was replaced by a state (its file's bytes) in the tick last
    // given to Tick, before that tick ran.
    void State(std::span<const std::uint8_t> bytes);
    // Ends the recording with its end line, "TICK end" at the last tick
    // given; fails when it could not be written completely.
    cabinet::Outcome Close();

private:
    void line(const std::string& text);
    // Writes what became of one key or button since the previous tick: it
    // was held then, went down since (pressed), is held now.
    void change(const std::string& name, bool was, bool pressed, bool held);
    files::StreamFile f;
    std::filesystem::path path;
    std::int64_t states = 0;
    std::int64_t tick = 0;  // the tick last given to Tick
    cabinet::Input prev;
    cabinet::Gamepad prevPad;
    cabinet::Bindings prevBinds;
    std::int64_t prevW = -1, prevH = -1;
    bool failed = false;
};

// The gamepads of a tick as the one pad a script can hold: every button
// OR-ed over the pads, and the stick's directions as d-pad presses, which
// the cabinet reads the same way. Sticks themselves read as centred.
cabinet::Gamepad CombinedPad(const cabinet::Input& in);

}  // namespace script
