// The processor's 8085-specific behaviour, cycle counts and bus order: what
// the 8080 exercisers cannot see.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include "i8085/i8085.h"
#include "support/flat_bus.h"

namespace {

using i8085::FlagAC;
using i8085::FlagCY;
using i8085::FlagK;
using i8085::FlagP;
using i8085::FlagS;
using i8085::FlagV;
using i8085::FlagZ;
using u8 = std::uint8_t;
using u16 = std::uint16_t;

using testbus::Access;
using testbus::Kind;

// The registers a case sets up and checks. PC is checked separately.
struct State {
    // Every register defaults to zero, so a case names only the ones that matter. The same holds
    // for expected states: a register left out of an Out is expected to end at zero, and one that
    // an instruction leaves unchanged but nonzero must be repeated there.
    u8 A = 0, F = 0, B = 0, C = 0, D = 0, E = 0, H = 0, L = 0;
    u16 SP = 0;
    bool IE = false;
    u8 IM = 0;
    // The defaulted comparison covers each member, so an instruction that disturbs a register its
    // case does not mention fails the case too.
    bool operator==(const State&) const = default;
};

// GoogleTest picks this operator up to print a State when a comparison fails. The 8-bit registers
// go through int because a std::uint8_t would be streamed as a character, and std::dec at the end
// undoes std::hex, which would otherwise stick to the stream.
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << std::hex << "A=" << int{s.A} << " F=" << int{s.F} << " B=" << int{s.B} << " C=" << int{s.C}
              << " D=" << int{s.D} << " E=" << int{s.E} << " H=" << int{s.H} << " L=" << int{s.L}
              << " SP=" << s.SP << " IE=" << s.IE << " IM=" << int{s.IM} << std::dec;
}

// The bus and the processor hold pointers to each other, set in the constructor. A copied or moved
// Rig would still point into the old one, so a Rig stays where it was built and tests hold it
// through newRig().
struct Rig {
    testbus::TracedBus Bus;
    i8085::CPU CPU;

    Rig() {
        // Both links must be in place before the first Step: the processor reaches memory and
        // ports through Bus, and the bus gets its own pointer back to the processor.
        CPU.Bus = &Bus;
        Bus.CPU = &CPU;
        // Each port reads as its own number xor 0xA5, so that a test sees which one was read.
        for (int p = 0; p < 256; p++) Bus.Ports[static_cast<std::size_t>(p)] = static_cast<u8>(p ^ 0xA5);
    }
    // N is deduced from the argument, so the 8-byte, 4-byte and longer programs share this one
    // loader. The whole array is copied to address 0, including its zero padding, which decodes as
    // NOP; memory past N bytes is left as it was.
    template <std::size_t N>
    void Load(const std::array<u8, N>& program) {
        std::copy(program.begin(), program.end(), Bus.Mem.begin());
        CPU.PC = 0;
    }
    // Set touches only what State holds. PC, Halted, Cycles and I8080 keep their values, so Load
    // and Set can be called in either order and a test sets the others itself.
    void Set(const State& s) {
        CPU.A = s.A, CPU.F = s.F, CPU.B = s.B, CPU.C = s.C, CPU.D = s.D, CPU.E = s.E, CPU.H = s.H, CPU.L = s.L;
        CPU.SP = s.SP, CPU.IE = s.IE, CPU.IM = s.IM;
    }
    // The values are matched to State by position, so this list must follow the order in which
    // State declares its members. A member added to State needs a place here and in Set, or it
    // compares as its default.
    State Get() const {
        return {CPU.A, CPU.F, CPU.B, CPU.C, CPU.D, CPU.E, CPU.H, CPU.L, CPU.SP, CPU.IE, CPU.IM};
    }
};

// 64 KB is more than some platforms' default stack.
std::unique_ptr<Rig> newRig() { return std::make_unique<Rig>(); }

// The rows use designated initializers, which C++ accepts only in declaration order. Moving a
// member here therefore means reordering the rows as well.
struct OpCase {
    const char* Name;
    bool I8080 = false;
    std::array<u8, 8> Program{};
    // Counts instructions, not bytes: LXI B, PUSH B, POP PSW takes five bytes but three steps. Too
    // small a count would leave the last instruction untested, and too large a one would run into
    // the padding.
    int Steps = 1;
    State In{};
    State Out{};
};

// These must stay constexpr. An expression such as S | AC | V has type int, and a braced
// initializer accepts it for a u8 member only because it is a constant whose value fits.
constexpr u8 S = FlagS, Z = FlagZ, K = FlagK, AC = FlagAC, P = FlagP, V = FlagV, CY = FlagCY;

