/*
 * Reads a list from the first sheet of a workbook, derives age, maturity, birth month, birth year
 * and age groups from one column of birth dates, and writes a new workbook with the table and its
 * count sheets. The entry point reads the table, finds the column, parses the reference date,
 * computes the columns, builds the workbook in memory and saves it last, so a wrong column or date
 * stops the run before the rows are computed. Helpers throw Error with a Failure kind; the entry
 * point turns the kind into the message shown, while a cancel passes through it to the caller.
 */
#include "lists/processing_birthday.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "platform/dates/dates.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::processing_birthday {

namespace {

namespace sf = support_functions;
using sf::AgeGroup;

// The groups adjoin without gaps: 24 falls in the first, 25 in the second. This table goes on past
// 101, so age 102 has a group here and none in the two tables below. The array length must match
// the rows, since a larger number would add value-initialised groups at the end.
constexpr std::array<AgeGroup, 11> kPk1{{
    {0, 24, "моложе 25 лет"},
    {25, 29, "25-29"},
    {30, 34, "30-34"},
    {35, 39, "35-39"},
    {40, 44, "40-44"},
    {45, 49, "45-49"},
    {50, 54, "50-54"},
    {55, 59, "55-59"},
    {60, 64, "60-64"},
    {65, 101, "65 и более"},
    {102, 10000, "Возраст  больше 101"},
}};

// Single years from 14 to 29, then five-year groups; the last one ends at 101.
constexpr std::array<AgeGroup, 25> kPo1{{
    {0, 13, "моложе 14 лет"},
    {14, 14, "14 лет"},   {15, 15, "15 лет"},   {16, 16, "16 лет"},   {17, 17, "17 лет"},
    {18, 18, "18 лет"},   {19, 19, "19 лет"},   {20, 20, "20 лет"},   {21, 21, "21 год"},
    {22, 22, "22 года"},  {23, 23, "23 года"},  {24, 24, "24 года"},  {25, 25, "25 лет"},
    {26, 26, "26 лет"},   {27, 27, "27 лет"},   {28, 28, "28 лет"},   {29, 29, "29 лет"},
    {30, 34, "30-34 лет"}, {35, 39, "35-39 лет"}, {40, 44, "40-44 лет"}, {45, 49, "45-49 лет"},
    {50, 54, "50-54 лет"}, {55, 59, "55-59 лет"}, {60, 64, "60-64 лет"},
    {65, 101, "65 лет и старше"},
}};

// Differs from kPo1 at both ends: 13 has its own group, and 42 falls in "40 лет и старше" here but
// in "40-44 лет" there.
constexpr std::array<AgeGroup, 21> kSpo1{{
    {0, 12, "моложе 13 лет"},
    {13, 13, "13 лет"},   {14, 14, "14 лет"},   {15, 15, "15 лет"},   {16, 16, "16 лет"},
    {17, 17, "17 лет"},   {18, 18, "18 лет"},   {19, 19, "19 лет"},   {20, 20, "20 лет"},
    {21, 21, "21 год"},   {22, 22, "22 года"},  {23, 23, "23 года"},  {24, 24, "24 года"},
    {25, 25, "25 лет"},   {26, 26, "26 лет"},   {27, 27, "27 лет"},   {28, 28, "28 лет"},
    {29, 29, "29 лет"},
    {30, 34, "30-34 лет"}, {35, 39, "35-39 лет"},
    {40, 101, "40 лет и старше"},
}};

constexpr const char* kResultSheet = "Итоговая таблица";
// Rows between two cancel checks: 25000 rows are checked at rows 0, 10000 and 20000.
constexpr std::size_t kCancelBatch = 10000;

// A text holding a Cyrillic letter (whose UTF-8 starts with 0xD0 or 0xD1).
bool has_russian_letters(std::string_view s) {
    // Searches for either byte, not for the pair. Both are lead bytes, which in valid UTF-8 cannot
    // occur inside another character, so a plain byte search is enough: "г" is D0 B3.
    return s.find_first_of("\xD0\xD1") != std::string_view::npos;
}

// Blank and unreadable input are told apart because each has its own message. A typed time is
// dropped, so "01.09.2022 10:30" counts as that day.
DateTime reference_date(const std::string& raw) {
    if (text::trim_ascii_blank(raw).empty()) throw Error(Failure::EmptyDate);
    const auto d = dates::parse_date_general(raw);
    if (!d) throw Error(Failure::NotDate, "the reference date \"" + raw + "\" is no date");
    return d->date_only();
}

std::size_t birth_column(const Table& df, const std::string& name_column) {
    const auto c = df.find(name_column);
    if (!c) throw Error(Failure::NotColumn, "no column \"" + name_column + "\" in the table");
    return *c;
}

// The birth-date column in its text form and the computed columns appended.
Table add_age_columns(Table df, std::size_t birth_col, const DateTime& reference, MessageSink& sink) {
    const std::size_t n = df.rows();
    Column texts(n), pk1(n), po1(n), spo1(n), rosstat(n);
    sf::BirthColumns columns(n);
    const Cell bad(table_ops::kBadValue);
    for (std::size_t r = 0; r < n; ++r) {
        if (r % kCancelBatch == 0) sink.check_cancel();
        const Cell& value = df.at(r, birth_col);
        // Read once per row, so the text written and the computed values agree on whether the date
        // was readable.
        const std::optional<DateTime> birth = read_birth(value);
        texts[r] = Cell(birth_text(value, birth));
        sf::BirthValues v = sf::birth_values(birth, reference);
        // Without an age, all four groups get the same bad-value text.
        pk1[r] = v.age ? Cell(sf::age_group(pk1_grouping(), *v.age)) : bad;
        po1[r] = v.age ? Cell(sf::age_group(po1_grouping(), *v.age)) : bad;
        spo1[r] = v.age ? Cell(sf::age_group(spo1_grouping(), *v.age)) : bad;
        rosstat[r] = v.age ? Cell(sf::age_group(sf::rosstat_grouping(), *v.age)) : bad;
        // Stays last in the loop: v is moved from here, and the group lookups above still need its
        // age.
        columns.set(r, std::move(v));
    }
    // Replaced only after the loop, which reads the original cells from this same column.
    df.col(birth_col) = std::move(texts);
    columns.append_to(df, {kAgeColumn, kMaturityColumn, kMonthNumberColumn, kMonthNameColumn, kYearColumn});
    df.set_column(kPk1Column, std::move(pk1));
    df.set_column(kPo1Column, std::move(po1));
    df.set_column(kSpo1Column, std::move(spo1));
    df.set_column(kRosstatColumn, std::move(rosstat));
    return df;
}

// The views borrow the label text, so the labels must outlive the returned vector.
std::vector<std::string_view> labels(sf::AgeGrouping grouping) {
    std::vector<std::string_view> out;
    for (const auto& g : grouping) out.push_back(g.label);
    return out;
}

void add_summary(xlsx::Workbook& wb, const Table& df, const std::string& sheet, const std::string& column,
                 const std::function<sf::SummaryRank(const Cell&)>& rank, bool by_count = false) {
    auto rows = sf::summarize_values(df.col(column), [](std::size_t) { return true; }, rank);
    // The stable sort keeps values with equal counts in the order summarize_values gave them.
    if (by_count)
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    sf::write_count_sheet(wb.add_sheet(sheet), column, rows);
}

xlsx::Workbook result_workbook(std::shared_ptr<const Table> df) {
    xlsx::Workbook wb(false);
    sf::write_table_view(wb, wb.add_sheet(kResultSheet), sf::TableView(df));

    const auto rosstat = labels(sf::rosstat_grouping());
    // Months are ranked against the calendar list; plain text order would put "Апрель" before
    // "Январь".
    const auto months = [](const Cell& v) { return sf::rank_listed_first(v, dates::month_names_ru()); };
    add_summary(wb, *df, "Свод сов_несов", kMaturityColumn, sf::rank_text, true);
    add_summary(wb, *df, "Свод по возрастам", kAgeColumn, sf::rank_numbers_first);
    add_summary(wb, *df, "Свод по месяцам", kMonthNameColumn, months);
    add_summary(wb, *df, "Свод по годам", kYearColumn, sf::rank_numbers_first);
    add_summary(wb, *df, "Свод по 1-ПК", kPk1Column, sf::rank_text);
    add_summary(wb, *df, "Свод по 1-ПО", kPo1Column, sf::rank_text);
    add_summary(wb, *df, "Свод по СПО-1", kSpo1Column, sf::rank_text);
    // The lambda holds rosstat by reference, which is enough because the ranking is used while
    // this function is still running.
    add_summary(wb, *df, "Свод по категориям Росстата", kRosstatColumn,
                [&](const Cell& v) { return sf::rank_listed_first(v, rosstat); });
    return wb;
}

void save_result(const xlsx::Workbook& wb, const std::string& name_column, const std::string& folder,
                 const std::string& input, MessageSink& sink) {
    sink.progress_total(1);
    const std::string name = "Результат обработки колонки " + file_name_part(name_column) + " от " +
                             file_time_text() + ".xlsx";
    sink.check_cancel();
    sink.progress(name);
    try {
        sf::save_output(wb, u8path(folder) / u8path(name), sink, {.input = u8path(input)});
    } catch (const sf::Error& e) {
        // Maps a save failure to this module's kinds, so the entry point needs to know only its
        // own Error.
        sf::throw_save_failure_as(e, Failure::NotFoundPath, Failure::NotWritten, Failure::TooLarge);
    }
}

Table read_data(const std::string& file) {
    try {
        // Typed cells let read_birth tell a real date cell from a text or a number.
        return sf::read_first_sheet(u8path(file), xlsx::CellMode::Typed);
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadFile, "the workbook cannot be read: " + std::string(e.what()));
    }
}

