#pragma once
// Play statistics: counts derived from what the emulated machine shows
// between frames, kept in stats.json, and drawn as the QUELBAR+ side panels.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "board/io.h"
#include "files/files.h"
#include "video/image.h"

namespace stats {

// The seven play counters, in the order they are saved.
struct Counts {
    std::int64_t Games = 0;        // games started (kept only in the all-time set)
    std::int64_t Shots = 0;        // fire presses during play
    std::int64_t Hits = 0;         // frames in which the score rose by 1 to 9999
    std::int64_t Shields = 0;      // shield presses during play
    std::int64_t Motherships = 0;  // changes of the melody tune to 2 during play
    std::int64_t ShipsLost = 0;
    std::int64_t BestScore = 0;
    friend constexpr bool operator==(const Counts&, const Counts&) = default;
};

// Where the game keeps what the tracker reads, as offsets in its work RAM
// (video RAM page 0, processor 0x4000-0x4FFF).
inline constexpr std::size_t RAMGameFlag = 0x3A2;  // exactly 1 while a game is in progress
inline constexpr std::size_t RAMScore = 0x381;     // three BCD bytes, most significant first
inline constexpr std::size_t RAMLives = 0x390;
inline constexpr std::uint8_t TuneMothership = 2;  // melody tune number played for a mothership

// What the tracker is shown of one emulated frame, once it has run: the
// game's bytes from its work RAM, the control byte and the melody's tune.
struct Observation {
    std::uint8_t GameFlag = 0;                 // the byte at RAMGameFlag
    std::array<std::uint8_t, 3> Score{};       // the bytes at RAMScore
    std::uint8_t Lives = 0;                    // the byte at RAMLives
    std::uint8_t In0 = board::InReleased;      // the control byte the frame ran with
    std::uint8_t Tune = 0;                     // the melody's tune number, 0-3
};

// Two sets of counts as one: counters add (stopping at the edges of the
// range), BestScore is the larger.
Counts Combine(const Counts& a, const Counts& b);

// What a save of the all-time counts did.
struct [[nodiscard]] SaveResult {
    files::FileResult File;
    Counts Written;            // the sum written
    bool Landed = false;       // the file holds Written: File is Ok, or only the flush after the replace failed
    bool KeptAside = false;    // the file was found damaged (not as at start) and moved to "<path>.bad"
    bool Ok() const { return File.Ok(); }
};

// Adds a run's unsaved counts to the all-time counts in path as they are on
// the disk at this moment and writes the sum, holding the file's lock from
// the reading to the replacing, so that programs sharing the folder add up
// instead of writing over one another. own is the run's all-time counts,
// written instead where the file is missing, or damaged: a damaged file is
// moved aside first (start keeps that record, see files::StartFile). A
// file that is there but cannot be read is left alone and the save fails.
// The directory must exist.
// tell gets the line about a damaged file kept aside (files::StartFile).
SaveResult AddToFile(const std::filesystem::path& path, const Counts& unsaved, const Counts& own,
                     files::StartFile& start, files::FileSystem& files = files::SystemFiles(),
                     const files::Tell& tell = {});

struct Tracker {
    bool Active = false;        // a game was in progress at the last frame
    Counts Game;                // the current (or last) game
    Counts Life;                // all time, as far as this run knows: the file's counts and Unsaved
    Counts Unsaved;             // added since the last successful save; BestScore: the best since
    std::int64_t Score = 0;     // score decoded at the last frame
    bool Dirty = false;         // something to save since the last successful Save
    std::uint8_t prevIn = 0;    // In0 at the last frame
    std::int64_t lives = 0;     // lives byte at the last frame
    std::uint8_t tune = 0;      // melody tune number (0-3) at the last frame
    files::StartFile File;      // what Load found; a damaged file is kept aside by the first Save

