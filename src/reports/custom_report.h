// The custom report: the standard report's run on the same class workbooks,
// with a smaller set of required columns, and in place of the social and
// contingent reports the counts of what a parameter workbook names.
//
// The parameter workbook's first sheet lists triples of sheet, column and
// value ("Соцпаспорт", "Статус_Пол", "М"); only its first three columns are
// read, every cell as text, and a row with an empty cell among them is left
// out. Every triple is counted per class workbook during the scan (pupil
// rows, or joined and group event rows, as read), per slice of the prepared
// register and event lists (pupils, or the participants of event rows), and
// its rows are listed.
//
// The run is the standard report's (standart_report::run_report) under the
// policy CustomRun: the event reports are the same, and this report reads
// their prepared lists (the summary rows with the empty text where the
// standard's hold "Нет статуса", ages under their plain names) and their lists
// in final form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"
#include "reports/counting_variant.h"
#include "reports/standart_report_run.h"

namespace veltara::custom_report {

using standart_report::CountingVariant;
using support_functions::DfMap;
using support_functions::TableView;
using support_functions::ViewMap;

enum class Failure {
    BadCountCustomCol,  // the parameter workbook has fewer than three columns
    NotCustomSheet,     // its first column names a sheet other than the three
    NotCustomColumn,    // a parameter names a column its reference sheet lacks
    EmptyCustomParams,  // no row has all three cells filled
    BadParamsFile,      // the parameter workbook cannot be read
    NotGoodSheet,       // no class workbook gave a pupil
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Columns every class workbook must have for this report.
const std::vector<std::string>& required_soc_columns();
const std::vector<std::string>& required_event_columns();  // both event sheets
const standart_report::CheckRules& custom_check_rules();

// One parameter: a sheet, a column of it and the value counted.
struct Parameter {
    std::string sheet, column, value;
    // "{column}_&_{value}": the name of its result column.
    std::string key() const;
};

struct SheetParameters {
    std::string sheet;
    std::vector<Parameter> params;  // distinct column and value, in row order
};

struct Parameters {
    std::vector<Parameter> rows;           // the usable rows, in order
    std::vector<SheetParameters> by_sheet;  // sheets in order of first occurrence
    // The result columns: every distinct key, sheet by sheet.
    std::vector<std::string> keys() const;
};

// Reads the parameter workbook: BadParamsFile when it cannot be read,
// BadCountCustomCol below three columns, EmptyCustomParams without a usable row.
Parameters prepare_file_params(const std::string& params_file);
// NotCustomSheet for a sheet other than the three, NotCustomColumn (naming
// them) for columns the reference sheet of their parameter lacks.
void check_params(const Parameters& params, const standart_report::Reference& ref);

// The column of an event list that holds a column of the event sheet: the
// sheet's "Примечание" is "Примечание_Образ_М", a name the pupil's sheet
// shares carries "_x".
std::string event_list_column(const std::vector<std::string>& list_names, const std::string& column);

// Per-class counts: "Файл", "Класс_буква", then a column per key. For every
// class workbook one row of its pupils' counts (when a pupil remained), and
// one for each event sheet that added rows.
class ClassCounts {
public:
    explicit ClassCounts(const Parameters& params);
    void add_class(const standart_report::Register& reg, const standart_report::ClassRows& rows);
    const Table& table() const { return table_; }

private:
    void add_row(const standart_report::ClassRows& rows, const std::string& sheet, const Table& t,
                 standart_report::RowRange range);
    const Parameters& params_;
    Table table_;
};

// The lists behind the parameters, one sheet per row of the parameter table:
// the register rows (`df`, the prepared register) or the event rows (`educ`,
// `other`: the lists in final form, empty without events) whose cell equals
// the value. An event parameter whose list has no rows gets no sheet. Sheets
// are named after the column (30 characters), made unique with "_" and the
// row's position.
ViewMap create_for_custom_report(const std::shared_ptr<const Table>& df, const TableView& educ,
                                 const TableView& other, const Parameters& params);

// One summary by `slice_column`: the slice values of the register (then those
// only the event rows know), a column per key counting the register rows or
// summing the participants of the event rows (`educ`, `other`: the prepared
// lists) that hold the value, and a row "Итого".
Table create_slice_report(const Table& df, const TableView& educ, const TableView& other,
                          const std::string& slice_column, const Parameters& params);

// The sheets of "Свод по выбранным колонкам Статусов".
DfMap custom_summary_sheets(const Table& df, const TableView& educ, const TableView& other, const Table& class_counts,
                            const Parameters& params);

// The policy of the custom report's run.
class CustomRun : public standart_report::RunPolicy {
public:
    explicit CustomRun(std::string params_report) : params_report_(std::move(params_report)) {}
    const standart_report::CheckRules& rules() const override { return custom_check_rules(); }
    standart_report::RegisterSheets register_sheets() const override;
    bool blank_event_marker() const override { return true; }
    [[noreturn]] void no_pupils() const override;
    void reference_checked(const standart_report::Reference& ref) override;
    void class_added(const standart_report::Register& reg, const standart_report::ClassRows& rows) override;
    void after_counting_summaries(const Table& reg, const standart_report::EventOutputs& events,
                                  const standart_report::StepContext& step) override;
    void after_egisso(const Table& reg, const standart_report::EventOutputs& events,
                      const standart_report::StepContext& step) override;

private:
    std::string params_report_;
    Parameters params_;
    std::unique_ptr<ClassCounts> counts_;
};

// Runs the whole report and shows its messages through `sink`. Paths are UTF-8
// text; `path_egisso_params` is "Не выбрано" or "" when none was chosen.
void create_local_report(const std::string& etalon_file, const std::string& data_folder,
                         const std::string& path_end_folder, const std::string& params_report,
                         const std::string& path_egisso_params, CountingVariant checkbox_expelled,
                         const DateTime& raw_date, MessageSink& sink);

}  // namespace veltara::custom_report
