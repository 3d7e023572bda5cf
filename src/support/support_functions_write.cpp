#include "support/support_functions_write.h"


#include "core/text.h"

namespace veltara::support_functions {

namespace {

using text::utf8_length;
using text::utf8_prefix;
using text::fold_case;

constexpr const char* kTotalsMark = "Итого";
constexpr std::size_t kSheetNameChars = 20;

xlsx::Workbook write_map(const DfMap& dct_df, bool write_index, bool shorten_names) {
    if (dct_df.size() > kMaxSheets) throw ExceedingQuantity();
    // The workbook starts with the empty sheet "Sheet", after the tables'
    // sheets. Its name is taken too: a key "Sheet" from the data must not
    // clash with it (the save would fail on the duplicate name).
    xlsx::Workbook wb;
    wb.add_sheet("Sheet");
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

std::string big_dct_sheet_name(const std::string& key, std::size_t position, text::UniqueNames& taken) {
    std::string name = utf8_prefix(key, kSheetNameChars);
    text::replace_sheet_name_chars(name);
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

void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked) {
    xlsx::StyleId orange = -1;
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        const Cell* a = sheet.get(r, 0);
        const std::string* t = a ? a->text_if() : nullptr;
        if (!t || !marked(*t)) continue;
        if (orange < 0) {
            xlsx::CellStyle st;
            st.font_color = 0x000000;
            st.fill_color = 0xFFA500;
            orange = wb.add_style(st);
        }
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

}  // namespace veltara::support_functions
