#pragma once
// The emulated arcade board: memory map, input and switch bytes, video
// registers, frame timing, and the sound section it owns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "archive/archive.h"
#include "assets/assets.h"
#include "board/gfx.h"
#include "board/io.h"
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

// The board is a plain value: a copy is a snapshot that runs on exactly as
// the original would. Nothing in it points back into it: the processor is
// handed the board as its bus for every step (CPU.Bus stays null), the ROM
// set is shared and never written, and tracing goes through RunFrameTraced
// instead of a stored hook.
class Board final {
public:
    // Builds the board in its power-up state. roms must outlive the board
    // and every copy of it.
    explicit Board(const assets::ROMs& roms);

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
    std::uint64_t Frames = 0;   // frames run since creation
    std::uint64_t FrameStart = 0;  // CPU.Cycles at which the current frame began

    // Runs one frame of 256 lines of 176 cycles, then renders its sound.
    void RunFrame() { runFrame([](std::uint16_t) {}, false); }
    // The same frame without its sound (Sound::Skip): everything but the
    // samples comes out as RunFrame leaves it, at a fraction of the cost.
    // For frames nobody hears: run-ahead's copies, runs without sound.
    void RunFrameUnheard() {
        runLines([](std::uint16_t) {}, false);
        EndFrameUnheard();
    }
    // The same, calling hook(PC) before every processor step (halted or
    // not): for tracing and tests, kept apart so that the plain loop pays
    // nothing for it.
    template <class Hook>
    void RunFrameTraced(Hook&& hook) { runFrame(hook, true); }
    // RunFrame's two halves, for measuring them apart: the 256 lines of
    // the processor, then the frame's sound and the frame count.
    void RunLines() { runLines([](std::uint16_t) {}, false); }
    // RunLines stepping every instruction with hook(PC) first, as
    // RunFrameTraced does: the reference the plain loop must match.
    template <class Hook>
    void RunLinesTraced(Hook&& hook) { runLines(hook, true); }
    void EndFrame();
    void EndFrameUnheard();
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
    double now() const { return static_cast<double>(CPU.Cycles - FrameStart) / ClockHz; }
    // Cycles the plain loop has passed over in vertical-blank polling loops
    // instead of stepping them, since creation: for tests and measurements.
    std::uint64_t SkippedCycles() const { return skipped; }

    // The picture as the hardware scans it, into the 256x208 rectangle of img:
    // both layers; the field (a few score codes of one tile row removed); the
    // score rows alone over black.
    void Render(const Gfx& g, video::Image& img) const { render(g, img, false, false); }
    void RenderField(const Gfx& g, video::Image& img) const { render(g, img, false, true); }
    void RenderHUD(const Gfx& g, video::Image& img) const { render(g, img, true, false); }

    // The processor's view of the board, the memory map and the ports: the
    // processor calls these for every access (through StepOn, inlined).
    std::uint8_t Read(std::uint16_t addr) const;
    void Write(std::uint16_t addr, std::uint8_t v);
    std::uint8_t In(std::uint8_t) const { return 0xFF; }  // no input ports are decoded
    void Out(std::uint8_t, std::uint8_t) {}               // no output ports are decoded

private:
    // What the plain loop has seen of the instructions that read the
    // vertical-blank port in the current frame. The programs wait for
    // blanking by polling that bit; once an iteration of such a loop is seen
    // to bring the processor back to the very state it had after the
    // previous read, with nothing written in between, every further
    // iteration repeats it exactly until the bit changes, and the loop skips
    // them all at once. The accesses note what they see here, Read included
    // (hence mutable: an observation, not board state). Cleared at every
    // frame start, so nothing carries from one frame to the next and it is
    // not part of a save state.
    struct pollWatch {
        bool read = false;          // the instruction just stepped read the port
        bool wrote = false;         // something was written since the last polling read
        bool seen = false;          // start, after and state describe a polling read of this frame
        std::uint64_t until = 0;    // the plain loop steps while CPU.Cycles is below; a polling read zeroes it
        std::uint64_t start = 0;    // CPU.Cycles when the last polling instruction started
        std::uint64_t after = 0;    // CPU.Cycles after it
        std::array<std::uint64_t, 2> state{};  // the processor after it, Cycles left out
    };
    // After an instruction that read the vertical-blank port: compares with
    // the previous such read and skips the repeating iterations.
    void polled();
    void render(const Gfx& g, video::Image& img, bool hud, bool field) const;
    template <class Hook>
    void runFrame(Hook&& hook, bool traced) {
        runLines(hook, traced);
        EndFrame();
    }
    template <class Hook>
    void runLines(Hook&& hook, bool traced);

