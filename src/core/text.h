// Small UTF-8 text helpers shared by the tools: lengths and prefixes counted in
// characters (code points), and case folding for every script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veltara::text {

// Number of characters of UTF-8 text.
std::size_t utf8_length(std::string_view s);

// Whether two texts are the same bytes. Texts up to 32 bytes, the values of
// most cells, are compared inline, eight bytes at a time.
inline bool same_bytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n < 8 || n > 32) return a == b;
    auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    // Whole words from the start, the last one overlapping the one before.
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word(a.data() + i) != word(b.data() + i)) return false;
    return word(a.data() + n - 8) == word(b.data() + n - 8);
}
// Byte length of the first `chars` characters.
std::size_t utf8_prefix_bytes(std::string_view s, std::size_t chars);
// The first `chars` characters.
std::string utf8_prefix(std::string_view s, std::size_t chars);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool is_valid_utf8(std::string_view s);
// The bytes as UTF-8: each byte of a sequence that is not well-formed UTF-8
// becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view s);
// Case folding (Cyrillic and every other script): for comparing without regard to case.
std::string fold_case(std::string_view s);
// Lower case of the whole text.
std::string to_lower(std::string_view s);
// The texts one after the other, `sep` between two of them.
std::string join(const std::vector<std::string>& items, std::string_view sep);

// The text without ASCII white space (blank, tab, line breaks, form feed,
// vertical tab) at either end: how typed numbers are read.
std::string_view trim_ascii_blank(std::string_view s);

// What a whole number beyond the 64-bit range reads as: nothing, or the
// nearest end of the range.
enum class WholeOverflow { Nothing, Nearest };

// The whole number a text spells: optional ASCII blanks, an optional sign,
// ASCII digits, optional blanks ("12", " -3 ", "+7"). Nothing for anything
// else ("5.0", "", "1 000"); a number beyond the 64-bit range as `overflow` says.
std::optional<std::int64_t> parse_whole_number(std::string_view text,
                                               WholeOverflow overflow = WholeOverflow::Nothing);

// The number a text spells with a decimal point (optional sign, exponent and
// ASCII blanks: "2.5", "1e3", " -4 "), or nothing: "2,5", "inf", "nan", a
// leading second sign or hex, a value beyond the range of a double.
std::optional<double> parse_decimal(std::string_view text);

// Sort key of a label such as a class name: the number made of all its
// digits (any script's decimal digits), then the text made of all its letters;
// compared number first, then letters by character code. So 1А < 1Б < 2А <
// 10А. A label without digits gets the number 0; a number too long for 64
// bits is held at the largest value.
struct DigitsLettersKey {
    std::int64_t number = 0;
    std::string letters;
    auto operator<=>(const DigitsLettersKey&) const = default;
    bool operator==(const DigitsLettersKey&) const = default;
};
DigitsLettersKey digits_letters_key(std::string_view label);

// Replaces each of the characters a sheet name may not hold, and the few that
// make names awkward, by "_": [ ] ' + ( ) < > space : " ? * | \ /, and the
// control characters. The length does not change.
void replace_sheet_name_chars(std::string& s);

// The names given so far in one place (the sheets of a workbook, the files of
// a folder), compared without regard to case.
class UniqueNames {
public:
    bool taken(std::string_view name) const;
    void add(std::string_view name);
    // `name` itself when it is free, else with "_" and `position` appended, and
    // when even that was taken (names А_2, А, а) with a further "_" and counter.
    // The name returned is added.
    std::string claim(const std::string& name, std::size_t position);

private:
    std::unordered_set<std::string> folded_;
};

// A name as the messages show it inside a set or list: in single quotes, or
// in double quotes when it holds a single quote and no double one; backslash,
// the quote and control characters escaped.
std::string quoted_name(std::string_view s);
// A set of names: {'a', 'b'}.
std::string name_set_text(const std::vector<std::string>& names);

}  // namespace veltara::text
