// Arbitrary bytes as a ROM archive. The loader must give a result for every
// file (an archive error or a set, complete or not, its images missing or
// damaged) whose text fits the result, and nothing may be sized after what an archive claims: run with
// -malloc_limit_mb=8, which reports anything sized after a claim.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tempfile.h"

namespace {

const fuzzio::ScratchFile archive;

[[noreturn]] void fail(const char* why, const std::string& text) {
    std::fprintf(stderr, "fuzz_roms: %s (%s)\n", why, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive.Write(data, size);
    const std::vector<std::string> paths{archive.Path()};
    const assets::SetLoad r = assets::Load(paths);

    switch (r.Error) {
    case assets::LoadError::None:
        if (!r.Text.empty() || !r.Missing.empty() || !r.Short.empty() || !r.Damaged.empty())
            fail("a complete set with an error text", r.Text);
        break;
    case assets::LoadError::Missing:
        if ((r.Missing.empty() && r.Damaged.empty()) || r.Text != assets::SetProblem(r.Missing, r.Damaged))
            fail("missing set without names", r.Text);
        // A damaged image is there: it is not missing too, and it says why.
        for (const assets::DamagedEntry& e : r.Damaged) {
            if (std::find(r.Missing.begin(), r.Missing.end(), e.Name) != r.Missing.end() || e.Reason.empty() ||
                e.Archive != archive.Path())
                fail("a damaged image that is also missing, or without its reason", assets::DamagedText(e));
        }
        // Only a missing row can be short, and only by being shorter than it needs.
        for (const assets::ShortEntry& e : r.Short) {
            if (std::find(r.Missing.begin(), r.Missing.end(), e.Name) == r.Missing.end() || e.Size >= e.Needed ||
                e.Archive != archive.Path())
                fail("a short image that is not missing, or not short", assets::ShortText(e));
        }
        break;
    case assets::LoadError::NotFound:
        fail("the archive written just now was not found", r.Text);
    case assets::LoadError::NotArchive:
    case assets::LoadError::Unreadable:
        if (r.Text.rfind(std::string(assets::BaseName(archive.Path())) + ": ", 0) != 0)
            fail("an archive error without the file name", r.Text);
        break;
    }
    return 0;
}
