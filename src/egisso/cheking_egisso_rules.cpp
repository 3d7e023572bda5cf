/*
 * Cleans and checks the cells of an upload table in place, leaving either a normalised value or an
 * error text in each cell that a rule rejects. processing_egisso_table makes three passes:
 * strip_and_fill trims cells and marks unfilled ones, the rules from column_rules() run column by
 * column, and a last scan replaces texts that mix alphabets. A rule may read other cells of its
 * row through RowCells and then sees what earlier rules left there, so the order of the rules is
 * part of the logic. Error texts travel as ordinary cell values and are recognised by
 * is_error_text.
 */
#include "egisso/cheking_egisso_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <functional>

#include "core/text.h"
#include "platform/names/names.h"
#include "support/support_functions_field_rules.h"

namespace veltara::cheking_egisso {

namespace {

using support_functions::ascii_digits;
using support_functions::is_error_text;

// Later rules know a failed cell only by is_error_text, so a new message must keep a form which
// that function recognises; otherwise it would be checked as data.
constexpr const char* kNotFilled = "Ошибка: Ячейка не заполнена";
constexpr const char* kOnlySpaces = "Ошибка: Ячейка заполнена только пробельными символами";
constexpr const char* kFormCodeError = "Ошибка: допустимые значения для колонки FormCode это 01,02,03,04";

// The order matters: check_fact_uuid compares positions, so the types that need no identifier must
// stay in front. "Criteria" is at position 2, the last of them.
const std::array<std::string_view, 12> kRecTypes = {
    "Fact", "Reason", "Criteria", "AlterationBasedOnRecalculation", "AlterationBasedOnDeathOrMovingRecalculation",
    "AlterationBasedOnPreviousErrors", "TerminationBasedOnRecalculation", "TerminationBasedOnIneligibility",
    "TerminationBasedOnEndOfRight", "TerminationBasedOnEndOfValidityPeriod", "DuplicatesInvalidation",
    "ErrorsInvalidation"};
// The record types from this position on change, end or invalidate a fact
// and need its identifier.
constexpr std::size_t kFirstTypeWithUuid = 3;

// The size must equal the number of entries here and in the lists below: spare places would be
// empty views and would make an empty code count as listed.
const std::array<std::string_view, 12> kUnits = {"01", "03", "04", "05", "06", "07",
                                                 "383", "796", "778", "744", "9910", "166"};
// Codes accepted when Gender_reason is "Ж"; the list after it serves "М". The last six codes stand
// in both, so a change to one of those has to be made twice.
const std::array<std::string_view, 16> kKinshipFemale = {
    "1621010", "3221010", "0421011", "0221011", "0821011", "0822011", "0420011", "0824011",
    "0828011", "0120011", "0802011", "0402011", "0000010", "0000030", "0800031", "0000000"};
const std::array<std::string_view, 17> kKinshipMale = {
    "1611010", "3211010", "0411011", "0811011", "0211011", "0812011", "0412011", "0410011", "0814011",
    "0818011", "0110011", "0802011", "0402011", "0000010", "0000030", "0800031", "0000000"};

template <class List>
bool listed(const List& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// ASCII digits only; digits of other scripts do not count.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Calls fn(code point, its bytes) for every character of a UTF-8 text
// (invalid bytes read as U+FFFD).
template <class Fn>
void for_each_char(std::string_view s, Fn&& fn) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past at least one byte even when the bytes are invalid, so the loop comes to an
        // end; a negative c marks the invalid case.
        U8_NEXT(p, i, n, c);
        fn(c < 0 ? 0xFFFD : c, s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, c, error);
    // A code point that cannot be encoded adds nothing to the text.
    if (!error) out.append(buf, static_cast<std::size_t>(len));
}

// Maps one code point to one code point, so the number of characters stays the same even if the
// number of bytes does not.
std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for_each_char(s, [&](UChar32 c, std::string_view) { append_utf8(out, u_toupper(c)); });
    return out;
}

// Every run of white space replaced by one blank.
std::string collapse_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Stays set across different kinds of white space, so a tab followed by a blank gives a single
    // blank. Runs at the ends also shrink to one blank but are not removed.
    bool in_space = false;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = names::space_length_at(s, i)) {
            if (!in_space) out += ' ';
            in_space = true;
            i += n;
            continue;
        }
        in_space = false;
        // Copies byte by byte; the bytes of a longer character pass through in order and stay
        // intact.
        out += s[i++];
    }
    return out;
}

