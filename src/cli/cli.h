#pragma once
// What every program answers the same way: --help prints the usage on
// standard output, --version the program's name and version, both ending
// with status 0; a bad command line prints a one-line reason and the usage on
// standard error and ends with status 2, so that a script can tell "wrong
// call" from "the work failed" (status 1).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "quelbar_version.h"

namespace cli {

inline constexpr int BadUsage = 2;

inline void put(std::string_view text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }

// Prints the usage on standard output; returns 0.
inline int Help(std::string_view usage) {
    put(usage, stdout);
    return 0;
}

// Prints "program 1.0.0"; returns 0.
inline int Version(std::string_view program) {
    put(std::string(program) + " " + QUELBAR_VERSION + "\n", stdout);
    return 0;
}

// Prints "program: why" and the usage on standard error; returns BadUsage.
inline int Fail(std::string_view program, std::string_view why, std::string_view usage) {
    put(std::string(program) + ": " + std::string(why) + "\n", stderr);
    put(usage, stderr);
    return BadUsage;
}

inline int Unknown(std::string_view program, std::string_view arg, std::string_view usage) {
    return Fail(program, "unknown option '" + std::string(arg) + "'", usage);
}

// The exit status when arg is --help or --version (after printing the
// answer); nullopt for any other argument.
inline std::optional<int> Standard(std::string_view program, std::string_view arg, std::string_view usage) {
    if (arg == "--help" || arg == "-h") return Help(usage);
    if (arg == "--version") return Version(program);
    return std::nullopt;
}

// An argument that is an option rather than a file: it begins with "-" (a
// lone "-" too, since no program reads its standard input).
inline bool IsOption(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

}  // namespace cli
