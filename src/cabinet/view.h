#pragma once
// The two ways the cabinet shows the game.
#include <cstdint>
#include <optional>
#include <string_view>

namespace cabinet {

// Landscape: the field turned on its side between side panels (the score
// rows in them, the QUELBAR+ statistics if on). Classic: the portrait
// monitor as the cabinet had it. The numbers are those settings.json keeps.
enum class View : std::uint8_t { Landscape = 0, Classic = 1 };

// The view's name in scripts, recordings and options: "landscape", "classic".
constexpr std::string_view ViewName(View v) { return v == View::Classic ? "classic" : "landscape"; }

// The view a name or a stored number stands for; none for anything else.
constexpr std::optional<View> ViewNamed(std::string_view name) {
    if (name == "landscape") return View::Landscape;
    if (name == "classic") return View::Classic;
    return std::nullopt;
}
constexpr std::optional<View> ViewNumbered(std::int64_t n) {
    if (n == 0) return View::Landscape;
    if (n == 1) return View::Classic;
    return std::nullopt;
}

// The other view, as the view key switches.
constexpr View Other(View v) { return v == View::Classic ? View::Landscape : View::Classic; }

}  // namespace cabinet
