/*
 * Reads the reconciliation workbooks of a folder sheet by sheet, saves five result workbooks for
 * each source that gave a usable sheet, then one workbook of critical errors for the whole run.
 * Control goes from final_checking_files_egisso through check_file to check_sheet, whose reports
 * write_file_reports turns into files. Errors travel as texts in the cells themselves, so
 * normalise has to run before the searches, sums and comparisons that read those cells. Structure
 * and cell errors are gathered across the files in two collectors handed down by reference; a
 * workbook that cannot be opened is noted there and the run goes on.
 */
#include "egisso/final_checking_egisso.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "egisso/cheking_egisso_rules.h"
#include "egisso/egisso_messages.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/support_functions_field_rules.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write_egisso.h"

namespace veltara::final_checking_egisso {

namespace sf = support_functions;
namespace msg = egisso_messages;

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NoExcelFiles: return msg::kNoExcelFiles;
        case Failure::PathNotFound: return msg::kPathNotFound;
        // Also the fallback text for save failures other than a path not found or a sheet over its
        // limits.
        case Failure::OutputOpen: return sf::kCloseFilesMessage;
    }
    return {};
}

// The order matters beyond the lists themselves: append_person copies cells by position under the
// names of led_table, and set_list_widths addresses columns by index.
const std::array<const char*, 18>& reconciliation_columns() {
    static const std::array<const char*, 18> cols = {
        "Наименование региона", "Код региона", "Код ПИ", "Наименование ПИ", "Код ОНМСЗ", "Наименование ОНМСЗ",
        "Код МСЗ по Классификатору", "Наименование МСЗ", "Код ЛМСЗ", "Наименование ЛМСЗ", "Период назначения С",
        "Период назначения ПО", "Дата решения", "Сумма", "Внутренний UUID", "Внешний UUID", "СНИЛС",
        "СНИЛС лица основания"};
    return cols;
}

