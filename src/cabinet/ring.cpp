/*
 * Holds interleaved left and right samples in a circular buffer whose waiting values start at head
 * and run for len. The writer drops the oldest pairs to make room and the readers move head
 * forward. Each method holds mu for its whole length, so that head, len and the counters change
 * together.
 */
#include "cabinet/ring.h"

#include <algorithm>
#include <cmath>

#include "board/wav.h"

namespace cabinet {

Ring::Ring(std::int64_t m) : max(static_cast<std::size_t>(std::max<std::int64_t>(m, 0))) {
    // The trimming rule keeps at most max + 1 values (when the excess is odd).
    buf.assign(max + 1, 0.0f);
}

void Ring::write(std::span<const float> s) {
    std::lock_guard lock(mu);
    const std::size_t cap = buf.size();
    // With max 8, len 6 and 5 new values, total is 11 and the excess 3, so drop is 2: one pair
    // goes and 9 values stay, which just fills the max + 1 slots.
    std::size_t total = len + s.size();
    std::size_t drop = 0;
    // Discard whole stereo pairs from the old end, so that the channels stay aligned.
    if (total > max) drop = (total - max) & ~static_cast<std::size_t>(1);
    lost.Trimmed += static_cast<std::int64_t>(drop / 2);
    const std::size_t fromOld = std::min(drop, len);
    head = (head + fromOld) % cap;
    len -= fromOld;
    // Above 0 only when the drop exceeds len: the ring is then empty, and just the tail of s is
    // stored.
    const std::size_t skip = drop - fromOld;  // new values that would be dropped at once
    std::size_t at = (head + len) % cap;
    for (std::size_t i = skip; i < s.size(); i++) {
        buf[at] = s[i];
        if (++at == cap) at = 0;
    }
    len += s.size() - skip;
}

std::size_t Ring::Read(std::span<std::uint8_t> p) {
    std::lock_guard lock(mu);
    const std::size_t cap = buf.size();
    const std::size_t frames = p.size() / 4;
    burst = std::max(burst, frames);
    for (std::size_t f = 0; f < frames; f++) {
        float l = 0, r = 0;
        // A lone value is not enough for a frame: it stays in the ring until its partner is
        // written, and this frame is silent.
        if (len >= 2) {
            l = buf[head];
            r = buf[(head + 1) % cap];
            head = (head + 2) % cap;
            len -= 2;
        } else {
            lost.Silence++;
        }
        const auto a = static_cast<std::uint16_t>(board::ToPCM16(l));
        const auto b = static_cast<std::uint16_t>(board::ToPCM16(r));
        p[4 * f + 0] = static_cast<std::uint8_t>(a & 0xFF);
        p[4 * f + 1] = static_cast<std::uint8_t>(a >> 8);
        p[4 * f + 2] = static_cast<std::uint8_t>(b & 0xFF);
        p[4 * f + 3] = static_cast<std::uint8_t>(b >> 8);
    }
    return frames * 4;
}

std::size_t Ring::Take(std::span<float> out) {
    std::lock_guard lock(mu);
    const std::size_t n = std::min(out.size(), len);
    for (std::size_t i = 0; i < n; i++) out[i] = buf[(head + i) % buf.size()];
    head = (head + n) % buf.size();
    len -= n;
    return n;
}

Ring::Losses Ring::TakeLosses() {
    std::lock_guard lock(mu);
    const Losses l = lost;
    lost = {};
    return l;
}

std::size_t Ring::Burst() const {
    std::lock_guard lock(mu);
    return burst;
}

std::size_t Ring::Size() const {
    std::lock_guard lock(mu);
    return len;
}

}  // namespace cabinet
