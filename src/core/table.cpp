/*
 * Stores a table by column: names_, data_ and, when in use, column_groups run parallel by
 * position, so an operation that inserts, drops or moves a column must do the same to each. An
 * empty column_groups means no groups are kept. The row count lives in rows_ apart from the
 * columns, and every column must have that length. Row selections go through take_rows(), new
 * columns through insert_column().
 */
#include "core/table.h"

#include <stdexcept>

namespace veltara {

// Sized from names_, as the parameter has been moved from by then; this needs names_ to be
// declared before data_.
Table::Table(std::vector<std::string> names) : names_(std::move(names)), data_(names_.size()) {}

bool Table::rename(std::string_view from, std::string to) {
    auto c = find(from);
    if (!c) return false;
    names_[*c] = std::move(to);
    return true;
}

// Linear search; among equal names the leftmost wins.
std::optional<std::size_t> Table::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return i;
    return std::nullopt;
}

std::size_t Table::index(std::string_view name) const {
    auto c = find(name);
    if (!c) throw std::out_of_range("no column '" + std::string(name) + "'");
    return *c;
}

// An existing column keeps its position and only its cells are replaced; a new name goes to the
// right end. Returns the column's position either way.
std::size_t Table::set_column(std::string name, Column values) {
    if (auto c = find(name)) {
        if (values.size() != rows_) throw std::invalid_argument("column length differs from the table's");
        data_[*c] = std::move(values);
        return *c;
    }
    return insert_column(names_.size(), std::move(name), std::move(values));
}

std::size_t Table::insert_column(std::size_t pos, std::string name, Column values) {
    // The first column sets the row count, and later ones must match it.
    if (names_.empty() && data_.empty()) rows_ = values.size();
    if (values.size() != rows_) throw std::invalid_argument("column length differs from the table's");
    // A position past the end means the end: 9 in a table of three columns becomes 3, and 3 is
    // returned.
    if (pos > names_.size()) pos = names_.size();
    names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(name));
    data_.insert(data_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(values));
    // The new column gets an empty group name, so that the groups to its right stay with their
    // columns.
    if (!column_groups.empty())
        column_groups.insert(column_groups.begin() + static_cast<std::ptrdiff_t>(pos), std::string());
    return pos;
}

std::size_t Table::set_column_fill(std::string name, const Cell& value) {
    return set_column(std::move(name), Column(rows_, value));
}

// The position is not checked, so c must be below the column count. rows_ stays as it is, even
// when the last column goes.
void Table::drop_column(std::size_t c) {
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(c));
    data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(c));
    if (!column_groups.empty()) column_groups.erase(column_groups.begin() + static_cast<std::ptrdiff_t>(c));
}

bool Table::drop_column(std::string_view name) {
    auto c = find(name);
    if (!c) return false;
    drop_column(*c);
    return true;
}

// `to` is the position after the column has been taken out: moving 0 to 2 in A B C D gives B C A
// D. Both positions must be below the column count.
void Table::move_column(std::size_t from, std::size_t to) {
    if (from == to) return;
    std::string n = std::move(names_[from]);
    Column d = std::move(data_[from]);
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(from));
    data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(from));
    names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(to), std::move(n));
    data_.insert(data_.begin() + static_cast<std::ptrdiff_t>(to), std::move(d));
    if (!column_groups.empty()) {
        std::string g = std::move(column_groups[from]);
        column_groups.erase(column_groups.begin() + static_cast<std::ptrdiff_t>(from));
        column_groups.insert(column_groups.begin() + static_cast<std::ptrdiff_t>(to), std::move(g));
    }
}

void Table::add_row(std::vector<Cell> row) {
    // Checked before any cell is added, so a refused row leaves the columns equally long.
    if (row.size() != names_.size()) throw std::invalid_argument("row width differs from the table's");
    for (std::size_t c = 0; c < row.size(); ++c) data_[c].push_back(std::move(row[c]));
    ++rows_;
}

