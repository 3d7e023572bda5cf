// Reading .xlsx and .xlsm workbooks.
//
// The workbook's parts are taken from the zip through libzip; sheet data is
// streamed, never held as a document tree. Every zip entry is inflated under
// limits (total size, ratio) and no XML part may declare a DTD.
//
// Limits (beyond them a file is damaged or hostile and gives XlsxError):
// 2 GiB inflated per zip entry, and 1000:1 inflation past the first 8 MiB
// (zip_archive.h); 1,048,576 rows and 16,384 columns per sheet; 64 MiB per
// single XML token; 50 million cells per table read with read_table.
//
// Strings keep Excel's meaning of the _xHHHH_ escapes ("_x000D_" is a
// carriage return). In Formula mode a cell that shares the formula of another
// gives that formula with its relative references moved to the cell.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"

namespace veltara::xlsx {

// The file is no readable workbook: not a zip, no workbook part, encrypted,
// damaged XML, a part over the size limits, a missing sheet part.
class XlsxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How cells are given:
//  Text:    every cell as text by the rules of a sheet read as text (a date as
//           "%Y-%m-%d %H:%M:%S", whole numbers without a decimal part, logicals as
//           "True"/"False", formulas as their stored result, error values and
//           empty cells as missing);
//  Typed:   numbers, dates (by the cell's number format), logicals and text kept;
//  Formula: like Typed, but a formula cell gives its formula text with a leading "=".
enum class CellMode { Text, Typed, Formula };

// A1-style addresses; rows and columns counted from 0 here.
struct CellRef {
    std::size_t row = 0;
    std::size_t col = 0;
    bool operator==(const CellRef&) const = default;
};
struct Range {
    CellRef first;
    CellRef last;
};
std::optional<CellRef> parse_cell_ref(std::string_view a1);   // "B12", "$B$12"
std::optional<Range> parse_range(std::string_view a1);         // "A1:C3" or a single cell
std::string column_letters(std::size_t col);                   // 0 -> "A", 26 -> "AA"
std::optional<std::size_t> column_index(std::string_view letters);  // "A" -> 0
std::string cell_name(CellRef ref);                            // {0,0} -> "A1"

// One row as streamed: its 1-based row number and its cells by 0-based
// column, trailing missing cells trimmed. The callback may move the cells out.
struct RowView {
    std::size_t number = 0;
    std::vector<Cell>& cells;
};

// Layout settings of a sheet. Rows and columns counted from 0, like CellRef.
struct ColumnInfo {
    std::size_t first = 0;  // the settings cover columns first..last
    std::size_t last = 0;
    std::optional<double> width;  // in characters, as stored
    bool hidden = false;
    unsigned outline_level = 0;
};
struct RowInfo {
    std::size_t row = 0;
    std::optional<double> height;  // in points, when set for this row
    bool hidden = false;
    unsigned outline_level = 0;
};
struct SheetInfo {
    std::vector<Range> merged;         // merged ranges in file order
    std::vector<ColumnInfo> columns;   // as stored, in file order
    std::vector<RowInfo> rows;         // only rows with a height, hidden or outlined
    std::optional<CellRef> frozen;     // first unfrozen cell: rows above it and columns left of it stay in view
    std::optional<double> default_row_height;
    std::optional<double> default_column_width;
};

// One Reader serves one thread at a time (it reuses its read buffer).
class Reader {
public:
    // Opens the workbook and reads its sheet list; throws XlsxError.
    explicit Reader(const std::filesystem::path& file);
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;

    // Sheet names in workbook order.
    const std::vector<std::string>& sheet_names() const;
    bool has_sheet(std::string_view name) const;

    // Streams the rows of a sheet that hold at least one cell value, in order
    // (a styled cell without a value is no value). The callback returns false
    // to stop. Throws XlsxError for a missing sheet or damaged data; exceptions
    // of the callback pass through.
    void for_each_row(std::string_view sheet, CellMode mode, const std::function<bool(RowView)>& fn) const;

    // The sheet as a table. Row `header_row` (1-based) gives the column names:
    // a name as its cell's text, an empty cell "Unnamed: i" (i the 0-based
    // position), a repeated name ".1", ".2" appended. The width is the widest of
    // the header and the data rows. Rows after the header are data rows: empty
    // rows between data rows are kept as rows of missing cells, trailing empty
    // rows are not read. Rows before the header are skipped.
    Table read_table(std::string_view sheet, CellMode mode = CellMode::Text, std::size_t header_row = 1) const;

    // Only the named header row (reads no further than that row).
    std::vector<std::string> read_header(std::string_view sheet, std::size_t header_row = 1) const;

    // Merged ranges, column and row settings, frozen panes (cell values are skipped).
    SheetInfo read_sheet_info(std::string_view sheet) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The header naming rules on raw header cells (exposed for tools that build
// headers from rows of their own).
std::vector<std::string> name_header(const std::vector<Cell>& cells, std::size_t width);

}  // namespace veltara::xlsx
