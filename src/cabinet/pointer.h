#pragma once
// The pointer over the picture: where the last draw put the canvas on the
// logical screen, where the mouse is, and how long it has rested (the cursor
// hides after a while without movement or clicks).
#include <cstdint>
#include <utility>

#include "archive/archive.h"
#include "cabinet/platform.h"

namespace cabinet {

// Ticks without pointer activity before the cursor hides.
inline constexpr std::int64_t idleTicks = 120;

struct Pointer {
    // What a save state keeps of it, in this order.
    std::int64_t X = 0, Y = 0;  // the mouse on the logical screen, whole pixels
    std::int64_t Idle = 0;      // ticks it has rested
    bool Hover = false;         // it rests on the landscape view's DIP button

    // Takes the tick's pointer. The count restarts when it moves or clicks,
    // or while keepShown (the DIP screen is open). Returns whether the cursor
    // shows.
    bool Track(const Input& in, bool keepShown);
    // Still for long enough that the cursor hides (and the button shows no
    // hover).
    bool Resting() const { return Idle >= idleTicks; }
    // Whether it is over the landscape view's DIP button now: lit there
    // unless it has rested long.
    void OverButton(bool over) { Hover = over && !Resting(); }

    // After each draw: where its picture went.
    void Placed(const Picture& p) { placed = p; }
    // A logical-screen position in the last draw's canvas pixels; (-1, -1)
    // before the first draw.
    std::pair<std::int64_t, std::int64_t> Canvas(std::int64_t x, std::int64_t y) const { return placed.ToCanvas(x, y); }

private:
    Picture placed;  // the last draw's (its canvas may be gone: only the placement is read)
};

// Ticks the pointer can rest: one a tick, and no run comes near this; a
// count loaded past it would overflow on the next tick.
inline constexpr std::int64_t maxIdleTicks = std::int64_t{1} << 53;

// The pointer in a save state, in both directions (see archive.h). Where
// the last draw put the picture is not state: the next draw says.
template <class Ar, archive::Of<Pointer> P>
void Walk(Ar& ar, P& p) {
    ar.I64(p.X);
    ar.I64(p.Y);
    ar.I64(p.Idle, 0, maxIdleTicks, "the idle ticks are out of range");
    ar.Bool(p.Hover);
}

}  // namespace cabinet
