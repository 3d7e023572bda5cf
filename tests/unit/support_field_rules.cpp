// The date rule and the mixed-alphabet rule of the cleaning tools.
#include "support/support_functions_field_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace veltara;
using namespace veltara::support_functions;

namespace {

const DateTime kToday{2024, 9, 1, 10, 0, 0};
const std::string kFuture = ", превышает текущую дату. Проверьте значение или системное время на компьютере";

std::string bad(const std::string& v) { return "Ошибка: " + v + ", проверьте  правильность даты"; }

// The error word anywhere in a text, also right at its start or end, after
// capital О's that begin no such word; a part of it, its lower-case form or
// a Latin letter inside it is no error text.
TEST(ErrorText, FoundWhereverItStands) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"Ошибка", true},
        {"Ошибка: не заполнено", true},
        {"Значение. Ошибка", true},
        {"ООООшибка", true},
        {"Олег Ольгин Ошибк", false},
        {"ошибка", false},
        {"Ошибкa", false},  // Latin a
        {"\x9E\x9EОшибка", true},
        {"Ошиб", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(is_error_text(text), expected);
        // Every place in a longer text.
        for (std::size_t at = 0; at <= 9; ++at) {
            const std::string around = std::string(at, 'x') + text + std::string(9 - at, '\xD0');
            EXPECT_EQ(is_error_text(around), expected);
        }
    }
}

TEST(DateRule, ReadsTheFormsAndNamesEveryFault) {
    struct Case {
        std::string in;
        DateRule rule;
        std::string out;
    };
    const DateRule strict{false, true, true}, list{true, true, false}, free_dates{false, false, true};
    const Case cases[] = {
        {"2010-09-01 00:00:00", strict, "01.09.2010"},
        {"01.09.2010", strict, "01.09.2010"},
        {"01/09/2010", strict, "01.09.2010"},
        {"01 09 2010 г.", strict, "01.09.2010"},
        {"1.9.2010", strict, bad("1.9.2010")},           // six digits
        {"31.02.2010", strict, bad("31.02.2010")},       // no such day
        {"31/02/2010", strict, bad("31/02/2010")},
        {"01.09.2010 10:30", strict, bad("01.09.2010 10:30")},  // twelve digits
        // Year first only for lists; for the others the digits give 20.10.0901.
        {"2010-09-01", strict, "Ошибка: Не удалось конвертировать 2010-09-01 в формат ДД.ММ.ГГГГ"},
        {"2010-09-01", list, "01.09.2010"},
        {"2010-02-30", list, bad("2010-02-30")},         // the digits give 20.10.0230
        {"", strict, bad("")},
        {"Ошибка: уже отмечено", strict, "Ошибка: уже отмечено"},
        {"02.09.2024", strict, "Ошибка: 02.09.2024" + kFuture},
        {"01.09.2024", strict, "01.09.2024"},            // today itself is no error
        {"02.09.2024", free_dates, "02.09.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(apply_date_rule(c.in, kToday, c.rule), c.out);
    }
}

TEST(TextSteps, WhitespaceAndDigits) {
    struct Case {
        std::string in, squeezed, removed, digits;
    };
    const Case cases[] = {
        {"  a  b\t\nc ", "a b c", "abc", ""},
        {"\u00A0а\u2007б\u205F\u3000", "а б", "аб", ""},    // Unicode spaces
        {"\x1Cx\x1Fy", "x y", "xy", ""},                      // separators count as white space
        {"\u200Bx", "\u200Bx", "\u200Bx", ""},              // a zero-width space is none
        {"+7 (900) 12-34", "+7 (900) 12-34", "+7(900)12-34", "79001234"},
        {"٣ 3", "٣ 3", "٣3", "3"},                              // only ASCII digits are taken
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(squeeze_whitespace(c.in), c.squeezed);
        EXPECT_EQ(remove_whitespace(c.in), c.removed);
        EXPECT_EQ(ascii_digits(c.in), c.digits);
    }
}

TEST(MixedAlphabets, FindsMixedWordsOnly) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    const std::string head = " найдено смешение русского и английского: ";
    const Case cases[] = {
        {"Привет world 2024", std::nullopt},
        {"", std::nullopt},
        {"Ивaнов", "Ошибка: в тексте Ивaнов" + head + "Ошибка: в слове Ивaнов найдены английские буквы: a"},
        {"Cергей", "Ошибка: в тексте Cергей" + head + "Ошибка: в слове Cергей найдены английские буквы: C"},
        {"Hеllo", "Ошибка: в тексте Hеllo" + head + "Ошибка: в слове Hеllo найдены русские буквы: е"},
        {"abвг", "Ошибка: в тексте abвг" + head + "Ошибка: в слове abвг найдены русские буквы: в,г и английские буквы: a;b"},
        {"Ивaнов-Пeтров", "Ошибка: в тексте Ивaнов-Пeтров" + head +
                              "Ошибка: в слове Ивaнов найдены английские буквы: a; "
                              "Ошибка: в слове Пeтров найдены английские буквы: e"},
        {"Ёжик_x", "Ошибка: в тексте Ёжик_x" + head + "Ошибка: в слове Ёжик_x найдены английские буквы: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(find_mixing_alphabets(c.in), c.out);
    }
}

}  // namespace
