#pragma once
// What the bits of the board's ports mean: the control byte, the switch
// byte and the two sound registers. Named here once, for the board and for
// everything that builds or reads those bytes without running a board.
#include <cstdint>

namespace board {

// In0, the controls (read at 0x7000). Active low: a pressed control, or the
// coin switch while a coin drops, reads 0. Bit 3 is not wired.
inline constexpr std::uint8_t InCoin = 0x01;
inline constexpr std::uint8_t InStart1 = 0x02;
inline constexpr std::uint8_t InStart2 = 0x04;
inline constexpr std::uint8_t InFire = 0x10;
inline constexpr std::uint8_t InRight = 0x20;
inline constexpr std::uint8_t InLeft = 0x40;
inline constexpr std::uint8_t InShield = 0x80;
// Every control released.
inline constexpr std::uint8_t InReleased = 0xFF;

// In0 with the controls in pressed (a mask of the bits above) held down.
constexpr std::uint8_t Press(std::uint8_t in, std::uint8_t pressed) {
    return static_cast<std::uint8_t>(in & ~pressed);
}

// DSW0, the switch byte (read at 0x7800). A switch that is ON reads 0.
inline constexpr std::uint8_t SwitchLives = 0x03;    // 3 + the field's value
inline constexpr std::uint8_t SwitchBonus = 0x0C;    // bonus ships at (3 + value) thousand and ten times that
inline constexpr std::uint8_t SwitchCoinage = 0x10;  // set: two coins a credit
// Bits 5 and 6 have switches that the game gives no meaning. Bit 7 has no
// switch: the port reads the vertical-blank signal there, 1 while the
// picture lines are scanned and 0 during the blanking lines.
inline constexpr std::uint8_t SwitchVBlank = 0x80;
// The switches as the board leaves the factory: 3 lives, bonus at 3000 and
// 30000, one coin a credit, the two unused switches OFF.
inline constexpr std::uint8_t SwitchesDefault = 0x60;

// The two sound registers, write-only. A write queued for the sound section
// keeps its register as this code, the letter's character code, which is
// also the byte a save state holds for it.
enum class SoundReg : std::uint8_t { A = 'A', B = 'B' };

// Sound register A (written at 0x6000).
inline constexpr std::uint8_t SndATone2 = 0x0F;    // the second tone's preset; 15 stops it
inline constexpr std::uint8_t SndAModCap1 = 0x10;  // 0.48 uF across the modulator's timing capacitor
inline constexpr std::uint8_t SndAModCap2 = 0x20;  // 1 uF across it, and the second tone at half gain
inline constexpr std::uint8_t SndANoise = 0x40;    // the noise envelope: set, the noise sounds
inline constexpr std::uint8_t SndAEnv2 = 0x80;     // the second tone's envelope: set, it sounds

// Sound register B (written at 0x6800).
inline constexpr std::uint8_t SndBTone1 = 0x0F;   // the first tone's preset; 15 stops it
inline constexpr std::uint8_t SndBGlide = 0x10;   // the first tone glides to its pitch
inline constexpr std::uint8_t SndBFilter = 0x20;  // the first tone through its low-pass filter
inline constexpr std::uint8_t SndBTune = 0xC0;    // the melody's tune number, 0 for none
inline constexpr int SndBTuneShift = 6;

// The melody's tune number (0-3) held in a value of register B.
constexpr std::uint8_t Tune(std::uint8_t b) { return static_cast<std::uint8_t>((b & SndBTune) >> SndBTuneShift); }

static_assert(Press(InReleased, InFire | InShield) == 0x6F);
static_assert(Tune(0xBF) == 2 && Tune(0x3F) == 0);

}  // namespace board
