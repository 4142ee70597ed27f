#include "cabinet/soundout.h"

#include <algorithm>
#include <cmath>

namespace cabinet {

SoundOut::SoundOut(std::int64_t rate, board::Board& b)
    : rate(rate),
      ring(rate / 2),
      // A frame yields rate x 0.016384 stereo frames, give or take one.
      samples(static_cast<std::size_t>(std::ceil(static_cast<double>(rate) * board::FrameSeconds) + 4) * 2, 0.0f),
      pace(RateControl::For(static_cast<double>(rate), static_cast<double>(rate) * board::FrameRate / 60.0)) {
    pace.Nominal = std::floor(pace.Nominal);
    // One emulated frame must yield about one 60 Hz tick of samples.
    b.SetRate(static_cast<std::int64_t>(static_cast<double>(rate) * board::FrameRate / 60.0));
}

Outcome SoundOut::Start(AudioOut& out) {
    if (Outcome started = out.Start(ring, AudioBufferMs); !started.Ok()) return started;
    device = &out;
    return {};
}

void SoundOut::Stop() {
    if (device == nullptr) return;
    device->Stop();
    device = nullptr;
}

void SoundOut::Hand(board::Board& b, float gain, bool silent) {
    const bool paced = device != nullptr && !silent;
    double fill = 0;
    if (paced) {
        fill = static_cast<double>(ring.Size() / 2);
        if (fill == 0) {
            // Dry (at the start, after a pause or a rewind): start again at
            // the target, so that the device does not run dry at once again.
            const auto prime = static_cast<std::size_t>(pace.Prime(static_cast<double>(ring.Burst())));
            std::fill(samples.begin(), samples.end(), 0.0f);
            for (std::size_t left = prime * 2; left > 0;) {
                const std::size_t k = std::min(left, samples.size());
                ring.write(std::span<const float>(samples.data(), k));
                left -= k;
            }
        }
    }
    for (std::size_t n; (n = b.DrainSamples(samples)) > 0;) {
        if (silent) continue;
        if (gain != 1.0f) {
            for (std::size_t i = 0; i < n; i++) samples[i] *= gain;
        }
        ring.write(std::span<const float>(samples.data(), n));
    }
    if (paced) b.SetRate(pace.Next(fill));
}

AudioLevels SoundOut::TakeLevels(const board::Board& b) {
    const Ring::Losses lost = ring.TakeLosses();
    return {static_cast<std::int64_t>(ring.Size() / 2), lost.Silence, lost.Trimmed, b.Snd.rate};
}

}  // namespace cabinet
