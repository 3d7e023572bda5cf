// Value rules shared by the cleaning tools (the ЕГИССО preparation and the
// list preparation): the date rule, the rule that finds words mixing Russian
// and Latin letters, and the small text steps both build their rules from.
// Pure functions of their text; they never throw.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"

namespace veltara::support_functions {

// The word every error text of the cleaning tools holds.
inline constexpr std::string_view kErrorWord = "Ошибка";
// Whether the text holds that word. Every cell of the checked tables is
// looked at, most of them Cyrillic, where the word's first byte (0xD0) is
// every other byte; so the search runs on its second byte, that of the
// capital "О", which is rare.
inline bool is_error_text(std::string_view text) {
    constexpr std::size_t n = kErrorWord.size();
    if (text.size() < n) return false;
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - n);  // where the word can start at the latest
    for (const char* p = begin + 1; p <= last + 1;) {
        const void* hit = std::memchr(p, kErrorWord[1], static_cast<std::size_t>(last + 1 - p) + 1);
        if (!hit) return false;
        const char* start = static_cast<const char*>(hit) - 1;
        if (std::memcmp(start, kErrorWord.data(), n) == 0) return true;
        p = start + 2;
    }
    return false;
}

// White space as the cleaning tools see it: the ASCII blank, tab, line breaks,
// vertical tab, form feed and the separators 0x1C-0x1F, and the Unicode
// spaces (U+0085, the no-break spaces U+00A0 and U+202F, U+1680,
// U+2000-U+200A, the line and paragraph separators, U+205F, U+3000).
// Trims white space at both ends and turns every run of it inside into one blank.
std::string squeeze_whitespace(std::string_view text);
// The text without any white space.
std::string remove_whitespace(std::string_view text);

struct DateRule {
    // Also read "YYYY-MM-DD" (year first, hyphens) before falling back to the digits.
    bool year_first_form = false;
    // A date after `today` is an error.
    bool not_after_today = true;
    // A date before the year 1000 has no four-digit year: true gives it the
    // text "Ошибка: Не удалось конвертировать {value} в формат ДД.ММ.ГГГГ",
    // false the text of a date that cannot be read.
    bool unwritable_text = false;
};

// The date rule on a text: an error text stays as it is; "YYYY-MM-DD HH:MM:SS"
// (a date cell read as text) is that date; "ДД.ММ.ГГГГ" exactly is read day
// first; with `year_first_form` "ГГГГ-ММ-ДД" exactly is read year first;
// otherwise all digits of the text, when there are exactly 8, are read as
// two of day, two of month and four of year. The date is given back as
// "ДД.ММ.ГГГГ". A text that gives no existing date becomes
// "Ошибка: {value}, проверьте  правильность даты"; a date after today (with
// `not_after_today`) "Ошибка: {ДД.ММ.ГГГГ}, превышает текущую дату. Проверьте
// значение или системное время на компьютере".
std::string apply_date_rule(const std::string& value, const DateTime& today, const DateRule& rule);

// The mixed-alphabet rule. The text is split into words at every character
// that is not a letter, a digit or "_"; a word holding both Cyrillic letters
// (а-я, А-Я, ё, Ё) and Latin letters (a-z, A-Z) is mixed. Gives nothing when no
// word is mixed, else "Ошибка: в тексте {text} найдено смешение русского и
// английского: " and the description of every mixed word joined by "; ":
// "Ошибка: в слове {word} найдены английские буквы: a,b" (more Cyrillic),
// "... найдены русские буквы: а,б" (more Latin), or "... найдены русские
// буквы: а,б и английские буквы: a;b" (as many of each).
std::optional<std::string> find_mixing_alphabets(std::string_view text);

// The Russian letters of the rules: а-я, А-Я, ё, Ё (and the capitals alone).
inline bool is_cyrillic_letter(char32_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }
inline bool is_cyrillic_capital(char32_t c) { return (c >= 0x0410 && c <= 0x042F) || c == 0x0401; }

// The digits 0-9 of a text, in their order: the digit rules of the cleaning
// tools take all digits of a value wherever they stand and test their count.
std::string ascii_digits(std::string_view text);

// The date rule of the ЕГИССО preparation for birth and issue dates (a date
// after `today` is an error) and for the decision, start and end dates (no
// check against today).
std::string convert_to_date_egisso_cheking(const std::string& value, const DateTime& today);
std::string convert_to_date_start_finish_egisso_cheking(const std::string& value, const DateTime& today);

}  // namespace veltara::support_functions
