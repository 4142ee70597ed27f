#pragma once
// The instruction set. This is a header because the board instantiates
// StepOn with its own final bus class: its memory accesses then become
// direct calls the compiler can inline into the decoder.
#include <array>
#include <cstdint>

#include "i8085/i8085.h"

namespace i8085 {
namespace detail {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// S, Z and P of every 8-bit result.
constexpr std::array<u8, 256> makeSZP() {
    std::array<u8, 256> t{};
    for (int n = 0; n < 256; n++) {
        int ones = 0;
        for (int b = 0; b < 8; b++) ones += (n >> b) & 1;
        t[n] = static_cast<u8>((n & 0x80) | (n == 0 ? FlagZ : 0) | ((ones & 1) == 0 ? FlagP : 0));
    }
    return t;
}
inline constexpr std::array<u8, 256> szpFlags = makeSZP();
static_assert(szpFlags[0x00] == (FlagZ | FlagP));
static_assert(szpFlags[0x01] == 0);
static_assert(szpFlags[0x03] == FlagP);
static_assert(szpFlags[0x80] == FlagS);
static_assert(szpFlags[0xFF] == (FlagS | FlagP));

// Cycles of each opcode; conditional branches hold their not-taken count and
// the decoder adds the rest when the branch is taken.
inline constexpr std::array<u8, 256> cycleTable = {
    //0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4,  10, 7,  6,  4,  4,  7,  4,  10, 10, 7,  6,  4,  4,  7,  4,   // 0x00
    7,  10, 7,  6,  4,  4,  7,  4,  10, 10, 7,  6,  4,  4,  7,  4,   // 0x10
    4,  10, 16, 6,  4,  4,  7,  4,  10, 10, 16, 6,  4,  4,  7,  4,   // 0x20
    4,  10, 13, 6,  10, 10, 10, 4,  10, 10, 13, 6,  4,  4,  7,  4,   // 0x30
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x40
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x50
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x60
    7,  7,  7,  7,  7,  7,  5,  7,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x70
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x80
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x90
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0xA0
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0xB0
    6,  10, 7,  10, 9,  12, 7,  12, 6,  10, 7,  6,  9,  18, 7,  12,  // 0xC0
    6,  10, 7,  10, 9,  12, 7,  12, 6,  10, 7,  10, 9,  7,  7,  12,  // 0xD0
    6,  10, 7,  16, 9,  12, 7,  12, 6,  6,  7,  4,  9,  10, 7,  12,  // 0xE0
    6,  10, 7,  4,  9,  12, 7,  12, 6,  6,  7,  4,  9,  7,  7,  12,  // 0xF0
};

// The two regular blocks follow one rule each: 4 cycles, 7 when M is an
// operand; HLT sits in the middle of the moves with 5.
constexpr bool regularBlocksOK() {
    for (int op = 0x40; op < 0xC0; op++) {
        const bool m = (op & 7) == 6 || (op < 0x80 && ((op >> 3) & 7) == 6);
        const int want = op == 0x76 ? 5 : (m ? 7 : 4);
        if (cycleTable[op] != want) return false;
    }
    return true;
}
static_assert(regularBlocksOK());
// Every condition code in a family costs the same, and the families are right.
constexpr bool branchFamiliesOK() {
    for (int cc = 0; cc < 8; cc++) {
        const int b = 0xC0 | cc << 3;
        if (cycleTable[b] != 6 || cycleTable[b | 2] != 7 || cycleTable[b | 4] != 9 || cycleTable[b | 7] != 12)
            return false;
        if (cc % 2 == 0 && (cycleTable[b | 1] != 10 || cycleTable[b | 5] != 12)) return false;  // POP, PUSH
    }
    return true;
}
static_assert(branchFamiliesOK());
static_assert(cycleTable[0xC3] == 10 && cycleTable[0xCD] == 18 && cycleTable[0xC9] == 10);
static_assert(cycleTable[0xDD] == 7 && cycleTable[0xFD] == 7 && cycleTable[0xCB] == 6);
static_assert(cycleTable[0x34] == 10 && cycleTable[0x35] == 10 && cycleTable[0x36] == 10);
static_assert(cycleTable[0xE3] == 16 && cycleTable[0x22] == 16 && cycleTable[0x2A] == 16);

// Extra cycles of a taken conditional return, jump and call.
inline constexpr int takenRet = 6, takenJump = 3, takenCall = 9;

// K is S xor V, both of which are already in f.
constexpr u8 k(u8 f) { return static_cast<u8>(f | ((f ^ (f << 6)) & FlagS) >> 2); }
static_assert(k(FlagS) == (FlagS | FlagK) && k(FlagV) == (FlagV | FlagK) && k(FlagS | FlagV) == (FlagS | FlagV));

// Condition codes 0-7: NZ Z NC C PO PE P M.
constexpr bool cond(u8 f, int cc) {
    constexpr u8 mask[8] = {FlagZ, FlagZ, FlagCY, FlagCY, FlagP, FlagP, FlagS, FlagS};
    return ((f & mask[cc]) != 0) == ((cc & 1) != 0);
}

// The processor's internal steps over one bus type. A thin view of the CPU
// record so that everything the decoder does is visible to the compiler.
template <class BusT>
struct exec {
    CPU& c;
    BusT& bus;

