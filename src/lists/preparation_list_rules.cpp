/*
 * Turns a raw cell into its cleaned text or into an error text that repeats the value.
 * column_kinds finds the kinds a header names, and prepare_cell then sends the cell through the
 * general cleaning, the rule of each kind and the mixed-alphabet check, each step working on the
 * text the one before it left. Rules let an error text through untouched, so the first fault found
 * survives the later rules. The only state is constant tables built on first use.
 */
#include "lists/preparation_list_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

#include "core/text.h"
#include "support/support_functions_field_rules.h"

namespace veltara::preparation_list {

namespace {

namespace sf = support_functions;

// The words a header must hold for a kind: any one of the word sets, each
// set with all its words.
struct KindWords {
    ColumnKind kind;
    std::vector<std::vector<std::string_view>> any_of;
};

// The order of the entries is the order in which the rules run when a header names several kinds.
// The words must be in lower case, as they are looked up in a lowered header, and may be parts of
// words: "Код подразделения" holds both "код" and "подразд".
const std::array<KindWords, 9>& kind_table() {
    static const std::array<KindWords, 9> table{{
        {ColumnKind::Name, {{"фамилия"}, {"имя"}, {"отчество"}, {"фио"}}},
        {ColumnKind::Date, {{"дата"}}},
        {ColumnKind::Snils, {{"снилс"}}},
        {ColumnKind::Inn, {{"инн"}}},
        {ColumnKind::PassportSeries, {{"серия", "паспорт"}}},
        {ColumnKind::PassportNumber, {{"номер", "паспорт"}}},
        {ColumnKind::SubdivisionCode, {{"код", "подразд"}}},
        {ColumnKind::Phone, {{"телефон"}}},
        {ColumnKind::Email, {{"электрон", "почта"}, {"e-mail"}}},
    }};
    return table;
}

// Invisible characters a list has no use for, as UTF-8: soft hyphen,
// zero-width space, word joiner, byte-order mark.
constexpr std::array<std::string_view, 4> kInvisible{"\xC2\xAD", "\xE2\x80\x8B", "\xE2\x81\xA0", "\xEF\xBB\xBF"};

std::string drop_invisible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool dropped = false;
        // A match cannot begin inside another character, because the first bytes of these
        // sequences never occur as continuation bytes in UTF-8. Near the end compare sees only the
        // bytes left, so a cut sequence does not match.
        for (std::string_view inv : kInvisible) {
            if (text.compare(i, inv.size(), inv) == 0) {
                i += inv.size();
                dropped = true;
                break;
            }
        }
        if (!dropped) out += text[i++];
    }
    return out;
}

// A cheap test that spares most cells the copy. Russian letters start with the bytes D0 and D1 and
// fail the first search, while "№" starts with E2 and goes on to the four exact searches.
bool has_invisible(std::string_view text) {
    // Every invisible character starts with one of these bytes.
    return text.find_first_of("\xC2\xE2\xEF") != std::string_view::npos &&
           (text.find(kInvisible[0]) != std::string_view::npos || text.find(kInvisible[1]) != std::string_view::npos ||
            text.find(kInvisible[2]) != std::string_view::npos || text.find(kInvisible[3]) != std::string_view::npos);
}

// The case of the letters names mostly hold, without a look-up: ASCII and
// the Russian alphabet. Nothing for any other character.
std::optional<UChar32> quick_case(UChar32 c, bool upper) {
    if (c < 0x80) {
        if (upper && c >= 'a' && c <= 'z') return c - 0x20;
        if (!upper && c >= 'A' && c <= 'Z') return c + 0x20;
        // Digits and signs come back unchanged, so no ASCII character needs the Unicode look-up.
        return c;
    }
    if (c >= 0x0410 && c <= 0x042F) return upper ? c : c + 0x20;  // А-Я
    // The two cases lie 0x20 apart: "я" 0x044F becomes "Я" 0x042F. Ё stands outside both ranges
    // and needs its own line.
    if (c >= 0x0430 && c <= 0x044F) return upper ? c - 0x20 : c;  // а-я
    if (c == 0x0401 || c == 0x0451) return upper ? 0x0401 : 0x0451;  // Ё, ё
    return std::nullopt;
}

