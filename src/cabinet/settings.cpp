/*
 * Turns the settings file into a Settings record and back, and saves both it and the statistics.
 * Reading starts from the defaults and replaces each member whose value can be taken, so a refused
 * member keeps its default while the load status remembers the refusal. Encoding writes the names
 * and forms that the reader accepts. A save stops at the first step that fails and returns that
 * step's result.
 */
#include "cabinet/settings.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include "files/json.h"

namespace cabinet {

namespace fs = std::filesystem;

namespace {

// A control of that name in the file, when it takes bindings.
std::optional<Action> controlNamed(std::string_view name) {
    // A control whose keys are fixed is refused just like a name that does not exist.
    for (const Control& c : Controls)
        if (c.Name == name && KeysRebindable(c.Id)) return c.Id;
    return std::nullopt;
}

void tell(std::string& problems, const std::string& what) {
    if (!problems.empty()) problems += "; ";
    problems += what;
}

// The "Controls" member into r.Value.Controls, or what could not be taken
// into r.Problems.
void readControls(const nlohmann::ordered_json* v, SettingsLoad& r, const std::function<void()>& wrong,
                  const std::function<void()>& outside) {
    if (v == nullptr) return;
    if (!v->is_object()) {
        wrong();
        tell(r.Problems, "Controls is not an object: the default controls kept");
        return;
    }
    // An entry reaches binds only through Set at the end of its pass, so one that is refused
    // halfway leaves nothing half changed.
    Bindings& binds = r.Value.Controls;
    for (const auto& [name, entry] : v->items()) {
        const std::optional<Action> a = controlNamed(name);
        if (!a) {
            outside();
            tell(r.Problems, "no control '" + name + "' takes bindings");
            continue;
        }
        if (!entry.is_object()) {
            wrong();
            tell(r.Problems, name + ": not an object, its defaults kept");
            continue;
        }
        // A copy to work on: a list missing from the entry keeps what is there, so an entry with
        // only Pads changes no key.
        Binding b = binds.Of(*a);
        std::string bad;
        if (const auto* keys = files::FindMember(entry, "Keys"); keys != nullptr) {
            // The length is checked before the loop because b.Keys has a fixed size and n is not
            // checked again below.
            if (!keys->is_array() || keys->size() > b.Keys.size()) {
                bad = "Keys is not a list of up to 3 names";
            } else {
                // Emptied first, so that the names replace the default keys and do not add to
                // them; an empty list leaves the control without keys.
                b.Keys = {};
                std::size_t n = 0;
                for (const auto& k : *keys) {
                    const std::optional<Key> key = k.is_string() ? KeyNamed(k.get<std::string>()) : std::nullopt;
                    if (!key) {
                        bad = "unknown key " + k.dump();
                        break;
                    }
                    b.Keys[n++] = *key;
                }
            }
        }
        // Skipped when the keys were already refused, so that the first reason is the one told.
        if (const auto* pads = files::FindMember(entry, "Pads"); bad.empty() && pads != nullptr) {
            if (!pads->is_array() || !PadsRebindable(*a)) {
                bad = PadsRebindable(*a) ? "Pads is not a list of names" : "its buttons cannot change";
            } else {
                b.Pads = 0;
                for (const auto& p : *pads) {
                    const std::optional<Pad> pad = p.is_string() ? PadNamed(p.get<std::string>()) : std::nullopt;
                    if (!pad) {
                        bad = "unknown button " + p.dump();
                        break;
                    }
                    // One bit for each button: numbers 0 and 3 give 1 | 8 = 9, and a name listed
                    // twice changes nothing.
                    b.Pads |= std::uint32_t{1} << static_cast<unsigned>(*pad);
                }
            }
        }
        if (!bad.empty()) {
            outside();
            tell(r.Problems, name + ": " + bad + ", its defaults kept");
            continue;
        }
        binds.Set(*a, b);
    }
    // Checked after the whole loop, because two controls that trade keys clash while only one of
    // them has been read.
    if (const std::string clash = binds.Clashes(); !clash.empty()) {
        outside();
        tell(r.Problems, clash + ": the default controls kept");
        binds.Restore();
    }
}

}  // namespace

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
    // Only Read gives way here, so a WrongType already noted stays, whatever the order of the
    // members.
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
    // view is now the default's number or one from 0 to 1, since integer leaves it alone
    // otherwise; the dereference relies on that.
    s.View = *ViewNumbered(view);
    truth("Plus", s.Plus);
    // Null is a value of its own for this member, the one EncodeSettings writes for absent
    // switches; integer would count it as the wrong type.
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
            s.Style.Scale = *named;
        } else {
            outside();  // a scaling this version does not have
        }
    }
    truth("CRT", s.Style.CRT);
    readControls(files::FindMember(f.Obj, "Controls"), r, wrong, outside);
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
    j["Scale"] = std::string(video::NameOf(s.Style.Scale));
    j["CRT"] = s.Style.CRT;
    nlohmann::ordered_json controls = nlohmann::ordered_json::object();
    for (const Control& c : Controls) {
        if (!KeysRebindable(c.Id) || s.Controls.IsDefault(c.Id)) continue;
        const Binding& b = s.Controls.Of(c.Id);
        nlohmann::ordered_json keys = nlohmann::ordered_json::array(), pads = nlohmann::ordered_json::array();
        // Empty slots are passed over, so the names close up: keys in the first and third slot are
        // written as two names and read back into the first two.
        for (Key k : b.Keys)
            if (k != Key::None) keys.push_back(std::string(NameOf(k)));
        for (std::size_t p = 0; p < PadButtons; p++)
            if ((b.Pads >> p & 1) != 0) pads.push_back(std::string(PadNames[p].Name));
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["Keys"] = keys;
        // Written only where the buttons may change, since readControls refuses the whole entry,
        // keys included, when it finds Pads on another control.
        if (PadsRebindable(c.Id)) entry["Pads"] = pads;
        controls[std::string(c.Name)] = entry;
    }
    if (!controls.empty()) j["Controls"] = controls;
    return j.dump(1);
}

files::FileResult SaveSettings(const fs::path& path, const Settings& s, files::FileSystem& files) {
    files::StartFile intact;
    return SaveSettings(path, s, intact, files);
}

files::FileResult SaveSettings(const fs::path& path, const Settings& s, files::StartFile& start,
                               files::FileSystem& files, const files::Tell& tell) {
    if (path.empty()) return {files::FileError::NoPath, 0};
    if (auto r = files::CreateDirs(path.parent_path()); !r.Ok()) return r;
    // A damaged file has to be moved aside before the write below replaces it; when that fails,
    // nothing is written.
    if (auto r = start.BeforeSave(path, files, tell); !r.Ok()) return r;
    return files::WriteFileAtomic(path, EncodeSettings(s), files);
}

files::FileResult SaveStats(const fs::path& path, stats::Tracker& t, files::FileSystem& files) {
    // Comes before the Dirty test, so an empty path reports NoPath even with nothing to save.
    if (path.empty()) return {files::FileError::NoPath, 0};
    if (!t.Dirty) return {};
    if (auto r = files::CreateDirs(path.parent_path()); !r.Ok()) return r;
    return t.Save(path, files);
}

}  // namespace cabinet
