/*
 * Lays out, draws and operates the DIP screen. Hits builds the clickable regions from the spec,
 * and their order ties the rest together: Focus is an index into them, mouse and key input pick
 * one and pass it to Click, and the drawing steps find rows and buttons by the same positions. A
 * change of that order must therefore be matched in drawBanks, drawSettings and drawButtons. Bank
 * values are read through Get and written through Set, while Boot holds the copy taken by New and
 * Reset that shows which changes the game has yet to read.
 */
#include "dipui/dipui.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace dipui {

namespace {

constexpr video::RGBA background{18, 60, 34, 255};
constexpr video::RGBA highlight{255, 220, 60, 255};  // title, focus and hover outlines
constexpr video::RGBA dim{120, 130, 120, 255};
constexpr video::RGBA white{255, 255, 255, 255};
constexpr video::RGBA warning{235, 60, 50, 255};
constexpr video::RGBA bodyFill{190, 30, 30, 255};
constexpr video::RGBA bodyOutline{120, 15, 15, 255};
constexpr video::RGBA slotColour{70, 10, 10, 255};
constexpr video::RGBA knob{245, 245, 235, 255};
constexpr video::RGBA rowFill{50, 70, 55, 255};
constexpr video::RGBA rowOutline{80, 110, 85, 255};
constexpr video::RGBA settingName{120, 220, 90, 255};
constexpr video::RGBA resetFill{170, 25, 25, 255};
constexpr video::RGBA resetOutline{255, 120, 120, 255};
constexpr video::RGBA busyFill{22, 26, 22, 255};
constexpr video::RGBA busyOutline{45, 52, 45, 255};
constexpr video::RGBA busyCaption{70, 78, 70, 255};

constexpr std::string_view hint = "CLICK A SWITCH OR A SETTING. THE GAME READS THEM AT START UP, SO PRESS RESET.";
constexpr std::string_view keysNote = "TAB OR ESC CLOSES. ARROWS / D-PAD MOVE, ENTER / A CHANGES.";

// Texts formatted while drawing live in a fixed buffer so that a frame does
// not allocate. 256 bytes hold far more than the 96 characters that fit
// across the screen, so cutting a longer text short changes nothing visible.
struct textBuf {
    char Data[256] = {};
    std::size_t Len = 0;

    template <typename... Args>
    std::string_view format(const char* fmt, Args... args) {
        // snprintf returns the length the whole text would need, or a negative number on an error,
        // so Len is limited to what Data holds. The returned view points into Data and changes
        // with the next format on this buffer.
        const int n = std::snprintf(Data, sizeof Data, fmt, args...);
        Len = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof Data - 1);
        return {Data, Len};
    }
};

std::string_view formatRange(textBuf& buf, const Spec& spec, const Field& f) {
    assert(f.Bank >= 0 && static_cast<std::size_t>(f.Bank) < spec.Banks.size());
    const Bank& bank = spec.Banks[static_cast<std::size_t>(f.Bank)];
    // Start values beyond either end of the switch numbers 1 to 8, so the first bit in the mask
    // replaces both. Mask 0x0E on a bank whose bits 0 to 7 are switches 1 to 8 gives 2 and 4,
    // shown as "2..4" after the bank's name.
    std::int64_t lo = 9, hi = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        if (f.Mask & (1u << k)) {
            hi = std::max(hi, bank.Switch[k]);
            lo = std::min(lo, bank.Switch[k]);
        }
    }
    const long long l = lo, h = hi;
    if (lo == hi) {
        return buf.format("%s-%lld", bank.Name.c_str(), l);
    }
    if (hi - lo == 1) {
        return buf.format("%s-%lld,%lld", bank.Name.c_str(), l, h);
    }
    return buf.format("%s-%lld..%lld", bank.Name.c_str(), l, h);
}

}  // namespace

