#pragma once
// The audio ring: the game loop appends each frame's float samples, the audio
// thread reads them out as 16-bit stereo bytes. Its lock is the only
// synchronisation between the two threads.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace cabinet {

class Ring {
public:
    // max: the number of float values above which the oldest are discarded
    // (sample rate / 2: a quarter second of stereo).
    explicit Ring(std::int64_t max);

    // Appends interleaved stereo samples; trims the oldest pairs beyond max.
    void write(std::span<const float> samples);

    // Fills p with whole 4-byte frames (left, right; 16-bit little endian),
    // silence where the ring runs dry. Never waits. Returns the bytes written:
    // p.size() rounded down to a multiple of 4.
    std::size_t Read(std::span<std::uint8_t> p);

    // Float values waiting.
    std::size_t Size() const;

    // Stereo frames the ring could not serve and handed out as silence, and
    // frames it discarded as too old, since the last call; both restart at 0.
    struct Losses {
        std::int64_t Silence = 0;
        std::int64_t Trimmed = 0;
    };
    Losses TakeLosses();
    // The most stereo frames one Read has asked for: the device's burst.
    std::size_t Burst() const;

    // Moves up to out.size() waiting values into out, oldest first, as they
    // were written; returns how many. For tools that record the sound.
    std::size_t Take(std::span<float> out);

private:
    mutable std::mutex mu;
    std::vector<float> buf;  // circular storage, capacity max + 1
    std::size_t head = 0;    // index of the oldest value
    std::size_t len = 0;
    std::size_t max;
    Losses lost;
    std::size_t burst = 0;
};

}  // namespace cabinet
