#pragma once
// Sound scripts: timed writes to the sound registers, rendered the way the
// board drives its sound section, so that each effect and tune can be heard
// and measured without a program running on the processor.
//
// A script is text, one item per line; '#' starts a comment:
//   TIME A VALUE    write VALUE to register A at TIME seconds from the start
//   TIME B VALUE    the same for register B
//   end TIME        length of the rendering (default: last write + 2 s)
// TIME is a decimal number of seconds, VALUE decimal or 0x hexadecimal, 0-255.
// Writes must come in time order, and a script lasts at most
// SoundScriptMaxSeconds: its rendering is held in memory whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/io.h"

namespace board {

struct ScriptWrite {
    double Time = 0;          // seconds from the start
    SoundReg Reg = SoundReg::A;
    std::uint8_t Value = 0;
    std::int64_t Line = 0;    // where it was written, from 1
};

// The longest script: ten minutes, far beyond any effect or tune, and about
// 240 MB of rendered samples. Writes lie before it, the end at most on it;
// the default end stops there.
inline constexpr double SoundScriptMaxSeconds = 600;

struct SoundScript {
    std::vector<ScriptWrite> Writes;  // in time order
    double End = 0;                   // seconds rendered
};

// A parsed script, or the first problem: Line (from 1) and a message.
struct [[nodiscard]] SoundScriptParse {
    SoundScript Script;
    std::int64_t Line = 0;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

SoundScriptParse ParseSoundScript(std::string_view text);

// The sound rate the cabinet sets for a 48000 Hz output: one emulated frame
// of sound per 60 Hz tick.
inline constexpr std::int64_t ScriptRate = 48828;

// Renders the script with a new sound section at `rate` sample frames per
// emulated second: whole frames of 0.016384 s until End is covered, each
// write stamped within its frame. Returns interleaved stereo samples.
std::vector<float> RenderSoundScript(const SoundScript& s, std::int64_t rate = ScriptRate);

}  // namespace board
