// Reading a sheet together with its formatting: every stored cell with its
// value, formula text and resolved style, and the sheet's merged ranges, row
// and column settings, defaults, tab colour, margins, frozen panes,
// hyperlinks and comments.
//
// Styles are resolved to what the workbook writer can express: theme colours
// (with their tint) and indexed colours become RGB, number formats become a
// code or a built-in id. The sheet part is streamed; only the small parts
// (styles, theme, relationships, comments) are parsed whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "platform/xlsx/xlsx_read_package.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::xlsx {

// Ranges from the file are not trusted: one that covers more than 65536
// cells is first cut to the sheet's used area (the last stored row and
// column; it keeps at least its first row and column). A merged range that
// still covers more than kMaxMergedCells cells is dropped as damage, and so
// is any merged range past 4 * kMaxMergedCells cells in all; a hyperlink
// range still over 65530 cells keeps only its first cell, and a sheet keeps
// at most 65530 links (Excel's limit).
inline constexpr std::size_t kMaxMergedCells = std::size_t{1} << 22;

// Dates of a workbook in the 1904 date system are given as the serial
// numbers of the 1900 system (the one every workbook we write uses): a
// number in a date format of at least 1 (a day, not a time alone) is moved
// by the days between the two systems' starts. A number in an elapsed-time
// format ("[h]:mm:ss") is a duration and is not moved.
inline constexpr double kDays1900To1904 = 1462;

// One stored cell (a value, a formula or only a format).
struct FormattedCell {
    std::size_t row = 0;  // 0-based
    std::size_t col = 0;
    // The value: text, number (dates stay numbers: their look is the number
    // format), logical; an error value ("#N/A") is given as its text. For a
    // formula, the result last saved with it (missing when there is none).
    Cell value;
    bool error_value = false;  // `value` is the text of an error value
    // `value` is a time of day without a date (an ISO cell "10:10:10"), as
    // the fraction of a day that a workbook stores for it.
    bool time_of_day = false;
    std::string formula;        // without "="; "" when the cell holds none
    // An array formula's range (the cell is its first cell).
    std::optional<MergedRange> array_range;
    std::uint32_t xf = 0;       // index into FormatReader::styles()
    bool styled = false;        // the cell has a format worth keeping
};

// Everything of a sheet but its cells.
struct SheetLayout {
    // sheetFormatPr
    std::optional<double> default_row_height;
    std::optional<double> default_col_width;
    std::optional<double> base_col_width;
    bool zero_height = false;  // rows not written are hidden
    // sheetPr
    std::optional<std::uint32_t> tab_color;
    bool summary_below = true;
    bool summary_right = true;
    // Row settings by 0-based row; column settings in file order.
    std::vector<std::pair<std::size_t, RowOptions>> rows;
    std::vector<ColumnOptions> columns;
    std::optional<Margins> margins;
    std::optional<FrozenPanes> frozen;
    std::vector<MergedRange> merged;
    std::vector<std::pair<CellRef, Hyperlink>> hyperlinks;
    std::vector<std::pair<CellRef, Comment>> comments;
    // Ranges given up: merged ranges and hyperlink ranges still too big
    // once cut to the used area, or unreadable.
    std::size_t dropped_ranges = 0;
    // Last stored row and column (0-based), or nullopt for an empty sheet.
    std::optional<std::size_t> last_row, last_col;
};

class FormatReader {
public:
    // Opens the workbook; throws XlsxError.
    explicit FormatReader(const std::filesystem::path& file);
    ~FormatReader();

    std::vector<std::string> sheet_names() const;

    // Cell styles by xf index (cellXfs of the styles part), resolved. Read
    // on first use; throws XlsxError for a damaged styles part.
    const std::vector<CellStyle>& styles();

    // Streams the cells of a sheet in row order to `on_cell`, then reads the
    // rest of the sheet. Throws XlsxError for a missing sheet or damage.
    SheetLayout read_sheet(std::string_view sheet, const std::function<void(FormattedCell&&)>& on_cell);

    Package& package() { return *pkg_; }

private:
    std::unique_ptr<Package> pkg_;
    std::optional<std::vector<CellStyle>> styles_;
    std::vector<bool> xf_plain_;  // the xf looks like a cell without any format
    // The theme's colours in the order cells refer to them; set with styles_.
    std::array<std::uint32_t, 12> theme_colors_{};
};

// Pieces exposed for tests.

// The colour of an indexed-palette entry (0..63), or nullopt for the system
// colours 64 and 65 and anything out of range.
std::optional<std::uint32_t> indexed_color(std::size_t index);
// A colour with a tint applied (-1..1: darker..lighter), as Excel does it in
// HLS space.
std::uint32_t apply_tint(std::uint32_t rgb, double tint);
// Resolves the styles part (and the theme part, "" when absent) to cell
// styles by xf index. Throws XmlError.
std::vector<CellStyle> resolve_styles(const std::string& styles_xml, const std::string& theme_xml);

}  // namespace veltara::xlsx
