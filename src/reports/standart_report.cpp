/*
 * Checks a folder of class workbooks against a reference workbook and records what is wrong with
 * them as rows of an error table, so one bad file does not end the run. check_reference has to
 * come first, since its Reference supplies the headers that scan_data_folder compares the class
 * files with. The scan reads, checks and prepares each workbook on a reading thread, with the rows
 * kept in that file's own ClassWork, and merges the results in folder order. Faults of the
 * reference itself are thrown as Error and end up in show_run_failures, which turns them into
 * messages.
 */
#include "reports/standart_report.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/read_ahead.h"
#include "core/table.h"
#include "egisso/egisso.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "platform/xlsx/xlsx_writer.h"
#include "reports/standart_report_run.h"
#include "support/support_functions.h"

namespace veltara::standart_report {

namespace sf = support_functions;

// Header names are compared exactly, spaces included, so a name changed here makes check_reference
// refuse a reference workbook that still has the old one.
const std::vector<std::string>& required_soc_columns() {
    static const std::vector<std::string> cols{
        "ФИО", "Статус_Номер_класса", "Статус_Буква_класса", "Статус_Формат_обучения", "Статус_Состояние",
        "Статус_Профиль_обучения", "Статус_Индивидуальный_план", "Дата_рождения", "Статус_Пол", "Телефон",
        "СНИЛС", "Серия_свидетельство_о_рождении", "Номер_свидетельство_о_рождении", "Дата_выдачи_свидетельства",
        "Кем_выдано_свидетельство", "Серия_паспорта", "Номер_паспорта", "Дата_выдачи_паспорта",
        "Код_подразделения", "Кем_выдан", "Адрес_регистрации", "Фактический_адрес", "Статус_Иностранец",
        "Список_Гражданств", "ФИО_Отца", "ФИО_Матери", "ФИО_Опекуна", "Телефон_Отца", "Телефон_Матери",
        "Телефон_Опекуна", "Статус_Образование_отца", "Статус_Образование_матери", "Статус_Образование_опекуна",
        "Статус_Сфера_деятельности_отца", "Статус_Сфера _деятельности_матери",
        "Статус_Сфера_деятельности_опекуна", "Статус_Состав_семьи", "Статус_Количество_детей_в_семье",
        "Статус_Малоимущая", "Статус_СОП", "Статус_ТЖС", "Статус_Учёт", "Статус_Уровень_здоровья", "Статус_ОВЗ",
        "Статус_Инвалидность", "Статус_Сиротство", "Статус_Льгота_Питание", "Реквизит_Документ_Питание",
        "Дата_окончания_Документ_Питание", "Статус_Родитель_СВО", "Реквизит_Документ_СВО",
        "Список_Внеурочная_деятельность", "Список_Летняя_занятость", "Примечание"};
    return cols;
}

const std::vector<std::string>& required_educ_event_columns() {
    static const std::vector<std::string> cols{
        "ФИО", "Наименование_мероприятия", "Количество_участников", "Статус_Уровень", "Статус_Предмет",
        "Статус_Тип", "Дата_проведения", "Статус_Результат", "Статус_Форма_участия", "Примечание"};
    return cols;
}

const std::vector<std::string>& required_other_event_columns() {
    static const std::vector<std::string> cols{
        "ФИО", "Наименование_мероприятия", "Количество_участников", "Статус_Сфера_мероприятия", "Статус_Уровень",
        "Статус_Вид_мероприятия", "Дата_проведения", "Статус_Результат", "Статус_Форма_участия", "Примечание"};
    return cols;
}

// ---------------------------------------------------------------------------
// A list of names as messages show it: ['a', nan], in row order.

std::string name_list_text(const std::vector<Cell>& names) {
    // An empty list gives "[]". A missing cell is written as a bare nan, without the quotes that
    // real names get, so it cannot be mistaken for a pupil with that name.
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i].missing() ? std::string("nan") : quoted_name(names[i].to_text());
    }
    return out + "]";
}

