// The one scanner of worksheet XML. It walks a sheet part element by element
// (one small function per element) and hands each cell, as stored, to a
// SheetHandler: the row streamer of the Reader, the layout reader and the
// FormatReader all build on it. Values are handed over as their raw text; a
// handler turns them into cells by its own rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_read_package.h"
#include "platform/xlsx/xlsx_read_xml.h"
#include "platform/xlsx/xlsx_types.h"

namespace veltara::xlsx {

// The t attribute of a cell.
enum class CellType : std::uint8_t { Number, SharedString, FormulaString, InlineString, Boolean, Error, IsoDate };

// The t attribute of a cell's formula.
enum class FormulaKind : std::uint8_t { None, Normal, Shared, Array, DataTable };

// What the handler asks of the scanner.
struct ScanOptions {
    bool cells = true;         // the cells of each row (else only the rows' own attributes)
    bool formulas = false;     // the formula texts (else <f> is skipped unread)
    bool whole_sheet = false;  // every element of the worksheet (else the scan ends after <sheetData>)
};

// One <c> element as stored. Its texts are the scanner's buffers, valid
// until the handler returns; a handler may move them out.
struct RawCell {
    std::size_t row = 0;  // 1-based
    std::size_t col = 0;  // 0-based
    CellType type = CellType::Number;
    std::uint32_t style = 0;  // the s attribute: an index into the cell formats
    bool has_value = false;   // a <v> element
    std::string value;        // its text, XML references decoded
    bool has_inline = false;  // an <is> element
    std::string inline_text;  // its text runs joined, phonetic runs left out
    FormulaKind formula_kind = FormulaKind::None;
    // The formula text without "=" (a cell sharing the formula of another
    // gets that formula moved to it); "" when none or not asked for.
    std::string formula;
    std::string formula_range;  // the ref attribute of an array formula
};

class SheetHandler {
public:
    virtual ~SheetHandler() = default;
    // A <row> start (its attributes are the scanner's current ones). `row` is
    // its number, or the next one when it carries none.
    virtual void row_start(std::size_t /*row*/, const XmlScanner& /*x*/) {}
    // One stored cell, in sheet order. The row number of a row without one
    // is that of its first addressed cell, else the one after the last row.
    virtual void cell(RawCell& cell) = 0;
    // After the cells of a row; false stops the scan.
    virtual bool row_end(std::size_t /*row*/) { return true; }
    // An element of the worksheet outside <sheetData> (depth 2), with
    // whole_sheet: the handler reads it or leaves it; the scanner skips
    // whatever of it was not read.
    virtual void sheet_element(std::string_view /*name*/, XmlScanner& /*x*/) {}
};

// Scans a worksheet part. Throws XmlError for malformed XML and for damaged
// structure (rows out of order, addresses past the sheet's limits).
void scan_sheet(ByteSource& src, std::vector<char>& buffer, const ScanOptions& options, SheetHandler& handler);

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
// says so or at the end of <sheetData>. Throws XmlError for malformed XML and
// damaged cell data.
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

// The value of an ISO 8601 cell (t="d"): a date, a date and time, or a time
// of day alone ("10:10:10", "10:10:10.5"; a zone is dropped).
struct IsoValue {
    bool has_date = false;
    DateTime date;          // the date and the whole seconds of the time
    double day_fraction = 0;  // the time of day as a fraction of a day, its fraction of a second kept
    std::string time_text;  // the time as written when there is no date: "10:10:10", "10:10:10.5"
};
bool parse_iso_value(std::string_view text, IsoValue& out);

}  // namespace veltara::xlsx