namespace {

constexpr const char* kNotFilled = "Ошибка: Ячейка не заполнена";
// These names are looked up in the table, so each has to match its entry in reconciliation_columns
// letter for letter.
constexpr const char* kSnils = "СНИЛС";
constexpr const char* kBasis = "СНИЛС лица основания";
constexpr const char* kFrom = "Период назначения С";
constexpr const char* kTo = "Период назначения ПО";
constexpr const char* kSum = "Сумма";
constexpr const char* kCode = "Код ЛМСЗ";
constexpr const char* kMeasure = "Наименование ЛМСЗ";

// Given to select, which leaves out extra columns of the source sheet and brings the 18 into the
// order the lists rely on.
std::vector<std::string> column_list() { return {reconciliation_columns().begin(), reconciliation_columns().end()}; }

// A number or date cell has no text to point to and so never counts as an error.
bool holds_error(const Cell& c) {
    const std::string* t = c.text_if();
    return t && sf::is_error_text(*t);
}

// "Сумма" as a number: a number, or text spelling one (blanks left out, a
// decimal comma read as a point); anything else an error text.
Cell amount(const Cell& c) {
    // A missing cell goes back unchanged, since normalise then gives it the "not filled" text; an
    // earlier error text is kept rather than wrapped in a second one. "1 234,50" becomes
    // "1234,50", then "1234.50", and is stored as the number 1234.5.
    if (c.missing() || c.is_number() || holds_error(c)) return c;
    std::string s = cheking_egisso::drop_space_symbols(c.to_text());
    std::replace(s.begin(), s.end(), ',', '.');
    if (auto v = text::parse_decimal(s)) return Cell(*v);
    return Cell("Ошибка: значение " + c.to_text() + " в колонке Сумма не является числом");
}

// The period end: a date cell stays the date it is; only a text loses its
// white space.
Cell period_end(const Cell& c) {
    // Runs after normalise has filled the missing cells, so an unfilled end arrives here as an
    // error text and passes through as it is.
    if (c.is_date()) return c;
    const std::string t = c.to_text();
    if (sf::is_error_text(t)) return Cell(t);
    const std::string s = cheking_egisso::drop_space_symbols(t);
    if (s.empty()) return Cell("Ошибка: ячейка заполнена только пробельными символами");
    return Cell(s);
}

// Reduces the value to its digits, so that differently punctuated spellings of one number fall
// into one person group. Ten digits get a zero in front: "1234567890" becomes "01234567890". With
// any other count the error text gives the number of digits found and the original cell text.
Cell snils(const Cell& c) {
    const std::string t = c.to_text();
    if (sf::is_error_text(t)) return Cell(t);
    const std::string digits = sf::ascii_digits(t);
    if (digits.size() == 11) return Cell(digits);
    if (digits.size() == 10) return Cell("0" + digits);  // a leading zero lost in a number cell
    return Cell("Ошибка: В СНИЛС должно быть 11 цифр а в ячейке " + std::to_string(digits.size()) +
                " цифр(ы). В ячейке указано - " + t);
}

std::string without_braces(std::string s) {
    std::erase_if(s, [](char ch) { return ch == '{' || ch == '}'; });
    return s;
}

Cell snils_comparison(const Cell& recipient, const Cell& basis) {
    const std::string b = basis.to_text();
    // Tested before the braces are dropped: "{NULL}" would otherwise turn into "NULL" and be
    // reported as a different СНИЛС.
    if (b.empty() || b == "{NULL}") return Cell("Не заполнен СНИЛС лица основания");
    return Cell(without_braces(recipient.to_text()) == without_braces(b) ? "СНИЛС одинаковые" : "Отличаются СНИЛС");
}

// Changes the table in place, in two passes. The first turns both СНИЛС columns into text, reads
// the amounts and fills the gaps; the second checks period ends and recipient СНИЛС, which by then
// hold no missing cells.
void normalise(Table& t) {
    for (std::size_t c = 0; c < t.cols(); ++c) {
        const std::string& name = t.name(c);
        for (auto& cell : t.col(c)) {
            if (name == kSnils || name == kBasis) cell = cell.as_text_cell();
            if (name == kSum) cell = amount(cell);
            // An absent basis СНИЛС is a valid state with its own answer in snils_comparison, so
            // it gets no error text.
            if (cell.missing() && name != kBasis) cell = Cell(kNotFilled);
        }
    }
    for (auto& cell : t.col(kTo)) cell = period_end(cell);
    for (auto& cell : t.col(kSnils)) cell = snils(cell);
}

// Needs a normalised table, as it finds errors only by their text. The cell itself goes into the
// last column of the error table, so the message is what the reader sees there.
void add_cell_errors(const Table& t, const char* column, const std::string& file, const std::string& sheet,
                     Table& errors) {
    const Column& col = t.col(column);
    // The row number is the one seen in the sheet: the header takes row 1 and r counts from 0, so
    // r = 0 is reported as row 2.
    for (std::size_t r = 0; r < t.rows(); ++r)
        if (holds_error(col[r]))
            errors.add_row({Cell(file), Cell(sheet), Cell(static_cast<double>(r + 2)), col[r]});
}

// The text of a combination of columns in one row.
std::string combination(const Table& t, std::size_t r, std::initializer_list<const char*> cols) {
    std::string key;
    for (const char* c : cols) {
        key += t.col(c)[r].to_text();
        // The separator keeps neighbouring values apart: without it "1" and "23" would give the
        // same key as "12" and "3".
        key += '\x1f';
    }
    return key;
}

// The rows whose combination occurs more than once among `rows`, ordered by
// "Период назначения С" (stable).
std::vector<std::size_t> repeated(const Table& t, const std::vector<std::size_t>& rows,
                                  std::initializer_list<const char*> cols) {
    // Counts first and picks afterwards, so that the first row of a repeated combination is listed
    // too: rows 0, 3, 5 with keys A, B, A give 0 and 5.
    std::map<std::string, std::size_t> counts;
    for (auto r : rows) ++counts[combination(t, r, cols)];
    std::vector<std::size_t> out;
    for (auto r : rows)
        if (counts[combination(t, r, cols)] > 1) out.push_back(r);
    const Column& from = t.col(kFrom);
    // One buffer for each side of the comparison, so that the second key_text call cannot disturb
    // the text the first one gave.
    std::string a, b;
    std::stable_sort(out.begin(), out.end(), [&](std::size_t x, std::size_t y) {
        return table_ops::key_text(from[x], a) < table_ops::key_text(from[y], b);
    });
    return out;
}

// Appends the rows led by their row number, then a blank row.
void append_person(Table& list, const Table& t, const std::vector<std::size_t>& rows) {
    // Each row has one cell more than t has columns, which fits led_table only while t still holds
    // just the 18 columns. That is why check_sheet adds its extra columns after the search.
    for (auto r : rows) {
        std::vector<Cell> row{Cell(static_cast<double>(r + 2))};
        for (std::size_t c = 0; c < t.cols(); ++c) row.push_back(t.at(r, c));
        list.add_row(std::move(row));
    }
    list.add_row(std::vector<Cell>(list.cols()));
}

// Works person by person, so equal assignments of different people are never compared. Take three
// rows of one measure and period with the amounts 100, 100 and 200: the first two go to the
// duplicates, then the first and the third go to the hand check.
void search_duplicates(const Table& t, SheetReport& report) {
    const table_ops::Grouping persons = table_ops::group_column(t.col(kSnils));
    std::vector<std::vector<std::size_t>> rows_of(persons.size());
    for (std::size_t r = 0; r < t.rows(); ++r) rows_of[persons.ids[r]].push_back(r);
    for (const auto& rows : rows_of) {
        const auto dups = repeated(t, rows, {kCode, kFrom, kTo, kSum});
        if (dups.empty()) continue;
        append_person(report.duplicates, t, dups);
        // The first row of each repeated combination stays; then the same
        // measure and period with different amounts.
        std::vector<std::size_t> firsts;
        std::map<std::string, bool> seen;
        for (auto r : rows)
            if (seen.emplace(combination(t, r, {kCode, kFrom, kTo, kSum}), true).second) firsts.push_back(r);
        // The rows in firsts all differ in the four-column key, so two of them that agree in
        // measure code and period must differ in the amount.
        const auto hand = repeated(t, firsts, {kCode, kFrom, kTo});
        if (!hand.empty()) append_person(report.hand_check, t, hand);
    }
}

// Sums of "Сумма" by the key columns in ascending order of their texts, and a
// last row "Итого" with the total.
Table sums_by(const Table& t, const std::vector<std::string>& keys) {
    const table_ops::Grouping g = table_ops::group_columns(t, keys);
    Column amounts;
    // An amount that is an error text counts as zero, so the row keeps its place in a group
    // without affecting the sum.
    for (const auto& c : t.col(kSum)) amounts.emplace_back(c.is_number() ? c.number() : 0.0);
    const std::vector<double> sums = g.sums(amounts);
    // Only the indices are sorted; the sums and first rows stay addressable by group number.
    std::vector<std::size_t> order(g.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::vector<std::string>> key_texts(g.size());
    std::string scratch;
    // The texts are copied out because one scratch buffer serves all the calls. Comparing the
    // vectors then orders by the first key and uses the next ones to break ties.
    for (std::size_t i = 0; i < g.size(); ++i)
        for (const auto& k : keys) key_texts[i].emplace_back(table_ops::key_text(t.col(k)[g.first_row[i]], scratch));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key_texts[a] < key_texts[b]; });

