#include "board/wav.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace board {

std::int16_t ToPCM16(float x) {
    const float p = x * 30000.0f;
    if (std::isnan(p)) return 0;
    if (p >= 32767.0f) return 32767;
    if (p <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(p);  // truncates toward zero
}

namespace {

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putTag(std::vector<std::uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

bool WriteWAV(const std::string& path, std::int64_t sampleRate, std::span<const float> interleavedStereo) {
    constexpr std::uint32_t channels = 2;
    constexpr std::uint32_t bytesPerFrame = channels * 2;
    if (sampleRate <= 0 || sampleRate > 0x7FFFFFFF / bytesPerFrame) return false;
    if (interleavedStereo.size() % 2 != 0) return false;
    // The RIFF size field counts 36 header bytes besides the data.
    if (interleavedStereo.size() > (0xFFFFFFFFull - 36) / 2) return false;
    const auto dataBytes = static_cast<std::uint32_t>(interleavedStereo.size() * 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);

    std::vector<std::uint8_t> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);  // size of the format chunk
    put16(b, 1);   // integer PCM
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * bytesPerFrame);
    put16(b, bytesPerFrame);
    put16(b, 16);  // bits per sample
    putTag(b, "data");
    put32(b, dataBytes);
    for (const float x : interleavedStereo) put16(b, static_cast<std::uint16_t>(ToPCM16(x)));

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool wrote = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

}  // namespace board
