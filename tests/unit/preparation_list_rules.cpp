// The value rules of the list preparation, each as a table of cases, and the
// column kinds found in headers.
#include "lists/preparation_list_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltara;
using namespace veltara::preparation_list;

namespace {

// A fixed day makes the expected dates independent of the system clock. It carries 10:00, yet
// 01.09.2024 passes and 02.09.2024 is reported as lying in the future.
const DateTime kToday{2024, 9, 1, 10, 0, 0};

struct Case {
    std::string in;
    std::string out;
};

// Rule is a template parameter so that plain functions and the lambda around date_rule both fit.
// Anything callable with one string, whose result compares with a string, will do.
template <class Rule>
void check_rule(const char* name, Rule rule, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // The trace lasts for one pass of the loop and adds the rule and the input to a failure,
        // since the EXPECT line is shared by the tables.
        SCOPED_TRACE(std::string(name) + ": " + c.in);
        EXPECT_EQ(rule(c.in), c.out);
    }
}

TEST(ColumnKinds, FoundByWordsInTheHeader) {
    using K = ColumnKind;
    struct KindCase {
        std::string header;
        std::vector<ColumnKind> kinds;
    };
    // Matching ignores letter case, also for Cyrillic ("ФАМИЛИЯ"), and accepts a word inside a
    // longer header. Words that are too general on their own give an empty list: "Почта" has no
    // kind, while "Электронная почта" is an e-mail column.
    const KindCase cases[] = {
        {"ФИО ученика", {K::Name}},
        {"Имя отца", {K::Name}},
        {"ФАМИЛИЯ", {K::Name}},
        {"Отчество", {K::Name}},
        {"Дата рождения", {K::Date}},
        {"СНИЛС", {K::Snils}},
        {"ИНН", {K::Inn}},
        {"Серия паспорта", {K::PassportSeries}},
        {"Номер паспорта", {K::PassportNumber}},
        {"Серия и номер паспорта", {K::PassportSeries, K::PassportNumber}},
        {"Номер", {}},                                     // "номер" alone is no passport
        {"Код подразделения", {K::SubdivisionCode}},
        {"Код", {}},
        {"Телефон родителя", {K::Phone}},
        {"Электронная почта", {K::Email}},
        {"E-Mail", {K::Email}},
        {"e-mail", {K::Email}},
        {"Почта", {}},
        {"ФИО и дата рождения", {K::Name, K::Date}},      // both rules, in table order
        {"Класс", {}},
        {"Unnamed: 3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Comparing vectors also fixes the order of the kinds, which matters because prepare_cell
        // applies their rules one after another.
        EXPECT_EQ(column_kinds(c.header), c.kinds);
    }
}

TEST(GeneralCleaning, SpacesAndInvisibleCharacters) {
    check_rule("cleaning", general_cleaning,
               {
                   {"  Иванов   Иван  ", "Иванов Иван"},
                   {"Иванов\tИван\nИванович", "Иванов Иван Иванович"},
                   {"Иванов\u00A0Иван", "Иванов Иван"},          // no-break space
                   {"Иванов\u2009\u202FИван\u3000", "Иванов Иван"},  // thin, narrow and ideographic spaces
                   {"Ива\u00ADнов", "Иванов"},                     // soft hyphen
                   {"\uFEFFИванов\u200B", "Иванов"},               // byte-order mark, zero-width space
                   {" \u00A0 ", ""},
                   {"", ""},
                   {"Петров-Водкин", "Петров-Водкин"},
               });
}

TEST(NameRule, EveryWordCapitalised) {
    // A capital follows a space but not a hyphen or an apostrophe, and the other letters become
    // small: "o'NEIL" gives "O'neil". An error text has to pass through untouched, as capitalising
    // its words would turn it into "Ошибка: Не Заполнено".
    check_rule("name", name_rule,
               {
                   {"иВАНОВ иван", "Иванов Иван"},
                   {"иванова-петрова", "Иванова-петрова"},
                   {"ИВАНОВ ИВАН ИВАНОВИЧ", "Иванов Иван Иванович"},
                   {"ёлкин", "Ёлкин"},
                   {"o'NEIL", "O'neil"},
                   {"", "Ошибка: Не заполнено"},
                   {"Ошибка: Не заполнено", "Ошибка: Не заполнено"},  // left by another rule
               });
}

TEST(DateRuleOfLists, EveryFormAndFault) {
    // The two blanks after "проверьте" belong to the expected message, because the texts are
    // compared exactly.
    const std::string bad = ", проверьте  правильность даты";
    // The lambda supplies the second argument, today's date, which check_rule does not pass. Day
    // and month need two digits, so "1.9.2010" fails where "01.09.2010" passes. A time is accepted
    // after the year-first form but not after the day-first one. "31.02.2010" has the right shape
    // and fails because the day does not exist.
    check_rule("date", [](const std::string& v) { return date_rule(v, kToday); },
               {
                   {"2010-09-01", "01.09.2010"},
                   {"2010-09-01 00:00:00", "01.09.2010"},  // a date cell read as text
                   {"01.09.2010", "01.09.2010"},
                   {"01/09/2010", "01.09.2010"},
                   {"01 09 2010", "01.09.2010"},
                   {"01092010", "01.09.2010"},
                   {"1.9.2010", "Ошибка - Ошибка: 1.9.2010" + bad},
                   {"01.09.2010 10:30", "Ошибка - Ошибка: 01.09.2010 10:30" + bad},
                   {"31.02.2010", "Ошибка - Ошибка: 31.02.2010" + bad},
                   {"2010-02-30", "Ошибка - Ошибка: 2010-02-30" + bad},
                   {"00.00.0000", "Ошибка - Ошибка: 00.00.0000" + bad},
                   {"1 сентября 2010", "Ошибка - Ошибка: 1 сентября 2010" + bad},
                   {"01.01.0999", "Ошибка - Ошибка: 01.01.0999" + bad},
                   {"02.09.2024",
                    "Ошибка - Ошибка: 02.09.2024, превышает текущую дату. Проверьте значение или системное время на "
                    "компьютере"},
                   {"01.09.2024", "01.09.2024"},
                   {"", "Ошибка - Ошибка: Не заполнено"},
               });
}

TEST(DigitRules, CountOnlyTheDigits) {
    // Eleven digits are regrouped as 3-3-3-2 whatever stood between them. The error quotes the
    // input as it came and then the number of digits found. An empty value gives "Не заполнено"
    // without the "Ошибка:" prefix that the INN rule puts before it.
    check_rule("snils", snils_rule,
               {
                   {"12345678901", "123-456-789 01"},
                   {"123-456-789 01", "123-456-789 01"},
                   {"СНИЛС: 123 456 789 01", "123-456-789 01"},
                   {"1234567890", "Ошибка: В СНИЛС должно быть 11 цифр - 1234567890 -10 цифр"},
                   {"нет", "Ошибка: В СНИЛС должно быть 11 цифр - нет -0 цифр"},
                   {"", "Не заполнено"},
               });
    // Ten digits are refused here, since the rule asks for twelve.
    check_rule("inn", inn_rule,
               {
                   {"123456789012", "123456789012"},
                   {"1234 5678 9012", "123456789012"},
                   {"1234567890", "Ошибка: (ИНН физлица состоит из 12 цифр)- 1234567890 -10 цифр"},
                   {"", "Ошибка: Не заполнено"},
               });
    check_rule("series", passport_series_rule,
               {
                   {"45 10", "4510"},
                   {"4510", "4510"},
                   {"451", "Ошибка: в серии паспорта должно быть 4 цифры - 451"},
                   {"", "Ошибка: Не заполнено"},
               });
    check_rule("number", passport_number_rule,
               {
                   {"№ 123456", "123456"},
                   {"12345", "Ошибка: в номере паспорта должно быть 6 цифр - 12345"},
                   {"", "Ошибка: Не заполнено"},
               });
    // The six digits are cut again into 3-3, so input with or without the hyphen ends in the same
    // form. "77-001" holds five digits and is quoted unchanged in the error.
    check_rule("code", subdivision_code_rule,
               {
                   {"770001", "770-001"},
                   {"770-001", "770-001"},
                   {"77-001", "Ошибка: в коде подразделения должно быть 6 цифр в формате XXX-XXX - 77-001"},
                   {"", "Не заполнено"},
               });
}

TEST(FreeFormRules, PhoneAndEmail) {
    // The digits are joined with no check of their number: the extension 5 ends up as the last
    // digit of "890012345675", and a leading 8 is kept.
    check_rule("phone", phone_rule,
               {
                   {"+7 (900) 123-45-67", "79001234567"},
                   {"8-900-123-45-67 доб. 5", "890012345675"},
                   {"", "Ошибка: Не заполнено"},
               });
    // Blanks inside the address are removed, the no-break space included, not merely trimmed at
    // the ends.
    check_rule("email", email_rule,
               {
                   {"ivanov @ mail.ru", "ivanov@mail.ru"},
                   {"a b\u00A0c@d.ru", "abc@d.ru"},
                   {"", "Ошибка: Не заполнено"},
               });
}

// The whole chain: cleaning, the kinds' rules in order, then the mixed-alphabet rule.
TEST(PrepareCell, CleaningRulesThenMixedAlphabets) {
    using K = ColumnKind;
    // Input and result are cells and not strings, so that a case can tell an empty cell from a
    // text and can start from a number.
    struct ChainCase {
        Cell in;
        std::vector<ColumnKind> kinds;
        Cell out;
    };
    const std::string mix = " найдено смешение русского и английского: ";
    // The mixed-alphabet error quotes "Ивaнов" with a capital, which shows that the name rule ran
    // before it. A phone without digits ends as an empty cell. The number 12345678901.0 must
    // become text without a fraction, or the SNILS rule would count a twelfth digit.
    const ChainCase cases[] = {
        {Cell("  иВАНОВ\u00A0\u00A0иван "), {K::Name}, Cell("Иванов Иван")},
        {Cell(), {K::Name}, Cell("Ошибка: Не заполнено")},
        {Cell("   "), {K::Name}, Cell("Ошибка: Не заполнено")},  // blanks only count as empty
        {Cell(), {}, Cell()},
        {Cell("   "), {}, Cell()},
        {Cell("ивaнов"), {K::Name},
         Cell("Ошибка: в тексте Ивaнов" + mix + "Ошибка: в слове Ивaнов найдены английские буквы: a")},
        {Cell("Ива\u00ADнов"), {K::Name}, Cell("Иванов")},
        // A series error is not taken apart again by the number rule.
        {Cell("4510 123456"), {K::PassportSeries, K::PassportNumber},
         Cell("Ошибка: в серии паспорта должно быть 4 цифры - 4510 123456")},
        {Cell(), {K::Snils}, Cell("Не заполнено")},
        {Cell("нет телефона"), {K::Phone}, Cell()},
        {Cell(12345678901.0), {K::Snils}, Cell("123-456-789 01")},
        {Cell("Cергей Петров"), {},
         Cell("Ошибка: в тексте Cергей Петров" + mix + "Ошибка: в слове Cергей найдены английские буквы: C")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.to_text());
        EXPECT_EQ(prepare_cell(c.in, c.kinds, kToday), c.out);
    }
}

}  // namespace
