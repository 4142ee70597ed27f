// The timing log's lines: one per tick, the draw's times on the tick it
// followed, zeros for ticks that no draw followed.
#include "app/timing.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

TEST(TimingLog, OneLinePerTickWithTheDrawThatFollowedAndThePacing) {
    const auto path = std::filesystem::temp_directory_path() / "quelbar-timing-test.log";
    {
        app::TimingLog log;
        ASSERT_TRUE(log.Open(path.string()).Ok());
        log.Note("sound", "no device, frames run unheard");
        log.Note("pacing", "60 ticks a second by the clock: no refresh to wait on");
        log.Tick({0, 120, 2400, 3360, 0, 48828, 4100});  // a key waited 4.1 ms for this tick
        log.Drawn({60, 900, 1100});
        log.Note("pacing", "one tick per refresh, display 59.94 Hz");  // notes fall between the ticks
        log.Tick({1, 110, 2399, 0, 0, 48830});  // a catch-up tick: no draw of its own
        log.Tick({2, 130, 2401, 0, 2, 48829});
        log.Drawn({55, 800, 16900});
        log.Tick({3, 100, 2402, 0, 0, 48829});  // the run ends before its draw
        ASSERT_TRUE(log.Close().Ok());
    }
    EXPECT_EQ(testfs::ReadBytes(path),
              "# tick update_us draw_us present_us fill silence trimmed rate input_age_us shown_us\n"
              "# sound: no device, frames run unheard\n"
              "# pacing: 60 ticks a second by the clock: no refresh to wait on\n"
              "0 120 60 900 2400 3360 0 48828 4100 1100\n"
              "# pacing: one tick per refresh, display 59.94 Hz\n"
              "1 110 0 0 2399 0 0 48830 -1 -1\n"
              "2 130 55 800 2401 0 2 48829 -1 16900\n"
              "3 100 0 0 2402 0 0 48829 -1 -1\n");
    std::filesystem::remove(path);
    app::TimingLog bad;
    EXPECT_EQ(bad.Open("/nonexistent-dir/x.log").Error, "/nonexistent-dir/x.log: cannot be written: no such file or directory");
}

}  // namespace
