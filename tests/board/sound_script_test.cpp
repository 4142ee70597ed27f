#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "board/sound_script.h"
#include "board/wav.h"

namespace {

using board::ParseSoundScript;

TEST(SoundScript, Parses) {
    const board::SoundScriptParse r = ParseSoundScript(
        "# a comment line\n"
        "0 A 0x4F\n"
        "  0.5\tB 200   # trailing comment\r\n"
        "\n"
        "0.5 b 0XfF\n"
        "end 3.25\n");
    ASSERT_TRUE(r.Ok()) << r.Line << ": " << r.Error;
    ASSERT_EQ(r.Script.Writes.size(), 3u);
    EXPECT_EQ(r.Script.Writes[0].Reg, board::SoundReg::A);
    EXPECT_EQ(r.Script.Writes[0].Value, 0x4F);
    EXPECT_EQ(r.Script.Writes[1].Time, 0.5);
    EXPECT_EQ(r.Script.Writes[1].Reg, board::SoundReg::B);
    EXPECT_EQ(r.Script.Writes[1].Value, 200);
    EXPECT_EQ(r.Script.Writes[1].Line, 3);
    EXPECT_EQ(r.Script.Writes[2].Value, 0xFF);
    EXPECT_EQ(r.Script.End, 3.25);
}

TEST(SoundScript, DefaultEndIsTwoSecondsAfterTheLastWrite) {
    const board::SoundScriptParse r = ParseSoundScript("1.5 A 1\n");
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Script.End, 3.5);
    const board::SoundScriptParse empty = ParseSoundScript("# nothing\n");
    ASSERT_TRUE(empty.Ok());
    EXPECT_EQ(empty.Script.End, 2.0);
    // ... but never past the longest script, which a script may end on.
    const board::SoundScriptParse late = ParseSoundScript("599 A 1\n");
    ASSERT_TRUE(late.Ok());
    EXPECT_EQ(late.Script.End, board::SoundScriptMaxSeconds);
    const board::SoundScriptParse longest = ParseSoundScript("599.5 A 1\nend 600\n");
    ASSERT_TRUE(longest.Ok()) << longest.Error;
    EXPECT_EQ(longest.Script.End, board::SoundScriptMaxSeconds);
}

struct badCase {
    const char* Name;
    const char* Text;
    std::int64_t Line;
};
constexpr std::array<badCase, 16> badCases{{
    {"unknown register", "0 A 1\n0 C 1\n", 2},
    {"value above 255", "0 A 256\n", 1},
    {"hex value above 0xFF", "\n\n0 B 0x100\n", 3},
    {"negative value", "0 A -1\n", 1},
    {"not a number", "0 A twelve\n", 1},
    {"bad time", "1s A 1\n", 1},
    {"negative time", "-1 A 1\n", 1},
    {"missing value", "0 A\n", 1},
    {"extra field", "0 A 1 2\n", 1},
    {"time goes backwards", "1 A 1\n0.5 A 2\n", 2},
    {"second end", "end 1\nend 2\n", 2},
    {"write after the end", "end 1\n0.5 A 1\n1.5 A 2\n", 3},
    {"write at exactly the end", "0.5 A 1\n1 B 2\nend 1\n", 2},
    // The rendering is held in memory whole: a day of it would not fit, and
    // an end past any frame count would overflow it.
    {"write at the longest script's end", "600 A 1\n", 1},
    {"end past the longest script", "0 A 1\nend 600.5\n", 2},
    {"end past any frame count", "end 100000000000000000000\n", 1},
}};

TEST(SoundScript, ErrorsNameTheLine) {
    for (const badCase& c : badCases) {
        SCOPED_TRACE(c.Name);
        const board::SoundScriptParse r = ParseSoundScript(c.Text);
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.Line, c.Line);
        EXPECT_FALSE(r.Error.empty());
        EXPECT_TRUE(r.Script.Writes.empty());
    }
}

// A steady first tone rendered through the script path: its frequency,
// measured from zero crossings of the samples, is 10143 / (2 (16 - p)) Hz in
// emulated time.
TEST(SoundScript, SteadyToneFrequency) {
    constexpr std::array<int, 4> presets{0, 8, 12, 14};
    for (const int p : presets) {
        SCOPED_TRACE(p);
        const std::string text = "0 A 0x0F\n0 B " + std::to_string(p) + "\nend 3\n";
        const board::SoundScriptParse r = ParseSoundScript(text);
        ASSERT_TRUE(r.Ok());
        const std::vector<float> s = board::RenderSoundScript(r.Script);
        // The control voltage glides up from 0 V with a time constant of
        // about 0.17 s: measure over the last second only.
        const std::size_t frames = s.size() / 2;
        const std::size_t from = frames - static_cast<std::size_t>(board::ScriptRate);
        std::int64_t rises = 0;
        std::size_t first = 0, last = 0;
        for (std::size_t i = from + 1; i < frames; i++) {
            if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
                if (rises == 0) first = i;
                last = i;
                rises++;
            }
        }
        ASSERT_GT(rises, 10);
        const double seconds = static_cast<double>(last - first) / static_cast<double>(board::ScriptRate);
        const double hz = static_cast<double>(rises - 1) / seconds;
        const double want = 10143.0 / (2 * (16 - p));
        EXPECT_NEAR(hz, want, want * 0.02);
    }
}

