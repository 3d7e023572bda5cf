// The standard report: a folder of class workbooks checked against a reference
// workbook and turned into the school's register, summaries and reports.
#pragma once

#include <stdexcept>
#include <string>

#include "core/cell.h"
#include "core/messages.h"

namespace veltara::standart_report {

// Failure kinds of the run; each ends it with its own message.
struct BadEtalonFile : std::runtime_error { using std::runtime_error::runtime_error; };
struct NotEtalonSheets : std::runtime_error { using std::runtime_error::runtime_error; };
struct EtalonNotSocColumn : std::runtime_error { using std::runtime_error::runtime_error; };
struct NotEtalonEducEventColumn : std::runtime_error { using std::runtime_error::runtime_error; };
struct NotEtalonOtherEventColumn : std::runtime_error { using std::runtime_error::runtime_error; };
struct NotGoodSheet : std::runtime_error { using std::runtime_error::runtime_error; };

// Runs the whole report and shows its messages through `sink`. Paths are UTF-8
// text; `path_egisso_params` is "Не выбрано" or "" when none was chosen;
// `checkbox_expelled` is 0, 1 or 2; `raw_date` is the date ages are counted on.
void create_standart_report(const std::string& etalon_file, const std::string& data_folder,
                            const std::string& path_egisso_params, const std::string& path_end_folder,
                            int checkbox_expelled, const DateTime& raw_date, MessageSink& sink);

}  // namespace veltara::standart_report
