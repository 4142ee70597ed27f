#pragma once
// The game's reaction time to a key, for the runner's --latency.
#include <cstdint>
#include <span>
#include <string>

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"

namespace script {

// The game's reaction time to a key, in frames: from a save state, two
// cabinets built from opt run on side by side with no input, until tick at,
// where one of them gets the key held down and the other nothing; the
// answer is the first tick, counted from at, whose picture differs between
// the two (0: the picture of the very tick the key went down), in the
// classic view, which shows the game's picture alone. Frames is -1
// when nothing differs within limit ticks.
struct [[nodiscard]] LatencyResult {
    std::int64_t Frames = -1;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};
LatencyResult MeasureLatency(const cabinet::Options& opt, std::span<const std::uint8_t> state, cabinet::Key key,
                             std::int64_t at, std::int64_t limit = 60);

}  // namespace script