// Only sets memory aside; the row count does not change.
void Table::reserve_rows(std::size_t n) {
    for (auto& c : data_) c.reserve(n);
}

std::vector<Cell> Table::row(std::size_t r) const {
    std::vector<Cell> out;
    out.reserve(data_.size());
    for (const auto& c : data_) out.push_back(c[r]);
    return out;
}

// The list may repeat rows and name them in any order: {2, 0, 2} gives three rows, the first and
// last alike. Row numbers are not checked. Groups and row labels come along.
Table Table::take_rows(const std::vector<std::size_t>& rows) const {
    Table t(names_);
    t.column_groups = column_groups;
    for (std::size_t c = 0; c < data_.size(); ++c) {
        t.data_[c].reserve(rows.size());
        for (auto r : rows) t.data_[c].push_back(data_[c][r]);
    }
    // Taken from the list rather than from a column, so it is right for a table without columns
    // too.
    t.rows_ = rows.size();
    if (!labels.empty()) {
        t.labels.level_names = labels.level_names;
        for (const auto& lv : labels.levels) {
            Column l;
            l.reserve(rows.size());
            for (auto r : rows) l.push_back(lv[r]);
            t.labels.levels.push_back(std::move(l));
        }
    }
    return t;
}

Table Table::filter_rows(const std::function<bool(std::size_t)>& keep) const {
    std::vector<std::size_t> idx;
    for (std::size_t r = 0; r < rows_; ++r)
        if (keep(r)) idx.push_back(r);
    return take_rows(idx);
}

// Builds on a blank table, so column groups and row labels are not carried over.
Table Table::select(const std::vector<std::string>& names) const {
    Table t;
    for (const auto& n : names) t.insert_column(t.cols(), n, col(n));
    // With no columns to insert, nothing else would set the row count.
    if (names.empty()) t.rows_ = rows_;
    return t;
}

namespace {

// Appends the rows of `other` to a table, its columns matched by name: by
// copy, or by moving cells out of columns that only one column takes.
template <class Source>
void append_rows(Table& t, std::vector<Column>& data, std::size_t rows, Source& other, bool move) {
    std::vector<std::optional<std::size_t>> src(t.cols());
    // Counts how many target columns draw on each source column. When two of the same name share
    // one, its cells are copied, since moving them for the first would leave the second with
    // emptied cells.
    std::vector<std::size_t> uses(other.cols(), 0);
    for (std::size_t c = 0; c < t.cols(); ++c)
        if ((src[c] = other.find(t.name(c)))) ++uses[*src[c]];
    for (std::size_t c = 0; c < t.cols(); ++c) {
        auto& dst = data[c];  // grows geometrically: tables are built by many appends
        if (src[c]) {
            auto& s = other.col(*src[c]);
            if (move && uses[*src[c]] == 1) dst.insert(dst.end(), std::make_move_iterator(s.begin()), std::make_move_iterator(s.end()));
            else dst.insert(dst.end(), s.begin(), s.end());
        } else {
            // A column that `other` lacks is padded with default cells: 3 rows and 2 appended make
            // 5.
            dst.resize(rows + other.rows());
        }
    }
}

}  // namespace

// Columns known only to `other` are added first, filled with empty cells for the rows already
// here, so that each has a place to go.
void Table::append(const Table& other) {
    for (std::size_t c = 0; c < other.cols(); ++c)
        if (!has(other.name(c))) set_column_fill(other.name(c), Cell());
    append_rows(*this, data_, rows_, other, false);
    // Raised last, because append_rows() needs the old count for its padding.
    rows_ += other.rows();
}

// As above, but cells are moved where possible; `other` keeps its row count while its cells may be
// left moved-from.
void Table::append(Table&& other) {
    for (std::size_t c = 0; c < other.cols(); ++c)
        if (!has(other.name(c))) set_column_fill(other.name(c), Cell());
    append_rows(*this, data_, rows_, other, true);
    rows_ += other.rows();
}

}  // namespace veltara
