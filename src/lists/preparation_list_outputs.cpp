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

constexpr std::string_view kMixingMark = "найдено смешение русского и английского:";
constexpr std::size_t kErrorSheetChars = 27;

// A sheet per column that has rows to show, each led by the row number
// column; one empty sheet "Sheet" when no column has any.
template <class RowsOf>
xlsx::Workbook rows_per_column(const std::shared_ptr<const Table>& df, const std::string& number_column,
                               RowsOf rows_of) {
    xlsx::Workbook wb(false);
    text::UniqueNames taken;
    for (std::size_t c = 0; c < df->cols(); ++c) {
        std::vector<std::size_t> rows = rows_of(df->col(c));
        if (rows.empty()) continue;
        sf::ViewLook look;
        look.row_number_column = number_column;
        look.fit_widths = false;
        sf::write_table_view(wb, wb.add_sheet(sf::big_dct_sheet_name(df->name(c), c, taken)),
                             sf::TableView(df, std::move(rows)), look);
    }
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
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return col[a].text() < col[b].text(); });
    return rows;
}

// Values of a column with their counts, read when the workbook is saved;
// the values stay in the table, which the rows keep alive.
class CountRows : public xlsx::RowSource {
public:
    struct Row {
        const Cell* value;
        double count;
    };
    CountRows(std::shared_ptr<const Table> df, std::vector<Row> rows) : df_(std::move(df)), rows_(std::move(rows)) {}
    std::size_t rows() const override { return rows_.size(); }
    std::size_t cols() const override { return 2; }
    const Cell& at(std::size_t row, std::size_t col) const override {
        if (col == 0) return *rows_[row].value;
        count_ = Cell(rows_[row].count);
        return count_;
    }

private:
    std::shared_ptr<const Table> df_;
    std::vector<Row> rows_;
    mutable Cell count_;  // rewritten for every row
};

// The value counts of one column as a sheet whose rows are read from the
// table while it is saved.
void write_counts_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const std::shared_ptr<const Table>& df,
                        std::size_t c) {
    auto g = table_ops::group_column(df->col(c));
    const std::vector<std::size_t> counts = g.counts();
    std::vector<std::size_t> groups;
    std::size_t total = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g.keys[i].empty()) continue;  // empty cells are not counted
        groups.push_back(i);
        total += counts[i];
    }
    std::stable_sort(groups.begin(), groups.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });

    sheet.set(0, 1, Cell("Количество"));
    sheet.set_column_width(0, 50);
    const xlsx::StyleId total_style = sf::orange_style(wb);

    std::vector<CountRows::Row> rows;
    rows.reserve(groups.size());
    for (std::size_t i : groups) rows.push_back({&df->at(g.first_row[i], c), static_cast<double>(counts[i])});
    const std::size_t total_row = 1 + rows.size();
    sheet.set_rows(std::make_shared<CountRows>(df, std::move(rows)), 1);
    sheet.set(total_row, 0, Cell(table_ops::kTotal), total_style);
    sheet.set(total_row, 1, Cell(static_cast<double>(total)), total_style);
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
        out.add_row(std::vector<Cell>(out.cols()));
    }
    return out;
}

}  // namespace

std::vector<std::size_t> duplicate_rows(const Column& col) {
    const table_ops::Grouping g = table_ops::group_column(col);
    const std::vector<std::size_t> counts = g.counts();
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < g.size(); ++i)
        if (counts[i] > 1) groups.push_back(i);
    // By value, the empty one (missing cells) last.
    std::sort(groups.begin(), groups.end(), [&](std::size_t a, std::size_t b) {
        const std::string& ka = g.keys[a];
        const std::string& kb = g.keys[b];
        if (ka.empty() != kb.empty()) return kb.empty();
        return ka < kb;
    });
    // Rows bucketed by the rank of their group, source order kept inside.
    std::vector<std::int64_t> rank(g.size(), -1);
    std::vector<std::size_t> start(groups.size() + 1, 0);
    for (std::size_t p = 0; p < groups.size(); ++p) {
        rank[groups[p]] = static_cast<std::int64_t>(p);
        start[p + 1] = start[p] + counts[groups[p]];
    }
    std::vector<std::size_t> rows(start.back());
    for (std::size_t r = 0; r < col.size(); ++r) {
        const std::int64_t k = rank[g.ids[r]];
        if (k >= 0) rows[start[static_cast<std::size_t>(k)]++] = r;
    }
    return rows;
}

xlsx::Workbook duplicates_workbook(const std::shared_ptr<const Table>& df) {
    return rows_per_column(df, "№ строки дубликата ", duplicate_rows);
}

xlsx::Workbook mixing_workbook(const std::shared_ptr<const Table>& df) {
    return rows_per_column(df, "№ строки смешения ", mixing_rows);
}

xlsx::Workbook counts_workbook(const std::shared_ptr<const Table>& df) {
    xlsx::Workbook wb(false);
    for (std::size_t c = 0; c < df->cols(); ++c) write_counts_sheet(wb, wb.add_sheet(std::to_string(c + 1)), df, c);
    return wb;
}

sf::DfMap many_duplicates(const Table& df, const std::vector<std::size_t>& columns) {
    sf::DfMap sheets;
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
            if (t && sf::is_error_text(*t)) errors.add_row({Cell(static_cast<double>(r + 2)), col[r]});
        }
        if (errors.empty()) continue;
        sheets.emplace_back(sf::short_sheet_name(name, kErrorSheetChars, c, taken), std::move(errors));
    }
    return sheets;
}

bool has_errors(const Table& df) {
    for (std::size_t c = 0; c < df.cols(); ++c)
        for (const Cell& v : df.col(c))
            if (const std::string* t = v.text_if(); t && sf::is_error_text(*t)) return true;
    return false;
}

}  // namespace veltara::preparation_list