// ---------------------------------------------------------------------------
// Messages.

namespace msg {
constexpr const char* kHasErrors = "Обнаружены файлы содержащие ошибки.\nПроверьте файл Ошибки в файле";
constexpr const char* kDone = sf::kDoneMessage;
}  // namespace msg

// The views point at string literals, so they stay valid for the whole program. The texts that end
// in a colon and a space are incomplete by themselves: missing_in_reference appends the missing
// names to them.
std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadEtalonFile:
            return "Эталонный файл поврежден, скачайте заново или пересохраните его с помощью Excel";
        case Failure::NotEtalonSheets: return "В эталонном файле отсутствует обязательный лист: ";
        case Failure::EtalonNotSocColumn:
            return "Проверьте названия колонок в листе Соцпаспорт эталонного файла, для работы программы\n требуются "
                   "наличие колонок: ";
        case Failure::NotEtalonEducEventColumn:
            return "Проверьте названия колонок в листе Образовательные мероприятия эталонного файла, для работы "
                   "программы\n требуются наличие колонок: ";
        case Failure::NotEtalonOtherEventColumn:
            return "Проверьте названия колонок в листе Прочие мероприятия эталонного файла, для работы программы\n "
                   "требуются наличие колонок: ";
        case Failure::NotGoodSheet:
            return "Заголовки ни одного листа не соответствуют эталонному файлу или файлы с данными пустые.\nОткройте "
                   "файл с ошибками и устраните проблему";
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new Failure has no text.
    return {};
}

namespace rowtext {
constexpr const char* kNotXlsx =
    "Расширение файла НЕ XLSX! Программа обрабатывает только XLSX ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";
constexpr const char* kCannotOpen =
    "Файл не удалось открыть. Возможно он поврежден. Пересохраните документ в Excel.";
constexpr const char* kNoSheetsHead = "В файле нет обязательных листов ";
constexpr const char* kNoSheetsTail = ". ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";
constexpr const char* kNoData =
    " Отсутствуют данные на листе.Это НЕВАЖНАЯ ОШИБКА, если в вашей школе не требуется заполнять этот лист.";
constexpr const char* kEmptyFile = "Пустой файл";
constexpr const char* kNotFoundHead = "Указанные ФИО отсутствуют на листе Соцпаспорт ";
constexpr const char* kNotFoundTail = ". Написание ФИО должно совпадать.";

// One text for each check of check_sheet_header, in the order the checks run. The constants below
// are filled by position, so a reordered field would silently put a text under the wrong check.
struct SheetCheckTexts {
    const char* missing;
    const char* order;
    const char* extra;
    const char* unnamed;
};
// These say that the file's data was not processed, because a class whose "Соцпаспорт" fails a
// check is never handed on by the scan.
constexpr SheetCheckTexts kSocTexts{
    "В файле на указанном листе не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
    "Неправильный порядок колонок по сравнению с эталоном. Приведите порядок колонок в соответствии с порядком в эталоне. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
    "В файле на указанном листе найдены лишние или отличающиеся колонки по сравнению с эталоном. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
    "В файле на указанном листе найдена(ы) колонка(и) у которых нет названия. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
};
// Most of the wording is shared with the texts above, but without the claim that the file was
// skipped: the pupils of a class are kept even when an event sheet fails.
constexpr SheetCheckTexts kEventTexts{
    "В файле на указанном листе не найдены указанные обязательные колонки. ",
    "Неправильный порядок колонок по сравнению с эталоном. Приведите порядок колонок в соответствии с порядком в эталоне.",
    "В файле на указанном листе найдены лишние или отличающиеся колонки по сравнению с эталоном.",
    "В файле на указанном листе найдена(ы) колонка(и) у которых нет названия.",
};
}  // namespace rowtext

// ---------------------------------------------------------------------------

