// Character counting of UTF-8 text, which the writers' column widths rest on.
#include "core/text.h"

#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <random>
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

// Well-formed UTF-8 as ICU reads it: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut short, at any place in the text.
TEST(Utf8Validity, AgreesWithIcuOnEveryKindOfSequence) {
    const auto icu_valid = [](const std::string& s) {
        for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
            UChar32 c = 0;
            U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
            if (c < 0) return false;
        }
        return true;
    };
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"Иванов Иван", true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},  // up to U+10FFFF
        {"\xEF\xBF\xBF", true},                                       // a noncharacter is still UTF-8
        {"\xC0\xAF", false},                                           // overlong "/"
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},                                      // overlong three bytes
        {"\xF0\x8F\xBF\xBF", false},                                  // overlong four bytes
        {"\xED\xA0\x80", false},                                      // a surrogate
        {"\xF4\x90\x80\x80", false},                                  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                                                // a lone continuation byte
        {"abcdefg\xD0", false},                                         // cut short at the end
        {"abcdefgh\xE2\x82", false},
        {"\xD0\x41", false},                                           // no continuation
        {std::string("a\0b", 3), true},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(icu_valid(text), valid);
        EXPECT_EQ(text::is_valid_utf8(text), valid);
    }
    // Random texts of fewer than `longest` pieces, mostly of the first five
    // (good ones), one time in `bad_every` of any of the ten.
    std::mt19937 rng(7);
    const auto agree_on_random = [&](const std::string (&pieces)[10], unsigned longest, unsigned bad_every) {
        for (int n = 0; n < 20000; ++n) {
            std::string s;
            const unsigned len = rng() % longest;
            for (unsigned k = 0; k < len; ++k) s += pieces[rng() % (rng() % bad_every == 0 ? 10 : 5)];
            ASSERT_EQ(text::is_valid_utf8(s), icu_valid(s)) << s;
        }
    };
    // Mostly ASCII and Cyrillic with a bad byte now and then.
    const std::string mixed[10] = {"a", "Ж", "€", "😀", "abcdefgh", "\x80", "\xC3", "\xED\xA0", "\xF4\x90", "\xFF"};
    agree_on_random(mixed, 12, 4);
    // Mostly Russian letters, whose runs are checked four at a time, with an
    // overlong form, a lone lead or tail byte, a blank or another two-byte
    // character now and then, at every place of such a run.
    const std::string russian[10] = {"Ж", "ё", "Я", "п", "Ё", "\xC1\x81", "\xD0", "\x80", " ", "\xDF\xBF"};
    agree_on_random(russian, 20, 8);
}
