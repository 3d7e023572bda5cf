// The summary tables of the standard report: counting, list and status
// summaries cut by the report slices, the event status summaries, the
// "Сводка" workbook and the per-column summary. The custom report uses the
// same operations.
//
// Tables are the register (or an event list) as the run holds it at the step
// where the operation is called; nothing here changes the caller's table
// unless a function says so. Folders are created when first needed.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cell.h"
#include "reports/counting_variant.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_write.h"

namespace veltara::standart_report {

namespace fs = std::filesystem;
using support_functions::DfMap;
using support_functions::TableView;
using support_functions::ViewMap;

inline constexpr const char* kNoStatusMark = support_functions::kNoStatus;
inline constexpr const char* kCountingFolder = "Своды по колонкам Подсчетов";
inline constexpr const char* kListFolder = "Своды по колонкам Списков";
inline constexpr const char* kStatusFolder = "Своды по колонкам Статусов";

// A slice column and the postfix of its file names.
struct Slice {
    std::string column;
    std::string postfix_file;
};
// "Класс_буква", "Статус_Номер_класса", "Текущий_возраст", "Год_рождения", "Статус_Пол".
const std::vector<Slice>& register_slices();
// "Наименование_мероприятия" first, then the five register slices.
const std::vector<Slice>& event_slices();

// Register columns of a family, in register order.
std::vector<std::string> columns_containing(const Table& df, std::string_view part);

// The value as a number; 0 when it cannot be read as one.
double convert_number(const Cell& value);

// Saves sheets as one workbook `folder/{prefix}{current_time}.xlsx` below
// `split_from` sheets (252 unless given), or as numbered workbooks
// `folder/{numbered_prefix}{count}.xlsx` of 252 sheets each from then on;
// nothing when `sheets` is empty. Sheets go through write_df_big_dct_to_excel.
// Returns the files written.
std::vector<fs::path> save_sheets_split(const DfMap& sheets, const fs::path& folder, const std::string& prefix,
                                        const std::string& numbered_prefix, const std::string& current_time,
                                        std::size_t split_from = support_functions::kMaxSheets);
std::vector<fs::path> save_sheets_split(const ViewMap& sheets, const fs::path& folder, const std::string& prefix,
                                        const std::string& numbered_prefix, const std::string& current_time,
                                        std::size_t split_from = support_functions::kMaxSheets);

// ---- Counting summaries ----

// Turns every value of the "Подсчет_" columns into a number (0 where it is no
// number), in place; returns those columns in register order.
std::vector<std::string> convert_counting_columns(Table& df);

// One sheet per counting column: the slice column, "Среднее", "Сумма",
// "Медиана", "Минимум", "Максимум", "Количество", one row per slice value in
// slice order. Written to `path/Свод {postfix_file} от {current_time}.xlsx`.
void create_svod_counting(const Table& df, const std::string& name_column, const std::string& postfix_file,
                          const std::vector<std::string>& lst_counting_name_columns, const fs::path& path,
                          const std::string& current_time);

// ---- List summaries ----

// Items of a list cell: split at commas, pieces trimmed of white space (the
// Unicode spaces too), empty pieces dropped.
std::vector<std::string> list_items(const Cell& cell);

// The items of one list column over the whole register.
struct ListColumnItems {
    std::vector<std::string> items;  // distinct items in ascending order
    Table counts;                    // "Показатель", "Значение": each item with its number of occurrences
};
// By list column name.
using ListItems = std::map<std::string, ListColumnItems>;
ListItems collect_list_items(const Table& df, const std::vector<std::string>& list_columns);

// The list sheets: for every list column and each of its items, the register
// rows whose cell contains the item (as a substring), keyed "Гражд_Украина".
using ListSheetRows = std::vector<std::pair<std::string, std::vector<std::size_t>>>;
ListSheetRows list_sheet_rows(const Table& df, const std::vector<std::string>& list_columns, const ListItems& items);
// The list sheets as views of the register, or of a copy of it in the same
// row order: "Нет статуса" shows as the empty text.
ViewMap list_sheet_views(const ListSheetRows& rows, const std::shared_ptr<const Table>& df);

// Finished list summary tables: by slice column, then by list column.
using ListSummaries = std::map<std::string, DfMap>;

// One table per list column: the slice column (values as text), one column per
// item with its number of occurrences per slice value, and a row "Итого".
// Written to `path/Свод {postfix_file} {current_time}.xlsx` (split at 252
// sheets); the tables are stored under `dct_main_list_values[name_column]`.
void create_svod_list(const Table& df, const std::string& name_column, const std::string& postfix_file,
                      const std::vector<std::string>& lst_list_name_columns, const fs::path& path,
                      const std::string& current_time, const ListItems& dct_values_in_list_columns,
                      ListSummaries& dct_main_list_values);

// ---- Status summaries ----

// For every column of `lst_status` but the slice column: a cross table of slice
// values (rows, slice order, "Итого" last) by the column's values (character
// order, then "Итого"), counting rows. Sheet names are the column names
// without "Статус_". Written to `path/Свод {postfix_file} {current_time}.xlsx`.
void create_svod_status(const Table& df, const std::string& name_column, const std::string& postfix_file,
                        const std::vector<std::string>& lst_status, const fs::path& path,
                        const std::string& current_time);
// The same for an event list, each cell summing "Количество_участников".
void create_svod_status_for_event(const Table& df, const std::string& name_column, const std::string& postfix_file,
                                  const std::vector<std::string>& lst_status, const fs::path& path,
                                  const std::string& current_time);

// The cross tables of the status summaries for one slice, by sheet name
// (shared by the two operations above; `weights` is "" to count rows).
DfMap status_tables(const Table& df, const std::string& name_column, const std::vector<std::string>& lst_status,
                    const std::string& weights);

// ---- "Сводка" ----

// Per slice value (slice order) the line of forms of education
// ("Обучается в школе - a, Домашнее обучение - b, ..., Всего n"), as a table
// "Показатель", "Значение".
Table create_value_str_format(const Table& df, const std::string& name_column, const std::string& target_name_column,
                              CountingVariant checkbox_expelled);
// The same for the state of schooling ("Обучается - s, Адаптированная программа - p, ...").
Table create_value_str_format_status_educ(const Table& df, const std::string& name_column,
                                          const std::string& target_name_column, CountingVariant checkbox_expelled);
// Blocks of an event table: for every "Статус_" column, the values with the
// sum of "Количество_участников". "Наименование_мероприятия" counts as
// "Статус_Наименование_мероприятия".
Table create_svodka_df(const Table& df);

// Event tables of "Сводка"; an empty table gives no sheet.
struct SvodkaEvents {
    Table educ;    // educational summary rows
    Table other;   // the whole other-event list
    Table sport, creative, career, other_sphere;  // the sphere tables
};
// The sheets of "Сводка": "Основные данные" and the event sheets with rows.
DfMap build_svodka(const Table& df, int number_of_classes, CountingVariant checkbox_expelled, const ListItems& list_items,
                   const SvodkaEvents& events);
// The sheets written with write_df_to_excel, rows whose column A holds
// "Статус_", "Подсчет_" or "Список_" in orange with a black font.
xlsx::Workbook svodka_workbook(const DfMap& sheets);
// Writes "Сводка от {current_time}.xlsx" into `path_end_folder`.
fs::path write_svodka(const Table& df, int number_of_classes, CountingVariant checkbox_expelled, const ListItems& list_items,
                      const SvodkaEvents& events, const fs::path& path_end_folder, const std::string& current_time);

// ---- Per-column summary ----

// "Свод по каждой колонке таблицы от {current_time}.xlsx": one sheet per column
// with each distinct value and its count, largest first.
xlsx::Workbook column_summary_workbook(const Table& df);
fs::path write_column_summary(const Table& df, const fs::path& path_end_folder, const std::string& current_time);

// ---- The run's steps ----

// Counting summaries: converts the "Подсчет_" columns to numbers in place and,
// when there are any, writes the five slice workbooks into "Своды по колонкам
// Подсчетов". Returns the counting columns.
std::vector<std::string> write_counting_summaries(Table& df, const fs::path& path_end_folder,
                                                  const std::string& current_time);

// What the list step hands on.
struct ListOutputs {
    std::vector<std::string> columns;  // the "Список_" columns, register order
    ListItems items;                   // for "Сводка"
    ListSheetRows list_sheets;         // for the list data workbook, the social and contingent reports
    ListSummaries summaries;           // by slice, for the social report
};
// Turns every value of the "Список_" columns into text, in place; returns
// those columns in register order.
std::vector<std::string> convert_list_columns(Table& df);
// List summaries of a register whose list columns hold text: the items, the
// rows of every list sheet, and the five slice workbooks written into "Своды
// по колонкам Списков".
ListOutputs write_list_summaries(const Table& df, const fs::path& path_end_folder, const std::string& current_time);
// The list sheets as "Данные по сводам Списков {current_time}.xlsx" in "Своды
// по колонкам Списков" (split at 252 sheets; nothing without sheets).
void write_list_sheets(const ViewMap& list_sheets, const fs::path& path_end_folder, const std::string& current_time);
// The list sheets whose name starts with "Гражд" (the citizenship sheets).
ViewMap citizenship_sheets(const ViewMap& list_sheets);

// Status summaries: the five slice workbooks into "Своды по колонкам Статусов".
void write_status_summaries(const Table& df, const fs::path& path_end_folder, const std::string& current_time);

// Event status summaries of one event folder: the six slice workbooks
// "Свод {postfix_file} {current_time}.xlsx", tabulating `lst_status`.
void write_event_status_summaries(const Table& df, const std::vector<std::string>& lst_status,
                                  const fs::path& folder, const std::string& current_time);

}  // namespace veltara::standart_report
