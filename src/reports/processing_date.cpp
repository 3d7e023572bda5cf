/*
 * Adds age, maturity, birth month and year, and age group to a pupil table, and can save counts of
 * these values as a workbook. The run first settles the reference date and checks the columns,
 * then computes every row, appends the results, saves the optional summary, and only then
 * overwrites the birth-date column with its checked text. The summary reads the appended columns
 * back from the table, so it has to come after them. Failures end as a message through the sink
 * and an empty result; a cancelled run instead passes on to the caller.
 */
#include "reports/processing_date.h"

#include <functional>
#include <system_error>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/dates/dates.h"
#include "support/support_functions_failure.h"

namespace veltara::processing_date {

namespace {

constexpr const char* kNameColumn = "ФИО";
constexpr const char* kBirthTextError =
    "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ, например 21.10.2024. В ячейке указано - ";

constexpr const char* kMsgOther = support_functions::kUnexpectedMessage;

// A date cell is taken as it is and a text is parsed. Text that does not parse falls through to
// the same throw as a cell of another kind, such as an empty one.
DateTime reference_date(const Cell& raw) {
    if (raw.is_date()) return raw.date();
    if (raw.is_text())
        if (auto d = dates::parse_date_general(raw.text())) return *d;
    throw Error(Failure::NotReferenceDate, "reference date is no date: '" + raw.to_text() + "'");
}

namespace sf = support_functions;

// A summary sheet of the rows in which "ФИО" holds a value.
void add_summary_sheet(xlsx::Workbook& wb, const Table& df, const std::string& sheet, const std::string& column,
                       const std::function<sf::SummaryRank(const Cell&)>& rank) {
    const Column& names = df.col(kNameColumn);
    // Rows without a name are left out of the counts here, although their computed columns are
    // filled like those of other rows.
    const auto rows = sf::summarize_values(df.col(column), [&](std::size_t r) { return !names[r].missing(); }, rank);
    sf::write_count_sheet(wb.add_sheet(sheet), column, rows);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotReferenceDate:
            return "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты "
                   "01.09.2022";
        case Failure::NotColumn: return "В таблице нет такой колонки!\nПроверьте написание названия колонки";
    }
    return {};
}

std::string_view rosstat_group(std::int64_t age) { return sf::age_group(sf::rosstat_grouping(), age); }

// Only text can pass: a cell holding a real date gets the error prefix followed by its text form.
// The missing case is tested first so that the message reads "Пустая ячейка" after the prefix.
Cell checked_birth_text(const Cell& value) {
    if (value.missing()) return Cell(std::string(kBirthTextError) + "Пустая ячейка");
    std::string text = value.to_text();
    if (value.is_text() && dates::is_ddmmyyyy_form(text)) return Cell(std::move(text));
    return Cell(kBirthTextError + text);
}

xlsx::Workbook age_summary_workbook(const Table& df) {
    // The labels are kept in the order of the grouping, which the last sheet's ranking takes as
    // its list.
    std::vector<std::string_view> rosstat;
    for (const auto& g : sf::rosstat_grouping()) rosstat.push_back(g.label);
    xlsx::Workbook wb;
    add_summary_sheet(wb, df, "Свод сов_несов", kMaturityColumn, sf::rank_text);
    add_summary_sheet(wb, df, "Свод по возрастам", kAgeColumn, sf::rank_numbers_first);
    add_summary_sheet(wb, df, "Свод по месяцам", kMonthNameColumn,
                      [](const Cell& v) { return sf::rank_listed_first(v, dates::month_names_ru()); });
    add_summary_sheet(wb, df, "Свод по годам", kYearColumn, sf::rank_numbers_first);
    add_summary_sheet(wb, df, "Свод по категориям Росстата", kRosstatColumn,
                      [&](const Cell& v) { return sf::rank_listed_first(v, rosstat); });
    return wb;
}

std::optional<Table> proccessing_date(const Cell& raw_selected_date, const std::string& name_column, Table df,
                                      const std::filesystem::path& path_to_end_folder_date, bool check_save_file,
                                      MessageSink& sink) {
    try {
        const DateTime reference = reference_date(raw_selected_date);
        // "ФИО" is required even when no summary is asked for. Both names are checked before the
        // table is changed.
        if (!df.has(name_column) || !df.has(kNameColumn))
            throw Error(Failure::NotColumn, "no column '" + name_column + "' or '" + kNameColumn + "' in the table");

        const std::size_t birth_col = df.index(name_column);
        const std::size_t n = df.rows();
        // Results gather in separate columns, so the loop reads the original birth dates
        // throughout.
        Column checked(n), groups(n);
        sf::BirthColumns birth(n);
        const Cell bad(kBadValue);
        for (std::size_t r = 0; r < n; ++r) {
            const Cell& value = df.at(r, birth_col);
            checked[r] = checked_birth_text(value);
            sf::BirthValues v = sf::birth_values(sf::read_birth_date(value), reference);
            // Without an age there is no group to look up, so the cell gets the bad-value text.
            groups[r] = v.age ? Cell(rosstat_group(*v.age)) : bad;
            birth.set(r, std::move(v));
        }
        birth.append_to(df, {kAgeColumn, kMaturityColumn, kMonthNumberColumn, kMonthNameColumn, kYearColumn});
        df.set_column(kRosstatColumn, std::move(groups));

        if (check_save_file) {
            const xlsx::Workbook wb = age_summary_workbook(df);
            wb.save(path_to_end_folder_date / u8path("Свод по возрастам от " + file_time_text() + ".xlsx"), sink);
        }
        // Comes last, so a failed save leaves through the handlers before this step and no table
        // is returned.
        df.col(birth_col) = std::move(checked);
        return df;
    } catch (const Error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text(), kTitle);
    } catch (const RunCancelled&) {
        // Must stay ahead of the general handlers below, or a cancelled run would be reported as
        // an unexpected error.
        throw;
    } catch (const xlsx::SaveError& e) {
        // A folder that cannot be found (in practice a path too long for the
        // system) has a message of its own; other save failures are logged.
        std::error_code ec;
        // The overload with an error code does not throw on a file system error; it gives false,
        // which leads to the path message.
        if (!std::filesystem::is_directory(path_to_end_folder_date, ec)) {
            sink.error(support_functions::kPathProblemMessage, kTitle);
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
    // Reached after each handler that showed a message instead of rethrowing.
    return std::nullopt;
}

}  // namespace veltara::processing_date