Screen New(const Spec& spec, std::function<std::uint8_t(std::int64_t)> get,
           std::function<void(std::int64_t, std::uint8_t)> set) {
    Screen s;
    // Only the address is kept, so the spec must outlive the screen. Get has to be in place before
    // Snapshot, which calls it for each bank.
    s.Spec = &spec;
    s.Get = std::move(get);
    s.Set = std::move(set);
    s.Snapshot();
    s.Hits();  // grows the hit buffer once, here rather than in the first frame
    return s;
}

void Screen::Snapshot() {
    Boot.resize(Spec->Banks.size());
    for (std::size_t i = 0; i < Boot.size(); ++i) {
        Boot[i] = Get(static_cast<std::int64_t>(i));
    }
}

bool Screen::Pending() const {
    for (std::size_t i = 0; i < Spec->Banks.size(); ++i) {
        // A Boot list shorter than the banks (edited by hand) counts as a change
        // instead of being read past its end.
        if (i >= Boot.size() || Get(static_cast<std::int64_t>(i)) != Boot[i]) {
            return true;
        }
    }
    return false;
}

bool Screen::AtDefaults() const {
    for (std::size_t i = 0; i < Spec->Banks.size(); ++i) {
        if (Get(static_cast<std::int64_t>(i)) != Spec->Banks[i].Default) {
            return false;
        }
    }
    return true;
}

// Rows shrink from 15 pixels until all fit in 150, but not below 11. Ten fields keep 15, twelve
// get 12 (144 in all), and fourteen stop at 11 and take 154.
std::int64_t Screen::rowH() const {
    const auto fields = static_cast<std::int64_t>(Spec->Fields.size());
    std::int64_t h = 15;
    while (fields * h > 150 && h > 11) {
        --h;
    }
    return h;
}

// Two banks start at 34 and 112, three at 34, 79 and 124. bankBodyH, resetY and slot switch layout
// at the same number of banks, so the four must change together.
std::int64_t Screen::bankY(std::int64_t i) const { return Spec->Banks.size() <= 2 ? 34 + i * 78 : 34 + i * 45; }

std::int64_t Screen::bankBodyH() const { return Spec->Banks.size() <= 2 ? 30 : 26; }

// The last bank's click areas end at 156 with two banks (116 + 40) and at 164 with three (128 +
// 36). The 8 pixels left above the button take the line "RESET TO APPLY CHANGES".
std::int64_t Screen::resetY() const { return Spec->Banks.size() <= 2 ? 164 : 172; }

std::int64_t Screen::slot(std::int64_t i) const { return bankY(i) + (Spec->Banks.size() <= 2 ? 8 : 6); }

std::span<const Hit> Screen::Hits() {
    hits.clear();
    for (std::size_t i = 0; i < Spec->Banks.size(); ++i) {
        const auto bank = static_cast<std::int64_t>(i);
        for (std::int64_t n = 1; n <= 8; ++n) {
            // A negative bit means that this switch has no bit in the bank, so it gets no hit.
            // drawBanks skips the same switches, which keeps its count in step with this list.
            const std::int64_t k = Spec->Banks[i].bitFor(n);
            if (k < 0) {
                continue;
            }
            // The outer switches are wider so that the row of eight tiles
            // x = 14..119 without gaps.
            const Rect r{n == 1 ? 14 : 12 * n + 7, bankY(bank) + 4, n == 1 || n == 8 ? 17 : 12, bankBodyH() + 10};
            // Switch 1 covers x = 14 to 30, switch 2 covers 31 to 42 and switch 8 covers 103 to
            // 119.
            hits.push_back({r, HitSwitch, bank, k, 0});
        }
    }
    const std::int64_t h = rowH();
    for (std::size_t j = 0; j < Spec->Fields.size(); ++j) {
        const auto fld = static_cast<std::int64_t>(j);
        // The rows are h apart but 2 less in height, which leaves a gap between them that belongs
        // to no hit.
        hits.push_back({{136, 34 + fld * h, 236, h - 2}, HitRow, 0, 0, fld});
    }
    const std::int64_t y = resetY();
    // These three stay last and in this order, because drawButtons finds them by counting back
    // from the end.
    hits.push_back({{14, y, 112, 18}, HitReset});
    hits.push_back({{14, y + 24, 54, 14}, HitDefaults});
    hits.push_back({{72, y + 24, 54, 14}, HitClose});
    return hits;
}