ErrorTable::ErrorTable(ErrorColumns order)
    : table(order == ErrorColumns::DescriptionThenValue
                ? std::vector<std::string>{"Название файла", "Название листа", "Описание ошибки", "Значение ошибки"}
                : std::vector<std::string>{"Название файла", "Название листа", "Значение ошибки", "Описание ошибки"}),
      order_(order) {}

// Callers pass the description and the value in one fixed order; the branch puts them under the
// headings the constructor chose for order_. The two must change together, or texts land under the
// wrong heading.
void ErrorTable::add(const Cell& file, const Cell& sheet, const std::string& description, const Cell& value) {
    if (order_ == ErrorColumns::DescriptionThenValue) table.add_row({file, sheet, Cell(description), value});
    else table.add_row({file, sheet, value, Cell(description)});
}

// Built once on first use and then shared as a constant; the language makes that first
// initialization safe when several threads get here at the same time.
const CheckRules& standart_check_rules() {
    static const CheckRules rules = [] {
        CheckRules r;
        r.soc = required_soc_columns();
        r.educ = required_educ_event_columns();
        r.other = required_other_event_columns();
        r.cannot_open = rowtext::kCannotOpen;
        r.soc_unreadable = rowtext::kCannotOpen;
        // Gives, for a workbook without two of its sheets, one text that holds both names between
        // the head and the tail, so the file gets a single error row.
        r.missing_sheets = [](const std::vector<std::string>& names) {
            return rowtext::kNoSheetsHead + name_set_text(names) + rowtext::kNoSheetsTail;
        };
        return r;
    }();
    return rules;
}

namespace {

using text::join;

// Keeps the order of `required`: with A, B, C required and C, A present the result is just B. An
// empty result means that nothing is missing.
std::vector<std::string> missing_from(const std::vector<std::string>& required, const std::vector<std::string>& have) {
    // The views borrow the strings of `have`, which outlives the set because both are used only
    // during this call.
    std::set<std::string_view> present(have.begin(), have.end());
    std::vector<std::string> out;
    for (const auto& r : required)
        if (!present.count(r)) out.push_back(r);
    return out;
}

// The required sheets the workbook lacks.
std::vector<std::string> missing_sheets(const xlsx::Reader& reader) {
    // The result follows the fixed order of the three sheets, not their order in the workbook, so
    // the messages read the same for each file.
    std::vector<std::string> out;
    for (const char* s : {kSocSheet, kEducSheet, kOtherSheet})
        if (!reader.has_sheet(s)) out.emplace_back(s);
    return out;
}

}  // namespace

