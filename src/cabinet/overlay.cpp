#include "cabinet/overlay.h"

#include <algorithm>
#include <array>

#include "cabinet/bindings.h"
#include "cabinet/controls.h"
#include "dipui/draw.h"
#include "dipui/font.h"

namespace cabinet {

namespace {

constexpr video::RGBA black{0, 0, 0, 255};
constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA blue{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};
constexpr video::RGBA grey{120, 130, 150, 255};

constexpr Line upper(const Line& t) { return Upper(t.View()); }

constexpr std::size_t helpRowCount = [] {
    std::size_t n = 0;
    for (const ControlRow& r : ControlRows) n += r.OnHelp;
    return n;
}();

// Every control of the game screen, in the order a player meets them.
constexpr std::array<ControlRow, helpRowCount> helpRows = [] {
    std::array<ControlRow, helpRowCount> rows{};
    std::size_t n = 0;
    for (const ControlRow& r : ControlRows)
        if (r.OnHelp) rows[n++] = r;
    return rows;
}();

// A row's keys as bound now: "Z, Space or Left Ctrl"; for two, "Minus / Equals".
Line rowKeys(const Bindings& b, const ControlRow& r) {
    Line t = KeysWords(b, r.First);
    if (r.Second) {
        t += " / ";
        t += KeysWords(b, *r.Second).View();
    }
    return upper(t);
}

// A row's buttons as bound now; for two, the row's words where the table
// gives some and both have their defaults ("D-pad or left stick"), else both.
Line rowPads(const Bindings& b, const ControlRow& r) {
    const std::string_view rowWords = ControlFor(r.First).PadWords;
    if (r.Second && !rowWords.empty() && b.IsDefault(r.First) && b.IsDefault(*r.Second)) {
        Line t;
        t += rowWords;
        return upper(t);
    }
    Line t = PadsWords(b, r.First);
    if (!r.Second) return upper(t);
    const Line second = PadsWords(b, *r.Second);
    if (t.View() == "-" && second.View() == "-") return t;
    t += " / ";
    t += second.View();
    return upper(t);
}

// The rows start 33 pixels down, helpPitch apart (the font is 5 high); the
// closing line is 12 from the foot of the 240-pixel canvas.
constexpr std::int64_t helpPitch = 7;
static_assert(33 + helpPitch * helpRowCount <= 240 - 12, "the help screen has no room for another row");

constexpr Line helpClosing = [] {
    Line t = upper(KeysInWords(ControlFor(Action::CloseHelp)));
    t += " CLOSES THE HELP";
    return t;
}();

}  // namespace

ControlColumns DrawControlsFrame(video::Image& img, std::string_view title, std::string_view foot) {
    dipui::Fill(img, {img.X, img.Y, img.W, img.H}, black);
    dipui::Centred(img, {img.X, img.Y + 6, img.W, 10}, title, 2, yellow);
    const ControlColumns c{img.X + 8, img.X + 100, img.X + 276, img.Y + 33};
    dipui::DrawText(img, c.Keys, c.Top - 9, "KEYBOARD", grey, 1);
    dipui::DrawText(img, c.Pads, c.Top - 9, "GAMEPAD", grey, 1);
    dipui::Centred(img, {img.X, img.Y + img.H - 12, img.W, 6}, foot, 1, yellow);
    return c;
}

void DrawHelp(video::Image& img, const Bindings& binds) {
    const ControlColumns c = DrawControlsFrame(img, "QUELBAR CONTROLS", helpClosing.View());
    std::int64_t y = c.Top;
    for (const ControlRow& r : helpRows) {
        dipui::DrawText(img, c.What, y, upper(RowWhat(r)).View(), blue, 1);
        dipui::DrawText(img, c.Keys, y, rowKeys(binds, r).View(), white, 1);
        dipui::DrawText(img, c.Pads, y, rowPads(binds, r).View(), white, 1);
        y += helpPitch;
    }
}

void drawBanner(video::Image& img, std::string_view text) {
    const std::int64_t w = dipui::TextWidth(text) * 2;
    const std::int64_t x0 = img.X + (img.W - w) / 2;
    dipui::Fill(img, {x0 - 6, img.Y + 8, w + 12, 18}, black);
    dipui::DrawText(img, x0, img.Y + 12, text, yellow, 2);
}

void DrawToast(video::Image& img, std::string_view text) {
    const std::int64_t w = dipui::TextWidth(text);
    const std::int64_t x0 = (img.W - w) / 2;  // truncates toward zero, as intended
    // The strip in the image's own coordinates, cut to the image: a text
    // wider than the image still gets its strip wherever the image has room.
    const std::int64_t x1 = std::max<std::int64_t>(x0 - 4, 0);
    const std::int64_t x2 = std::min<std::int64_t>(x0 + w + 3, img.W - 1);
    const std::int64_t y1 = std::max<std::int64_t>(img.H - 33, 0);
    const std::int64_t y2 = std::min<std::int64_t>(img.H - 23, img.H - 1);
    for (std::int64_t y = y1; y <= y2; y++) {
        for (std::int64_t x = x1; x <= x2; x++) img.Set(img.X + x, img.Y + y, black);
    }
    dipui::DrawText(img, img.X + x0, img.Y + img.H - 30, text, yellow, 1);
}

std::string ToastLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (line.size() > toastChars) {
        line.resize(toastChars - 3);
        line += "...";
    }
    return line;
}

