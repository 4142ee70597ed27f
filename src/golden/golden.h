#pragma once
// The golden corpus: whole runs of the cabinet pinned to the last bit.
// Each run is an input script (NAME.script, the runner's format) with a header of
// comments fixing its length and view:
//
//   # frames 1800
//   # view classic            (or landscape, the default; "plus off" turns the panels off)
//
// and its expected results in a text file beside it (NAME.expected): a hash
// of both video RAM pages at the end, of the whole sound, and every 60 ticks
// one of the picture and one of that stretch of sound, so that a change
// shows where it begins.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "video/image.h"

namespace cabinet {
class Cabinet;
}

namespace golden {

struct Checkpoint {
    std::int64_t Tick = 0;      // after this many ticks
    std::uint64_t Picture = 0;  // the canvas's size and pixels
    std::uint64_t Sound = 0;    // the samples of the last 60 ticks
    bool operator==(const Checkpoint&) const = default;
};

struct Results {
    std::int64_t Frames = 0;
    std::uint64_t RAM = 0;
    std::uint64_t Sound = 0;  // every sample of the run
    std::vector<Checkpoint> Points;
    bool operator==(const Results&) const = default;
};

// The hash a checkpoint keeps of a picture: its size and every pixel.
std::uint64_t PictureHash(const video::Image& img);

// A run's results, or why there are none.
struct [[nodiscard]] ResultsOr {
    Results Value;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// Told the cabinet after each tick it ran (ticks counted from 1), for
// checks that follow a run tick by tick.
using Observer = std::function<void(const cabinet::Cabinet& cab, std::int64_t tick)>;

// Runs a script on the ROM set in archive.
// The corpus's scripts in dir (DIR/*.script), sorted; none when dir cannot
// be read.
std::vector<std::filesystem::path> Scripts(const std::filesystem::path& dir);

// runAhead: the frames the picture runs ahead (the expected files are
// made without).
ResultsOr Run(const std::filesystem::path& script, const std::string& archive, const Observer& after = {},
              std::int64_t runAhead = 0);

// The expected file's text, and reading it back (failing when it is
// malformed).
std::string Format(const std::string& name, const Results& r);
ResultsOr Parse(const std::string& text);

// Where two results part: "" when equal, else e.g. "picture from tick 420,
// sound from tick 360, RAM at the end".
std::string Compare(const Results& want, const Results& got);

}  // namespace golden
