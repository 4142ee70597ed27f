#pragma once
// The machine's speed on this host: a scripted game and the attract mode,
// each run with sound and pictures and then alone, as real-time factors.
// Shared by the runner's --bench and the page's figures, so that both
// measure the same work.
#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"

namespace speed {

// The benchmark's game: a coin, a start, and play with moves, shots and the
// shield until the ships are lost (the sound busy all the while).
std::string Game();

// One run's figures: real-time factors (emulated seconds per wall-clock
// second) and the shares of the full run's time, in percent.
struct Run {
    std::string Name;  // "game" or "attract"
    std::int64_t Ticks = 0;
    double NoDraw = 0, WithDraw = 0;  // with sound, without and with the drawing
    double CPU = 0, Sound = 0, Stats = 0, History = 0, Draw = 0, Other = 0;
    double Bare = 0;  // without sound or pictures
};

struct Result {
    std::vector<Run> Runs;
    std::string Error;  // the set could not be played
    bool Ok() const { return Error.empty(); }
};

// Runs both for ticks each on base's ROM set; no file is read or written.
Result Measure(const cabinet::Options& base, std::int64_t ticks);

// The figures as lines of text, one per run and one per bare run.
std::string Report(const Result& r);

}  // namespace speed
