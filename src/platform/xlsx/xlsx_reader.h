// Reading .xlsx and .xlsm workbooks.
//
// The workbook's parts are taken from the zip through libzip; sheet data is
// streamed, never held as a document tree. Every zip entry is inflated under
// limits (total size, ratio) and no XML part may declare a DTD.
//
// Limits (beyond them a file is damaged or hostile and gives XlsxError):
// 2 GiB inflated per zip entry, and 1000:1 inflation past the first 8 MiB
// (zip_archive.h); 1,048,576 rows and 16,384 columns per sheet; 64 MiB per
// single XML token; 50 million cells per table read with read_table (its
// XlsxError is of the kind TableTooLarge: the file is sound, the table too
// big to hold).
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
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "platform/xlsx/xlsx_types.h"

namespace veltara::xlsx {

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
