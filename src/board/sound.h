#pragma once
// The board's sound section, driven by time-stamped writes to sound
// registers A and B and rendered once per frame to float samples.
// (Stand-in: records the writes and produces silence at the right rate.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace board {

// One queued register write: t seconds since the start of the current frame,
// reg 65 ('A') or 66 ('B'), value v.
struct event {
    double t = 0;
    std::uint8_t reg = 0;
    std::uint8_t v = 0;
};

class Sound {
public:
    std::uint8_t A = 0;  // last value written to register A, at write time
    std::uint8_t B = 0;  // last value written to register B; bits 7-6 = tune number

    // Output sample frames per second of emulated time.
    void SetRate(std::int64_t n);
    void WriteA(double t, std::uint8_t v);
    void WriteB(double t, std::uint8_t v);
    // Renders dt seconds of emulated time, consuming the queued writes.
    void Advance(double dt);
    // Moves up to out.size() of the produced samples (interleaved left, right)
    // into out, oldest first, and returns how many were moved.
    std::size_t Drain(std::span<float> out);
    // Number of produced samples waiting to be drained.
    std::size_t Available() const { return out.size(); }

private:
    double rate = 48000;
    double pending = 0;
    std::vector<event> events;
    std::vector<float> out;
};

// A sound section in its power-up state, output rate 48000.
Sound NewSound();

}  // namespace board
