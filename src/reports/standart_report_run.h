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

// The order of the error table's last two columns.
enum class ErrorColumns {
    DescriptionThenValue,  // "Описание ошибки", "Значение ошибки" (the standard report)
    ValueThenDescription,  // "Значение ошибки", "Описание ошибки"
};

// Problems of single files, one row each: "Название файла", "Название листа",
// then the description and the value in the order asked.
struct ErrorTable {
    explicit ErrorTable(ErrorColumns order = ErrorColumns::DescriptionThenValue);
    void add(const Cell& file, const Cell& sheet, const std::string& description, const Cell& value);
    ErrorColumns order() const { return order_; }
    Table table;

private:
    ErrorColumns order_;
};

// What a report's checks require and the texts of the scan's rows in which
// the reports differ; the other rows read alike in every report.
struct CheckRules {
    std::vector<std::string> soc, educ, other;  // required columns of the three sheets
    std::string cannot_open;                    // a class workbook that cannot be opened
    std::string soc_unreadable;                 // its "Соцпаспорт" cannot be read
    // The row of the required sheets a class workbook lacks (in sheet order).
    std::string (*missing_sheets)(const std::vector<std::string>& names) = nullptr;
    bool soc_unnamed = true;  // unnamed columns on "Соцпаспорт" stop the file
    ErrorColumns error_columns = ErrorColumns::DescriptionThenValue;
};
const CheckRules& standart_check_rules();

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
};

// A class workbook on its way from the thread that read it to the register:
// the rows its checks and its preparation wrote, in their order, and its
// sheets as they passed and were prepared.
struct ClassWork {
    explicit ClassWork(std::string file_name, ErrorColumns order) : file(std::move(file_name)), errors(order) {}
    std::string file;                  // name without ".xlsx"
    ErrorTable errors;
    bool passed = false;               // "Соцпаспорт" passed its checks: the class joins the register
    Table pupils;
    ClassValues values;                // of the remaining pupils; missing cells when none remained
    bool counted = false;              // some pupil remained
    std::optional<Table> educ, other;  // nullopt: stopped by a check; empty: no data rows
};

using text::name_set_text;
using text::quoted_name;
std::string name_list_text(const std::vector<Cell>& names);
std::string not_found_text(const std::vector<Cell>& names);
const char* empty_file_text();

// The table without the rows in which every cell is missing.
using table_ops::drop_empty_rows;

Reference check_reference(const std::string& etalon_file, const CheckRules& rules = standart_check_rules());
// Checks a sheet's header: first for the report's `required` columns, then
// against the reference's exact list. `check_unnamed`: unnamed columns stop
// the work on the sheet.
bool check_sheet_header(const std::vector<std::string>& header, const std::vector<std::string>& required,
                        const std::vector<std::string>& reference, const std::string& file, const std::string& sheet,
                        bool is_soc, ErrorTable& errors, bool check_unnamed = true);
// Walks the data folder. Every class workbook is read and checked on a
// reading thread; when its "Соцпаспорт" passes, its pupils are prepared
// there (prepare_class_pupils), then each event sheet in turn is checked and
// joined with them (join_class_events), so that a class's rows come sheet by
// sheet. Here, in the files' order, the rows of each file join `errors`, and
// `add` gets every class whose "Соцпаспорт" passed.
void scan_data_folder(const std::string& data_folder, const Reference& ref, ErrorTable& errors, MessageSink& sink,
                      CountingVariant checkbox_expelled, const std::function<void(ClassWork&&)>& add,
                      const CheckRules& rules = standart_check_rules());

// The pupils of a class prepared for the register (white-space names,
// dropped rows, "Файл", class number and letter, "Класс_буква", the counting
// filter, "Пустой файл"), with the class values.
void prepare_class_pupils(ClassWork& work, CountingVariant checkbox_expelled);
// The rows of one event sheet (`&ClassWork::educ` or `&ClassWork::other`)
// joined with its pupils; group rows follow.
void join_class_events(ClassWork& work, std::optional<Table> ClassWork::*events);
// Both event sheets joined, in their order.
void join_class_events(ClassWork& work);
// The prepared class added to the register.
void add_to_register(ClassWork&& work, Register& reg);
// The three steps for a whole class workbook, its rows joining `errors`.
void add_class_to_register(ClassWorkbook&& cw, CountingVariant checkbox_expelled, Register& reg, ErrorTable& errors);

void write_no_pupils_errors(const ErrorTable& errors, const std::string& path_end_folder,
                            const std::string& current_time, MessageSink& sink);
