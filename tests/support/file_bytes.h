#pragma once
// The tests' one way to put a file in place and to look at what a program
// wrote: whole files as bytes, through the standard library rather than the
// files module, so that the module's own tests do not lean on what they test.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testfs {

// The whole file; empty when it is missing or cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The same as byte values.
inline std::vector<std::uint8_t> ReadByteValues(const std::filesystem::path& p) {
    const std::string s = ReadBytes(p);
    return {s.begin(), s.end()};
}

// Makes p hold exactly bytes (created or cut to nothing first); false when
// it could not be written whole.
inline bool WriteBytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return !f.fail();
}

inline bool WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    return WriteBytes(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace testfs
