#include "cabinet/overlay.h"

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "dipui/draw.h"
#include "dipui/font.h"
#include "stats/atomic_file.h"
#include "video/png.h"

namespace cabinet {

namespace {

constexpr video::RGBA black{0, 0, 0, 255};
constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA blue{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};
constexpr video::RGBA grey{120, 130, 150, 255};

struct helpRow {
    std::string_view What, Keys, Pad;
};

// Every control the cabinet answers to, in the order a player meets them.
constexpr std::array<helpRow, 23> helpRows{{
    {"COIN", "5", "BACK (TAP)"},
    {"START, 1 PLAYER", "1", "START"},
    {"START, 2 PLAYERS", "2", "X OR Y"},
    {"LEFT / RIGHT", "LEFT / RIGHT", "D-PAD OR LEFT STICK"},
    {"FIRE", "Z, SPACE OR LEFT CTRL", "A"},
    {"SHIELD", "X, LEFT ALT OR DOWN", "B OR D-PAD DOWN"},
    {"QUIT", "ESCAPE", "HOLD BACK + START"},
    {"HELP (THIS SCREEN)", "F1", "-"},
    {"PAUSE", "F2 OR PAUSE", "GUIDE"},
    {"ONE FRAME, PAUSED", "N", "-"},
    {"REWIND (HOLD)", "BACKSPACE", "-"},
    {"FAST FORWARD (HOLD)", "BACKQUOTE", "-"},
    {"SAVE STATE", "F5", "-"},
    {"LOAD STATE", "F9", "-"},
    {"NEXT STATE SLOT", "F6", "-"},
    {"SCREENSHOT", "F12", "-"},
    {"MUTE", "M", "-"},
    {"VOLUME DOWN / UP", "MINUS / EQUALS", "-"},
    {"FULL SCREEN", "F11", "-"},
    {"MACHINE RESET", "F3", "RIGHT STICK CLICK"},
    {"DIP SWITCHES", "TAB", "LEFT STICK CLICK"},
    {"LANDSCAPE / CLASSIC", "L", "RIGHT SHOULDER"},
    {"QUELBAR+ PANELS", "P", "LEFT SHOULDER"},
}};

}  // namespace

void DrawHelp(video::Image& img) {
    dipui::Fill(img, {img.X, img.Y, img.W, img.H}, black);
    dipui::Centred(img, {img.X, img.Y + 6, img.W, 10}, "QUELBAR CONTROLS", 2, yellow);
    const std::int64_t x0 = img.X + 8, x1 = img.X + 100, x2 = img.X + 276;
    std::int64_t y = img.Y + 24;
    dipui::DrawText(img, x1, y, "KEYBOARD", grey, 1);
    dipui::DrawText(img, x2, y, "GAMEPAD", grey, 1);
    y += 9;
    for (const helpRow& r : helpRows) {
        dipui::DrawText(img, x0, y, r.What, blue, 1);
        dipui::DrawText(img, x1, y, r.Keys, white, 1);
        dipui::DrawText(img, x2, y, r.Pad, white, 1);
        y += 8;
    }
    dipui::Centred(img, {img.X, img.Y + img.H - 12, img.W, 6}, "F1 OR ESCAPE CLOSES THE HELP", 1, yellow);
}

void drawBanner(video::Image& img, std::string_view text) {
    const std::int64_t w = dipui::TextWidth(text) * 2;
    const std::int64_t x0 = img.X + (img.W - w) / 2;
    dipui::Fill(img, {x0 - 6, img.Y + 8, w + 12, 18}, black);
    dipui::DrawText(img, x0, img.Y + 12, text, yellow, 2);
}

void Cabinet::screenshot(const video::Image& img) {
    if (shotDir.empty()) {
        say("SCREENSHOT FAILED");
        return;
    }
    // Named by the time it was taken; a second one in the same second gets
    // a number. The picture is copied: the writer encodes and writes it.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32] = "screenshot";
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", t);
    writer->Post(
        [dir = shotDir, stamp = std::string(stamp), pic = img] {
            if (auto r = stats::CreateDirs(dir); !r.Ok()) return r;
            std::filesystem::path p;
            std::error_code ec;
            for (int n = 1; n < 100; n++) {
                char name[64];
                if (n == 1) {
                    std::snprintf(name, sizeof name, "quelbar-%s.png", stamp.c_str());
                } else {
                    std::snprintf(name, sizeof name, "quelbar-%s-%d.png", stamp.c_str(), n);
                }
                p = dir / name;
                if (!std::filesystem::exists(p, ec)) break;
            }
            if (!video::WritePNG(UTF8FromPath(p), pic)) {
                std::fprintf(stderr, "quelbar: the screenshot %s could not be written\n", UTF8FromPath(p).c_str());
                return stats::FileResult{stats::FileError::Write, 0};
            }
            return stats::FileResult{};
        },
        [this](const stats::FileResult& r) { say(r.Ok() ? "SCREENSHOT SAVED" : "SCREENSHOT FAILED"); });
}

}  // namespace cabinet