// BadFile, EmptyDate and NotFoundPath are shown to the user but not logged. A new kind stays out
// of the log until it is listed here.
bool is_logged(Failure kind) {
    return kind == Failure::NotDate || kind == Failure::NotColumn || kind == Failure::Other ||
           kind == Failure::NotWritten || kind == Failure::TooLarge;
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadFile: return sf::kDamagedFileMessage;
        case Failure::EmptyDate:
            return "Введите дату на которую нужно подсчитать текущий возраст.\nПример корректной даты 01.09.2022";
        case Failure::NotDate:
            return "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты "
                   "01.09.2022";
        case Failure::NotColumn: return "В таблице нет такой колонки!\nПроверьте написание названия колонки";
        case Failure::NotFoundPath:
            return "Перенесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может быть\n"
                   " в слишком длинном пути к обрабатываемым файлам или конечной папке.";
        case Failure::NotWritten: return sf::kCloseFilesMessage;
        case Failure::TooLarge: return sf::kTooLargeMessage;
        case Failure::Other: return sf::kUnexpectedMessage;
    }
    return "";
}

sf::AgeGrouping pk1_grouping() { return kPk1; }
sf::AgeGrouping po1_grouping() { return kPo1; }
sf::AgeGrouping spo1_grouping() { return kSpo1; }