// Expected flags are worked out by hand. For 7F+01 the result is 80: S is set, the low digits F+1
// carry into AC, 127+1 leaves the signed range so V is set, and K = S xor V is clear; one set bit
// is odd parity, so P is clear. For DAA after 15+27 the sum is 3C, its low digit C is past 9, and
// adding 06 gives 42 with AC set. For ARHL, 8001 shifted right with its sign kept gives C000, and
// the lost bit 0 becomes CY.
constexpr OpCase opCases[] = {
    // Addition: V is signed overflow, K is S xor V.
    {.Name = "ADD 7F+01 overflows: S V AC, K clear", .Program = {0x80 /* ADD B */},
     .In = {.A = 0x7F, .B = 0x01}, .Out = {.A = 0x80, .F = S | AC | V, .B = 0x01}},
    {.Name = "ADD 80+80 overflows to zero: K set", .Program = {0x80 /* ADD B */},
     .In = {.A = 0x80, .B = 0x80}, .Out = {.A = 0x00, .F = Z | K | P | V | CY, .B = 0x80}},
    {.Name = "ADI 40+40 overflows", .Program = {0xC6, 0x40 /* ADI 40 */},
     .In = {.A = 0x40}, .Out = {.A = 0x80, .F = S | V}},
    {.Name = "ADC FF+00+CY carries without overflow", .Program = {0x88 /* ADC B */},
     .In = {.A = 0xFF, .F = CY}, .Out = {.A = 0x00, .F = Z | AC | P | CY}},
    {.Name = "ACI 7F+00+CY overflows", .Program = {0xCE, 0x00 /* ACI 00 */},
     .In = {.A = 0x7F, .F = CY}, .Out = {.A = 0x80, .F = S | AC | V}},
    // Subtraction: AC set when no borrow left bit 3.
    {.Name = "SUB 00-01 borrows: K set with V clear", .Program = {0x90 /* SUB B */},
     .In = {.A = 0x00, .B = 0x01}, .Out = {.A = 0xFF, .F = S | K | P | CY, .B = 0x01}},
    {.Name = "SUB 80-01 overflows", .Program = {0x90 /* SUB B */},
     .In = {.A = 0x80, .B = 0x01}, .Out = {.A = 0x7F, .F = K | V, .B = 0x01}},
    {.Name = "SUI 7F-FF overflows negative", .Program = {0xD6, 0xFF /* SUI FF */},
     .In = {.A = 0x7F}, .Out = {.A = 0x80, .F = S | AC | V | CY}},
    {.Name = "SBB 10-0F-CY is zero", .Program = {0x98 /* SBB B */},
     .In = {.A = 0x10, .F = CY, .B = 0x0F}, .Out = {.A = 0x00, .F = Z | P, .B = 0x0F}},
    {.Name = "SBI 00-00-CY borrows", .Program = {0xDE, 0x00 /* SBI 00 */},
     .In = {.A = 0x00, .F = CY}, .Out = {.A = 0xFF, .F = S | K | P | CY}},
    {.Name = "CMP keeps A and flags as SUB", .Program = {0xB8 /* CMP B */},
     .In = {.A = 0x05, .B = 0x07}, .Out = {.A = 0x05, .F = S | K | CY, .B = 0x07}},
    {.Name = "CPI 80 with 01 overflows", .Program = {0xFE, 0x01 /* CPI 01 */},
     .In = {.A = 0x80}, .Out = {.A = 0x80, .F = K | V}},
    // Logic: the 8085 always sets AC on AND; the 8080 takes it from bit 3.
    {.Name = "ANA sets AC whatever the operands", .Program = {0xA0 /* ANA B */},
     .In = {.A = 0xF0, .B = 0xF0}, .Out = {.A = 0xF0, .F = S | AC | P, .B = 0xF0}},
    {.Name = "8080 ANA without bit 3: AC clear", .I8080 = true, .Program = {0xA0 /* ANA B */},
     .In = {.A = 0xF0, .B = 0xF0}, .Out = {.A = 0xF0, .F = S | P, .B = 0xF0}},
    {.Name = "8080 ANA with bit 3 in one operand: AC set", .I8080 = true, .Program = {0xA0 /* ANA B */},
     .In = {.A = 0x08, .B = 0x00}, .Out = {.A = 0x00, .F = Z | AC | P}},
    {.Name = "ANI clears CY V K", .Program = {0xE6, 0x0F /* ANI 0F */},
     .In = {.A = 0xFF, .F = K | V | CY}, .Out = {.A = 0x0F, .F = AC | P}},
    {.Name = "8080 ANI with bit 3 in A: AC set", .I8080 = true, .Program = {0xE6, 0x10 /* ANI 10 */},
     .In = {.A = 0x08}, .Out = {.A = 0x00, .F = Z | AC | P}},
    {.Name = "XRA A clears all but Z and P", .Program = {0xAF /* XRA A */},
     .In = {.A = 0x5A, .F = S | K | AC | V | CY}, .Out = {.A = 0x00, .F = Z | P}},
    {.Name = "ORA clears CY V K", .Program = {0xB0 /* ORA B */},
     .In = {.A = 0x80, .F = K | V | CY, .B = 0x01}, .Out = {.A = 0x81, .F = S | P, .B = 0x01}},
    // INR and DCR keep CY and set V and K too.
    {.Name = "INR FF wraps: Z AC P, CY kept", .Program = {0x3C /* INR A */},
     .In = {.A = 0xFF, .F = CY}, .Out = {.A = 0x00, .F = Z | AC | P | CY}},
    {.Name = "INR 7F overflows: S V, K clear", .Program = {0x04 /* INR B */},
     .In = {.B = 0x7F}, .Out = {.F = S | AC | V, .B = 0x80}},
    {.Name = "INR 3F clears old S Z K P V", .Program = {0x0C /* INR C */},
     .In = {.F = S | Z | K | P | V, .C = 0x3F}, .Out = {.F = AC, .C = 0x40}},
    {.Name = "DCR 80 overflows: V and K, AC clear", .Program = {0x05 /* DCR B */},
     .In = {.B = 0x80}, .Out = {.F = K | V, .B = 0x7F}},
    {.Name = "DCR 00 wraps: S K P, CY kept", .Program = {0x3D /* DCR A */},
     .In = {.A = 0x00, .F = CY}, .Out = {.A = 0xFF, .F = S | K | P | CY}},
    {.Name = "DCR 01 to zero: Z AC P", .Program = {0x15 /* DCR D */},
     .In = {.D = 0x01}, .Out = {.F = Z | AC | P, .D = 0x00}},
    // DAA leaves V and K alone.
    {.Name = "ADD then DAA: 15+27=42", .Program = {0x80 /* ADD B */, 0x27 /* DAA */}, .Steps = 2,
     .In = {.A = 0x15, .B = 0x27}, .Out = {.A = 0x42, .F = AC | P, .B = 0x27}},
    {.Name = "DAA keeps V and K", .Program = {0x27 /* DAA */},
     .In = {.A = 0x3C, .F = K | V}, .Out = {.A = 0x42, .F = K | AC | P | V}},
    {.Name = "DAA 9A carries out", .Program = {0x27 /* DAA */},
     .In = {.A = 0x9A}, .Out = {.A = 0x00, .F = Z | AC | P | CY}},
    {.Name = "DAA with CY and AC adds 66", .Program = {0x27 /* DAA */},
     .In = {.A = 0x00, .F = K | AC | CY}, .Out = {.A = 0x66, .F = K | P | CY}},
    {.Name = "DAA leaves 09 alone: a low digit of 9 needs no adjustment", .Program = {0x27 /* DAA */},
     .In = {.A = 0x09}, .Out = {.A = 0x09, .F = P}},
    {.Name = "DAA adjusts 0A: the low digit is past 9", .Program = {0x27 /* DAA */},
     .In = {.A = 0x0A}, .Out = {.A = 0x10, .F = AC}},
    {.Name = "DAA leaves 99 alone", .Program = {0x27 /* DAA */},
     .In = {.A = 0x99}, .Out = {.A = 0x99, .F = S | P}},
    // The undocumented instructions.
    {.Name = "DSUB borrows; S K AC P V kept", .Program = {0x08 /* DSUB */},
     .In = {.F = S | K | AC | P | V, .C = 0x01},
     .Out = {.F = S | K | AC | P | V | CY, .C = 0x01, .H = 0xFF, .L = 0xFF}},
    {.Name = "DSUB to zero sets Z, clears CY", .Program = {0x08 /* DSUB */},
     .In = {.F = CY, .B = 0x12, .C = 0x34, .H = 0x12, .L = 0x34},
     .Out = {.F = Z, .B = 0x12, .C = 0x34}},
    {.Name = "DSUB Z looks at all 16 bits", .Program = {0x08 /* DSUB */},
     .In = {.F = Z, .B = 0x01, .C = 0x34, .H = 0x12, .L = 0x34},
     .Out = {.F = 0, .B = 0x01, .C = 0x34, .H = 0x11, .L = 0x00}},
    {.Name = "ARHL keeps bit 15, bit 0 to CY", .Program = {0x10 /* ARHL */},
     .In = {.F = Z, .H = 0x80, .L = 0x01}, .Out = {.F = Z | CY, .H = 0xC0, .L = 0x00}},
    {.Name = "ARHL carries H bit 0 into L", .Program = {0x10 /* ARHL */},
     .In = {.F = CY, .H = 0x41, .L = 0x02}, .Out = {.F = 0, .H = 0x20, .L = 0x81}},
    {.Name = "RDEL: D bit 7 to CY", .Program = {0x18 /* RDEL */},
     .In = {.D = 0x80, .E = 0x00}, .Out = {.F = CY, .D = 0x00, .E = 0x00}},
    {.Name = "RDEL: CY to bit 0, E bit 7 to D", .Program = {0x18 /* RDEL */},
     .In = {.F = S | CY, .D = 0x40, .E = 0x81}, .Out = {.F = S, .D = 0x81, .E = 0x03}},
    {.Name = "LDHI adds an unsigned byte, wrapping", .Program = {0x28, 0xFF /* LDHI FF */},
     .In = {.H = 0xFF, .L = 0xF0}, .Out = {.D = 0x00, .E = 0xEF, .H = 0xFF, .L = 0xF0}},
    {.Name = "LDSI adds an unsigned byte, wrapping", .Program = {0x38, 0x80 /* LDSI 80 */},
     .In = {.SP = 0xFFF0}, .Out = {.D = 0x00, .E = 0x70, .SP = 0xFFF0}},
    {.Name = "RSTV does nothing even with V set", .Program = {0xCB /* RSTV */},
     .In = {.F = V, .SP = 0x2000}, .Out = {.F = V, .SP = 0x2000}},
    // Interrupt state: plain data without an interrupt input.
    {.Name = "EI then RIM: masks and IE", .Program = {0xFB /* EI */, 0x20 /* RIM */}, .Steps = 2,
     .In = {.IM = 7}, .Out = {.A = 0x0F, .IE = true, .IM = 7}},
    {.Name = "DI then RIM", .Program = {0xF3 /* DI */, 0x20 /* RIM */}, .Steps = 2,
     .In = {.A = 0xFF, .IE = true, .IM = 2}, .Out = {.A = 0x02, .IM = 2}},
    {.Name = "SIM without mask-set-enable keeps the masks", .Program = {0x30 /* SIM */},
     .In = {.A = 0x05, .IM = 7}, .Out = {.A = 0x05, .IM = 7}},
    {.Name = "SIM with mask-set-enable loads them", .Program = {0x30 /* SIM */},
     .In = {.A = 0x0D, .IM = 7}, .Out = {.A = 0x0D, .IM = 5}},
    {.Name = "SIM ignores the serial and reset bits", .Program = {0x30 /* SIM */, 0x20 /* RIM */}, .Steps = 2,
     .In = {.A = 0xF8, .IM = 7}, .Out = {.A = 0x00, .IM = 0}},
    // PUSH PSW: the 8080 stores bit 1 set and bits 3 and 5 clear.
    {.Name = "PUSH PSW, POP PSW keeps every bit", .Program = {0xF5 /* PUSH PSW */, 0xF1 /* POP PSW */}, .Steps = 2,
     .In = {.A = 0x12, .F = 0xFF, .SP = 0x2000}, .Out = {.A = 0x12, .F = 0xFF, .SP = 0x2000}},
    {.Name = "8080 PUSH PSW of all flags", .I8080 = true, .Program = {0xF5 /* PUSH PSW */, 0xF1 /* POP PSW */},
     .Steps = 2, .In = {.A = 0x12, .F = 0xFF, .SP = 0x2000}, .Out = {.A = 0x12, .F = 0xD7, .SP = 0x2000}},
    {.Name = "8080 PUSH PSW of no flags", .I8080 = true, .Program = {0xF5 /* PUSH PSW */, 0xF1 /* POP PSW */},
     .Steps = 2, .In = {.A = 0x12, .F = 0x00, .SP = 0x2000}, .Out = {.A = 0x12, .F = 0x02, .SP = 0x2000}},
    {.Name = "POP PSW loads bit 3",
     .Program = {0x01, 0x08, 0x55, /* LXI B,5508 */ 0xC5, /* PUSH B */ 0xF1 /* POP PSW */}, .Steps = 3,
     .In = {.SP = 0x2000}, .Out = {.A = 0x55, .F = 0x08, .B = 0x55, .C = 0x08, .SP = 0x2000}},
    // 8080 mode changes only those two details.
    {.Name = "8080 mode keeps V and K", .I8080 = true, .Program = {0x80 /* ADD B */},
     .In = {.A = 0x80, .B = 0x80}, .Out = {.A = 0x00, .F = Z | K | P | V | CY, .B = 0x80}},
    {.Name = "8080 mode keeps the 8085 instructions", .I8080 = true, .Program = {0x28, 0x01 /* LDHI 01 */},
     .In = {.H = 0x12, .L = 0xFF}, .Out = {.D = 0x13, .E = 0x00, .H = 0x12, .L = 0xFF}},
};

