/*
 * Shows a run's progress by rewriting one line after a carriage return. At checks the time since
 * the last line, takes the text from Line and pads it over what was there; Done blanks it. They
 * share width, the length on display, where 0 means there is nothing to clear.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>

#include "files/files.h"

namespace cli {

// last begins at start, so a run shorter than Interval shows nothing.
Progress::Progress(std::FILE* out, bool on, std::int64_t total, double tickSeconds)
    : out(out), on(on && out != nullptr && total > 0), total(total), tickSeconds(tickSeconds), start(Clock::now()),
      last(start) {}

bool Progress::Terminal(std::FILE* out) { return files::IsTerminal(out); }

bool Progress::At(std::int64_t done, Clock::time_point now) {
    if (!on || now - last < Interval) return false;
    last = now;
    const std::string line = Line(done, total, std::chrono::duration<double>(now - start).count(), tickSeconds);
    // Back to the line's start, over the last line, blanks where it was
    // longer (no terminal's escape codes: every console takes this).
    const int pad = static_cast<int>(std::max<std::size_t>(width, line.size()) - line.size());
    std::fprintf(out, "\r%s%*s", line.c_str(), pad, "");
    std::fflush(out);
    width = line.size();
    return true;
}

void Progress::Done() {
    if (width == 0) return;
    // The second return leaves the cursor at the line's start for whatever is printed next.
    std::fprintf(out, "\r%*s\r", static_cast<int>(width), "");
    std::fflush(out);
    width = 0;
}

std::string Progress::Line(std::int64_t done, std::int64_t total, double elapsed, double tickSeconds) {
    done = std::clamp<std::int64_t>(done, 0, total);
    const double share = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 0;
    std::string line = "tick " + std::to_string(done) + " of " + std::to_string(total) + " (" +
                       std::to_string(static_cast<std::int64_t>(share)) + " %)";
    // Without ticks or time there is no rate to divide by.
    if (elapsed <= 0 || done == 0) return line;
    // For 12000 of 216000 ticks of 1/60 s after 10 s, this is 1200, giving 20x and 170 s left,
    // shown as 2:50.
    const double perSecond = static_cast<double>(done) / elapsed;
    line += ", " + std::to_string(std::llround(perSecond * tickSeconds)) + "x real time";
    // Rounded up, so 0:00 appears only when no ticks remain.
    const auto left = static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) / perSecond));
    char tail[48];
    if (left >= 3600) {
        std::snprintf(tail, sizeof tail, ", %lld:%02lld:%02lld left", static_cast<long long>(left / 3600),
                      static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    } else {
        std::snprintf(tail, sizeof tail, ", %lld:%02lld left", static_cast<long long>(left / 60),
                      static_cast<long long>(left % 60));
    }
    return line + tail;
}

}  // namespace cli
