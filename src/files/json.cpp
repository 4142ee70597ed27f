/*
 * Parses a small file into a JSON object with a load status, and offers lookups that answer a
 * missing or unfit value with null or nullopt.
 */
#include "files/json.h"

#include <limits>
#include <utility>

namespace files {

namespace {

// Folds A to Z only; other bytes, such as those of accented UTF-8 letters, must match exactly.
bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

JSONFile ReadJSONObject(const std::filesystem::path& path, FileSystem& files) {
    JSONFile f;
    const ReadResult file = ReadFileLimited(path, MaxFileBytes, files);
    f.Loaded = LoadStatusOf(file);
    if (f.Loaded.Status != LoadStatus::Read) return f;
    // With false, a syntax error gives a discarded value instead of an exception.
    auto j = nlohmann::ordered_json::parse(file.Text, nullptr, false);
    if (j.is_discarded()) {
        f.Loaded.Status = LoadStatus::NotJSON;
    } else if (!j.is_object()) {
        f.Loaded.Status = LoadStatus::NotObject;
    } else {
        f.Obj = std::move(j);
    }
    return f;
}

// The result points into obj, so it must not outlive it.
const nlohmann::ordered_json* FindMember(const nlohmann::ordered_json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    if (auto it = obj.find(key); it != obj.end()) return &*it;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (equalFold(it.key(), key)) return &*it;
    }
    return nullptr;
}

std::optional<std::int64_t> AsInt64(const nlohmann::ordered_json& v) {
    // Tested first because is_number_integer holds for unsigned values too: 9223372036854775808 is
    // refused here, while the get below would turn it negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace files
