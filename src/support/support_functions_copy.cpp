/*
 * Copies one worksheet into another workbook in two passes. The first streams cells from the
 * reader straight into the target, translating styles on the way, then moves links and comments
 * over. The layout it returns feeds the second pass, which applies sheet, row and column settings.
 * Both passes use the same placement, so cells and the ranges around them stay aligned.
 */
#include "support/support_functions_copy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/xlsx/xlsx_read_package.h"

namespace veltara::support_functions {

namespace {

// Rows are never shifted, so one index serves as source and target row; last_row itself is kept.
bool row_kept(const CopyPlacement& at, std::size_t row) { return !at.last_row || row <= *at.last_row; }

// A range moved by the placement's offset and cut at its last row; nothing
// when it starts below that row or the cut leaves a single cell of it.
std::optional<xlsx::MergedRange> placed(const CopyPlacement& at, xlsx::MergedRange m) {
    // With last_row 10 and col_offset 1, rows 8-12 of column 2 become rows 8-10 of column 3, while
    // rows 10-12 of column 2 would shrink to one cell and give nothing. The one-cell test applies
    // only after a cut, so a range that was a single cell from the start passes.
    if (!row_kept(at, m.first_row)) return std::nullopt;
    if (!row_kept(at, m.last_row)) {
        m.last_row = *at.last_row;
        if (m.first_row == m.last_row && m.first_col == m.last_col) return std::nullopt;
    }
    m.first_col += at.col_offset;
    m.last_col += at.col_offset;
    return m;
}

bool shows_date_or_time(const xlsx::CellStyle& st) {
    // The built-in id counts only when the style has no format code of its own.
    return st.num_format.empty() ? xlsx::is_builtin_date_format(st.num_format_id)
                                 : xlsx::is_date_format_code(st.num_format);
}

}  // namespace

xlsx::SheetLayout copy_cells(xlsx::FormatReader& source, std::string_view sheet, xlsx::Workbook& target_book,
                             xlsx::Sheet& target, const CopyPlacement& at) {
    const std::vector<xlsx::CellStyle>& styles = source.styles();
    // Source xf -> style of the target workbook, made on first use.
    std::vector<xlsx::StyleId> style_of(styles.size(), -2);
    auto target_style = [&](const xlsx::FormattedCell& c) -> xlsx::StyleId {
        // A time of day stays a time where its cell's format shows none.
        if (c.time_of_day) {
            // Works on a copy, so font, borders and the rest survive and only the number format
            // changes. The result stays out of style_of, since the same xf may also serve cells
            // that hold no time.
            xlsx::CellStyle st = c.styled && c.xf < styles.size() ? styles[c.xf] : xlsx::CellStyle{};
            if (!shows_date_or_time(st)) {
                st.num_format = "hh:mm:ss";
                return target_book.add_style(st);
            }
        }
        // Must come before style_of is indexed. -1 is passed on for a cell without a usable style,
        // while -2 marks a style not made yet.
        if (!c.styled || c.xf >= styles.size()) return -1;
        xlsx::StyleId& id = style_of[c.xf];
        if (id == -2) id = target_book.add_style(styles[c.xf]);
        return id;
    };

    xlsx::SheetLayout layout = source.read_sheet(sheet, [&](xlsx::FormattedCell&& c) {
        // Dropped rows leave before target_style runs, so styles used only there are not added to
        // the target workbook.
        if (!row_kept(at, c.row)) return;
        const xlsx::StyleId style = target_style(c);
        const std::size_t col = c.col + at.col_offset;
        // Tested before the plain formula, because an array cell carries formula text too and
        // would otherwise be written as an ordinary formula.
        if (c.array_range) {
            if (auto range = placed(at, *c.array_range))
                target.set_array_formula(*range, std::move(c.formula), std::move(c.value), style);
        } else if (!c.formula.empty()) {
            target.set_formula(c.row, col, std::move(c.formula), std::move(c.value), style);
        } else {
            target.set(c.row, col, std::move(c.value), style);
        }
    });
    // Links and comments go to the target; the rest is returned.
    for (auto& [ref, link] : layout.hyperlinks)
        if (row_kept(at, ref.row)) target.set_hyperlink(ref.row, ref.col + at.col_offset, std::move(link));
    for (auto& [ref, comment] : layout.comments)
        if (row_kept(at, ref.row)) target.set_comment(ref.row, ref.col + at.col_offset, std::move(comment));
    // The entries of kept rows have been moved from, so they are removed before the layout goes
    // back to the caller.
    layout.hyperlinks.clear();
    layout.comments.clear();
    return layout;
}

void copy_sheet_attributes(const xlsx::SheetLayout& source, xlsx::Sheet& target, const CopyPlacement& at) {
    // When only zero_height is set, 15.0 stands in for the absent height, as the setter takes both
    // together.
    if (source.default_row_height || source.zero_height)
        target.set_default_row_height(source.default_row_height.value_or(15.0), source.zero_height);
    if (source.default_col_width) target.set_default_column_width(*source.default_col_width);
    if (source.tab_color) target.set_tab_color(*source.tab_color);
    target.set_outline_summary(source.summary_below, source.summary_right);
    for (const auto& m : source.merged)
        if (auto range = placed(at, m)) target.add_merged_range(*range);
    if (source.margins) target.set_margins(*source.margins);
    if (source.frozen) target.set_frozen_panes(*source.frozen);
    for (const auto& [row, options] : source.rows)
        if (row_kept(at, row)) target.set_row_options(row, options);
    // Column settings come last so that leaving here skips nothing else.
    if (!at.column_settings) return;
    for (const auto& c : source.columns) {
        // Range, width and hidden flag; the outline level stays behind.
        xlsx::ColumnOptions copy;
        copy.first = c.first + at.col_offset;
        copy.last = c.last + at.col_offset;
        copy.width = c.width;
        copy.hidden = c.hidden;
        target.add_column_options(copy);
    }
}

void copy_sheet(xlsx::FormatReader& source, std::string_view sheet, xlsx::Workbook& target_book, xlsx::Sheet& target,
                const CopyPlacement& at) {
    // The order is fixed: the layout needed by the second call exists only once the cells have
    // been read.
    xlsx::SheetLayout layout = copy_cells(source, sheet, target_book, target, at);
    copy_sheet_attributes(layout, target, at);
}

}  // namespace veltara::support_functions
