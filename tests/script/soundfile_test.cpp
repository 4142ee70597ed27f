// The runner's sound file, written as the sound comes: the same bytes as the
// whole file made at once, and no file under the name when anything fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "board/wav.h"
#include "cabinet/ring.h"
#include "script/script.h"
#include "script/soundfile.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class SoundFileTest : public testfs::TempDirTest {};

// Values that cover the conversion: both signs, saturation, NaN, and more
// of them than the writer's own buffer holds at once.
std::vector<float> sound(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 1.3);
    if (n > 8) {
        v[7] = std::numeric_limits<float>::quiet_NaN();
        v[8] = -5.0f;
    }
    return v;
}

std::string wholeFile(const std::vector<float>& v) {
    const board::WAVBytes w = board::EncodeWAV(48000, v);
    EXPECT_TRUE(w.Ok());
    return {w.Bytes.begin(), w.Bytes.end()};
}

struct chunking {
    const char* Name;
    std::size_t Values;  // in all
    std::size_t Chunk;   // values handed over at a time
};

constexpr chunking chunkings[] = {
    {"no sound at all", 0, 2},
    {"one pair at a time", 3000, 2},
    {"a tick at a time, as the runner does", 20000, 1600},
    {"pieces larger than the writer's buffer", 20000, 6002},
    {"all at once", 20000, 20000},
};

TEST_F(SoundFileTest, WrittenInPiecesItIsTheWholeFile) {
    for (const chunking& c : chunkings) {
        SCOPED_TRACE(c.Name);
        const std::vector<float> v = sound(c.Values);
        const fs::path p = dir / "sound.wav";
        fs::remove(p);
        script::SoundFile f;
        ASSERT_TRUE(f.Open(p, 48000).Ok());
        for (std::size_t i = 0; i < v.size(); i += c.Chunk) {
            const std::size_t n = std::min(c.Chunk, v.size() - i);
            ASSERT_TRUE(f.Add(std::span<const float>(v).subspan(i, n)).Ok());
        }
        EXPECT_FALSE(fs::exists(p)) << "not under its name before the end";
        ASSERT_TRUE(f.Close().Ok());
        EXPECT_EQ(f.Values(), c.Values);
        EXPECT_TRUE(read(p) == wholeFile(v));
        EXPECT_EQ(names(), std::vector<std::string>{"sound.wav"});
    }
}

// Taken from the ring tick by tick, the file holds every value written to
// it, in order: more than the ring keeps at once.
TEST_F(SoundFileTest, TakesWhatTheRingHolds) {
    cabinet::Ring ring(4000);
    struct source {
        cabinet::Ring& R;
        std::size_t TakeSound(std::span<float> out) { return R.Take(out); }
    } from{ring};
    const std::vector<float> v = sound(32000);
    script::SoundFile f;
    ASSERT_TRUE(f.Open(dir / "ring.wav", 48000).Ok());
    for (std::size_t i = 0; i < v.size(); i += 1600) {
        ring.write(std::span<const float>(v).subspan(i, 1600));
        ASSERT_TRUE(f.Take(from).Ok());
        EXPECT_EQ(ring.Size(), 0u);
    }
    ASSERT_TRUE(f.Close().Ok());
    EXPECT_TRUE(read(dir / "ring.wav") == wholeFile(v));
}

// Each call that can fail, failing: the error comes back (from that call or
// at the end), and the name holds what it held before, or nothing.
struct soundFault {
    const char* Name;
    testfs::Call Fail;
    std::size_t Room;  // Write: bytes written before the disk is full
    bool Old;          // a file of that name was there before
    bool Replaced;     // the file is in place although the failure is reported
};

constexpr soundFault soundFaults[] = {
    {"the temporary cannot be created", testfs::Call::CreateNew, 0, false, false},
    {"the header's place cannot be written", testfs::Call::Write, 0, true, false},
    {"the disk fills during the sound", testfs::Call::Write, 44 + 5000, false, false},
    {"the header cannot be completed", testfs::Call::WriteAt, 0, true, false},
    {"the flush to the disk fails", testfs::Call::Sync, 0, false, false},
    {"closing fails", testfs::Call::Close, 0, true, false},
    {"the rename fails", testfs::Call::Replace, 0, true, false},
    {"the folder's flush fails", testfs::Call::SyncDir, 0, true, true},
};

TEST_F(SoundFileTest, FailuresLeaveNoFileAndAreReported) {
    const std::vector<float> v = sound(20000);
    for (const soundFault& c : soundFaults) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "sound.wav";
        fs::remove(p);
        if (c.Old) write(p, "an older file");
        testfs::FaultyFiles faults;
        faults.Fail = c.Fail;
        faults.Code = ENOSPC;
        faults.Room = c.Room;

        script::SoundFile f;
        cabinet::Outcome first;
        auto step = [&first](const cabinet::Outcome& r) {
            if (first.Ok()) first = r;
        };
        step(f.Open(p, 48000, faults));
        for (std::size_t i = 0; i < v.size(); i += 1600)
            step(f.Add(std::span<const float>(v).subspan(i, std::min<std::size_t>(1600, v.size() - i))));
        const cabinet::Outcome closed = f.Close();
        step(closed);
        EXPECT_GT(faults.Failed, 0) << "the fault was not reached";
        EXPECT_FALSE(closed.Ok()) << "the end reports the failure";
        EXPECT_FALSE(first.Ok());
        EXPECT_NE(closed.Error.find("sound.wav"), std::string::npos) << closed.Error;
        EXPECT_NE(closed.Error.find(std::generic_category().message(ENOSPC)), std::string::npos) << closed.Error;
        if (c.Replaced) {
            EXPECT_TRUE(read(p) == wholeFile(v));
        } else if (c.Old) {
            EXPECT_EQ(read(p), "an older file");
        } else {
            EXPECT_FALSE(fs::exists(p));
        }
        EXPECT_EQ(names().size(), fs::exists(p) ? 1u : 0u) << "the temporary is removed";
    }
}

TEST_F(SoundFileTest, RefusesWhatAWAVCannotHold) {
    script::SoundFile f;
    const cabinet::Outcome bad = f.Open(dir / "rate.wav", 0);
    EXPECT_NE(bad.Error.find("sample rate"), std::string::npos) << bad.Error;
    EXPECT_FALSE(f.Close().Ok());
    EXPECT_TRUE(names().empty());

    // An odd value in all is no stereo file: refused at the end, nothing kept.
    script::SoundFile odd;
    ASSERT_TRUE(odd.Open(dir / "odd.wav", 48000).Ok());
    ASSERT_TRUE(odd.Add(std::vector<float>{0.1f, 0.2f, 0.3f}).Ok());
    EXPECT_NE(odd.Close().Error.find("not whole stereo frames"), std::string::npos);
    EXPECT_TRUE(names().empty());
}

TEST_F(SoundFileTest, DroppedUnfinishedItLeavesNothing) {
    {
        script::SoundFile f;
        ASSERT_TRUE(f.Open(dir / "cut.wav", 48000).Ok());
        ASSERT_TRUE(f.Add(sound(4000)).Ok());
    }  // the run ended early: no Close
    EXPECT_TRUE(names().empty());
}

}  // namespace