// The script's writes land in their frames at their stamps: a write at 1 s
// starts the first tone counting then, and its first output flip (the first
// non-zero sample) comes 16 oscillator periods later, less the part of a
// period already run.
TEST(SoundScript, WriteTiming) {
    const board::SoundScriptParse r = ParseSoundScript("0 A 0x0F\n1.0 B 0x08\nend 1.5\n");
    ASSERT_TRUE(r.Ok());
    const std::vector<float> s = board::RenderSoundScript(r.Script);
    std::size_t firstSound = 0;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] != 0) {
            firstSound = i / 2;
            break;
        }
    }
    const double at = static_cast<double>(firstSound) / board::ScriptRate;
    EXPECT_GE(at, 1.0 + 15 / 10143.0 - 1.0 / board::ScriptRate);
    EXPECT_LE(at, 1.0 + 16 / 10143.0 + 2.0 / board::ScriptRate);
    // Whole frames until the end is covered.
    const auto framesWanted = static_cast<std::int64_t>(std::ceil(1.5 / 0.016384));
    EXPECT_NEAR(static_cast<double>(s.size()) / 2, 48828 * 0.016384 * static_cast<double>(framesWanted), 1.0);
}

struct pcmCase {
    const char* Name;
    float X;
    std::int16_t Want;
};
constexpr std::array<pcmCase, 9> pcmCases{{
    {"half", 0.5f, 15000},
    {"minus half", -0.5f, -15000},
    {"truncates, not rounds", 0.99999f, 29999},
    {"truncates toward zero when negative", -0.99999f, -29999},
    {"zero", 0.0f, 0},
    {"largest in range", 1.09225f, 32767},
    {"saturates high", 2.0f, 32767},
    {"saturates low", -2.0f, -32768},
    {"infinity saturates", std::numeric_limits<float>::infinity(), 32767},
}};

TEST(SoundWAV, ToPCM16) {
    for (const pcmCase& c : pcmCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(board::ToPCM16(c.X), c.Want);
    }
    EXPECT_EQ(board::ToPCM16(std::numeric_limits<float>::quiet_NaN()), 0);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(SoundWAV, EncodesA16BitStereoFile) {
    const std::vector<float> samples{0.5f, -0.5f, 0.0f, 2.0f};
    const board::WAVBytes w = board::EncodeWAV(48000, samples);
    ASSERT_TRUE(w.Ok());
    const std::vector<std::uint8_t>& b = w.Bytes;
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 8u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le16(b, 20), 1);       // PCM
    EXPECT_EQ(le16(b, 22), 2);       // channels
    EXPECT_EQ(le32(b, 24), 48000u);  // rate
    EXPECT_EQ(le32(b, 28), 192000u);  // bytes per second
    EXPECT_EQ(le16(b, 32), 4);       // bytes per frame
    EXPECT_EQ(le16(b, 34), 16);      // bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 8u);
    // 0.5 and -0.5 as 0x3A98 and 0xC568, little-endian.
    const std::array<std::uint8_t, 8> want{0x98, 0x3A, 0x68, 0xC5, 0x00, 0x00, 0xFF, 0x7F};
    for (std::size_t i = 0; i < want.size(); i++) EXPECT_EQ(b[44 + i], want[i]) << i;

    // The header alone, for a file written as the sound comes, is the same.
    const board::WAVHeader h = board::MakeWAVHeader(48000, samples.size());
    ASSERT_TRUE(h.Ok());
    EXPECT_TRUE(std::equal(h.Bytes.begin(), h.Bytes.end(), b.begin()));
}

struct wavRefusal {
    const char* Name;
    std::int64_t Rate;
    std::uint64_t Values;
    board::WAVError Want;
};

constexpr wavRefusal wavRefusals[] = {
    {"an odd count", 48000, 3, board::WAVError::OddCount},
    {"rate zero", 0, 2, board::WAVError::Rate},
    {"a rate the header cannot hold", 0x20000000, 2, board::WAVError::Rate},
    {"one pair more than 4 GiB", 48000, board::WAVMaxValues + 1, board::WAVError::TooLong},
};

TEST(SoundWAV, RefusesBadInput) {
    for (const wavRefusal& c : wavRefusals) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(board::MakeWAVHeader(c.Rate, c.Values).Error, c.Want);
    }
    const std::vector<float> odd{0.1f, 0.2f, 0.3f};
    const board::WAVBytes w = board::EncodeWAV(48000, odd);
    EXPECT_EQ(w.Error, board::WAVError::OddCount);
    EXPECT_TRUE(w.Bytes.empty());
    // The largest file that fits is still one.
    EXPECT_TRUE(board::MakeWAVHeader(48000, board::WAVMaxValues - 1).Ok());
}

}  // namespace
