#pragma once
// Tolerant decoding of the cabinet's small JSON files: each known key is
// looked up by its exact name first and else without regard to letter case,
// and a member whose value has the wrong type is skipped on its own.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace stats {

// Parses text into a JSON object; empty when the text is not valid JSON or
// not an object. Never throws.
inline std::optional<nlohmann::ordered_json> ParseObject(std::string_view text) {
    auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

inline bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The member named key: the exact key when present, else the first key (in
// file order) that equals it ignoring letter case, else null.
inline const nlohmann::ordered_json* FindMember(const nlohmann::ordered_json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    if (auto it = obj.find(key); it != obj.end()) return &*it;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (equalFold(it.key(), key)) return &*it;
    }
    return nullptr;
}

// v as a signed 64-bit integer when it is a JSON integer that fits; a
// fraction, a too large number or any other type gives nothing.
inline std::optional<std::int64_t> AsInt64(const nlohmann::ordered_json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace stats
