#pragma once
// A save-state slot's picture: the game as it was when the slot was saved,
// at half the canvas's size, and the time of the save. A slot's file holds
// the state and then this section (the file's version 2), so that choosing
// a slot can show what it holds without loading it; the states a front end
// or the rewind history keep have no picture (version 1), and a version 1
// file still loads.
//
// The section, after the payload: its size and CRC-32 (two little-endian
// 32-bit words), then the time of the save (seconds since 1970, UTC, 64-bit
// little-endian), the picture's width and height (16-bit little-endian) and
// its pixels, red, green and blue a byte each, row after row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video/image.h"

namespace cabinet {

inline constexpr std::uint32_t StateVersionWithPicture = 2;
// Room for the section of the largest canvas's picture.
inline constexpr std::size_t SlotPictureMax = 8 + 12 + 256 * 256 * 3;

struct SlotPicture {
    std::int64_t SavedAt = 0;  // seconds since 1970, UTC
    video::Image Picture;      // RGBA, half the canvas's size
};

// Adds the picture of canvas, saved at savedAt, to state (a version 1 state
// as saveState makes it), which becomes version 2.
void AddSlotPicture(std::vector<std::uint8_t>& state, const video::Image& canvas, std::int64_t savedAt);

// What a slot's file holds after the state: nothing (nullopt) for a version
// 1 state; the picture for a version 2 one. Empty too for bytes that are no
// state at all or whose section is damaged: a picture is only ever shown.
std::optional<SlotPicture> ReadSlotPicture(std::span<const std::uint8_t> file);

// A version 2 file's state as version 1 holds it, its section checked and
// set aside: the header (its version made 1) and the payload in out. False
// when the section is missing or damaged; out is then left empty.
bool StateWithoutPicture(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& out);

}  // namespace cabinet
