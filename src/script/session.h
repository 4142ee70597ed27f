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
#include "cabinet/outcome.h"
#include "script/script.h"

namespace script {

class Recorder;  // record.h

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Opens the recording to write or the one to play, as opt asks; before
    // the cabinet's first tick.
    cabinet::Outcome Start(cabinet::Cabinet& c, const cabinet::Options& opt);
    // One tick of the cabinet.
    cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win);
    // The cabinet's picture for a logical screen of W x H pixels.
    cabinet::Picture Draw(std::int64_t W, std::int64_t H);
    // Ends the recording; fails when it could not be written completely.
    cabinet::Outcome Close();

private:
    cabinet::Cabinet* cab = nullptr;
    std::unique_ptr<Recorder> rec;  // made with the session, so never null
    bool playing = false;
    bool ended = false;             // the recording played to its end
    Replay play{{}, {}};            // the recording played back
    cabinet::Bindings own;          // the player's controls, which a recording played back replaces
    std::int64_t tick = 0;
    std::int64_t w = 0, h = 0;      // the logical screen of the last draw
};

}  // namespace script
