#pragma once
// 16-bit PCM WAV files and the float-to-16-bit conversion the audio output
// uses, shared by the sound tool and the headless runner.
#include <cstdint>
#include <span>
#include <string>

namespace board {

// One float sample as the audio output converts it: times 30000 in single
// precision, truncated toward zero, saturated to the 16-bit range (NaN gives 0).
std::int16_t ToPCM16(float x);

// Writes interleavedStereo (left, right, left, ...) as a 16-bit stereo WAV file
// at sampleRate frames per second. Returns false when the file cannot be
// written, the rate is not positive, the sample count is odd or the data would
// not fit a WAV file.
[[nodiscard]] bool WriteWAV(const std::string& path, std::int64_t sampleRate,
                            std::span<const float> interleavedStereo);

}  // namespace board