void Overlay::Say(std::string_view t, std::int64_t ticks) {
    pictured = false;
    text.assign(t);
    left = t.empty() ? 0 : ticks;
}

void Overlay::Queue(std::string_view t, std::int64_t ticks) {
    if (t.empty()) return;
    if (left == 0) {
        Say(t, ticks);
        return;
    }
    if (queued == line.size()) return;
    line[queued].Text.assign(t);
    line[queued].Ticks = ticks;
    queued++;
}

void Overlay::Tick() {
    if (left > 0) left--;
    if (left > 0 || queued == 0) return;
    // The next in line; the strings rotate so that no text is copied anew.
    std::swap(text, line[0].Text);
    left = line[0].Ticks;
    pictured = false;
    std::rotate(line.begin(), line.begin() + 1, line.begin() + static_cast<std::ptrdiff_t>(queued));
    queued--;
}

void Overlay::ShowPicture(const video::Image& img) {
    picture = img;
    pictured = true;
}

namespace {

// pic in the middle of img above the toast's strip, shrunk to fit (every
// n-th pixel), inside a one-pixel yellow frame.
void drawPicture(video::Image& img, const video::Image& pic) {
    const std::int64_t roomW = img.W - 16, roomH = img.H - 48;
    if (pic.W <= 0 || pic.H <= 0 || roomW <= 0 || roomH <= 0) return;
    std::int64_t n = 1;
    while (pic.W / n > roomW || pic.H / n > roomH) n++;
    const std::int64_t w = pic.W / n, h = pic.H / n;
    const std::int64_t x0 = img.X + (img.W - w) / 2, y0 = img.Y + (roomH - h) / 2 + 8;
    for (std::int64_t y = -1; y <= h; y++) {
        for (std::int64_t x = -1; x <= w; x++) {
            const bool frame = x < 0 || y < 0 || x == w || y == h;
            img.Set(x0 + x, y0 + y, frame ? yellow : pic.Get(pic.X + x * n, pic.Y + y * n));
        }
    }
}

}  // namespace

bool Overlay::Cover(video::Image& img, std::string_view banner) const {
    if (!banner.empty()) drawBanner(img, banner);
    if (left > 0 && pictured) drawPicture(img, picture);
    if (left > 0) DrawToast(img, text);
    return !banner.empty() || left > 0;
}

}  // namespace cabinet
