#pragma once
// Turns readable text sources into the board's tile ROMs and colour PROM.
//
// Tile sources draw tiles upright, as they appear on the portrait monitor;
// the generator turns them a quarter turn back into the board's own raster
// order, so art and screen agree. Palette sources name colours by their
// three channel levels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tilegen {

struct TileROMs {
    std::array<std::uint8_t, 4096> BG{};  // plane 0 in the first 2048 bytes, plane 1 after
    std::array<std::uint8_t, 4096> FG{};
    std::array<bool, 256> BGUsed{};      // codes a source defined
    std::array<bool, 256> FGUsed{};
};

struct Errors {
    std::vector<std::string> List;  // "file:line: message"
    bool Ok() const { return List.empty(); }
};

// Adds the tiles of one source text to roms. Syntax, one statement per line,
// '#' starts a comment:
//   tiles fg|bg CODE WxH      then H*8 lines of W*8 pixels; codes are given
//                             row by row from CODE (portrait orientation)
//   copy fg|bg DEST fg|bg SRC COUNT
// Pixels: '.' or '0' = 0, '1' or '#' = 1, '2' or '+' = 2, '3' or '@' = 3.
[[nodiscard]] Errors AddTiles(const std::string& name, const std::string& text, TileROMs& roms);

// Builds the 512-byte colour PROM from a palette source:
//   colour NAME RGB           RGB = three digits 0-3, one per channel
//                             (0 off, 1 faint, 2 bright, 3 brightest)
//   palette BANK fg|bg GROUP C0 C1 C2 C3
//                             the colours of pixel values 0-3; each a NAME or RGB digits
[[nodiscard]] Errors MakePROM(const std::string& name, const std::string& text,
                              std::array<std::uint8_t, 512>& prom);

// The pixel value (0-3) at row r, column k of a tile in the board's raster
// order, as the board decodes it.
int Pixel(const std::array<std::uint8_t, 4096>& rom, int tile, int r, int k);

// The largest source or binary the tools read: far beyond any tile art,
// palette or program of the board, and small enough to hold in memory.
inline constexpr std::size_t MaxInputBytes = std::size_t{16} << 20;

// For the tools' main programs: reads a whole file of at most
// MaxInputBytes; false when it cannot be read.
[[nodiscard]] bool ReadFile(const std::string& path, std::string& text);
// Writes bytes to path whole (the file replaced in one step), or says on
// standard error "program: cannot write PATH" and returns false.
bool WriteFile(const char* program, const std::string& path, std::span<const std::uint8_t> bytes);
// Prints every error on standard error; returns 0 when there were none, else 1.
int Report(const Errors& e);

}  // namespace tilegen
