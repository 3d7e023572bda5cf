/*
 * Turns birth dates into table cells and counts how often values occur in a column. What
 * read_birth_date returns feeds birth_values, and BirthColumns gathers the results row by row
 * before handing them to a table. For summaries, summarize_values counts the values and orders
 * them by one of the rank functions, and write_count_sheet lays the result out. A missing birth
 * date or an age outside the groups yields kBadValue.
 */
#include "support/support_functions_ages.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "core/table_ops.h"
#include "platform/dates/dates.h"

namespace veltara::support_functions {

namespace {

// Bounds are inclusive and ascending, without gaps; age_group relies on the order. An age above
// 200 has no group.
constexpr std::array<AgeGroup, 15> kRosstat{{
    {0, 4, "0-4"},
    {5, 9, "5-9"},
    {10, 14, "10-14"},
    {15, 19, "15-19"},
    {20, 24, "20-24"},
    {25, 29, "25-29"},
    {30, 34, "30-34"},
    {35, 39, "35-39"},
    {40, 44, "40-44"},
    {45, 49, "45-49"},
    {50, 54, "50-54"},
    {55, 59, "55-59"},
    {60, 64, "60-64"},
    {65, 69, "65-69"},
    {70, 200, "70 лет и старше"},
}};

}  // namespace

// Counts full years: someone born on 20 May 2000 is 23 on 19 May 2024 and 24 the day after. A
// birthday on 29 February counts from 1 March in common years. A reference before the birth gives
// a negative age.
std::int64_t age_on(const DateTime& birth, const DateTime& reference) {
    std::int64_t age = static_cast<std::int64_t>(reference.year) - birth.year;
    if (std::pair(reference.month, reference.day) < std::pair(birth.month, birth.day)) --age;
    return age;
}

std::string_view maturity(std::int64_t age) {
    if (age < 0) return "отрицательный возраст";
    return age >= 18 ? "совершеннолетний" : "несовершеннолетний";
}

std::optional<DateTime> read_birth_date(const Cell& value) {
    if (value.is_date()) return value.date();
    if (const std::string* s = value.text_if()) return dates::parse_date_general(*s);
    return std::nullopt;
}

BirthValues birth_values(const std::optional<DateTime>& birth, const DateTime& reference) {
    BirthValues v;
    // Without a date only the five cells are filled; v.age is not set, so check it before use.
    if (!birth) {
        const Cell bad(table_ops::kBadValue);
        v.age_cell = v.maturity = v.month_number = v.month_name = v.year = bad;
        return v;
    }
    v.age = age_on(*birth, reference);
    v.age_cell = Cell(static_cast<double>(*v.age));
    v.maturity = Cell(maturity(*v.age));
    v.month_number = Cell(birth->month);
    v.month_name = Cell(dates::month_name_ru(birth->month));
    v.year = Cell(birth->year);
    return v;
}

void BirthColumns::set(std::size_t row, BirthValues&& v) {
    age[row] = std::move(v.age_cell);
    maturity[row] = std::move(v.maturity);
    month_number[row] = std::move(v.month_number);
    month_name[row] = std::move(v.month_name);
    year[row] = std::move(v.year);
}

// Moves the columns out, so call it once, after the last set. The names come in the order age,
// maturity, month number, month name, year.
void BirthColumns::append_to(Table& t, const std::array<const char*, 5>& names) {
    t.set_column(names[0], std::move(age));
    t.set_column(names[1], std::move(maturity));
    t.set_column(names[2], std::move(month_number));
    t.set_column(names[3], std::move(month_name));
    t.set_column(names[4], std::move(year));
}

std::string_view age_group(AgeGrouping grouping, std::int64_t age) {
    // Groups are few and ordered: the first whose upper bound is reached.
    auto it = std::lower_bound(grouping.begin(), grouping.end(), age,
                               [](const AgeGroup& g, std::int64_t a) { return g.to < a; });
    // In the groups above, 17 stops at 15-19; -1 stops at the first group but lies below its
    // start, and 201 passes the last, so both give kBadValue.
    if (it == grouping.end() || age < it->from) return table_ops::kBadValue;
    return it->label;
}

AgeGrouping rosstat_grouping() { return kRosstat; }

SummaryRank rank_numbers_first(const Cell& v) {
    if (v.is_number()) return {0, v.number(), {}};
    return {1, 0.0, v.to_text()};
}

// With the order {"a", "b"}, "b" ranks as {0, 1} by its position, and an unlisted "c" as {1, 0,
// "c"} by its text.
SummaryRank rank_listed_first(const Cell& v, std::span<const std::string_view> order) {
    std::string text = v.to_text();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == text) return {0, static_cast<double>(i), {}};
    return {1, 0.0, std::move(text)};
}

SummaryRank rank_text(const Cell& v) { return {0, 0.0, v.to_text()}; }

// Each value that is not missing gets a row, even when counted rejects all its occurrences, so a
// count can be 0.
std::vector<ValueCount> summarize_values(const Column& values, const std::function<bool(std::size_t)>& counted,
                                         const std::function<SummaryRank(const Cell&)>& rank) {
    std::vector<ValueCount> rows;
    std::unordered_map<std::string, std::size_t> index;
    std::string scratch;
    for (std::size_t r = 0; r < values.size(); ++r) {
        const Cell& v = values[r];
        if (v.missing()) continue;
        // rows.size() is the place a new value takes in the push_back below. The key is copied
        // into a string of its own, since scratch is reused for the next cell.
        auto [it, fresh] = index.try_emplace(std::string(table_ops::key_text(v, scratch)), rows.size());
        if (fresh) rows.push_back({v, 0});
        if (counted(r)) ++rows[it->second].count;
    }
    std::vector<std::pair<SummaryRank, std::size_t>> ranked;
    ranked.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ranked.emplace_back(rank(rows[i].value), i);
    // Values of equal rank keep the order of their first appearance.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ValueCount> sorted;
    sorted.reserve(rows.size());
    for (const auto& [r, i] : ranked) sorted.push_back(std::move(rows[i]));
    return sorted;
}

void write_count_sheet(xlsx::Sheet& sheet, const std::string& column, const std::vector<ValueCount>& rows) {
    // Row 0 holds the heading of the counts and row 1 the column's name; without values the sheet
    // has only these two.
    sheet.set(0, 1, Cell("Количество"));
    sheet.set(1, 0, Cell(column));
    std::size_t row = 2;
    for (const auto& [value, count] : rows) {
        sheet.set(row, 0, value);
        sheet.set(row, 1, Cell(static_cast<double>(count)));
        ++row;
    }
}

}  // namespace veltara::support_functions
