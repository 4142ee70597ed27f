// The decoder on the edges of each sequence length and on every kind of
// fault: what each byte string decodes to, character by character, and that
// decoding never reads past the text it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/utf8.h"

namespace {

constexpr char32_t bad = utf8::Bad;

struct decodeCase {
    const char* Name;
    std::string_view Text;
    std::vector<char32_t> Want;  // one code per character
};

const decodeCase decodeCases[] = {
    {"ASCII, the NUL byte too", std::string_view("a\0~", 3), {U'a', 0, U'~'}},
    {"the smallest and largest of two bytes", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
    {"the smallest and largest of three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
    {"the smallest and largest of four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
    {"a stray continuation byte", "a\x80z", {U'a', bad, U'z'}},
    {"an overlong slash: each byte bad", "\xC0\xAF", {bad, bad}},
    {"an overlong three-byte form", "\xE0\x9F\xBF", {bad, bad, bad}},
    {"an encoded surrogate", "\xED\xA0\x80", {bad, bad, bad}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
    {"lead bytes that start nothing", "\xF5\xFE\xFF", {bad, bad, bad}},
    {"a sequence cut short by the end", "x\xE6\x97", {U'x', bad, bad}},
    {"a sequence cut short by ASCII", "\xE6\x97z", {bad, bad, U'z'}},
};

TEST(UTF8, DecodesCharacterByCharacter) {
    for (const decodeCase& c : decodeCases) {
        SCOPED_TRACE(c.Name);
        std::vector<char32_t> got;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < c.Text.size();) {
            const utf8::CodePoint cp = utf8::Next(c.Text, i);
            ASSERT_GE(cp.Len, 1u);
            ASSERT_LE(i + cp.Len, c.Text.size());
            if (cp.Code == bad) {
                EXPECT_EQ(cp.Len, 1u);
            }
            got.push_back(cp.Code);
            bytes += cp.Len;
            i += cp.Len;
        }
        EXPECT_EQ(got, c.Want);
        EXPECT_EQ(bytes, c.Text.size());
        EXPECT_EQ(utf8::Count(c.Text), c.Want.size());
        EXPECT_EQ(utf8::Valid(c.Text), std::find(c.Want.begin(), c.Want.end(), bad) == c.Want.end());
    }
}

// The text ends where its view ends, whatever the bytes after it in memory:
// a lead byte at the end of a view over a longer string is cut short.
TEST(UTF8, NeverReadsPastTheView) {
    const std::string whole = "ab\xC3\xA9";
    const std::string_view cut = std::string_view(whole).substr(0, 3);
    EXPECT_EQ(utf8::Next(cut, 2).Code, bad);
    EXPECT_EQ(utf8::Next(cut, 2).Len, 1u);
    EXPECT_EQ(utf8::Next(whole, 2).Code, 0xE9u);
}

}  // namespace
