// The page's keys: the browser's position names to the cabinet's keys.
#include "web/keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "cabinet/controls.h"

namespace {

using cabinet::Key;

TEST(WebKeys, TheControlsKeysComeFromTheirPositions) {
    struct Case {
        const char* Name;
        std::string_view Code;
        Key Want;
    };
    constexpr Case cases[] = {
        {"coin", "Digit5", Key::Num5},      {"start", "Digit1", Key::Num1},
        {"left", "ArrowLeft", Key::Left},   {"right", "ArrowRight", Key::Right},
        {"fire", "KeyZ", Key::Z},           {"fire by space", "Space", Key::Space},
        {"fire by control", "ControlLeft", Key::LCtrl},
        {"help", "F1", Key::F1},            {"Tab", "Tab", Key::Tab},
        {"Minus", "Minus", Key::Minus},     {"Equals, named Equal", "Equal", Key::Equals},
        {"rewind", "Backspace", Key::Backspace}, {"P", "KeyP", Key::P},
        {"Escape", "Escape", Key::Escape},  {"Backquote", "Backquote", Key::Backquote},
        {"Pause", "Pause", Key::Pause},     {"Alt", "AltLeft", Key::LAlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto k = web::KeyForCode(c.Code);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(*k, c.Want);
    }
}

TEST(WebKeys, UnknownNamesAreNoKey) {
    // The browser's name for a key it cannot place, a key's character
    // instead of its position, and names that differ only in case.
    for (const std::string_view code : {"", "Unidentified", "5", "z", "keyz", "ArrowLeft ", "Fn"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(web::KeyForCode(code).has_value());
    }
}

TEST(WebKeys, EveryPositionIsAKeyWithAScriptName) {
    // A key the page passes on must be one the recordings and the help
    // screen can name, or a recording made in the page could not be read.
    std::set<Key> seen;
    for (const web::CodeKey& m : web::CodeKeys) {
        SCOPED_TRACE(m.Code);
        EXPECT_FALSE(cabinet::NameOf(m.K).empty());
        EXPECT_TRUE(seen.insert(m.K).second);
    }
}

}  // namespace
