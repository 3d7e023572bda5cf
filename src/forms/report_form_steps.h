// What the two report tabs (the standard and the custom report) share: the
// date entry, the counting variant, the ЕГИССО parameters picker, their
// choose-message and the handler's checks.
#pragma once

#include <string>

#include "forms/descriptor.h"

namespace veltara::forms {

// The choose-message of both report tabs.
inline constexpr const char* kChooseReportMessage = "Выберите файл с параметрами,папку с данными, конечную папку";

// The reference date entry "raw_date" under its label, whose step number is `step`.
Param report_date_step(int step, const std::string& widget);
// The counting variant "checkbox_expelled" in the frame of step `step`.
Param counting_variant_step(int step);
// The optional ЕГИССО parameters picker "path_egisso_params", "Не выбрано" at start.
Param egisso_params_step(const std::string& widget);

// The handler's checks: the date, the data folder against "path_end_folder",
// then the paths `chosen` that must have been picked.
std::vector<Check> report_checks(std::vector<std::string> chosen);

// The ЕГИССО path as the tool takes it: an unset picker as "Не выбрано".
std::string egisso_params_path(const Form& f);

}  // namespace veltara::forms
