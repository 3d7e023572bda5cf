/*
 * Checks a folder of upload workbooks against a measure registry and writes the findings as new
 * workbooks. fix_files_egisso drives the run: it reads the registry, then has read_upload load and
 * check workbooks on reading threads, while use_upload takes the results in file order, writes
 * each workbook's own outputs and adds its rows to the shared Run. After the last workbook
 * write_summaries completes the summary table, freezes it behind a shared pointer and builds the
 * overall workbooks from it. The reading step uses only the registry and the run's date, not the
 * tables in Run.
 */
#include "egisso/cheking_egisso.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/read_ahead.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "egisso/egisso_messages.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/support_functions_field_rules.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write_egisso.h"

namespace veltara::cheking_egisso {

namespace sf = support_functions;
namespace msg = egisso_messages;

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NoExcelFiles: return msg::kNoExcelFiles;
        case Failure::PathNotFound: return msg::kPathNotFound;
        case Failure::OutputOpen: return "Закройте все файлы созданные Вельтара";
        case Failure::BadRegistry: return "Не удалось прочитать файл реестра мер ЛМСЗ. Возможно файл поврежден";
        // Ends in a colon and a blank because read_lmsz_registry appends the names of the missing
        // columns.
        case Failure::RegistryColumns: return "В файле реестра мер ЛМСЗ на первом листе не найдены обязательные колонки: ";
    }
    // Reached only by a value outside the enumeration, since each listed kind returns above.
    return {};
}

// read_lmsz_registry demands all eight columns, though it takes values from only four: the
// identifiers and names of measures and categories.
const std::array<const char*, 8>& registry_columns() {
    static const std::array<const char*, 8> cols = {
        "Идентификатор ЛМСЗ", "код ЛМСЗ", "Наименование ЛМСЗ", "КБК", "Идентификатор категории получателей",
        "Код категории получателей", "Наименование категории получателей", "Дата"};
    return cols;
}

LmszRegistry read_lmsz_registry(const std::string& data_lsmz) {
    // With an error code is_regular_file returns false on a file system failure, so that case also
    // ends as PathNotFound.
    std::error_code ec;
    const fs::path file = u8path(data_lsmz);
    if (data_lsmz.empty() || !fs::is_regular_file(file, ec)) throw Error(Failure::PathNotFound, "no registry " + data_lsmz);
    Table t;
    try {
        t = sf::read_first_sheet(file, xlsx::CellMode::Text);
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadRegistry, "registry " + data_lsmz + ": " + e.what());
    }
    // Headers are trimmed before the lookup; otherwise "КБК " with a trailing blank would count as
    // a missing column.
    for (std::size_t c = 0; c < t.cols(); ++c) t.rename(c, std::string(text::trim_ascii_blank(t.name(c))));
    // Collects the absent names first, so one message lists them together, for example "КБК;Дата".
    std::string missing;
    for (const char* name : registry_columns())
        if (!t.has(name)) missing += (missing.empty() ? "" : ";") + std::string(name);
    if (!missing.empty())
        throw Error(Failure::RegistryColumns, "registry columns missing: " + missing,
                    std::string(message(Failure::RegistryColumns)) + missing);

    LmszRegistry reg;
    const Column& measure = t.col("Идентификатор ЛМСЗ");
    const Column& measure_name = t.col("Наименование ЛМСЗ");
    const Column& category = t.col("Идентификатор категории получателей");
    const Column& category_name = t.col("Наименование категории получателей");
    for (std::size_t r = 0; r < t.rows(); ++r) {
        // A row without a measure identifier is dropped whole, its category included.
        if (measure[r].missing()) continue;
        const std::string id = measure[r].to_text();
        reg.measure_names.emplace(id, measure_name[r].to_text());  // the first row names the measure
        // Created before the category is looked at, so a measure whose rows name no category still
        // gets an entry, with an empty map.
        auto& cats = reg.categories[id];
        if (category[r].missing()) continue;
        const std::string cat = category[r].to_text();
        cats[cat] = category_name[r].to_text();  // a later row names a repeated category
        // Kept beside the maps per measure so that check_category_id can ask whether a category
        // occurs anywhere in the registry before it asks about one measure.
        reg.category_ids.insert(cat);
    }
    return reg;
}

