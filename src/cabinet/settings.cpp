#include "cabinet/settings.h"

#include <cstdlib>

#include "stats/json_member.h"

namespace cabinet {

namespace fs = std::filesystem;

namespace {

// The environment variable's value, empty when unset.
fs::path env(const char* name) {
#ifdef _WIN32
    // Wide, so that a user name outside the code page survives.
    std::wstring wname(name, name + std::char_traits<char>::length(name));
    // _wgetenv, not _wdupenv_s: the C runtime every Windows has (msvcrt,
    // which MinGW-w64 links by default) lacks the latter.
    const wchar_t* v = _wgetenv(wname.c_str());
    return v == nullptr ? fs::path() : fs::path(v);
#else
    const char* v = std::getenv(name);
    return v == nullptr ? fs::path() : fs::path(v);
#endif
}

}  // namespace

fs::path configDir() {
    fs::path base;
#if defined(_WIN32)
    base = env("AppData");
#elif defined(__APPLE__)
    if (const fs::path home = env("HOME"); !home.empty()) base = home / "Library" / "Application Support";
#else
    // A relative XDG_CONFIG_HOME is invalid and falls back to the default.
    if (const fs::path xdg = env("XDG_CONFIG_HOME"); xdg.is_absolute()) {
        base = xdg;
    } else if (const fs::path home = env("HOME"); !home.empty()) {
        base = home / ".config";
    }
#endif
    if (base.empty()) return {};
    return (base / "quelbar").lexically_normal();
}

fs::path configFile(const fs::path& dir, std::string_view name) {
    if (dir.empty()) return {};
    return (dir / fs::path(name)).lexically_normal();
}

Settings loadSettings(const fs::path& path) {
    Settings s;
    if (path.empty()) return s;
    const stats::ReadResult file = stats::ReadFileLimited(path);
    if (!file.Ok()) return s;
    if (const auto obj = stats::ParseObject(file.Text)) {
        if (const auto* v = stats::FindMember(*obj, "View")) {
            if (const auto n = stats::AsInt64(*v)) s.View = *n;
        }
        if (const auto* v = stats::FindMember(*obj, "Plus"); v != nullptr && v->is_boolean()) {
            s.Plus = v->get<bool>();
        }
        if (const auto* v = stats::FindMember(*obj, "DSW0")) {
            if (v->is_null()) {
                s.DSW0.reset();
            } else if (const auto n = stats::AsInt64(*v)) {
                s.DSW0 = *n;
            }
        }
    }
    if (s.View < 0 || s.View > 1) s.View = 0;
    return s;
}

std::string encodeSettings(const Settings& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["View"] = s.View;
    j["Plus"] = s.Plus;
    if (s.DSW0) {
        j["DSW0"] = *s.DSW0;
    } else {
        j["DSW0"] = nullptr;
    }
    return j.dump(1);
}

stats::FileResult saveSettings(const fs::path& path, const Settings& s) {
    if (path.empty()) return {stats::FileError::NoPath, 0};
    if (auto r = stats::CreateDirs(path.parent_path()); !r.Ok()) return r;
    return stats::WriteFileAtomic(path, encodeSettings(s));
}

stats::FileResult saveStats(const fs::path& path, stats::Tracker& t) {
    if (path.empty()) return {stats::FileError::NoPath, 0};
    if (!t.Dirty) return {};
    if (auto r = stats::CreateDirs(path.parent_path()); !r.Ok()) return r;
    return t.Save(path);
}

}  // namespace cabinet
