// Character counting of UTF-8 text, which the writers' column widths rest on.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace veltara;

TEST(Utf8Length, CountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t chars;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"abcdefgh", 8},                           // exactly one word of eight bytes
        {"abcdefghi", 9},
        {"Ёжик", 4},                               // two bytes each
        {"Иванов Иван Иванович", 20},              // across several words, a blank in between
        {"\xE2\x82\xAC" "5 \xF0\x9F\x98\x80", 4},  // three- and four-byte characters
        {std::string(17, 'x') + "ё", 18},
        {"\xC0\xC0\x80\x80", 2},                   // stray continuation bytes do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::utf8_length(c.text), c.chars);
        std::size_t slow = 0;
        for (unsigned char ch : c.text) slow += (ch & 0xC0) != 0x80;
        EXPECT_EQ(text::utf8_length(c.text), slow);
    }
}

TEST(SameBytes, EveryLengthAndPlaceOfADifference) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'x');
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(text::same_bytes(a, std::string(a))) << n;
        EXPECT_FALSE(text::same_bytes(a, a + "y")) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = '#';
            EXPECT_FALSE(text::same_bytes(a, b)) << n << " at " << i;
        }
    }
    EXPECT_TRUE(text::same_bytes("Нет статуса", "Нет статуса"));
    EXPECT_FALSE(text::same_bytes("Нет статуса", "Нет статусы"));
}
