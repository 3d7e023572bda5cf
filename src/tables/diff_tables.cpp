/*
 * Compares two sheets that must have the same number of rows and the same columns in the same
 * order, and writes what differs to a new workbook in three views. find_diffrence drives the run:
 * it reads both sheets as text, has compare_tables collect the differing rows and columns once and
 * build the views from them, then saves. Numbers are read from the text only for the view that
 * computes differences and percentages. Known failures are thrown as Error and become message
 * boxes in find_diffrence, while a cancelled run is passed on to its caller.
 */
#include "tables/diff_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_failure.h"
#include "support/support_functions_write.h"

namespace veltara::diff_tables {

namespace {

// The steps of a run, for its progress lines.
constexpr const char* kSteps[] = {"Чтение первой таблицы", "Чтение второй таблицы", "Сравнение таблиц",
                                  "Запись результата"};

// Row labels of one level named "№ строки".
RowLabels row_number_labels(const Column& numbers) {
    // Serves the two views with one output row per differing row; the view by rows needs a second
    // level and builds its own labels.
    RowLabels l;
    l.level_names = {kRowNumber};
    l.levels = {numbers};
    return l;
}

// The next step of the run, unless the user asked it to stop.
void begin_step(std::size_t step, MessageSink& sink) {
    // Cancelling is tested first, so a step that will not run is not announced. The step indexes
    // kSteps and must be 0 to 3.
    sink.check_cancel();
    sink.progress(kSteps[step]);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotFoundSheet: return "В файлах нет листа с таким названием!\nПроверьте написание названия листа";
        case Failure::BadWorkbook:
            return "Не удалось обработать файлы . Возможно какой то из файлов используемых для сравнения поврежден";
        case Failure::NotSameSize: return "Не совпадают размеры таблиц";
        case Failure::NotSameColumns: return "Названия колонок в сравниваемых таблицах отличаются";
        case Failure::NotFoundEndFolder: return support_functions::kPathProblemMessage;
        case Failure::TooLargeTable: return xlsx::kTableTooLargeMessage;
    }
    return {};
}

Table read_sheet(const std::string& file, const std::string& sheet) {
    try {
        xlsx::Reader reader(u8path(file));
        if (!reader.has_sheet(sheet)) throw Error(Failure::NotFoundSheet, "no sheet '" + sheet + "' in " + file);
        // Text mode decides what counts as equal later: values are compared as they are spelled,
        // not as numbers.
        return reader.read_table(sheet, xlsx::CellMode::Text);
    } catch (const xlsx::XlsxError& e) {
        if (e.kind() == xlsx::XlsxError::Kind::TableTooLarge) throw Error(Failure::TooLargeTable, e.what());
        throw Error(Failure::BadWorkbook, e.what());
    }
}

// A value that reads as a decimal number (no default of 0 for other text).
std::optional<double> read_decimal(const Cell& value) {
    const std::string* text = value.text_if();
    if (!text) return std::nullopt;
    return support_functions::parse_decimal(*text);
}

double round4(double x) {
    // A ratio can overflow to infinity when the first value is tiny; such values skip the trip
    // through text.
    if (!std::isfinite(x)) return x;
    // printf rounds the exact binary value, ties to even, as Python's round does.
    char buf[512];
    // The largest double takes 309 digits, a point and 4 decimals, with a sign 315 characters, so
    // buf holds any finite value. Both calls follow the same locale, so the decimal point reads
    // back. 0.03125 is an exact tie and gives 0.0312.
    std::snprintf(buf, sizeof buf, "%.4f", x);
    return std::strtod(buf, nullptr);
}

std::string size_message(std::size_t r1, std::size_t c1, std::size_t r2, std::size_t c2) {
    return std::string(message(Failure::NotSameSize)) + ", В первой таблице " + std::to_string(r1) + "-стр. и " + std::to_string(c1) +
           "-кол.\nВо второй таблице " + std::to_string(r2) + "-стр. и " + std::to_string(c2) + "-кол.";
}

std::string column_message(const Table& first, const Table& second) {
    // Names absent from the second table are reported first; positions are looked at only when
    // there are none.
    std::vector<std::string> missing;
    for (const auto& n : first.names())
        if (!second.has(n)) missing.push_back(n);
    std::string diff_columns;
    if (!missing.empty()) {
        diff_columns = text::name_set_text(missing);
    } else {
        // Same names in another order: name the columns that stand elsewhere
        // in the second table.
        std::vector<std::string> moved;
        // A, B, C against A, C, B names B and C. The test on second.cols() keeps the index in
        // range when the second table is narrower.
        for (std::size_t c = 0; c < first.cols(); ++c)
            if (c >= second.cols() || second.name(c) != first.name(c)) moved.push_back(first.name(c));
        diff_columns = text::name_set_text(moved) + " на своих местах (порядок колонок отличается)";
    }
    return std::string(message(Failure::NotSameColumns)) + "\nКолонок:" + diff_columns +
           "  нет во второй таблице !!!\nСделайте названия колонок одинаковыми.";
}

Difference compare_tables(const Table& first, const Table& second) {
    // Both checks must come first: the code after them reads the two tables with the same r and c
    // and takes column names from the first alone.
    if (first.rows() != second.rows() || first.cols() != second.cols())
        throw Error(Failure::NotSameSize, {}, size_message(first.rows(), first.cols(), second.rows(), second.cols()));
    if (first.names() != second.names()) throw Error(Failure::NotSameColumns, {}, column_message(first, second));

    const std::size_t rows = first.rows();
    const std::size_t cols = first.cols();

    // Which cells differ; a missing cell equals only a missing cell.
    std::vector<std::size_t> diff_rows;
    std::vector<bool> col_differs(cols, false);
    for (std::size_t r = 0; r < rows; ++r) {
        bool row_differs = false;
        for (std::size_t c = 0; c < cols; ++c) {
            // "10" and "10.0" are different texts, so that cell counts as differing although its
            // numeric difference is 0.
            if (!(first.at(r, c) == second.at(r, c))) {
                row_differs = true;
                col_differs[c] = true;
            }
        }
        if (row_differs) diff_rows.push_back(r);
    }
    // Together with diff_rows this bounds all three views. Equal tables leave both lists empty,
    // and the views then have neither rows nor columns.
    std::vector<std::size_t> diff_cols;
    for (std::size_t c = 0; c < cols; ++c)
        if (col_differs[c]) diff_cols.push_back(c);

    // The pair of values shown for one cell: both empty where the tables agree.
    auto pair_at = [&](std::size_t r, std::size_t c) -> std::pair<Cell, Cell> {
        // Kept rows and columns can still cross at equal cells: if row 0 differs only in A and row
        // 1 only in B, then B in row 0 and A in row 1 are shown blank.
        const Cell& a = first.at(r, c);
        const Cell& b = second.at(r, c);
        if (a == b) return {Cell(), Cell()};
        return {a, b};
    };

    Difference d;

    // "По колонкам": two sub-columns per differing column.
    {
        std::vector<std::string> names, groups;
        // Both lists grow in step, because each sub-column needs its own group entry.
        for (std::size_t c : diff_cols) {
            names.insert(names.end(), {kFirstTable, kSecondTable});
            groups.insert(groups.end(), {first.name(c), first.name(c)});
        }
        Table t(names);
        t.column_groups = groups;
        Column numbers;
        for (std::size_t r : diff_rows) {
            std::vector<Cell> row;
            row.reserve(names.size());
            for (std::size_t c : diff_cols) {
                auto [a, b] = pair_at(r, c);
                row.push_back(std::move(a));
                row.push_back(std::move(b));
            }
            t.add_row(std::move(row));
            // r is 0-based and leaves out the header in sheet row 1, so r = 0 is sheet row 2.
            numbers.emplace_back(static_cast<long long>(r + 2));
        }
        t.labels = row_number_labels(numbers);
        d.by_columns = std::move(t);
    }

    // "По строкам": two rows per differing row, the first table's then the second's.
    {
        std::vector<std::string> names;
        for (std::size_t c : diff_cols) names.push_back(first.name(c));
        Table t(names);
        Column numbers, which;
        for (std::size_t r : diff_rows) {
            std::vector<Cell> row_a, row_b;
            for (std::size_t c : diff_cols) {
                auto [a, b] = pair_at(r, c);
                row_a.push_back(std::move(a));
                row_b.push_back(std::move(b));
            }
            t.add_row(std::move(row_a));
            t.add_row(std::move(row_b));
            // Both rows of a pair carry the same number; the second label level tells them apart.
            numbers.emplace_back(static_cast<long long>(r + 2));
            numbers.emplace_back(static_cast<long long>(r + 2));
            which.emplace_back(kFirstTable);
            which.emplace_back(kSecondTable);
        }
        t.labels.level_names = {kRowNumber, kTableLabel};
        t.labels.levels = {numbers, which};
        d.by_rows = std::move(t);
    }

    // "Значение разницы": the pair and three computed values per differing column.
    {
        std::vector<std::string> names, groups;
        for (std::size_t c : diff_cols) {
            // This order must match the order in which the five cells are pushed below.
            names.insert(names.end(), {kFirstTable, kSecondTable, kDifference, kShareOfFirst, kChangePercent});
            groups.insert(groups.end(), 5, first.name(c));
        }
        Table t(names);
        t.column_groups = groups;
        Column numbers;
        for (std::size_t r : diff_rows) {
            std::vector<Cell> row;
            row.reserve(names.size());
            for (std::size_t c : diff_cols) {
                auto [a, b] = pair_at(r, c);
                Cell difference, share, change;
                // Read before a and b are moved into the row. Where the tables agree both are
                // empty, so nothing is computed; the same holds when either value is not a number.
                auto x = read_decimal(a);
                auto y = read_decimal(b);
                if (x && y) {
                    // 80 against 100 gives 20, 125 and 25. The difference has no sign and is not
                    // rounded; the direction shows in the change.
                    difference = Cell(std::fabs(*x - *y));
                    // Both percentages divide by the first value, so they stay empty when it is 0.
                    if (*x != 0) {
                        // Rounding the ratio to 4 places gives percentages to 2: 3 against 1 gives
                        // 33.33 and -66.67.
                        share = Cell(round4(*y / *x) * 100);
                        change = Cell(round4((*y - *x) / *x) * 100);
                    }
                }
                row.push_back(std::move(a));
                row.push_back(std::move(b));
                row.push_back(std::move(difference));
                row.push_back(std::move(share));
                row.push_back(std::move(change));
            }
            t.add_row(std::move(row));
            numbers.emplace_back(static_cast<long long>(r + 2));
        }
        t.labels = row_number_labels(numbers);
        d.values = std::move(t);
    }
    return d;
}

void find_diffrence(const std::string& first_sheet, const std::string& second_sheet, const std::string& first_df,
                    const std::string& second_df, const std::string& path_to_end_folder_diffrence,
                    MessageSink& sink) {
    try {
        sink.progress_total(std::size(kSteps));
        begin_step(0, sink);
        Table first = read_sheet(first_df, first_sheet);
        begin_step(1, sink);
        Table second = read_sheet(second_df, second_sheet);
        begin_step(2, sink);
        Difference d = compare_tables(first, second);

        // The folder is checked before the workbook is built, so no work is
        // done for a result that has nowhere to go.
        const fs::path folder = u8path(path_to_end_folder_diffrence);
        std::error_code ec;
        // With an error code the call returns false instead of throwing, so a path that cannot be
        // examined also ends as NotFoundEndFolder.
        if (path_to_end_folder_diffrence.empty() || !fs::is_directory(folder, ec))
            throw Error(Failure::NotFoundEndFolder, "no result folder " + path_to_end_folder_diffrence);

        begin_step(3, sink);
        const std::string current_time = file_time_text();
        support_functions::DfMap map;
        // The tables are moved out, so d must not be read after this.
        map.emplace_back(kSheetByColumns, std::move(d.by_columns));
        map.emplace_back(kSheetByRows, std::move(d.by_rows));
        map.emplace_back(kSheetValues, std::move(d.values));
        // The starting sheet "Sheet" stays in this workbook.
        const xlsx::Workbook wb = support_functions::write_df_to_excel(map, true);
        wb.save(folder / u8path("Разница между 2 таблицами " + current_time + ".xlsx"), sink);
        sink.info(kSuccessMessage);
    } catch (const Error& e) {
        // The other kinds are shown to the user but not logged.
        if (e.kind() == Failure::TooLargeTable) VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text());
    } catch (const RunCancelled&) {
        // Must stand before the general handlers, which would show a cancelled run as an error.
        throw;
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kOtherMessage);
    } catch (...) {
        // Takes whatever is not a std::exception, so of all that the try block throws only a
        // cancel reaches the caller.
        error_log::log_unknown(error_log::module_of(__FILE__), __func__, __LINE__);
        sink.error(kOtherMessage);
    }
}

}  // namespace veltara::diff_tables
