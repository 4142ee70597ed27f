// The places as a POSIX system (and the browser's, which has no
// executable's folder and is handed its configuration folder) tells them.
#include <cstdlib>
#include <system_error>

#include "places/places.h"
#include "places/system.h"

namespace places {

namespace fs = std::filesystem;

namespace {

// The environment variable's value, empty when unset.
fs::path env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? fs::path() : fs::path(v);
}

}  // namespace

Platform HostPlatform() { return Platform::Other; }

fs::path exeDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

fs::path homeDir() { return env("HOME"); }

fs::path configBase() {
#if defined(__APPLE__)
    if (const fs::path home = env("HOME"); !home.empty()) return home / "Library" / "Application Support";
    return {};
#else
    // A relative XDG_CONFIG_HOME is invalid and falls back to the default.
    if (const fs::path xdg = env("XDG_CONFIG_HOME"); xdg.is_absolute()) return xdg;
    if (const fs::path home = env("HOME"); !home.empty()) return home / ".config";
    return {};
#endif
}

}  // namespace places
