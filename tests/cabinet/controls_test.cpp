// The controls table against what is written about it: the manuals' tables
// of controls, and the key names scripts and recordings have always used.
#include "cabinet/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/headless.h"
#include "files/files.h"
#include "script/script.h"

namespace {

using cabinet::Action;
using cabinet::ControlRow;
using cabinet::Key;
using cabinet::Pad;

// Each name is checked three ways: name to key, key to name, and through the script parser. A
// renamed key fails here before an old script or recording stops being read.
TEST(Controls, KeyNamesOfEarlierRecordingsStillRead) {
    struct Case {
        std::string_view Name;
        Key K;
    };
    // The names are written out as literals, not taken from KeyNames, so that a change to that
    // table cannot change both sides of the comparison.
    constexpr Case cases[] = {
        {"1", Key::Num1},       {"2", Key::Num2},           {"5", Key::Num5},          {"Left", Key::Left},
        {"Right", Key::Right},  {"Up", Key::Up},            {"Down", Key::Down},       {"Z", Key::Z},
        {"X", Key::X},          {"Space", Key::Space},      {"LeftCtrl", Key::LCtrl},  {"LeftAlt", Key::LAlt},
        {"Tab", Key::Tab},      {"Escape", Key::Escape},    {"Enter", Key::Enter},     {"L", Key::L},
        {"P", Key::P},          {"F3", Key::F3},            {"F11", Key::F11},         {"F1", Key::F1},
        {"F2", Key::F2},        {"Pause", Key::Pause},      {"N", Key::N},             {"F5", Key::F5},
        {"F6", Key::F6},        {"F9", Key::F9},            {"F12", Key::F12},         {"M", Key::M},
        {"Minus", Key::Minus},  {"Equals", Key::Equals},    {"Backspace", Key::Backspace},
        {"Backquote", Key::Backquote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(cabinet::KeyNamed(c.Name), c.K);
        EXPECT_EQ(cabinet::NameOf(c.K), c.Name);
        const script::Result r = script::Parse("3 key " + std::string(c.Name) + " down\n");
        // ASSERT ends the test on a failed parse, so Events[0] below is read only after a good
        // one.
        ASSERT_TRUE(r.Ok()) << r.Error;
        EXPECT_EQ(r.Events[0].Code, static_cast<std::uint8_t>(c.K));
    }
}

TEST(Controls, EveryKeyNameOnce) {
    std::set<std::string_view> seen;
    for (std::string_view n : cabinet::KeyNames) {
        // Slots without a name are empty strings and may repeat; only real names must differ,
        // since one name cannot be read back as two keys.
        if (!n.empty()) {
            EXPECT_TRUE(seen.insert(n).second) << n;
        }
    }
    EXPECT_EQ(cabinet::KeyNames[0], "");  // no key
}

// One row of a manual's table of controls, as written.
struct docRow {
    std::string Label, Keys, Pads;
};

std::string lower(std::string s) {
    // tolower is undefined for negative values, which the bytes of UTF-8 text can be where char is
    // signed; hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Works from left to right and does not search what it has put in. The text looked for must not be
// empty: an empty one is found at every position without moving on, and the loop would not end.
std::string replaced(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t hit = s.find(from, at);
        out += s.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at);
        if (hit == std::string_view::npos) return out;
        out += to;
        at = hit + from.size();
    }
}

std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    // find_last_not_of gives the last character kept, so the length needs the + 1: in "  ab " the
    // first is 2 and the last 3, which makes 2 characters.
    return std::string(s.substr(a, s.find_last_not_of(" \t") + 1 - a));
}

