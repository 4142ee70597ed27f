#pragma once
// Save-state files as the tests spoil them: the header's words, numbers
// counted back from the payload's end, and the checksum put right again so
// that a spoilt payload gets past it.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/cabinet.h"

namespace teststate {

inline std::uint32_t Word(const std::vector<std::uint8_t>& s, std::size_t at) {
    return static_cast<std::uint32_t>(s[at] | s[at + 1] << 8 | s[at + 2] << 16) | std::uint32_t{s[at + 3]} << 24;
}

inline void PutWord(std::vector<std::uint8_t>& s, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; k++) s[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The state's own length: its header and the payload the header claims (a
// front end's buffer may go on with padding).
inline std::size_t Length(const std::vector<std::uint8_t>& s) { return cabinet::StateHeaderSize + Word(s, 12); }

// Writes v over the 64-bit number that ends back bytes before the payload's end.
inline void PutI64FromEnd(std::vector<std::uint8_t>& s, std::size_t back, std::int64_t v) {
    const std::size_t at = Length(s) - back - 8;
    for (std::size_t k = 0; k < 8; k++) s[at + k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

// Puts the right checksum over the payload the header claims.
inline void Reseal(std::vector<std::uint8_t>& s) {
    const auto n = static_cast<uInt>(Word(s, 12));
    PutWord(s, 16, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), s.data() + cabinet::StateHeaderSize, n)));
}

}  // namespace teststate
