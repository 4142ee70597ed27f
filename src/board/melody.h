#pragma once
// The melody section: a small step sequencer that plays one of three built-in
// tunes, selected by the top two bits of sound register B. A row is due every
// 0.21 s and can start a note in each of six columns; only columns 0 and 3
// sound. Each column has two voices, one per bank, and the rows alternate
// banks, so a new note does not cut the previous one in its column: that one
// keeps decaying in the other bank. A note is a square wave whose volume falls
// linearly to silence.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/archive.h"

namespace board {

// One row of a tune: per column, the note's value d (tone d * 372 / 2048 Hz)
// or 0 for no new note.
using TuneRow = std::array<std::int64_t, 6>;

// Every tune runs this many rows, whatever its length: rows past its end are
// rests, and after the last the sequencer stays quiet.
inline constexpr std::int64_t tuneLength = 96;
// Seconds between rows.
inline constexpr double rowSeconds = 0.21;

namespace tunedata {

// Rows from the two sounding columns. The other columns hold notes an octave
// or two higher in the board's tables, but they are muted, so they stay 0.
template <std::size_t N>
constexpr std::array<TuneRow, N> rows(const std::int64_t (&col0)[N], const std::int64_t (&col3)[N]) {
    std::array<TuneRow, N> r{};
    for (std::size_t i = 0; i < N; i++) {
        r[i][0] = col0[i];
        r[i][3] = col3[i];
    }
    return r;
}

constexpr std::array<TuneRow, 32> tune1() {
    std::array<TuneRow, 32> r{};
    for (std::size_t i = 0; i < r.size(); i++) {
        r[i][0] = i % 2 == 0 ? 4871 : 7298;
        if (i % 8 == 0) r[i][3] = i % 16 == 0 ? 2435 : 9742;
    }
    return r;
}

inline constexpr std::int64_t tune2Col0[] = {
    5467, 5160, 5467, 5160, 5467, 4096, 4871, 4339, 3649, 1366, 1824, 2169,
    2733, 3649, 4096, 1366, 2048, 2733, 3444, 4096, 4339, 1366, 1824, 2169,
    5467, 5160, 5467, 5160, 5467, 4096, 4871, 4339, 3649, 1366, 1824, 2169,
    2733, 3649, 4096, 1366, 2048, 2733, 4339, 4096, 0,    1366, 1824, 0,
};
inline constexpr std::int64_t tune2Col3[] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3649, 0, 0, 0,
};
static_assert(std::size(tune2Col0) == 48 && std::size(tune2Col3) == 48);

inline constexpr std::int64_t tune3Col0[] = {
    4096, 0, 4096, 0, 4096, 0, 4096, 0, 3649, 0, 3250, 0, 3250, 0, 3068, 0,
    2733, 0, 2733, 0, 3250, 0, 4096, 0, 5467, 0, 0,    0, 0,    0, 5467, 0,
    4871, 0, 4339, 0, 4339, 0, 4096, 0, 3649, 0, 3649, 0, 4096, 0, 4339, 0,
    4096, 0, 4339, 0, 4096, 0, 5160, 0, 4339, 0, 4096, 0, 4096, 0, 3649, 0,
    3250, 0, 3250, 0, 3068, 0, 2733, 0, 3068, 0, 3068, 0, 3068, 0, 3068, 0,
    3250, 0, 3068, 0, 2733, 0, 3250, 0, 4096, 0, 5467, 0, 0,    0, 0,    0,
};
inline constexpr std::int64_t tune3Col3[] = {
    1366, 0, 0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 1625, 0, 1625, 0,
    1625, 0, 2048, 0, 0, 0, 0, 0, 1366, 0, 1366, 1625, 2048, 2733, 1366, 0,
    0, 0, 0, 0, 2169, 0, 0, 0, 0, 0, 1824, 0, 0, 0, 0, 0,
    2048, 0, 0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 1625, 0, 0, 0,
    0, 0, 1366, 0, 0, 0, 0, 0, 1534, 0, 0, 0, 0, 0, 2169, 0,
    0, 0, 1625, 0, 1366, 0, 2048, 0, 1625, 0, 1366, 0, 0, 0, 0, 0,
};
static_assert(std::size(tune3Col0) == 96 && std::size(tune3Col3) == 96);

inline constexpr std::array<TuneRow, 32> t1 = tune1();
inline constexpr std::array<TuneRow, 48> t2 = rows(tune2Col0, tune2Col3);
inline constexpr std::array<TuneRow, 96> t3 = rows(tune3Col0, tune3Col3);

}  // namespace tunedata

