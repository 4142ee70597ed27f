#include "app/timing.h"

namespace app {

cabinet::Outcome TimingLog::Open(const std::string& p) {
    (void)Close();
    path = p;
    f = std::fopen(p.c_str(), "wb");
    if (!f) return {p + ": cannot be written"};
    failed = std::fputs("# tick update_us draw_us present_us fill silence trimmed rate\n", f) < 0;
    return {};
}

void TimingLog::flush(std::int64_t drawUs, std::int64_t presentUs) {
    if (!pending || !f) return;
    pending = false;
    const TickFacts& t = waiting;
    if (std::fprintf(f, "%lld %lld %lld %lld %lld %lld %lld %.0f\n", static_cast<long long>(t.Tick),
                     static_cast<long long>(t.UpdateMicros), static_cast<long long>(drawUs),
                     static_cast<long long>(presentUs), static_cast<long long>(t.Fill),
                     static_cast<long long>(t.Silence), static_cast<long long>(t.Trimmed), t.Rate) < 0)
        failed = true;
}

void TimingLog::Tick(const TickFacts& t) {
    if (!f) return;
    flush(0, 0);  // a tick that no draw followed
    waiting = t;
    pending = true;
}

void TimingLog::Drawn(std::int64_t drawUs, std::int64_t presentUs) { flush(drawUs, presentUs); }

cabinet::Outcome TimingLog::Close() {
    if (!f) return {};
    flush(0, 0);
    if (std::fclose(f) != 0) failed = true;
    f = nullptr;
    if (failed) return {path + ": the timing log could not be written completely"};
    return {};
}

}  // namespace app