// A code with a leading zero for a single digit from `low` to `high`.
std::string with_leading_zero(const std::string& code, char low, char high) {
    // With the range '1' to '8', "3" becomes "03", while "9" and "13" come back unchanged for the
    // caller to reject.
    if (code.size() == 1 && code[0] >= low && code[0] <= high) return "0" + code;
    return code;
}

bool is_listed_code(const std::string& code, char low, char high) {
    // For '1' to '8', "03" passes; "3" and "09" do not.
    return code.size() == 2 && code[0] == '0' && code[1] >= low && code[1] <= high;
}

// The name pattern: at most two runs of Cyrillic letters split by one blank
// or hyphen, each run up to 30 letters (a single run up to 60); any run may be empty.
bool is_name_form(std::string_view s) {
    std::size_t runs[2] = {0, 0};
    // Index of the run being counted. The first blank or hyphen moves it to 1 and a second one
    // fails: "Анна-Мария" gives runs of 4 and 5, while a third part would be refused.
    std::size_t run = 0;
    bool ok = true;
    for_each_char(s, [&](UChar32 c, std::string_view) {
        if (!ok) return;
        if (support_functions::is_cyrillic_letter(static_cast<char32_t>(c))) ++runs[run];
        else if ((c == ' ' || c == '-') && run == 0) run = 1;
        else ok = false;
    });
    if (!ok) return false;
    if (run == 0) return runs[0] <= 60;
    return runs[0] <= 30 && runs[1] <= 30;
}

std::string first_char_upper(const std::string& s) {
    if (s.empty()) return s;
    const std::string first = names::first_upper(s);
    // The length of the original first character is measured apart, because its capital may take a
    // different number of bytes.
    std::size_t len = 0;
    for_each_char(s, [&](UChar32, std::string_view ch) {
        if (len == 0) len = ch.size();
    });
    return first + s.substr(len);
}

// A number as the amount columns take it: blanks removed, "," read as ".".
std::optional<double> amount_number(const std::string& value) {
    std::string s = delete_spaces(value);
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty()) return std::nullopt;
    return text::parse_decimal(s);
}

}  // namespace

// Position here is the position in the table and the value of Col, so the order of this list and
// of the enumeration must change together. The filling kind tells strip_and_fill how to treat an
// unfilled cell.
const std::array<UploadColumn, kColumnCount>& upload_columns() {
    using F = Filling;
    static const std::array<UploadColumn, kColumnCount> cols = {{
        {"RecType", F::Required}, {"assignmentFactUuid", F::Optional}, {"LMSZID", F::Required},
        {"categoryID", F::Required}, {"ONMSZCode", F::Required}, {"LMSZProviderCode", F::Optional},
        {"providerCode", F::Optional}, {"SNILS_recip", F::Required}, {"FamilyName_recip", F::Required},
        {"Name_recip", F::Required}, {"Patronymic_recip", F::Optional}, {"Gender_recip", F::Required},
        {"BirthDate_recip", F::Required}, {"doctype_recip", F::Required}, {"doc_Series_recip", F::Free},
        {"doc_Number_recip", F::Required}, {"doc_IssueDate_recip", F::Required}, {"doc_Issuer_recip", F::Required},
        {"SNILS_reason", F::Required}, {"FamilyName_reason", F::Required}, {"Name_reason", F::Required},
        {"Patronymic_reason", F::Optional}, {"Gender_reason", F::Required}, {"BirthDate_reason", F::Required},
        {"kinshipTypeCode", F::Optional}, {"doctype_reason", F::Required}, {"doc_Series_reason", F::Free},
        {"doc_Number_reason", F::Required}, {"doc_IssueDate_reason", F::Required},
        {"doc_Issuer_reason", F::Required}, {"decision_date", F::Required}, {"dateStart", F::Required},
        {"dateFinish", F::Free}, {"usingSign", F::Required}, {"criteria", F::Optional},
        {"criteriaCode", F::Optional}, {"FormCode", F::Required}, {"amount", F::Required},
        {"measuryCode", F::Optional}, {"monetization", F::Required}, {"content", F::Optional},
        {"comment", F::Optional}, {"equivalentAmount", F::Optional},
    }};
    return cols;
}