    u8 rd(u16 a) { return bus.Read(a); }
    void wr(u16 a, u8 v) { bus.Write(a, v); }
    u8 fetch() { return bus.Read(c.PC++); }
    u16 fetch16() {
        const u8 lo = fetch();
        const u8 hi = fetch();
        return static_cast<u16>(hi << 8 | lo);
    }
    u16 rd16(u16 a) {
        const u8 lo = rd(a);
        const u8 hi = rd(static_cast<u16>(a + 1));
        return static_cast<u16>(hi << 8 | lo);
    }
    void push(u16 v) {
        wr(--c.SP, static_cast<u8>(v >> 8));
        wr(--c.SP, static_cast<u8>(v));
    }
    u16 pop() {
        const u8 lo = rd(c.SP++);
        const u8 hi = rd(c.SP++);
        return static_cast<u16>(hi << 8 | lo);
    }

    u8 reg(int code) {
        switch (code) {
        case 0: return c.B;
        case 1: return c.C;
        case 2: return c.D;
        case 3: return c.E;
        case 4: return c.H;
        case 5: return c.L;
        case 6: return rd(c.HL());
        default: return c.A;
        }
    }
    void setReg(int code, u8 v) {
        switch (code) {
        case 0: c.B = v; break;
        case 1: c.C = v; break;
        case 2: c.D = v; break;
        case 3: c.E = v; break;
        case 4: c.H = v; break;
        case 5: c.L = v; break;
        case 6: wr(c.HL(), v); break;
        default: c.A = v; break;
        }
    }

    // Pair codes 0-3: BC DE HL SP.
    u16 pair(int code) const {
        switch (code) {
        case 0: return c.BC();
        case 1: return c.DE();
        case 2: return c.HL();
        default: return c.SP;
        }
    }
    void setPair(int code, u16 v) {
        switch (code) {
        case 0: c.setBC(v); break;
        case 1: c.setDE(v); break;
        case 2: c.setHL(v); break;
        default: c.SP = v; break;
        }
    }

