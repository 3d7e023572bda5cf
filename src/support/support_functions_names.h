// Russian name forms for the lists that documents are made from: the parts
// of a full name, the full name in the five oblique cases, and the forms with
// initials (Иванову И.И.).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/table.h"
#include "platform/names/names.h"

namespace veltara::support_functions {

// Texts written for names that cannot be handled.
inline constexpr std::string_view kWordCountText =
    "Проверьте количество слов, должно быть 3 разделенных пробелами слова";
inline constexpr std::string_view kNotDeclinedText = "Не удалось просклонять";
inline constexpr std::string_view kEmptyFioText = "Не заполнено ФИО";
inline constexpr std::string_view kNoFirstNameText = "Не найдено имя";
inline constexpr std::string_view kNoPatronymicText = "Не найдено отчество";
inline constexpr std::string_view kEmptyCellText = "Не заполнено";

// The thirty-two columns added by declension_fio_by_case, in their order.
extern const std::array<std::string_view, 32> kNameFormColumns;

// The name forms of full names already made, kept across tables: a run that
// declines the same pupils in several tables declines each name once.
class NameForms {
public:
    using Row = std::array<std::string, 32>;  // in the order of kNameFormColumns
    const Row* find(const std::string& fio) const;
    const Row& add(std::string fio, Row forms);

private:
    std::unordered_map<std::string, Row> rows_;
};

// Rewrites "ФИО" (trimmed, "Не заполнено" where empty) and adds the surname,
// first name and patronymic, the five declined full names and twenty-four
// forms with initials. A column of one of these names that the table already
// holds is overwritten in its place. Returns the same table. With `known`,
// names met before are taken from it and new ones are added to it.
Table& declension_fio_by_case(Table& df, NameForms* known = nullptr);

// The full name "surname first-name patronymic" in one case, or the
// word-count text when it does not have exactly three words.
std::string decl_on_case(std::string_view fio, names::Case c);
// All five cases at once, in the order of names::kAllCases.
std::array<std::string, names::kCaseCount> decl_on_all_cases(std::string_view fio);

// "Иванов И.И." (checkbox "ФИ") or "И.И. Иванов" (any other checkbox); with a
// blank between the initials unless space is "без пробела". A text that does
// not have exactly three blank-separated pieces comes back unchanged.
std::string create_initials(std::string_view cell, std::string_view checkbox, std::string_view space);

// One capitalised part of a full name: code 0 surname, 1 first name, any
// other patronymic; or the text for a missing part.
std::string extract_fio(std::string_view fio, int code_fio);

// Gender from the three capitalised parts; androgynous when undecided.
names::Gender detect_gender(std::string_view lastname, std::string_view firstname, std::string_view middlename);

// The declined surname; a double surname is declined part by part, and one
// with more than one hyphen gives "Не удалось просклонять".
std::string case_lastname(std::string_view lastname, names::Gender gender, names::Case c);

// Both parts of a declined double first name capitalised; one part unchanged;
// more than two parts give "Не удалось просклонять".
std::string capitalize_double_name(std::string_view name);

}  // namespace veltara::support_functions
