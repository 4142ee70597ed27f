#pragma once
// The progress of a long run on a terminal: one line, written over itself
// at most a few times a second, with the ticks done, the speed and the time
// left. Nothing at all when the output is not a terminal, so that scripts
// and logs stay clean.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    // Ticks between two looks at the clock, and the least time between two
    // lines.
    static constexpr std::int64_t LookEvery = 64;
    static constexpr Clock::duration Interval = std::chrono::milliseconds(250);

    // For a run of total ticks, each tickSeconds of emulated time, shown on
    // out when on (a terminal) and not otherwise.
    Progress(std::FILE* out, bool on, std::int64_t total, double tickSeconds);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Done(); }

    // Whether out is a terminal.
    static bool Terminal(std::FILE* out);

    // done ticks have run; writes the line when it is due.
    void Tick(std::int64_t done) {
        if (on && done % LookEvery == 0) look(done, Clock::now());
    }
    // The same at a given time (for tests): true when it wrote the line.
    bool At(std::int64_t done, Clock::time_point now);
    // Clears the line, when one was written.
    void Done();

    // The line for done of total ticks after elapsed seconds:
    // "tick 12000 of 216000 (5 %), 850x real time, 3:48 left".
    [[nodiscard]] static std::string Line(std::int64_t done, std::int64_t total, double elapsed, double tickSeconds);

private:
    void look(std::int64_t done, Clock::time_point now) { (void)At(done, now); }
    std::FILE* out;
    bool on;
    std::int64_t total;
    double tickSeconds;
    Clock::time_point start, last;
    std::size_t width = 0;  // of the line shown; 0 when none is
};

}  // namespace cli
