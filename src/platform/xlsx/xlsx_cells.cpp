/*
 * Copies chosen rectangles out of a sheet in a single pass over its rows. Blocks are laid out at
 * full size first, then each streamed row is copied into the blocks whose rows include it, so
 * overlapping ranges both get their cells. Single cells are read as ranges of one, and the extent
 * comes from the same row stream.
 */
#include "platform/xlsx/xlsx_cells.h"

#include <algorithm>

namespace veltara::xlsx {

// The bounds are inclusive and last must not lie before first, or the unsigned differences wrap.
// B2:D5 covers 4 * 3 = 12 cells.
std::size_t range_cells(const Range& range) {
    return (range.last.row - range.first.row + 1) * (range.last.col - range.first.col + 1);
}

std::vector<CellBlock> read_ranges(const Reader& reader, std::string_view sheet, const std::vector<Range>& ranges,
                                   CellMode mode) {
    std::vector<CellBlock> blocks;
    blocks.reserve(ranges.size());
    std::size_t last_row = 0;  // 1-based: the last sheet row any range needs
    for (const Range& r : ranges) {
        CellBlock b{r, {}};
        b.rows.assign(b.height(), std::vector<Cell>(b.width()));
        blocks.push_back(std::move(b));
        last_row = std::max(last_row, r.last.row + 1);
    }
    if (blocks.empty()) return blocks;
    reader.for_each_row(sheet, mode, [&](RowView row) {
        if (row.number > last_row) return false;
        const std::size_t r = row.number - 1;
        for (CellBlock& b : blocks) {
            if (r < b.range.first.row || r > b.range.last.row) continue;
            std::vector<Cell>& out = b.rows[r - b.range.first.row];
            // A row may be shorter than the range; the loop then ends early, or does not run, and
            // the remaining cells keep their default value.
            const std::size_t end = std::min(row.cells.size(), b.range.last.col + 1);
            for (std::size_t c = b.range.first.col; c < end; ++c) out[c - b.range.first.col] = row.cells[c];
        }
        return row.number < last_row;
    });
    return blocks;
}

std::vector<Cell> read_cells(const Reader& reader, std::string_view sheet, const std::vector<CellRef>& refs,
                             CellMode mode) {
    std::vector<Range> ranges;
    ranges.reserve(refs.size());
    for (const CellRef& ref : refs) ranges.push_back(Range{ref, ref});
    std::vector<Cell> cells;
    cells.reserve(refs.size());
    for (CellBlock& b : read_ranges(reader, sheet, ranges, mode)) cells.push_back(std::move(b.rows[0][0]));
    return cells;
}

SheetExtent read_extent(const Reader& reader, std::string_view sheet) {
    SheetExtent e;
    reader.for_each_row(sheet, CellMode::Text, [&](RowView row) {
        e.rows = row.number;
        // Trailing missing cells are trimmed: the row's width is its last value.
        e.cols = std::max(e.cols, row.cells.size());
        return true;
    });
    return e;
}

}  // namespace veltara::xlsx
