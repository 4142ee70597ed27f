#pragma once
// The browser's keys by position (KeyboardEvent.code, the same names on every
// layout) to the cabinet's keys (USB usage codes), so that the controls table
// applies as it is. No browser here: the native tests check the table.
#include <optional>
#include <span>
#include <string_view>

#include "app/keytable.h"
#include "cabinet/platform.h"

namespace web {

// A key by its name as KeyboardEvent.code spells it.
using CodeKey = app::HostKey<std::string_view>;
// The whole keyboard: each code and each key once.
extern const std::span<const CodeKey> CodeKeys;
// The key at that position, if it is one.
[[nodiscard]] std::optional<cabinet::Key> KeyForCode(std::string_view code);

}  // namespace web
