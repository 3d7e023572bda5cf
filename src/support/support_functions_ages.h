// Ages from birth dates, shared by the report's age columns and the birth-date
// tool: the age on a reference date, maturity, age groups given as tables of
// bounds and labels, and the count sheets of the age summaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/cell.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

// Whole years from `birth` to `reference`: one less when the reference day of
// the year comes before the birthday, so a person born on 29 February is a
// year older on 1 March of a year without 29 February. Negative when the
// birth date lies after the reference date.
std::int64_t age_on(const DateTime& birth, const DateTime& reference);

// "совершеннолетний" (18 and more), "несовершеннолетний" (0 to 17) or
// "отрицательный возраст" (below 0).
std::string_view maturity(std::int64_t age);

// A birth date as a calendar date: a date cell is its date, a text is read by
// the general date reader (day first); anything else is unreadable.
std::optional<DateTime> read_birth_date(const Cell& value);

// The values one birth date gives on a reference date: the age (a number),
// maturity, month number, Russian month name and year. An unreadable birth
// date gives "Ошибочное значение!!!" in all five.
struct BirthValues {
    std::optional<std::int64_t> age;
    Cell age_cell, maturity, month_number, month_name, year;
};
BirthValues birth_values(const std::optional<DateTime>& birth, const DateTime& reference);

// The five values of every row as columns: age, maturity, month number,
// month name and year.
struct BirthColumns {
    explicit BirthColumns(std::size_t rows) : age(rows), maturity(rows), month_number(rows), month_name(rows), year(rows) {}
    void set(std::size_t row, BirthValues&& v);
    // Appends the five columns to `t` under these names, in this order.
    void append_to(Table& t, const std::array<const char*, 5>& names);
    Column age, maturity, month_number, month_name, year;
};

// One group of an age grouping: the whole ages `from` to `to`, both included.
struct AgeGroup {
    std::int64_t from;
    std::int64_t to;
    std::string_view label;
};
// The groups of one grouping in their order, without gaps or overlaps.
using AgeGrouping = std::span<const AgeGroup>;

// The label of the group that holds `age`; "Ошибочное значение!!!" when none does.
std::string_view age_group(AgeGrouping grouping, std::int64_t age);

// The groups of the state statistics service: "0-4", "5-9", ... "65-69" and
// "70 лет и старше" up to 200.
AgeGrouping rosstat_grouping();

// Row order of a summary sheet: a class (0 for the values of a fixed list or
// numbers, 1 for the rest), then a number, then a text.
using SummaryRank = std::tuple<int, double, std::string>;
// Numbers ascending, then texts ("Ошибочное значение!!!").
SummaryRank rank_numbers_first(const Cell& v);
// The values of `order` in its order, then any other text.
SummaryRank rank_listed_first(const Cell& v, std::span<const std::string_view> order);
// Ascending text order (by character codes).
SummaryRank rank_text(const Cell& v);

// A value of a summary and its number of rows.
struct ValueCount {
    Cell value;
    std::size_t count = 0;
};

// The distinct values of `values` (missing cells left out), each with the
// number of its rows for which `counted(row)` holds, ordered by `rank`.
// Values are told apart by their text: a number and the text of its digits
// are one value (the first one met is shown).
std::vector<ValueCount> summarize_values(const Column& values, const std::function<bool(std::size_t)>& counted,
                                         const std::function<SummaryRank(const Cell&)>& rank);

// A count sheet of the age summaries: A1 empty and "Количество" in B1, the
// grouped column's name in A2, then one row per value with its count. No styling.
void write_count_sheet(xlsx::Sheet& sheet, const std::string& column, const std::vector<ValueCount>& rows);

}  // namespace veltara::support_functions
