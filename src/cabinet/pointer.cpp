/*
 * Counts ticks without pointer activity to decide whether the cursor shows.
 */
#include "cabinet/pointer.h"

namespace cabinet {

bool Pointer::Track(const Input& in, bool keepShown) {
    // Whole pixels: movement within one pixel counts as rest.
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

}  // namespace cabinet