// Returns null both for an unknown measure and for a category that the measure does not have. The
// pointer leads into the registry's own map, so the registry must outlive its use.
const std::string* LmszRegistry::category_name(const std::string& measure, const std::string& category) const {
    auto m = categories.find(measure);
    if (m == categories.end()) return nullptr;
    auto c = m->second.find(category);
    return c == m->second.end() ? nullptr : &c->second;
}

// ---------------------------------------------------------------------------
// Cleaning and filling.

void strip_and_fill(Cell& cell, Filling filling) {
    // Most cells need neither step: they are left as they are, not copied.
    if (cell.is_text()) {
        std::string& t = cell.text();
        const std::string_view kept = names::trim_space(t);
        // The new string is built from the view before it replaces t; the view points into t and
        // must not be used after that.
        if (kept.size() != t.size()) t = std::string(kept);
        // Comes after trimming, so a semicolon at the end leaves a trailing blank, which
        // check_issuer removes later.
        std::replace(t.begin(), t.end(), ';', ' ');
    }
    // Trims again because the replacement can create a blank text: ";" has become " " and counts
    // as filled with spaces only.
    const bool blank = cell.is_text() && names::trim_space(cell.text()).empty();
    switch (filling) {
        case Filling::Required:
            if (cell.missing()) cell = Cell(kNotFilled);
            else if (blank) cell = Cell(kOnlySpaces);
            return;
        case Filling::Optional:
            // Made missing so that the rules which skip missing cells do not report an optional
            // field.
            if (blank) cell = Cell();
            return;
        case Filling::Free: return;
    }
}

// Removes white space of the kinds names::space_length_at knows, whereas delete_spaces below
// removes only the ordinary blank.
std::string drop_space_symbols(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = names::space_length_at(text, i)) {
            i += n;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Tabs and no-break spaces stay in the text, so the code and number checks that follow still see
// them.
std::string delete_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// ---------------------------------------------------------------------------
// The column rules.

std::string check_rec_type(const std::string& value) {
    // The comparison is exact, letter case included: "fact" is rejected.
    if (is_error_text(value) || listed(kRecTypes, value)) return value;
    return "Ошибка: значение " + value + " отличается от допустимого";
}

// Expects rec_type as check_rec_type left it. If that failed, or the type is among the first
// three, the identifier is passed on unchecked; from "AlterationBasedOnRecalculation" on it is
// required and checked.
Cell check_fact_uuid(const Cell& value, const std::string& rec_type) {
    if (is_error_text(rec_type)) return value;
    const auto type = std::find(kRecTypes.begin(), kRecTypes.end(), rec_type);
    if (type == kRecTypes.end() || type - kRecTypes.begin() < static_cast<std::ptrdiff_t>(kFirstTypeWithUuid))
        return value;
    if (value.missing())
        return Cell("Ошибка: assignmentFactUuid не заполнен несмотря на то что указан RecType отличный от Fact, "
                    "Reason, Criteria");
    return Cell(check_identifier(value.to_text()));
}

// Tests the length and the set of characters, not where the hyphens stand. Capital letters fail.
// The size is in bytes, which equals characters for any value that passes.
std::string check_identifier(const std::string& value) {
    const bool ok = value.size() == 36 && std::all_of(value.begin(), value.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-';
                    });
    if (ok) return value;
    return "Ошибка: в значении " + value +
           " найдены символы отличающиеся от маленьких латинских букв, цифр и тире или в значении не 36 символов.";
}

std::string check_lmszid(const std::string& value, const LmszRegistry& registry) {
    if (is_error_text(value)) return value;
    // The identifier is returned without its white space, so later lookups by it, such as those
    // for the category and the summary, find the registry's key.
    const std::string id = check_identifier(drop_space_symbols(value));
    if (is_error_text(id) || registry.has_measure(id)) return id;
    return "Ошибка: указанный идентификатор ЛМСЗ(LMSZID) -" + id + " отсутствует в файле с реестром ЛМСЗ ";
}

