#pragma once
// A small two-pass assembler for the 8085: every mnemonic of the processor,
// its undocumented instructions included, labels, equ, org, db/dw/ds,
// include and simple expressions. It builds the board's own demo program and
// the tests' programs, so it runs in-process as well as from the command line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace asm85 {

struct Options {
    std::int64_t Base = -1;    // first address of the output; -1: the lowest org
    std::int64_t Size = -1;    // fixed output size in bytes; -1: up to the last byte assembled
    std::uint8_t Fill = 0xFF;  // value of the bytes nothing was assembled into
    bool Listing = false;      // fill Result::Listing
};

// Reads a whole source file; returns false when it cannot be read.
using Reader = std::function<bool(const std::string& path, std::string& text)>;

// The largest source file read: far beyond any program for a 64 KB address
// space, and small enough to hold in memory.
inline constexpr std::size_t MaxSourceBytes = std::size_t{16} << 20;

// Reads a file from the file system (at most MaxSourceBytes).
[[nodiscard]] bool ReadFile(const std::string& path, std::string& text);

struct Result {
    std::vector<std::string> Errors;            // "file.asm:12: message", in source order
    std::vector<std::uint8_t> Binary;           // empty when there are errors
    std::int64_t Origin = 0;                    // processor address of Binary[0]
    std::string Listing;                        // when asked for and there are no errors
    std::map<std::string, std::int64_t> Symbols;  // labels and equ names, upper case

    bool Ok() const { return Errors.empty(); }
};

// Assembles the file at path (and the files it includes, read through read).
[[nodiscard]] Result Assemble(const std::string& path, const Options& opt = {},
                              const Reader& read = ReadFile);

// Assembles source text held in memory; name is used in error messages and as
// the base of relative include paths.
[[nodiscard]] Result AssembleText(const std::string& name, const std::string& text,
                                  const Options& opt = {}, const Reader& read = ReadFile);

}  // namespace asm85