// Runs each row on a machine of its own, so memory, mode and flags left by one row cannot help or
// spoil the next. Only State is compared here; PC and cycle counts are covered by the branch and
// cycle tables.
TEST(Instructions, RegistersAndFlags) {
    for (const OpCase& c : opCases) {
        // Adds the row's name to any failure reported inside this pass of the loop; without it a
        // failure would show two register dumps and not which row they belong to.
        SCOPED_TRACE(c.Name);
        auto r = newRig();
        // The mode has to be chosen before the first Step, since it changes how ANA and ANI set AC
        // and which flag bits PUSH PSW stores.
        r->CPU.I8080 = c.I8080;
        r->Load(c.Program);
        r->Set(c.In);
        for (int i = 0; i < c.Steps; i++) r->CPU.Step();
        // One comparison of the whole state checks the result, the flags and that the other
        // registers were left alone. For PUSH PSW followed by POP PSW in 8080 mode, F = FF comes
        // back as D7, because bits 3 and 5 were stored clear.
        EXPECT_EQ(r->Get(), c.Out);
    }
}

// V and K against their definitions, for every operand pair: V when the
// signed result leaves -128..127, K when S differs from V.
TEST(Instructions, OverflowAndKOnEveryAddAndSubtract) {
    struct Op {
        const char* Name;
        u8 Opcode;
        // Multiplies the operand and the carry together, so one formula serves both directions: +1
        // gives a + b + cy and -1 gives a - b - cy, where the carry acts as a borrow.
        int Sign;       // +1 add, -1 subtract
        // When false, only CY = 0 is tried, because the formula would count a carry that ADD, SUB
        // and CMP do not use.
        bool UseCarry;  // ADC and SBB
    };
    constexpr Op ops[] = {
        {"ADD B", 0x80, +1, false}, {"ADC B", 0x88, +1, true}, {"SUB B", 0x90, -1, false},
        {"SBB B", 0x98, -1, true},  {"CMP B", 0xB8, -1, false},
    };
    // One machine serves all the pairs, since a new one for each of the 458,752 steps would be
    // slow. That works because these are one-byte register instructions and the loop sets again
    // what they read: PC, A, B and F.
    auto r = newRig();
    for (const Op& op : ops) {
        SCOPED_TRACE(op.Name);
        r->Bus.Mem[0] = op.Opcode;
        // Counts wrong results for one opcode. It limits the output to five detailed failures,
        // while the check after the loops still reports the full count.
        int bad = 0;
        for (int a = 0; a < 256; a++) {
            for (int b = 0; b < 256; b++) {
                for (int cy = 0; cy <= (op.UseCarry ? 1 : 0); cy++) {
                    // Step leaves PC at 1, so it has to be put back for the same opcode to run
                    // again.
                    r->CPU.PC = 0;
                    r->CPU.A = static_cast<u8>(a);
                    r->CPU.B = static_cast<u8>(b);
                    // CY is bit 0 of F, so the loop value 0 or 1 can be stored directly, and the
                    // other flags start clear.
                    r->CPU.F = static_cast<u8>(cy);
                    r->CPU.Step();
                    // The exact signed result, computed in int where it cannot overflow: it lies
                    // between -256 and 255. For SUB with A=80 and B=01 it is -128 - 1 = -129.
                    const int s = static_cast<std::int8_t>(a) + op.Sign * (static_cast<std::int8_t>(b) + cy);
                    const bool v = s < -128 || s > 127;
                    // This is bit 7 of the result cut to 8 bits, the value S takes, and not the
                    // sign of s. For s = -129 the low byte is 7F, so neg is false while v is true,
                    // and K is expected set, as in the table row for SUB 80-01.
                    const bool neg = (s & 0x80) != 0;
                    const bool gotV = r->CPU.F & FlagV, gotK = r->CPU.F & FlagK;
                    // The && evaluates bad++ only after a mismatch, so bad counts mismatches and
                    // not operand pairs.
                    if ((gotV != v || gotK != (neg != v)) && bad++ < 5)
                        ADD_FAILURE() << "A=" << a << " B=" << b << " CY=" << cy << " F=" << int{r->CPU.F};
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(Instructions, OverflowAndKOnEveryIncrementAndDecrement) {
    auto r = newRig();
    // The list elements must all have the same tuple type for the loop to deduce it, which is why
    // the opcodes are spelled u8{...} instead of plain int literals.
    for (const auto& [name, opcode, delta] : {std::tuple{"INR B", u8{0x04}, +1}, std::tuple{"DCR B", u8{0x05}, -1}}) {
        SCOPED_TRACE(name);
        r->Bus.Mem[0] = opcode;
        for (int b = 0; b < 256; b++) {
            r->CPU.PC = 0;
            r->CPU.B = static_cast<u8>(b);
            // INR of 00 gives 1, where V and K must both end clear; starting from F = 0 would pass
            // even if the instruction never wrote them.
            r->CPU.F = FlagV | FlagK;  // stale values must not survive
            r->CPU.Step();
            // The edge cases are 7F+1 = 128, which sets V and leaves K clear because bit 7 is set
            // too, and 80-1 = -129, which sets both V and K. DCR of 00 gives -1, with K set and V
            // clear.
            const int s = static_cast<std::int8_t>(b) + delta;
            const bool v = s < -128 || s > 127;
            const bool neg = (s & 0x80) != 0;
            EXPECT_EQ((r->CPU.F & FlagV) != 0, v) << "B=" << b;
            EXPECT_EQ((r->CPU.F & FlagK) != 0, neg != v) << "B=" << b;
        }
    }
}

// Every instruction that computes with the value it compares must set the
// flags exactly as its subtraction does.
TEST(Instructions, CompareMatchesSubtractForEveryPair) {
    auto r = newRig();
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            // Keep the outcome of the SUB pass, because the CMP pass then overwrites the same
            // registers.
            u8 subF = 0, subA = 0;
            // SUB has to run first: the checks after this loop read the processor directly and
            // expect to find what CMP left there.
            for (const u8 op : {u8{0x90} /* SUB B */, u8{0xB8} /* CMP B */}) {
                r->Bus.Mem[0] = op;
                r->CPU.PC = 0;
                r->CPU.A = static_cast<u8>(a);
                r->CPU.B = static_cast<u8>(b);
                r->CPU.F = 0;
                r->CPU.Step();
                if (op == 0x90) {
                    subF = r->CPU.F;
                    subA = r->CPU.A;
                }
            }
            // ASSERT ends the test at the first bad pair; EXPECT could print a message for each of
            // the 65,536 pairs.
            ASSERT_EQ(r->CPU.F, subF) << "A=" << a << " B=" << b;
            // CMP must leave A as it was, although it works out the same difference as SUB.
            ASSERT_EQ(r->CPU.A, a) << "B=" << b;
            // The int difference may be negative, and the cast wraps it modulo 256 as the register
            // does: 00-01 gives FF. This also shows that SUB stored its result, so matching flags
            // are not compared against an instruction that did nothing.
            ASSERT_EQ(subA, static_cast<u8>(a - b));
        }
    }
}

// Rows are filled by position, so the order of these members is part of the table. A row that
// leaves out the last value expects SP to stay at 0x2000; a push of the return address leaves
// 0x1FFE and a return 0x2002.
struct BranchCase {
    const char* Name;
    std::array<u8, 4> Program{};
    u8 F = 0;
    // Only the PCHL row gives a nonzero value, as that jump takes its target from HL.
    u16 HL = 0;
    int Cycles = 0;
    u16 PC = 0;       // after the instruction
    u16 SP = 0x2000;  // after; it starts at 0x2000 over the word 0x1234
};

// Conditional rows show both costs: a jump takes 10 cycles or 7, a call 18 or 9, a return 12 or 6.
// Targets are stored low byte first, so 78 56 is 5678, and RST 5 goes to 5 * 8 = 0x28. The JK and
// JNK rows with K set leave S and V clear, so they pass only if the K bit itself is tested and not
// S xor V.
constexpr BranchCase branchCases[] = {
    {"JMP", {0xC3, 0x78, 0x56 /* JMP 5678 */}, 0, 0, 10, 0x5678},
    {"JNZ taken", {0xC2, 0x78, 0x56 /* JNZ 5678 */}, 0, 0, 10, 0x5678},
    {"JNZ not taken", {0xC2, 0x78, 0x56 /* JNZ 5678 */}, Z, 0, 7, 0x0003},
    {"JC taken", {0xDA, 0x78, 0x56 /* JC 5678 */}, CY, 0, 10, 0x5678},
    {"JPE not taken", {0xEA, 0x78, 0x56 /* JPE 5678 */}, 0, 0, 7, 0x0003},
    {"JM taken", {0xFA, 0x78, 0x56 /* JM 5678 */}, S, 0, 10, 0x5678},
    {"JK taken", {0xFD, 0x78, 0x56 /* JK 5678 */}, K, 0, 10, 0x5678},
    {"JK not taken", {0xFD, 0x78, 0x56 /* JK 5678 */}, S | V, 0, 7, 0x0003},
    {"JNK taken", {0xDD, 0x78, 0x56 /* JNK 5678 */}, S | V, 0, 10, 0x5678},
    {"JNK not taken", {0xDD, 0x78, 0x56 /* JNK 5678 */}, K, 0, 7, 0x0003},
    {"CALL", {0xCD, 0x78, 0x56 /* CALL 5678 */}, 0, 0, 18, 0x5678, 0x1FFE},
    {"CNZ taken", {0xC4, 0x78, 0x56 /* CNZ 5678 */}, 0, 0, 18, 0x5678, 0x1FFE},
    {"CNZ not taken", {0xC4, 0x78, 0x56 /* CNZ 5678 */}, Z, 0, 9, 0x0003},
    {"CNC not taken", {0xD4, 0x78, 0x56 /* CNC 5678 */}, CY, 0, 9, 0x0003},
    {"CPO taken", {0xE4, 0x78, 0x56 /* CPO 5678 */}, 0, 0, 18, 0x5678, 0x1FFE},
    {"CM taken", {0xFC, 0x78, 0x56 /* CM 5678 */}, S, 0, 18, 0x5678, 0x1FFE},
    {"RET", {0xC9 /* RET */}, 0, 0, 10, 0x1234, 0x2002},
    {"RZ taken", {0xC8 /* RZ */}, Z, 0, 12, 0x1234, 0x2002},
    {"RZ not taken", {0xC8 /* RZ */}, 0, 0, 6, 0x0001},
    {"RNC taken", {0xD0 /* RNC */}, 0, 0, 12, 0x1234, 0x2002},
    {"RPE not taken", {0xE8 /* RPE */}, 0, 0, 6, 0x0001},
    {"RP not taken", {0xF0 /* RP */}, S, 0, 6, 0x0001},
    {"RST 5", {0xEF /* RST 5 */}, 0, 0, 12, 0x0028, 0x1FFE},
    {"RSTV restarts nothing", {0xCB /* RSTV */}, V, 0, 6, 0x0001},
    {"PCHL", {0xE9 /* PCHL */}, 0, 0x4321, 6, 0x4321},
    {"HLT", {0x76 /* HLT */}, 0, 0, 5, 0x0001},
};

TEST(Instructions, BranchCyclesAndTargets) {
    for (const BranchCase& c : branchCases) {
        SCOPED_TRACE(c.Name);
        auto r = newRig();
        r->Load(c.Program);
        // The word 0x1234 is stored low byte first, as a return pops it, so a taken return must
        // land at PC = 0x1234.
        r->Bus.Mem[0x2000] = 0x34;
        r->Bus.Mem[0x2001] = 0x12;
        r->CPU.F = c.F;
        r->CPU.setHL(c.HL);
        r->CPU.SP = 0x2000;
        // Starting from a nonzero count shows that Step adds to Cycles; from 0, an instruction
        // that merely overwrote the counter would pass as well.
        r->CPU.Cycles = 1000;
        // Step returns the cost of this one instruction, while Cycles holds the running total;
        // both are checked because they could disagree.
        EXPECT_EQ(r->CPU.Step(), c.Cycles);
        EXPECT_EQ(r->CPU.Cycles, 1000u + static_cast<unsigned>(c.Cycles));
        EXPECT_EQ(r->CPU.PC, c.PC);
        EXPECT_EQ(r->CPU.SP, c.SP);
        // In this table an SP of 0x1FFE marks exactly the rows that push a return address, so no
        // separate member is needed.
        if (c.SP == 0x1FFE) {  // the return address is the instruction's end
            // The shift binds tighter than the |, so this joins the low byte at 0x1FFE with the
            // high byte at 0x1FFF.
            const int pushed = r->Bus.Mem[0x1FFE] | r->Bus.Mem[0x1FFF] << 8;
            // The pushed address is the opcode's length, as the program starts at 0: 1 for RST 5
            // and 3 for the calls. 0xEF is the only one-byte pushing opcode in the table, so a row
            // for another RST must be added to this test.
            EXPECT_EQ(pushed, c.Program[0] == 0xEF ? 1 : 3);
        }
    }
}

struct CycleCase {
    const char* Name;
    std::array<u8, 4> Program{};
    int Cycles = 0;
};

// Every instruction of fixed length outside the branches and the two regular
// blocks, one row per form. HL, DE and BC point at 0x2000, SP at 0x2100.
constexpr CycleCase cycleCases[] = {
    {"NOP", {0x00}, 4},
    {"LXI B", {0x01, 0x34, 0x12}, 10},
    {"LXI SP", {0x31, 0x34, 0x12}, 10},
    {"STAX B", {0x02}, 7},
    {"LDAX D", {0x1A}, 7},
    {"INX B", {0x03}, 6},
    {"DCX SP", {0x3B}, 6},
    {"INR B", {0x04}, 4},
    {"DCR A", {0x3D}, 4},
    {"INR M", {0x34}, 10},
    {"DCR M", {0x35}, 10},
    {"MVI C", {0x0E, 0x55}, 7},
    {"MVI M", {0x36, 0x55}, 10},
    {"RLC", {0x07}, 4},
    {"RRC", {0x0F}, 4},
    {"RAL", {0x17}, 4},
    {"RAR", {0x1F}, 4},
    {"DAD B", {0x09}, 10},
    {"DAD SP", {0x39}, 10},
    {"SHLD", {0x22, 0x00, 0x30}, 16},
    {"LHLD", {0x2A, 0x00, 0x30}, 16},
    {"STA", {0x32, 0x00, 0x30}, 13},
    {"LDA", {0x3A, 0x00, 0x30}, 13},
    {"DAA", {0x27}, 4},
    {"CMA", {0x2F}, 4},
    {"STC", {0x37}, 4},
    {"CMC", {0x3F}, 4},
    {"RIM", {0x20}, 4},
    {"SIM", {0x30}, 4},
    {"DSUB", {0x08}, 10},
    {"ARHL", {0x10}, 7},
    {"RDEL", {0x18}, 10},
    {"LDHI", {0x28, 0x05}, 10},
    {"LDSI", {0x38, 0x05}, 10},
    {"SHLX", {0xD9}, 10},
    {"LHLX", {0xED}, 10},
    {"POP B", {0xC1}, 10},
    {"POP PSW", {0xF1}, 10},
    {"PUSH D", {0xD5}, 12},
    {"PUSH PSW", {0xF5}, 12},
    {"ADI", {0xC6, 0x01}, 7},
    {"ACI", {0xCE, 0x01}, 7},
    {"SUI", {0xD6, 0x01}, 7},
    {"SBI", {0xDE, 0x01}, 7},
    {"ANI", {0xE6, 0x01}, 7},
    {"XRI", {0xEE, 0x01}, 7},
    {"ORI", {0xF6, 0x01}, 7},
    {"CPI", {0xFE, 0x01}, 7},
    {"OUT", {0xD3, 0x42}, 10},
    {"IN", {0xDB, 0x42}, 10},
    {"XTHL", {0xE3}, 16},
    {"SPHL", {0xF9}, 6},
    {"XCHG", {0xEB}, 4},
    {"DI", {0xF3}, 4},
    {"EI", {0xFB}, 4},
};

// Checks time only, not results. Each row gets a new machine, so a store or a changed pointer in
// one row cannot affect the next.
TEST(Instructions, FixedCycleCounts) {
    for (const CycleCase& c : cycleCases) {
        SCOPED_TRACE(c.Name);
        auto r = newRig();
        r->Load(c.Program);
        r->CPU.setHL(0x2000);
        // Pointers well away from address 0 keep STAX, SHLX and INR M from writing over the
        // program. SP is set apart from them as well, and a push there writes 0x20FF and 0x20FE.
        r->CPU.B = 0x20, r->CPU.C = 0x00, r->CPU.D = 0x20, r->CPU.E = 0x00;
        r->CPU.SP = 0x2100;
        r->CPU.Cycles = 1000;
        EXPECT_EQ(r->CPU.Step(), c.Cycles);
        EXPECT_EQ(r->CPU.Cycles, 1000u + static_cast<unsigned>(c.Cycles));
    }
}

// Describes the bus traffic of one instruction. It has no expected registers, since the register
// results belong to the other tests.
struct OrderCase {
    const char* Name;
    std::array<u8, 4> Program{};
    State In{};
    // The longest rows have five accesses, so there is room to spare; unused places stay None and
    // are dropped before the comparison. An instruction with more than six accesses would need a
    // larger array.
    std::array<Access, 6> Want{};  // ends at the first None
};

using enum Kind;

// The memory holds 0xBEEF at 0x2000; In returns the port xor 0xA5.
constexpr OrderCase orderCases[] = {
    {"XTHL reads both bytes, then writes L and H", {0xE3 /* XTHL */}, {.H = 0x12, .L = 0x34, .SP = 0x2000},
     {{{Read, 0x0000, 0xE3}, {Read, 0x2000, 0xEF}, {Read, 0x2001, 0xBE}, {Write, 0x2000, 0x34}, {Write, 0x2001, 0x12}}}},
    {"PUSH writes high then low", {0xC5 /* PUSH B */}, {.B = 0x12, .C = 0x34, .SP = 0x2000},
     {{{Read, 0x0000, 0xC5}, {Write, 0x1FFF, 0x12}, {Write, 0x1FFE, 0x34}}}},
    {"PUSH wraps below 0", {0xD5 /* PUSH D */}, {.D = 0x12, .E = 0x34, .SP = 0x0000},
     {{{Read, 0x0000, 0xD5}, {Write, 0xFFFF, 0x12}, {Write, 0xFFFE, 0x34}}}},
    {"POP reads low then high", {0xE1 /* POP H */}, {.SP = 0x2000},
     {{{Read, 0x0000, 0xE1}, {Read, 0x2000, 0xEF}, {Read, 0x2001, 0xBE}}}},
    {"CALL fetches, then pushes the next address", {0xCD, 0x00, 0x30 /* CALL 3000 */}, {.SP = 0x2000},
     {{{Read, 0x0000, 0xCD}, {Read, 0x0001, 0x00}, {Read, 0x0002, 0x30}, {Write, 0x1FFF, 0x00},
       {Write, 0x1FFE, 0x03}}}},
    {"CNZ not taken fetches its target only", {0xC4, 0x00, 0x30 /* CNZ 3000 */}, {.F = Z, .SP = 0x2000},
     {{{Read, 0x0000, 0xC4}, {Read, 0x0001, 0x00}, {Read, 0x0002, 0x30}}}},
    {"JNZ not taken fetches its target", {0xC2, 0x00, 0x30 /* JNZ 3000 */}, {.F = Z},
     {{{Read, 0x0000, 0xC2}, {Read, 0x0001, 0x00}, {Read, 0x0002, 0x30}}}},
    {"RST pushes like CALL", {0xCF /* RST 1 */}, {.SP = 0x2000},
     {{{Read, 0x0000, 0xCF}, {Write, 0x1FFF, 0x00}, {Write, 0x1FFE, 0x01}}}},
    {"RET pops", {0xC9 /* RET */}, {.SP = 0x2000},
     {{{Read, 0x0000, 0xC9}, {Read, 0x2000, 0xEF}, {Read, 0x2001, 0xBE}}}},
    {"RZ not taken touches no stack", {0xC8 /* RZ */}, {.SP = 0x2000}, {{{Read, 0x0000, 0xC8}}}},
    {"SHLD writes L then H", {0x22, 0x00, 0x30 /* SHLD 3000 */}, {.H = 0x12, .L = 0x34},
     {{{Read, 0x0000, 0x22}, {Read, 0x0001, 0x00}, {Read, 0x0002, 0x30}, {Write, 0x3000, 0x34},
       {Write, 0x3001, 0x12}}}},
    {"LHLD wraps past FFFF", {0x2A, 0xFF, 0xFF /* LHLD FFFF */}, {},
     {{{Read, 0x0000, 0x2A}, {Read, 0x0001, 0xFF}, {Read, 0x0002, 0xFF}, {Read, 0xFFFF, 0x00},
       {Read, 0x0000, 0x2A}}}},
    {"SHLX writes L then H at DE", {0xD9 /* SHLX */}, {.D = 0x30, .E = 0x00, .H = 0x12, .L = 0x34},
     {{{Read, 0x0000, 0xD9}, {Write, 0x3000, 0x34}, {Write, 0x3001, 0x12}}}},
    {"LHLX reads L then H at DE", {0xED /* LHLX */}, {.D = 0x20, .E = 0x00},
     {{{Read, 0x0000, 0xED}, {Read, 0x2000, 0xEF}, {Read, 0x2001, 0xBE}}}},
    {"INR M reads then writes", {0x34 /* INR M */}, {.H = 0x20, .L = 0x00},
     {{{Read, 0x0000, 0x34}, {Read, 0x2000, 0xEF}, {Write, 0x2000, 0xF0}}}},
    {"DCR M reads then writes", {0x35 /* DCR M */}, {.H = 0x20, .L = 0x00},
     {{{Read, 0x0000, 0x35}, {Read, 0x2000, 0xEF}, {Write, 0x2000, 0xEE}}}},
    {"MVI M fetches then writes", {0x36, 0x5A /* MVI M,5A */}, {.H = 0x30},
     {{{Read, 0x0000, 0x36}, {Read, 0x0001, 0x5A}, {Write, 0x3000, 0x5A}}}},
    {"MOV M,A writes at HL", {0x77 /* MOV M,A */}, {.A = 0x5A, .H = 0x30},
     {{{Read, 0x0000, 0x77}, {Write, 0x3000, 0x5A}}}},
    {"ADD M reads at HL", {0x86 /* ADD M */}, {.H = 0x20, .L = 0x01},
     {{{Read, 0x0000, 0x86}, {Read, 0x2001, 0xBE}}}},
    {"STAX D writes at DE", {0x12 /* STAX D */}, {.A = 0x5A, .D = 0x30, .E = 0x01},
     {{{Read, 0x0000, 0x12}, {Write, 0x3001, 0x5A}}}},
    {"OUT writes A to the port", {0xD3, 0x42 /* OUT 42 */}, {.A = 0x5A},
     {{{Read, 0x0000, 0xD3}, {Read, 0x0001, 0x42}, {Out, 0x0042, 0x5A}}}},
    {"IN reads the port", {0xDB, 0x42 /* IN 42 */}, {},
     {{{Read, 0x0000, 0xDB}, {Read, 0x0001, 0x42}, {In, 0x0042, 0xE7}}}},
};

// Bus accesses happen in the instruction's own order, and Cycles still shows
// the instruction's start while they happen (the board time-stamps with it).
TEST(Instructions, BusAccessOrder) {
    for (const OrderCase& c : orderCases) {
        SCOPED_TRACE(c.Name);
        auto r = newRig();
        r->Load(c.Program);
        // Written straight into Mem while logging is still off, so the setup adds nothing to the
        // log.
        r->Bus.Mem[0x2000] = 0xEF;
        r->Bus.Mem[0x2001] = 0xBE;
        r->Set(c.In);
        r->CPU.Cycles = 500;
        // Logging is switched on just before the single Step, so the log holds that instruction's
        // accesses alone, beginning with its opcode fetch.
        r->Bus.Logging = true;
        r->CPU.Step();
        // The expected list is cut to its real length so that an extra access fails too. RZ not
        // taken, for one, must show its opcode fetch and nothing more.
        std::vector<Access> want;
        for (const Access& a : c.Want)
            if (a.K != None) want.push_back(a);
        EXPECT_EQ(r->Bus.Log, want);
        // Holds Step to adding the cycles only after its last access. If CALL added its 18 first,
        // its pushes would be stamped 518.
        for (const std::uint64_t at : r->Bus.At) EXPECT_EQ(at, 500u);
    }
}

// The order table sees only what XTHL writes to memory; this test adds what it leaves in HL, and
// that SP does not move.
TEST(Instructions, XTHLExchangesHLWithTheStackTop) {
    auto r = newRig();
    r->Load(std::array<u8, 1>{0xE3 /* XTHL */});
    r->Bus.Mem[0x2000] = 0xEF;
    r->Bus.Mem[0x2001] = 0xBE;
    r->CPU.setHL(0x1234);
    r->CPU.SP = 0x2000;
    EXPECT_EQ(r->CPU.Step(), 16);
    EXPECT_EQ(r->CPU.HL(), 0xBEEF);
    EXPECT_EQ(r->CPU.SP, 0x2000);
}

TEST(Halt, StepsIdleUntilReset) {
    auto r = newRig();
    // INR A is there as a tell-tale: if the processor ran past HLT, A would become 1.
    r->Load(std::array<u8, 2>{0x76 /* HLT */, 0x3C /* INR A */});
    EXPECT_EQ(r->CPU.Step(), 5);
    EXPECT_TRUE(r->CPU.Halted);
    EXPECT_EQ(r->CPU.PC, 1);
    // Turned on only after HLT has been fetched, so any entry in the log would come from the idle
    // steps.
    r->Bus.Logging = true;
    // An idle step still costs 4 cycles, so time goes on for a caller that runs the processor by
    // its cycle count. With HLT's own 5 the total below is 17.
    for (int i = 0; i < 3; i++) EXPECT_EQ(r->CPU.Step(), 4);
    EXPECT_EQ(r->CPU.Cycles, 5u + 3 * 4);
    EXPECT_EQ(r->CPU.PC, 1);
    EXPECT_EQ(r->CPU.A, 0);          // the next instruction never ran
    EXPECT_TRUE(r->Bus.Log.empty());  // and nothing was fetched
    r->CPU.Reset();
    EXPECT_FALSE(r->CPU.Halted);
    EXPECT_EQ(r->CPU.PC, 0);
    // The 5 is what tells the two cases apart: HLT executed again costs 5, whereas a processor
    // still halted would return 4.
    EXPECT_EQ(r->CPU.Step(), 5);  // runs again, from 0
}

TEST(Reset, SetsPCAndInterruptStateOnly) {
    auto r = newRig();
    // Each register gets a different value, so a swap would show as well as a clear. IE and IM
    // start at values other than those Reset gives them, otherwise a Reset that skipped them would
    // pass.
    const State before{.A = 1, .F = 0xFF, .B = 2, .C = 3, .D = 4, .E = 5, .H = 6, .L = 7, .SP = 0x1234,
                       .IE = true, .IM = 2};
    r->Set(before);
    r->CPU.PC = 0x4321;
    r->CPU.Halted = true;
    r->CPU.Cycles = 99;
    r->CPU.Reset();
    // Starting from a copy of the old state means that only the two members changed below may
    // differ.
    State want = before;
    want.IE = false;
    // All three interrupt mask bits are set after a reset.
    want.IM = 7;
    EXPECT_EQ(r->Get(), want);
    EXPECT_EQ(r->CPU.PC, 0);
    EXPECT_FALSE(r->CPU.Halted);
    // Reset does not turn the clock back, so a total kept across a reset goes on growing.
    EXPECT_EQ(r->CPU.Cycles, 99u);
}

// StepOn with a final bus must behave exactly as Step through the interface.

TEST(Instructions, StepOnAFinalBusMatchesStep) {
    // A short loop that sums a table through calls: every kind of access.
    constexpr std::array<u8, 23> program = {
        0x31, 0x00, 0x20,  // LXI SP,2000
        0x21, 0x40, 0x00,  // LXI H,0040
        0x06, 0x08,        // MVI B,8
        0xAF,              // XRA A
        0xCD, 0x14, 0x00,  // loop: CALL add
        0x05,              // DCR B
        0xC2, 0x09, 0x00,  // JNZ loop
        0x32, 0x00, 0x30,  // STA 3000
        0x76,              // HLT
        0x86,              // add: ADD M
        0x23,              // INX H
        0xC9,              // RET
    };
    // Two machines run side by side with separate memories, one through the interface and one on
    // the concrete bus type, so neither can see the other's writes.
    auto r = newRig();
    auto fb = std::make_unique<testbus::FlatBus>();
    r->Load(program);
    // The table at 0x40 becomes 1, 4, 7 and so on up to 22, which lies past the 23 bytes of the
    // program.
    for (int i = 0; i < 8; i++) r->Bus.Mem[0x40 + i] = static_cast<u8>(i * 3 + 1);
    // The copy must come after the program and the table are in place, since it is the only thing
    // that fills the second memory.
    std::copy(r->Bus.Mem.begin(), r->Bus.Mem.end(), fb->Mem.begin());
    // Nothing sets this processor's PC, so it relies on a new CPU starting at 0, where Load puts
    // the other one.
    i8085::CPU direct;
    direct.Bus = fb.get();
    // Halted is tested before each pair of steps, so HLT itself is still run and compared. The run
    // takes 54 steps: 4 to set up, 6 in each of the 8 rounds, then STA and HLT.
    while (!r->CPU.Halted) {
        // Comparing after every instruction points to the first one that differs, and ASSERT stops
        // there instead of letting the two machines drift apart.
        ASSERT_EQ(direct.StepOn(*fb), r->CPU.Step());
        ASSERT_EQ(direct.PC, r->CPU.PC);
        ASSERT_EQ(direct.A, r->CPU.A);
        ASSERT_EQ(direct.F, r->CPU.F);
    }
    EXPECT_EQ(direct.Cycles, r->CPU.Cycles);
    EXPECT_EQ(fb->Mem[0x3000], r->Bus.Mem[0x3000]);
    // Agreement alone would not notice both paths being wrong in the same way, so the stored sum
    // is also checked against a value worked out by hand.
    EXPECT_EQ(r->Bus.Mem[0x3000], 92);  // 1+4+7+...+22
}

}  // namespace
