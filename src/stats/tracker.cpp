#include <algorithm>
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

// Reads the counters path holds into c, leaving a counter alone where its
// member is missing or not an integer (the file then counts as damaged).
files::LoadResult readCounts(const std::filesystem::path& path, files::FileSystem& files, Counts& c) {
    files::JSONFile f = files::ReadJSONObject(path, files);
    for (const member& m : members) {
        const nlohmann::ordered_json* v = files::FindMember(f.Obj, m.Key);
        if (v == nullptr) continue;
        if (const auto n = files::AsInt64(*v)) {
            c.*m.Field = *n;
        } else {
            f.Loaded.Status = files::LoadStatus::WrongType;
        }
    }
    return f.Loaded;
}

// Refuses a path that names no file, then takes the file's lock, held
// until lock goes.
files::FileResult lockFile(const std::filesystem::path& path, files::FileLock& lock) {
    if (path.empty() || !path.has_filename()) return {files::FileError::NoPath, 0};
    return lock.Take(path);
}

// Writes r.Written to path, under its lock, after a damaged file found
// there is kept aside; r says how it went.
void writeCounts(const std::filesystem::path& path, SaveResult& r, bool damagedAtStart, files::StartFile& start,
                 files::FileSystem& files, const files::Tell& tell) {
    const int moves = start.Moves;
    if (r.File = start.BeforeSave(path, files, tell); !r.File.Ok()) return;
    r.KeptAside = !damagedAtStart && start.Moves != moves;
    const std::string text = Encode(r.Written);
    r.File = files::WriteFileAtomic(path, text, files);
    r.Landed = r.File.Ok();
    if (r.File.Error == files::FileError::Flush) {
        // The flush of the data comes before the replace, the directory's
        // after it: which one failed decides whether the sum is in the file
        // already, and adding the same counts again would count them twice.
        const files::ReadResult back = files::ReadFileLimited(path, files::MaxFileBytes, files);
        r.Landed = back.Ok() && back.Text == text;
    }
}

}  // namespace

Counts Combine(const Counts& a, const Counts& b) {
    Counts c;
    for (const member& m : members) c.*m.Field = plus(a.*m.Field, b.*m.Field);
    c.BestScore = std::max(a.BestScore, b.BestScore);
    return c;
}

SaveResult AddToFile(const std::filesystem::path& path, const Counts& unsaved, const Counts& own,
                     files::StartFile& start, files::FileSystem& files, const files::Tell& tell) {
    SaveResult r;
    files::FileLock lock(files);
    if (r.File = lockFile(path, lock); !r.File.Ok()) return r;

    // Read under the lock, right before the replace: what another program
    // saved since this one last looked is in it, and stays.
    Counts disk;
    const files::LoadResult found = readCounts(path, files, disk);
    const bool damagedAtStart = start.Loaded.Damaged() && !start.KeptAside;
    if (found.Status == files::LoadStatus::Read) {
        r.Written = Combine(disk, unsaved);
    } else if (found.Status == files::LoadStatus::Missing) {
        r.Written = own;
    } else if (found.Status == files::LoadStatus::Unreadable && !damagedAtStart) {
        // Writing over what cannot be read could lose another program's
        // counts; the next save tries again.
        r.File = {files::FileError::Read, found.Code};
        return r;
    } else {
        // Damaged: kept aside before the write, as a file damaged at start is.
        r.Written = own;
        if (!damagedAtStart) {
            start.Loaded = found;
            start.KeptAside = false;
        }
    }
    writeCounts(path, r, damagedAtStart, start, files, tell);
    return r;
}

void Tracker::add(std::int64_t Counts::*field, std::int64_t n) {
    Game.*field = plus(Game.*field, n);
    Life.*field = plus(Life.*field, n);
    Unsaved.*field = plus(Unsaved.*field, n);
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
        Unsaved.Games = plus(Unsaved.Games, 1);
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
    // Below the all-time best this is worth no save of its own: the file's
    // best cannot be lower than what this run last saw in it.
    if (Unsaved.BestScore < Score) Unsaved.BestScore = Score;
}

std::string Encode(const Counts& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const member& m : members) j[m.Key] = c.*m.Field;
    return j.dump(1);
}

Decoded Decode(std::string_view text) {
    Decoded d;
    if (text.size() > files::MaxFileBytes) {
        d.Error = "the file is too large to be statistics";
        return d;
    }
    const auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        d.Error = j.is_discarded() ? "the file is not JSON" : "the file is not statistics";
        return d;
    }
    bool any = false;
    for (const member& m : members) {
        const nlohmann::ordered_json* v = files::FindMember(j, m.Key);
        if (v == nullptr) continue;
        const auto n = files::AsInt64(*v);
        if (!n) {
            d.Error = std::string("\"") + m.Key + "\" is not a whole number";
            return d;
        }
        if (*n < 0) {
            d.Error = std::string("\"") + m.Key + "\" is negative";
            return d;
        }
        d.Value.*m.Field = *n;
        any = true;
    }
    if (!any) d.Error = "the file holds none of the statistics' counts";
    return d;
}

SaveResult ReplaceFile(const std::filesystem::path& path, const Counts& c, files::StartFile& start,
                       files::FileSystem& files, const files::Tell& tell) {
    SaveResult r;
    files::FileLock lock(files);
    if (r.File = lockFile(path, lock); !r.File.Ok()) return r;
    // What is replaced is kept aside when it was damaged, as a save does.
    Counts disk;
    const files::LoadResult found = readCounts(path, files, disk);
    const bool damagedAtStart = start.Loaded.Damaged() && !start.KeptAside;
    if (found.Damaged() && !damagedAtStart) {
        start.Loaded = found;
        start.KeptAside = false;
    }
    r.Written = c;
    writeCounts(path, r, damagedAtStart, start, files, tell);
    return r;
}

void Tracker::Replaced(const Counts& c) {
    Life = c;
    Unsaved = {};
    Dirty = false;
}

void Tracker::PutBack(const Record& r) {
    Life = r.Life;
    Unsaved = r.Unsaved;
    Dirty = r.Dirty;
}

files::FileResult Tracker::Save(const std::filesystem::path& path, files::FileSystem& files) {
    const Counts taken = TakeUnsaved();
    const SaveResult r = AddToFile(path, taken, Life, File, files);
    Finish(r, taken);
    return r.File;
}

Counts Tracker::TakeUnsaved() {
    const Counts taken = Unsaved;
    Unsaved = {};
    Dirty = false;
    return taken;
}

void Tracker::Finish(const SaveResult& r, const Counts& taken) {
    if (r.Landed) {
        Life = Combine(r.Written, Unsaved);
    } else {
        Unsaved = Combine(taken, Unsaved);
    }
    if (!r.Ok()) Dirty = true;
}

files::LoadResult Tracker::Load(const std::filesystem::path& path, files::FileSystem& files) {
    const files::LoadResult loaded = readCounts(path, files, Life);
    File = {loaded, false};
    return loaded;
}

}  // namespace stats