// Checks a sheet's header against the reference; returns false (with the row
// added) when a check stops the work on it.
bool check_sheet_header(const std::vector<std::string>& header, const std::vector<std::string>& required,
                        const std::vector<std::string>& reference, const std::string& file, const std::string& sheet,
                        bool is_soc, ErrorTable& errors, bool check_unnamed) {
    // The four checks below run from missing columns to unnamed ones, and the first that fails
    // adds one row and returns, so a sheet gets at most one header error.
    const auto& texts = is_soc ? rowtext::kSocTexts : rowtext::kEventTexts;

    // Only what the report needs counts as missing (in the reference's
    // order); a column that only the reference has is a difference from it,
    // found below.
    const std::set<std::string_view> needed(required.begin(), required.end());
    // Starting from the reference gives its order to the message. No required column is lost by
    // this, as check_reference has already refused a reference that lacks one under the same
    // rules. With reference A, B, X, required A, B and header A, only B is reported here.
    std::vector<std::string> missing = missing_from(reference, header);
    std::erase_if(missing, [&](const std::string& name) { return !needed.count(name); });
    if (!missing.empty()) {
        errors.add(Cell(file), Cell(sheet), texts.missing, Cell(join(missing, ";")));
        return false;
    }

    std::vector<std::string> order;
    // Only the common length is compared; columns beyond it are left to the next check. Header A,
    // C, B against reference A, B, C gives two entries, one for position 2 and one for position 3.
    for (std::size_t i = 0; i < std::min(header.size(), reference.size()); ++i)
        if (header[i] != reference[i])
            order.push_back("На месте колонки " + reference[i] + " находится колонка " + header[i]);
    if (!order.empty()) {
        errors.add(Cell(file), Cell(sheet), texts.order, Cell(join(order, ";")));
        return false;
    }

    // By now both headers agree over their common length, so a difference can only come from the
    // tail of the longer one: A, B, X against A, B gives X. The sets also provide the sorted input
    // that set_symmetric_difference needs.
    std::set<std::string> hs(header.begin(), header.end()), rs(reference.begin(), reference.end());
    std::vector<std::string> diff;
    std::set_symmetric_difference(hs.begin(), hs.end(), rs.begin(), rs.end(), std::back_inserter(diff));
    // `diff` is sorted by name, which does not help to find a column in the sheet, so it only
    // decides whether there is an error and the names are collected again by position. The search
    // in `ordered` keeps a repeated name from being listed twice.
    if (!diff.empty()) {
        // Names in header order, then those only the reference has.
        std::vector<std::string> ordered;
        for (const auto& h : header)
            if (!rs.count(h) && std::find(ordered.begin(), ordered.end(), h) == ordered.end()) ordered.push_back(h);
        for (const auto& r : reference)
            if (!hs.count(r) && std::find(ordered.begin(), ordered.end(), r) == ordered.end()) ordered.push_back(r);
        errors.add(Cell(file), Cell(sheet), texts.extra, Cell(join(ordered, ";")));
        return false;
    }

    // At this point the header has the same set of names as the reference, so a name with
    // "Unnamed" can be left only where the reference has it too.
    if (!check_unnamed) return true;
    std::vector<std::string> unnamed;
    // Positions are shown counted from 1, so index 4 is reported as column 5.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i].find("Unnamed") != std::string::npos)
            unnamed.push_back(std::to_string(i + 1) + " колонка не имеет названия");
    if (!unnamed.empty()) {
        errors.add(Cell(file), Cell(sheet), texts.unnamed, Cell(join(unnamed, ";")));
        return false;
    }
    return true;
}

namespace {

// A reference failure whose box names what is missing.
Error missing_in_reference(Failure kind, const std::string& etalon_file, const std::vector<std::string>& missing) {
    // The first text starts with the path of the reference workbook, the second with the message
    // for the user; both end with the same set of names.
    return Error(kind, etalon_file + ": " + name_set_text(missing), std::string(message(kind)) + name_set_text(missing));
}

}  // namespace

// The checks go from the file to its sheets, then to the columns, and each relies on the one
// before. The first failure throws, so the user sees one problem at a time and a returned
// Reference has passed them all.
Reference check_reference(const std::string& etalon_file, const CheckRules& rules) {
    // Held in an optional so that opening can fail inside the try block while the reader stays
    // usable after it.
    std::optional<xlsx::Reader> reader;
    try {
        reader.emplace(u8path(etalon_file));
    } catch (const std::exception& e) {
        throw Error(Failure::BadEtalonFile, e.what());
    }
    // Has to precede the reading of headers: otherwise an absent sheet could not be told by name
    // from a damaged workbook.
    if (auto m = missing_sheets(*reader); !m.empty()) throw missing_in_reference(Failure::NotEtalonSheets, etalon_file, m);

    Reference ref;
    try {
        ref.soc = reader->read_header(kSocSheet);
        ref.educ = reader->read_header(kEducSheet);
        ref.other = reader->read_header(kOtherSheet);
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadEtalonFile, e.what());
    }
    // The sheets are tested in the order soc, educ, other, and only the first one with gaps is
    // named.
    if (auto m = missing_from(rules.soc, ref.soc); !m.empty())
        throw missing_in_reference(Failure::EtalonNotSocColumn, etalon_file, m);
    if (auto m = missing_from(rules.educ, ref.educ); !m.empty())
        throw missing_in_reference(Failure::NotEtalonEducEventColumn, etalon_file, m);
    if (auto m = missing_from(rules.other, ref.other); !m.empty())
        throw missing_in_reference(Failure::NotEtalonOtherEventColumn, etalon_file, m);
    // The status columns are found by their names and not from a fixed list, so an extra "Статус_"
    // column of the reference is included as well. "Статус_Уровень" is taken, "Дата_проведения" is
    // not. The reference's order is kept, and the event summaries receive these lists.
    for (const auto& c : ref.educ)
        if (c.find("Статус_") != std::string::npos) ref.educ_status.push_back(c);
    for (const auto& c : ref.other)
        if (c.find("Статус_") != std::string::npos) ref.other_status.push_back(c);
    return ref;
}