std::int64_t Screen::At(std::int64_t x, std::int64_t y) {
    const std::span<const Hit> hs = Hits();
    for (std::size_t i = 0; i < hs.size(); ++i) {
        if (In(hs[i].Box, x, y)) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

bool Screen::ClickAt(std::int64_t x, std::int64_t y) {
    const std::int64_t i = At(x, y);
    if (i < 0) {
        return false;
    }
    Focus = i;
    // At has just rebuilt hits, so i is valid in it without another call.
    Click(hits[static_cast<std::size_t>(i)]);
    return true;
}

void Screen::Hover(std::int64_t x, std::int64_t y) {
    if (const std::int64_t i = At(x, y); i >= 0) {
        Focus = i;
    }
}

void Screen::Move(std::int64_t d) {
    if (Focus < 0) {
        Focus = 0;
        return;
    }
    // At least 3, since the buttons are always in the list, so the remainder below never divides
    // by zero. With 21 hits, a step of -1 from 0 gives (21 - 1) % 21 = 20. A focus beyond the list
    // is brought back into range too.
    const auto n = static_cast<std::int64_t>(Hits().size());
    // % keeps the dividend's sign, so adding n once brings a step back from
    // the first hit round to the last.
    Focus = (n + (Focus + d) % n) % n;
}

void Screen::Activate() {
    const std::span<const Hit> hs = Hits();
    // Focus can lie past the end, as Show takes any number and a save state may hold up to 255;
    // nothing is clicked then.
    if (Focus >= 0 && Focus < static_cast<std::int64_t>(hs.size())) {
        Click(hs[static_cast<std::size_t>(Focus)]);
    }
}

// The hit is a copy, since a callback run from here could call Hits, which clears the buffer the
// hit came from.
void Screen::Click(Hit h) {
    switch (h.Kind) {
    case HitSwitch: {
        const std::uint8_t v = Get(h.Bank);
        // Flips the one bit and leaves the bank's other switches as they are.
        writeBank(h.Bank, static_cast<std::uint8_t>(v ^ (1u << h.Bit)));
        break;
    }
    case HitRow: {
        if (h.FieldIndex < 0 || h.FieldIndex >= static_cast<std::int64_t>(Spec->Fields.size())) {
            break;
        }
        const Field& f = Spec->Fields[static_cast<std::size_t>(h.FieldIndex)];
        assert(!f.Settings.empty());
        if (f.Settings.empty()) {
            break;
        }
        const std::uint8_t v = Get(f.Bank);
        // Step to the setting after the current one; an unknown pattern starts
        // the cycle at the first setting.
        std::uint8_t next = f.Settings.front().Value;
        for (std::size_t s = 0; s < f.Settings.size(); ++s) {
            if (f.Settings[s].Value == (v & f.Mask)) {
                next = f.Settings[(s + 1) % f.Settings.size()].Value;
                break;
            }
        }
        // Only the field's own bits are replaced, which relies on each setting's Value lying
        // within Mask. With Mask 0x0C, settings 0x00, 0x04, 0x08 and 0x0C and a bank at 0x5C, the
        // current setting is the last, so next wraps to 0x00 and 0x50 is written.
        writeBank(f.Bank, static_cast<std::uint8_t>((v & ~f.Mask) | next));
        break;
    }
    case HitReset:
        Reset();
        break;
    case HitDefaults:
        // Every bank is written before the single change report, so that the
        // settings are saved once with all banks at their factory values.
        for (std::size_t i = 0; i < Spec->Banks.size(); ++i) {
            Set(static_cast<std::int64_t>(i), Spec->Banks[i].Default);
        }
        if (Changed) {
            Changed();
        }
        if (Say) {
            Say("FACTORY SETTINGS");
        }
        break;
    case HitClose:
        // Changed switches keep their new values, and Pending still reports them when the screen
        // is opened again.
        Open = false;
        break;
    default:
        break;
    }
}

void Screen::writeBank(std::int64_t bank, std::uint8_t v) {
    Set(bank, v);
    if (Changed) {
        Changed();
    }
}

void Screen::Reset() {
    // The machine resets first: Boot must hold the values the restarted game reads.
    if (OnReset) {
        OnReset();
    }
    Snapshot();
    if (Say) {
        Say("MACHINE RESET");
    }
}

std::string Screen::switchRange(const Field& f) const {
    textBuf buf;
    // Copied into a string because the view points into buf, which is gone after the return.
    return std::string(formatRange(buf, *Spec, f));
}

void Screen::Draw(video::Image& img) {
    Fill(img, {0, 0, 384, 216}, background);
    DrawText(img, 14, 8, Spec->Title, highlight, 2);
    DrawText(img, 14, 22, hint, dim, 1);
    const std::span<const Hit> hs = Hits();
    const auto n = static_cast<std::int64_t>(hs.size());
    // A focus outside the list becomes -1, which equals no hit number, so nothing is outlined.
    const std::int64_t focus = Focus >= 0 && Focus < n ? Focus : -1;
    const std::int64_t switches = drawBanks(img, focus);
    drawSettings(img, hs, switches, focus);
    drawNotes(img);
    drawButtons(img, hs, focus);
}

std::int64_t Screen::drawBanks(video::Image& img, std::int64_t focus) {
    textBuf buf;
    std::int64_t sw = 0;  // hit number of the next switch, counted over all banks
    for (std::size_t b = 0; b < Spec->Banks.size(); ++b) {
        const Bank& bank = Spec->Banks[b];
        const auto i = static_cast<std::int64_t>(b);
        const std::int64_t y0 = bankY(i), h = bankBodyH(), top = slot(i);
        const std::uint8_t v = Get(i);
        Box(img, {14, y0 + 4, 106, h}, bodyFill, bodyOutline);
        DrawText(img, 124, y0 + 6, "ON", knob, 1);
        DrawText(img, 124, y0 + h - 3, "OFF", dim, 1);

        // Formatted with the two trailing spaces once: the line is drawn
        // without them and "CHANGED" starts after them.
        const std::string_view padded =
            buf.format("%s  (%s %02X)  ", bank.Name.c_str(), bank.Port.c_str(), static_cast<unsigned>(v));
        DrawText(img, 14, y0 - 4, padded.substr(0, padded.size() >= 2 ? padded.size() - 2 : 0), white, 1);
        // The same test as in Pending, made for one bank, so a mark here goes with the blinking
        // line above RESET.
        if (b >= Boot.size() || v != Boot[b]) {
            DrawText(img, 14 + TextWidth(padded), y0 - 4, "CHANGED", warning, 1);
        }

        for (std::int64_t sn = 1; sn <= 8; ++sn) {
            const std::int64_t x = 12 * sn;
            // The slot is 22 high and the knob 9, placed 2 or 11 below its top, so 2 pixels stay
            // free at whichever end the knob sits.
            Fill(img, {x + 8, top, 10, 22}, slotColour);
            const std::int64_t k = bank.bitFor(sn);
            if (k < 0) {
                DrawText(img, x + 12, y0 + h + 6, "-", dim, 1);
                continue;
            }
            // A 0 bit is ON: the knob sits up at the "ON" label.
            Fill(img, {x + 10, (v >> k) & 1 ? top + 11 : top + 2, 6, 9}, knob);
            const char digit = static_cast<char>('0' + sn);
            DrawText(img, x + 12, y0 + h + 6, std::string_view(&digit, 1), white, 1);
            if (sw == focus) {
                Outline(img, {x + 7, top - 1, 12, 24}, highlight);
            }
            // Counts only switches that have a bit, as Hits does, so sw equals the hit number that
            // Focus uses.
            ++sw;
        }
    }
    return sw;
}

void Screen::drawSettings(video::Image& img, std::span<const Hit> hs, std::int64_t first, std::int64_t focus) {
    textBuf buf;
    // Where the switch ranges begin within a row. Names start 4 pixels in, so adding 14 to the
    // widest leaves at least 10 between a name and its range.
    std::int64_t nameW = 76;
    for (const Field& f : Spec->Fields) {
        nameW = std::max(nameW, TextWidth(f.Name) + 14);
    }
    for (std::size_t j = 0; j < Spec->Fields.size(); ++j) {
        const Field& f = Spec->Fields[j];
        const std::int64_t hit = first + static_cast<std::int64_t>(j);
        const Rect r = hs[static_cast<std::size_t>(hit)].Box;
        const std::uint8_t v = Get(f.Bank);
        // Centres text 5 pixels high: a row box of 13 puts it 4 below the top.
        const std::int64_t ty = r.Y + (r.H - 5) / 2;
        Box(img, r, rowFill, hit == focus ? highlight : rowOutline);
        DrawText(img, r.X + 4, ty, f.Name, settingName, 1);
        DrawText(img, r.X + nameW, ty, formatRange(buf, *Spec, f), dim, 1);
        const std::string_view desc = f.Describe(v);
        // Right-aligned, ending 4 pixels before the row's edge, so the start depends on the width
        // of the text.
        DrawText(img, r.X + r.W - TextWidth(desc) - 4, ty, desc, f.warn(v) ? warning : white, 1);
    }
}

void Screen::drawNotes(video::Image& img) const {
    // Starts 4 pixels below the space of the last row and is shared by all the notes, so each
    // continues where the one before ended. Ten fields of 15 give 188, which leaves lines at 188,
    // 196 and 204.
    std::int64_t y = 38 + rowH() * static_cast<std::int64_t>(Spec->Fields.size());
    const auto drawNote = [&](std::string_view text) {
        Wrapper w{text, 244};
        // Lines that would start below 208 are dropped. The keys note is drawn last and so is the
        // first to go.
        for (std::string_view line; y <= 208 && w.Next(line); y += 8) {
            DrawText(img, 136, y, line, dim, 1);
        }
    };
    for (const std::string& note : Spec->Notes) {
        drawNote(note);
    }
    drawNote(keysNote);
}

void Screen::drawButtons(video::Image& img, std::span<const Hit> hs, std::int64_t focus) const {
    const auto n = static_cast<std::int64_t>(hs.size());
    // Counted from the end of the list, so the number of switches and rows before the buttons does
    // not matter.
    const Rect reset = hs[static_cast<std::size_t>(n - 3)].Box;
    Box(img, reset, resetFill, focus == n - 3 ? highlight : resetOutline);
    Centred(img, reset, "RESET", 2, knob);
    // Blinks 20 frames on, 20 off, until a reset lets the game read the change.
    if (Pending() && (Frames / 20) % 2 == 0) {
        DrawText(img, reset.X, reset.Y - 8, "RESET TO APPLY CHANGES", warning, 1);
    }

    const Rect defaults = hs[static_cast<std::size_t>(n - 2)].Box;
    Box(img, defaults, rowFill, focus == n - 2 ? highlight : rowOutline);
    Centred(img, defaults, "DEFAULTS", 1, white);
    const Rect close = hs[static_cast<std::size_t>(n - 1)].Box;
    Box(img, close, rowFill, focus == n - 1 ? highlight : rowOutline);
    Centred(img, close, "CLOSE", 1, white);
}

void Screen::DrawButton(video::Image& img, Rect r, bool hover, bool busy) const {
    // The star tells of a bank away from its factory value, whether or not the game has read it,
    // unlike Pending, which compares with Boot.
    const std::string_view caption = AtDefaults() ? "DIP SWITCHES" : "DIP SWITCHES *";
    if (busy) {
        Box(img, r, busyFill, busyOutline);
        Centred(img, r, caption, 1, busyCaption);
        return;
    }
    Box(img, r, rowFill, hover ? highlight : rowOutline);
    Centred(img, r, caption, 1, white);
}

}  // namespace dipui