    void add(u8 v, int carry) {
        const int r = c.A + v + carry;
        const int ov = (c.A ^ r) & (v ^ r);  // bit 7: both operands' sign differs from the result's
        c.F = static_cast<u8>(szpFlags[r & 0xFF] | ((c.A ^ v ^ r) & FlagAC) | ((ov & 0x80) >> 6) |
                              ((r ^ ov) & 0x80) >> 2 | (r >> 8));
        c.A = static_cast<u8>(r);
    }
    // Returns the result so that CMP can drop it.
    u8 sub(u8 v, int borrow) {
        const int r = c.A - v - borrow;
        const int ov = (c.A ^ r) & (c.A ^ v);  // bit 7: operands' signs differ and the result took v's
        // AC is set when no borrow came out of bit 3.
        c.F = static_cast<u8>(szpFlags[r & 0xFF] | (~(c.A ^ v ^ r) & FlagAC) | ((ov & 0x80) >> 6) |
                              ((r ^ ov) & 0x80) >> 2 | ((r >> 8) & FlagCY));
        return static_cast<u8>(r);
    }
    void ana(u8 v) {
        // The 8085 always sets AC; the 8080 sets it from bit 3 of the operands.
        const u8 ac = c.I8080 ? static_cast<u8>(((c.A | v) & 0x08) << 1) : FlagAC;
        c.A &= v;
        c.F = static_cast<u8>(szpFlags[c.A] | ac);
    }
    void alu(int op, u8 v) {
        switch (op) {
        case 0: add(v, 0); break;
        case 1: add(v, c.F & FlagCY); break;
        case 2: c.A = sub(v, 0); break;
        case 3: c.A = sub(v, c.F & FlagCY); break;
        case 4: ana(v); break;
        case 5: c.A ^= v; c.F = szpFlags[c.A]; break;
        case 6: c.A |= v; c.F = szpFlags[c.A]; break;
        default: sub(v, 0); break;
        }
    }
    u8 inr(u8 v) {
        const u8 r = static_cast<u8>(v + 1);
        c.F = k(static_cast<u8>(szpFlags[r] | (c.F & FlagCY) | ((r & 0x0F) == 0 ? FlagAC : 0) |
                                (v == 0x7F ? FlagV : 0)));
        return r;
    }
    u8 dcr(u8 v) {
        const u8 r = static_cast<u8>(v - 1);
        c.F = k(static_cast<u8>(szpFlags[r] | (c.F & FlagCY) | ((r & 0x0F) != 0x0F ? FlagAC : 0) |
                                (v == 0x80 ? FlagV : 0)));
        return r;
    }
    void daa() {
        int adj = 0;
        u8 cy = 0;
        if ((c.F & FlagAC) || (c.A & 0x0F) > 9) adj = 0x06;
        if ((c.F & FlagCY) || c.A > 0x99) {
            adj |= 0x60;
            cy = FlagCY;
        }
        const u8 r = static_cast<u8>(c.A + adj);
        // V and K are not touched by the decimal adjustment.
        c.F = static_cast<u8>(cy | szpFlags[r] | ((c.A ^ adj ^ r) & FlagAC) | (c.F & (FlagV | FlagK)));
        c.A = r;
    }

    // Sets CY alone, as the rotates and shifts do.
    void setCY(u8 cy) { c.F = static_cast<u8>((c.F & ~FlagCY) | cy); }
    void wr16(u16 a, u16 v) {
        wr(a, static_cast<u8>(v));
        wr(static_cast<u16>(a + 1), static_cast<u8>(v >> 8));
    }

    // Rotates of A: RLC and RRC round the byte, bit 7 or 0 also going to
    // CY; RAL and RAR through CY.
    void rlc() {
        const u8 cy = c.A >> 7;
        c.A = static_cast<u8>(c.A << 1 | cy);
        setCY(cy);
    }
    void rrc() {
        const u8 cy = c.A & 1;
        c.A = static_cast<u8>(c.A >> 1 | cy << 7);
        setCY(cy);
    }
    void ral() {
        const u8 cy = c.A >> 7;
        c.A = static_cast<u8>(c.A << 1 | (c.F & FlagCY));
        setCY(cy);
    }
    void rar() {
        const u8 cy = c.A & 1;
        c.A = static_cast<u8>(c.A >> 1 | (c.F & FlagCY) << 7);
        setCY(cy);
    }