namespace {

// One sheet of a class workbook as read: its table, or nothing when it could
// not be read.
using ReadSheet = std::optional<Table>;

// A class workbook as read on a reading thread: whether it opened, the
// sheets it lacks, and its three sheets. Checking them is left to the scan,
// which writes the error rows in the files' order.
struct ClassFile {
    bool opened = false;
    std::vector<std::string> missing;
    // Empty can mean unreadable or never tried, as reading goes soc, educ, other and ends at the
    // first failure.
    ReadSheet soc, educ, other;
};

// Only an XlsxError becomes an empty result; an exception of another type leaves this function and
// is not recorded as a damaged sheet.
ReadSheet read_sheet(const xlsx::Reader& reader, const char* sheet) {
    try {
        return reader.read_table(sheet);
    } catch (const xlsx::XlsxError&) {
        return std::nullopt;
    }
}

// Each early return leaves the later fields at their defaults. scan_data_folder tests the fields
// in the same order, so it finds the first cause and not its consequences.
ClassFile read_class_file(const fs::path& entry) {
    ClassFile f;
    std::optional<xlsx::Reader> reader;
    try {
        reader.emplace(entry);
    } catch (const std::exception&) {
        return f;
    }
    f.opened = true;
    f.missing = missing_sheets(*reader);
    if (!f.missing.empty()) return f;
    f.soc = read_sheet(*reader, kSocSheet);
    if (!f.soc) return f;
    f.educ = read_sheet(*reader, kEducSheet);
    // The third sheet is not worth reading when the second failed, because the scan then stops
    // before it gets there.
    if (f.educ) f.other = read_sheet(*reader, kOtherSheet);
    return f;
}

// One event sheet of a class workbook checked; nullopt when the work on the
// rest of the file stops. A sheet without data rows gives an empty table.
std::optional<Table> check_event_sheet(ReadSheet&& t, const char* sheet, const std::vector<std::string>& required,
                                       const std::vector<std::string>& reference, const std::string& file,
                                       ErrorTable& errors) {
    // The sheet cell is left empty in this row, while the header and no-data rows name the sheet.
    if (!t) {
        errors.add(Cell(file), Cell(), rowtext::kCannotOpen, Cell());
        return std::nullopt;
    }
    // The header is tested before any rows are dropped, so a sheet with wrong columns is reported
    // for them even when it holds no data.
    if (!check_sheet_header(t->names(), required, reference, file, sheet, false, errors)) return std::nullopt;
    Table rows = drop_empty_rows(*t);
    // The row is only a notice: the empty table is still returned, not nullopt, so the caller goes
    // on to the next sheet.
    if (rows.empty()) errors.add(Cell(file), Cell(sheet), rowtext::kNoData, Cell());
    return rows;
}

// Class workbooks read ahead per reading thread: a class is small, and its
// reading time varies with its events, so the readers are kept well ahead.
constexpr std::size_t kClassesAhead = 4;

}  // namespace

