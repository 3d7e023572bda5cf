// The table type every tool works on: ordered named columns of cells.
//
// Storage is by column, so selecting, counting and grouping touch only the
// columns they need. Row labels and two-level column names exist for the few
// outputs that write them; most tables leave both empty.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace veltara {

using Column = std::vector<Cell>;

// Row labels written as leading columns by the workbook writers when asked.
// No levels means the default labels 0, 1, 2, ... in one unnamed level.
struct RowLabels {
    std::vector<std::string> level_names;   // one per level, "" for an unnamed level
    std::vector<Column> levels;             // one column of labels per level
    bool empty() const { return levels.empty(); }
};

class Table {
public:
    Table() = default;
    explicit Table(std::vector<std::string> names);

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return names_.size(); }
    bool empty() const { return rows_ == 0; }

    const std::vector<std::string>& names() const { return names_; }
    const std::string& name(std::size_t c) const { return names_[c]; }
    void rename(std::size_t c, std::string name) { names_[c] = std::move(name); }
    bool rename(std::string_view from, std::string to);

    // Index of the first column with that exact name.
    std::optional<std::size_t> find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }
    // Index of a column that must exist; throws std::out_of_range otherwise.
    std::size_t index(std::string_view name) const;

    const Column& col(std::size_t c) const { return data_[c]; }
    Column& col(std::size_t c) { return data_[c]; }
    const Column& col(std::string_view name) const { return data_[index(name)]; }
    Column& col(std::string_view name) { return data_[index(name)]; }

    const Cell& at(std::size_t row, std::size_t c) const { return data_[c][row]; }
    Cell& at(std::size_t row, std::size_t c) { return data_[c][row]; }

    // Adds a column at the end (or at pos); its length must equal rows()
    // unless the table has no columns yet. A column of that name that already
    // exists is overwritten in place instead.
    std::size_t set_column(std::string name, Column values);
    std::size_t insert_column(std::size_t pos, std::string name, Column values);
    // Adds a column filled with one value (overwrites in place if it exists).
    std::size_t set_column_fill(std::string name, const Cell& value);
    void drop_column(std::size_t c);
    bool drop_column(std::string_view name);
    void move_column(std::size_t from, std::size_t to);

    void add_row(std::vector<Cell> row);  // row.size() must equal cols()
    void reserve_rows(std::size_t n);
    std::vector<Cell> row(std::size_t r) const;

    // New table with the rows at these positions, in this order.
    Table take_rows(const std::vector<std::size_t>& rows) const;
    // New table with the rows for which keep(r) is true.
    Table filter_rows(const std::function<bool(std::size_t)>& keep) const;
    // New table with these columns, in this order (names must exist).
    Table select(const std::vector<std::string>& names) const;
    // Appends the rows of another table, matching columns by name; columns
    // only one side has are added, filled with missing values.
    void append(const Table& other);
    // The same, taking the other table's cells instead of copying them.
    void append(Table&& other);

    RowLabels labels;                       // optional row labels
    std::vector<std::string> column_groups; // optional first header level, one per column

private:
    std::vector<std::string> names_;
    std::vector<Column> data_;
    std::size_t rows_ = 0;
};

}  // namespace veltara