// Takes the measure identifier after check_lmszid has cleaned it. A malformed or unknown category,
// or a failed measure, ends in the same text saying that the pair cannot be checked; only two
// identifiers that are each valid reach the test of the pair.
std::string check_category_id(const std::string& value, const std::string& lmszid, const LmszRegistry& registry) {
    std::string id = value;
    if (!is_error_text(id)) {
        id = check_identifier(drop_space_symbols(value));
        // Asks whether any measure has the category; whether this measure has it is decided at the
        // end.
        if (!is_error_text(id) && !registry.category_ids.count(id))
            id = "Ошибка: указанный идентификатор категории получателей(categoryID) -" + id +
                 " отсутствует в файле с реестром ЛМСЗ";
    }
    if (is_error_text(lmszid) || is_error_text(id))
        return "Ошибка: не удается проверить соответствие идентификатора категории пользователя идентификатору "
               "ЛМСЗ. Из за наличия ошибки в LMSZID или указан идентификатор категории которого нет в реестре мер";
    if (registry.category_name(lmszid, id)) return id;
    return "Ошибка: указанный идентификатор категории получателей(categoryID) -" + id +
           " не относится к идентификатору ЛМСЗ(LMSZID) -" + lmszid + ".";
}

std::string check_onmsz_code(const std::string& value) {
    if (is_error_text(value)) return value;
    const std::string code = drop_space_symbols(value);
    bool ok = code.size() == 11 && code[4] == '.';
    // Position 4 is the dot already tested, the other ten must be digits: "1234.567890" passes.
    for (std::size_t i = 0; ok && i < code.size(); ++i) ok = i == 4 || is_digit(code[i]);
    if (ok) return code;
    return "Ошибка: значение " + code + " отличается от формата 0000.000000";
}

std::string snils_digits_rule(const std::string& value) {
    // Separators fall away before counting: "123-456-789 00" becomes "12345678900". Only the count
    // is tested, and the message gives the count found along with the original cell.
    const std::string digits = ascii_digits(value);
    if (digits.size() == 11) return digits;
    return "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке " + std::to_string(digits.size()) +
           " цифр(ы). В ячейке указано - " + value;
}

std::string check_snils(const std::string& value) {
    if (is_error_text(value)) return value;
    return snils_digits_rule(value);
}

// Drops stray signs, reduces white space and then tests the form, so "иванов." becomes "Иванов".
// Patronymics come with errors_pass false: as an optional column they receive no error text from
// strip_and_fill, so there is none to let through.
std::string processing_name(const std::string& value, bool errors_pass) {
    if (errors_pass && is_error_text(value)) return value;
    std::string kept;
    kept.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (const std::size_t n = names::space_length_at(value, i)) {
            kept.append(value, i, n);
            i += n;
            continue;
        }
        // Latin and Russian letters and digits without asking ICU.
        const auto b0 = static_cast<unsigned char>(value[i]);
        if (b0 < 0x80) {
            // Latin letters and digits are kept although no valid name has them, so that
            // is_name_form rejects the name; dropping them would turn a mistyped name into a
            // shorter one that passes.
            if ((b0 >= '0' && b0 <= '9') || (b0 >= 'A' && b0 <= 'Z') || (b0 >= 'a' && b0 <= 'z') || b0 == '_' || b0 == '-')
                kept += static_cast<char>(b0);
            ++i;
            continue;
        }
        if (i + 1 < value.size()) {
            const auto b1 = static_cast<unsigned char>(value[i + 1]);
            // The UTF-8 pairs of Ё and А to п after 0xD0, and of ё and р to я after 0xD1.
            if ((b0 == 0xD0 && (b1 == 0x81 || (b1 >= 0x90 && b1 <= 0xBF))) ||
                (b0 == 0xD1 && (b1 == 0x91 || (b1 >= 0x80 && b1 <= 0x8F)))) {
                kept.append(value, i, 2);
                i += 2;
                continue;
            }
        }
        std::size_t next = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(value.data()), next, static_cast<int32_t>(value.size()), c);
        // The slower way for all other characters. Letters and digits of other scripts stay and
        // fail the form test; invalid bytes and other signs are dropped.
        if (c >= 0 && (u_isalnum(c) || c == '_' || c == '-')) kept.append(value, i, next - i);
        i = next;
    }
    // Runs after the signs are gone, since removing one can join two blanks: "Анна . Мария" would
    // otherwise keep a double blank and fail.
    const std::string name = collapse_space(kept);
    if (is_name_form(name)) return first_char_upper(name);
    return "Ошибка: в значение " + name +
           ". Допустимы только буквы русского алфавита,дефис, пробел. Возможно лишний пробел рядом с дефисом или "
           "вместо русской буквы случайно записана английская. Например c-с или o-о";
}