namespace {

constexpr const char* kFileColumn = "Название файла";
// Must match the wording that find_mixing_alphabets puts into a cell, because mixing_workbook
// finds the affected cells by this text alone.
constexpr const char* kMixingMark = "найдено смешение русского и английского:";

// What the run gathers over all workbooks.
struct Run {
    const LmszRegistry& registry;
    DateTime today;
    fs::path out;
    std::string current_time;
    sf::OutputSaves& saves;
    // Starts with two columns; add_critical adds the third once a rejection brings a value.
    Table critical;
    Table summary;
    std::vector<std::size_t> source_rows;  // each summary row's number in its own workbook
};

// Adds one rejected workbook. The value column appears with the first rejection that has a value,
// and rows already present get a missing cell there. If an unreadable file is followed by one
// lacking "amount", the first row ends in a missing cell and the second in "amount".
void add_critical(Run& run, const std::string& name, const std::string& description, const std::string* value) {
    if (value && !run.critical.has("Значение ошибки")) run.critical.set_column_fill("Значение ошибки", Cell());
    std::vector<Cell> row{Cell(name), Cell(description)};
    // The row must be as wide as the table, so once the third column exists a rejection without a
    // value still needs a cell for it.
    if (run.critical.cols() == 3) row.push_back(value ? Cell(*value) : Cell());
    run.critical.add_row(std::move(row));
}

// An upload workbook as its reading thread leaves it: its 43 columns in their
// order, processed by the field rules, or the critical row that rejects it.
struct Upload {
    std::string name;
    std::shared_ptr<const Table> table;  // null when rejected
    std::string rejection;
    std::optional<std::string> value;  // the rejection's "Значение ошибки"
};

// Turns one file into an Upload without touching shared state. Unreadable, lacking columns,
// without rows: the tests run in this order, and the first that fails supplies the rejection that
// use_upload records later.
Upload read_upload(const fs::path& file, const LmszRegistry& registry, const DateTime& today) {
    Upload u;
    u.name = sf::data_file_short_name(file_name_text(file));
    Table sheet;
    try {
        sheet = sf::read_first_sheet(file, xlsx::CellMode::Text);
    } catch (const std::exception& e) {
        VELTARA_LOG_WARNING("upload workbook " + path_text(file) + " cannot be read: " + e.what());
        // A file that cannot be read rejects only itself; the run goes on with the others.
        u.rejection = msg::kBadFile;
        return u;
    }
    std::string missing;
    for (const auto& c : upload_columns())
        if (!sheet.has(c.name)) missing += (missing.empty() ? "" : ";") + std::string(c.name);
    if (!missing.empty()) {
        u.rejection = std::string("В файле на листе с данными") + msg::kMissingColumnsTail;
        u.value = std::move(missing);
        return u;
    }
    Table table;  // the 43 columns in their order, moved out of the sheet
    // Setting the columns in the order of upload_columns() lets the rules address them by
    // position, and columns outside that list are left behind. The sheet's cells are moved from
    // here, so it must not be read afterwards.
    for (const auto& c : upload_columns()) table.set_column(c.name, std::move(sheet.col(c.name)));
    // The header was complete, but no rows stand below it.
    if (table.empty()) {
        u.rejection = "Файл пустой. Лист с данными должен быть первым по порядку";
        return u;
    }
    // Rewrites cells in place, so it has to run before the table is shared as const.
    processing_egisso_table(table, registry, today);
    u.table = std::make_shared<const Table>(std::move(table));
    return u;
}

// Numbers and missing cells are not errors; only text can be.
bool holds_error(const Cell& c) {
    const std::string* t = c.text_if();
    return t && sf::is_error_text(*t);
}

// One table per column that holds an error text: the row's number in the
// workbook and the cell.
sf::DfMap error_tables(const Table& t) {
    // Columns without errors get no table, so an empty result means that the whole workbook
    // passed.
    sf::DfMap out;
    for (std::size_t c = 0; c < t.cols(); ++c) {
        Table errors({"№ строки с ошибкой в исходном файле", t.name(c)});
        const Column& col = t.col(c);
        for (std::size_t r = 0; r < col.size(); ++r)
            if (holds_error(col[r])) errors.add_row({Cell(static_cast<double>(r + 2)), col[r]});
        if (!errors.empty()) out.emplace_back(t.name(c), std::move(errors));
    }
    return out;
}

// "Обработанный", and "Базовые ошибки" or the empty "Ошибок НЕТ", in a folder
// of the workbook's own when the paths stay short, else beside the others.
void write_file_outputs(const std::string& name, const std::shared_ptr<const Table>& table, Run& run) {
    const fs::path own = run.out / u8path(name);
    const std::string errors_name = "Базовые ошибки " + name + ".xlsx";
    const std::string processed_name = "Обработанный " + name + ".xlsx";
    // A name that would lead out of the result folder never gets a folder.
    const bool safe_name = !name.empty() && name != "." && name != "..";
    // Both names must fit, since both files go into the same folder. A longest path of 259
    // characters still gets a folder of its own; at 260 the files go beside the others.
    const bool short_paths = text::utf8_length(path_text(own / u8path(errors_name))) < 260 &&
                             text::utf8_length(path_text(own / u8path(processed_name))) < 260;
    const bool own_folder = safe_name && short_paths;
    const fs::path folder = own_folder ? own : run.out;
    if (own_folder) sf::make_output_folder(folder);

    sf::DfMap errors = error_tables(*table);
    if (errors.empty()) {
        // The file name itself carries the result; the workbook is blank.
        const std::string none = (own_folder ? "Ошибок НЕТ " : "Ошибок нет ") + name + ".xlsx";
        run.saves.save(xlsx::Workbook(true), folder / u8path(none));
    } else {
        run.saves.save(sf::write_df_to_excel_error_prep_list(std::move(errors)),
                       folder / u8path(errors_name));
    }
    sf::ViewMap processed;
    // The view shares ownership of the table, so the cells are not copied for the processed
    // workbook.
    processed.emplace_back("Данные", sf::TableView(table));
    run.saves.save(sf::write_df_highlighting_error_to_excel(processed), folder / u8path(processed_name));
}

// Called once per file in file order, which keeps the summary rows and source_rows aligned. A
// rejected upload leaves only a critical row and no files of its own.
void use_upload(Upload&& u, Run& run) {
    if (!u.table) {
        add_critical(run, u.name, u.rejection, u.value ? &*u.value : nullptr);
        return;
    }
    const Table& table = *u.table;
    run.summary.append(table);
    // First row of this workbook within the summary: with 3 rows before and 2 appended, 5 - 2 = 3,
    // so rows 3 and 4 receive the file name.
    const std::size_t start = run.summary.rows() - table.rows();
    Column& files = run.summary.col(kFileColumn);
    std::fill(files.begin() + static_cast<std::ptrdiff_t>(start), files.end(), Cell(u.name));
    // Row 0 of the table is row 2 of the sheet, because the header takes row 1.
    for (std::size_t r = 0; r < table.rows(); ++r) run.source_rows.push_back(r + 2);
    write_file_outputs(u.name, u.table, run);
}

// "ЛМСЗ" and "Категория получателей" after "Название файла".
void complete_summary(Run& run) {
    Table& s = run.summary;
    // These references are last used in the loop; the new columns are inserted only after it,
    // since inserting changes the table they point into.
    const Column& lmsz = s.col("LMSZID");
    const Column& cat = s.col("categoryID");
    Column measure_names, category_names;
    for (std::size_t r = 0; r < s.rows(); ++r) {
        const std::string id = lmsz[r].to_text();
        const std::string category = cat[r].to_text();
        if (holds_error(lmsz[r])) {
            measure_names.emplace_back("Ошибка: обнаружена ошибка в колонке LMSZID");
        } else {
            auto it = run.registry.measure_names.find(id);
            // An identifier that the registry does not know gives a missing name, not an error
            // text.
            if (it == run.registry.measure_names.end()) measure_names.emplace_back();
            else measure_names.emplace_back(it->second);
        }
        if (holds_error(lmsz[r]) || holds_error(cat[r])) {
            category_names.emplace_back(
                "Ошибка: не удается проверить соответствие идентификатора категории пользователя идентификатору "
                "ЛМСЗ. Из за наличия ошибки в LMSZID или categoryID");
        } else {
            // Looks up the pair, not the category alone, because the same category may bear
            // different names under different measures.
            const std::string* n = run.registry.category_name(id, category);
            if (n) category_names.emplace_back(*n);
            else category_names.emplace_back();
        }
    }
    s.insert_column(1, "ЛМСЗ", std::move(measure_names));
    // Position 2 counts the column just inserted at 1, so the order of these two calls decides the
    // order of the columns.
    s.insert_column(2, "Категория получателей", std::move(category_names));
}

// Texts joined by a blank; missing when any of them is empty.
Cell joined(const Table& t, std::size_t r, std::initializer_list<const char*> cols) {
    std::string out;
    for (const char* c : cols) {
        const Cell& v = t.col(c)[r];
        // One empty part voids the whole text: series "1234" with number "567890" gives "1234
        // 567890", but the number without a series gives a missing cell, so partial documents are
        // not compared as if complete.
        if (v.empty_or_missing()) return Cell();
        if (!out.empty()) out += ' ';
        out += v.to_text();
    }
    return Cell(std::move(out));
}

// The counting table: its first six columns, the person and document
// columns, shared with the duplicates workbook; the others seen in the
// summary without copying them.
struct CountingTable {
    std::shared_ptr<const Table> persons;
    struct Counted {
        std::string name;
        // Points into the table held by owner and is valid only as long as that table lives.
        const Column* cells;
        std::shared_ptr<const void> owner;  // the table that holds the cells
    };
    std::vector<Counted> columns;
};

// Must equal the number of columns that counting_table puts into persons: four joined ones and two
// of СНИЛС.
constexpr std::size_t kPersonColumns = 6;

// Expects a summary that complete_summary has finished, since "ЛМСЗ" and "Категория получателей"
// are looked up by name.
CountingTable counting_table(const std::shared_ptr<const Table>& summary) {
    const Table& s = *summary;
    Table persons;
    auto derived = [&](const char* name, std::initializer_list<const char*> cols) {
        Column c;
        c.reserve(s.rows());
        for (std::size_t r = 0; r < s.rows(); ++r) c.push_back(joined(s, r, cols));
        persons.set_column(name, std::move(c));
    };
    derived("ФИО получателя", {"FamilyName_recip", "Name_recip", "Patronymic_recip"});
    derived("ФИО причины", {"FamilyName_reason", "Name_reason", "Patronymic_reason"});
    persons.set_column("СНИЛС получателя", s.col("SNILS_recip"));
    persons.set_column("СНИЛС причины", s.col("SNILS_reason"));
    derived("Документ получателя", {"doc_Series_recip", "doc_Number_recip"});
    derived("Документ причины", {"doc_Series_reason", "doc_Number_reason"});
    CountingTable t;
    t.persons = std::make_shared<const Table>(std::move(persons));
    // Pointers are taken only now that persons sits in its final shared place; taken earlier, they
    // would refer to the table that was moved from.
    for (std::size_t c = 0; c < t.persons->cols(); ++c)
        t.columns.push_back({t.persons->name(c), &t.persons->col(c), t.persons});
    // Stores a pointer to the summary's column together with a share in the summary; no cells are
    // copied.
    auto copied = [&](const std::string& name, const char* from) { t.columns.push_back({name, &s.col(from), summary}); };
    copied("Тип документа по", "doctype_recip");
    copied("Тип документа пр", "doctype_reason");
    for (const char* c : {kFileColumn, "ЛМСЗ", "Категория получателей"}) copied(c, c);
    copied("Пол получателя", "Gender_recip");
    copied("Пол причины", "Gender_reason");
    for (const char* c : {"RecType", "LMSZID", "categoryID", "ONMSZCode", "LMSZProviderCode", "providerCode",
                          "decision_date", "dateStart", "dateFinish", "criteria", "criteriaCode", "FormCode",
                          "amount", "measuryCode", "monetization", "content", "comment", "equivalentAmount"})
        copied(c, c);
    return t;
}

// Row positions ordered by the text of their cells (stable).
std::vector<std::size_t> sorted_by_text(std::vector<std::size_t> rows, const Column& col) {
    // Two buffers, because both keys are needed at once within a comparison.
    std::string a, b;
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t x, std::size_t y) {
        return table_ops::key_text(col[x], a) < table_ops::key_text(col[y], b);
    });
    return rows;
}

