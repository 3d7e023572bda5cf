#include "support/support_functions_write.h"

#include <algorithm>
#include <type_traits>

#include "core/text.h"
#include "support/support_functions_field_rules.h"

namespace veltara::support_functions {

namespace {

using text::utf8_length;
using text::utf8_prefix;
using text::fold_case;

constexpr const char* kTotalsMark = "Итого";
constexpr std::size_t kSheetNameChars = 20;

xlsx::Workbook write_map(const DfMap& dct_df, bool write_index, bool shorten_names) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    xlsx::Workbook wb(true);
    // The starting sheet "Sheet" is taken too: a key "Sheet" from the data
    // must not clash with it (the save would fail on the duplicate name).
    text::UniqueNames taken;
    taken.add("Sheet");
    for (std::size_t p = 0; p < dct_df.size(); ++p) {
        const auto& [key, table] = dct_df[p];
        std::string name = shorten_names ? big_dct_sheet_name(key, p, taken) : key;
        xlsx::Sheet& sheet = wb.insert_sheet(std::move(name), p);
        write_table_to_sheet(wb, sheet, table, write_index, shorten_names);
    }
    return wb;
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::ExceedingQuantity:
            return "Слишком много листов для одного файла Excel: больше 252. Уменьшите количество значений, по которым создаются листы";
        case Failure::PathNotFound: return kPathProblemMessage;
        case Failure::NotWritable: return kCloseFilesMessage;
        case Failure::TooLarge: return kTooLargeMessage;
    }
    return {};
}

std::string big_dct_sheet_name(const std::string& key, std::size_t position, text::UniqueNames& taken) {
    return short_sheet_name(key, kSheetNameChars, position, taken);
}

std::string shorten_sheet_name(const std::string& name, std::size_t n) {
    std::string out = utf8_prefix(name, n);
    text::replace_sheet_name_chars(out);
    return out;
}

std::string short_sheet_name(const std::string& key, std::size_t chars, std::size_t position, text::UniqueNames& taken) {
    std::string name = shorten_sheet_name(key, chars);
    // An empty key gives no usable name; it is named by its position alone.
    if (name.empty()) name = "_" + std::to_string(position);
    return taken.claim(name, position);
}

void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index,
                          bool header_when_empty) {
    if (table.rows() == 0 && !header_when_empty) return;

    // Row labels: the table's own, or the positions 0, 1, 2, ... in one unnamed level.
    const bool default_labels = table.labels.empty();
    const std::size_t levels = write_index ? (default_labels ? 1 : table.labels.levels.size()) : 0;
    auto level_name = [&](std::size_t l) -> std::string {
        if (default_labels || l >= table.labels.level_names.size()) return {};
        return table.labels.level_names[l];
    };
    auto label = [&](std::size_t l, std::size_t r) -> Cell {
        if (default_labels) return Cell(static_cast<long long>(r));
        const Column& col = table.labels.levels[l];
        return r < col.size() ? col[r] : Cell();
    };

    const std::size_t width = levels + table.cols();
    ColumnWidths widths(width);
    auto put = [&](std::size_t r, std::size_t c, const Cell& v) {
        widths.see(c, v);
        if (!v.missing()) sheet.set(r, c, v);
    };

    std::size_t row = 0;
    // Header: with two levels of names the group name stands only above the
    // first column of each run of adjacent columns of that group.
    const bool two_levels = !table.column_groups.empty();
    if (two_levels) {
        for (std::size_t c = 0; c < table.cols(); ++c) {
            const std::string& g = c < table.column_groups.size() ? table.column_groups[c] : std::string();
            const bool run_start = c == 0 || c > table.column_groups.size() || table.column_groups[c - 1] != g;
            if (run_start) put(row, levels + c, Cell(g));
        }
        ++row;
    }
    for (std::size_t c = 0; c < table.cols(); ++c) put(row, levels + c, Cell(table.name(c)));
    ++row;

    // Label-name row: left out for a single unnamed level.
    if (levels > 0) {
        bool any_name = false;
        for (std::size_t l = 0; l < levels; ++l) any_name = any_name || !level_name(l).empty();
        if (levels > 1 || any_name) {
            for (std::size_t l = 0; l < levels; ++l) put(row, l, Cell(level_name(l)));
            ++row;
        }
    }

    // Data rows. With several label levels a label is left out where it
    // repeats the one above and no outer level changed.
    for (std::size_t r = 0; r < table.rows(); ++r, ++row) {
        bool outer_changed = r == 0;
        for (std::size_t l = 0; l < levels; ++l) {
            Cell v = label(l, r);
            bool same = !outer_changed && levels > 1 && v == label(l, r - 1);
            if (!same) {
                outer_changed = true;
                put(row, l, v);
            }
        }
        for (std::size_t c = 0; c < table.cols(); ++c) put(row, levels + c, table.at(r, c));
    }
    widths.apply(sheet);

    // Totals highlight: rows whose column A holds text containing "Итого",
    // from column A to the last column written.
    if (width == 0) return;
    highlight_rows(wb, sheet, width,
                   [](const std::string& a) { return a.find(kTotalsMark) != std::string::npos; });
}