std::string check_gender(const std::string& value) {
    if (is_error_text(value)) return value;
    // Only the first letter counts: "мужской" gives "М". A Latin M is a different character and is
    // rejected.
    const std::string first = names::first_upper(value);
    if (first == "М" || first == "Ж") return first;
    return "Ошибка: " + value + " неправильное значение";
}

std::string check_doctype(const std::string& value) {
    if (is_error_text(value)) return value;
    // Both "3" and "0 3" arrive at "03", the form in which the series and number rules compare the
    // type.
    const std::string code = with_leading_zero(delete_spaces(value), '1', '8');
    if (is_listed_code(code, '1', '8')) return code;
    return "Ошибка: " + code + " не входит в список допустимых 01,02,03,04,05,06,07,08";
}

Cell check_doc_series(const Cell& value, const std::string& doctype) {
    // Other document types keep their series unchecked, and a failed type leaves no way to choose
    // a check.
    if (is_error_text(doctype) || (doctype != "03" && doctype != "05")) return value;
    if (value.empty_or_missing())
        return Cell("Ошибка: не заполнена серия свидетельства о рождении или паспорта гражданина РФ");
    const std::string series = delete_spaces(value.to_text());
    if (doctype == "05") {
        // Upper case comes first, so "ii-мю" is accepted and stored as "II-МЮ".
        const std::string up = upper(series);
        // 1 to 5 Roman numerals, a hyphen, two capital Cyrillic letters.
        const std::size_t dash = up.find('-');
        bool ok = dash != std::string::npos && dash >= 1 && dash <= 5 &&
                  std::all_of(up.begin(), up.begin() + static_cast<std::ptrdiff_t>(dash),
                              [](char c) { return std::string_view("IVXLCDM").find(c) != std::string_view::npos; });
        if (ok) {
            // Counted in characters, because a Cyrillic letter takes two bytes in UTF-8.
            std::size_t letters = 0;
            for_each_char(std::string_view(up).substr(dash + 1), [&](UChar32 c, std::string_view) {
                ok = ok && support_functions::is_cyrillic_capital(static_cast<char32_t>(c));
                ++letters;
            });
            ok = ok && letters == 2;
        }
        if (ok) return Cell(up);
        return Cell("Ошибка: " + up +
                    " серия свидетельства должна соответствовать следующим требованиям 2 римские цифры, дефис и "
                    "две заглавные русские буквы");
    }
    // Type "03" from here on: "45 08" becomes "4508", and other signs are ignored as long as four
    // digits remain.
    const std::string digits = ascii_digits(series);
    if (digits.size() == 4) return Cell(digits);
    return Cell("Ошибка: " + series + " серия паспорта должна состоять из 4 цифр");
}

Cell check_doc_number(const Cell& value, const std::string& doctype) {
    if (is_error_text(doctype) || (doctype != "03" && doctype != "05")) return value;
    // The number is a required column, so strip_and_fill may have put an error text here; it must
    // survive and not be replaced by a complaint about digits. The series column is of the Free
    // kind and gets no such text.
    if (const std::string* t = value.text_if(); t && is_error_text(*t)) return value;
    const std::string number = delete_spaces(value.to_text());
    const std::string digits = ascii_digits(number);
    // Only the digits are counted and stored, so "№ 123456" becomes "123456".
    if (digits.size() == 6) return Cell(digits);
    return Cell("Ошибка: " + number + " номер свидетельства или паспорта РФ должен состоять из 6 цифр");
}

