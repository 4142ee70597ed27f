#pragma once
// The timing log (quelbar --timing-log FILE): one line per tick, for a
// player to attach to a report of stutter or sound gaps. Device-independent,
// so that the Win32 program can keep the same log.
//
//   tick update_us draw_us present_us fill silence trimmed rate input_age_us shown_us
//
// The drawing and presenting times belong to the draw that followed the
// tick (0 when several ticks ran before one draw); fill is the stereo frames
// waiting in the audio ring after the tick, silence and trimmed the frames
// the ring handed out as silence or discarded since the previous line, rate
// the samples per emulated second the board rendered at; input_age_us how
// long the oldest change of input the tick took had waited when it started
// (-1: none), shown_us the time from the tick's start to the end of its
// picture's present (-1 when no draw followed it): together the host's part
// of the latency from a key to the screen. Lines starting with # are notes
// between the ticks: the columns at the start, and the pacing in force
// ("# pacing: one tick per refresh, display 59.94 Hz") whenever it changes.
#include <cstdint>
#include <string>

#include "app/loop.h"
#include "cabinet/outcome.h"
#include "files/files.h"

namespace app {

struct TickFacts {
    std::int64_t Tick = 0;
    std::int64_t UpdateMicros = 0;
    std::int64_t Fill = 0;
    std::int64_t Silence = 0;
    std::int64_t Trimmed = 0;
    double Rate = 0;
    std::int64_t InputAge = -1;
};

class TimingLog {
public:
    TimingLog() = default;
    TimingLog(const TimingLog&) = delete;
    TimingLog& operator=(const TimingLog&) = delete;
    ~TimingLog() { (void)Close(); }

    // Starts the log at path (UTF-8).
    cabinet::Outcome Open(const std::string& path);
    bool Logging() const { return f.IsOpen(); }
    // A tick has run; its line waits for the draw that may follow.
    void Tick(const TickFacts& t);
    // The draw after the last tick, and what it cost.
    void Drawn(const DrawTimes& t);
    // A line of its own saying what changed: "# ", topic, ": " and how
    // ("# pacing: one tick per refresh, ...").
    void Note(const char* topic, const char* how);
    // Writes what waits and closes; fails when the log is incomplete.
    cabinet::Outcome Close();

private:
    void flush(const DrawTimes& t);
    files::StreamFile f;
    std::string path;
    TickFacts waiting;
    bool pending = false;
    bool failed = false;
};

}  // namespace app
