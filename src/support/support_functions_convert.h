// Value converters shared by the tools, the two forms of the СНИЛС number, and
// the rules for class numbers, class letters and the order of class names.
//
// Every function is pure and never throws: a value that cannot be converted
// gives the result stated for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/table_ops.h"
#include "core/text.h"

namespace veltara::support_functions {

// Class number that is not made of digits.
inline constexpr const char* kBadClassNumber = "999";
// Class letter that is not made of letters.
inline constexpr const char* kBadClassLetter = "Я неправильно заполнил букву класса";
// The reports' placeholder for an empty cell.
inline constexpr const char* kNoStatus = "Нет статуса";

// A whole number: text such as "12", " -3 " or "+7" gives that number; a number
// its whole part cut toward zero; a logical 1 or 0. Everything else gives 0:
// missing, empty text, "5.0", "5,5", other text, a date, a number that is not
// finite or lies outside the 64-bit range.
std::int64_t convert_to_int(const Cell& value);

// A number: a number gives itself; text spelling a decimal number with a point
// (optional sign, exponent and blanks: "2.5", "1e3", " -4 ") gives it; a
// logical 1 or 0. Everything else gives 0: empty text, "2,5", "inf", "nan",
// other text, a date, missing, a text beyond the range of a double.
double convert_to_float(const Cell& value);
// The text part of that rule: the number a text spells, or nothing.
using text::parse_decimal;

// A date from the text forms the tools hand over: "Нет статуса" gives missing;
// "YYYY-MM-DD HH:MM:SS" that is a valid date and time gives it; "DD.MM.YYYY"
// exactly gives that date read day first (never swapped). Any other text,
// and a date of those forms that does not exist, gives the error text
// "Некорректный формат даты - {value}, проверьте лишние пробелы,наличие точек".
// A value that is not text gives missing.
Cell convert_to_date(const Cell& value);

// A date cell as "DD.MM.YYYY" text; anything else gives missing.
Cell create_doc_convert_date(const Cell& value);

// The date of a cell of a document table (a column whose name holds "дата"):
// "YYYY-MM-DD HH:MM:SS" is that date; exactly "DD.MM.YYYY" is read day first;
// otherwise a text holding exactly 8 decimal digits is read as DDMMYYYY from
// them. Nothing for anything else and for dates that do not exist.
std::optional<DateTime> convert_to_date_generate_docs(std::string_view text);
// That date as "DD.MM.YYYY", or the empty text.
std::string create_doc_convert_date_generate_docs(std::string_view text);

// The decimal digits 0-9 of the value's text, in order, when there are exactly
// 11 of them: grouped "123-456-789 01", or as plain "12345678901". Otherwise
// the error text "Неправильное значение!В СНИЛС должно быть 11 цифр - {text} -{n} цифр".
std::string convert_snils_dash(const Cell& value);
std::string convert_snils_not_dash(const Cell& value);

// Sort key of a class name: the number made of all its digits, then the text
// made of all its letters; compared number first, then letters by character
// code. So 1А < 1Б < 2А < 10А < 11Б. A name without digits gets the number 0
// (callers pass only names that hold a digit); a number too long for 64 bits
// is held at the largest value.
using ClassKey = text::DigitsLettersKey;
ClassKey sort_name_class(const std::string& name_class);

// The text when it is made only of decimal digits (any script's decimal
// digits count), at least one; otherwise "999".
std::string check_status_number_class(const std::string& value);

// The text when it is made only of letters of any alphabet, at least one;
// otherwise "Я неправильно заполнил букву класса".
std::string check_status_alpha_class(const std::string& value);

// The row order of a report slice column: "Класс_буква" by class,
// "Статус_Номер_класса" as whole numbers, "Текущий_возраст" and
// "Год_рождения" as numbers (also under the names with "Статус_" before
// them), every other column by character codes.
table_ops::Order slice_order(std::string_view column);

}  // namespace veltara::support_functions
