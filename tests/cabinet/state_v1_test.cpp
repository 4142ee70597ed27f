// A save state written by an earlier build (format version 1: the demo set
// at tick 1203 of the golden game script) loads into this one, saves again
// to the very bytes it was read from, and plays on exactly as it did there:
// after the 600 ticks of its script, the same video RAM, picture and sound
// as that build's runner wrote (fixtures/).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "board/wav.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "script/script.h"
#include "support/file_bytes.h"
#include "support/png_file.h"

#if defined(DEMO_OUT) && defined(CABINET_FIXTURES)

namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& p) { return testfs::ReadByteValues(p); }

std::uint64_t fnv1a(std::span<const std::uint8_t> b) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t v : b) h = (h ^ v) * 1099511628211ull;
    return h;
}

constexpr std::int64_t ticks = 600;
// The WAV file the earlier build's runner wrote for those ticks (16-bit
// stereo at 48000 samples per second): its length and FNV-1a hash.
constexpr std::size_t wavBytes = 1920040;
constexpr std::uint64_t wavHash = 0x9882d7e547b268f3ull;

TEST(StateFormat, AStateOfAnEarlierBuildPlaysOnAsItDidThere) {
    const std::filesystem::path fixtures = CABINET_FIXTURES;
    cabinet::Options opt;
    opt.Paths = {std::string(DEMO_OUT) + "/quelbar-demo.zip"};
    opt.KeepFiles = false;  // as the runner keeps none
    cabinet::NewResult made = cabinet::New(opt, nullptr);
    ASSERT_TRUE(made.Ok()) << made.Error;
    cabinet::Cabinet& c = *made.Cab;

    const std::vector<std::uint8_t> state = bytesOf(fixtures / "v1-game.state");
    const cabinet::StateResult loaded = c.LoadState(state);
    ASSERT_TRUE(loaded.Ok()) << loaded.Error;
    std::vector<std::uint8_t> again;
    c.SaveState(again);
    EXPECT_EQ(again, state);

    const std::vector<std::uint8_t> script = bytesOf(fixtures / "after.script");
    script::Result parsed = script::Parse(std::string(script.begin(), script.end()));
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    script::Replay run(std::move(parsed.Events), fixtures);
    cabinet::HeadlessWindow win;
    std::vector<float> sound, tick;
    for (std::int64_t t = 0; t < ticks; t++) {
        const script::Replay::Ticked r = run.Tick(c, win, t);
        ASSERT_TRUE(r.Lines.Ok()) << r.Lines.Error;
        ASSERT_EQ(r.Run, cabinet::Status::Continue) << t;
        // Every tick's samples, before the ring would trim any, as the runner takes them.
        tick.resize(c.SoundWaiting());
        tick.resize(c.TakeSound(tick));
        sound.insert(sound.end(), tick.begin(), tick.end());
    }

    const std::vector<std::uint8_t> ram = bytesOf(fixtures / "v1-game.ram");
    ASSERT_EQ(ram.size(), 8192u);
    EXPECT_EQ(std::memcmp(ram.data(), c.Machine().VRAM[0].data(), 4096), 0);
    EXPECT_EQ(std::memcmp(ram.data() + 4096, c.Machine().VRAM[1].data(), 4096), 0);

    // The picture the runner draws after its last tick.
    const video::Image& got = *c.Draw(1278, 720).Canvas;
    video::Image want;
    ASSERT_TRUE(testfs::ReadPNG(fixtures / "v1-game.png", want));
    ASSERT_EQ(got.W, want.W);
    ASSERT_EQ(got.H, want.H);
    std::int64_t differ = 0;
    for (std::int64_t y = 0; y < want.H; y++)
        for (std::int64_t x = 0; x < want.W; x++) differ += got.Get(got.X + x, got.Y + y) != want.Get(x, y);
    EXPECT_EQ(differ, 0) << "pixels differ";

    const board::WAVBytes wav = board::EncodeWAV(c.SampleRate(), sound);
    ASSERT_TRUE(wav.Ok());
    EXPECT_EQ(wav.Bytes.size(), wavBytes);
    EXPECT_EQ(fnv1a(wav.Bytes), wavHash) << std::hex << fnv1a(wav.Bytes);
}

}  // namespace

#endif
