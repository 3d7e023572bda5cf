#include "reports/processing_date.h"

#include <map>
#include <system_error>
#include <tuple>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/dates/dates.h"

namespace veltara::processing_date {

namespace {

constexpr const char* kNameColumn = "ФИО";
constexpr const char* kBirthTextError =
    "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ, например 21.10.2024. В ячейке указано - ";

constexpr const char* kMsgBadDate =
    "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты 01.09.2022";
constexpr const char* kMsgNoColumn = "В таблице нет такой колонки!\nПроверьте написание названия колонки";
constexpr const char* kMsgLongPath =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n"
    " в слишком длинном пути к обрабатываемым файлам или конечной папке.";
constexpr const char* kMsgOther = "Возникла ошибка!!! Подробности ошибки в файле error.log";

DateTime reference_date(const Cell& raw) {
    if (raw.is_date()) return raw.date();
    if (raw.is_text())
        if (auto d = dates::parse_date_general(raw.text())) return *d;
    throw NotReferenceDate("reference date is no date: '" + raw.to_text() + "'");
}

// A birth date as a calendar date: a date cell is its date, a text is read by
// the general reader (day first); anything else is unreadable.
std::optional<DateTime> read_birth(const Cell& v) {
    if (v.is_date()) return v.date();
    if (const std::string* s = v.text_if()) return dates::parse_date_general(*s);
    return std::nullopt;
}

// Row order of a summary sheet: rank class first (known values, then the
// rest), then a number, then a text.
using SortKey = std::tuple<int, double, std::string>;

struct Group {
    Cell value;
    std::size_t count = 0;  // rows of the group whose "ФИО" holds a value
};

template <class RankFn>
void add_summary_sheet(xlsx::Workbook& wb, const Table& df, const std::string& sheet, const std::string& column,
                       RankFn rank) {
    const Column& values = df.col(column);
    const Column& names = df.col(kNameColumn);
    std::map<SortKey, Group> groups;
    for (std::size_t r = 0; r < values.size(); ++r) {
        const Cell& v = values[r];
        if (v.missing()) continue;
        auto [it, fresh] = groups.try_emplace(rank(v));
        if (fresh) it->second.value = v;
        if (!names[r].missing()) ++it->second.count;
    }
    xlsx::Sheet& ws = wb.add_sheet(sheet);
    ws.set(0, 1, Cell("Количество"));
    ws.set(1, 0, Cell(column));
    std::size_t row = 2;
    for (const auto& [key, g] : groups) {
        ws.set(row, 0, g.value);
        ws.set(row, 1, Cell(static_cast<double>(g.count)));
        ++row;
    }
}

// Numbers ascending, then texts ("Ошибочное значение!!!").
SortKey numbers_first(const Cell& v) {
    if (v.is_number()) return {0, v.number(), {}};
    return {1, 0.0, v.to_text()};
}

// The values of a fixed list in its order, then any other text.
SortKey listed_first(const Cell& v, const auto& order) {
    const std::string text = v.to_text();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == text) return {0, static_cast<double>(i), {}};
    return {1, 0.0, text};
}

}  // namespace

std::int64_t age_on(const DateTime& birth, const DateTime& reference) {
    std::int64_t age = static_cast<std::int64_t>(reference.year) - birth.year;
    if (std::pair(reference.month, reference.day) < std::pair(birth.month, birth.day)) --age;
    return age;
}

std::string_view maturity(std::int64_t age) {
    if (age < 0) return "отрицательный возраст";
    return age >= 18 ? "совершеннолетний" : "несовершеннолетний";
}

const std::vector<std::string>& rosstat_groups() {
    static const std::vector<std::string> groups{"0-4",   "5-9",   "10-14", "15-19", "20-24",
                                                 "25-29", "30-34", "35-39", "40-44", "45-49",
                                                 "50-54", "55-59", "60-64", "65-69", "70 лет и старше"};
    return groups;
}

std::string_view rosstat_group(std::int64_t age) {
    if (age < 0 || age > 200) return kBadValue;
    if (age >= 70) return rosstat_groups().back();
    return rosstat_groups()[static_cast<std::size_t>(age / 5)];
}

