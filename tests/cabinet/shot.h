#pragma once
// A shot in a game, as the statistics count one, on the test ROM set: the
// game's flag in its work RAM starts a game (the test program leaves that
// byte alone), then fire goes down. Two ticks; the game is over again
// afterwards (at the next tick).
#include "cabinet/cabinet.h"
#include "stats/stats.h"

namespace testrom {

inline void Shot(cabinet::Cabinet& c, cabinet::Window& win) {
    cabinet::Input in;
    c.WorkRAM()[stats::RAMGameFlag] = 1;
    c.Update(in, win);
    in.Pressed[static_cast<std::size_t>(cabinet::Key::Z)] = in.Held[static_cast<std::size_t>(cabinet::Key::Z)] = true;
    c.Update(in, win);
    c.WorkRAM()[stats::RAMGameFlag] = 0;
}

}  // namespace testrom