void write_error_workbook(const ErrorTable& errors, const std::string& path_end_folder,
                          const std::string& current_time);
void show_closing_messages(const ErrorTable& errors, MessageSink& sink);
// Runs a report inside the boxes of the failures that end it: the report's
// own (their text), an unreadable ЕГИССО parameters workbook, a folder or
// path that cannot be reached, an output that cannot be saved. A report with
// failures of its own catches them in `run`.
void show_run_failures(const std::string& path_end_folder, MessageSink& sink, const std::function<void()>& run);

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
// The sheets of the register workbook in which the reports differ.
struct RegisterSheets {
    const char* register_sheet = "Общий список";
    const char* other_sheet = "Все остальные мероприятия";
    bool other_final = false;  // the whole other-event list in its final form, else as prepared
};
// "Общий файл от {current_time}.xlsx": the register, then the event sheets
// (the educational list in its final form, the whole other-event list, the
// spheres in their final form), "Нет статуса" written as the empty text
// everywhere (the register may already be marked).
void write_register_workbook(const std::shared_ptr<const Table>& reg, const EventOutputs& events,
                             const std::string& path_end_folder, const std::string& current_time,
                             const RegisterSheets& sheets = {});
// The event tables of "Сводка": the educational summary rows, the status
// columns of the whole other-event list and of each sphere in its final form;
// with `blank_marker` every "Нет статуса" in them is the empty text.
SvodkaEvents svodka_events(EventOutputs& events, bool blank_marker = false);
// Every empty text cell becomes "Нет статуса" (cells without a value stay so).
void mark_empty_cells(Table& reg);
// The other way: every "Нет статуса" becomes the empty text.
void blank_marker_cells(Table& t);

// Positions [from, to) of the rows one class workbook added to a table.
struct RowRange {
    std::size_t from = 0, to = 0;
    bool empty() const { return from == to; }
};
// What one class workbook added to the register and the event lists.
struct ClassRows {
    std::string file;
    Cell class_label;  // missing when no pupil of the class remained
    RowRange pupils, educ, other;
};

// Where a report's own step runs, and what it may write into.
struct StepContext {
    const RunInput& in;
    const fs::path& out;
    const std::string& current_time;
    MessageSink& sink;
};

// What sets one report apart in the run the reports share: the rules of its
// checks, the sheets of its register workbook, the failure of a run without
// pupils, and its own steps at fixed points of the sequence. Every step does
// nothing unless a report says otherwise.
class RunPolicy {
public:
    virtual ~RunPolicy() = default;
    virtual const CheckRules& rules() const = 0;
    virtual RegisterSheets register_sheets() const { return {}; }
    // "Нет статуса" shown as the empty text in the event sheets of "Сводка".
    virtual bool blank_event_marker() const { return false; }
    // Ends a run in which no pupil row was collected.
    [[noreturn]] virtual void no_pupils() const = 0;

    // After the reference checks, before the scan.
    virtual void reference_checked(const Reference&) {}
    // After each class workbook's pupils and events were added.
    virtual void class_added(const Register&, const ClassRows&) {}
    // After the counting summaries and after the ЕГИССО step: the register
    // as prepared (empty cells the empty text) and the event reports.
    virtual void after_counting_summaries(const Table&, const EventOutputs&, const StepContext&) {}
    virtual void after_egisso(const Table&, const EventOutputs&, const StepContext&) {}
    // After the personal-data check, on the register with "Нет статуса"
    // marked and the outputs of the list step; `stage_done` after each report.
    virtual void reports_on_marked_register(const std::shared_ptr<const Table>&, const ListOutputs&, const ViewMap&,
                                            const StepContext&, const std::function<void(const char*)>&) {}
};

// The standard report's policy: its own checks and the social and contingent reports.
class StandartRun : public RunPolicy {
public:
    const CheckRules& rules() const override { return standart_check_rules(); }
    [[noreturn]] void no_pupils() const override;
    void reports_on_marked_register(const std::shared_ptr<const Table>& df, const ListOutputs& lists,
                                    const ViewMap& list_sheets, const StepContext& step,
                                    const std::function<void(const char*)>& stage_done) override;
};

// The run of a report, as `policy` shapes it; failure kinds propagate to the
// report's entry. The workbooks are saved within the run: each is reported
// when finished, and a cancel request stops the run between stages and
// between workbooks.
void run_report(const RunInput& in, RunPolicy& policy, MessageSink& sink);
// The standard report's run.
void run_standart_report(const RunInput& in, MessageSink& sink);

}  // namespace veltara::standart_report