// A plain workbook of the lists that have rows (header and values), or one
// empty sheet when none has.
xlsx::Workbook plain_lists_workbook(sf::DfMap lists) {
    xlsx::Workbook wb(lists.empty());
    for (auto& [name, table] : lists) sf::write_plain_table(wb.add_sheet(name), std::move(table));
    return wb;
}

// The six person and document columns, the rows of every repeated value, each
// led by its row in "Общий свод"; the cells are read from the shared columns
// when the workbook is saved.
xlsx::Workbook duplicates_workbook(const CountingTable& counting) {
    const std::shared_ptr<const Table>& persons = counting.persons;
    sf::ViewLook look;
    look.row_number_column = "№ строки дубликата ";
    look.fit_widths = false;
    sf::ViewMap lists;
    for (std::size_t c = 0; c < kPersonColumns; ++c) {
        // Each column is examined on its own, so a row may appear on several sheets; a column
        // without repeats gets no sheet.
        std::vector<std::size_t> rows = table_ops::repeated_rows(persons->col(c));
        if (!rows.empty()) lists.emplace_back(persons->name(c), sf::TableView(persons, std::move(rows)));
    }
    xlsx::Workbook wb(lists.empty());
    for (const auto& [name, view] : lists) sf::write_table_view(wb, wb.add_sheet(name), view, look);
    return wb;
}