std::optional<DateTime> read_birth(const Cell& value) {
    // Comes before the date reader because the general parser understands Russian month words and
    // would accept "15 января 2000". It also refuses "15.01.2000 г.".
    if (const std::string* t = value.text_if(); t && has_russian_letters(*t)) return std::nullopt;
    return sf::read_birth_date(value);
}

// `birth` must be the result of read_birth for the same cell. Blanks alone count as an empty cell;
// otherwise the value is repeated untrimmed, as in "Некорректное значение - 31.02.2000".
std::string birth_text(const Cell& value, const std::optional<DateTime>& birth) {
    if (birth) return birth->ddmmyyyy();
    const std::string shown = value.to_text();
    return "Некорректное значение - " + (text::trim_ascii_blank(shown).empty() ? std::string("Пустая ячейка") : shown);
}

std::string file_name_part(const std::string& name_column) {
    std::string out = name_column;
    for (char& ch : out) {
        // Without the unsigned cast, the bytes of Cyrillic letters would be negative where char is
        // signed and would pass the < 0x20 test. As written, "Дата рождения?" becomes
        // "Дата_рождения_".
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::string_view("<> :\"?*|\\/").find(ch) != std::string_view::npos) ch = '_';
    }
    return out;
}

void proccessing_date(const std::string& raw_selected_date, const std::string& name_column,
                      const std::string& name_file_data_date, const std::string& path_to_end_folder_date,
                      MessageSink& sink) {
    try {
        sink.progress(file_name_text(u8path(name_file_data_date)));
        Table read = read_data(name_file_data_date);
        // Checked before the date, so when both are wrong only the column is reported.
        const std::size_t birth_col = birth_column(read, name_column);
        const DateTime reference = reference_date(raw_selected_date);
        auto df = std::make_shared<const Table>(add_age_columns(std::move(read), birth_col, reference, sink));
        save_result(result_workbook(df), name_column, path_to_end_folder_date, name_file_data_date, sink);
        sink.info(sf::kDoneMessage);
    } catch (const Error& e) {
        if (is_logged(e.kind())) VELTARA_LOG_EXCEPTION(e);
        sink.error(std::string(message(e.kind())));
    } catch (const RunCancelled&) {
        // Must stay ahead of the general handler, so that a cancel reaches the caller without an
        // error message or a log entry.
        throw;
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(std::string(message(Failure::Other)));
    }
}

}  // namespace veltara::processing_birthday
