// Workbook writers shared by every tool: one sheet per table in map order,
// header in row 1, widths fitted to text, "Итого" rows in orange.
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

// Sheet names exactly as the map's keys; a table without rows gives an empty sheet.
xlsx::Workbook write_df_to_excel(const DfMap& dct_df, bool write_index = false);
// Sheet names shortened to 20 characters, odd characters replaced by "_", made
// unique without regard to case; a table without rows still gets its header.
xlsx::Workbook write_df_big_dct_to_excel(const DfMap& dct_df, bool write_index = false);
// Removes those of the named sheets that the workbook holds.
xlsx::Workbook& del_sheet(xlsx::Workbook& wb, const std::vector<std::string>& lst_name_sheet);

// The sheet name rule of write_df_big_dct_to_excel for the key at `position`:
// its first 20 characters with the odd ones replaced, made unique among the
// names `taken` in the same workbook (and added to them).
std::string big_dct_sheet_name(const std::string& key, std::size_t position, text::UniqueNames& taken);
// The same rule with another length: the first `chars` characters.
std::string short_sheet_name(const std::string& key, std::size_t chars, std::size_t position, text::UniqueNames& taken);

// The common column widths: the longest text of a column, in characters, plus
// 2; numbers, dates and empty cells do not count, so a column without text is 2 wide.
// With `max_width`, no column is wider than that.
class ColumnWidths {
public:
    explicit ColumnWidths(std::size_t cols, std::optional<std::size_t> max_width = std::nullopt)
        : longest_(cols, 0), max_width_(max_width) {}
    void see(std::size_t col, const Cell& v) {
        if (const std::string* t = v.text_if()) {
            std::size_t n = text::utf8_length(*t);
            if (n > longest_[col]) longest_[col] = n;
        }
    }
    void see_column(std::size_t col, const Column& values) {
        for (const Cell& v : values) see(col, v);
    }
    void apply(xlsx::Sheet& sheet) const {
        for (std::size_t c = 0; c < longest_.size(); ++c) {
            std::size_t w = longest_[c] + 2;
            if (max_width_ && w > *max_width_) w = *max_width_;
            sheet.set_column_width(c, static_cast<double>(w));
        }
    }

private:
    std::vector<std::size_t> longest_;
    std::optional<std::size_t> max_width_;
};

// The orange of marked rows: solid fill ffa500, black font.
xlsx::StyleId orange_style(xlsx::Workbook& wb);

// Colours orange (solid fill ffa500, black font), from column A over `width`
// columns, every row whose column A holds text that `marked` accepts.
void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked);

// Writes one table into a sheet from row 1 with the common look (header,
// widths, totals highlight). Tools with writers of their own build on it.
void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index,
                          bool header_when_empty);

// ---------------------------------------------------------------------------
// Large tables written without copying their cells: the sheet takes the rows
// from the table while the workbook is saved (xlsx::RowSource), and the
// workbook shares the table, so it may be saved after the caller let go.

// Which rows of a table a sheet shows and how.
struct TableView {
    std::shared_ptr<const Table> table;
    // The table rows shown, in this order; nullptr: all rows in table order.
    std::shared_ptr<const std::vector<std::size_t>> rows;
    // When not empty, a first column of this name holding each row's number
    // in its source sheet (the header being row 1, so table row 0 is 2).
    std::string row_number_column;
    // Column widths fitted to the text (the longest text + 2), capped at
    // `max_width` when set; without `fit_widths` the default widths stay.
    bool fit_widths = true;
    std::optional<std::size_t> max_width;
    // Rows (the header included) in which any cell holds "Ошибка" are
    // coloured orange (fill ffa500, black font) over all their columns.
    bool highlight_errors = false;
    // A table without rows still gets its header row.
    bool header_when_empty = true;
};

// Writes the header into row 1 of `sheet` and sets the sheet to take the
// view's rows from row 2 on.
void write_table_view(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view);

// The list writer that marks faulty rows: sheet names cut to 20 characters,
// the characters a sheet name cannot hold replaced by "_", made unique
// without regard to case by "_" and the table's position; header and rows;
// widths fitted and capped at 40; every row, the header included, that holds
// an error text ("Ошибка") in any cell is orange over all its columns. Fails
// with ExceedingQuantity for more than 252 tables.
xlsx::Workbook write_df_highlighting_error_to_excel(DfMap dct_df);

// As write_df_to_excel (sheet names exactly as the keys), except that a table
// without rows still gets its header row, widths are capped at 60 and no row
// is coloured. Fails with ExceedingQuantity for more than 252 tables.
xlsx::Workbook write_df_to_excel_error_prep_list(DfMap dct_df);

}  // namespace veltara::support_functions
