#pragma once
// How a canvas is shown on a screen of any size: where it lands, how it is
// magnified, and, when asked, the look of a cathode-ray tube over it. Every
// picture is composed in software into 32-bit pixels the caller owns, with
// integer arithmetic and tables built once, so that every platform shows
// the same pixels.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "video/image.h"

namespace video {

struct Rect {
    std::int64_t X = 0, Y = 0, W = 0, H = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Where the 8-bit channels go in a 32-bit destination pixel; Opaque is
// or-ed into every pixel (the alpha bits, where the format has them). Each
// channel takes a whole byte: the shifts are 0, 8, 16 or 24.
struct PixelFormat {
    int RShift = 16, GShift = 8, BShift = 0;
    std::uint32_t Opaque = 0;
    friend constexpr bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// 32-bit pixels the caller owns; Stride counts pixels from one row to the next.
struct Target {
    std::uint32_t* Pix = nullptr;
    std::int64_t W = 0, H = 0, Stride = 0;
};

// Fills every pixel of dst: src scaled nearest-pixel into r, black around
// it. Each covered pixel shows the source pixel under its centre (the one
// before, when the centre lies on the edge between two), so a whole factor
// repeats every source pixel exactly k x k times. The parts of r outside dst
// are cut off. Allocates nothing.
void Scale(const Image& src, const Target& dst, const Rect& r, const PixelFormat& f);

enum class Scaling : std::uint8_t {
    // The largest whole factor that fits, every source pixel k x k device
    // pixels; a canvas larger than the screen is shrunk to fit.
    Integer,
    // The largest factor that fits, keeping the aspect: the largest whole
    // factor not above it, nearest-pixel, then one smooth step to the size,
    // so that the picture stays sharp and every source pixel as wide as the
    // next.
    Fill,
};

// "integer" or "fill"; nullopt for anything else.
[[nodiscard]] std::optional<Scaling> ScalingNamed(std::string_view name);
[[nodiscard]] std::string_view NameOf(Scaling s);

struct PictureStyle {
    Scaling Scale = Scaling::Integer;
    // Scanlines (from a vertical factor of 2 up, fuller as it grows), an
    // aperture grille and a glow around bright pixels.
    bool CRT = false;
    friend constexpr bool operator==(const PictureStyle&, const PictureStyle&) = default;
};

// The factor Scaling::Integer magnifies a w x h canvas by on a W x H
// screen: the largest whole one that fits, or the fraction that shrinks
// the canvas to fit when even 1 does not. The canvas must not be empty.
[[nodiscard]] double IntegerFactor(std::int64_t w, std::int64_t h, std::int64_t W, std::int64_t H);

// The device pixels a w x h canvas covers on a W x H screen, centred; empty
// when either is. For Scaling::Integer it is the cabinet's own placement.
[[nodiscard]] Rect Placement(Scaling s, std::int64_t w, std::int64_t h, std::int64_t W, std::int64_t H);

// Composes canvases into a destination, keeping what one size needs (the
// taps of every column and row, the look's tables, a few rows of scratch)
// from one call to the next.
class Composer {
public:
    // Fills every pixel of dst: src placed and scaled as o asks (Placement),
    // black around it. Builds its tables and buffers again only when the
    // canvas's or dst's size, the options or the format change, so that a
    // frame of the same size allocates nothing. A canvas that is not Intact
    // leaves dst black.
    void Compose(const Image& src, const Target& dst, const PixelFormat& f, const PictureStyle& o);

private:
    // Which source pixels make one destination column (or row): S0 alone,
    // or S0 and S1 mixed with S1 weighing W of 256.
    struct tap {
        std::int32_t S0 = 0, S1 = 0;
        std::uint32_t W = 0;
    };
    struct shape {
        std::int64_t SrcW = -1, SrcH = -1, W = -1, H = -1;
        PictureStyle Opt;
        PixelFormat Format;
        friend bool operator==(const shape&, const shape&) = default;
    };
    void prepare(const shape& s);
    void glow(const Image& src);
    int row(const std::uint8_t* canvas, std::int64_t stride, std::int32_t sy, std::int32_t keeping);
    void build(const std::uint8_t* src, int slot);

    shape made;
    Rect cover;                       // the covered part of the destination, clipped to it
    std::vector<tap> cols, rows;      // one per covered column and row
    // The columns' taps as the loops take them: each one's first source
    // pixel, and the columns that mix in a second one, which and how much.
    std::vector<std::int32_t> colFirst, mixAt, mixSecond;
    std::vector<std::uint32_t> mixWeight;
    std::vector<std::uint16_t> beam;  // per covered row: the weight of the beam's own colour, of 256
    // Per byte of a covered row, in 256ths: what the grille leaves of the
    // channel, how much of a bright channel spills between scanlines, and
    // what a byte that is no colour (alpha) keeps there, all of it.
    std::vector<std::uint16_t> grille, spill, keep;
    std::vector<std::uint32_t> line;  // the packed colours of the source row being built
    // With the look, a source row scaled across before it goes through the
    // grille. Two source rows ready to draw (with the look, through the
    // grille, and beside them what their colours keep between scanlines),
    // and the source rows they hold (-1: none).
    std::vector<std::uint32_t> picked, rowA[2], rowB[2];
    std::int32_t held[2] = {-1, -1};
    // The canvas with its glow, and what the glow is made from: the bright
    // part of each channel and its sums across, each row with a border of
    // zeros around it.
    std::vector<std::uint8_t> lit, bright;
    std::vector<std::uint16_t> sums;
};

}  // namespace video
