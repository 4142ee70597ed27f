#include "cabinet/pointer.h"

namespace cabinet {

bool Pointer::Track(const Input& in, bool keepShown) {
    const auto x = static_cast<std::int64_t>(in.Mouse.X);
    const auto y = static_cast<std::int64_t>(in.Mouse.Y);
    if (x != X || y != Y || keepShown || in.Click) {
        Idle = 0;
    } else {
        Idle++;
    }
    X = x;
    Y = y;
    return Idle <= idleTicks;
}

std::pair<std::int64_t, std::int64_t> Pointer::Canvas(std::int64_t x, std::int64_t y) const {
    if (k == 0) return {-1, -1};
    return {static_cast<std::int64_t>((static_cast<double>(x) - ox) / k),
            static_cast<std::int64_t>((static_cast<double>(y) - oy) / k)};
}

}  // namespace cabinet
