/*
 * Pins down how text becomes a date under several rules of different strictness. The general
 * reader takes many written forms, with numbers, month names or a time of day. The reference date
 * reader looks for one fixed form inside a longer text and falls back to a given moment when the
 * text is empty. The strict parsers accept a single layout and nothing around it. The readers
 * return an optional, which the tests turn into text so that dates and refusals can stand in the
 * same tables.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dates/dates.h"

using namespace veltara;
using veltara::dates::parse_date_general;
using veltara::dates::read_reference_date;

namespace {
// Writes a refusal as "none", a text that no date can produce, so a table needs only one column
// for the expected result.
std::string shown(const std::optional<DateTime>& d) { return d ? d->iso() : "none"; }
}  // namespace

TEST(GeneralDateReader, WrittenFormsOfADate) {
    struct Case { const char* text; const char* expected; };
    // The rows with a time show its limits: the fraction in 10:30:15.250 does not appear in the
    // result, 3:30 PM becomes 15:30 and 12:10 am becomes 00:10. Month names are accepted in either
    // language, in full or shortened, whatever their case.
    const Case cases[] = {
        {"15.01.2024", "2024-01-15 00:00:00"},
        {"15/01/2024", "2024-01-15 00:00:00"},
        {"15-01-2024", "2024-01-15 00:00:00"},
        {"1.9.2010", "2010-09-01 00:00:00"},
        {"01/09/2010", "2010-09-01 00:00:00"},
        {"  01.09.2010\t", "2010-09-01 00:00:00"},
        {"05.03.2024", "2024-03-05 00:00:00"},       // day first where the form leaves it open
        {"05.13.2024", "2024-05-13 00:00:00"},       // no 13th month: the other way round
        {"15.01.24", "2024-01-15 00:00:00"},
        {"2024-01-15", "2024-01-15 00:00:00"},
        {"2024/01/15", "2024-01-15 00:00:00"},
        {"2010-05-17", "2010-05-17 00:00:00"},
        {"2024-01-15 00:00:00", "2024-01-15 00:00:00"},
        {"2024-01-15 10:30:15", "2024-01-15 10:30:15"},
        {"2024-01-15T10:30", "2024-01-15 10:30:00"},
        {"15.01.2024 9:05", "2024-01-15 09:05:00"},
        {"01/09/2010 10:30:15.250", "2010-09-01 10:30:15"},
        {"15 января 2024", "2024-01-15 00:00:00"},
        {"15 Января 2024 г.", "2024-01-15 00:00:00"},
        {"1 сентябрь 2010", "2010-09-01 00:00:00"},
        {"29 февраля 2024 года", "2024-02-29 00:00:00"},
        {"15 янв. 2024", "2024-01-15 00:00:00"},
        {"15 МАЯ 2024", "2024-05-15 00:00:00"},
        {"15-Jan-2024", "2024-01-15 00:00:00"},
        {"15 January 2024", "2024-01-15 00:00:00"},
        {"January 15, 2024", "2024-01-15 00:00:00"},
        {"Jan 15th 2024", "2024-01-15 00:00:00"},
        {"January 15, 2024 3:30 PM", "2024-01-15 15:30:00"},
        {"January 15, 2024, 12:10 am", "2024-01-15 00:10:00"},
        {"01.01.0001", "0001-01-01 00:00:00"},
        {"31.12.9999", "9999-12-31 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(parse_date_general(c.text)), c.expected) << c.text;
}

TEST(GeneralDateReader, RefusesWhatIsNoDate) {
    // Mostly near misses of accepted forms: a trailing dot, mixed separators, a three-digit year,
    // a zone letter, or pm after hour 13. The twenty nines would not fit an integer and must still
    // end in a plain refusal. The \xff escape stops at the dot, which is no hex digit, and puts a
    // byte into the text that is never valid UTF-8.
    const char* cases[] = {
        "", "   ", "31.02.2024", "29.02.2023", "13.13.2024", "00.05.2024", "15.00.2024",
        "01.01.0000", "2024-02-30", "2024-13-01", "15.01.2024.", "15.01", "2024", "15.01.202",
        "15 брюмера 2024", "15 января", "январь 2024", "Некорректный формат даты - 15.01.2024",
        "Пустая ячейка", "15,01,2024", "15.01/2024", "45306", "2024-01-15 25:00", "2024-01-15 10:60",
        "2024-01-15T10:30:00Z", "15.01.2024 13:00 pm", "15\xff.01.2024", "15.01.2024 abc",
        "99999999999999999999.01.2024",
    };
    for (const char* c : cases) EXPECT_EQ(shown(parse_date_general(c)), "none") << c;
    // Very long input has to be refused like the rest, without an exception or an overflow.
    EXPECT_EQ(shown(parse_date_general(std::string(10000, '1'))), "none");
}

// The limits depend on the clock, so the test works in whatever year it runs. The window covers
// exactly a hundred years, which leaves one possible year for each two-digit number: if now is
// 2025 it runs from 1975 to 2074, so 49 means 2049 and 80 means 1980.
TEST(GeneralDateReader, TwoDigitYearsLieWithinFiftyYearsOfNow) {
    const int now = DateTime::now().year;
    for (int yy : {0, 24, 49, 50, 80, 99}) {
        char text[16];
        // The %02d keeps the leading zero, so 0 is written as 01.02.00 and still has two digits.
        std::snprintf(text, sizeof text, "01.02.%02d", yy);
        auto d = parse_date_general(text);
        ASSERT_TRUE(d) << text;
        EXPECT_EQ(d->year % 100, yy);
        EXPECT_LT(d->year, now + 50) << text;
        EXPECT_GE(d->year, now - 50) << text;
    }
}

TEST(ReferenceDate, RuleOfTheReportTabs) {
    // A fixed moment with a time of day. An empty text must return it unchanged, 11:22:33
    // included, while a date that was read starts at midnight.
    const DateTime now{2025, 3, 4, 11, 22, 33};
    struct Case { const char* text; const char* expected; };
    // Two digits, two digits and four digits are needed, so 1.9.2024 is refused, but the form may
    // lie anywhere: 101.09.20245 is read from its second character. The first match decides. If
    // the second number cannot be a month the two are swapped, so 05.13.2024 is 13 May, and
    // 13.13.2024 fails both ways. A single space is not empty and is refused.
    const Case cases[] = {
        {"", "2025-03-04 11:22:33"},
        {"01.09.2024", "2024-09-01 00:00:00"},
        {"на 01.09.2024 года", "2024-09-01 00:00:00"},
        {"01.09.2024 и 02.10.2024", "2024-09-01 00:00:00"},
        {"101.09.20245", "2024-09-01 00:00:00"},  // the form found inside longer digits
        {"05.13.2024", "2024-05-13 00:00:00"},
        {"12.31.2024", "2024-12-31 00:00:00"},
        {"29.02.2024", "2024-02-29 00:00:00"},
        {"31.02.2024", "none"},
        {"13.13.2024", "none"},
        {"00.05.2024", "none"},
        {"05.00.2024", "none"},
        {"29.02.2023", "none"},
        {"1.9.2024", "none"},
        {"2024-09-01", "none"},
        {" ", "none"},
        {"сегодня", "none"},
        {"01.01.0000", "none"},
        {"31.12.9999", "9999-12-31 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(read_reference_date(c.text, now)), c.expected) << c.text;
}

TEST(MonthNames, NominativeWithCapital) {
    EXPECT_EQ(dates::month_name_ru(1), "Январь");
    EXPECT_EQ(dates::month_name_ru(5), "Май");
    EXPECT_EQ(dates::month_name_ru(9), "Сентябрь");
    EXPECT_EQ(dates::month_name_ru(12), "Декабрь");
    // Numbers on either side of 1 to 12 give an empty text instead of an error.
    EXPECT_EQ(dates::month_name_ru(0), "");
    EXPECT_EQ(dates::month_name_ru(13), "");
}

TEST(StrictForms, CellTextAndTypedForm) {
    EXPECT_EQ(shown(dates::parse_iso_datetime("2024-01-15 08:09:10")), "2024-01-15 08:09:10");
    EXPECT_EQ(shown(dates::parse_iso_datetime("2024-1-15 08:09:10")), "none");
    EXPECT_EQ(shown(dates::parse_iso_datetime("2024-02-30 00:00:00")), "none");
    // This parser wants the time as well; the general reader takes the same text as midnight.
    EXPECT_EQ(shown(dates::parse_iso_datetime("2024-01-15")), "none");
    EXPECT_EQ(shown(dates::parse_ddmmyyyy("05.03.2024")), "2024-03-05 00:00:00");
    EXPECT_EQ(shown(dates::parse_ddmmyyyy("03.13.2024")), "none");  // never swapped
    EXPECT_EQ(shown(dates::parse_ddmmyyyy(" 05.03.2024")), "none");
    // Looks at the layout only, so a day that does not exist still has the right form. A caller
    // that needs a real date has to parse it too.
    EXPECT_TRUE(dates::is_ddmmyyyy_form("31.02.2024"));
    EXPECT_FALSE(dates::is_ddmmyyyy_form("1.02.2024"));
}
