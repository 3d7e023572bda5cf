// Reading dates from text, and the Russian month names.
//
// Nothing here depends on the system's locale: the month names are fixed,
// and every reader is a pure function of its text (a two-digit year is the
// one exception: it is placed within 50 years of the current year).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/cell.h"

namespace veltara::dates {

// The general date reader. Takes the common written forms of a date, with
// blanks before and after, optionally followed by a time of day:
//   15.01.2024  15/01/2024  15-01-2024  1.9.2010  15.01.24      (day first)
//   2024-01-15  2024/01/15  2024.01.15                          (year first)
//   15 января 2024  15 январь 2024 г.  15 янв 2024  15-Jan-2024  15 January 2024
//   January 15, 2024  Jan 15 2024  January 15th, 2024
//   a time after a blank, "T" or ", ": 10:30, 10:30:15, 10:30:15.250, 3:30 PM
// Where the form leaves the order open the day comes first; when that gives no
// date and the first number is 12 or less while the second is above 12, the
// two are read the other way round (05.13.2024 is 13 May 2024). A two-digit
// year is placed within 50 years of the current year (24 is 2024, 80 is 1980).
// Gives nothing for any other text, for a calendar date that does not exist
// (31.02.2024) and for years outside 1 to 9999.
std::optional<DateTime> parse_date_general(std::string_view text);

// The reference date typed on the report tabs. Empty text gives `now`.
// Otherwise the first place in the text that holds two digits, a point, two
// digits, a point and four digits is read with the day first; when the first
// number is 12 or less and the second above 12 the two are swapped
// (05.13.2024 is 13 May 2024). The rest of the text is ignored. No such place,
// or no calendar date either way (31.02.2024, 13.13.2024, 00.05.2024), gives
// nothing. The date found has the time 00:00:00.
std::optional<DateTime> read_reference_date(std::string_view text, DateTime now);

// True when the text is exactly two digits, a point, two digits, a point and
// four digits ("15.01.2024"), whether or not that date exists.
bool is_ddmmyyyy_form(std::string_view text);

// The text "DD.MM.YYYY" read day first; nothing for another form or a date
// that does not exist.
std::optional<DateTime> parse_ddmmyyyy(std::string_view text);

// Exactly "YYYY-MM-DD HH:MM:SS" (the text of a date cell in a sheet read as
// text) as a valid date and time; nothing otherwise.
std::optional<DateTime> parse_iso_datetime(std::string_view text);

// Month names in the nominative with a capital letter: "Январь" to "Декабрь".
const std::array<std::string_view, 12>& month_names_ru();
// The name of month 1 to 12; empty for any other number.
std::string_view month_name_ru(int month);

}  // namespace veltara::dates
