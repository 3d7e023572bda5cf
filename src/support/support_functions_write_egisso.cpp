/*
 * Turns tables that are already prepared into xlsx workbooks for the ЕГИССО tools. Rows are
 * grouped by the text of a column, each group is cut out with take_rows, and each cut becomes a
 * sheet of its own beside a sheet with the whole table. The first two writers return the workbook
 * for the caller to save; the print-list writer builds several and hands them to the save queue
 * itself. Sheet names pass through a UniqueNames that belongs to one workbook and has the fixed
 * names entered first, so that order must be kept.
 */
#include "support/support_functions_write_egisso.h"

#include <algorithm>
#include <numeric>

#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "support/support_functions_field_rules.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_save_queue.h"

namespace veltara::support_functions {

namespace {

// Column widths by letter, as the layouts give them.
void set_widths(xlsx::Sheet& sheet, std::initializer_list<std::pair<const char*, double>> widths) {
    // Letters that column_index cannot resolve are skipped without an error.
    for (const auto& [letters, width] : widths)
        if (auto c = xlsx::column_index(letters)) sheet.set_column_width(*c, width);
}

// The text widths of a table (header included), as ColumnWidths counts them.
ColumnWidths widths_of(const Table& t) {
    ColumnWidths w(t.cols());
    for (std::size_t c = 0; c < t.cols(); ++c) {
        w.see(c, Cell(t.name(c)));
        for (const auto& v : t.col(c)) w.see(c, v);
    }
    return w;
}

// Rows grouped by the text of one column, groups in order of first appearance.
std::vector<std::vector<std::size_t>> groups_of(const Column& col) {
    const table_ops::Grouping g = table_ops::group_column(col);
    std::vector<std::vector<std::size_t>> out(g.size());
    // ids holds one group number per row, so walking the rows in order keeps each group in table
    // order. Values a, b, a give ids 0, 1, 0 and the groups {0, 2} and {1}.
    for (std::size_t r = 0; r < g.ids.size(); ++r) out[g.ids[r]].push_back(r);
    return out;
}

// The rows whose value in `column` occurs more than once, ordered by that
// value's text (rows of one value in table order).
Table repeated_rows(const Table& t, const std::string& column) {
    const auto c = t.find(column);
    // Without the column the result has the same header and no rows, so the caller still gets a
    // sheet it can write.
    if (!c) return Table(t.names());
    const Column& col = t.col(*c);
    std::vector<std::size_t> rows;
    // Values 2, 1, 2, 1, 3 give the groups {0, 2}, {1, 3} and {4}; the last is dropped, and the
    // sort below turns 0, 2, 1, 3 into 1, 3, 0, 2.
    for (const auto& g : groups_of(col))
        if (g.size() > 1) rows.insert(rows.end(), g.begin(), g.end());
    // One buffer for each side of a comparison, so building the second key cannot overwrite the
    // first while both are in use. They live outside the lambda to be reused between calls.
    std::string a, b;
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t x, std::size_t y) {
        return table_ops::key_text(col[x], a) < table_ops::key_text(col[y], b);
    });
    return t.take_rows(rows);
}

// Clean sheets get widths fitted to their text; Errors sheets get fixed widths only, with a
// different set for the first sheet than for the rest.
void write_full_sheet(xlsx::Sheet& sheet, const Table& t, FullEgissoMode mode, bool first_sheet) {
    write_plain_table(sheet, t);
    if (mode == FullEgissoMode::Clean) {
        widths_of(t).apply(sheet);
        // Has to come after apply, since it replaces the fitted width of column C.
        set_widths(sheet, {{"C", 40}});
        return;
    }
    if (first_sheet) set_widths(sheet, {{"A", 15}, {"B", 25}, {"F", 20}});
    else set_widths(sheet, {{"B", 15}, {"F", 15}});
    set_widths(sheet, {{"G", 16}, {"H", 16}, {"I", 16}, {"K", 16}, {"N", 16}, {"O", 16}});
}

// A table with the column "№ п/п" numbered 1, 2, ... in its order.
Table renumbered(Table t) {
    // The table is taken by value, so the caller's numbering stays as it was. A table without this
    // column comes back unchanged.
    if (auto c = t.find("№ п/п")) {
        Column& col = t.col(*c);
        for (std::size_t r = 0; r < col.size(); ++r) col[r] = Cell(static_cast<double>(r + 1));
    }
    return t;
}

void write_auto_width_sheet(xlsx::Workbook& wb, const std::string& name, const Table& t) {
    xlsx::Sheet& sheet = wb.add_sheet(name);
    write_plain_table(sheet, t);
    widths_of(t).apply(sheet);
}

// A class name as a file name: its first 40 characters with the characters
// file names may not hold replaced by "_".
std::string class_file_name(const std::string& label) {
    std::string name = text::utf8_prefix(label, 40);
    // Goes byte by byte, which is sound for UTF-8: bytes of multi-byte characters are never equal
    // to these ASCII ones. Each hit becomes its own underscore, so "5 А/Б" gives "5_А_Б".
    for (char& ch : name) {
        switch (ch) {
            case '\'': case '+': case '(': case ')': case '<': case '>': case ':': case '?': case '*':
            case '|': case '\\': case '/': case ' ': case '"': case '\r': case '\b': case '\n': case '\t':
                ch = '_';
                break;
            default: break;
        }
    }
    return name;
}

