/*
 * Turns loosely typed cells and texts into whole numbers, decimals, dates, СНИЛС texts, checked
 * class parts and slice orders. A value that fails a test falls through to a fixed fallback: zero,
 * a missing cell, an empty result or a text to show in its place. The date readers try the
 * strictest form first and looser ones after it. Both СНИЛС forms share one digit collector and
 * one error text, so they accept and reject the same values. Nothing is kept between calls.
 */
#include "support/support_functions_convert.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "core/text.h"
#include "platform/dates/dates.h"

namespace veltara::support_functions {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Calls fn on every code point; false when the text is no valid UTF-8 or fn
// returns false.
bool every_code_point(const std::string& s, const std::function<bool(UChar32)>& fn) {
    // U8_NEXT moves i past the whole sequence and sets c below 0 for malformed bytes, so the sign
    // test must come before fn sees c. An empty text skips the loop and gives true, which is why
    // both class checks test for empty first.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0 || !fn(c)) return false;
    }
    return true;
}

std::string snils_error(const std::string& text, std::size_t digits) {
    return "Неправильное значение!В СНИЛС должно быть 11 цифр - " + text + " -" + std::to_string(digits) + " цифр";
}

// The ASCII digits of the value's text; false unless there are exactly 11.
bool snils_digits(const Cell& value, std::string& text, std::string& digits) {
    // Both outputs are filled even when the result is false, because the error message needs the
    // text and the digit count. Digits are appended, so the caller must pass an empty string.
    text = value.to_text();
    for (char c : text)
        if (digit(c)) digits.push_back(c);
    return digits.size() == 11;
}

}  // namespace

std::int64_t convert_to_int(const Cell& value) {
    switch (value.kind()) {
        case Cell::Kind::Bool: return value.boolean_value() ? 1 : 0;
        case Cell::Kind::Number: {
            // Truncation goes toward zero, so 5.9 gives 5 and -5.9 gives -5. The range test must
            // precede the cast, which is undefined for a double that does not fit; -2^63 itself
            // fits and passes.
            const double d = std::trunc(value.number());
            // 2^63 is the first value outside the range.
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
            return static_cast<std::int64_t>(d);
        }
        case Cell::Kind::Text: return text::parse_whole_number(value.text()).value_or(0);
        default: return 0;
    }
}

double convert_to_float(const Cell& value) {
    switch (value.kind()) {
        case Cell::Kind::Number: return value.number();
        case Cell::Kind::Bool: return value.boolean_value() ? 1.0 : 0.0;
        case Cell::Kind::Text: return parse_decimal(value.text()).value_or(0.0);
        default: return 0.0;
    }
}

Cell convert_to_date(const Cell& value) {
    const std::string* text = value.text_if();
    if (!text) return Cell();
    // The placeholder has to be caught before the parsers, or it would end in the error text
    // below.
    if (*text == kNoStatus) return Cell();
    if (auto d = dates::parse_iso_datetime(*text)) return Cell(*d);
    if (auto d = dates::parse_ddmmyyyy(*text)) return Cell(*d);
    return Cell("Некорректный формат даты - " + *text + ", проверьте лишние пробелы,наличие точек");
}

std::optional<DateTime> convert_to_date_generate_docs(std::string_view text) {
    if (auto d = dates::parse_iso_datetime(text)) return d;
    // A text in the dotted form is decided here, existing date or not, and never reaches the digit
    // scan.
    if (dates::is_ddmmyyyy_form(text)) return dates::parse_ddmmyyyy(text);
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // "05/03/2020" leaves "05032020", read as day 5, month 3, year 2020. "20200305" also has 8
    // digits but reads as day 20, month 20, and gives nothing. With exactly 8 ASCII digits each
    // stoi gets a short, non-empty number and cannot throw.
    if (digits.size() != 8) return std::nullopt;
    const int day = std::stoi(digits.substr(0, 2)), month = std::stoi(digits.substr(2, 2)),
              year = std::stoi(digits.substr(4));
    if (!DateTime::is_valid_date(year, month, day)) return std::nullopt;
    return DateTime{year, month, day, 0, 0, 0};
}

std::string create_doc_convert_date_generate_docs(std::string_view text) {
    const auto d = convert_to_date_generate_docs(text);
    return d ? d->ddmmyyyy() : std::string();
}

Cell create_doc_convert_date(const Cell& value) {
    if (!value.is_date()) return Cell();
    return Cell(value.date().ddmmyyyy());
}

std::string convert_snils_dash(const Cell& value) {
    std::string text, d;
    if (!snils_digits(value, text, d)) return snils_error(text, d.size());
    // The slices 0-2, 3-5, 6-8 and 9-10 rely on the 11 digits checked above.
    return d.substr(0, 3) + '-' + d.substr(3, 3) + '-' + d.substr(6, 3) + ' ' + d.substr(9, 2);
}

std::string convert_snils_not_dash(const Cell& value) {
    std::string text, d;
    if (!snils_digits(value, text, d)) return snils_error(text, d.size());
    return d;
}

ClassKey sort_name_class(const std::string& name_class) { return text::digits_letters_key(name_class); }

std::string check_status_number_class(const std::string& value) {
    if (value.empty() || !every_code_point(value, [](UChar32 c) { return u_isdigit(c) != 0; }))
        return kBadClassNumber;
    return value;
}

std::string check_status_alpha_class(const std::string& value) {
    if (value.empty() || !every_code_point(value, [](UChar32 c) { return u_isalpha(c) != 0; }))
        return kBadClassLetter;
    return value;
}

table_ops::Order slice_order(std::string_view column) {
    using table_ops::Order;
    constexpr std::string_view prefix = "Статус_";
    std::string_view bare = column;
    // The sizes are in bytes, which suits the Cyrillic prefix because both sides are UTF-8. A
    // shorter name only gives a shorter substr and does not match.
    if (bare.substr(0, prefix.size()) == prefix) bare.remove_prefix(prefix.size());
    if (bare == "Класс_буква") return Order::ClassLabel;
    // Tests the full name, not the bare one: "Номер_класса" without the prefix falls through to
    // text order.
    if (column == "Статус_Номер_класса") return Order::ClassNumber;
    if (bare == "Текущий_возраст" || bare == "Год_рождения") return Order::Numeric;
    return Order::Text;
}

}  // namespace veltara::support_functions
