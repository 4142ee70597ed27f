/*
 * Converts float samples to 16-bit values and wraps them in a 44-byte WAV header, all in memory.
 * MakeWAVHeader checks the rate and the number of values before it writes a byte, and EncodeWAV
 * builds on it, adding the samples through EncodePCM16. Both go through putter, which writes
 * little endian at a moving pointer whatever the host's byte order.
 */
#include "board/wav.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace board {

// 0.5 gives 15000, and 1.1 would give 33000 and is held at 32767. NaN has to go first, as it fails
// both comparisons and would reach the cast, which is undefined for values an int16 cannot hold.
std::int16_t ToPCM16(float x) {
    const float p = x * 30000.0f;
    if (std::isnan(p)) return 0;
    if (p >= 32767.0f) return 32767;
    if (p <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(p);  // truncates toward zero
}

std::string_view Describe(WAVError e) {
    switch (e) {
    case WAVError::None: return "no error";
    case WAVError::Rate: return "a sample rate a WAV file cannot hold";
    case WAVError::OddCount: return "not whole stereo frames";
    case WAVError::TooLong: return "longer than a WAV file holds (4 GiB of samples)";
    }
    return "?";
}

namespace {

constexpr std::uint32_t channels = 2;
constexpr std::uint32_t bytesPerFrame = channels * 2;

// Does no bounds checks: At moves on with each byte, and the caller must have provided the room.
struct putter {
    std::uint8_t* At;
    void u16(std::uint32_t v) {
        *At++ = static_cast<std::uint8_t>(v);
        *At++ = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void tag(const char* t) {
        for (int i = 0; i < 4; i++) *At++ = static_cast<std::uint8_t>(t[i]);
    }
};

}  // namespace

WAVHeader MakeWAVHeader(std::int64_t sampleRate, std::uint64_t values) {
    WAVHeader h;
    // The limit is 536870911, so that the bytes per second, four times the rate, stay within 31
    // bits.
    if (sampleRate <= 0 || sampleRate > 0x7FFFFFFF / bytesPerFrame) h.Error = WAVError::Rate;
    else if (values % 2 != 0) h.Error = WAVError::OddCount;
    else if (values > WAVMaxValues) h.Error = WAVError::TooLong;
    if (!h.Ok()) return h;
    // Cannot overflow: the check against WAVMaxValues leaves room even for the 36 added below.
    const auto dataBytes = static_cast<std::uint32_t>(values * 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    putter p{h.Bytes.data()};
    p.tag("RIFF");
    // The size counts what follows this field: the 44 header bytes less the first 8, plus the
    // samples.
    p.u32(36 + dataBytes);
    p.tag("WAVE");
    p.tag("fmt ");
    p.u32(16);  // size of the format chunk
    p.u16(1);   // integer PCM
    p.u16(channels);
    p.u32(rate);
    p.u32(rate * bytesPerFrame);
    p.u16(bytesPerFrame);
    p.u16(16);  // bits per sample
    p.tag("data");
    p.u32(dataBytes);
    assert(p.At == h.Bytes.data() + h.Bytes.size());
    return h;
}

std::size_t EncodePCM16(std::span<const float> in, std::span<std::uint8_t> out) {
    assert(out.size() >= in.size() * 2);
    putter p{out.data()};
    // The cast to unsigned keeps the bit pattern, so -1 is written as FF FF.
    for (const float x : in) p.u16(static_cast<std::uint16_t>(ToPCM16(x)));
    return in.size() * 2;
}

WAVBytes EncodeWAV(std::int64_t sampleRate, std::span<const float> interleavedStereo) {
    const WAVHeader h = MakeWAVHeader(sampleRate, interleavedStereo.size());
    if (!h.Ok()) return {h.Error, {}};
    WAVBytes w;
    w.Bytes.resize(WAVHeaderBytes + interleavedStereo.size() * 2);
    std::copy(h.Bytes.begin(), h.Bytes.end(), w.Bytes.begin());
    (void)EncodePCM16(interleavedStereo, std::span<std::uint8_t>(w.Bytes).subspan(WAVHeaderBytes));
    return w;
}

}  // namespace board
