#include "cabinet/settings.h"

#include <cstdlib>

#include "files/json.h"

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

SettingsLoad ReadSettings(const fs::path& path, files::FileSystem& files) {
    SettingsLoad r;
    Settings& s = r.Value;
    if (path.empty()) return r;
    const files::JSONFile f = files::ReadJSONObject(path, files);
    r.Loaded = f.Loaded;
    // A member that is there but cannot be taken would be lost by the next
    // save: the file counts as damaged, so that it is kept aside first. A
    // value of the right type outside its range (a view this version does
    // not have, a volume above 100) is as foreign as one of the wrong type.
    auto wrong = [&r] { r.Loaded.Status = files::LoadStatus::WrongType; };
    auto outside = [&r] {
        if (r.Loaded.Status == files::LoadStatus::Read) r.Loaded.Status = files::LoadStatus::OutOfRange;
    };
    // An integer member within [lo, hi] into to; else to keeps its default.
    auto integer = [&](std::string_view key, std::int64_t lo, std::int64_t hi, auto& to) {
        const auto* v = files::FindMember(f.Obj, key);
        if (v == nullptr) return;
        if (const auto n = files::AsInt64(*v)) {
            if (*n >= lo && *n <= hi) {
                to = *n;
            } else {
                outside();
            }
        } else {
            wrong();
        }
    };
    auto truth = [&](std::string_view key, bool& to) {
        const auto* v = files::FindMember(f.Obj, key);
        if (v == nullptr) return;
        if (v->is_boolean()) {
            to = v->get<bool>();
        } else {
            wrong();
        }
    };
    std::int64_t view = static_cast<std::int64_t>(s.View);
    integer("View", 0, 1, view);
    s.View = *ViewNumbered(view);
    truth("Plus", s.Plus);
    if (const auto* v = files::FindMember(f.Obj, "DSW0"); v != nullptr && v->is_null()) {
        s.DSW0.reset();
    } else {
        integer("DSW0", 0, 0xFF, s.DSW0);
    }
    integer("Volume", 0, 100, s.Volume);
    truth("Mute", s.Mute);
    integer("RunAhead", 0, MaxRunAhead, s.RunAhead);
    if (const auto* v = files::FindMember(f.Obj, "Scale"); v != nullptr) {
        if (!v->is_string()) {
            wrong();
        } else if (const auto named = video::ScalingNamed(v->get<std::string>())) {
            s.Look.Scale = *named;
        } else {
            outside();  // a scaling this version does not have
        }
    }
    truth("CRT", s.Look.CRT);
    return r;
}

Settings LoadSettings(const fs::path& path) { return ReadSettings(path).Value; }

std::string EncodeSettings(const Settings& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["View"] = static_cast<std::int64_t>(s.View);
    j["Plus"] = s.Plus;
    if (s.DSW0) {
        j["DSW0"] = *s.DSW0;
    } else {
        j["DSW0"] = nullptr;
    }
    j["Volume"] = s.Volume;
    j["Mute"] = s.Mute;
    j["RunAhead"] = s.RunAhead;
    j["Scale"] = std::string(video::NameOf(s.Look.Scale));
    j["CRT"] = s.Look.CRT;
    return j.dump(1);
}

files::FileResult SaveSettings(const fs::path& path, const Settings& s, files::FileSystem& files) {
    files::StartFile intact;
    return SaveSettings(path, s, intact, files);
}

files::FileResult SaveSettings(const fs::path& path, const Settings& s, files::StartFile& start,
                               files::FileSystem& files) {
    if (path.empty()) return {files::FileError::NoPath, 0};
    if (auto r = files::CreateDirs(path.parent_path()); !r.Ok()) return r;
    if (auto r = start.BeforeSave(path, files); !r.Ok()) return r;
    return files::WriteFileAtomic(path, EncodeSettings(s), files);
}

files::FileResult SaveStats(const fs::path& path, stats::Tracker& t, files::FileSystem& files) {
    if (path.empty()) return {files::FileError::NoPath, 0};
    if (!t.Dirty) return {};
    if (auto r = files::CreateDirs(path.parent_path()); !r.Ok()) return r;
    return t.Save(path, files);
}

}  // namespace cabinet
