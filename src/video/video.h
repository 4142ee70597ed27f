#pragma once
// The landscape frame and the pixel primitives it is built with. The frame
// puts the playfield in the middle and moves the score rows of the portrait
// picture into two side panels.
#include <array>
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

// One score region of the portrait HUD image and where it goes in a panel.
struct Region {
    std::int64_t SX, SY, W, H;       // source rectangle in the HUD image
    std::int64_t DX, DY;             // landscape position of its top-left pixel
    std::int64_t First, End;         // the panel's columns, end exclusive
};

inline constexpr std::int64_t leftFirst = 0, leftEnd = LeftDivider;
inline constexpr std::int64_t rightFirst = RightDivider + 1, rightEnd = LandW;

// In the order they are drawn. Regions 1, 2 and 5 come from the two tile rows
// that the field loses at its top; 3, 4 and 6 from the third tile row, whose
// score codes RenderField leaves out of the field.
inline constexpr std::array<Region, 6> HUDRegions{{
    {0, 0, 72, 16, 8, 4, leftFirst, leftEnd},
    {64, 0, 88, 16, 323, 4, rightFirst, rightEnd},
    {24, 16, 16, 8, 32, 21, leftFirst, leftEnd},
    {80, 16, 48, 8, 339, 21, rightFirst, rightEnd},
    {144, 0, 64, 16, 331, 32, rightFirst, rightEnd},
    {168, 16, 16, 8, 355, 49, rightFirst, rightEnd},
}};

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

// Everything of the landscape frame outside the field's columns: both panels
// black, and the two dividers. With board::RenderLandscape drawing the rest,
// this gives the frame Landscape composes.
void Panels(Image& land);

}  // namespace video