    std::vector<std::string> names = keys;
    names.emplace_back(kSum);
    Table out(names);
    double total = 0;
    for (auto i : order) {
        std::vector<Cell> row;
        for (const auto& k : keys) row.push_back(t.col(k)[g.first_row[i]]);
        row.emplace_back(sums[i]);
        total += sums[i];
        out.add_row(std::move(row));
    }
    // With three keys the last row is "Итого", two blank cells and the total; at least one key is
    // needed, or the total would overwrite the label.
    std::vector<Cell> last(names.size());
    last.front() = Cell("Итого");
    last.back() = Cell(total);
    out.add_row(std::move(last));
    return out;
}

Table led_table(const char* number_column) {
    std::vector<std::string> names{number_column};
    for (const char* c : reconciliation_columns()) names.emplace_back(c);
    return Table(names);
}

}  // namespace

SheetErrors empty_sheet_errors() {
    return {Table({"Название файла", "Название листа", "№ строки с ошибкой", kTo}),
            Table({"Название файла", "Название листа", "№ строки с ошибкой", kSnils})};
}

// Takes the table by value, because it is rewritten and in the end moved into the report. Errors
// are collected right after normalise, while t still has its source layout.
SheetReport check_sheet(Table t, const std::string& file, const std::string& sheet_name, SheetErrors& errors) {
    normalise(t);
    add_cell_errors(t, kTo, file, sheet_name, errors.period);
    add_cell_errors(t, kSnils, file, sheet_name, errors.snils);

    SheetReport report{led_table("№ строки дубликата"), led_table("№ строки ручная проверка"), Table(), Table(),
                       Table()};
    search_duplicates(t, report);
    report.period_sums = sums_by(t, {kMeasure, kFrom});
    report.person_sums = sums_by(t, {kSnils, kFrom, kMeasure});

    // Both references are last used in the loop below, before set_column changes the set of
    // columns they point into.
    Column compared;
    const Column& recipient = t.col(kSnils);
    const Column& basis = t.col(kBasis);
    for (std::size_t r = 0; r < t.rows(); ++r) compared.push_back(snils_comparison(recipient[r], basis[r]));
    t.set_column("Разные СНИЛС", std::move(compared));
    Column numbers;
    for (std::size_t r = 0; r < t.rows(); ++r) numbers.emplace_back(static_cast<double>(r + 2));
    t.insert_column(0, "№ строки в исходном файле", std::move(numbers));
    report.snils = std::move(t);
    return report;
}

