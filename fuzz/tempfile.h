#pragma once
// The loaders under test take paths, so each input is written to a file
// first. The file has no name in any folder (created unnamed, or unlinked
// at once) and is reached through /proc/self/fd, so nothing is left behind
// however the fuzzer ends, by a finding, a timeout or a kill. Linux only,
// as the fuzz targets are.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzio {

class ScratchFile {
public:
    ScratchFile() {
        std::error_code ec;
        // Memory-backed where there is one: inputs are written thousands of
        // times a second.
        std::filesystem::path dir = "/dev/shm";
        if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path(ec);
        fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without unnamed files: make one and unlink it.
            std::string name = (dir / "quelbar-fuzz-XXXXXX").string();
            fd = ::mkstemp(name.data());
            if (fd >= 0) ::unlink(name.c_str());
        }
        if (fd < 0) {
            std::fprintf(stderr, "cannot create a scratch file under %s\n", dir.c_str());
            std::abort();
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~ScratchFile() { ::close(fd); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path; }

    // Replaces the file's contents; aborts when that fails, since a harness
    // that silently tests nothing is worse than one that stops.
    void Write(const void* data, std::size_t size) const {
        const auto* p = static_cast<const char*>(data);
        bool ok = ::ftruncate(fd, 0) == 0;
        for (std::size_t done = 0; ok && done < size;) {
            const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(done));
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        if (!ok) {
            std::fprintf(stderr, "cannot write the scratch file %s\n", path.c_str());
            std::abort();
        }
    }

private:
    int fd = -1;
    std::string path;
};

}  // namespace fuzzio