// A sheet per counting column; the values are read from the tables when the
// workbook is saved.
xlsx::Workbook counts_workbook(const CountingTable& counting) {
    // No blank sheet is needed here, since the counting table is never without columns.
    xlsx::Workbook wb(false);
    for (const auto& c : counting.columns) sf::write_counts_sheet(wb, wb.add_sheet(c.name), c.owner, *c.cells, false);
    return wb;
}

// Lists whole summary rows, one sheet per affected column, ordered by the text of the affected
// cell. A row with mixed words in two columns appears on two sheets.
xlsx::Workbook mixing_workbook(const Table& summary, const Run& run) {
    // Indexed by summary row but holding the row in the source workbook: after a first file of 10
    // rows, summary row 10 carries the number 2.
    Column numbers;
    for (auto n : run.source_rows) numbers.emplace_back(static_cast<double>(n));
    sf::DfMap lists;
    text::UniqueNames taken;
    for (std::size_t c = 0; c < summary.cols(); ++c) {
        const Column& col = summary.col(c);
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < col.size(); ++r)
            if (const std::string* t = col[r].text_if(); t && t->find(kMixingMark) != std::string::npos)
                rows.push_back(r);
        if (rows.empty()) continue;
        rows = sorted_by_text(std::move(rows), col);
        Table list = summary.take_rows(rows);
        Column led;
        for (auto r : rows) led.push_back(numbers[r]);
        list.insert_column(0, "№ строки смешения ", std::move(led));
        // Two long column names may become equal when cut to 20 characters, so the name goes
        // through the set of those already taken.
        lists.emplace_back(taken.claim(sf::shorten_sheet_name(summary.name(c), 20), c), std::move(list));
    }
    return plain_lists_workbook(std::move(lists));
}

