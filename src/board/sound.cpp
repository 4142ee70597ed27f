#include "board/sound.h"

#include <algorithm>

namespace board {

Sound NewSound() {
    Sound s;
    s.SetRate(48000);
    return s;
}

void Sound::SetRate(std::int64_t n) {
    rate = static_cast<double>(n);
    out.reserve(static_cast<std::size_t>(rate / 30) * 2 + 16);
}

void Sound::WriteA(double t, std::uint8_t v) {
    A = v;
    events.push_back({t, 65, v});
}

void Sound::WriteB(double t, std::uint8_t v) {
    B = v;
    events.push_back({t, 66, v});
}

void Sound::Advance(double dt) {
    double b = rate * dt + pending;
    auto n = static_cast<std::int64_t>(b);
    pending = b - static_cast<double>(n);
    for (std::int64_t i = 0; i < n; i++) {
        out.push_back(0);
        out.push_back(0);
    }
    events.clear();
}

std::size_t Sound::Drain(std::span<float> dst) {
    std::size_t n = std::min(dst.size(), out.size());
    std::copy_n(out.begin(), n, dst.begin());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace board
