#pragma once
// A tiny ROM set for cabinet tests: a program that fills the background map
// with a solid tile, then forever copies the input byte into video RAM
// (page 0, offset 0x400) and into both sound registers.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/zipfile.h"

namespace testrom {

inline constexpr std::uint16_t MirrorOffset = 0x400;

inline std::vector<std::uint8_t> program() {
    return {
        0x31, 0xF0, 0x4F,  // 0000 LXI SP,4FF0h
        0x21, 0x00, 0x48,  // 0003 LXI H,4800h     background map
        0x36, 0x01,        // 0006 MVI M,01h       solid tile 1
        0x23,              // 0008 INX H
        0x7C,              // 0009 MOV A,H
        0xFE, 0x4C,        // 000A CPI 4Ch
        0xC2, 0x06, 0x00,  // 000C JNZ 0006h
        0x3A, 0x00, 0x70,  // 000F LDA 7000h       the input byte
        0x32, 0x00, 0x44,  // 0012 STA 4400h
        0x32, 0x00, 0x60,  // 0015 STA 6000h       sound register A
        0x32, 0x00, 0x68,  // 0018 STA 6800h       sound register B
        0xC3, 0x0F, 0x00,  // 001B JMP 000Fh
    };
}

// The fourteen images: the program, tile 1 solid (pixel value 3) in both
// tile ROMs, and a PROM that shows pixel value 0 black and the others white.
inline std::vector<testzip::Entry> entries() {
    std::vector<std::uint8_t> main(16384, 0);
    const auto prog = program();
    std::copy(prog.begin(), prog.end(), main.begin());
    std::vector<std::uint8_t> tiles(4096, 0);
    for (int r = 0; r < 8; r++) {
        tiles[8 + r] = 0xFF;         // tile 1, plane 0
        tiles[2048 + 8 + r] = 0xFF;  // tile 1, plane 1
    }
    // Pixel value 0 black, values 1-3 white (PROM address bits 3-4 hold the pixel value).
    std::vector<std::uint8_t> prom(512, 0);
    for (std::size_t i = 0; i < prom.size(); i++) prom[i] = (i >> 3) & 3 ? 0xFF : 0x00;
    std::vector<testzip::Entry> out;
    for (std::size_t row = 0; row < assets::ROMFiles.size(); row++) {
        const auto& f = assets::ROMFiles[row];
        std::vector<std::uint8_t> data;
        switch (f.Dest) {
        case assets::Region::Main: data.assign(main.begin() + f.Offset, main.begin() + f.Offset + f.Size); break;
        case assets::Region::BG:
        case assets::Region::FG: data.assign(tiles.begin() + f.Offset, tiles.begin() + f.Offset + f.Size); break;
        case assets::Region::PROM: data.assign(prom.begin() + f.Offset, prom.begin() + f.Offset + f.Size); break;
        }
        testzip::Entry e;
        e.Name = std::string(f.Names[0]);
        e.Data = std::move(data);
        out.push_back(std::move(e));
    }
    return out;
}

// Writes the set as an archive at path; returns false with why set on failure.
inline bool write(const std::filesystem::path& path, std::string* why) { return testzip::Write(path, entries(), why); }

}  // namespace testrom