// The tunes for tune numbers 1, 2 and 3 (index 0, 1, 2).
inline constexpr std::array<std::span<const TuneRow>, 3> tunes{
    std::span<const TuneRow>(tunedata::t1),
    std::span<const TuneRow>(tunedata::t2),
    std::span<const TuneRow>(tunedata::t3),
};
static_assert(tunedata::t1[0][0] == 4871 && tunedata::t1[0][3] == 2435);
static_assert(tunedata::t1[1][0] == 7298 && tunedata::t1[8][3] == 9742 && tunedata::t1[24][3] == 9742);
static_assert(tunedata::t1[31][0] == 7298 && tunedata::t1[31][3] == 0);
static_assert(tunedata::t2[44][3] == 3649 && tunedata::t2[47] == TuneRow{});
static_assert(tunedata::t3[29][3] == 2733 && tunedata::t3[95] == TuneRow{});

struct Melody {
    std::int64_t num = 0;  // selected tune 0-3; 0 starts no new rows
    std::int64_t ofs = 0;  // next row, 0-96
    double stepT = 0;      // seconds until the next row is due
    std::array<double, 12> freq{};   // per voice, twice the tone frequency in Hz; 0 = idle
    std::array<double, 12> vol{};    // per voice, volume 1 -> 0
    std::array<double, 12> phase{};  // per voice, square-wave phase in periods, 0 <= phase < 1
    std::int64_t shift = 0;          // bank that got the latest row: 0 (voices 0-5) or 6 (6-11)
    // Per column, seconds for a note to fade out; 0 = muted. Only columns 0
    // and 3 are wired to the output.
    std::array<double, 6> decay{0.5, 0, 0, 1.05, 0, 0};

    // For the step length kDt and the column decays kDecay: the voices of
    // the sounding columns in voice order (kVoices[0..kCount)) and the volume
    // each loses per step (kFade, dt / decay of its column).
    double kDt = -1;
    std::array<double, 6> kDecay{};
    std::array<std::uint8_t, 12> kVoices{};
    std::array<double, 12> kFade{};
    std::size_t kCount = 0;

    // Back to the power-up state (also what Melody{} is): no tune, idle
    // voices, the board's column decays.
    void init() { *this = Melody{}; }
    // Selects tune n (low two bits). The same number again changes nothing;
    // another restarts from row 0, letting sounding notes decay on.
    void tune(std::int64_t n);
    // Advances dt seconds; returns the melody level, 0-1.
    double tick(double dt);
    // Advances n steps of dt seconds each, writing the level of step i to
    // lv[i]; the same as n calls of tick, one voice at a time.
    void render(double dt, std::size_t n, double* lv);

private:
    void startRow();
    void sound(std::size_t n, double* lv);
};

// The melody in a save state, in both directions (see archive.h). The
// cached per-step factors are not state: they are worked out again at the
// next step.
template <class Ar, archive::Of<Melody> M>
void Walk(Ar& ar, M& m) {
    ar.I64(m.num, 0, 3, "the tune number is out of range");
    ar.I64(m.ofs, 0, tuneLength, "the tune row is out of range");
    ar.Finite(m.stepT);
    for (auto& x : m.freq) ar.Finite(x);
    for (auto& x : m.vol) ar.Finite(x);
    for (auto& x : m.phase) ar.Finite(x);
    ar.I64(m.shift);
    ar.Check(m.shift == 0 || m.shift == 6, "the melody bank is out of range");
    if constexpr (Ar::Reading) m.kDt = -1;
}

// The fraction of the phase interval a..b during which a square wave that is
// high in the first half of every period is high; 0 when a >= b.
double highFrac(double a, double b);

}  // namespace board