void scan_data_folder(const std::string& data_folder, const Reference& ref, ErrorTable& errors, MessageSink& sink,
                      CountingVariant checkbox_expelled, const std::function<void(ClassWork&&)>& add,
                      const CheckRules& rules) {
    constexpr std::string_view kXlsx = ".xlsx";
    // `workbooks` is picked from `entries` without reordering. The merge at the end depends on
    // that, since it walks `entries` once while the workbooks arrive in turn.
    const std::vector<fs::path> entries = list_folder(u8path(data_folder));
    std::vector<fs::path> workbooks;
    // The ending is compared exactly, so a file that ends in ".XLSX" is treated as no workbook and
    // gets a kNotXlsx row.
    for (const auto& e : entries)
        if (file_name_text(e).ends_with(kXlsx)) workbooks.push_back(e);
    // The total counts workbooks only, to match the joining step, which reports progress once per
    // workbook and not for other files.
    sink.progress_total(workbooks.size());

    // On a reading thread: the workbook read, checked and prepared, its rows
    // kept with it.
    const auto work_on = [&](const fs::path& entry) {
        const std::string name = file_name_text(entry);
        // The class is named after its file without the ending: "5А.xlsx" gives "5А". The
        // subtraction cannot go below zero, as only names with that ending got into `workbooks`.
        ClassWork w(name.substr(0, name.size() - kXlsx.size()), errors.order());
        const std::string& file = w.file;
        ClassFile f = read_class_file(entry);
        // Exactly one branch is taken, so a file that cannot be opened gets one row and not
        // further ones about its sheets.
        if (!f.opened) w.errors.add(Cell(file), Cell(), rules.cannot_open, Cell());
        else if (!f.missing.empty()) w.errors.add(Cell(file), Cell(), rules.missing_sheets(f.missing), Cell());
        else if (!f.soc) w.errors.add(Cell(file), Cell(), rules.soc_unreadable, Cell());
        else if (check_sheet_header(f.soc->names(), rules.soc, ref.soc, file, kSocSheet, true, w.errors,
                                    rules.soc_unnamed)) {
            // Set before the event sheets are looked at, so a fault in them adds error rows but
            // does not cost the class its pupils.
            w.passed = true;
            w.pupils = std::move(*f.soc);
            prepare_class_pupils(w, checkbox_expelled);
            // The event sheets, each checked and joined before the next: a
            // stop on the first one stops the second as well.
            w.educ = check_event_sheet(std::move(f.educ), kEducSheet, rules.educ, ref.educ, file, w.errors);
            // Called even when the check has just left w.educ empty, so join_class_events must
            // accept an empty optional.
            join_class_events(w, &ClassWork::educ);
            if (w.educ) {
                w.other = check_event_sheet(std::move(f.other), kOtherSheet, rules.other, ref.other, file, w.errors);
                join_class_events(w, &ClassWork::other);
            }
        }
        return w;
    };

    // The files that are no workbooks come first in their order, as each
    // would have been met before the next workbook; the workbooks are read a
    // few at a time on other threads and join here in their order.
    std::size_t at = 0;
    // With a.txt, b.xlsx and c.doc in the folder, the call for b.xlsx adds the row for a.txt and
    // steps over b.xlsx; the final call with nullptr adds the row for c.doc. `at` only moves
    // forward, so no file is reported twice.
    const auto rows_for_other_files_before = [&](const fs::path* workbook) {
        for (; at < entries.size() && (!workbook || entries[at] != *workbook); ++at) {
            const std::string name = file_name_text(entries[at]);
            // The name cut before its first ".xls" (all of it without one).
            errors.add(Cell(name.substr(0, name.find(".xls"))), Cell(), rowtext::kNotXlsx, Cell());
        }
        // Steps past the workbook itself, which would otherwise be met as a non-workbook at the
        // next call.
        if (workbook) ++at;
    };
    // Cancelling is checked here, between workbooks, before anything of the next one is merged.
    read_ahead_in_order(workbooks, read_ahead_threads(), work_on, [&](const fs::path& entry, ClassWork&& w) {
        rows_for_other_files_before(&entry);
        sink.check_cancel();
        sink.progress("Файл: " + w.file);
        // The rows are merged whether or not the class passed, and before `w` is moved into `add`.
        errors.table.append(std::move(w.errors.table));
        if (w.passed) add(std::move(w));
    }, kClassesAhead);
    // Covers the files after the last workbook, and the whole folder when it has no workbooks.
    rows_for_other_files_before(nullptr);
}