namespace {

// Starts with two columns; "Значение ошибки" appears only once an error brings a value.
struct StructureErrors {
    Table table{std::vector<std::string>{"Название файла", "Описание ошибки"}};
    void add(const std::string& file, const std::string& description, const std::string* value = nullptr) {
        // The rows added so far get a blank cell in the new column, and later rows without a value
        // are padded to three cells, so every row fits the table.
        if (value && !table.has("Значение ошибки")) table.set_column_fill("Значение ошибки", Cell());
        std::vector<Cell> row{Cell(file), Cell(description)};
        if (table.cols() == 3) row.push_back(value ? Cell(*value) : Cell());
        table.add_row(std::move(row));
    }
};

// The outputs of one workbook: one sheet per processed source sheet.
struct FileReports {
    std::vector<std::pair<std::string, SheetReport>> sheets;
};

void set_list_widths(xlsx::Sheet& sheet) {
    // Indices include the leading row number column, so 15 and 16 are the two UUID columns, where
    // a UUID in its usual form takes 36 characters.
    const std::pair<std::size_t, double> widths[] = {{0, 10}, {10, 20}, {12, 10}, {13, 10},
                                                     {15, 37}, {16, 37}, {17, 15}};
    for (auto [c, w] : widths) sheet.set_column_width(c, w);
}

// The pointer to a member selects which table of each report is written, so one function serves
// the duplicates, the hand check and the СНИЛС list.
xlsx::Workbook list_workbook(const FileReports& f, Table SheetReport::*table, bool list_widths) {
    xlsx::Workbook wb(false);
    for (const auto& [name, report] : f.sheets) {
        xlsx::Sheet& sheet = wb.add_sheet(name);
        sf::write_plain_table(sheet, report.*table);
        if (list_widths) set_list_widths(sheet);
    }
    return wb;
}

xlsx::Workbook sums_workbook(const FileReports& f, Table SheetReport::*table) {
    xlsx::Workbook wb(false);
    const xlsx::StyleId style = wb.add_style(sf::export_header_style());
    for (const auto& [name, report] : f.sheets) {
        xlsx::Sheet& sheet = wb.add_sheet(name);
        const Table& t = report.*table;
        sf::write_plain_table(sheet, t);
        for (std::size_t c = 0; c < t.cols(); ++c) sheet.set_style(0, c, style);
    }
    return wb;
}

void write_file_reports(const std::string& name, const FileReports& f, const fs::path& out,
                        const std::string& time, sf::OutputSaves& saves) {
    saves.save(list_workbook(f, &SheetReport::duplicates, true), out / u8path("Дубли " + name + " " + time + ".xlsx"));
    saves.save(list_workbook(f, &SheetReport::hand_check, true),
               out / u8path("Ручная проверка " + name + " " + time + ".xlsx"));
    saves.save(list_workbook(f, &SheetReport::snils, false), out / u8path("СНИЛС " + name + " " + time + ".xlsx"));
    saves.save(sums_workbook(f, &SheetReport::period_sums),
               out / u8path("Свод Период С " + name + "_" + time + ".xlsx"));
    saves.save(sums_workbook(f, &SheetReport::person_sums), out / u8path("Свод СНИЛС " + name + "_" + time + ".xlsx"));
}

// Every sheet of one workbook that holds the 18 columns and rows.
FileReports check_file(const fs::path& file, const std::string& name, StructureErrors& structure,
                       SheetErrors& errors) {
    FileReports f;
    // Optional, so that the reader can be opened inside the try block and still be used after it.
    std::optional<xlsx::Reader> reader;
    try {
        reader.emplace(file);
    } catch (const std::exception& e) {
        VELTARA_LOG_WARNING("reconciliation workbook " + path_text(file) + " cannot be read: " + e.what());
        structure.add(name, msg::kBadFile);
        // With no sheets in the result the caller writes no reports for this workbook.
        return f;
    }
    for (const auto& sheet : reader->sheet_names()) {
        Table t;
        try {
            // The header is checked before the whole sheet is read, so select is never asked for a
            // column that is absent. Missing names are joined in list order, for example
            // "Сумма;СНИЛС".
            const auto header = reader->read_header(sheet);
            std::string missing;
            for (const char* c : reconciliation_columns())
                if (std::find(header.begin(), header.end(), c) == header.end())
                    missing += (missing.empty() ? "" : ";") + std::string(c);
            if (!missing.empty()) {
                structure.add(name, "В файле на листе " + sheet + msg::kMissingColumnsTail, &missing);
                continue;
            }
            t = reader->read_table(sheet, xlsx::CellMode::Typed).select(column_list());
        } catch (const xlsx::XlsxError& e) {
            VELTARA_LOG_WARNING("sheet " + sheet + " of " + path_text(file) + " cannot be read: " + e.what());
            structure.add(name + " Лист " + sheet, msg::kBadFile);
            continue;
        }
        // Reached by a sheet that has all the columns but no rows below them.
        if (t.empty()) {
            structure.add(name + " Лист " + sheet, "Лист пустой.");
            continue;
        }
        f.sheets.emplace_back(sheet, check_sheet(std::move(t), name, sheet, errors));
    }
    return f;
}

}  // namespace

