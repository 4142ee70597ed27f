#pragma once
// The landscape frame and the pixel primitives it is built with. The frame
// puts the playfield in the middle and moves the score rows of the portrait
// picture into two side panels.
#include <cstdint>

#include "video/image.h"

namespace video {

inline constexpr std::int64_t LandW = 426, LandH = 240;    // the landscape frame
inline constexpr std::int64_t PortW = 208, PortH = 256;    // the portrait field and HUD images
inline constexpr std::int64_t FieldX = 109;                // first landscape column of the field
inline constexpr std::int64_t FieldTop = 16;               // field rows above this are cut off
inline constexpr std::int64_t LeftDivider = 108, RightDivider = 317;
inline constexpr RGBA Black{0, 0, 0, 255};
inline constexpr RGBA DividerColour{30, 40, 90, 255};

// Composes the whole 426x240 landscape frame from the 208x256 portrait field
// (RenderField, rotated) and HUD (RenderHUD, rotated) images. Every pixel of
// the frame's rectangle is rewritten; nothing is allocated.
void Landscape(Image& land, const Image& field, const Image& hud);

// Sets every pixel of the w x h rectangle at (x, y) to c. Pixels outside the
// image are left alone, so a stray rectangle cannot write past the buffer.
void Fill(Image& img, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, RGBA c);

// Copies the w x h rectangle of src at (sx, sy) to (dx, dy) of dst, bytes as
// they are (no blending). A copy within one image is correct even when the
// rectangles overlap. Parts of the rectangle outside either image are skipped.
void Blit(Image& dst, const Image& src, std::int64_t sx, std::int64_t sy, std::int64_t w,
          std::int64_t h, std::int64_t dx, std::int64_t dy);

// Blit limited to the destination columns firstCol <= x < endCol; rows are not
// clipped. Nothing is drawn when no column is left.
void clipBlit(Image& dst, const Image& src, std::int64_t sx, std::int64_t sy, std::int64_t w,
              std::int64_t h, std::int64_t dx, std::int64_t dy, std::int64_t firstCol,
              std::int64_t endCol);

// The steps of Landscape: the black background with the field in the middle,
// and the two divider lines.
void frame(Image& land, const Image& field);
void dividers(Image& land);

}  // namespace video