Cell checked_birth_text(const Cell& value) {
    if (value.missing()) return Cell(std::string(kBirthTextError) + "Пустая ячейка");
    std::string text = value.to_text();
    if (value.is_text() && dates::is_ddmmyyyy_form(text)) return Cell(std::move(text));
    return Cell(kBirthTextError + text);
}

xlsx::Workbook age_summary_workbook(const Table& df) {
    xlsx::Workbook wb;
    add_summary_sheet(wb, df, "Свод сов_несов", kMaturityColumn,
                      [](const Cell& v) { return SortKey{0, 0.0, v.to_text()}; });
    add_summary_sheet(wb, df, "Свод по возрастам", kAgeColumn, numbers_first);
    add_summary_sheet(wb, df, "Свод по месяцам", kMonthNameColumn,
                      [](const Cell& v) { return listed_first(v, dates::month_names_ru()); });
    add_summary_sheet(wb, df, "Свод по годам", kYearColumn, numbers_first);
    add_summary_sheet(wb, df, "Свод по категориям Росстата", kRosstatColumn,
                      [](const Cell& v) { return listed_first(v, rosstat_groups()); });
    return wb;
}

std::optional<Table> proccessing_date(const Cell& raw_selected_date, const std::string& name_column, Table df,
                                      const std::filesystem::path& path_to_end_folder_date, int check_save_file,
                                      MessageSink& sink) {
    try {
        const DateTime reference = reference_date(raw_selected_date);
        if (!df.has(name_column) || !df.has(kNameColumn))
            throw NotColumn("no column '" + name_column + "' or '" + kNameColumn + "' in the table");

        const std::size_t birth_col = df.index(name_column);
        const std::size_t n = df.rows();
        Column checked(n), ages(n), maturities(n), month_numbers(n), month_names(n), years(n), groups(n);
        const Cell bad(kBadValue);
        for (std::size_t r = 0; r < n; ++r) {
            const Cell& value = df.at(r, birth_col);
            checked[r] = checked_birth_text(value);
            const std::optional<DateTime> birth = read_birth(value);
            if (!birth) {
                ages[r] = maturities[r] = month_numbers[r] = month_names[r] = years[r] = groups[r] = bad;
                continue;
            }
            const std::int64_t age = age_on(*birth, reference);
            ages[r] = Cell(static_cast<double>(age));
            maturities[r] = Cell(maturity(age));
            month_numbers[r] = Cell(birth->month);
            month_names[r] = Cell(dates::month_name_ru(birth->month));
            years[r] = Cell(birth->year);
            groups[r] = Cell(rosstat_group(age));
        }
        df.set_column(kAgeColumn, std::move(ages));
        df.set_column(kMaturityColumn, std::move(maturities));
        df.set_column(kMonthNumberColumn, std::move(month_numbers));
        df.set_column(kMonthNameColumn, std::move(month_names));
        df.set_column(kYearColumn, std::move(years));
        df.set_column(kRosstatColumn, std::move(groups));

        if (check_save_file == 1) {
            const xlsx::Workbook wb = age_summary_workbook(df);
            wb.save(path_to_end_folder_date / u8path("Свод по возрастам от " + file_time_text() + ".xlsx"));
        }
        df.col(birth_col) = std::move(checked);
        return df;
    } catch (const NotReferenceDate& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kMsgBadDate, kTitle);
    } catch (const NotColumn& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kMsgNoColumn, kTitle);
    } catch (const xlsx::SaveError& e) {
        // A folder that cannot be found (in practice a path too long for the
        // system) has a message of its own; other save failures are logged.
        std::error_code ec;
        if (!std::filesystem::is_directory(path_to_end_folder_date, ec)) {
            sink.error(kMsgLongPath, kTitle);
        } else {
            VELTARA_LOG_EXCEPTION(e);
            sink.error(kMsgOther, kTitle);
        }
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kMsgOther, kTitle);
    } catch (...) {
        error_log::log_unknown(error_log::module_of(__FILE__), __func__, __LINE__);
        sink.error(kMsgOther, kTitle);
    }
    return std::nullopt;
}

}  // namespace veltara::processing_date
