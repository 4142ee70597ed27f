#include <limits>

#include "dipui/font.h"
#include "stats/stats.h"

namespace stats {

namespace {

constexpr video::RGBA pink{255, 120, 170, 255};    // the QUELBAR+ heading
constexpr video::RGBA yellow{255, 220, 60, 255};   // headings, mothership and best values
constexpr video::RGBA greyBlue{120, 130, 150, 255}; // INSERT COIN
constexpr video::RGBA label{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};

// Values end just before x + valueRight, right-aligned under each other.
constexpr std::int64_t valueRight = 98;

void put(Text& t, char c) {
    if (t.N < t.Buf.size()) t.Buf[t.N++] = c;
}

// The decimal digits of v, most significant first.
void putDigits(Text& t, std::uint64_t v, bool grouped) {
    std::array<char, 20> d{};
    std::size_t n = 0;
    do {
        d[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (std::size_t i = n; i-- > 0;) {
        put(t, d[i]);
        if (grouped && i > 0 && i % 3 == 0) put(t, ',');
    }
}

// |v| without overflow, INT64_MIN included.
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// A pen that moves down a panel as headings and rows are drawn.
struct pen {
    video::Image& img;
    std::int64_t x;
    std::int64_t y;

    void heading(std::string_view text, video::RGBA c) {
        dipui::DrawText(img, x, y, text, c, 1);
        y += 9;
    }
    void row(std::string_view name, std::string_view value, video::RGBA c) {
        dipui::DrawText(img, x, y, name, label, 1);
        dipui::DrawText(img, x + valueRight - dipui::TextWidth(value), y, value, c, 1);
        y += 7;
    }
};

}  // namespace

Text num(std::int64_t n) {
    Text t;
    if (n < 0) put(t, '-');
    putDigits(t, magnitude(n), true);
    return t;
}

std::int64_t HitRate(const Counts& c) {
    if (c.Shots <= 0 || c.Hits <= 0) return 0;  // a rate below zero means nothing
    if (c.Hits >= c.Shots) return 1000;         // score rises need not come from shots
    constexpr auto safe = std::numeric_limits<std::int64_t>::max() / 1000;
    if (c.Hits <= safe) return c.Hits * 1000 / c.Shots;
    // Beyond any real count; only an edited stats.json gets here. Hits < Shots
    // keeps the result below 1000.
    const auto r = static_cast<std::int64_t>(static_cast<double>(c.Hits) / static_cast<double>(c.Shots) * 1000);
    return r > 999 ? 999 : r;
}

Text pct(std::int64_t rate) {
    Text t;
    if (rate < 0) put(t, '-');
    const std::uint64_t m = magnitude(rate);
    putDigits(t, m / 10, false);
    put(t, '.');
    put(t, static_cast<char>('0' + m % 10));
    put(t, '%');
    return t;
}

void DrawPanels(video::Image& img, const Tracker& t) {
    pen left{img, 5, 34};
    left.heading("QUELBAR+", pink);
    if (t.Active) {
        left.heading("THIS GAME", yellow);
    } else {
        left.heading("INSERT COIN", greyBlue);
    }
    const Counts& g = t.Game;
    left.row("SHOTS", num(g.Shots), white);
    left.row("HITS", num(g.Hits), white);
    left.row("HIT RATE", pct(HitRate(g)), white);
    left.row("SHIELDS", num(g.Shields), white);
    left.row("MOTHERSHIPS", num(g.Motherships), yellow);
    left.row("SHIPS LOST", num(g.ShipsLost), white);

    pen right{img, 322, 62};
    right.heading("ALL TIME", yellow);
    const Counts& l = t.Life;
    right.row("GAMES", num(l.Games), white);
    right.row("BEST", num(l.BestScore), yellow);
    right.row("SHOTS", num(l.Shots), white);
    right.row("HITS", num(l.Hits), white);
    right.row("HIT RATE", pct(HitRate(l)), white);
    right.row("SHIELDS", num(l.Shields), white);
    right.row("MOTHERSHIPS", num(l.Motherships), yellow);
    right.row("SHIPS LOST", num(l.ShipsLost), white);
}

}  // namespace stats
