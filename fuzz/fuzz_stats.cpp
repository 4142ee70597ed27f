// Arbitrary text as stats.json and as settings.json. Reading must never
// fail loudly, and what was read must survive being written and read back:
// the values a user's file gave are the values the next run sees.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cabinet/settings.h"
#include "stats/stats.h"
#include "tempfile.h"

namespace {

const fuzzio::ScratchFile in, again;

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "fuzz_stats: %s does not round-trip\nfirst:\n%s\nsecond:\n%s\n", what, first.c_str(),
                 second.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    in.Write(data, size);

    // Statistics: Encode is exactly what Save writes (Save adds only the
    // atomic replacement, whose flush to disk would slow the fuzzer).
    stats::Tracker first = stats::New();
    (void)first.Load(in.Path());
    const std::string text = stats::Encode(first.Life);
    again.Write(text.data(), text.size());
    stats::Tracker second = stats::New();
    const files::LoadResult back = second.Load(again.Path());
    if (!(second.Life == first.Life) || back.Status != files::LoadStatus::Read)
        fail("stats.json", text, stats::Encode(second.Life));

    // Settings: a file holding anything reads as valid settings.
    const cabinet::Settings s = cabinet::LoadSettings(in.Path());
    if (s.View != cabinet::View::Landscape && s.View != cabinet::View::Classic) fail("settings.json (View out of range)", cabinet::EncodeSettings(s), "");
    const std::string stext = cabinet::EncodeSettings(s);
    again.Write(stext.data(), stext.size());
    const cabinet::SettingsLoad t = cabinet::ReadSettings(again.Path());
    if (!(t.Value == s) || t.Loaded.Status != files::LoadStatus::Read)
        fail("settings.json", stext, cabinet::EncodeSettings(t.Value));
    return 0;
}
