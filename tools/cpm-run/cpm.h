#pragma once
// A minimal CP/M environment for running processor test programs: a flat
// 64 KB memory, the program at 0x100 and the two console calls of BDOS.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "i8085/i8085.h"

namespace cpm {

inline constexpr std::uint16_t LoadAddress = 0x0100;
// Top of the program area: the word at 6 points here, and programs that size
// their stack from it keep clear of it.
inline constexpr std::uint16_t BDOSTop = 0xFE00;
inline constexpr std::size_t MaxProgram = BDOSTop - LoadAddress;

enum class Stop {
    Exited,      // the program jumped to 0 (warm boot)
    Halted,      // HLT: nothing could ever wake the processor again
    CycleLimit,  // the cycle budget ran out first
    TooLarge,    // the program does not fit below BDOSTop
};

struct [[nodiscard]] RunResult {
    Stop Reason = Stop::Exited;
    std::string Output;              // everything the program printed
    std::uint64_t Cycles = 0;        // processor cycles run
    std::uint64_t Instructions = 0;  // instructions run, BDOS calls not counted
    std::uint16_t PC = 0;            // where the run stopped
};

struct Options {
    bool I8080 = false;                // 8080 behaviour of the processor's two 8080/8085 differences
    std::uint64_t MaxCycles = 0;       // 0: no limit
    std::function<void(char)> Echo{};  // when set, called with every printed character as it comes
};

// Loads program at 0x100 and runs it until it jumps to 0, halts or runs out of cycles.
RunResult Run(std::span<const std::uint8_t> program, const Options& opt = {});

enum class LoadError { None, Unreadable, TooLarge };

struct [[nodiscard]] ProgramLoad {
    LoadError Error = LoadError::None;
    std::vector<std::uint8_t> Program;
    std::string Message;  // what went wrong, for the user
};

// Reads a .COM file whole.
ProgramLoad ReadProgram(const std::string& path);

}  // namespace cpm
