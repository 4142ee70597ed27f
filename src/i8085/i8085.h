#pragma once
// Instruction-level model of the Intel 8085, undocumented V and K flags and
// instructions included. The processor knows nothing of the machine around
// it: every memory and port access goes through a Bus.
#include <cstdint>

#include "archive/archive.h"

namespace i8085 {

// The processor's only way out. The owner implements it.
class Bus {
public:
    virtual std::uint8_t Read(std::uint16_t addr) = 0;
    virtual void Write(std::uint16_t addr, std::uint8_t v) = 0;
    virtual std::uint8_t In(std::uint8_t port) = 0;
    virtual void Out(std::uint8_t port, std::uint8_t v) = 0;

protected:
    ~Bus() = default;
};

// Flag register bits. Bit 3 is never set by an instruction (only POP PSW loads it).
inline constexpr std::uint8_t FlagS = 0x80;
inline constexpr std::uint8_t FlagZ = 0x40;
inline constexpr std::uint8_t FlagK = 0x20;   // undocumented: S xor V
inline constexpr std::uint8_t FlagAC = 0x10;
inline constexpr std::uint8_t FlagP = 0x04;
inline constexpr std::uint8_t FlagV = 0x02;   // undocumented: two's-complement overflow
inline constexpr std::uint8_t FlagCY = 0x01;

struct CPU {
    std::uint8_t A = 0, F = 0;
    std::uint8_t B = 0, C = 0, D = 0, E = 0, H = 0, L = 0;
    std::uint16_t SP = 0, PC = 0;
    bool IE = false;        // interrupt enable (EI/DI)
    std::uint8_t IM = 0;    // interrupt masks, bits 0-2 only
    bool Halted = false;    // set by HLT; only Reset leaves it
    std::uint64_t Cycles = 0;  // clock cycles since creation; never reset
    i8085::Bus* Bus = nullptr;  // not owned
    bool I8080 = false;     // 8080 behaviour for ANA/ANI's AC and PUSH PSW's flag byte

    // PC = 0, interrupts off, all masks set, not halted. Other registers and Cycles stay.
    void Reset();

    // Runs one instruction (or 4 idle cycles when halted) through Bus, adds its
    // cycle count to Cycles and returns it.
    int Step();

    // The same with the bus's own type known to the compiler: when BusT is a
    // final class its calls are direct and can be inlined. The board's hot loop
    // uses this; Step() is StepOn(*Bus).
    template <class BusT>
    int StepOn(BusT& bus);

    std::uint16_t BC() const { return static_cast<std::uint16_t>(B << 8 | C); }
    std::uint16_t DE() const { return static_cast<std::uint16_t>(D << 8 | E); }
    std::uint16_t HL() const { return static_cast<std::uint16_t>(H << 8 | L); }
    void setBC(std::uint16_t v) { B = static_cast<std::uint8_t>(v >> 8); C = static_cast<std::uint8_t>(v); }
    void setDE(std::uint16_t v) { D = static_cast<std::uint8_t>(v >> 8); E = static_cast<std::uint8_t>(v); }
    void setHL(std::uint16_t v) { H = static_cast<std::uint8_t>(v >> 8); L = static_cast<std::uint8_t>(v); }
};

// The processor in a save state: every register and flag, the interrupt
// state and the cycle count, in both directions (see archive.h). The bus is
// the owner's, not state.
template <class Ar, archive::Of<CPU> C>
void Walk(Ar& ar, C& c) {
    ar.U8(c.A);
    ar.U8(c.F);
    ar.U8(c.B);
    ar.U8(c.C);
    ar.U8(c.D);
    ar.U8(c.E);
    ar.U8(c.H);
    ar.U8(c.L);
    ar.U16(c.SP);
    ar.U16(c.PC);
    ar.Bool(c.IE);
    ar.U8(c.IM, 0, 7, "the interrupt masks are out of range");
    ar.Bool(c.Halted);
    ar.U64(c.Cycles);
    ar.Bool(c.I8080);
}

}  // namespace i8085

#include "i8085/step.h"  // the definition of StepOn
