#include <limits>

#include "files/json.h"
#include "stats/stats.h"

namespace stats {

namespace {

// The counters with their keys in stats.json, in the order they are written.
struct member {
    const char* Key;
    std::int64_t Counts::*Field;
};
constexpr std::array<member, 7> members{{
    {"Games", &Counts::Games},
    {"Shots", &Counts::Shots},
    {"Hits", &Counts::Hits},
    {"Shields", &Counts::Shields},
    {"Motherships", &Counts::Motherships},
    {"ShipsLost", &Counts::ShipsLost},
    {"BestScore", &Counts::BestScore},
}};

// Six BCD digits, most significant pair first.
std::int64_t score(const std::array<std::uint8_t, 3>& s) { return bcd(s[0]) * 10000 + bcd(s[1]) * 100 + bcd(s[2]); }

// Counts loaded from a file may sit at the edge of the range; they stop
// there instead of overflowing.
std::int64_t plus(std::int64_t a, std::int64_t n) {
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    if (n > 0 && a > hi - n) return hi;
    if (n < 0 && a < lo - n) return lo;
    return a + n;
}

}  // namespace

void Tracker::add(std::int64_t Counts::*field, std::int64_t n) {
    Game.*field = plus(Game.*field, n);
    Life.*field = plus(Life.*field, n);
    Dirty = true;
}

void Tracker::Frame(const Observation& seen) {
    const bool playing = seen.GameFlag == 1;
    const std::uint8_t tuneNow = seen.Tune;

    if (playing && !Active) {
        // Take this frame's values as the references, so that the game start
        // itself counts no hit, life or mothership.
        Game = {};
        Score = score(seen.Score);
        lives = seen.Lives;
        tune = tuneNow;
        Life.Games = plus(Life.Games, 1);
        Dirty = true;
    }
    Active = playing;

    // Only a change from released (1) to pressed (0) counts, so a held
    // button is one press. Followed in every frame, in play or not, so that
    // a press already under way at a game start is not counted.
    const auto pressed = static_cast<std::uint8_t>(prevIn & ~seen.In0);
    prevIn = seen.In0;
    if (!playing) return;

    if (pressed & board::InFire) add(&Counts::Shots, 1);
    if (pressed & board::InShield) add(&Counts::Shields, 1);

    if (tuneNow != tune) {
        tune = tuneNow;
        if (tuneNow == TuneMothership) add(&Counts::Motherships, 1);
    }

    const std::int64_t n = seen.Lives;
    if (n < lives) add(&Counts::ShipsLost, lives - n);
    lives = n;

    // One hit per frame of rising score. A jump of 10000 or more is the
    // game setting or clearing its score, not a hit.
    const std::int64_t s = score(seen.Score);
    const std::int64_t rise = s - Score;
    if (rise >= 1 && rise <= 9999) add(&Counts::Hits, 1);
    Score = s;

    if (Game.BestScore < s) Game.BestScore = s;
    if (Life.BestScore < Score) {
        Life.BestScore = Score;
        Dirty = true;
    }
}

std::string Encode(const Counts& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const member& m : members) j[m.Key] = c.*m.Field;
    return j.dump(1);
}

files::FileResult Tracker::Save(const std::filesystem::path& path, files::FileSystem& files) {
    if (const files::FileResult kept = File.BeforeSave(path, files); !kept.Ok()) return kept;
    const files::FileResult r = files::WriteFileAtomic(path, Encode(Life), files);
    if (r.Ok()) Dirty = false;
    return r;
}

files::LoadResult Tracker::Load(const std::filesystem::path& path, files::FileSystem& files) {
    files::JSONFile f = files::ReadJSONObject(path, files);
    for (const member& m : members) {
        const nlohmann::ordered_json* v = files::FindMember(f.Obj, m.Key);
        if (v == nullptr) continue;
        if (const auto n = files::AsInt64(*v)) {
            Life.*m.Field = *n;
        } else {
            f.Loaded.Status = files::LoadStatus::WrongType;
        }
    }
    File = {f.Loaded, false};
    return f.Loaded;
}

}  // namespace stats
