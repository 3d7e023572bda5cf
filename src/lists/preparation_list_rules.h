// The value rules of the list preparation: the general cleaning of every
// text cell, the column kinds found by words in the headers, one rule per
// kind, and the mixed-alphabet rule applied last to every cell.
//
// Every rule is a pure function from the cleaned text of one cell ("" for an
// empty cell) to its normalised text or an error text (a text holding
// "Ошибка" that, as a rule, repeats the value). A value that already holds an
// error text, left by the rule of another kind of the same column, passes
// every rule unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace veltara::preparation_list {

// The text of an empty cell in most rules.
inline constexpr const char* kNotFilledError = "Ошибка: Не заполнено";
// The text of an empty СНИЛС or subdivision code: no error.
inline constexpr const char* kNotFilled = "Не заполнено";

enum class ColumnKind { Name, Date, Snils, Inn, PassportSeries, PassportNumber, SubdivisionCode, Phone, Email };

// The kinds a header names, in the order their rules apply: the header in
// lower case holds "фамилия", "имя", "отчество" or "фио" (name); "дата"
// (date); "снилс"; "инн"; "серия" and "паспорт" (series); "номер" and
// "паспорт" (number); "код" and "подразд" (subdivision code); "телефон";
// "электрон" and "почта", or "e-mail" (e-mail).
std::vector<ColumnKind> column_kinds(std::string_view header);

// General cleaning of a text cell: invisible characters that have no place in
// a list (the soft hyphen, zero-width space, word joiner and byte-order mark)
// are removed, white space at both ends too, and every run of white space
// inside (the no-break and other Unicode spaces included) becomes one blank.
std::string general_cleaning(std::string_view text);

// Every word (the text split at single blanks) with its first character in
// upper case and the rest in lower case; empty: "Ошибка: Не заполнено".
std::string name_rule(std::string_view value);
// The date as "ДД.ММ.ГГГГ" from a date cell's text, "ДД.ММ.ГГГГ",
// "ГГГГ-ММ-ДД" or any text with exactly eight digits (day, month, year); a
// date that does not exist or lies after `today` gives "Ошибка - " followed
// by the error text of the date rule; empty: "Ошибка - Ошибка: Не заполнено".
std::string date_rule(std::string_view value, const DateTime& today);
// 11 digits as "XXX-XXX-XXX XX"; empty: "Не заполнено" (no error).
std::string snils_rule(std::string_view value);
// 12 digits (a person's ИНН); an organisation's 10 digits are an error.
std::string inn_rule(std::string_view value);
// 4 digits.
std::string passport_series_rule(std::string_view value);
// 6 digits.
std::string passport_number_rule(std::string_view value);
// 6 digits as "XXX-XXX"; empty: "Не заполнено" (no error).
std::string subdivision_code_rule(std::string_view value);
// The digits only, in their order.
std::string phone_rule(std::string_view value);
// The value without white space.
std::string email_rule(std::string_view value);

// The rule of one kind.
std::string apply_rule(ColumnKind kind, std::string_view value, const DateTime& today);

// One cell through the whole chain: the general cleaning (a text left empty
// counts as an empty cell), the rules of `kinds` in order, then the
// mixed-alphabet rule. A missing cell of a column without kinds stays missing.
Cell prepare_cell(const Cell& value, const std::vector<ColumnKind>& kinds, const DateTime& today);

}  // namespace veltara::preparation_list