namespace {

template <class TableRef>
std::size_t put_plain_table(xlsx::Sheet& sheet, TableRef&& table, std::size_t first_row) {
    for (std::size_t c = 0; c < table.cols(); ++c) sheet.set(first_row, c, Cell(table.name(c)));
    for (std::size_t c = 0; c < table.cols(); ++c) {
        auto& col = table.col(c);
        for (std::size_t r = 0; r < table.rows(); ++r)
            if (!col[r].missing()) {
                if constexpr (std::is_const_v<std::remove_reference_t<TableRef>>) sheet.set(first_row + 1 + r, c, col[r]);
                else sheet.set(first_row + 1 + r, c, std::move(col[r]));
            }
    }
    return first_row + 1 + table.rows();
}

}  // namespace

std::size_t write_plain_table(xlsx::Sheet& sheet, const Table& table, std::size_t first_row) {
    return put_plain_table(sheet, table, first_row);
}

std::size_t write_plain_table(xlsx::Sheet& sheet, Table&& table, std::size_t first_row) {
    return put_plain_table(sheet, table, first_row);
}

void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked) {
    xlsx::StyleId orange = -1;
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        const Cell* a = sheet.get(r, 0);
        const std::string* t = a ? a->text_if() : nullptr;
        if (!t || !marked(*t)) continue;
        if (orange < 0) orange = orange_style(wb);
        for (std::size_t c = 0; c < width; ++c) sheet.set_style(r, c, orange);
    }
}

xlsx::Workbook write_df_to_excel(const DfMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, false);
}

xlsx::Workbook write_df_big_dct_to_excel(const DfMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, true);
}

xlsx::Workbook& del_sheet(xlsx::Workbook& wb, const std::vector<std::string>& lst_name_sheet) {
    for (const auto& name : lst_name_sheet) wb.remove_sheet(name);
    return wb;
}

xlsx::Workbook write_error_sheet(const Table& errors, const std::vector<double>& widths) {
    xlsx::Workbook wb(true);
    xlsx::Sheet& sheet = wb.sheet_at(0);
    write_plain_table(sheet, errors);
    for (std::size_t c = 0; c < widths.size(); ++c) sheet.set_column_width(c, widths[c]);
    return wb;
}

xlsx::CellStyle export_header_style() {
    xlsx::CellStyle head;
    head.bold = true;
    head.halign = xlsx::HAlign::Center;
    head.left.style = head.right.style = head.top.style = head.bottom.style = xlsx::BorderStyle::Thin;
    return head;
}

xlsx::Workbook write_table_export(const Table& table, bool write_index) {
    xlsx::Workbook wb(false);
    xlsx::Sheet& s = wb.add_sheet("Sheet1");
    const xlsx::StyleId head = wb.add_style(export_header_style());
    const std::size_t first = write_index ? 1 : 0;
    for (std::size_t c = 0; c < table.cols(); ++c) s.set(0, first + c, Cell(table.name(c)), head);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        if (write_index) s.set(r + 1, 0, Cell(static_cast<double>(r)), head);
        for (std::size_t c = 0; c < table.cols(); ++c)
            if (const Cell& v = table.at(r, c); !v.missing()) s.set(r + 1, first + c, v);
    }
    return wb;
}

xlsx::StyleId orange_style(xlsx::Workbook& wb) {
    xlsx::CellStyle st;
    st.font_color = 0x000000;
    st.fill_color = 0xFFA500;
    return wb.add_style(st);
}

namespace {

constexpr std::size_t kWrapWidth = 80;

// The width rule of the structuring writer, applied once the sheet is written.
void fit_up_widths(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width) {
    std::vector<std::size_t> longest(width, 0);
    for (std::size_t r = 0; r < sheet.row_count(); ++r)
        for (const auto& e : sheet.row_entries(r))
            if (const std::string* t = e.value.text_if(); t && e.col < width)
                longest[e.col] = std::max(longest[e.col], text::utf8_length(*t));
    xlsx::StyleId wrap = -1;
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t w = longest[c] + 2;
        if (w < kWrapWidth) {
            sheet.set_column_width(c, static_cast<double>(w + 3));
            continue;
        }
        sheet.set_column_width(c, static_cast<double>(kWrapWidth));
        if (wrap < 0) {
            xlsx::CellStyle st;
            st.halign = xlsx::HAlign::Left;
            st.wrap = true;
            wrap = wb.add_style(st);
        }
        for (std::size_t r = 0; r < sheet.row_count(); ++r)
            if (sheet.get(r, c)) sheet.set_style(r, c, wrap);
    }
}

