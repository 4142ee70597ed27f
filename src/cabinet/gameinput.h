#pragma once
// The game's controls: the tick's keys and gamepads turned into the input
// byte the program reads, with the memory that takes more than one tick (the
// coin pulse, the gamepads' holds and edges).
#include <algorithm>
#include <cstdint>
#include <span>

#include "archive/archive.h"
#include "cabinet/bindings.h"
#include "cabinet/pad.h"
#include "cabinet/platform.h"

namespace cabinet {

// Ticks the coin line stays closed after a coin: long enough for the
// program to see it.
inline constexpr std::int64_t coinTicks = 4;

struct GameInput {
    // What a save state keeps of it, in this order.
    std::int64_t Coin = 0;  // ticks left of the coin pulse
    PadTracker Pads;
    // The player's keys and buttons (the cabinet's; a copy of this for the
    // frames run ahead reads the same).
    const Bindings* Binds = nullptr;

    // The tick's gamepads, combined; call once a tick.
    PadState Poll(const Input& in) {
        return Pads.poll(std::span<const Gamepad>(in.Pads.data(), std::min(in.NumPads, in.Pads.size())), *Binds);
    }
    // The input byte for one frame of the tick; a coin asked for starts a
    // pulse, and each call uses up one frame of it.
    std::uint8_t Byte(const Input& in, const PadState& ps);
};

// The game's controls in a save state, in both directions (see archive.h).
template <class Ar, archive::Of<GameInput> G>
void Walk(Ar& ar, G& g) {
    ar.I64(g.Coin, 0, coinTicks, "the coin pulse is out of range");
    Walk(ar, g.Pads);
}

}  // namespace cabinet
