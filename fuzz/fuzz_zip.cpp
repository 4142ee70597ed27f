// Arbitrary bytes as a ZIP archive, straight from memory: every record the
// reader hands out must be readable or refused without a fault, a read that
// succeeds fills exactly the declared size, and an error always has a text.
// Run with -malloc_limit_mb=8: the reader never sizes anything after a claim
// beyond what the caller allowed (1 MiB here).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "assets/zip.h"

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "fuzz_zip: %s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    assets::MemorySource src(std::span(data, size));
    assets::ZipReader z;
    if (z.Open(src) != assets::ZipError::None) {
        if (z.Text().empty()) fail("an open error without a text");
        return 0;
    }
    assets::ZipEntry e;
    std::vector<std::uint8_t> out;
    while (z.Next(e)) {
        if (e.Size > assets::MaxEntryBytes) continue;
        if (z.Read(e, out) && out.size() != e.Size) fail("a read that does not fill the declared size");
    }
    if ((z.Error() == assets::ZipError::None) != z.Text().empty()) fail("an error and its text disagree");
    return 0;
}