bool holds_error(const Cell* c) {
    const std::string* t = c ? c->text_if() : nullptr;
    return t && is_error_text(*t);
}

// The tables of a map, shared by the sheets that show them.
std::vector<std::shared_ptr<const Table>> share_tables(DfMap& dct_df) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    std::vector<std::shared_ptr<const Table>> tables;
    for (auto& entry : dct_df) tables.push_back(std::make_shared<const Table>(std::move(entry.second)));
    return tables;
}

}  // namespace

void write_df_up_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index) {
    if (!write_index) {
        write_plain_table(sheet, table);
        fit_up_widths(wb, sheet, table.cols());
        return;
    }
    Table indexed = table;
    Column positions;
    positions.reserve(table.rows());
    for (std::size_t r = 0; r < table.rows(); ++r) positions.emplace_back(static_cast<double>(r));
    indexed.insert_column(0, "", std::move(positions));
    write_plain_table(sheet, std::move(indexed));
    fit_up_widths(wb, sheet, indexed.cols());
}

xlsx::Workbook write_df_up_to_excel(const DfMap& dct_df, bool write_index) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    xlsx::Workbook wb(true);
    for (std::size_t p = 0; p < dct_df.size(); ++p)
        write_df_up_to_sheet(wb, wb.insert_sheet(dct_df[p].first, p), dct_df[p].second, write_index);
    return wb;
}

void write_table_view(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view) {
    const Table& t = *view.table;
    const std::size_t lead = view.row_number_column.empty() ? 0 : 1;
    const std::size_t width = lead + t.cols();
    const std::size_t shown = view.rows ? view.rows->size() : t.rows();
    if (shown == 0 && !view.header_when_empty) return;

    const xlsx::StyleId orange = view.highlight_errors ? orange_style(wb) : -1;
    std::vector<const Cell*> header;
    std::vector<Cell> names;
    names.reserve(width);
    if (lead) names.emplace_back(view.row_number_column);
    for (const auto& n : t.names()) names.emplace_back(n);
    // Errors are looked for from the table's second column on.
    bool header_error = false;
    for (std::size_t c = lead + 1; c < width; ++c) header_error = header_error || (orange >= 0 && holds_error(&names[c]));
    for (std::size_t c = 0; c < width; ++c) sheet.set(0, c, names[c], header_error ? orange : -1);

    if (view.fit_widths) {
        ColumnWidths widths(width);
        for (std::size_t c = 0; c < width; ++c) widths.see(c, names[c]);
        // Row numbers are numbers and give no width.
        for (std::size_t c = 0; c < t.cols(); ++c) {
            const Column& col = t.col(c);
            if (view.rows) {
                for (std::size_t r : *view.rows) widths.see(lead + c, col[r]);
            } else {
                widths.see_column(lead + c, col);
            }
        }
        widths.apply(sheet, view.max_width);
    }
    if (shown == 0) return;

    xlsx::RowSource source;
    source.first_row = 1;
    source.rows = shown;
    source.width = width;
    // The row number cell lives with the source, rewritten for every row.
    auto number = std::make_shared<Cell>();
    source.fill = [table = view.table, rows = view.rows, lead, orange, number](std::size_t i,
                                                                                std::vector<const Cell*>& cells) {
        const std::size_t r = rows ? (*rows)[i] : i;
        bool error = false;
        if (lead) {
            *number = Cell(static_cast<double>(r + 2));
            cells[0] = number.get();
        }
        for (std::size_t c = 0; c < table->cols(); ++c) {
            const Cell& v = table->at(r, c);
            if (v.missing()) continue;
            cells[lead + c] = &v;
            error = error || (orange >= 0 && c > 0 && holds_error(&v));
        }
        return error ? orange : xlsx::StyleId{-1};
    };
    sheet.set_row_source(std::move(source));
}

xlsx::Workbook write_df_highlighting_error_to_excel(DfMap dct_df) {
    const auto tables = share_tables(dct_df);
    xlsx::Workbook wb(false);
    text::UniqueNames taken;
    for (std::size_t p = 0; p < tables.size(); ++p) {
        TableView view;
        view.table = tables[p];
        view.max_width = 40;
        view.highlight_errors = true;
        write_table_view(wb, wb.add_sheet(short_sheet_name(dct_df[p].first, kSheetNameChars, p, taken)), view);
    }
    return wb;
}

xlsx::Workbook write_df_to_excel_error_prep_list(DfMap dct_df) {
    const auto tables = share_tables(dct_df);
    xlsx::Workbook wb(false);
    for (std::size_t p = 0; p < tables.size(); ++p) {
        TableView view;
        view.table = tables[p];
        view.max_width = 60;
        write_table_view(wb, wb.add_sheet(dct_df[p].first), view);
    }
    return wb;
}

}  // namespace veltara::support_functions