// One workbook for one class: "Общий список", then a sheet per benefit.
xlsx::Workbook class_workbook(const Table& rows) {
    xlsx::Workbook wb(false);
    // Every sheet is numbered from 1 again, so a pupil who is 7 here may be 1 on a benefit sheet.
    write_auto_width_sheet(wb, "Общий список", renumbered(rows));
    text::UniqueNames taken;
    // Entered before any claim, so that a benefit with this very name is not given the name of the
    // general sheet.
    taken.add("Общий список");
    const auto benefits = groups_of(rows.col("Льгота"));
    for (std::size_t i = 0; i < benefits.size(); ++i) {
        const Table part = rows.take_rows(benefits[i]);
        // Row 0 exists because a group is made of the rows that hold its value; all of them share
        // the same "Льгота" text.
        const std::string name = taken.claim(shorten_sheet_name(part.col("Льгота")[0].to_text(), 20), i);
        write_auto_width_sheet(wb, name, renumbered(part));
    }
    return wb;
}

}  // namespace

xlsx::Workbook write_to_excel_full_egisso(const Table& table, FullEgissoMode mode) {
    xlsx::Workbook wb(false);
    write_full_sheet(wb.add_sheet("Общий список"), table, mode, true);
    // The two layouts name the СНИЛС column differently. With the wrong name repeated_rows would
    // find nothing and the second sheet would hold just the header.
    const char* snils = mode == FullEgissoMode::Clean ? "SNILS_recip" : "СНИЛС";
    write_full_sheet(wb.add_sheet("Несколько льгот"), repeated_rows(table, snils), mode, false);

    text::UniqueNames taken;
    taken.add("Общий список");
    taken.add("Несколько льгот");
    // A table without "Льгота" still gives a workbook, with the first two sheets alone.
    if (auto c = table.find("Льгота")) {
        const auto benefits = groups_of(table.col(*c));
        for (std::size_t i = 0; i < benefits.size(); ++i) {
            const std::string name = table.col(*c)[benefits[i][0]].to_text();
            xlsx::Sheet& sheet = wb.add_sheet(taken.claim(shorten_sheet_name(name, 25), i));
            write_full_sheet(sheet, table.take_rows(benefits[i]), mode, false);
        }
    }
    return wb;
}

xlsx::Workbook write_to_excel_non_find_ben_egisso(const Table& recipients_without_parameters,
                                                  const Table& parameters_without_recipients,
                                                  const std::vector<std::string>& parameter_columns) {
    // Parameter columns that name a measure or its codes; the others (the
    // dates and any column of the user's) follow the recipient columns, empty.
    static const std::vector<std::string> kMeasureColumns = {
        "Название колонки с льготой", "Наименование категории", "LMSZID", "categoryID", "ONMSZCode",
        "LMSZProviderCode", "providerCode", "usingSign", "criteria", "criteriaCode", "FormCode", "amount",
        "measuryCode", "monetization", "content", "comment", "equivalentAmount"};
    // Copied because columns are added below, while the caller's table is const.
    Table recipients = recipients_without_parameters;
    // Names the recipients already have are passed over, so their values are not replaced by empty
    // cells; the same test stops a name listed twice from being added again.
    for (const auto& name : parameter_columns)
        if (std::find(kMeasureColumns.begin(), kMeasureColumns.end(), name) == kMeasureColumns.end() &&
            !recipients.has(name))
            recipients.set_column_fill(name, Cell());

    xlsx::Workbook wb(false);
    // Holds pointers, so the tables are not copied again; both outlive the loop.
    const std::pair<const char*, const Table*> sheets[] = {{"Получатели без льгот", &recipients},
                                                           {"Льготы без получателей", &parameters_without_recipients}};
    for (const auto& [name, t] : sheets) {
        xlsx::Sheet& sheet = wb.add_sheet(name);
        write_plain_table(sheet, *t);
        set_widths(sheet, {{"A", 15}, {"B", 35}, {"G", 15}});
    }
    return wb;
}

void write_to_excel_print_group_egisso(const Table& print_list, const std::filesystem::path& folder,
                                       MessageSink& sink) {
    const std::string current_time = file_time_text();
    const auto classes = groups_of(print_list.col("Класс"));
    // Checked before the first save, so too many classes leave no partial output behind.
    if (classes.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);

    xlsx::Workbook all(false);
    write_auto_width_sheet(all, "Общий список льготников", renumbered(print_list));
    text::UniqueNames sheet_names, file_names;
    sheet_names.add("Общий список льготников");
    // Keeps the rows of each class for the second loop, which builds the separate workbooks from
    // the same cuts.
    std::vector<Table> parts;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        parts.push_back(print_list.take_rows(classes[i]));
        const std::string label = parts.back().col("Класс")[0].to_text();
        write_auto_width_sheet(all, sheet_names.claim(shorten_sheet_name(label, 20), i + 1), renumbered(parts.back()));
    }
    const std::filesystem::path all_file = folder / u8path("Льготники " + current_time + ".xlsx");
    // The workbook is moved away here, so all sheets must have been added by now.
    xlsx::save_or_queue(std::move(all), all_file, sink);

    const std::filesystem::path by_class = folder / u8path("Льготники по классам");
    // An already existing folder is no error. If creation fails, the exception leaves after the
    // general workbook has been handed over for saving.
    std::filesystem::create_directories(by_class);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string label = parts[i].col("Класс")[0].to_text();
        // Different classes can end up with one text, as "1/А" and "1 А" both give "1_А", so the
        // name is claimed after the replacement and the extension is added last.
        const std::filesystem::path file = by_class / u8path(file_names.claim(class_file_name(label), i) + ".xlsx");
        xlsx::save_or_queue(class_workbook(parts[i]), file, sink);
    }
}

}  // namespace veltara::support_functions