// Empty fields are kept, and text without the separator comes back as one field. The readers below
// tell a table row by its number of fields, so dropping empty ones would lose rows.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
        const std::size_t end = s.find(sep, at);
        out.push_back(std::string(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

std::vector<std::string> lines(std::string_view text) { return split(text, '\n'); }

// README.md: the Markdown table after "## Controls".
std::vector<docRow> markdownRows(std::string_view text) {
    std::vector<docRow> rows;
    const auto all = lines(text);
    auto it = std::find(all.begin(), all.end(), "## Controls");
    if (it == all.end()) return rows;
    while (it != all.end() && (it->empty() || (*it)[0] != '|')) ++it;
    for (it += 2; it < all.end() && !it->empty() && (*it)[0] == '|'; ++it) {  // past the head and its rule
        // The bars at both ends give an empty field each: "| Pause | P | — |" splits into five, of
        // which 1 to 3 are the cells. A lone dash becomes an empty cell, which names nothing.
        const auto cells = split(replaced(*it, "—", ""), '|');
        if (cells.size() == 5) rows.push_back({trimmed(cells[1]), trimmed(cells[2]), trimmed(cells[3])});
    }
    return rows;
}

// The manual page: the tbl table after ".SH CONTROLS", a tab between cells.
std::vector<docRow> manRows(std::string_view text) {
    std::vector<docRow> rows;
    const auto all = lines(text);
    auto it = std::find(all.begin(), all.end(), ".SH CONTROLS");
    if (it == all.end()) return rows;
    for (it += 4; it < all.end() && *it != ".TE"; ++it) {  // past .TS, its format and the head
        // Undoes the roff escapes: \- becomes a plain hyphen, the em dash goes, as in the Markdown
        // reader, and \(ga becomes a backquote.
        std::string row = replaced(replaced(replaced(*it, "\\-", "-"), "\\(em", ""), "\\(ga", "`");
        const auto cells = split(row, '\t');
        // The cells are not trimmed here; plain() and words() drop the blanks around them later.
        // Lines with another number of tabs are not rows and are skipped.
        if (cells.size() == 3) rows.push_back({cells[0], cells[1], cells[2]});
    }
    return rows;
}

// The Windows README: columns under "Keyboard" and "Gamepad"; a line in
// brackets goes on with the row above.
std::vector<docRow> columnRows(std::string_view text) {
    std::vector<docRow> rows;
    const auto all = lines(text);
    auto it = std::find(all.begin(), all.end(), "Controls");
    if (it == all.end() || it + 2 >= all.end()) return rows;
    it += 2;
    // The columns are found by where their heads start, counted in bytes, so every row below must
    // line its cells up with the heads in bytes too.
    const std::size_t keys = it->find("Keyboard"), pads = it->find("Gamepad");
    if (keys == std::string::npos || pads == std::string::npos) return rows;
    for (++it; it < all.end() && !it->empty(); ++it) {
        const std::string& l = *it;
        if (trimmed(l).front() == '(') continue;
        // substr throws when it starts past the end, and a row may stop early. With the heads at
        // 20 and 40, a line of 30 characters gives its last 10 as keys and an empty pad cell.
        rows.push_back({trimmed(l.substr(0, keys)), trimmed(l.size() > keys ? l.substr(keys, pads - keys) : ""),
                        trimmed(l.size() > pads ? l.substr(pads) : "")});
    }
    return rows;
}

// Lower case, without bracketed asides and doubled spaces: "Fast forward
// (hold), 8 frames a tick" reads "fast forward, 8 frames a tick".
std::string plain(std::string_view s) {
    std::string out;
    int depth = 0;
    for (char c : s) {
        // The depth goes up before the copying step and down after it, so both brackets are left
        // out along with what they hold.
        if (c == '(') depth++;
        if (depth == 0 && !(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
        if (c == ')' && depth > 0) depth--;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Taking out an aside leaves the space before it: "Fast forward (hold), 8" has become "Fast
    // forward , 8", and this closes the gap before the comma.
    return lower(replaced(out, " ,", ","));
}

// The row of the controls that a manual's row is about: the one whose text
// its label starts with, as a whole word; the longest such.
const ControlRow* rowFor(const std::string& label) {
    const std::string l = plain(label);
    const ControlRow* best = nullptr;
    std::size_t bestSize = 0;
    for (const ControlRow& r : cabinet::ControlRows) {
        const std::string what = plain(cabinet::RowWhat(r).View());
        if (l.compare(0, what.size(), what) != 0) continue;
        // A letter or digit right after the match means the label goes on with a longer word:
        // "coins" is not a row about "coin".
        if (l.size() > what.size() && std::isalnum(static_cast<unsigned char>(l[what.size()]))) continue;
        // With rows "fire" and "fire fast", the label "Fire fast (hold)" fits both and goes to the
        // second. A text that comes out empty never wins, as its size is not above 0.
        if (what.size() > bestSize) {
            best = &r;
            bestSize = what.size();
        }
    }
    return best;
}

// Runs of letters and digits in lower case; all else only separates. "D-pad" gives "d" and "pad",
// while "LeftCtrl" stays one word and "Left Ctrl" gives two.
std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : lower(std::string(s))) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            w += c;
        } else if (!w.empty()) {
            out.push_back(w);
            w.clear();
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

// Every way a manual may write a thing: its words, and what it stands for.
template <class T>
struct spelling {
    std::vector<std::string> Words;
    T What;
};

// What a cell names, the longest spelling first at each word; words that
// spell nothing ("or", "hold") are passed over.
template <class T>
std::vector<T> named(std::string_view cell, const std::vector<spelling<T>>& spellings) {
    const auto w = words(cell);
    std::vector<T> out;
    for (std::size_t i = 0; i < w.size();) {
        std::size_t best = 0;
        T what{};
        for (const auto& s : spellings) {
            // Only a longer spelling replaces the best so far, so of equal ones the first listed
            // stays. The second check keeps std::equal from reading past the last word.
            if (s.Words.size() <= best || i + s.Words.size() > w.size()) continue;
            if (std::equal(s.Words.begin(), s.Words.end(), w.begin() + static_cast<std::ptrdiff_t>(i))) {
                best = s.Words.size();
                what = s.What;
            }
        }
        if (best == 0) {
            i++;
        } else {
            out.push_back(what);
            // Skips all the words used, so that they are not read again: "d-pad down" is taken as
            // three words, not as a bare "d-pad" with "down" left over.
            i += best;
        }
    }
    return out;
}

// Keys by their name ("LeftCtrl") or its words ("Left Ctrl").
std::vector<spelling<Key>> keySpellings() {
    std::vector<spelling<Key>> out;
    for (std::size_t k = 0; k < cabinet::KeyCount; k++) {
        if (cabinet::KeyNames[k].empty()) continue;
        cabinet::Line spoken;
        cabinet::AddKeyWords(spoken, static_cast<Key>(k));
        out.push_back({words(cabinet::KeyNames[k]), static_cast<Key>(k)});
        // For a one-word name both spellings may be the same, which does no harm: named() takes
        // one spelling at each place.
        out.push_back({words(spoken.View()), static_cast<Key>(k)});
    }
    return out;
}

// Buttons by their words ("left stick click", "d-pad down"); a bare
// "d-pad" stands for the d-pad's directions the row has, read as Pad::Guide
// + 1 here.
constexpr std::size_t anyDirection = cabinet::PadButtons;
std::vector<spelling<std::size_t>> padSpellings() {
    std::vector<spelling<std::size_t>> out;
    for (std::size_t b = 0; b < cabinet::PadButtons; b++) out.push_back({words(cabinet::PadNames[b].Words), b});
    out.push_back({words("d-pad"), anyDirection});
    return out;
}

// One bit for each button, at its index in PadNames; the test uses this mask to narrow a bare
// "d-pad" to directions.
constexpr std::uint32_t directions = cabinet::padBits(Pad::Up, Pad::Down, Pad::Left, Pad::Right);

struct manual {
    const char* Name;
    const char* Path;  // in the source tree
    std::vector<docRow> (*Rows)(std::string_view);
};

// Each manual is held to the table both ways: a row may neither leave out a key or button of its
// control nor name one that is not its own, and every control needs exactly one row.
TEST(Controls, TheManualsTellEveryControlAsTheTableHasIt) {
    const manual manuals[] = {
        {"README.md", "README.md", markdownRows},
        {"the manual page", "data/man/quelbar.6.in", manRows},
        {"the Windows README", "app/win32/README.txt", columnRows},
    };
    const auto keySpelt = keySpellings();
    const auto padSpelt = padSpellings();
    for (const manual& m : manuals) {
        SCOPED_TRACE(m.Name);
        const files::ReadResult f = files::ReadFileLimited(std::filesystem::path(QUELBAR_SOURCE_DIR) / m.Path);
        ASSERT_TRUE(f.Ok());
        const std::vector<docRow> rows = m.Rows(f.Text);
        // The readers return no rows when they do not find their heading; stopping here gives one
        // clear message instead of a failure for every control.
        ASSERT_FALSE(rows.empty()) << "no table of controls found";
        std::vector<int> told(cabinet::ControlRowCount, 0);
        for (const docRow& d : rows) {
            SCOPED_TRACE(d.Label);
            const ControlRow* r = rowFor(d.Label);
            if (r == nullptr) {
                ADD_FAILURE() << "a row about no control of the table";
                continue;
            }
            // rowFor returns a pointer into ControlRows itself, not to a copy, so the difference
            // is the row's index.
            told[static_cast<std::size_t>(r - cabinet::ControlRows.data())]++;
            std::set<Key> wantKeys;
            std::uint32_t wantPads = 0;
            // A row can cover two actions, and its cells then list the keys and buttons of both.
            // Without a second, the first is taken twice, which changes neither the set nor the
            // bits.
            for (Action a : {r->First, r->Second.value_or(r->First)}) {
                for (Key k : cabinet::ControlFor(a).Keys)
                    if (k != Key::None) wantKeys.insert(k);
                wantPads |= cabinet::ControlFor(a).Pads;
            }
            const std::vector<Key> keys = named(d.Keys, keySpelt);
            for (Key k : wantKeys) {
                EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << "the key " << cabinet::NameOf(k) << " missing";
            }
            for (Key k : keys) {
                EXPECT_TRUE(wantKeys.count(k)) << "the key " << cabinet::NameOf(k) << " is not the control's";
            }
            std::uint32_t pads = 0;
            for (std::size_t b : named(d.Pads, padSpelt)) {
                // If the control has only left and right, a bare "d-pad" counts as those two. If
                // it has no direction the bits are 0 and the check below fails. anyDirection is
                // one past the last button, so it must not index PadNames.
                const std::uint32_t bits = b == anyDirection ? wantPads & directions : std::uint32_t{1} << b;
                EXPECT_NE(bits & wantPads, 0u) << "the button " << (b == anyDirection ? "d-pad" : cabinet::PadNames[b].Words)
                                               << " is not the control's";
                pads |= bits;
            }
            for (std::size_t b = 0; b < cabinet::PadButtons; b++) {
                // The shift binds tighter than the &, so this tests bit b of the buttons wanted
                // but not named.
                if ((wantPads & ~pads) >> b & 1) ADD_FAILURE() << "the button " << cabinet::PadNames[b].Words << " missing";
            }
        }
        for (std::size_t i = 0; i < told.size(); i++) {
            // 0 means the manual leaves the control out, 2 or more that several of its rows were
            // matched to the same one.
            EXPECT_EQ(told[i], 1) << "rows about \"" << cabinet::RowWhat(cabinet::ControlRows[i]).View() << "\"";
        }
    }
}

}  // namespace
