#pragma once
// Test helpers: a temporary folder, and ZIP archives written from (name,
// bytes) pairs so that the tests never need a real ROM set.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/rawzip.h"

namespace testzip {

// Encrypt: deflated and marked as encrypted, which a reader must refuse.
enum class Method : std::uint8_t { Deflate, Store, Encrypt };

struct Entry {
    std::string Name;
    std::vector<std::uint8_t> Data;
    Method How = Method::Deflate;
};

// Bytes that differ from position to position and from seed to seed; a
// prefix of a longer run equals the shorter run with the same seed.
inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + seed * 31u);
    return v;
}

// Writes an archive at path; returns false with the reason in *why when the
// file cannot be written.
inline bool Write(const std::filesystem::path& path, const std::vector<Entry>& entries, std::string* why) {
    std::vector<rawzip::Entry> raw;
    for (const Entry& e : entries) {
        rawzip::Entry r;
        r.Name = e.Name;
        r.Data = e.Data;
        r.Method = e.How == Method::Store ? rawzip::Stored : rawzip::Deflated;
        r.Encrypted = e.How == Method::Encrypt;
        raw.push_back(std::move(r));
    }
    const std::vector<std::uint8_t> bytes = rawzip::Build(raw);
    if (!testfs::WriteBytes(path, bytes)) {
        *why = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        // Random names: ctest runs each test in its own process, possibly in parallel.
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            dir = base / ("quelbar-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
            if (std::filesystem::create_directories(dir)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return dir; }

private:
    std::filesystem::path dir;
};

}  // namespace testzip