std::string check_issuer(const std::string& value) {
    if (is_error_text(value)) return value;
    // Collapsing leaves at most one blank at each end, which the trim then takes away.
    return std::string(names::trim_space(collapse_space(value)));
}

// The code may be absent, but if it is given the list depends on the gender, so a failed gender
// makes the code uncheckable.
Cell check_kinship_type_code(const Cell& value, const std::string& gender_reason) {
    if (value.missing()) return value;
    if (is_error_text(gender_reason)) return Cell("Ошибка: допустимые значения для колонки Gender_reason это М или Ж");
    const std::string code = delete_spaces(value.to_text());
    if (text::utf8_length(code) != 7) return Cell("Ошибка: количество цифр в " + code + " не равно 7");
    const bool female = gender_reason == "Ж";
    // check_gender has left "М" or "Ж" here, so whatever is not "Ж" means the male list.
    if (female ? listed(kKinshipFemale, code) : listed(kKinshipMale, code)) return Cell(code);
    return Cell("Ошибка: значение " + code +
                " не входит в список допустимых значений для колонки kinshipTypeCode при значении в колонке "
                "Gender_reason равном " +
                (female ? "Ж" : "М"));
}

std::string check_using_sign(const std::string& value) {
    if (is_error_text(value)) return value;
    // Folding the case first lets "ДА" and "да" both end as "Да".
    const std::string lower = text::to_lower(value);
    if (lower == "да") return "Да";
    if (lower == "нет") return "Нет";
    return "Ошибка: " + value + " допустимые значения это Да, Нет, да, нет";
}

// The limit is in characters, not bytes. Numbers and earlier error texts pass, and the message
// keeps the full text so that the input is not lost.
Cell check_length(const Cell& value, std::size_t max_chars) {
    const std::string* t = value.text_if();
    if (!t || is_error_text(*t) || text::utf8_length(*t) <= max_chars) return value;
    return Cell("Ошибка: Длина значения больше " + std::to_string(max_chars) + " символов " + *t);
}

std::string check_form_code(const std::string& value) {
    if (is_error_text(value)) return value;
    const std::string code = with_leading_zero(delete_spaces(value), '1', '4');
    if (is_listed_code(code, '1', '4')) return code;
    return "Ошибка: " + code + " не входит в список допустимых 01,02,03,04";
}

// A text that parses is stored as a number, so the cell changes its type; a cell that already
// holds a number is left alone.
Cell check_amount(const Cell& value) {
    const std::string* t = value.text_if();
    if (!t || is_error_text(*t)) return value;
    if (auto v = amount_number(*t)) return Cell(*v);
    return Cell("Ошибка: " + *t + " не является числом или в числе есть пробелы");
}

Cell check_measury_code(const Cell& value, const std::string& form_code) {
    if (is_error_text(form_code)) return Cell(kFormCodeError);
    // With form "01" the unit is not examined, whether filled or not.
    if (form_code == "01") return value;
    if (value.missing())
        return Cell("Ошибка: ячейка в колонке measury_Сode не заполнена хотя в колонке FormCode указано одно из "
                    "значений 02,03,04");
    std::string code = delete_spaces(value.to_text());
    // The accepted single digits are those whose two-character form is in kUnits: "3" becomes
    // "03", while "2" stays as it is and is rejected.
    if (code.size() == 1 && std::string_view("134567").find(code[0]) != std::string_view::npos) code = "0" + code;
    if (listed(kUnits, code)) return Cell(code);
    return Cell("Ошибка: " + code +
                " допустимые значения в колонке measury_Code это 01,03,04,05,06,07,383,796,778,744,9910,166");
}

// Derived from the form code alone; whatever the column held is replaced, so "03" gives "Да" and
// the other valid codes "Нет".
Cell processing_monetization(const std::string& form_code) {
    if (is_error_text(form_code)) return Cell(kFormCodeError);
    return Cell(form_code == "03" ? "Да" : "Нет");
}

Cell check_equivalent_amount(const Cell& value, const std::string& form_code) {
    if (is_error_text(form_code)) return Cell(kFormCodeError);
    // Unlike check_amount, this allows a missing value and leaves the cell as it is for form "01".
    if (form_code == "01" || value.missing()) return value;
    const std::string* t = value.text_if();
    if (!t) return value;
    if (auto v = amount_number(*t)) return Cell(*v);
    return Cell("Ошибка: " + *t + " не является числом или в числе есть пробелы");
}

