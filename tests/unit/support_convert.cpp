/*
 * Checks the converters that turn loosely typed cell values into numbers, dates, SNILS numbers and
 * class names. Most tests run a table of inputs through one converter and compare each result,
 * with no state carried between cases. Bad input is expected to come back as an ordinary value,
 * not as an exception: 0 for numbers, a missing cell or an error text for dates, and an error text
 * for SNILS and class names. A caller therefore has to look at the result itself to notice a
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/support_functions_convert.h"

using namespace veltara;
using namespace veltara::support_functions;

namespace {
// The wording is spelled out here, not taken from the library, so a changed message fails the
// tests. The refused text goes between the two date parts.
const std::string kDateError1 = "Некорректный формат даты - ";
const std::string kDateError2 = ", проверьте лишние пробелы,наличие точек";
const std::string kSnilsError = "Неправильное значение!В СНИЛС должно быть 11 цифр - ";
}  // namespace

// Text must be a whole number with at most one sign once outer whitespace is dropped, so "15.0"
// gives 0. Numeric cells are cut toward zero instead: 15.7 gives 15 and -5.9 gives -5. A result of
// 0 may thus mean either zero or a refusal.
TEST(ConvertToInt, WholeNumbersOnly) {
    struct Case { Cell value; std::int64_t expected; };
    // Both ends of the 64-bit range are accepted, and one past the maximum gives 0 instead of
    // wrapping round. NaN, infinity and 1e300 must be caught before a cast, because casting them
    // to an integer is undefined in C++.
    const Case cases[] = {
        {Cell("15"), 15}, {Cell("-3"), -3}, {Cell(" 7 "), 7}, {Cell("\t+12\n"), 12},
        {Cell("15.0"), 0}, {Cell("5,5"), 0}, {Cell(""), 0}, {Cell("abc"), 0}, {Cell("1 2"), 0},
        {Cell("+-5"), 0}, {Cell("--5"), 0}, {Cell("-"), 0}, {Cell("12abc"), 0},
        {Cell("9223372036854775807"), 9223372036854775807LL},
        {Cell("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {Cell("9223372036854775808"), 0}, {Cell("99999999999999999999999"), 0},
        {Cell(15.7), 15}, {Cell(-5.9), -5}, {Cell(0.0), 0}, {Cell(1e300), 0}, {Cell(std::nan("")), 0},
        {Cell(INFINITY), 0},
        {Cell::boolean(true), 1}, {Cell::boolean(false), 0},
        {Cell(), 0}, {Cell(DateTime{2024, 1, 15}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_to_int(c.value), c.expected) << c.value.to_text();
}

TEST(ConvertToFloat, DecimalNumbersWithAPoint) {
    struct Case { Cell value; double expected; };
    // "inf", "nan" and "0x10" are forms that strtod would accept, and "1e400" overflows a double;
    // all must give 0. A decimal comma is refused as well, so "15,5" gives 0, not 15.
    const Case cases[] = {
        {Cell("15.5"), 15.5}, {Cell("2.5"), 2.5}, {Cell("1e3"), 1000}, {Cell("-4"), -4}, {Cell(" 3.25 "), 3.25},
        {Cell(".5"), 0.5}, {Cell("5."), 5}, {Cell("+1.5E-1"), 0.15},
        {Cell("15,5"), 0}, {Cell(""), 0}, {Cell("abc"), 0}, {Cell("inf"), 0}, {Cell("nan"), 0},
        {Cell("-infinity"), 0}, {Cell("1e400"), 0}, {Cell("0x10"), 0}, {Cell("+-1"), 0}, {Cell("1.5.2"), 0},
        {Cell(7.25), 7.25}, {Cell::boolean(true), 1}, {Cell::boolean(false), 0},
        {Cell(), 0}, {Cell(DateTime{2024, 1, 15}), 0},
    };
    // Allows for the last bits of rounding, as 0.15 has no exact binary form.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(convert_to_float(c.value), c.expected) << c.value.to_text();
}

TEST(ConvertToDate, TwoTextFormsAndTheErrorText) {
    const DateTime jan15{2024, 1, 15};
    EXPECT_EQ(convert_to_date(Cell("2024-01-15 00:00:00")), Cell(jan15));
    EXPECT_EQ(convert_to_date(Cell("2024-01-15 10:20:30")), Cell(DateTime{2024, 1, 15, 10, 20, 30}));
    EXPECT_EQ(convert_to_date(Cell("15.01.2024")), Cell(jan15));
    EXPECT_EQ(convert_to_date(Cell("05.03.2024")), Cell(DateTime{2024, 3, 5}));
    EXPECT_EQ(convert_to_date(Cell("29.02.2024")), Cell(DateTime{2024, 2, 29}));
    EXPECT_EQ(convert_to_date(Cell("01.01.0001")), Cell(DateTime{1, 1, 1}));
    // This exact phrase counts as no date. With a trailing space, as in the refused list below, it
    // becomes an error text.
    EXPECT_TRUE(convert_to_date(Cell("Нет статуса")).missing());
    EXPECT_TRUE(convert_to_date(Cell()).missing());
    // Only text is parsed: a number gives a missing cell, and so does a cell that already holds a
    // date.
    EXPECT_TRUE(convert_to_date(Cell(45306.0)).missing());
    EXPECT_TRUE(convert_to_date(Cell(jan15)).missing());

    // Each of these is refused whole, the text repeated unchanged.
    const char* refused[] = {"15.1.2024", "15.01.24", " 15.01.2024", "15.01.2024 ", "31.02.2024",
                             "29.02.2023", "01.13.2024", "00.01.2024", "01.01.0000", "2024-01-15",
                             "2024-02-30 00:00:00", "2024-1-15 00:00:00", "15 января 2024", "", "Нет статуса "};
    // Having the right form is not enough, the day must exist: 29.02.2024 passes above, but
    // 29.02.2023 is refused. Spaces are not trimmed and digits not filled in, so "15.1.2024" fails
    // too.
    for (const char* text : refused)
        EXPECT_EQ(convert_to_date(Cell(text)), Cell(kDateError1 + text + kDateError2)) << text;
}

TEST(CreateDocConvertDate, OnlyDatesGiveText) {
    EXPECT_EQ(create_doc_convert_date(Cell(DateTime{2024, 1, 15})), Cell("15.01.2024"));
    // The time of day is dropped; day and month are padded to two digits and the year to four.
    EXPECT_EQ(create_doc_convert_date(Cell(DateTime{2024, 1, 5, 13, 14, 15})), Cell("05.01.2024"));
    EXPECT_EQ(create_doc_convert_date(Cell(DateTime{1, 2, 3})), Cell("03.02.0001"));
    // Text that looks like a date is not parsed here. The error text of convert_to_date also gives
    // a missing cell, so it cannot pass for a date when the two are chained.
    for (const Cell& c : {Cell(), Cell("15.01.2024"), Cell(kDateError1 + "x" + kDateError2), Cell(5.0),
                          Cell::boolean(true)})
        EXPECT_TRUE(create_doc_convert_date(c).missing()) << c.to_text();
}

TEST(Snils, BothFormsAndTheCountInTheError) {
    struct Case { Cell value; std::string dash; std::string plain; };
    // Only the digits count, whatever stands between them: eleven are regrouped as 3-3-3 and 2. A
    // numeric cell must be read without a decimal part, as ".0" would add a twelfth digit. The
    // error repeats the original value and then the number of digits found; the "-" before it is a
    // dash, not a minus.
    const Case cases[] = {
        {Cell("123 456 789 01"), "123-456-789 01", "12345678901"},
        {Cell("123-456-789-01"), "123-456-789 01", "12345678901"},
        {Cell("123-456-789 01"), "123-456-789 01", "12345678901"},
        {Cell("№12345678901!"), "123-456-789 01", "12345678901"},
        {Cell(12345678901.0), "123-456-789 01", "12345678901"},
        {Cell("1234567890"), kSnilsError + "1234567890 -10 цифр", kSnilsError + "1234567890 -10 цифр"},
        {Cell("123456789012"), kSnilsError + "123456789012 -12 цифр", kSnilsError + "123456789012 -12 цифр"},
        {Cell(""), kSnilsError + " -0 цифр", kSnilsError + " -0 цифр"},
        {Cell(), kSnilsError + " -0 цифр", kSnilsError + " -0 цифр"},
        {Cell("нет"), kSnilsError + "нет -0 цифр", kSnilsError + "нет -0 цифр"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_snils_dash(c.value), c.dash) << c.value.to_text();
        EXPECT_EQ(convert_snils_not_dash(c.value), c.plain) << c.value.to_text();
    }
}

TEST(SortNameClass, NumberThenLetters) {
    EXPECT_EQ(sort_name_class("11Б"), (ClassKey{11, "Б"}));
    EXPECT_EQ(sort_name_class("1А"), (ClassKey{1, "А"}));
    // Digits are joined across the space and the dash is dropped, so "1 0-А" is class 10, not 1.
    EXPECT_EQ(sort_name_class("1 0-А"), (ClassKey{10, "А"}));
    EXPECT_EQ(sort_name_class("5"), (ClassKey{5, ""}));
    EXPECT_EQ(sort_name_class("Б"), (ClassKey{0, "Б"}));  // no digit: number 0, no failure
    // A number too large for 64 bits stops at the maximum instead of overflowing.
    EXPECT_EQ(sort_name_class(std::string(40, '9')).number, std::numeric_limits<std::int64_t>::max());

    std::vector<std::string> names{"10А", "11Б", "1Б", "2А", "9Б", "1А", "10Б", "1а", "1B"};
    // The number is compared first, so "2А" comes before "10А", which plain text order would
    // reverse.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return sort_name_class(a) < sort_name_class(b); });
    // Letters compare by character code: Latin before Cyrillic, capitals before small letters.
    const std::vector<std::string> expected{"1B", "1А", "1Б", "1а", "2А", "9Б", "10А", "10Б", "11Б"};
    EXPECT_EQ(names, expected);
}

TEST(ClassNameChecks, DigitsAndLetters) {
    // The results expected from the two checks of one value: the value itself if it passes,
    // otherwise that check's message.
    struct Case { const char* value; const char* number; const char* alpha; };
    // Nothing is trimmed, so "7 " and "А " fail both checks. Passing values come back unchanged:
    // "07" keeps its zero and "АБ" may have two letters. No value passes both.
    const Case cases[] = {
        {"07", "07", kBadClassLetter},
        {"7 ", kBadClassNumber, kBadClassLetter},
        {" 5", kBadClassNumber, kBadClassLetter},
        {"5а", kBadClassNumber, kBadClassLetter},
        {"", kBadClassNumber, kBadClassLetter},
        {"Б", kBadClassNumber, "Б"},
        {"b", kBadClassNumber, "b"},
        {"Б1", kBadClassNumber, kBadClassLetter},
        {"А ", kBadClassNumber, kBadClassLetter},
        {"АБ", kBadClassNumber, "АБ"},
        {"Ё", kBadClassNumber, "Ё"},
        {"-", kBadClassNumber, kBadClassLetter},
        {"١٢", "١٢", kBadClassLetter},  // Arabic-Indic decimal digits are digits
        {"²", kBadClassNumber, kBadClassLetter},  // a superscript is no decimal digit
        {"\xd0", kBadClassNumber, kBadClassLetter},  // broken UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_status_number_class(c.value), c.number) << c.value;
        EXPECT_EQ(check_status_alpha_class(c.value), c.alpha) << c.value;
    }
}
