// Workbook writers shared by every tool: one sheet per table in map order,
// header in row 1, widths fitted to text, "Итого" rows in orange.
//
// A table given by value (DfMap) is copied into the workbook, unless the map
// is given as a temporary: then its tables are moved in. A TableView
// (ViewMap) shares its table with the workbook instead, so that large tables
// and many row subsets of one table are written without copies.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

// A map of more than 252 tables given to a writer.
class ExceedingQuantity : public std::runtime_error {
public:
    ExceedingQuantity() : std::runtime_error("more than 252 sheets for one workbook") {}
};

// Ordered map from sheet name to table.
using DfMap = std::vector<std::pair<std::string, Table>>;

inline constexpr std::size_t kMaxSheets = 252;

// Rows and columns of a shared table, as a sheet shows them. The table must
// not change while a workbook that holds the view is unsaved.
class TableView {
public:
    TableView() = default;
    // The whole table.
    explicit TableView(std::shared_ptr<const Table> table);
    // The rows at these positions of the table, in this order.
    TableView(std::shared_ptr<const Table> table, std::vector<std::size_t> rows);

    // Shows only the table's columns at `columns`, in that order, under `names`.
    TableView& select_columns(std::vector<std::size_t> columns, std::vector<std::string> names);
    // Shows every text cell that equals `text` as the empty text.
    TableView& blank_text(std::string text);

    std::size_t rows() const;
    std::size_t cols() const;
    bool empty() const { return rows() == 0; }
    const std::string& name(std::size_t c) const;
    std::vector<std::string> names() const;
    // The row of the table shown as row r / the table's column shown as column c.
    std::size_t table_row(std::size_t r) const { return rows_ ? (*rows_)[r] : r; }
    std::size_t table_col(std::size_t c) const { return columns_ ? (*columns_)[c] : c; }
    const Cell& at(std::size_t r, std::size_t c) const;
    const Table& table() const { return *table_; }
    const std::shared_ptr<const Table>& shared() const { return table_; }
    const std::optional<std::string>& blanked() const { return blank_; }
    // A table of its own with what the view shows.
    Table copy() const;

private:
    std::shared_ptr<const Table> table_ = std::make_shared<const Table>();
    std::shared_ptr<const std::vector<std::size_t>> rows_;      // null: every row
    std::shared_ptr<const std::vector<std::size_t>> columns_;   // null: every column
    std::shared_ptr<const std::vector<std::string>> names_;     // with columns_
    std::optional<std::string> blank_;
};

// Ordered map from sheet name to view.
using ViewMap = std::vector<std::pair<std::string, TableView>>;
// The tables of a map as views, moved out of the map.
ViewMap share_tables(DfMap&& dct_df);

// Sheet names exactly as the map's keys; a table without rows gives an empty sheet.
xlsx::Workbook write_df_to_excel(const DfMap& dct_df, bool write_index = false);
xlsx::Workbook write_df_to_excel(DfMap&& dct_df, bool write_index = false);
xlsx::Workbook write_df_to_excel(const ViewMap& dct_df, bool write_index = false);
// Sheet names shortened to 20 characters, odd characters replaced by "_", made
// unique without regard to case; a table without rows still gets its header.
xlsx::Workbook write_df_big_dct_to_excel(const DfMap& dct_df, bool write_index = false);
xlsx::Workbook write_df_big_dct_to_excel(DfMap&& dct_df, bool write_index = false);
xlsx::Workbook write_df_big_dct_to_excel(const ViewMap& dct_df, bool write_index = false);
// The contingent report's writer: as write_df_big_dct_to_excel, and column A
// 30 wide with every data row's cell in it left-aligned with wrapped text.
xlsx::Workbook write_df_kontingent_to_excel(const DfMap& dct_df, bool write_index = false);
// Removes those of the named sheets that the workbook holds.
xlsx::Workbook& del_sheet(xlsx::Workbook& wb, const std::vector<std::string>& lst_name_sheet);

// The sheet name rule of write_df_big_dct_to_excel for the key at `position`:
// its first 20 characters with the odd ones replaced, made unique among the
// names `taken` in the same workbook (and added to them).
std::string big_dct_sheet_name(const std::string& key, std::size_t position, text::UniqueNames& taken);

// The common column widths: the longest text of a column, in characters, plus
// 2; numbers, dates and empty cells do not count, so a column without text is 2 wide.
class ColumnWidths {
public:
    explicit ColumnWidths(std::size_t cols) : longest_(cols, 0) {}
    void see(std::size_t col, const Cell& v) {
        if (const std::string* t = v.text_if()) {
            // A text has no more characters than bytes: most need no count.
            if (t->size() <= longest_[col]) return;
            std::size_t n = text::utf8_length(*t);
            if (n > longest_[col]) longest_[col] = n;
        }
    }
    // A text of `chars` characters.
    void see_length(std::size_t col, std::size_t chars) {
        if (chars > longest_[col]) longest_[col] = chars;
    }
    void apply(xlsx::Sheet& sheet) const {
        for (std::size_t c = 0; c < longest_.size(); ++c)
            sheet.set_column_width(c, static_cast<double>(longest_[c] + 2));
    }

private:
    std::vector<std::size_t> longest_;
};

// Colours orange (solid fill ffa500, black font), from column A over `width`
// columns, every row whose column A holds text that `marked` accepts.
void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked);

// Writes one table into a sheet from row 1 with the common look (header,
// widths, totals highlight). Tools with writers of their own build on it.
void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index,
                          bool header_when_empty);
// The same for a view: its cells are read from the shared table at save time
// (row labels and two-level names are copied as above).
void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, bool write_index,
                          bool header_when_empty);

}  // namespace veltara::support_functions