// The first character in title case and the others in lower case.
void append_capitalized(std::string& out, std::string_view word) {
    const auto* p = reinterpret_cast<const uint8_t*>(word.data());
    const auto n = static_cast<int32_t>(word.size());
    int32_t i = 0;
    bool first = true;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past the character and makes c negative for malformed input, so start to i
        // covers exactly the bytes read.
        U8_NEXT(p, i, n, c);
        if (c < 0) {
            // A byte that is no part of valid UTF-8 stays as it is.
            out.append(word.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            // A malformed byte uses up the first place, so a letter after it is put in lower case.
            first = false;
            continue;
        }
        const auto quick = quick_case(c, first);
        // The look-up is made only when quick_case has no answer. Each character maps to a single
        // one, so "ИВАНОВ" becomes "Иванов".
        const UChar32 m = quick ? *quick : first ? u_totitle(c) : u_tolower(c);
        first = false;
        char buf[U8_MAX_LENGTH];
        int32_t len = 0;
        // Does no bounds check; the buffer is large enough for any code point, and a malformed c
        // has been dealt with above.
        U8_APPEND_UNSAFE(buf, len, m);
        out.append(buf, static_cast<std::size_t>(len));
    }
}

// What every rule does first: an empty value gets the rule's empty text, an
// error text passes. Nothing for any other value.
std::optional<std::string> settled(std::string_view value, const char* empty_text) {
    // Tested first, so that a missing value gets the rule's own text and is not reported as having
    // 0 digits.
    if (value.empty()) return std::string(empty_text);
    if (sf::is_error_text(value)) return std::string(value);
    return std::nullopt;
}

// A rule that wants exactly `count` digits, wherever they stand: the digits
// in their written form, or the error text naming the value and the number
// of digits found.
struct DigitsRule {
    std::size_t count;
    const char* empty_text;
    // Called only with exactly count digits, so its substr positions must fit that count.
    std::string (*written)(const std::string& digits);
    std::string (*error)(std::string_view value, std::size_t found);
};

std::string apply_digits_rule(const DigitsRule& rule, std::string_view value) {
    if (auto s = settled(value, rule.empty_text)) return *s;
    // Blanks, dashes and letters between the digits do not matter: "12 34" passes a rule for four
    // digits. The error text gets the value as it came, not the bare digits.
    const std::string d = sf::ascii_digits(value);
    if (d.size() != rule.count) return rule.error(value, d.size());
    return rule.written(d);
}

std::string as_is(const std::string& digits) { return digits; }

}  // namespace

// A header may name several kinds or none; "Дата выдачи паспорта" gives only Date, as "паспорт"
// counts only beside "серия" or "номер".
std::vector<ColumnKind> column_kinds(std::string_view header) {
    const std::string lower = text::to_lower(header);
    std::vector<ColumnKind> kinds;
    for (const auto& [kind, any_of] : kind_table()) {
        for (const auto& words : any_of) {
            bool all = true;
            for (std::string_view w : words) all = all && lower.find(w) != std::string::npos;
            if (all) {
                kinds.push_back(kind);
                // One matching word set is enough; going on would add Name twice for "Фамилия,
                // имя" and run its rule twice.
                break;
            }
        }
    }
    return kinds;
}

std::string general_cleaning(std::string_view text) {
    // Invisible characters go first, so that blanks on both sides of one come together and are
    // squeezed as one run.
    if (has_invisible(text)) return sf::squeeze_whitespace(drop_invisible(text));
    return sf::squeeze_whitespace(text);
}

std::string name_rule(std::string_view value) {
    if (auto s = settled(value, kNotFilledError)) return *s;
    std::string out;
    out.reserve(value.size());
    std::size_t start = 0;
    // Words are cut at blanks and the blanks are put back, so "иВАНОВ иван" becomes "Иванов Иван".
    // The last word has no blank after it and ends the loop.
    for (;;) {
        const std::size_t blank = value.find(' ', start);
        append_capitalized(out, value.substr(start, blank == std::string_view::npos ? std::string_view::npos
                                                                                    : blank - start));
        if (blank == std::string_view::npos) break;
        out += ' ';
        start = blank + 1;
    }
    return out;
}

std::string date_rule(std::string_view value, const DateTime& today) {
    // Handled apart from settled because the date's empty text carries the prefix; the empty
    // string passed on the next line is therefore never used.
    if (value.empty()) return std::string("Ошибка - ") + kNotFilledError;
    if (auto s = settled(value, "")) return *s;
    std::string date = sf::apply_date_rule(std::string(value), today, sf::DateRule{true, true, false});
    // The prefix is added only to a fault found here; an error text that came in has already
    // returned above.
    if (sf::is_error_text(date)) return "Ошибка - " + date;
    return date;
}

