// Arbitrary text as settings.json. Whatever the file holds, the settings
// read from it are ones the cabinet can use, and a file taken as intact
// loses nothing the program knows when the next save writes over it: every
// member it has is read as it stands, and the settings come back whole
// from what the save writes. A file that is not so must count as damaged,
// so that it is kept aside instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "cabinet/settings.h"
#include "files/json.h"
#include "tempfile.h"

namespace {

const fuzzio::ScratchFile in, again;

[[noreturn]] void fail(const char* what, const cabinet::Settings& s) {
    std::fprintf(stderr, "fuzz_settings: %s\nread as:\n%s\n", what, cabinet::EncodeSettings(s).c_str());
    std::abort();
}

// The member's value in the file equals what was read from it.
bool sameInt(const nlohmann::ordered_json& obj, const char* key, std::int64_t got) {
    const nlohmann::ordered_json* v = files::FindMember(obj, key);
    if (v == nullptr) return true;
    const auto n = files::AsInt64(*v);
    return n && *n == got;
}
bool sameBool(const nlohmann::ordered_json& obj, const char* key, bool got) {
    const nlohmann::ordered_json* v = files::FindMember(obj, key);
    return v == nullptr || (v->is_boolean() && v->get<bool>() == got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    in.Write(data, size);
    const cabinet::SettingsLoad r = cabinet::ReadSettings(in.Path());
    const cabinet::Settings& s = r.Value;

    if (s.View != cabinet::View::Landscape && s.View != cabinet::View::Classic) fail("View out of range", s);
    if (s.Volume < 0 || s.Volume > 100) fail("Volume out of range", s);
    if (s.RunAhead < 0 || s.RunAhead > cabinet::MaxRunAhead) fail("RunAhead out of range", s);
    if (s.DSW0 && (*s.DSW0 < 0 || *s.DSW0 > 0xFF)) fail("DSW0 out of range", s);
    if (r.Loaded.Status == files::LoadStatus::Missing) fail("a file that is there read as missing", s);

    if (r.Loaded.Status == files::LoadStatus::Read) {
        const auto obj = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
        if (!obj.is_object()) fail("not an object, yet read as intact", s);
        const nlohmann::ordered_json* dsw = files::FindMember(obj, "DSW0");
        const bool dswSame = dsw == nullptr ? !s.DSW0 : dsw->is_null() ? !s.DSW0 : s.DSW0 && sameInt(obj, "DSW0", *s.DSW0);
        if (!sameInt(obj, "View", static_cast<std::int64_t>(s.View)) || !sameBool(obj, "Plus", s.Plus) || !dswSame ||
            !sameInt(obj, "Volume", s.Volume) || !sameBool(obj, "Mute", s.Mute) ||
            !sameInt(obj, "RunAhead", s.RunAhead))
            fail("a member was changed on reading, yet the file counts as intact", s);
    }

    const std::string text = cabinet::EncodeSettings(s);
    again.Write(text.data(), text.size());
    const cabinet::SettingsLoad back = cabinet::ReadSettings(again.Path());
    if (!(back.Value == s) || back.Loaded.Status != files::LoadStatus::Read) fail("does not round-trip", s);
    return 0;
}