    // Call once per emulated frame with what that frame left.
    void Frame(const Observation& seen);
    // Adds n to one counter in Game, Life and Unsaved, and marks it unsaved.
    void add(std::int64_t Counts::*field, std::int64_t n);
    // Adds Unsaved to the file at path (see AddToFile; the directory must
    // exist) and takes what the file then holds as Life; clears Unsaved and
    // Dirty only on success.
    files::FileResult Save(const std::filesystem::path& path, files::FileSystem& files = files::SystemFiles());
    // The same in two halves, for a save on another thread: TakeUnsaved
    // hands the unsaved counts over (and clears them and Dirty); Finish
    // takes the save's result: Life becomes what the file holds, with what
    // was added meanwhile, or, when the counts never reached the file, they
    // are unsaved again. Any failure leaves Dirty set, so that the next
    // save tries again.
    Counts TakeUnsaved();
    void Finish(const SaveResult& r, const Counts& taken);
    // The machine was reset under a game: none is in progress now.
    void GameDropped() { Active = false; }
    // The all-time counts are c, and all of them saved (the file was
    // replaced with them).
    void Replaced(const Counts& c);
    // The all-time record as it stands (Life, Unsaved, Dirty), and the same
    // put back: what a playback counts is not the player's.
    struct Record {
        Counts Life, Unsaved;
        bool Dirty = false;
    };
    Record Kept() const { return {Life, Unsaved, Dirty}; }
    void PutBack(const Record& r);
    // Reads Life from path and says what it found. A missing, unreadable or
    // invalid file changes nothing; members that are not integers leave their
    // counters alone (and make the file count as damaged).
    files::LoadResult Load(const std::filesystem::path& path, files::FileSystem& files = files::SystemFiles());
};

// A tracker with every count zero.
inline Tracker New() { return {}; }

// One byte of packed BCD as a number; nibbles above 9 count as 10 to 15.
constexpr std::int64_t bcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 15); }
static_assert(bcd(0x00) == 0 && bcd(0x99) == 99 && bcd(0xAB) == 111);

// The highest score the tracker can decode from its three bytes, whatever
// they hold; a state claiming more would make its differences overflow.
inline constexpr std::int64_t MaxScore = bcd(0xFF) * 10101;

// The seven counters in a save state, in their saved order, in both
// directions (see archive.h).
template <class Ar, archive::Of<Counts> C>
void Walk(Ar& ar, C& c) {
    ar.I64(c.Games);
    ar.I64(c.Shots);
    ar.I64(c.Hits);
    ar.I64(c.Shields);
    ar.I64(c.Motherships);
    ar.I64(c.ShipsLost);
    ar.I64(c.BestScore);
}

// What a save state holds of a tracker, in both directions (see
// archive.h): what it remembers of the current game and of the last frame.
// Never the all-time counts, which a state must not roll back, nor the file
// record: a state loaded leaves them as they are.
template <class Ar, archive::Of<Tracker> T>
void Walk(Ar& ar, T& t) {
    ar.Bool(t.Active);
    Walk(ar, t.Game);
    ar.I64(t.Score, 0, MaxScore, "the score is out of range");
    ar.U8(t.prevIn);
    ar.I64(t.lives, 0, 255, "the lives are out of range");
    ar.U8(t.tune, 0, 3, "the tune number is out of range");
}

// The text stats.json holds for c: the seven members in their fixed order,
// one per line, indented by one space, without a final line break.
std::string Encode(const Counts& c);

// The counts of a statistics file the player brings from elsewhere (an
// export of another browser or computer), read strictly: taken whole or
// refused with the reason. Unlike Load, which keeps what it can of a
// damaged file, a file that is not JSON, holds none of the counters, or a
// counter that is no whole number or is negative, is refused.
struct [[nodiscard]] Decoded {
    Counts Value;
    std::string Error;  // empty when Value holds the file's counts
    bool Ok() const { return Error.empty(); }
};
Decoded Decode(std::string_view text);

// Writes c as the all-time counts in path, whatever the file held (a
// damaged file is moved aside first, as for a save), under the file's lock.
// The directory must exist.
SaveResult ReplaceFile(const std::filesystem::path& path, const Counts& c, files::StartFile& start,
                       files::FileSystem& files = files::SystemFiles(), const files::Tell& tell = {});

// Short texts built without touching the heap, for the draw path.
struct Text {
    std::array<char, 32> Buf{};
    std::size_t N = 0;
    std::string_view Str() const { return {Buf.data(), N}; }
    operator std::string_view() const { return Str(); }
};

// n with its digits grouped in threes by commas: -1000 gives -1,000.
Text num(std::int64_t n);
// Hits per shot in tenths of a percent, 0 to 1000; 0 without shots.
std::int64_t HitRate(const Counts& c);
// A rate in tenths of a percent as text: 456 gives 45.6%.
Text pct(std::int64_t rate);

// Draws the current-game panel (left) and the all-time panel (right) over
// the 426x240 landscape image; reads t only, and of it only what Shown
// holds. Nothing is drawn in the field's columns or over the HUD's score
// regions, so the panels need drawing again only when Shown changes.
void DrawPanels(video::Image& img, const Tracker& t);

// What the panels show of a tracker: equal values draw equal pixels.
struct Shown {
    bool Active = false;
    Counts Game;
    Counts Life;
    friend constexpr bool operator==(const Shown&, const Shown&) = default;
};
inline Shown PanelsShow(const Tracker& t) { return {t.Active, t.Game, t.Life}; }

}  // namespace stats
