/*
 * Copies the game and last-frame references between trackers; the target's Life, Unsaved, Dirty
 * and File stay.
 */
#include "stats/stats.h"

namespace stats {

void TakeGame(Tracker& to, const Tracker& from) {
    to.Active = from.Active;
    to.Game = from.Game;
    to.Score = from.Score;
    to.prevIn = from.prevIn;
    to.lives = from.lives;
    to.tune = from.tune;
}

}  // namespace stats
