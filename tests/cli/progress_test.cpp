// The progress line of long runs: what it says, how often, and that it
// says nothing away from a terminal.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

struct lineCase {
    const char* Name;
    std::int64_t Done, Total;
    double Elapsed;
    const char* Want;
};

constexpr double tick = 1.0 / 60;

constexpr lineCase lineCases[] = {
    {"nothing run yet", 0, 216000, 0, "tick 0 of 216000 (0 %)"},
    {"a twentieth in a second", 10800, 216000, 1.0, "tick 10800 of 216000 (5 %), 180x real time, 0:19 left"},
    {"slow: hours left", 60, 216000, 2.0, "tick 60 of 216000 (0 %), 1x real time, 1:59:58 left"},
    {"the last tick", 216000, 216000, 4.0, "tick 216000 of 216000 (100 %), 900x real time, 0:00 left"},
    {"seconds round up", 100, 300, 1.0, "tick 100 of 300 (33 %), 2x real time, 0:02 left"},
};

TEST(Progress, TheLineSaysTicksSpeedAndTimeLeft) {
    for (const lineCase& c : lineCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(cli::Progress::Line(c.Done, c.Total, c.Elapsed, tick), c.Want);
    }
}

// At most a line each interval, written over the last; cleared at the end.
// Off (not a terminal), nothing is ever written.
TEST(Progress, OverwritesItselfAtMostFourTimesASecond) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "a terminal" : "not a terminal");
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        {
            cli::Progress p(f, on, 1000, tick);
            const auto t0 = cli::Progress::Clock::now();
            EXPECT_FALSE(p.At(10, t0 + 100ms)) << "too soon";
            EXPECT_EQ(p.At(20, t0 + 300ms), on);
            EXPECT_FALSE(p.At(30, t0 + 400ms)) << "too soon after the last";
            EXPECT_EQ(p.At(40, t0 + 600ms), on);
        }
        std::rewind(f);
        std::string written;
        for (int ch; (ch = std::fgetc(f)) != EOF;) written += static_cast<char>(ch);
        std::fclose(f);
        if (!on) {
            EXPECT_EQ(written, "");
            continue;
        }
        EXPECT_EQ(written.find('\n'), std::string::npos) << "one line, written over";
        EXPECT_NE(written.find("\rtick 20 of 1000 (2 %)"), std::string::npos) << written;
        EXPECT_NE(written.find("\rtick 40 of 1000 (4 %)"), std::string::npos) << written;
        // Cleared at the end: blanks over the whole of the last line.
        const std::size_t lastAt = written.rfind("\rtick ");
        const std::size_t blanksAt = written.find('\r', lastAt + 1);
        ASSERT_NE(blanksAt, std::string::npos) << written;
        const std::size_t lastWidth = blanksAt - lastAt - 1;
        std::string blanks(lastWidth + 2, ' ');
        blanks.front() = blanks.back() = '\r';
        EXPECT_EQ(written.substr(blanksAt), blanks);
    }
}

}  // namespace
