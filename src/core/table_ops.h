// Table operations shared by the reports: grouping and counting by text keys,
// cross tables with totals, the fixed row orders of the report slices,
// substring selection, distinct values and number summaries.
//
// Cells are grouped by their text: a text cell by its text, any other cell by
// Cell::to_text() (a whole number without a decimal part), a missing cell as
// the empty text. Work is done column by column and by hashing, so 100,000
// rows take milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"

namespace veltara::table_ops {

// Text of the totals row and column.
inline constexpr const char* kTotal = "Итого";
// An age or year that could not be computed; ranks after every number.
inline constexpr const char* kBadValue = "Ошибочное значение!!!";
inline constexpr double kBadValueRank = 100000000.0;

// The text a cell is grouped by. Text cells give a view of their own text;
// other cells are written into `scratch` and the view points there.
std::string_view key_text(const Cell& c, std::string& scratch);

// Orders of values.
enum class Order {
    FirstSeen,    // order of first occurrence
    Text,         // by character codes (byte order of UTF-8)
    ClassLabel,   // "5 А" < "5 Б" < "10 А": number of all digits, then the letters
    ClassNumber,  // as whole numbers; text that is no number after them
    Numeric,      // as numbers; "Ошибочное значение!!!" and other text rank 100000000
};

// Positions of `keys` in the given order (stable: equal keys keep their order).
std::vector<std::size_t> order_of(const std::vector<std::string>& keys, Order order);
void sort_texts(std::vector<std::string>& keys, Order order);

// Rows grouped by the text of one column (or of several).
struct Grouping {
    std::vector<std::string> keys;         // text of each group, in order of first occurrence
    std::vector<std::size_t> first_row;    // row where each group first occurs
    std::vector<std::uint32_t> ids;        // group of every row
    std::size_t size() const { return keys.size(); }
    std::vector<std::size_t> counts() const;               // rows per group
    std::vector<double> sums(const Column& values) const;  // values as numbers, summed per group
};
Grouping group_column(const Column& col);
// Rows of a column whose text occurs in more than one row (missing and empty
// cells count as equal), ordered by the text (character codes, the empty
// text last), equal texts in row order.
std::vector<std::size_t> repeated_rows(const Column& col);
// Several key columns: a group per distinct combination of their texts.
Grouping group_columns(const Table& t, const std::vector<std::string>& names);

// One row per distinct combination of the key columns, in the order of
// each key column (first key first); the key columns hold the first cell of
// each group, then a column `count_name` with the number of rows, or, when
// `sum_column` is given, the sum of that column as numbers.
// `orders` gives the order of each key column (a key without one is ordered
// by Order::Text).
Table group_count(const Table& t, const std::vector<std::string>& keys, const std::vector<Order>& orders,
                  const std::string& count_name = "Количество", const std::string& sum_column = {});

struct CrossOptions {
    Order row_order = Order::Text;
    Order col_order = Order::Text;
    const Column* weights = nullptr;  // sum these (as numbers) instead of counting rows
    bool totals = true;               // "Итого" row and column
};
// Cross table: one row per value of `row_keys` (first column named `row_name`,
// holding the first cell of each value), one column per value of `col_keys`
// named by its text, each cell the number of rows (or the sum of weights) with
// both values, 0 where none; with totals a last column and a last row "Итого".
Table cross_table(const Column& row_keys, const std::string& row_name, const Column& col_keys, const CrossOptions& opt);
// The same with the rows already grouped (reused across many columns).
Table cross_table(const Grouping& rows, const Column& row_keys, const std::string& row_name, const Column& col_keys,
                  const CrossOptions& opt);

// The table's rows ordered by the values of one column; rows whose value is
// "Итого" go last in their order.
Table sort_rows(const Table& t, std::string_view column, Order order);

// Rows whose text contains `needle` (case counts) / equals `value`.
std::vector<std::size_t> rows_containing(const Column& col, std::string_view needle);
std::vector<std::size_t> rows_equal(const Column& col, std::string_view value);

// Distinct texts of a column, in the order asked.
std::vector<std::string> distinct(const Column& col, Order order = Order::FirstSeen);

// A cell as a number: a number gives itself, text spelling a number with a
// point gives it, everything else 0.
double cell_number(const Cell& c);

// Mean, sum, median, minimum, maximum and count of numbers; all 0 when empty.
struct NumberSummary {
    double mean = 0, sum = 0, median = 0, min = 0, max = 0;
    std::size_t count = 0;
};
NumberSummary summarize(std::vector<double> values);
// Per group: the column's cells as numbers (cell_number).
std::vector<NumberSummary> summarize_groups(const Grouping& g, const Column& values);

// The table without its rows whose every cell is missing.
Table drop_empty_rows(const Table& t);

}  // namespace veltara::table_ops