// Eleven digits are written as 3-3-3 and 2, so "12345678901" becomes "123-456-789 01".
std::string snils_rule(std::string_view value) {
    static const DigitsRule rule{
        11, kNotFilled,
        [](const std::string& d) { return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3) + " " + d.substr(9, 2); },
        [](std::string_view v, std::size_t found) {
            return "Ошибка: В СНИЛС должно быть 11 цифр - " + std::string(v) + " -" + std::to_string(found) + " цифр";
        }};
    return apply_digits_rule(rule, value);
}

// A value of ten digits is an error here, and its text ends in "-10 цифр".
std::string inn_rule(std::string_view value) {
    static const DigitsRule rule{12, kNotFilledError, as_is, [](std::string_view v, std::size_t found) {
                                     return "Ошибка: (ИНН физлица состоит из 12 цифр)- " + std::string(v) + " -" +
                                            std::to_string(found) + " цифр";
                                 }};
    return apply_digits_rule(rule, value);
}

// Takes the number of digits found because DigitsRule fixes the signature, but its text does not
// show it.
std::string passport_series_rule(std::string_view value) {
    static const DigitsRule rule{4, kNotFilledError, as_is, [](std::string_view v, std::size_t) {
                                     return "Ошибка: в серии паспорта должно быть 4 цифры - " + std::string(v);
                                 }};
    return apply_digits_rule(rule, value);
}

std::string passport_number_rule(std::string_view value) {
    static const DigitsRule rule{6, kNotFilledError, as_is, [](std::string_view v, std::size_t) {
                                     return "Ошибка: в номере паспорта должно быть 6 цифр - " + std::string(v);
                                 }};
    return apply_digits_rule(rule, value);
}

// "123456" and "123 456" both come out as "123-456".
std::string subdivision_code_rule(std::string_view value) {
    static const DigitsRule rule{
        6, kNotFilled, [](const std::string& d) { return d.substr(0, 3) + "-" + d.substr(3, 3); },
        [](std::string_view v, std::size_t) {
            return "Ошибка: в коде подразделения должно быть 6 цифр в формате XXX-XXX - " + std::string(v);
        }};
    return apply_digits_rule(rule, value);
}

// Keeps the digits in their order without checking how many there are.
std::string phone_rule(std::string_view value) {
    if (auto s = settled(value, kNotFilledError)) return *s;
    return sf::ascii_digits(value);
}

// Removes blanks but does not check the form of the address.
std::string email_rule(std::string_view value) {
    if (auto s = settled(value, kNotFilledError)) return *s;
    return sf::remove_whitespace(value);
}

std::string apply_rule(ColumnKind kind, std::string_view value, const DateTime& today) {
    switch (kind) {
        case ColumnKind::Name: return name_rule(value);
        case ColumnKind::Date: return date_rule(value, today);
        case ColumnKind::Snils: return snils_rule(value);
        case ColumnKind::Inn: return inn_rule(value);
        case ColumnKind::PassportSeries: return passport_series_rule(value);
        case ColumnKind::PassportNumber: return passport_number_rule(value);
        case ColumnKind::SubdivisionCode: return subdivision_code_rule(value);
        case ColumnKind::Phone: return phone_rule(value);
        case ColumnKind::Email: return email_rule(value);
    }
    return std::string(value);
}

Cell prepare_cell(const Cell& value, const std::vector<ColumnKind>& kinds, const DateTime& today) {
    std::string text;
    // Only text cells get the general cleaning; other values are just written as text. A missing
    // cell stays an empty string, which lets the rules report it as not filled.
    if (const std::string* t = value.text_if()) text = general_cleaning(*t);
    else if (!value.missing()) text = value.to_text();
    for (ColumnKind kind : kinds) text = apply_rule(kind, text, today);
    // A column without a rule can still have empty text here; it becomes a missing cell, not a
    // cell with an empty string.
    if (text.empty()) return Cell();
    // Comes last so that it judges the text about to be stored; what it returns takes the place of
    // that text.
    if (auto mixed = sf::find_mixing_alphabets(text)) return Cell(std::move(*mixed));
    return Cell(std::move(text));
}

}  // namespace veltara::preparation_list
