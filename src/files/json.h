#pragma once
// Tolerant decoding of the program's small JSON files: each known key is
// looked up by its exact name first and else without regard to letter case,
// and a member whose value has the wrong type is skipped on its own (the
// file then counts as damaged, so that the save does not lose it).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/files.h"

namespace files {

// A file read whole and parsed: Loaded is Missing, Read, or why the file is
// damaged; Obj is the object when Read, null otherwise. Never throws.
struct JSONFile {
    LoadResult Loaded;
    nlohmann::ordered_json Obj;
};

JSONFile ReadJSONObject(const std::filesystem::path& path, FileSystem& files);

// The member named key: the exact key when present, else the first key (in
// file order) that equals it ignoring letter case, else null.
const nlohmann::ordered_json* FindMember(const nlohmann::ordered_json& obj, std::string_view key);

// v as a signed 64-bit integer when it is a JSON integer that fits; a
// fraction, a too large number or any other type gives nothing.
std::optional<std::int64_t> AsInt64(const nlohmann::ordered_json& v);

}  // namespace files