    mutable pollWatch poll;
    std::uint64_t skipped = 0;  // see SkippedCycles
};

static_assert(std::is_trivially_copyable_v<Board>, "a copy of the board must be a plain snapshot");

// Between frames the processor is never more than one instruction (at most
// 18 cycles) past the frame's start; a state claiming more would make the
// next frame run on for ages.
inline constexpr std::uint64_t MaxOvershoot = 64;

// The board in a save state, in both directions (see archive.h): the
// processor, both video RAM pages, the video and input registers, the frame
// timing and the whole sound section (queued writes and undrained samples
// included). The ROM set is not state, nor is what the plain loop has
// noticed of polling (it starts afresh every frame).
template <class Ar, archive::Of<Board> B>
void Walk(Ar& ar, B& b) {
    Walk(ar, b.CPU);
    for (auto& page : b.VRAM) ar.Bytes(page);
    ar.U8(b.Page, 0, 1, "the video page is out of range");
    ar.U8(b.In0);
    ar.U8(b.DSW0);
    ar.U8(b.PalBank, 0, 1, "the palette bank is out of range");
    ar.U8(b.Scroll);
    ar.I64(b.line, 0, Lines - 1, "the scan line is out of range");
    ar.U64(b.Frames);
    ar.U64(b.FrameStart);
    ar.Check(b.CPU.Cycles >= b.FrameStart && b.CPU.Cycles - b.FrameStart < MaxOvershoot,
             "the frame timing is inconsistent");
    Walk(ar, b.Snd);
}

inline std::uint8_t Board::Read(std::uint16_t a) const {
    if (a < 0x4000) return ROM->Main[a];
    if (a < 0x5000) return VRAM[Page][a & 0x0FFF];
    if (a >= 0x7000 && a < 0x7400) return In0;
    // Bit 7 of the switch port is the vertical-blank signal: 1 while the
    // picture lines are scanned, 0 during the 48 blanking lines.
    if (a >= 0x7800 && a < 0x7C00) {
        poll.read = true;
        poll.until = 0;
        poll.start = CPU.Cycles;  // the instruction's start while it runs
        return static_cast<std::uint8_t>((DSW0 & ~SwitchVBlank) | (line < VisibleLines ? SwitchVBlank : 0));
    }
    return 0xFF;
}

inline void Board::Write(std::uint16_t a, std::uint8_t v) {
    poll.wrote = true;
    if (a < 0x4000) return;  // ROM
    if (a < 0x5000) {
        VRAM[Page][a & 0x0FFF] = v;
    } else if (a < 0x5400) {
        Page = v & 1;
        PalBank = (v >> 1) & 1;
    } else if (a >= 0x5800 && a < 0x5C00) {
        Scroll = v;
    } else if (a >= 0x6000 && a < 0x6400) {
        Snd.WriteA(now(), v);
    } else if (a >= 0x6800 && a < 0x6C00) {
        Snd.WriteB(now(), v);
    }
}

template <class Hook>
void Board::runLines(Hook&& hook, bool traced) {
    const std::uint64_t base = FrameStart;
    // Between frames the inputs and switches change and the board may be
    // written from outside, so nothing seen in an earlier frame holds.
    if (!traced) poll = {};
    for (std::int64_t i = 0; i < Lines; i++) {
        line = i;
        // An instruction that crosses the line's end is not cut short: the
        // next line just has fewer cycles left.
        const std::uint64_t end = base + static_cast<std::uint64_t>(CyclesPerLine * (i + 1));
        if (traced) {
            while (CPU.Cycles < end) {
                hook(CPU.PC);
                CPU.StepOn(*this);
            }
        } else if (CPU.Halted) {
            // A halted processor idles four cycles a step; skip straight to
            // where stepping would have stopped.
            if (CPU.Cycles < end) CPU.Cycles += (end - CPU.Cycles + 3) / 4 * 4;
        } else {
            // A polling read ends the inner loop after its instruction, so
            // that the other instructions pay no test of their own for it.
            for (;;) {
                poll.until = end;
                while (CPU.Cycles < poll.until) CPU.StepOn(*this);
                if (!poll.read) break;
                polled();
            }
        }
    }
}

inline void Board::EndFrame() {
    // The next frame starts at a fixed cycle, so the last instruction's
    // overshoot comes out of the next frame's first line.
    FrameStart += static_cast<std::uint64_t>(CyclesPerFrame);
    Snd.Advance(FrameSeconds);
    Frames++;
}

inline void Board::EndFrameUnheard() {
    FrameStart += static_cast<std::uint64_t>(CyclesPerFrame);
    Snd.Skip();
    Frames++;
}

}  // namespace board
