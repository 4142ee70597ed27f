#pragma once
// What the program runs around the cabinet each tick: the player's input as
// it is, written to a recording (--record), or a recording played back in
// place of the player's input (--play). Kept apart from the window so that
// both are tested without one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/outcome.h"

namespace cabinet {

class Recorder;  // the cabinet's own (record.h)

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Opens the recording to write or the one to play, as opt asks; before
    // the cabinet's first tick.
    Outcome Start(Cabinet& c, const Options& opt);
    // One tick of the cabinet.
    Status Update(const Input& in, Window& win);
    // The cabinet's picture for a logical screen of W x H pixels.
    Picture Draw(std::int64_t W, std::int64_t H);
    // Ends the recording; fails when it could not be written completely.
    Outcome Close();

private:
    Cabinet* cab = nullptr;
    std::unique_ptr<Recorder> rec;  // made with the session, so never null
    bool playing = false;
    bool ended = false;             // the recording played to its end
    ScriptRun play{{}, {}};         // the recording played back
    Bindings own;                   // the player's controls, which a recording played back replaces
    std::int64_t tick = 0;
    std::int64_t w = 0, h = 0;      // the logical screen of the last draw
};

}  // namespace cabinet
