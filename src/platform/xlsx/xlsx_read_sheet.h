// Streaming of a worksheet's <sheetData>: one row at a time, cells typed by
// their t attribute and their style's number format.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_read_package.h"
#include "platform/xlsx/xlsx_read_xml.h"
#include "platform/xlsx/xlsx_reader.h"

namespace veltara::xlsx {

// Sheet limits of Excel; anything past them is damage.
inline constexpr std::size_t kMaxRows = 1048576;
inline constexpr std::size_t kMaxCols = 16384;

struct SheetReadContext {
    const SharedStrings* strings = nullptr;
    const Styles* styles = nullptr;
    bool date1904 = false;
    CellMode mode = CellMode::Text;
};

// Receives the cell values of a sheet as they are read, without a row
// being gathered first.
class RowSink {
public:
    virtual ~RowSink() = default;
    // A value (never a missing cell) of row `row` (1-based) at column `col`
    // (0-based). The values of one row come before end_row(row); a later
    // value at the same place replaces the earlier one.
    virtual void cell(std::size_t row, std::size_t col, Cell&& value) = 0;
    // After the values of a row that held at least one; false stops.
    virtual bool end_row(std::size_t row) = 0;
};

// Streams every cell value, row by row in sheet order; stops when the sink
// says so or at the end of <sheetData>. Rows must come in ascending order.
// Throws XmlError for malformed XML and damaged cell data.
void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx, RowSink& sink);

// The same, as whole rows: fn gets every row holding at least one value.
void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx,
                       const std::function<bool(RowView)>& fn);

// The layout settings of a sheet part (see SheetInfo).
SheetInfo stream_sheet_info(ByteSource& src, std::vector<char>& buffer);

// The outline level of the current <row> or <col> (0..7).
unsigned attr_outline_level(const XmlScanner& x);

// A formula moved by (rows, cols), as a shared formula's text reads in a cell
// away from its master: relative references move, $-anchored parts stay,
// texts in quotes and [structured] parts are untouched, a reference moved off
// the sheet becomes #REF!.
std::string shift_formula(std::string_view formula, long long rows, long long cols);

// Parses "B12" / "$B$12": column letters and an optional row number (0 if absent).
bool parse_ref_parts(std::string_view ref, std::size_t& col, std::size_t& row);

}  // namespace veltara::xlsx
