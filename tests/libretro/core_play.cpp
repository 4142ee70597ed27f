// Plays the core's test game through the tests' own front end and writes
// what the core handed over: for each tick the picture's size and a hash of
// its pixels, then every sample. Built for Linux and for Windows, so that
// the two builds of the core can be compared byte for byte (under Wine).
//
//   core_play CORE ARCHIVE OUT
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libretro/driver.h"
#include "libretro/frontend.h"

namespace {

void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// FNV-1a over the pixels' bytes, little end first.
std::uint64_t hashPixels(const testfe::Frame& f) {
    std::uint64_t h = 14695981039346656037u;
    for (const std::uint32_t p : f.Pixels) {
        for (int i = 0; i < 4; i++) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211u;
        }
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: core_play CORE ARCHIVE OUT\n");
        return 2;
    }
    testfe::Frontend fe(argv[1]);
    if (!fe.Error.empty()) {
        std::fprintf(stderr, "core_play: %s\n", fe.Error.c_str());
        return 1;
    }
    if (!fe.Load(argv[2])) {
        std::fprintf(stderr, "core_play: the core did not load %s\n", argv[2]);
        return 1;
    }
    testfe::Driver d(testfe::gameScript);
    std::vector<std::uint8_t> out;
    for (std::int64_t t = 0; t < testfe::gameTicks; t++) {
        d.Tick(fe, t);
        const testfe::Frame& f = fe.Frames.back();
        put64(out, f.W);
        put64(out, f.H);
        put64(out, hashPixels(f));
        fe.Frames.clear();
    }
    for (const std::int16_t s : fe.Samples) {
        out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "core_play: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%lld ticks, %zu samples\n", static_cast<long long>(testfe::gameTicks), fe.Samples.size());
    return 0;
}
