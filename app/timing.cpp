/*
 * Writes one text line per tick by holding a tick's facts back until it is known whether a draw
 * followed. Tick() parks the facts and Drawn() completes them with the draw's times; a further
 * tick, a note or Close() writes them with zero times and -1 instead. A failed write only sets a
 * flag, which Close() turns into an error.
 */
#include "app/timing.h"

#include <algorithm>
#include <cstdio>

#include "places/places.h"

namespace app {

cabinet::Outcome TimingLog::Open(const std::string& p) {
    (void)Close();
    path = p;
    if (const files::FileResult r = f.Open(places::PathFromUTF8(p)); !r.Ok())
        return {p + ": cannot be written: " + files::Reason(r)};
    // Assigned, not or-ed, so a failure in an earlier log does not carry over. Open() still
    // succeeds when this write fails; Close() reports it.
    failed = !f.Append("# tick update_us draw_us present_us fill silence trimmed rate input_age_us shown_us\n").Ok();
    return {};
}

void TimingLog::flush(const DrawTimes& d) {
    // The first draw clears pending, so a second draw after the same tick adds no line.
    if (!pending || !f.IsOpen()) return;
    pending = false;
    const TickFacts& t = waiting;
    // A line is far shorter than the buffer: no allocation a tick.
    char line[192];
    const int n = std::snprintf(line, sizeof line, "%lld %lld %lld %lld %lld %lld %lld %.0f %lld %lld\n",
                                static_cast<long long>(t.Tick), static_cast<long long>(t.UpdateMicros),
                                static_cast<long long>(d.Draw), static_cast<long long>(d.Present),
                                static_cast<long long>(t.Fill), static_cast<long long>(t.Silence),
                                static_cast<long long>(t.Trimmed), t.Rate, static_cast<long long>(t.InputAge),
                                static_cast<long long>(d.SinceTick));
    // snprintf returns the length it wanted, so 192 or more means a cut line, which is left out
    // and counted as a failure.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof line || !f.Append({line, static_cast<std::size_t>(n)}).Ok())
        failed = true;
}

void TimingLog::Tick(const TickFacts& t) {
    if (!f.IsOpen()) return;
    flush({0, 0, -1});  // a tick that no draw followed
    waiting = t;
    pending = true;
}

void TimingLog::Drawn(const DrawTimes& t) { flush(t); }

void TimingLog::Note(const char* topic, const char* how) {
    if (!f.IsOpen()) return;
    // The waiting tick goes out first, which keeps the note after the line of the tick it
    // followed.
    flush({0, 0, -1});
    char line[160];
    const int n = std::snprintf(line, sizeof line, "# %s: %s\n", topic, how);
    if (n < 0 || !f.Append({line, std::min(static_cast<std::size_t>(n), sizeof line - 1)}).Ok()) failed = true;
}

cabinet::Outcome TimingLog::Close() {
    if (!f.IsOpen()) return {};
    flush({0, 0, -1});
    const files::FileResult r = f.Close();
    if (failed || !r.Ok()) return {path + ": the timing log could not be written completely"};
    return {};
}

}  // namespace app
