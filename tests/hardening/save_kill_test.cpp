// Saving must survive being killed at any moment: a process that saves
// stats.json and settings.json in a tight loop is killed again and again,
// and after every kill each file holds exactly the old or the new content.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "assets/zipfile.h"
#include "cabinet/settings.h"
#include "stats/stats.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Two contents of different lengths, so that a mixture of them or a cut
// one cannot pass for either. The same best score: a save keeps the better
// of the file's and its own, and the saves go back and forth.
const stats::Counts statsA{1, 2, 3, 4, 5, 6, 9999990};
const stats::Counts statsB{1000000007, 222222222222, 3, 44444, 5, 666666666, 9999990};
const cabinet::Settings settingsA{cabinet::View::Landscape, true, 96};
const cabinet::Settings settingsB{cabinet::View::Classic, false, std::nullopt};

// The child: saves both files over and over, alternating the contents,
// until it is killed; writes one byte to ready after the first pair, so
// that the parent's random delay starts inside the loop. Never returns.
[[noreturn]] void saveForever(const fs::path& statsPath, const fs::path& settingsPath, int ready) {
    for (std::uint64_t i = 0;; i++) {
        const bool b = (i & 1) != 0;
        const stats::Counts& want = b ? statsB : statsA;
        // A save adds what is unsaved to what the file holds: the
        // difference takes the file to the other content.
        stats::Tracker t = stats::New();
        (void)t.Load(statsPath);
        const stats::Counts& has = t.Life;
        t.Unsaved = {want.Games - has.Games, want.Shots - has.Shots, want.Hits - has.Hits,
                     want.Shields - has.Shields, want.Motherships - has.Motherships, want.ShipsLost - has.ShipsLost,
                     want.BestScore};
        t.Dirty = true;
        (void)cabinet::SaveStats(statsPath, t);
        (void)cabinet::SaveSettings(settingsPath, b ? settingsB : settingsA);
        if (i == 0) {
            const char go = 1;
            if (write(ready, &go, 1) != 1) _exit(1);
            close(ready);
        }
    }
}
#endif

TEST(SaveKilled, EveryFileIsWholeOldOrNew) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    testzip::TempDir tmp;
    const fs::path dir = tmp.Path() / "quelbar";
    const fs::path statsPath = dir / "stats.json";
    const fs::path settingsPath = dir / "settings.json";
    stats::Tracker first = stats::New();
    first.Life = statsA;
    first.Dirty = true;
    ASSERT_TRUE(cabinet::SaveStats(statsPath, first).Ok());
    ASSERT_TRUE(cabinet::SaveSettings(settingsPath, settingsA).Ok());
    const std::string statsTexts[] = {stats::Encode(statsA), stats::Encode(statsB)};
    const std::string settingsTexts[] = {cabinet::EncodeSettings(settingsA), cabinet::EncodeSettings(settingsB)};

    std::mt19937 rng(20240611);
    // Up to 15 ms after the first save: long enough for several more,
    // short enough that many kills land inside one.
    std::uniform_int_distribution<long> delayNs(0, 15'000'000);
    constexpr int rounds = 250;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            close(ready[0]);
            saveForever(statsPath, settingsPath, ready[1]);
        }
        close(ready[1]);
        char go = 0;
        const bool started = read(ready[0], &go, 1) == 1;
        close(ready[0]);
        ASSERT_TRUE(started) << "the saver died before its first save";

        const timespec pause{0, delayNs(rng)};
        nanosleep(&pause, nullptr);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own";

        const std::string st = readAll(statsPath);
        const std::string se = readAll(settingsPath);
        ASSERT_TRUE(st == statsTexts[0] || st == statsTexts[1]) << "stats.json holds:\n" << st;
        ASSERT_TRUE(se == settingsTexts[0] || se == settingsTexts[1]) << "settings.json holds:\n" << se;
        // What is on disk also reads back as one of the two.
        stats::Tracker t = stats::New();
        EXPECT_EQ(t.Load(statsPath).Status, files::LoadStatus::Read);
        EXPECT_TRUE(t.Life == statsA || t.Life == statsB);
        const cabinet::Settings s = cabinet::LoadSettings(settingsPath);
        EXPECT_TRUE(s == settingsA || s == settingsB);

        // A kill between creating a temporary and renaming it leaves that
        // temporary behind; later saves must not let them pile up: at most
        // the one of the latest kill may remain beside each file.
        int strayStats = 0, straySettings = 0;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // The lock the statistics' saves take turns through stays.
            if (name == "stats.json" || name == "settings.json" || name == "stats.json.lock") continue;
            names.push_back(name);
            (name.rfind("stats.json", 0) == 0 ? strayStats : straySettings)++;
        }
        ASSERT_TRUE(strayStats <= 1 && straySettings <= 1) << "stray files: " << ::testing::PrintToString(names);
    }
#endif
}

}  // namespace
