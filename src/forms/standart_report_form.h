// The standard report tab (tab 1): its form state and its handler.
#pragma once

#include <optional>
#include <string>

#include "core/cell.h"
#include "core/messages.h"
#include "forms/form_common.h"

namespace veltara::forms {

inline constexpr const char* kStandartReportChooseMessage =
    "Выберите файл с параметрами,папку с данными, конечную папку";

struct StandartReportForm {
    PathVar name_file_etalon_standart_report;                        // 1) reference workbook
    PathVar path_folder_standart_report;                             // 2) folder of class workbooks
    std::string var_select_date;                                     // 3) reference date as typed
    int checkbox_expelled = 0;                                       // 4) counting variant 0, 1, 2
    PathVar name_file_params_egisso_standart_report{kNotChosen};     // optional ЕГИССО parameters
    PathVar path_to_end_folder_standart_report;                      // 5) result folder
};

// The reference date of the report tabs: the current date and time for an
// empty entry, otherwise the first ДД.ММ.ГГГГ in the text; nullopt when the
// text holds no readable date.
std::optional<DateTime> read_report_date(const std::string& text, const DateTime& now);

// Checks the form (date, then the two folders, then the reference workbook)
// and calls create_standart_report with it. A failed check shows its error box
// and calls nothing.
void processing_standart_report(const StandartReportForm& form, MessageSink& sink);

}  // namespace veltara::forms
