#include "support/support_functions_field_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "core/text.h"
#include "platform/dates/dates.h"
#include "platform/names/names.h"

namespace veltara::support_functions {

namespace {

// Calls `on_text(piece)` for the runs of text and `on_space()` for the runs of
// white space between them, never for white space at either end.
template <class Text, class Space>
void split_at_whitespace(std::string_view s, Text on_text, Space on_space) {
    std::size_t i = 0, start = 0;
    bool pending_space = false;
    while (i < s.size()) {
        const std::size_t w = names::space_length_at(s, i);
        if (w == 0) {
            ++i;
            continue;
        }
        if (i > start) {
            if (pending_space) on_space();
            on_text(s.substr(start, i - start));
            pending_space = true;
        }
        i += w;
        start = i;
    }
    if (i > start) {
        if (pending_space) on_space();
        on_text(s.substr(start, i - start));
    }
}

std::string date_error(const std::string& value) { return "Ошибка: " + value + ", проверьте  правильность даты"; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "ГГГГ-ММ-ДД" exactly, as an existing date.
std::optional<DateTime> parse_year_first(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(s[i])) return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    const DateTime d{num(0, 4), num(5, 2), num(8, 2)};
    if (!d.valid()) return std::nullopt;
    return d;
}

// Exactly eight ASCII digits anywhere in the text, read as ДДММГГГГ.
std::optional<DateTime> parse_eight_digits(std::string_view s) {
    const std::string digits = ascii_digits(s);
    if (digits.size() != 8) return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (digits[i] - '0');
        return v;
    };
    const DateTime d{num(4, 4), num(2, 2), num(0, 2)};
    if (!d.valid()) return std::nullopt;
    return d;
}

struct WordLetters {
    std::string word;
    std::vector<std::string> cyrillic;
    std::vector<std::string> latin;
};

bool is_latin_letter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(UChar32 c) { return c == '_' || u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

std::string describe_mixed(const WordLetters& w) {
    std::string out = "Ошибка: в слове " + w.word;
    if (w.cyrillic.size() > w.latin.size()) return out + " найдены английские буквы: " + text::join(w.latin, ",");
    if (w.latin.size() > w.cyrillic.size()) return out + " найдены русские буквы: " + text::join(w.cyrillic, ",");
    return out + " найдены русские буквы: " + text::join(w.cyrillic, ",") + " и английские буквы: " +
           text::join(w.latin, ";");
}

// Quick test before the word-by-word look: a mixed word needs an ASCII letter
// and a Cyrillic one (whose UTF-8 starts with 0xD0 or 0xD1).
bool may_mix(std::string_view s) {
    bool latin = false, cyrillic = false;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') latin = true;
        else if (c == 0xD0 || c == 0xD1) cyrillic = true;
        if (latin && cyrillic) return true;
    }
    return false;
}

}  // namespace

std::string squeeze_whitespace(std::string_view text) {
    // Most texts are clean: single blanks between words and nothing that
    // could be another white space (control bytes, lead bytes of the
    // Unicode spaces).
    bool clean = text.empty() || (text.front() != ' ' && text.back() != ' ');
    for (std::size_t i = 0; clean && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3 || (c == ' ' && text[i + 1] == ' '))
            clean = false;
    }
    if (clean) return std::string(text);
    std::string out;
    out.reserve(text.size());
    split_at_whitespace(
        text, [&](std::string_view piece) { out += piece; }, [&] { out += ' '; });
    return out;
}

std::string remove_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    split_at_whitespace(
        text, [&](std::string_view piece) { out += piece; }, [] {});
    return out;
}

std::string apply_date_rule(const std::string& value, const DateTime& today, const DateRule& rule) {
    if (is_error_text(value)) return value;
    std::optional<DateTime> date = dates::parse_iso_datetime(value);
    if (!date) {
        if (dates::is_ddmmyyyy_form(value)) {
            date = dates::parse_ddmmyyyy(value);
            if (!date) return date_error(value);
        } else if (rule.year_first_form && (date = parse_year_first(value))) {
        } else {
            date = parse_eight_digits(value);
            if (!date) return date_error(value);
        }
    }
    if (date->year < 1000)
        return rule.unwritable_text ? "Ошибка: Не удалось конвертировать " + value + " в формат ДД.ММ.ГГГГ"
                                    : date_error(value);
    const std::string text = date->ddmmyyyy();
    if (rule.not_after_today && date->date_only() > today.date_only())
        return "Ошибка: " + text + ", превышает текущую дату. Проверьте значение или системное время на компьютере";
    return text;
}

std::string ascii_digits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (is_digit(c)) digits += c;
    return digits;
}

std::string convert_to_date_egisso_cheking(const std::string& value, const DateTime& today) {
    return apply_date_rule(value, today, DateRule{false, true, true});
}

std::string convert_to_date_start_finish_egisso_cheking(const std::string& value, const DateTime& today) {
    return apply_date_rule(value, today, DateRule{false, false, true});
}

std::optional<std::string> find_mixing_alphabets(std::string_view text) {
    if (!may_mix(text)) return std::nullopt;
    std::vector<std::string> mixed;
    WordLetters w;
    auto close_word = [&] {
        if (!w.cyrillic.empty() && !w.latin.empty()) mixed.push_back(describe_mixed(w));
        w = WordLetters{};
    };
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0 || !is_word_char(c)) {
            close_word();
            continue;
        }
        const std::string_view ch = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        w.word += ch;
        if (is_cyrillic_letter(static_cast<char32_t>(c))) w.cyrillic.emplace_back(ch);
        else if (is_latin_letter(c)) w.latin.emplace_back(ch);
    }
    close_word();
    if (mixed.empty()) return std::nullopt;
    return "Ошибка: в тексте " + std::string(text) + " найдено смешение русского и английского: " + text::join(mixed, "; ");
}

}  // namespace veltara::support_functions
