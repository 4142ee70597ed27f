#pragma once
// 16-bit PCM stereo WAV files as bytes, and the float-to-16-bit conversion
// the audio output uses, shared by the sound tool and the headless runner.
// Writing them is the files module's work: a whole file at once, or the
// header last over a file written as the sound comes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace board {

// One float sample as the audio output converts it: times 30000 in single
// precision, truncated toward zero, saturated to the 16-bit range (NaN gives 0).
std::int16_t ToPCM16(float x);

// The bytes before the samples: RIFF, format and data chunk headers.
inline constexpr std::size_t WAVHeaderBytes = 44;
// The most sample values (left and right counted apart) one file holds:
// the RIFF size field counts 36 header bytes besides the data, in 32 bits.
inline constexpr std::uint64_t WAVMaxValues = (0xFFFFFFFFull - 36) / 2;

enum class WAVError : std::uint8_t {
    None,
    Rate,      // the rate is not positive, or too large for the header
    OddCount,  // not whole left-right pairs
    TooLong,   // more than WAVMaxValues
};

// Why a WAV could not be made, as a few words for a message.
std::string_view Describe(WAVError e);

struct [[nodiscard]] WAVHeader {
    WAVError Error = WAVError::None;
    std::array<std::uint8_t, WAVHeaderBytes> Bytes{};
    bool Ok() const { return Error == WAVError::None; }
};

// The header of a 16-bit stereo file at sampleRate frames per second
// holding values interleaved sample values (left, right, left, ...).
WAVHeader MakeWAVHeader(std::int64_t sampleRate, std::uint64_t values);

// The samples as they follow the header: each value by ToPCM16, little
// endian, into out, which must hold two bytes per value. Returns the bytes
// written.
std::size_t EncodePCM16(std::span<const float> in, std::span<std::uint8_t> out);

struct [[nodiscard]] WAVBytes {
    WAVError Error = WAVError::None;
    std::vector<std::uint8_t> Bytes;  // the whole file; empty on an error
    bool Ok() const { return Error == WAVError::None; }
};

// A whole file of interleavedStereo at sampleRate frames per second.
WAVBytes EncodeWAV(std::int64_t sampleRate, std::span<const float> interleavedStereo);

}  // namespace board
