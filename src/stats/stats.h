#pragma once
// Play statistics: counts derived by watching the emulated machine between
// frames, kept in stats.json, and drawn as the QUELBAR+ side panels; plus
// the toast strip the cabinet shows its short messages in.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "stats/atomic_file.h"
#include "video/image.h"

namespace board {
class Board;
class StateReader;
class StateWriter;
}  // namespace board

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

// Where the game keeps what the tracker reads, as offsets in video RAM
// page 0 (processor 0x4000-0x4FFF).
inline constexpr std::size_t RAMGameFlag = 0x3A2;  // exactly 1 while a game is in progress
inline constexpr std::size_t RAMScore = 0x381;     // three BCD bytes, most significant first
inline constexpr std::size_t RAMLives = 0x390;
inline constexpr std::uint8_t InFire = 0x10;       // In0 bits, active low
inline constexpr std::uint8_t InShield = 0x80;
inline constexpr std::uint8_t TuneMothership = 2;  // melody tune number played for a mothership

struct Tracker {
    board::Board* b = nullptr;  // the machine watched; not owned, may be absent
    bool Active = false;        // a game was in progress at the last frame
    Counts Game;                // the current (or last) game
    Counts Life;                // all time; the part that is saved
    std::int64_t Score = 0;     // score decoded at the last frame
    bool Dirty = false;         // Life changed since the last successful Save
    std::uint8_t prevIn = 0;    // In0 at the last frame
    std::int64_t lives = 0;     // lives byte at the last frame
    std::uint8_t tune = 0;      // melody tune number (0-3) at the last frame
    StartFile File;             // what Load found; a damaged file is kept aside by the first Save

    void Attach(board::Board* board) { b = board; }
    // Call once per emulated frame, after the board has run it.
    void Frame();
    // Adds n to one counter in Game and in Life and marks Life unsaved.
    void add(std::int64_t Counts::*field, std::int64_t n);
    // Writes Life to path (whose directory must exist); clears Dirty only on
    // success. Before the first write over a file that Load found damaged,
    // moves that file aside to "<path>.bad" (see StartFile).
    FileResult Save(const std::filesystem::path& path, FileSystem& files = SystemFiles());
    // Reads Life from path and says what it found. A missing, unreadable or
    // invalid file changes nothing; members that are not integers leave their
    // counters alone (and make the file count as damaged).
    LoadResult Load(const std::filesystem::path& path, FileSystem& files = SystemFiles());
};

// A tracker with every count zero and no board.
inline Tracker New() { return {}; }

// The tracker's part of a save state: what it remembers of the current game
// and of the last frame (not the all-time counts, which a state must never
// roll back, nor the board it watches).
void SaveState(const Tracker& t, board::StateWriter& w);
// Reads it back; on failure (r fails) t is left as it was.
[[nodiscard]] bool LoadState(Tracker& t, board::StateReader& r);
// Copies that part of a tracker, and nothing else (the all-time counts and
// the file record stay).
void TakeGame(Tracker& to, const Tracker& from);

// One byte of packed BCD as a number; nibbles above 9 count as 10 to 15.
constexpr std::int64_t bcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 15); }
static_assert(bcd(0x00) == 0 && bcd(0x99) == 99 && bcd(0xAB) == 111);

// The text stats.json holds for c: the seven members in their fixed order,
// one per line, indented by one space, without a final line break.
std::string Encode(const Counts& c);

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
// the 426x240 landscape image; reads t only.
void DrawPanels(video::Image& img, const Tracker& t);
// Draws text in yellow on a black strip, centred, near the image's bottom.
void DrawToast(video::Image& img, std::string_view text);

}  // namespace stats
