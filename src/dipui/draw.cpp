#include "dipui/draw.h"

#include <algorithm>

#include "dipui/font.h"
#include "utf8/utf8.h"

namespace dipui {

void Fill(video::Image& img, Rect r, video::RGBA c) {
    const std::int64_t x0 = std::max(r.X, img.X);
    const std::int64_t x1 = std::min(r.X + r.W, img.X + img.W);
    const std::int64_t y0 = std::max(r.Y, img.Y);
    const std::int64_t y1 = std::min(r.Y + r.H, img.Y + img.H);
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint8_t* p = img.At(x0, y);
        for (std::int64_t x = x0; x < x1; ++x, p += 4) {
            p[0] = c.R;
            p[1] = c.G;
            p[2] = c.B;
            p[3] = c.A;
        }
    }
}

void Outline(video::Image& img, Rect r, video::RGBA c) {
    if (r.W <= 0 || r.H <= 0) {
        return;
    }
    Fill(img, {r.X, r.Y, r.W, 1}, c);
    Fill(img, {r.X, r.Y + r.H - 1, r.W, 1}, c);
    Fill(img, {r.X, r.Y, 1, r.H}, c);
    Fill(img, {r.X + r.W - 1, r.Y, 1, r.H}, c);
}

void Box(video::Image& img, Rect r, video::RGBA fill, video::RGBA outline) {
    Fill(img, r, fill);
    Outline(img, r, outline);
}

void Centred(video::Image& img, Rect r, std::string_view text, std::int64_t scale, video::RGBA c) {
    // C++ division truncates toward zero, which is the rounding wanted when
    // the text is wider than the rectangle.
    DrawText(img, r.X + (r.W - scale * TextWidth(text)) / 2, r.Y + (r.H - 5 * scale) / 2, text, c, scale);
}

bool Wrapper::Next(std::string_view& line) {
    if (Done) {
        return false;
    }
    if (TextWidth(Rest) <= Width) {
        line = Rest;
        Done = true;
        return true;
    }
    // The last space whose left part still fits. Widths are counted in
    // characters, as TextWidth does, so multi-byte text breaks where it is drawn.
    std::size_t best = 0;
    bool found = false;
    std::int64_t chars = 0;
    for (std::size_t p = 0; p < Rest.size(); ++chars) {
        if ((chars == 0 ? 0 : 4 * chars - 1) > Width) {
            break;  // the left part only grows from here on
        }
        const utf8::CodePoint cp = utf8::Next(Rest, p);
        if (cp.Code == U' ') {
            best = p;
            found = true;
        }
        p += cp.Len;
    }
    if (!found || best == 0) {
        line = Rest;
        Done = true;
        return true;
    }
    line = Rest.substr(0, best);
    Rest.remove_prefix(best + 1);
    return true;
}

std::vector<std::string> wrap(std::string_view text, std::int64_t width) {
    std::vector<std::string> lines;
    Wrapper w{text, width};
    for (std::string_view line; w.Next(line);) {
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace dipui
