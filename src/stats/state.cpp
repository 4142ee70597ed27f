#include "board/state.h"
#include "stats/stats.h"

namespace stats {

namespace {

constexpr std::int64_t Counts::*countFields[] = {&Counts::Games,       &Counts::Shots,     &Counts::Hits,
                                                 &Counts::Shields,     &Counts::Motherships,
                                                 &Counts::ShipsLost,   &Counts::BestScore};

}  // namespace

void SaveState(const Tracker& t, board::StateWriter& w) {
    w.Bool(t.Active);
    for (const auto f : countFields) w.I64(t.Game.*f);
    w.I64(t.Score);
    w.U8(t.prevIn);
    w.I64(t.lives);
    w.U8(t.tune);
}

bool LoadState(Tracker& t, board::StateReader& r) {
    Tracker n;
    n.Active = r.Bool();
    for (const auto f : countFields) n.Game.*f = r.I64();
    n.Score = r.I64();
    n.prevIn = r.U8();
    n.lives = r.I64();
    n.tune = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 3, "the tune number is out of range"));
    if (!r.Ok()) return false;
    TakeGame(t, n);
    return true;
}

void TakeGame(Tracker& to, const Tracker& from) {
    to.Active = from.Active;
    to.Game = from.Game;
    to.Score = from.Score;
    to.prevIn = from.prevIn;
    to.lives = from.lives;
    to.tune = from.tune;
}

}  // namespace stats
