// The places as Windows tells them: wide calls throughout where a folder's
// name may lie outside the ANSI code page.
#include <cstdlib>
#include <string>

#include "files/winapi.h"
#include "places/places.h"
#include "places/system.h"

namespace places {

namespace fs = std::filesystem;

Platform HostPlatform() { return Platform::Windows; }

fs::path exeDir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // truncated: try again with more room
    }
    return fs::path(buf).parent_path();
}

fs::path homeDir() {
    const char* home = std::getenv("USERPROFILE");
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home);
}

fs::path configBase() {
    // Wide, so that a user name outside the code page survives. _wgetenv,
    // not _wdupenv_s: the C runtime every Windows has (msvcrt, which
    // MinGW-w64 links by default) lacks the latter.
    const wchar_t* v = _wgetenv(L"AppData");
    return v == nullptr ? fs::path() : fs::path(v);
}

}  // namespace places