// Writes the overall workbooks. The critical list is saved even when no workbook was rejected.
void write_summaries(Run& run) {
    sf::DfMap critical;
    critical.emplace_back("Критические ошибки", run.critical);
    run.saves.save(sf::write_df_to_excel_error_prep_list(std::move(critical)),
                   run.out / u8path("Критические ошибки " + run.current_time + ".xlsx"));

    // Has to run while the summary can still be changed; the next steps move it into a const
    // shared table and leave run.summary without its contents.
    complete_summary(run);
    const std::string& time = run.current_time;
    // The summary, the largest workbook, is saved while the others are built
    // from its shared cells.
    const auto summary = std::make_shared<const Table>(std::move(run.summary));
    sf::ViewMap views;
    views.emplace_back("Общий свод", sf::TableView(summary));
    run.saves.save(sf::write_df_highlighting_error_to_excel(views), run.out / u8path("Общий свод " + time + ".xlsx"));
    const CountingTable counting = counting_table(summary);
    run.saves.save(counts_workbook(counting), run.out / u8path("Количество " + time + ".xlsx"));
    run.saves.save(duplicates_workbook(counting), run.out / u8path("Дубликаты в каждой колонке " + time + ".xlsx"));
    run.saves.save(mixing_workbook(*summary, run),
                   run.out / u8path("Смешения русских и английских букв в словах " + time + ".xlsx"));
}

}  // namespace

