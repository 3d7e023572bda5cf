// The value types and A1 helpers that the workbook reader, its sheet scanner
// and its callers share.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace veltara::xlsx {

// Sheet limits of Excel; anything past them is damage.
inline constexpr std::size_t kMaxRows = 1048576;
inline constexpr std::size_t kMaxCols = 16384;

// The file is no readable workbook: not a zip, no workbook part, encrypted,
// damaged XML, a part over the size limits, a missing sheet part; or (kind
// TableTooLarge) a sheet whose table is larger than a tool may hold in memory.
class XlsxError : public std::runtime_error {
public:
    enum class Kind { Unreadable, TableTooLarge };
    explicit XlsxError(const std::string& what, Kind kind = Kind::Unreadable)
        : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// What the tools that read a sheet as one table say when it is larger than
// they may hold (XlsxError::Kind::TableTooLarge).
inline constexpr const char* kTableTooLargeMessage =
    "Таблица слишком велика для обработки: в ней больше 50 миллионов ячеек. Возможно, на листе есть заполненные "
    "или оформленные ячейки далеко за пределами таблицы. Удалите лишние строки и столбцы или разделите таблицу "
    "на части";

// How cells are given:
//  Text:    every cell as text by the rules of a sheet read as text (a date as
//           "%Y-%m-%d %H:%M:%S", whole numbers without a decimal part, logicals as
//           "True"/"False", formulas as their stored result, error values and
//           empty cells as missing);
//  Typed:   numbers, dates (by the cell's number format), logicals and text kept;
//  Formula: like Typed, but a formula cell gives its formula text with a leading "=".
// A cell stored as an ISO time of day without a date (t="d", "10:10:10.5")
// gives its time as written ("10:10:10.5") in Text mode and the fraction of
// a day it stands for (a number) in the others.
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
// Parses "B12" / "$B$12" / "B": the 0-based column and the 1-based row
// number (0 when the reference has none). False past XFD or row 1048576.
bool parse_ref_parts(std::string_view ref, std::size_t& col, std::size_t& row);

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

}  // namespace veltara::xlsx
