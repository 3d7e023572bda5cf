// The event reports of the standard report: participant lists and event
// status summaries of "Образовательные мероприятия" and of "Прочие
// мероприятия" (all together as "Общее" and per sphere), and what they hand
// back to the run for the register workbook and "Сводка".
//
// A prepared event list is shared, never copied: the participant workbook,
// the register workbook's event sheets and the sphere reports are views of
// it. The custom report's twins reuse prepare_event_list and
// report_on_event_list; they differ only in what they make of the
// EventReport (the summary rows with the empty text instead of "Нет статуса",
// and the final list as a table of its own).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/messages.h"
#include "core/table.h"
#include "support/support_functions_names.h"
#include "support/support_functions_write.h"

namespace veltara::standart_report {

namespace fs = std::filesystem;
using support_functions::TableView;

struct Register;
struct Reference;
struct RunInput;
struct ErrorTable;

inline constexpr const char* kEducEventFolder = "Образовательные мероприятия";
inline constexpr const char* kOtherEventFolder = "Прочие мероприятия";

// A. Prepares an event list in place: "Файл" and "Класс_буква" first, empty
// cells and date columns as in the register, the СНИЛС forms (the empty text
// in group rows), the age columns (without the age summary workbook) and the
// name forms, "Количество_участников" as whole numbers (0 where the value is
// none, or below 0), the "Подсчет_" columns as numbers. False when the age
// step failed; it has shown its own message.
// `known`: name forms made for earlier tables of the run, and gaining this one's.
bool prepare_event_list(Table& df, const DateTime& raw_date, const fs::path& end_folder, MessageSink& sink,
                        support_functions::NameForms* known = nullptr);

// What the report on one prepared list leaves for the run.
struct EventReport {
    TableView list;      // the rows reported on, as written to "Список участников"
    Table summary_rows;  // "Статус_Номер_класса", "Статус_Класс_буква", "Наименование_мероприятия",
                         // "Статус_Текущий_возраст", "Статус_Год_рождения", "Статус_Пол",
                         // "Количество_участников", the event sheet's status columns;
                         // empty text cells hold "Нет статуса"

    // The list in its final form: "Класс_буква", "Текущий_возраст" and
    // "Год_рождения" under the names with "Статус_" before them, and
    // "Статус_Наименование_мероприятия" (a copy of "Наименование_мероприятия")
    // added; as written, that is with the empty text where the report counts
    // "Нет статуса".
    TableView final_list() const;
    // Its "Статус_" columns and "Количество_участников" in table order, empty
    // text cells holding "Нет статуса" (an event sheet of "Сводка").
    Table final_status_table() const;
};

// B. Reports on a prepared list into `folder` (created if absent): the list
// as the sheet "Список участников" of "Список участников {current_time}.xlsx",
// and the event status summaries of the six event slices over the status
// columns `lst_status`, each cell summing "Количество_участников".
EventReport report_on_event_list(const TableView& list, const fs::path& folder, const std::string& current_time,
                                 const std::vector<std::string>& lst_status);

// A and B for the educational events, into "Образовательные мероприятия".
// `lst_cols_educ_event`: the status columns of the reference sheet.
// Nothing when the age step failed (it has shown its message).
std::optional<EventReport> create_educ_event_report(Table df, const fs::path& end_folder, const DateTime& raw_date,
                                                    const std::string& current_time,
                                                    const std::vector<std::string>& lst_cols_educ_event,
                                                    MessageSink& sink, support_functions::NameForms* known = nullptr);

// B for one type of the other events, into "Прочие мероприятия/{type_report}";
// `df`: the rows of that type of the prepared list.
EventReport create_other_event_report(const TableView& df, const fs::path& end_folder, const std::string& current_time,
                                      const std::vector<std::string>& lst_cols_other_event,
                                      const std::string& type_report);

// The spheres of the other events: the value of "Статус_Сфера_мероприятия",
// the report type (sub-folder) and the sheet of the register workbook and of "Сводка".
struct Sphere {
    const char* value;
    const char* type_report;
    const char* sheet;
};
const std::vector<Sphere>& spheres();
// The rows of a list whose "Статус_Сфера_мероприятия" is exactly `value`
// (none when the list has no such column).
std::vector<std::size_t> sphere_rows(const Table& list, const std::string& value);

// What the event steps of the run leave for the register workbook and "Сводка".
struct EventOutputs {
    std::optional<EventReport> educ;
    std::shared_ptr<const Table> other;            // the prepared other-event list; null without other events
    std::optional<EventReport> other_all;          // the report on it as "Общее"
    std::vector<std::optional<EventReport>> spheres;  // per sphere in spheres() order; none without rows
};

// The run's educational and other events (the run rows for lists without
// rows, the reports of every type with rows). The event lists of `reg` are
// taken. False when the age step failed.
bool write_event_reports(Register& reg, const Reference& ref, const RunInput& in, const std::string& current_time,
                         ErrorTable& errors, EventOutputs& out, MessageSink& sink,
                         support_functions::NameForms* known = nullptr);

}  // namespace veltara::standart_report
