#include "core/text.h"

#include <unicode/unistr.h>

namespace veltara::text {

std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t utf8_prefix_bytes(std::string_view s, std::size_t chars) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars) return i;
            ++n;
        }
    }
    return s.size();
}

std::string utf8_prefix(std::string_view s, std::size_t chars) {
    return std::string(s.substr(0, utf8_prefix_bytes(s, chars)));
}

std::string fold_case(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

std::string to_lower(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

void replace_sheet_name_chars(std::string& s) {
    for (char& c : s) {
        switch (c) {
            case '[': case ']': case '\'': case '+': case '(': case ')': case '<': case '>':
            case ' ': case ':': case '"': case '?': case '*': case '|': case '\\': case '/':
                c = '_';
                break;
            default:
                break;
        }
    }
}

}  // namespace veltara::text
