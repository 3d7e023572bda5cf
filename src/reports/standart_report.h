// The standard report: a folder of class workbooks checked against a reference
// workbook and turned into the school's register, summaries and reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"
#include "reports/counting_variant.h"

namespace veltara::standart_report {

// Failure kinds of the run; each ends it with its own message. The messages
// of the reference checks are completed with the missing sheets or columns.
enum class Failure {
    BadEtalonFile,              // the reference workbook cannot be read
    NotEtalonSheets,            // it lacks a required sheet
    EtalonNotSocColumn,         // its "Соцпаспорт" lacks required columns
    NotEtalonEducEventColumn,   // its "Образовательные мероприятия" lacks required columns
    NotEtalonOtherEventColumn,  // its "Прочие мероприятия" lacks required columns
    NotGoodSheet,               // no class workbook gave a pupil
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Columns every class workbook must have, sheet by sheet, in the order the
// reference lists them when it has only these.
const std::vector<std::string>& required_soc_columns();
const std::vector<std::string>& required_educ_event_columns();
const std::vector<std::string>& required_other_event_columns();

inline constexpr const char* kSocSheet = "Соцпаспорт";
inline constexpr const char* kEducSheet = "Образовательные мероприятия";
inline constexpr const char* kOtherSheet = "Прочие мероприятия";

// Runs the whole report and shows its messages through `sink`. Paths are UTF-8
// text; `path_egisso_params` is "Не выбрано" or "" when none was chosen;
// `checkbox_expelled` says which pupils count; `raw_date` is the date ages are counted on.
// Reports every class workbook as progress and stops between them, and
// between its outputs, when the run is cancelled.
void create_standart_report(const std::string& etalon_file, const std::string& data_folder,
                            const std::string& path_egisso_params, const std::string& path_end_folder,
                            CountingVariant checkbox_expelled, const DateTime& raw_date, MessageSink& sink);

}  // namespace veltara::standart_report
