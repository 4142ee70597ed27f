/*
 * Checks a queue that takes interleaved stereo floats and gives them back as 16-bit sample bytes.
 * Tests push values with write, pull bytes with Read and mostly decode them through sampleAt. The
 * single-threaded ones cover scaling, silence when values run out, leftovers and trimming; the
 * last runs both calls on two threads at once.
 */
#include "cabinet/ring.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// The index counts 16-bit values, not frames: frame f sits at 2 * f and 2 * f + 1. The cast makes
// the upper half negative, so bytes 0x68, 0xC5 join as 0xC568 and give -15000.
std::int16_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t i) {
    return static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
}

TEST(Ring, Conversion) {
    struct Case {
        const char* Name;
        float In;
        std::int16_t Want;
    };
    // 1.0 maps to 30000, so 0.99999 becomes 29999.7 and is cut to 29999, while 2.0 becomes 60000
    // and is clamped.
    constexpr Case cases[] = {
        {"zero", 0.0f, 0},
        {"half", 0.5f, 15000},
        {"minus half", -0.5f, -15000},
        {"truncated, not rounded", 0.99999f, 29999},
        {"negative truncates toward zero", -0.99999f, -29999},
        {"full scale", 1.0f, 30000},
        {"saturates high", 2.0f, 32767},
        {"saturates low", -2.0f, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cabinet::Ring r(100);
        const float pair[] = {c.In, c.In};
        r.write(pair);
        std::vector<std::uint8_t> out(4);
        ASSERT_EQ(r.Read(out), 4u);
        EXPECT_EQ(sampleAt(out, 0), c.Want);
        EXPECT_EQ(sampleAt(out, 1), c.Want);
    }
    // The exact bytes of 0.5 and -0.5: little endian, two's complement.
    cabinet::Ring r(100);
    const float pair[] = {0.5f, -0.5f};
    r.write(pair);
    std::vector<std::uint8_t> out(4);
    r.Read(out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x98, 0x3A, 0x68, 0xC5}));
}

TEST(Ring, EmptyRingGivesSilence) {
    cabinet::Ring r(24000);
    // Filled with 0xAA so that the zeros can only come from Read.
    std::vector<std::uint8_t> out(4000, 0xAA);
    EXPECT_EQ(r.Read(out), 4000u);
    for (auto b : out) ASSERT_EQ(b, 0);
}

TEST(Ring, PartialFramesAreNotWritten) {
    cabinet::Ring r(24000);
    // Ten bytes hold two whole 4-byte frames; the last two must keep their filler.
    std::vector<std::uint8_t> out(10, 0xAA);
    EXPECT_EQ(r.Read(out), 8u);
    EXPECT_EQ(out[8], 0xAA);
    EXPECT_EQ(out[9], 0xAA);
}

TEST(Ring, OddValueWaitsForItsPartner) {
    cabinet::Ring r(24000);
    const float three[] = {0.1f, 0.2f, 0.3f};
    r.write(three);
    std::vector<std::uint8_t> out(8);
    r.Read(out);
    EXPECT_EQ(sampleAt(out, 0), 3000);
    EXPECT_EQ(sampleAt(out, 1), 6000);
    EXPECT_EQ(sampleAt(out, 2), 0);  // the second frame is silence
    EXPECT_EQ(sampleAt(out, 3), 0);
    EXPECT_EQ(r.Size(), 1u);         // and the third value stays for later
}

TEST(Ring, TrimsTheOldestPairs) {
    struct Case {
        const char* Name;
        std::size_t Held, Added, WantSize;
    };
    // Only whole pairs are dropped: 23999 + 2 is one over, so nothing goes; 50001 is 26001 over,
    // so 26000 go.
    constexpr Case cases[] = {
        {"below max", 100, 100, 200},
        {"exactly max", 23000, 1000, 24000},
        {"past max drops the excess", 24000, 1600, 24000},
        {"odd excess keeps one more", 23999, 2, 24001},
        {"one write larger than the ring", 0, 50001, 24001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cabinet::Ring r(24000);
        std::vector<float> v(c.Held);
        // Each value encodes its place in the stream, so scaling by 30000 reads the index back,
        // give or take one for float truncation.
        for (std::size_t i = 0; i < v.size(); i++) v[i] = static_cast<float>(i % 30000) / 30000.0f;
        r.write(v);
        std::vector<float> w(c.Added);
        for (std::size_t i = 0; i < w.size(); i++) w[i] = static_cast<float>((c.Held + i) % 30000) / 30000.0f;
        r.write(w);
        EXPECT_EQ(r.Size(), c.WantSize);
        // What is left is the newest values, in order: the oldest kept
        // value is number (Held + Added - WantSize) of the whole stream.
        std::vector<std::uint8_t> out(4);
        r.Read(out);
        const std::size_t first = c.Held + c.Added - c.WantSize;
        EXPECT_NEAR(sampleAt(out, 0), static_cast<double>(first % 30000), 1.0);
    }
}

// The loop thread writes while the audio thread reads; every frame that
// comes out is a pair the writer put in, never a torn or shifted one.
TEST(Ring, ConcurrentReadAndWriteKeepPairsAligned) {
    cabinet::Ring r(2000);
    std::atomic<bool> done{false};
    std::atomic<bool> misaligned{false};
    std::thread reader([&] {
        std::vector<std::uint8_t> out(256);
        while (!done.load()) {
            r.Read(out);
            for (std::size_t f = 0; f < out.size() / 4; f++) {
                const auto l = sampleAt(out, 2 * f), rr = sampleAt(out, 2 * f + 1);
                if (l != -rr) misaligned = true;
            }
        }
    });
    std::vector<float> frame(160);
    for (int i = 0; i < 20000; i++) {
        for (std::size_t k = 0; k < frame.size(); k += 2) {
            // Values stay below 0.5, so none saturates and v and -v convert to exact opposites.
            // Neighbouring pairs differ, so a shift by one value breaks l == -rr, while silence
            // passes.
            const float v = static_cast<float>((i + static_cast<int>(k)) % 100) / 200.0f;
            frame[k] = v;
            frame[k + 1] = -v;
        }
        r.write(frame);
    }
    // Set before the join, since the reader loops until it sees it.
    done = true;
    reader.join();
    EXPECT_FALSE(misaligned.load());
}

}  // namespace