// The names are shown in list form, so two of them read as ['a', 'b'] between the head and the
// tail.
std::string not_found_text(const std::vector<Cell>& names) {
    return rowtext::kNotFoundHead + name_list_text(names) + rowtext::kNotFoundTail;
}

const char* empty_file_text() { return rowtext::kEmptyFile; }

void write_no_pupils_errors(const ErrorTable& errors, const std::string& path_end_folder,
                            const std::string& current_time, MessageSink& sink) {
    // The plain form: one sheet "Sheet1", header row, no formatting.
    xlsx::Workbook wb;
    auto& sh = wb.add_sheet("Sheet1");
    const Table& t = errors.table;
    // Row 0 holds the headings, so table row r goes to sheet row r + 1. Missing cells are not
    // written at all.
    for (std::size_t c = 0; c < t.cols(); ++c) sh.set(0, c, Cell(t.name(c)));
    for (std::size_t r = 0; r < t.rows(); ++r)
        for (std::size_t c = 0; c < t.cols(); ++c)
            if (!t.at(r, c).missing()) sh.set(r + 1, c, t.at(r, c));
    wb.save(u8path(path_end_folder) / u8path("Ошибки от " + current_time + ".xlsx"), sink);
}

// Unlike write_no_pupils_errors, this goes through write_df_to_excel and the save queue. The file
// name differs too, so with the same time and folder neither file replaces the other.
void write_error_workbook(const ErrorTable& errors, const std::string& path_end_folder,
                          const std::string& current_time) {
    sf::DfMap m;
    m.emplace_back("Ошибки", errors.table);
    auto wb = sf::write_df_to_excel(m, false);
    sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(wb), u8path(path_end_folder) / u8path("Ошибки в файлах от " + current_time + ".xlsx"));
}

void create_standart_report(const std::string& etalon_file, const std::string& data_folder,
                            const std::string& path_egisso_params, const std::string& path_end_folder,
                            CountingVariant checkbox_expelled, const DateTime& raw_date, MessageSink& sink) {
    // The run is wrapped whole, so the failures handled by show_run_failures become messages here
    // and do not reach the caller.
    show_run_failures(path_end_folder, sink, [&] {
        run_standart_report(
            RunInput{etalon_file, data_folder, path_egisso_params, path_end_folder, checkbox_expelled, raw_date}, sink);
    });
}

// Handles four kinds of failure; an exception of any other type passes on to the caller. An Error
// of this module is shown without a log entry, the other three are logged first.
void show_run_failures(const std::string& path_end_folder, MessageSink& sink, const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        sink.error(e.text());
    } catch (const egisso::Error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text());
    } catch (const fs::filesystem_error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(sf::kPathProblemMessage);
    } catch (const xlsx::SaveError& e) {
        VELTARA_LOG_EXCEPTION(e);
        std::error_code ec;
        // Tells a folder that is gone from a file that could not be written. The overload with
        // `ec` does not throw on a file system error but returns false, so such a case also ends
        // in the path message.
        if (!fs::is_directory(u8path(path_end_folder), ec)) {
            sink.error(sf::kPathProblemMessage);
        } else {
            sink.error(std::string("Не удалось сохранить файл результата. Если он открыт в другой программе, "
                                   "закройте его и запустите обработку снова.\n") + e.what());
        }
    }
}

// The warning comes first and does not replace the closing message, which is shown with or without
// error rows.
void show_closing_messages(const ErrorTable& errors, MessageSink& sink) {
    if (errors.table.rows() > 0) sink.warning(msg::kHasErrors);
    sink.info(msg::kDone);
}

}  // namespace veltara::standart_report
