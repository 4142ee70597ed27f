#pragma once
// The sound's way out: each frame's samples from the board into the ring,
// which the audio output's thread reads on its own clock. With a device the
// board's render rate follows the ring's fill (see RateControl), so that
// neither gaps nor growing delay build up; without one (tests, the runner, a
// front end that takes every sample) it stays at the nominal rate and the
// host takes the samples itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "board/board.h"
#include "cabinet/cabinet.h"
#include "cabinet/platform.h"
#include "cabinet/ratecontrol.h"
#include "cabinet/ring.h"

namespace cabinet {

class SoundOut {
public:
    // For an output at rate stereo frames a second; the board is set to
    // render about one tick of samples per frame.
    SoundOut(std::int64_t rate, board::Board& b);
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;
    // The audio thread never outlives the ring it reads.
    ~SoundOut() { Stop(); }

    // Starts the device pulling from the ring; from now on the render rate
    // follows the ring's fill.
    Outcome Start(AudioOut& out);
    // Stops and closes the device; the ring is not read afterwards.
    void Stop();

    // Moves the frame's samples out of the board, scaled by gain, into the
    // ring; silent drops them. With a device, sets the board's rate for the
    // next frame.
    void Hand(board::Board& b, float gain, bool silent);

    std::size_t Take(std::span<float> out) { return ring.Take(out); }
    std::size_t Waiting() const { return ring.Size(); }
    std::int64_t Rate() const { return rate; }
    AudioLevels TakeLevels(const board::Board& b);

private:
    std::int64_t rate;
    Ring ring;
    std::vector<float> samples;  // one frame's sound, sized once
    RateControl pace;
    AudioOut* device = nullptr;  // not owned; null once stopped
};

}  // namespace cabinet
