// Run-ahead against whole runs: with the picture running ahead, everything
// but the picture is what it is without: the machine and the cabinet's
// state after every tick (so the statistics, the rewind history and a
// recording's input), and the sound, as the expected files pin it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "files/files.h"
#include "golden/golden.h"

#if defined(GOLDEN_DIR) && defined(DEMO_SET)

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& b) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t v : b) h = (h ^ v) * 1099511628211ull;
    return h;
}

TEST(RunAhead, OnlyThePictureChangesInEveryGoldenScript) {
    const std::vector<std::filesystem::path> scripts = golden::Scripts(GOLDEN_DIR);
    ASSERT_FALSE(scripts.empty());
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        std::filesystem::path expectedFile = script;
        expectedFile.replace_extension(".expected");
        const files::ReadResult text = files::ReadFileLimited(expectedFile);
        ASSERT_TRUE(text.Ok());
        const golden::ResultsOr expected = golden::Parse(text.Text);
        ASSERT_TRUE(expected.Ok()) << expected.Error;

        // The state after every tick without run-ahead...
        std::vector<std::uint64_t> states;
        std::vector<std::uint8_t> bytes;
        const golden::ResultsOr plain = golden::Run(script, DEMO_SET, [&](const cabinet::Cabinet& c, std::int64_t) {
            c.SaveState(bytes);
            states.push_back(fnv1a(bytes));
        });
        ASSERT_TRUE(plain.Ok()) << plain.Error;
        ASSERT_EQ(plain.Value, expected.Value) << "the run without run-ahead is the expected one";

        for (const std::int64_t n : {1, 3}) {
            SCOPED_TRACE("run-ahead " + std::to_string(n));
            std::int64_t firstDiffering = -1;
            const golden::ResultsOr ahead = golden::Run(
                script, DEMO_SET,
                [&](const cabinet::Cabinet& c, std::int64_t tick) {
                    c.SaveState(bytes);
                    const auto i = static_cast<std::size_t>(tick - 1);
                    if (firstDiffering < 0 && (i >= states.size() || fnv1a(bytes) != states[i])) firstDiffering = tick;
                },
                n);
            ASSERT_TRUE(ahead.Ok()) << ahead.Error;
            EXPECT_EQ(firstDiffering, -1) << "the state differs after tick " << firstDiffering;
            EXPECT_EQ(ahead.Value.RAM, expected.Value.RAM);
            EXPECT_EQ(ahead.Value.Sound, expected.Value.Sound);
            ASSERT_EQ(ahead.Value.Points.size(), expected.Value.Points.size());
            for (std::size_t i = 0; i < expected.Value.Points.size(); i++)
                EXPECT_EQ(ahead.Value.Points[i].Sound, expected.Value.Points[i].Sound) << "at " << expected.Value.Points[i].Tick;
        }
    }
}

}  // namespace

#endif