    // DAD: HL += rp, setting CY alone.
    void dad(u16 v) {
        const std::uint32_t r = std::uint32_t{c.HL()} + v;
        c.setHL(static_cast<u16>(r));
        setCY(static_cast<u8>(r >> 16));
    }

    // Control transfers; each returns the extra cycles when taken.
    int jump(bool take) {
        const u16 target = fetch16();
        if (!take) return 0;
        c.PC = target;
        return takenJump;
    }
    int call(bool take) {
        const u16 target = fetch16();
        if (!take) return 0;
        push(c.PC);
        c.PC = target;
        return takenCall;
    }
    int ret(bool take) {
        if (!take) return 0;
        c.PC = pop();
        return takenRet;
    }

    // Every opcode outside the two regular blocks, in groups; returns the
    // extra cycles of a taken conditional branch. One switch, with the
    // longer bodies of the seldom-run instructions left in it: a function
    // per quarter of the opcode map made a step a tenth slower, and with
    // those bodies as helpers the compiler no longer inlined this function
    // into StepOn on a simple bus, a seventh more host instructions a step.
    int misc(u8 op) {
        switch (op) {
        // 0x00-0x3F. 16-bit loads and arithmetic:
        case 0x00: break;  // NOP
        case 0x01: case 0x11: case 0x21: case 0x31: setPair(op >> 4, fetch16()); break;  // LXI rp,d16
        case 0x09: case 0x19: case 0x29: case 0x39: dad(pair(op >> 4)); break;  // DAD rp
        case 0x03: c.setBC(static_cast<u16>(c.BC() + 1)); break;  // INX
        case 0x13: c.setDE(static_cast<u16>(c.DE() + 1)); break;
        case 0x23: c.setHL(static_cast<u16>(c.HL() + 1)); break;
        case 0x33: c.SP++; break;
        case 0x0B: c.setBC(static_cast<u16>(c.BC() - 1)); break;  // DCX
        case 0x1B: c.setDE(static_cast<u16>(c.DE() - 1)); break;
        case 0x2B: c.setHL(static_cast<u16>(c.HL() - 1)); break;
        case 0x3B: c.SP--; break;

        // Loads and stores through memory:
        case 0x02: wr(c.BC(), c.A); break;  // STAX B
        case 0x12: wr(c.DE(), c.A); break;  // STAX D
        case 0x0A: c.A = rd(c.BC()); break;  // LDAX B
        case 0x1A: c.A = rd(c.DE()); break;  // LDAX D
        case 0x22: wr16(fetch16(), c.HL()); break;  // SHLD a16
        case 0x2A: c.setHL(rd16(fetch16())); break;  // LHLD a16
        case 0x32: { const u16 a = fetch16(); wr(a, c.A); break; }  // STA a16
        case 0x3A: c.A = rd(fetch16()); break;  // LDA a16

        // Single registers:
        case 0x04: c.B = inr(c.B); break;  // INR r
        case 0x0C: c.C = inr(c.C); break;
        case 0x14: c.D = inr(c.D); break;
        case 0x1C: c.E = inr(c.E); break;
        case 0x24: c.H = inr(c.H); break;
        case 0x2C: c.L = inr(c.L); break;
        case 0x34: { const u16 a = c.HL(); wr(a, inr(rd(a))); break; }
        case 0x3C: c.A = inr(c.A); break;
        case 0x05: c.B = dcr(c.B); break;  // DCR r
        case 0x0D: c.C = dcr(c.C); break;
        case 0x15: c.D = dcr(c.D); break;
        case 0x1D: c.E = dcr(c.E); break;
        case 0x25: c.H = dcr(c.H); break;
        case 0x2D: c.L = dcr(c.L); break;
        case 0x35: { const u16 a = c.HL(); wr(a, dcr(rd(a))); break; }
        case 0x3D: c.A = dcr(c.A); break;
        case 0x06: c.B = fetch(); break;  // MVI r,d8
        case 0x0E: c.C = fetch(); break;
        case 0x16: c.D = fetch(); break;
        case 0x1E: c.E = fetch(); break;
        case 0x26: c.H = fetch(); break;
        case 0x2E: c.L = fetch(); break;
        case 0x36: { const u8 v = fetch(); wr(c.HL(), v); break; }
        case 0x3E: c.A = fetch(); break;

        // Rotates and flags:
        case 0x07: rlc(); break;
        case 0x0F: rrc(); break;
        case 0x17: ral(); break;
        case 0x1F: rar(); break;
        case 0x27: daa(); break;
        case 0x2F: c.A = static_cast<u8>(~c.A); break;  // CMA
        case 0x37: c.F |= FlagCY; break;  // STC
        case 0x3F: c.F ^= FlagCY; break;  // CMC

        // The 8085's own: the interrupt masks and the undocumented 16-bit
        // instructions.
        case 0x20:  // RIM: no interrupt is ever pending and there is no serial input
            c.A = static_cast<u8>((c.IM & 0x07) | (c.IE ? 0x08 : 0));
            break;
        case 0x30:  // SIM: only the mask-set-enable bit matters here
            if (c.A & 0x08) c.IM = c.A & 0x07;
            break;

        case 0x08: {  // DSUB: HL -= BC
            const int r = c.HL() - c.BC();
            c.setHL(static_cast<u16>(r));
            c.F = static_cast<u8>((c.F & ~(FlagZ | FlagCY)) | ((r & 0xFFFF) == 0 ? FlagZ : 0) | (r < 0 ? FlagCY : 0));
            break;
        }
        case 0x10: {  // ARHL: arithmetic shift right of HL
            const u8 cy = c.L & 1;
            const u16 hl = c.HL();
            c.setHL(static_cast<u16>((hl >> 1) | (hl & 0x8000)));
            setCY(cy);
            break;
        }
        case 0x18: {  // RDEL: DE rotated left through CY
            const u8 cy = c.D >> 7;
            c.setDE(static_cast<u16>(c.DE() << 1 | (c.F & FlagCY)));
            setCY(cy);
            break;
        }
        case 0x28: c.setDE(static_cast<u16>(c.HL() + fetch())); break;  // LDHI d8
        case 0x38: c.setDE(static_cast<u16>(c.SP + fetch())); break;    // LDSI d8
        case 0xD9: wr16(c.DE(), c.HL()); break;  // SHLX
        case 0xED: c.setHL(rd16(c.DE())); break;  // LHLX

        // 0xC0-0xFF. Jumps, calls, restarts and returns:
        case 0xC3: c.PC = fetch16(); break;  // JMP
        case 0xC2: return jump(!(c.F & FlagZ));   // JNZ
        case 0xCA: return jump(c.F & FlagZ);      // JZ
        case 0xD2: return jump(!(c.F & FlagCY));  // JNC
        case 0xDA: return jump(c.F & FlagCY);     // JC
        case 0xE2: return jump(!(c.F & FlagP));   // JPO
        case 0xEA: return jump(c.F & FlagP);      // JPE
        case 0xF2: return jump(!(c.F & FlagS));   // JP
        case 0xFA: return jump(c.F & FlagS);      // JM
        case 0xDD: return jump(!(c.F & FlagK));   // JNK
        case 0xFD: return jump(c.F & FlagK);      // JK
        case 0xE9: c.PC = c.HL(); break;  // PCHL

        case 0xCD: call(true); break;  // CALL: its 18 cycles are all in the table
        case 0xC4: return call(!(c.F & FlagZ));   // CNZ
        case 0xCC: return call(c.F & FlagZ);      // CZ
        case 0xD4: return call(!(c.F & FlagCY));  // CNC
        case 0xDC: return call(c.F & FlagCY);     // CC
        case 0xE4: return call(!(c.F & FlagP));   // CPO
        case 0xEC: return call(c.F & FlagP);      // CPE
        case 0xF4: return call(!(c.F & FlagS));   // CP
        case 0xFC: return call(c.F & FlagS);      // CM
        case 0xC7: case 0xCF: case 0xD7: case 0xDF:  // RST n
        case 0xE7: case 0xEF: case 0xF7: case 0xFF:
            push(c.PC);
            c.PC = op & 0x38;
            break;
        case 0xCB: break;  // RSTV: the overflow trap is not wired, so it restarts nothing

        case 0xC9: c.PC = pop(); break;  // RET
        case 0xC0: case 0xC8: case 0xD0: case 0xD8:  // Rcc
        case 0xE0: case 0xE8: case 0xF0: case 0xF8:
            return ret(cond(c.F, (op >> 3) & 7));

        // The stack and the exchanges:
        case 0xC1: c.setBC(pop()); break;  // POP rp
        case 0xD1: c.setDE(pop()); break;
        case 0xE1: c.setHL(pop()); break;
        case 0xF1: {  // POP PSW: all eight bits of F, bit 3 included
            const u16 v = pop();
            c.F = static_cast<u8>(v);
            c.A = static_cast<u8>(v >> 8);
            break;
        }
        case 0xC5: push(c.BC()); break;  // PUSH rp
        case 0xD5: push(c.DE()); break;
        case 0xE5: push(c.HL()); break;
        case 0xF5: {  // PUSH PSW; the 8080 stores bit 1 set and bits 3 and 5 clear
            const u8 f = c.I8080 ? static_cast<u8>((c.F & 0xD5) | 0x02) : c.F;
            push(static_cast<u16>(c.A << 8 | f));
            break;
        }
        case 0xE3: {  // XTHL
            const u16 v = rd16(c.SP);
            wr16(c.SP, c.HL());
            c.setHL(v);
            break;
        }
        case 0xF9: c.SP = c.HL(); break;  // SPHL
        case 0xEB: {  // XCHG
            const u16 de = c.DE();
            c.setDE(c.HL());
            c.setHL(de);
            break;
        }

        // Immediate operands, I/O and the interrupt enable:
        case 0xC6: case 0xCE: case 0xD6: case 0xDE:  // ADI ACI SUI SBI
        case 0xE6: case 0xEE: case 0xF6: case 0xFE:  // ANI XRI ORI CPI
            alu((op >> 3) & 7, fetch());
            break;
        case 0xD3: { const u8 p = fetch(); bus.Out(p, c.A); break; }  // OUT d8
        case 0xDB: c.A = bus.In(fetch()); break;  // IN d8
        case 0xF3: c.IE = false; break;  // DI
        case 0xFB: c.IE = true; break;   // EI
        default: break;  // the MOV and ALU blocks never come here
        }
        return 0;
    }
};

}  // namespace detail

template <class BusT>
int CPU::StepOn(BusT& bus) {
    if (Halted) {
        Cycles += 4;
        return 4;
    }
    detail::exec<BusT> x{*this, bus};
    const std::uint8_t op = x.fetch();
    int n = detail::cycleTable[op];
    if ((op & 0xC0) == 0x40) {
        if (op == 0x76) {
            Halted = true;  // HLT
        } else {
            x.setReg((op >> 3) & 7, x.reg(op & 7));  // MOV
        }
    } else if ((op & 0xC0) == 0x80) {
        x.alu((op >> 3) & 7, x.reg(op & 7));  // ADD ADC SUB SBB ANA XRA ORA CMP
    } else {
        n += x.misc(op);
    }
    // Added only now: during the instruction's bus accesses Cycles still
    // holds the count at its start, which the board time-stamps writes with.
    Cycles += static_cast<std::uint64_t>(n);
    return n;
}

}  // namespace i8085
