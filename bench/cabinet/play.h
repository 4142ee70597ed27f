#pragma once
// A cabinet on the demo set, in a game under way, for the cabinet's
// benchmarks.
#include <cstdint>
#include <memory>
#include <string>

#include "cabinet/cabinet.h"
#include "cabinet/headless.h"

namespace benchplay {

using cabinet::Key;

// A game under way: a coin, a start, and some play.
inline cabinet::Input play(std::int64_t t) {
    cabinet::Input in;
    auto hold = [&](Key k, bool press) {
        in.Held[static_cast<std::size_t>(k)] = true;
        if (press) in.Pressed[static_cast<std::size_t>(k)] = true;
    };
    if (t >= 40 && t < 43) hold(Key::Num5, t == 40);
    if (t >= 90 && t < 93) hold(Key::Num1, t == 90);
    if (t > 200 && t % 25 < 12) {
        const Key moves[] = {Key::Left, Key::Z, Key::Right, Key::X, Key::Z, Key::Left};
        hold(moves[(t / 25) % 6], t % 25 == 0);
    }
    return in;
}

// Built with opt's other fields as given; the demo set is always used.
inline std::unique_ptr<cabinet::Cabinet> game(std::int64_t ticks, cabinet::Options opt = {}) {
    opt.Paths = {std::string(DEMO_OUT) + "/quelbar-demo.zip"};
    opt.KeepFiles = false;
    auto r = cabinet::New(opt, nullptr);
    if (!r.Cab) return nullptr;
    cabinet::HeadlessWindow win;
    for (std::int64_t t = 0; t < ticks; t++) r.Cab->Update(play(t), win);
    return std::move(r.Cab);
}

}  // namespace benchplay
