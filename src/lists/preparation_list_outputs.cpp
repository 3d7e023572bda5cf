/*
 * Builds the contents of the output workbooks from the prepared table. The duplicates and mixing
 * workbooks share rows_per_column, which asks a row picker for row indexes and shows them through
 * a view on the shared table, while the combination duplicates and error lists are new tables with
 * their own copies of the cells. Mixed and faulty cells are recognised by their text alone, so the
 * table must have been cleaned before it comes here.
 */
#include "lists/preparation_list_outputs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/table_ops.h"
#include "core/text.h"
#include "support/support_functions_field_rules.h"

namespace veltara::preparation_list {

namespace {

namespace sf = support_functions;

// Has to match the wording stored in mixed cells letter for letter, or mixing_rows finds nothing.
constexpr std::string_view kMixingMark = "найдено смешение русского и английского:";
// Excel allows 31 characters in a sheet name, so 27 leave room for "_" and a position of up to
// three digits.
constexpr std::size_t kErrorSheetChars = 27;

// A sheet per column that has rows to show, each led by the row number
// column; one empty sheet "Sheet" when no column has any.
template <class RowsOf>
xlsx::Workbook rows_per_column(const std::shared_ptr<const Table>& df, const std::string& number_column,
                               RowsOf rows_of) {
    xlsx::Workbook wb(false);
    // Shared by all columns of the workbook, since two headers may shorten to the same sheet name.
    text::UniqueNames taken;
    for (std::size_t c = 0; c < df->cols(); ++c) {
        std::vector<std::size_t> rows = rows_of(df->col(c));
        if (rows.empty()) continue;
        sf::ViewLook look;
        look.row_number_column = number_column;
        look.fit_widths = false;
        // The view holds the shared table and the row indexes, not the cells, so the table must
        // not change until the workbook is saved.
        sf::write_table_view(wb, wb.add_sheet(sf::big_dct_sheet_name(df->name(c), c, taken)),
                             sf::TableView(df, std::move(rows)), look);
    }
    // Excel does not open a workbook without sheets.
    if (wb.sheet_count() == 0) wb.add_sheet("Sheet");
    return wb;
}

// Rows whose cell tells of mixed words, ordered by that cell.
std::vector<std::size_t> mixing_rows(const Column& col) {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < col.size(); ++r) {
        const std::string* t = col[r].text_if();
        if (t && t->find(kMixingMark) != std::string::npos) rows.push_back(r);
    }
    // Every index in rows has passed the text check above, so text() can be called on it. The
    // stable sort keeps equal cells in sheet order.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return col[a].text() < col[b].text(); });
    return rows;
}

// A cell as the combination sheets show the chosen columns: its text, "nan"
// when empty.
std::string text_or_nan(const Cell& v) { return v.missing() ? std::string("nan") : v.to_text(); }

// The duplicates over the columns `chosen` as one table, or nothing.
std::optional<Table> combination_duplicates(const Table& df, const std::vector<std::size_t>& chosen) {
    std::vector<std::string> names;
    for (std::size_t c : chosen) names.push_back(df.name(c));
    const table_ops::Grouping g = table_ops::group_columns(df, names);
    const std::vector<std::size_t> counts = g.counts();
    std::vector<std::vector<std::size_t>> members(g.size());
    bool any = false;
    for (std::size_t r = 0; r < df.rows(); ++r) {
        // Rows of a group with one member are passed over, leaving that group's list empty. For
        // the values A, B, A the counts are 2 and 1, so only rows 0 and 2 are kept, shown as 4 and
        // 2 less their order: sheet rows 2 and 4.
        if (counts[g.ids[r]] < 2) continue;
        members[g.ids[r]].push_back(r);
        any = true;
    }
    if (!any) return std::nullopt;

    std::vector<std::string> header{"№ строки дубликата", "ID_дубликата"};
    header.insert(header.end(), df.names().begin(), df.names().end());
    Table out(std::move(header));
    std::vector<bool> is_chosen(df.cols(), false);
    for (std::size_t c : chosen) is_chosen[c] = true;
    // Groups in the order of their first row: the grouping's own order.
    for (const auto& rows : members) {
        if (rows.empty()) continue;
        for (std::size_t r : rows) {
            std::string id;
            // The identifier follows the user's order, repeats included, whereas the columns after
            // it keep the table's order.
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                if (i) id += '_';
                id += text_or_nan(df.at(r, chosen[i]));
            }
            std::vector<Cell> row{Cell(static_cast<double>(r + 2)), Cell(std::move(id))};
            row.reserve(2 + df.cols());
            for (std::size_t c = 0; c < df.cols(); ++c)
                row.push_back(is_chosen[c] ? Cell(text_or_nan(df.at(r, c))) : df.at(r, c));
            out.add_row(std::move(row));
        }
        // A blank row must be as wide as the header, two columns more than the source table.
        out.add_row(std::vector<Cell>(out.cols()));
    }
    return out;
}

}  // namespace

xlsx::Workbook duplicates_workbook(const std::shared_ptr<const Table>& df) {
    return rows_per_column(df, "№ строки дубликата ", table_ops::repeated_rows);
}

xlsx::Workbook mixing_workbook(const std::shared_ptr<const Table>& df) {
    return rows_per_column(df, "№ строки смешения ", mixing_rows);
}

xlsx::Workbook counts_workbook(const std::shared_ptr<const Table>& df) {
    xlsx::Workbook wb(false);
    // Every column gets a sheet, even one without values. Names are positions from 1 and so cannot
    // clash.
    for (std::size_t c = 0; c < df->cols(); ++c)
        sf::write_counts_sheet(wb, wb.add_sheet(std::to_string(c + 1)), df, df->col(c), true);
    return wb;
}

sf::DfMap many_duplicates(const Table& df, const std::vector<std::size_t>& columns) {
    sf::DfMap sheets;
    // Works on ever shorter beginnings of the list: columns 4, 1, 7 give sheet "3" over all three,
    // "2" over 4 and 1, and "1" over 4 alone. Stopping at 1 keeps the unsigned n from wrapping,
    // and an empty list gives no sheets.
    for (std::size_t n = columns.size(); n >= 1; --n) {
        const std::vector<std::size_t> chosen(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(n));
        if (auto t = combination_duplicates(df, chosen)) sheets.emplace_back(std::to_string(n), std::move(*t));
    }
    return sheets;
}

sf::DfMap error_lists(const Table& df) {
    sf::DfMap sheets;
    text::UniqueNames taken;
    for (std::size_t c = 0; c < df.cols(); ++c) {
        const std::string& name = df.name(c);
        if (name.find("Unnamed") != std::string::npos) continue;
        Table errors({"№ строки с ошибкой в исходном файле", name});
        const Column& col = df.col(c);
        for (std::size_t r = 0; r < col.size(); ++r) {
            const std::string* t = col[r].text_if();
            // The cell is copied, so the result does not depend on the table afterwards.
            if (t && sf::is_error_text(*t)) errors.add_row({Cell(static_cast<double>(r + 2)), col[r]});
        }
        if (errors.empty()) continue;
        sheets.emplace_back(sf::short_sheet_name(name, kErrorSheetChars, c, taken), std::move(errors));
    }
    return sheets;
}

// Stops at the first faulty cell, so only a table without errors is read to its end.
bool has_errors(const Table& df) {
    for (std::size_t c = 0; c < df.cols(); ++c)
        for (const Cell& v : df.col(c))
            if (const std::string* t = v.text_if(); t && sf::is_error_text(*t)) return true;
    return false;
}

}  // namespace veltara::preparation_list
