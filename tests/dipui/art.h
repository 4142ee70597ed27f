#pragma once
// Renders an image region as text art so that expected pictures read as
// pictures: each pixel becomes the mark of the first listed colour it equals,
// else '.'. Rows are joined with '\n'.
#include <initializer_list>
#include <string>
#include <utility>

#include "video/image.h"

namespace dipui_test {

inline std::string art(const video::Image& img, std::initializer_list<std::pair<video::RGBA, char>> marks) {
    std::string out;
    for (std::int64_t y = img.Y; y < img.Y + img.H; ++y) {
        if (y != img.Y) {
            out += '\n';
        }
        for (std::int64_t x = img.X; x < img.X + img.W; ++x) {
            char ch = '.';
            for (const auto& [colour, mark] : marks) {
                if (img.Get(x, y) == colour) {
                    ch = mark;
                    break;
                }
            }
            out += ch;
        }
    }
    return out;
}

}  // namespace dipui_test