// ---------------------------------------------------------------------------
// The whole table.

namespace {

// One row of the table during the rules: the cells of the columns a rule depends on.
struct RowCells {
    const Table& table;
    std::size_t row;
    // Reads the table as it stands at that moment, so a rule sees the cleaned value of a column
    // whose rule has already run and the raw one otherwise.
    std::string text(Col c) const { return table.at(row, static_cast<std::size_t>(c)).to_text(); }
};

struct Context {
    const LmszRegistry& registry;
    const DateTime& today;
};

using Rule = std::function<Cell(const Cell&, const RowCells&, const Context&)>;

// A rule on text only: a missing cell stays missing.
Rule on_text(std::string (*fn)(const std::string&)) {
    // Missing cells are passed over so that an optional field does not turn into an error;
    // required ones already hold a text from strip_and_fill.
    return [fn](const Cell& v, const RowCells&, const Context&) { return v.missing() ? v : Cell(fn(v.to_text())); };
}

Rule name_rule(bool errors_pass) {
    return [errors_pass](const Cell& v, const RowCells&, const Context&) {
        return v.missing() ? v : Cell(processing_name(v.to_text(), errors_pass));
    };
}

// True for birth and issue dates, false for the decision, start and finish dates. The two kinds
// differ only in the conversion called; both get the run's date.
Rule date_rule(bool not_after_today) {
    return [not_after_today](const Cell& v, const RowCells&, const Context& ctx) {
        if (v.missing()) return v;
        return Cell(not_after_today ? support_functions::convert_to_date_egisso_cheking(v.to_text(), ctx.today)
                                    : support_functions::convert_to_date_start_finish_egisso_cheking(v.to_text(), ctx.today));
    };
}

// The rules of one person (the recipient or the person through whom the right arises).
void add_person_rules(std::vector<std::pair<Col, Rule>>& rules, Col snils, Col family, Col name, Col patronymic,
                      Col gender, Col birth) {
    rules.emplace_back(snils, on_text(check_snils));
    rules.emplace_back(family, name_rule(true));
    rules.emplace_back(name, name_rule(true));
    rules.emplace_back(patronymic, name_rule(false));
    // Has to be applied before the rule for kinshipTypeCode, which reads the cleaned gender of the
    // reason person.
    rules.emplace_back(gender, on_text(check_gender));
    rules.emplace_back(birth, date_rule(true));
}

void add_document_rules(std::vector<std::pair<Col, Rule>>& rules, Col doctype, Col series, Col number, Col issue,
                        Col issuer) {
    // Must come before series and number. If they ran first they would read "3" instead of "03",
    // and would leave the document unchecked.
    rules.emplace_back(doctype, on_text(check_doctype));
    // The column is captured by value, because the stored rule outlives this call.
    rules.emplace_back(series, [doctype](const Cell& v, const RowCells& row, const Context&) {
        return check_doc_series(v, row.text(doctype));
    });
    rules.emplace_back(number, [doctype](const Cell& v, const RowCells& row, const Context&) {
        return check_doc_number(v, row.text(doctype));
    });
    rules.emplace_back(issue, date_rule(true));
    rules.emplace_back(issuer, on_text(check_issuer));
}

// The column rules in the order they are applied.
const std::vector<std::pair<Col, Rule>>& column_rules() {
    // Built once on first use. Initialisation of a local static is thread-safe, which matters
    // because reading threads check several tables at a time; afterwards the list is only read.
    static const std::vector<std::pair<Col, Rule>> rules = [] {
        std::vector<std::pair<Col, Rule>> r;
        r.emplace_back(Col::RecType, on_text(check_rec_type));
        r.emplace_back(Col::AssignmentFactUuid, [](const Cell& v, const RowCells& row, const Context&) {
            return check_fact_uuid(v, row.text(Col::RecType));
        });
        r.emplace_back(Col::LMSZID, [](const Cell& v, const RowCells&, const Context& ctx) {
            return v.missing() ? v : Cell(check_lmszid(v.to_text(), ctx.registry));
        });
        // Follows LMSZID, whose cleaned identifier or error text it needs.
        r.emplace_back(Col::CategoryID, [](const Cell& v, const RowCells& row, const Context& ctx) {
            return v.missing() ? v : Cell(check_category_id(v.to_text(), row.text(Col::LMSZID), ctx.registry));
        });
        r.emplace_back(Col::ONMSZCode, on_text(check_onmsz_code));
        add_person_rules(r, Col::SnilsRecip, Col::FamilyNameRecip, Col::NameRecip, Col::PatronymicRecip,
                         Col::GenderRecip, Col::BirthDateRecip);
        add_document_rules(r, Col::DoctypeRecip, Col::DocSeriesRecip, Col::DocNumberRecip, Col::DocIssueDateRecip,
                           Col::DocIssuerRecip);
        add_person_rules(r, Col::SnilsReason, Col::FamilyNameReason, Col::NameReason, Col::PatronymicReason,
                         Col::GenderReason, Col::BirthDateReason);
        r.emplace_back(Col::KinshipTypeCode, [](const Cell& v, const RowCells& row, const Context&) {
            return check_kinship_type_code(v, row.text(Col::GenderReason));
        });
        add_document_rules(r, Col::DoctypeReason, Col::DocSeriesReason, Col::DocNumberReason,
                           Col::DocIssueDateReason, Col::DocIssuerReason);
        // dateFinish may stay missing, since strip_and_fill leaves that column unfilled and the
        // rule skips missing cells.
        for (Col c : {Col::DecisionDate, Col::DateStart, Col::DateFinish}) r.emplace_back(c, date_rule(false));
        r.emplace_back(Col::UsingSign, on_text(check_using_sign));
        r.emplace_back(Col::Criteria, [](const Cell& v, const RowCells&, const Context&) { return check_length(v, 200); });
        r.emplace_back(Col::CriteriaCode, [](const Cell& v, const RowCells&, const Context&) { return check_length(v, 10); });
        // The rules for measuryCode, monetization and equivalentAmount read this column and so
        // have to follow it.
        r.emplace_back(Col::FormCode, on_text(check_form_code));
        r.emplace_back(Col::Amount, [](const Cell& v, const RowCells&, const Context&) { return check_amount(v); });
        r.emplace_back(Col::MeasuryCode, [](const Cell& v, const RowCells& row, const Context&) {
            return check_measury_code(v, row.text(Col::FormCode));
        });
        // Ignores its own cell, so an error text for an unfilled cell is overwritten with the
        // derived value.
        r.emplace_back(Col::Monetization, [](const Cell&, const RowCells& row, const Context&) {
            return processing_monetization(row.text(Col::FormCode));
        });
        r.emplace_back(Col::EquivalentAmount, [](const Cell& v, const RowCells& row, const Context&) {
            return check_equivalent_amount(v, row.text(Col::FormCode));
        });
        return r;
    }();
    return rules;
}

}  // namespace

// Needs a table with the columns of upload_columns() in that order, since they are addressed by
// position. The number of rows stays the same, which lets callers derive sheet rows from
// positions.
void processing_egisso_table(Table& table, const LmszRegistry& registry, const DateTime& today) {
    const auto& columns = upload_columns();
    for (std::size_t c = 0; c < kColumnCount; ++c)
        for (auto& cell : table.col(c)) strip_and_fill(cell, columns[c].filling);

    const Context ctx{registry, today};
    // One column is finished over all rows before the next begins. LMSZProviderCode, providerCode,
    // content and comment have no rule, so they are only cleaned and scanned for mixed letters.
    for (const auto& [col, rule] : column_rules()) {
        Column& cells = table.col(static_cast<std::size_t>(col));
        // The rule returns a new cell, so its input can still be read until the assignment.
        for (std::size_t r = 0; r < table.rows(); ++r) cells[r] = rule(cells[r], RowCells{table, r}, ctx);
    }

    for (std::size_t c = 0; c < table.cols(); ++c)
        for (auto& cell : table.col(c))
            if (const std::string* t = cell.text_if())
                if (auto mixed = support_functions::find_mixing_alphabets(*t)) cell = Cell(std::move(*mixed));
}

}  // namespace veltara::cheking_egisso
