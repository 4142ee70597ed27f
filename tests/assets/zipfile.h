#pragma once
// Test helpers: a temporary folder, and ZIP archives written from (name,
// bytes) pairs so that the tests never need a real ROM set.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace testzip {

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

// Writes an archive at path; returns false (with a gtest-friendly reason in
// *why) when the archive library refuses.
inline bool Write(const std::filesystem::path& path, const std::vector<Entry>& entries, std::string* why) {
    int code = 0;
    zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (z == nullptr) {
        *why = "zip_open " + std::to_string(code);
        return false;
    }
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.Data.data(), e.Data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            *why = "add " + e.Name + ": " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        if (e.How == Method::Store && zip_set_file_compression(z, i, ZIP_CM_STORE, 0) != 0) {
            *why = "store " + e.Name + ": " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        if (e.How == Method::Encrypt && zip_file_set_encryption(z, i, ZIP_EM_AES_256, "secret") != 0) {
            *why = "encrypt " + e.Name + ": " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
    }
    if (zip_close(z) != 0) {
        *why = std::string("close: ") + zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
