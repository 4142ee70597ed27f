#pragma once
// Pixel primitives for the panels: rectangles, outlines, boxes, centred text
// and a word wrapper. Colours are stored into pixels as they are, alpha
// included; every primitive clips pixel by pixel to the image's rectangle.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/image.h"

namespace dipui {

// An integer rectangle in image pixels; (x, y) is inside when
// X <= x < X + W and Y <= y < Y + H.
struct Rect {
    std::int64_t X = 0, Y = 0, W = 0, H = 0;
};

constexpr bool In(Rect r, std::int64_t x, std::int64_t y) {
    return x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
}

// Sets every pixel of r that lies inside the image.
void Fill(video::Image& img, Rect r, video::RGBA c);
// The one-pixel border of r; nothing for an empty rectangle.
void Outline(video::Image& img, Rect r, video::RGBA c);
// Fill, then Outline.
void Box(video::Image& img, Rect r, video::RGBA fill, video::RGBA outline);
// Text centred in r at the given scale (halves rounded toward zero).
void Centred(video::Image& img, Rect r, std::string_view text, std::int64_t scale, video::RGBA c);

// Breaks text at spaces into lines at most width pixels wide at scale 1.
// Only the one space at each break is dropped; a word wider than the limit,
// or a remainder whose only fitting space is its first character, stays
// whole on its line. Always at least one line.
std::vector<std::string> wrap(std::string_view text, std::int64_t width);

// The same breaking one line at a time, without allocating: the lines are
// views into the text. Used where drawing happens every frame.
struct Wrapper {
    std::string_view Rest;
    std::int64_t Width = 0;
    bool Done = false;

    // Stores the next line and returns true, or returns false after the last.
    bool Next(std::string_view& line);
};

}  // namespace dipui
