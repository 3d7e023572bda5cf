// Workbook writers shared by every tool: one sheet per table in map order,
// header in row 1, widths fitted to text, "Итого" rows in orange. A map of
// more than 252 tables fails with Failure::ExceedingQuantity.
//
// A table given by value (DfMap) is copied into the workbook, unless the map
// is given as a temporary: then its tables are moved in. A TableView
// (ViewMap) shares its table with the workbook instead, so that large tables
// and many row subsets of one table are written without copies.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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

// While one lives, the workbooks built on its thread share the character
// counts that fit their columns to the tables their views show, instead of
// counting every table again for each workbook: for a run that shows the
// same large tables in many workbooks. The tables must not change while it
// lives. Scopes nest; each ends on the thread that made it.
class SharedTextLengths {
public:
    SharedTextLengths();
    ~SharedTextLengths();
    SharedTextLengths(const SharedTextLengths&) = delete;
    SharedTextLengths& operator=(const SharedTextLengths&) = delete;

    class Store;

private:
    std::unique_ptr<Store> store_;
    Store* outer_;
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
// The first `n` characters of a name, each of [ ] ' + ( ) < > : ? * | \ /,
// the blank, the double quote and any control character replaced by "_".
std::string shorten_sheet_name(const std::string& name, std::size_t n);
// The same rule with another length: the first `chars` characters.
std::string short_sheet_name(const std::string& key, std::size_t chars, std::size_t position, text::UniqueNames& taken);

// The characters a text not empty counts for a column's width: at least one,
// so that bytes that are no characters (damaged text, written mended) count too.
inline std::size_t text_length(std::string_view t) { return std::max<std::size_t>(1, text::utf8_length(t)); }

// The common column widths: the longest text of a column, in characters, plus
// 2; numbers, dates and empty cells do not count, so a column without text is 2 wide.
// With `max_width`, no column is wider than that.
class ColumnWidths {
public:
    explicit ColumnWidths(std::size_t cols) : longest_(cols, 0) {}
    void see(std::size_t col, const Cell& v) {
        if (const std::string* t = v.text_if()) {
            // A text has no more characters than bytes: most need no count.
            if (t->size() <= longest_[col]) return;
            std::size_t n = text_length(*t);
            if (n > longest_[col]) longest_[col] = n;
        }
    }
    void see_column(std::size_t col, const Column& values) {
        for (const Cell& v : values) see(col, v);
    }
    // A text of `chars` characters.
    void see_length(std::size_t col, std::size_t chars) {
        if (chars > longest_[col]) longest_[col] = chars;
    }
    // Sets the widths, with `cap` no column wider than that.
    void apply(xlsx::Sheet& sheet, std::optional<double> cap = std::nullopt) const {
        for (std::size_t c = 0; c < longest_.size(); ++c) {
            const double w = static_cast<double>(longest_[c] + 2);
            sheet.set_column_width(c, cap ? std::min(*cap, w) : w);
        }
    }

private:
    std::vector<std::size_t> longest_;
};

// The orange of marked rows: solid fill ffa500, black font.
xlsx::StyleId orange_style(xlsx::Workbook& wb);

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
// The same for a view: its cells are read from the shared table at save time
// (row labels and two-level names are copied as above).
void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, bool write_index,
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

// ---------------------------------------------------------------------------
// Large tables written without copying their cells: the sheet takes the rows
// from the table while the workbook is saved (xlsx::RowSource), and the
// workbook shares the table, so it may be saved after the caller let go.

// How a sheet shows a view beyond its cells.
struct ViewLook {
    // When not empty, a first column of this name holding each row's number
    // in its source sheet (the header being row 1, so table row 0 is 2).
    std::string row_number_column;
    // Column widths fitted to the text (the longest text + 2), capped at
    // `max_width` when set; without `fit_widths` the default widths stay.
    bool fit_widths = true;
    std::optional<double> max_width;
    // Rows (the header included) in which a cell of the view from its second
    // column on holds "Ошибка" are coloured orange (fill ffa500, black font)
    // over all their columns; the first column is not looked at.
    bool highlight_errors = false;
    // A view without rows still gets its header row.
    bool header_when_empty = true;
};

// Writes the header into row 1 of `sheet` and sets the sheet to take the
// view's rows from row 2 on.
void write_table_view(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, const ViewLook& look = {});

// The list writer that marks faulty rows: sheet names cut to 20 characters,
// the characters a sheet name cannot hold replaced by "_", made unique
// without regard to case by "_" and the table's position; header and rows;
// widths fitted and capped at 40; every row, the header included, that holds
// an error text ("Ошибка") in a cell from the second column on is orange over
// all its columns. No starting sheet. Fails with ExceedingQuantity for more
// than 252 tables. The ЕГИССО tools and the list tools write with it.
xlsx::Workbook write_df_highlighting_error_to_excel(DfMap dct_df);
// The same for tables that stay shared with the caller.
xlsx::Workbook write_df_highlighting_error_to_excel(const ViewMap& views);

// As write_df_to_excel (sheet names exactly as the keys), except that a table
// without rows still gets its header row, widths are capped at 60 and no row
// is coloured; no starting sheet. Fails with ExceedingQuantity for more than
// 252 tables. The ЕГИССО tools and the list tools write with it.
xlsx::Workbook write_df_to_excel_error_prep_list(DfMap dct_df);

// The value counts of a column as a sheet: A1 empty, "Количество" in B1,
// then every distinct non-empty value (its first cell) with its number of
// rows, most frequent first (equal counts in order of first occurrence), and
// "Итого" with the sum last, orange when `orange_total`; column A 50 wide.
// The values are read from `col` when the workbook is saved: `owner` keeps
// them alive until then.
void write_counts_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::shared_ptr<const void> owner, const Column& col,
                        bool orange_total);

}  // namespace veltara::support_functions
