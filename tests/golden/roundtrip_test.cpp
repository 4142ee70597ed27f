// Save states against whole runs: after every tick of every golden script,
// the state of the run, loaded into a second cabinet that never runs, must
// save again to the same bytes. A field the loader reads but does not take
// (the coin pulse, the palette bank, a tracker's memory) leaves the second
// cabinet's own value in place and shows up here at the first tick it
// matters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "golden/golden.h"

#if defined(GOLDEN_DIR) && defined(DEMO_SET)

namespace {

TEST(StateRoundTrip, EveryTickOfEveryGoldenScript) {
    const std::vector<std::filesystem::path> scripts = golden::Scripts(GOLDEN_DIR);
    ASSERT_FALSE(scripts.empty());
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        cabinet::Options o;
        o.Paths = {DEMO_SET};
        o.KeepFiles = false;
        auto made = cabinet::New(o, nullptr);
        ASSERT_TRUE(made.Cab) << made.Error;
        cabinet::Cabinet& other = *made.Cab;
        std::vector<std::uint8_t> saved, again;
        std::int64_t failures = 0;
        const golden::ResultsOr r =
            golden::Run(script, DEMO_SET, [&](const cabinet::Cabinet& run, std::int64_t tick) {
                if (failures > 0) return;  // the first tick that differs says it all
                run.SaveState(saved);
                const cabinet::StateResult loaded = other.LoadState(saved);
                other.SaveState(again);
                if (!loaded.Ok() || again != saved) {
                    failures++;
                    std::size_t at = cabinet::StateHeaderSize;  // past the header, whose checksum differs too
                    while (at < std::min(saved.size(), again.size()) && saved[at] == again[at]) at++;
                    ADD_FAILURE() << "tick " << tick << ": " << (loaded.Ok() ? "" : loaded.Error)
                                  << " state of " << saved.size() << " bytes saved again as " << again.size()
                                  << ", first difference at payload byte " << at - cabinet::StateHeaderSize;
                }
            });
        ASSERT_TRUE(r.Ok()) << r.Error;
    }
}

}  // namespace

#endif
