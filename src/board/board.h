#pragma once
// The emulated arcade board: memory map, input and switch bytes, video
// registers, frame timing, and the sound section it owns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "assets/assets.h"
#include "board/gfx.h"
#include "board/sound.h"
#include "i8085/i8085.h"
#include "video/image.h"

namespace board {

inline constexpr std::int64_t ClockHz = 2750000;
inline constexpr std::int64_t CyclesPerLine = 176;
inline constexpr std::int64_t Lines = 256;
inline constexpr std::int64_t VisibleLines = 208;
inline constexpr std::int64_t CyclesPerFrame = CyclesPerLine * Lines;  // 45056
inline constexpr double FrameSeconds = static_cast<double>(CyclesPerFrame) / ClockHz;  // 0.016384
inline constexpr double FrameRate = static_cast<double>(ClockHz) / CyclesPerFrame;     // 61.03515625

class Board;

// The processor's view of the board: the memory map and the ports.
class bus final : public i8085::Bus {
public:
    explicit bus(Board* b) : b(b) {}
    std::uint8_t Read(std::uint16_t addr) override;
    void Write(std::uint16_t addr, std::uint8_t v) override;
    std::uint8_t In(std::uint8_t) override { return 0xFF; }  // no input ports are decoded
    void Out(std::uint8_t, std::uint8_t) override {}         // no output ports are decoded

private:
    friend class Board;
    Board* b;
};

class Board final {
public:
    // Builds the board in its power-up state. roms must outlive the board.
    explicit Board(const assets::ROMs& roms);
    Board(const Board& o);
    Board& operator=(const Board& o);

    const assets::ROMs* ROM;
    i8085::CPU CPU;
    std::array<std::array<std::uint8_t, 4096>, 2> VRAM{};
    std::uint8_t Page = 0;      // page the processor sees at 0x4000 and the video shows
    std::uint8_t In0 = 0xFF;    // player inputs, active low; written by the cabinet each tick
    std::uint8_t DSW0 = 0x60;   // DIP switches, 0 = ON; bit 7 reads as vertical blank
    std::uint8_t PalBank = 0;   // palette bank chosen by the program
    std::uint8_t Scroll = 0;    // background scroll
    std::int64_t line = 0;      // scan line being executed, 0-255
    Sound Snd;
    std::function<void(std::uint16_t)> Hook;  // when set, called with PC before every Step
    std::uint64_t Frames = 0;   // frames run since creation
    std::uint64_t frame = 0;    // CPU.Cycles at which the current frame began

    // Runs one frame of 256 lines of 176 cycles, then renders its sound.
    void RunFrame();
    // Processor reset; video RAM, video registers and sound keep their state.
    void Reset();
    // Clears both video RAM pages, then Reset.
    void PowerOn();
    // The video RAM page selected by Page.
    std::array<std::uint8_t, 4096>& RAM() { return VRAM[Page & 1]; }
    // Output rate of the sound section, in samples per emulated second.
    void SetRate(std::int64_t n) { Snd.SetRate(n); }
    // Moves up to out.size() produced samples (interleaved stereo) into out; returns the count.
    std::size_t DrainSamples(std::span<float> out) { return Snd.Drain(out); }
    // Seconds since the start of the current frame.
    double now() const { return static_cast<double>(CPU.Cycles - frame) / ClockHz; }

    // The picture as the hardware scans it, into the 256x208 rectangle of img:
    // both layers; the field (a few score codes of one tile row removed); the
    // score rows alone over black.
    void Render(const Gfx& g, video::Image& img) const { render(g, img, false, false); }
    void RenderField(const Gfx& g, video::Image& img) const { render(g, img, false, true); }
    void RenderHUD(const Gfx& g, video::Image& img) const { render(g, img, true, false); }

private:
    friend class bus;
    void render(const Gfx& g, video::Image& img, bool hud, bool field) const;
    bus io{this};
};

inline std::uint8_t bus::Read(std::uint16_t a) {
    if (a < 0x4000) return b->ROM->Main[a];
    if (a < 0x5000) return b->VRAM[b->Page][a & 0x0FFF];
    if (a >= 0x7000 && a < 0x7400) return b->In0;
    // Bit 7 of the switch port is the vertical-blank signal: 1 while the
    // picture lines are scanned, 0 during the 48 blanking lines.
    if (a >= 0x7800 && a < 0x7C00)
        return static_cast<std::uint8_t>((b->DSW0 & 0x7F) | (b->line < VisibleLines ? 0x80 : 0));
    return 0xFF;
}

inline void bus::Write(std::uint16_t a, std::uint8_t v) {
    if (a < 0x4000) return;  // ROM
    if (a < 0x5000) {
        b->VRAM[b->Page][a & 0x0FFF] = v;
    } else if (a < 0x5400) {
        b->Page = v & 1;
        b->PalBank = (v >> 1) & 1;
    } else if (a >= 0x5800 && a < 0x5C00) {
        b->Scroll = v;
    } else if (a >= 0x6000 && a < 0x6400) {
        b->Snd.WriteA(b->now(), v);
    } else if (a >= 0x6800 && a < 0x6C00) {
        b->Snd.WriteB(b->now(), v);
    }
}

}  // namespace board
