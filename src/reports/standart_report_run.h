// The stages of the standard report's run, shared by the report's own files
// and by the tests: reference checks, the scan of the class workbooks, the
// register assembly and the writing of the error workbook.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/messages.h"
#include "core/table.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "reports/standart_report.h"
#include "reports/standart_report_events.h"
#include "reports/standart_report_svod.h"

namespace veltara::standart_report {

// The reference workbook's headers and what is derived from them.
struct Reference {
    std::vector<std::string> soc, educ, other;            // column lists in the reference's order
    std::vector<std::string> educ_status, other_status;   // their "Статус_" columns
};

// Problems of single files, one row each: "Название файла", "Название листа",
// "Описание ошибки", "Значение ошибки".
struct ErrorTable {
    ErrorTable();
    void add(const Cell& file, const Cell& sheet, const std::string& description, const Cell& value);
    Table table;
};

// The sheets of one class workbook that passed their checks, as read.
struct ClassWorkbook {
    std::string file;              // name without ".xlsx"
    Table soc;
    std::optional<Table> educ;     // nullopt: stopped by a check; empty: no data rows
    std::optional<Table> other;
};

struct RunInput {
    std::string etalon_file, data_folder, path_egisso_params, path_end_folder;
    CountingVariant checkbox_expelled = CountingVariant::NoFamilyNoExpelled;
    DateTime raw_date;
};

// Values that stand for a class as a whole in its group rows.
struct ClassValues {
    Cell class_label, class_letter, class_number, birth_date, sex;
};

// The register and event lists built from the class workbooks.
struct Register {
    Table pupils;
    Table educ_events;
    Table other_events;
    int number_of_classes = 0;

    // The class being added: its remaining pupils and class values, kept
    // between its pupils and its events.
    struct CurrentClass {
        std::string file;
        Table pupils;
        ClassValues values;
    } current;
};

using text::name_set_text;
using text::quoted_name;
std::string name_list_text(const std::vector<Cell>& names);
std::string not_found_text(const std::vector<Cell>& names);
const char* empty_file_text();

// The table without the rows in which every cell is missing.
using table_ops::drop_empty_rows;

Reference check_reference(const std::string& etalon_file);
bool check_sheet_header(const std::vector<std::string>& header, const std::vector<std::string>& reference,
                        const std::string& file, const std::string& sheet, bool is_soc, ErrorTable& errors);
// Walks the data folder. For every class workbook whose "Соцпаспорт" passes,
// `on_pupils` gets that sheet; then its event sheets are checked and `on_events`
// gets them (nullopt where a check stopped the work on the sheet).
void scan_data_folder(const std::string& data_folder, const Reference& ref, ErrorTable& errors, MessageSink& sink,
                      const std::function<void(const std::string& file, Table&& soc)>& on_pupils,
                      const std::function<void(std::optional<Table>&& educ, std::optional<Table>&& other)>& on_events);

// Adds the pupils of one class workbook to the register (white-space names,
// dropped rows, "Файл", class number and letter, "Класс_буква", the counting
// filter, "Пустой файл") and keeps the class as the current one.
void add_pupils_to_register(const std::string& file, Table soc, CountingVariant checkbox_expelled, Register& reg,
                            ErrorTable& errors);
// Joins the current class's event rows with its pupils; group rows follow.
void add_events_to_register(std::optional<Table> educ, std::optional<Table> other, Register& reg, ErrorTable& errors);
// Both steps for a whole class workbook.
void add_class_to_register(ClassWorkbook&& cw, CountingVariant checkbox_expelled, Register& reg, ErrorTable& errors);

void write_no_pupils_errors(const ErrorTable& errors, const std::string& path_end_folder,
                            const std::string& current_time, MessageSink& sink);
void write_error_workbook(const ErrorTable& errors, const std::string& path_end_folder,
                          const std::string& current_time);
void show_closing_messages(const ErrorTable& errors, MessageSink& sink);

// Name of a date column: holds "дата" in any letter case.
bool is_date_column(const std::string& name);
// What the register and the event lists share in their preparation: "Файл"
// and "Класс_буква" first, every empty cell the empty text (nothing in date
// columns), date columns read into "ДД.ММ.ГГГГ" or the converter's error
// text, the two СНИЛС forms (the empty text in group rows), the age columns
// (with the age summary workbook when `age_summary`) and the name forms. False
// when the age step failed and showed its own message.
// `known`: name forms made for earlier tables of the run, and gaining this one's.
bool prepare_pupil_table(Table& t, const DateTime& raw_date, const fs::path& folder, bool age_summary,
                         MessageSink& sink, support_functions::NameForms* known = nullptr);
// Register preparation: prepare_pupil_table with the age summary workbook.
bool prepare_register(Table& reg, const RunInput& in, MessageSink& sink,
                      support_functions::NameForms* known = nullptr);
// "Общий файл от {current_time}.xlsx": the register as "Общий список", then
// the event sheets (the educational list in its final form, the other-event
// list as prepared, the spheres in their final form), "Нет статуса" written
// as the empty text everywhere (the register may already be marked).
void write_register_workbook(const std::shared_ptr<const Table>& reg, const EventOutputs& events,
                             const std::string& path_end_folder, const std::string& current_time);
// The event tables of "Сводка": the educational summary rows, the status
// columns of the whole other-event list and of each sphere in its final form.
SvodkaEvents svodka_events(EventOutputs& events);
// Every empty text cell becomes "Нет статуса" (cells without a value stay so).
void mark_empty_cells(Table& reg);

// The whole run; failure kinds propagate to create_standart_report. The
// workbooks are saved within the run (Workbook::save with the sink): each is
// reported when finished, and a cancel request stops the run between stages
// and between workbooks.
void run_standart_report(const RunInput& in, MessageSink& sink);

}  // namespace veltara::standart_report