void fix_files_egisso(const std::string& data_folder, const std::string& end_folder, const std::string& data_lsmz,
                      MessageSink& sink) {
    try {
        const LmszRegistry registry = read_lmsz_registry(data_lsmz);
        const auto files = sf::workbook_files(data_folder);
        if (files.empty()) throw Error(Failure::NoExcelFiles);
        std::error_code ec;
        // The result folder must already exist; only the folders of single workbooks are created.
        if (!fs::is_directory(u8path(end_folder), ec)) throw Error(Failure::PathNotFound, "no result folder " + end_folder);

        sf::OutputSaves saves(sink);
        std::vector<std::string> summary_names{kFileColumn};
        for (const auto& c : upload_columns()) summary_names.emplace_back(c.name);
        // Date and time are taken once, so all files are judged against the same day and the
        // summary workbooks bear the same time in their names. Run keeps references to registry
        // and saves, which are therefore declared before it.
        Run run{registry, DateTime::now(), u8path(end_folder), file_time_text(), saves,
                Table({kFileColumn, "Описание ошибки"}), Table(summary_names), {}};

        sink.progress_total(files.size());
        // Workbooks are read and checked ahead on threads of their own; their
        // outputs and the summary rows follow in the order of the files.
        const auto read = [&](const fs::path& file) { return read_upload(file, registry, run.today); };
        read_ahead_in_order(files, read_ahead_threads(), read, [&](const fs::path& file, Upload&& u) {
            // Asked before the outputs of a workbook are written, so a cancelled run does not
            // start on the next one.
            sink.check_cancel();
            sink.progress(file_name_text(file));
            use_upload(std::move(u), run);
        });
        sink.check_cancel();
        write_summaries(run);
        // Comes before the success message, so a save failure raised here is reported in its
        // place.
        saves.finish();
        sink.info(msg::kDone);
    } catch (const Error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text());
    } catch (const sf::Error& e) {
        // Only save failures have a text for the user here; other kinds go on to the caller.
        if (!sf::is_save_failure(e.kind())) throw;
        VELTARA_LOG_EXCEPTION(e);
        sink.error(msg::save_failure_text(e.kind(), message(Failure::OutputOpen)));
    }
}

}  // namespace veltara::cheking_egisso
