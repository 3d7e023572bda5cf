#include "core/text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace veltara::text {

std::size_t utf8_length(std::string_view s) {
    // Characters are the bytes that are not continuation bytes (10xxxxxx).
    // Most texts are short names, so the bytes are taken eight at a time in a
    // plain word: a continuation byte has bit 7 set and bit 6 clear; the
    // marks, moved to bit 0 of each byte, are summed by one multiplication.
    const char* p = s.data();
    const std::size_t size = s.size();
    std::size_t continuation = 0, i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t marks = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
        continuation += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
    }
    for (; i < size; ++i) continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
    return size - continuation;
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

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    UChar32 c = 0;
    auto at = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
    return c < 0 ? 0 : static_cast<std::size_t>(at) - i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    // Every text written goes through here, so it runs on bytes: ASCII eight
    // bytes at a time, then the well-formed sequences of the Unicode standard
    // (no overlong forms, no surrogates, nothing past U+10FFFF).
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    const auto tail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
#if defined(__SSE2__) || defined(_M_X64)
    // On x86-64, sixteen bytes at a time while they hold only ASCII and
    // two-byte characters (Latin, Cyrillic): every byte with bit 7 set is a
    // lead C2..DF or a continuation, and the continuations are exactly the
    // bytes after the leads (a lead at a block's end carries to the next).
    // The last sixteen bytes are checked the same way from the start of the
    // character they reach, the bytes before it being checked already.
    // Anything else is left to the byte-wise check below, from the start of
    // the character in which it lies.
    if (s.size() >= 16) {
        struct Marks {
            unsigned high, leads, conts;
        };
        const auto marks = [](const unsigned char* at) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i from_base = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
            const __m128i leads = _mm_cmpeq_epi8(_mm_min_epu8(from_base, _mm_set1_epi8(0x1D)), from_base);
            const __m128i conts = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xC0))),
                                                 _mm_set1_epi8(static_cast<char>(0x80)));
            return Marks{static_cast<unsigned>(_mm_movemask_epi8(x)), static_cast<unsigned>(_mm_movemask_epi8(leads)),
                         static_cast<unsigned>(_mm_movemask_epi8(conts))};
        };
        unsigned carry = 0;
        for (; end - p >= 16; p += 16) {
            const Marks m = marks(p);
            if (m.high == 0 && carry == 0) continue;
            if ((m.leads | m.conts) != m.high || m.conts != (((m.leads << 1) | carry) & 0xFFFF)) break;
            carry = m.leads >> 15;
        }
        if (carry) --p;
        if (end - p < 16 && p < end) {
            const auto* last = end - 16;
            const Marks m = marks(last);
            // (A lead in the last byte leaves its mark past the sixteenth bit: no continuation follows.)
            const unsigned ahead = 0xFFFFFFFFu << (p - last);
            if ((((m.leads | m.conts) ^ m.high) & ahead) == 0 && (((m.leads << 1) ^ m.conts) & ahead) == 0) return true;
        }
    }
#endif
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (!(w & 0x8080808080808080ull)) {
                p += 8;
                continue;
            }
            // Four two-byte characters (Cyrillic): leads 110xxxxx but not
            // C0 or C1 (some of bits 1-4 set), each followed by a 10xxxxxx.
            if constexpr (std::endian::native == std::endian::little) {
                const std::uint64_t leads = w & 0x001E001E001E001Eull;
                if ((w & 0xC0E0C0E0C0E0C0E0ull) == 0x80C080C080C080C0ull &&
                    ((leads + 0x7FFF7FFF7FFF7FFFull) & 0x8000800080008000ull) == 0x8000800080008000ull) {
                    p += 8;
                    continue;
                }
            }
            break;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c < 0xC2) {
            return false;
        } else if (c < 0xE0) {
            if (end - p < 2 || !tail(p[1])) return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !tail(p[1]) || !tail(p[2])) return false;
            if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !tail(p[1]) || !tail(p[2]) || !tail(p[3])) return false;
            if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_sequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

std::string utf8_prefix(std::string_view s, std::size_t chars) {
    return std::string(s.substr(0, utf8_prefix_bytes(s, chars)));
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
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

std::string_view trim_ascii_blank(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

void replace_sheet_name_chars(std::string& s) {
    for (char& c : s) {
        switch (c) {
            case '[': case ']': case '\'': case '+': case '(': case ')': case '<': case '>':
            case ' ': case ':': case '"': case '?': case '*': case '|': case '\\': case '/':
                c = '_';
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
                break;
        }
    }
}

bool UniqueNames::taken(std::string_view name) const { return folded_.count(fold_case(name)) > 0; }

void UniqueNames::add(std::string_view name) { folded_.insert(fold_case(name)); }

std::string UniqueNames::claim(const std::string& name, std::size_t position) {
    std::string result = name;
    if (taken(result)) {
        const std::string suffixed = name + "_" + std::to_string(position);
        result = suffixed;
        for (std::size_t k = 1; taken(result); ++k) result = suffixed + "_" + std::to_string(k);
    }
    add(result);
    return result;
}

// A name as Python writes it inside a set: in single quotes, or in double
// quotes when it holds a single quote and no double one.
std::string quoted_name(std::string_view s) {
    const bool dq = s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos;
    const char q = dq ? '"' : '\'';
    std::string out(1, q);
    for (char ch : s) {
        auto u = static_cast<unsigned char>(ch);
        if (ch == '\\') out += "\\\\";
        else if (ch == q) out += std::string("\\") + q;
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else if (ch == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else out += ch;
    }
    out += q;
    return out;
}

std::string name_set_text(const std::vector<std::string>& names) {
    std::string out = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quoted_name(names[i]);
    }
    return out + "}";
}

std::optional<std::int64_t> parse_whole_number(std::string_view text, WholeOverflow overflow) {
    std::string_view s = trim_ascii_blank(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (r.ptr != s.data() + s.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return std::nullopt;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    const bool beyond = r.ec == std::errc::result_out_of_range || magnitude > kLimit || (!negative && magnitude == kLimit);
    if (beyond) {
        if (overflow == WholeOverflow::Nothing) return std::nullopt;
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (negative) return static_cast<std::int64_t>(0 - magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view s = trim_ascii_blank(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A digit or a point must come first: no "inf", "nan", second sign or hex.
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

DigitsLettersKey digits_letters_key(std::string_view label) {
    DigitsLettersKey key;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const auto* p = reinterpret_cast<const uint8_t*>(label.data());
    const auto n = static_cast<int32_t>(label.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) continue;
        if (u_isdigit(c)) {
            const std::int64_t dv = u_charDigitValue(c);
            key.number = key.number > (kMax - dv) / 10 ? kMax : key.number * 10 + dv;
        } else if (u_isalpha(c)) {
            key.letters.append(label.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return key;
}

}  // namespace veltara::text
