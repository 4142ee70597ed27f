#pragma once
// The benchmarks' busy program: an endless main loop that copies a 32-byte
// block, looks a value up in a table for each of 16 objects and moves them,
// adds a BCD score, and calls a subroutine that tests and branches; no port
// and no wait. Its data lies in the four pages from page d (d00: the block,
// d+1 00: its copy, d+2 00: the objects, d+3 00: the speed table, d+4 00:
// the score), its stack below page s.
#include <array>
#include <cstdint>

namespace bench {

constexpr std::array<std::uint8_t, 77> BusyProgram(std::uint8_t d, std::uint8_t s) {
    const auto p = [d](int n) { return static_cast<std::uint8_t>(d + n); };
    return {
        0x31, 0x00, s,     // 0000        LXI SP,s00
        0x21, 0x00, p(0),  // 0003 main:  LXI H,d00       ; copy 32 bytes d00 -> d+1 00
        0x11, 0x00, p(1),  // 0006        LXI D,d+1 00
        0x0E, 0x20,        // 0009        MVI C,32
        0x7E,              // 000B copy:  MOV A,M
        0x12,              // 000C        STAX D
        0x23,              // 000D        INX H
        0x13,              // 000E        INX D
        0x0D,              // 000F        DCR C
        0xC2, 0x0B, 0x00,  // 0010        JNZ copy
        0x21, 0x00, p(2),  // 0013        LXI H,d+2 00    ; 16 objects of 2 bytes: x, kind
        0x06, 0x10,        // 0016        MVI B,16
        0x5E,              // 0018 obj:   MOV E,M         ; x
        0x23,              // 0019        INX H
        0x7E,              // 001A        MOV A,M         ; kind
        0xE6, 0x07,        // 001B        ANI 7
        0xE5,              // 001D        PUSH H
        0x21, 0x00, p(3),  // 001E        LXI H,d+3 00    ; speed table
        0x85,              // 0021        ADD L
        0x6F,              // 0022        MOV L,A
        0x7E,              // 0023        MOV A,M         ; speed
        0x83,              // 0024        ADD E
        0xFE, 0xF0,        // 0025        CPI F0
        0xDA, 0x2C, 0x00,  // 0027        JC inside
        0xD6, 0xE0,        // 002A        SUI E0          ; wrap round
        0xE1,              // 002C inside: POP H
        0x2B,              // 002D        DCX H
        0x77,              // 002E        MOV M,A
        0x23,              // 002F        INX H
        0x23,              // 0030        INX H
        0x05,              // 0031        DCR B
        0xC2, 0x18, 0x00,  // 0032        JNZ obj
        0x3A, 0x00, p(4),  // 0035        LDA d+4 00      ; score += 25 (BCD)
        0xC6, 0x25,        // 0038        ADI 25
        0x27,              // 003A        DAA
        0x32, 0x00, p(4),  // 003B        STA d+4 00
        0xCD, 0x45, 0x00,  // 003E        CALL check
        0xC3, 0x03, 0x00,  // 0041        JMP main
        0x00,              // 0044
        0xE6, 0x10,        // 0045 check: ANI 10          ; count the score's even tens in d+4 01
        0xC0,              // 0047        RNZ
        0x21, 0x01, p(4),  // 0048        LXI H,d+4 01
        0x34,              // 004B        INR M
        0xC9,              // 004C        RET
    };
}

}  // namespace bench
