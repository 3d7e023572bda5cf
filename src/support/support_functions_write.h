// Workbook writers shared by every tool: one sheet per table in map order,
// header in row 1, widths fitted to text, "Итого" rows in orange. A map of
// more than 252 tables fails with Failure::ExceedingQuantity.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"
#include "core/text.h"
#include "support/support_functions_failure.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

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

// The common column widths: the longest text of a column, in characters, plus
// 2; numbers, dates and empty cells do not count, so a column without text is 2 wide.
class ColumnWidths {
public:
    explicit ColumnWidths(std::size_t cols) : longest_(cols, 0) {}
    void see(std::size_t col, const Cell& v) {
        if (const std::string* t = v.text_if()) {
            std::size_t n = text::utf8_length(*t);
            if (n > longest_[col]) longest_[col] = n;
        }
    }
    void apply(xlsx::Sheet& sheet) const {
        for (std::size_t c = 0; c < longest_.size(); ++c)
            sheet.set_column_width(c, static_cast<double>(longest_[c] + 2));
    }
    // The same, no column wider than `cap`.
    void apply(xlsx::Sheet& sheet, double cap) const {
        for (std::size_t c = 0; c < longest_.size(); ++c)
            sheet.set_column_width(c, std::min(cap, static_cast<double>(longest_[c] + 2)));
    }

private:
    std::vector<std::size_t> longest_;
};

// Colours orange (solid fill ffa500, black font), from column A over `width`
// columns, every row whose column A holds text that `marked` accepts.
void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked);

// Writes the header into row `first_row` (0-based) and the rows below it,
// nothing else: no widths, no styles; missing values stay empty cells.
// Returns the row after the last one written.
std::size_t write_plain_table(xlsx::Sheet& sheet, const Table& table, std::size_t first_row = 0);
// The same, moving the cells out of a table that is no longer needed.
std::size_t write_plain_table(xlsx::Sheet& sheet, Table&& table, std::size_t first_row = 0);

// Writes one table into a sheet from row 1 with the common look (header,
// widths, totals highlight). Tools with writers of their own build on it.
void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index,
                          bool header_when_empty);

// An error list as a workbook of one sheet "Sheet": header and rows without
// styling, the columns as wide as `widths` gives (in characters, from A on).
xlsx::Workbook write_error_sheet(const Table& errors, const std::vector<double>& widths);

// A plain table export: one sheet "Sheet1", the header cells bold, centred
// and framed by thin borders; with `write_index` the running numbers 0, 1,
// 2, ... in column A in the header's style under an empty A1.
xlsx::Workbook write_table_export(const Table& table, bool write_index);
// The style of the header cells of a plain table export.
xlsx::CellStyle export_header_style();

// The structuring tool's writer: every table of the map on its own sheet, in
// map order, header row first (with `write_index` the row positions 0, 1,
// 2, ... in a first column under an empty header cell), followed by the
// starting sheet "Sheet". Column widths: the longest text of a column (cells
// that hold no text do not count) plus 2; from 80 on the column is 80 wide
// and every cell of it aligned left with wrapping, else that value plus 3.
xlsx::Workbook write_df_up_to_excel(const DfMap& dct_df, bool write_index = false);
// One table into a given sheet of a workbook, as write_df_up_to_excel does.
void write_df_up_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index = false);

}  // namespace veltara::support_functions
