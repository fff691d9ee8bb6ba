#include "support/ShownText.h"

#include <gtest/gtest.h>

#include <string>

using namespace sorv;

namespace {

std::string bytes(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

} // namespace

TEST(ShownText, ControlsAndDirectionOverridesBecomeVisibleAndTheRestStays) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        // A newline and the escape sequence that turns a terminal red.
        {"a\nb\x1b[31mc", "a\u240Ab\u241B[31mc"},
        // Right-to-left override: drawn raw, "gnp.exe" would read "exe.png".
        {"\u202Egnp.exe", "\uFFFDgnp.exe"},
        // The ends of each range, and just outside them.
        {std::string("a\0b", 3), "a\u2400b"},
        {"\x1f", "\u241F"},
        {" ", " "},
        {"~\x7f", "~\u2421"},
        {"\u0080\u009f", "\uFFFD\uFFFD"},
        {"\u00a0\u00ff", "\u00a0\u00ff"},
        {"\u2029\u202a\u202e\u202f", "\u2029\uFFFD\uFFFD\u202f"},
        {"\u2065\u2066\u2069\u206a", "\u2065\uFFFD\uFFFD\u206a"},
        // Control pictures already in a name are left as they are.
        {"\u240A", "\u240A"},
        // Plain names and ordinary letters of any script, outside the Basic Multilingual Plane too.
        {"firefox-esr", "firefox-esr"},
        {"Éditeur d’images", "Éditeur d’images"},
        {"Текстовый редактор", "Текстовый редактор"},
        {"محرر النصوص", "محرر النصوص"},
        {"𝔐ath 😀", "𝔐ath 😀"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText::safe(c.name), c.shown) << c.name;
    }
}

TEST(ShownText, MalformedUTF8EndsAsReplacementCharactersNotDroppedBytes) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        // A stray continuation byte and a lead byte cut short.
        {"a" + bytes({0x80}) + "b", "a\uFFFDb"},
        {"ab" + bytes({0xE2, 0x82}), "ab\uFFFD\uFFFD"},
        // A line feed after a cut sequence is not swallowed by it.
        {bytes({0xC2}) + "\n", "\uFFFD\u240A"},
        // Bytes that never begin a sequence.
        {bytes({0xFF, 0xFE}), "\uFFFD\uFFFD"},
        // An overlong line feed must not come back as a line feed.
        {bytes({0xC0, 0x8A}) + "x", "\uFFFD\uFFFDx"},
        // An encoded surrogate half.
        {bytes({0xED, 0xA0, 0x80}), "\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::string shown = shownText::safe(c.name);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(shownText::safe(shown), shown) << "safe text is left as it is";
    }
}