void final_checking_files_egisso(const std::string& data_folder, const std::string& end_folder, MessageSink& sink) {
    try {
        const auto files = sf::workbook_files(data_folder);
        if (files.empty()) throw Error(Failure::NoExcelFiles);
        // Taken once, so all output files of one run carry the same time.
        const std::string time = file_time_text();
        const fs::path out = u8path(end_folder);
        sf::OutputSaves saves(sink);
        StructureErrors structure;
        SheetErrors errors = empty_sheet_errors();

        sink.progress_total(files.size());
        for (const auto& file : files) {
            sink.check_cancel();
            sink.progress(file_name_text(file));
            const std::string name = sf::data_file_short_name(file_name_text(file));
            const FileReports f = check_file(file, name, structure, errors);
            if (!f.sheets.empty()) write_file_reports(name, f, out, time, saves);
        }
        // Written even if nothing was found; the three sheets then hold only their column names.
        sf::DfMap critical;
        critical.emplace_back("Ошибки в структуре", structure.table);
        critical.emplace_back("Период ПО", errors.period);
        critical.emplace_back("СНИЛС", errors.snils);
        saves.save(sf::write_df_to_excel_error_prep_list(std::move(critical)),
                   out / u8path("Критические ошибки " + time + ".xlsx"));
        // Comes after the last save and before the done message, so that message is not shown if
        // finish throws.
        saves.finish();
        sink.info(msg::kDone);
    } catch (const Error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(std::string(message(e.kind())));
    } catch (const sf::Error& e) {
        // Only save failures have a text for the user here; other errors go on to the caller.
        if (!sf::is_save_failure(e.kind())) throw;
        VELTARA_LOG_EXCEPTION(e);
        sink.error(msg::save_failure_text(e.kind(), message(Failure::OutputOpen)));
    }
}

}  // namespace veltara::final_checking_egisso
