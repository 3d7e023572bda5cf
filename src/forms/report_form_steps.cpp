/*
 * Builds the form steps and the checks that the report tabs have in common. The functions keep no
 * state: a tab puts the returned Params among its steps and the result of report_checks in its
 * checks. The parameter names tie these together, since report_checks and egisso_params_path refer
 * to "raw_date", "data_folder", "path_end_folder" and "path_egisso_params" by text; a name changed
 * in one place has to change in the others.
 */
#include "forms/report_form_steps.h"

#include "forms/param_builders.h"

namespace veltara::forms {

Param report_date_step(int step, const std::string& widget) {
    Param p = entry_param("raw_date",
                          std::to_string(step) +
                              ") Введите дату на которую будет считаться текущий возраст школьников в формате: "
                              "ДД.ММ.ГГГГ например 25.12.2024\nЕсли вы ничего не введете, то текущий возраст "
                              "школьников будет считаться на момент запуска программы\n",
                          "дата для подсчета возраста ДД.ММ.ГГГГ; пусто - текущая дата");
    p.widget = widget;
    return p;
}

Param counting_variant_step(int step) {
    return radio_param("checkbox_expelled", std::to_string(step) + ") Выберите вариант подсчета",
                       {"А) Подсчет БЕЗ семейной формы, самообразования,отсеянных", "Б) Подсчет БЕЗ отсеянных",
                        "В) Подсчет ВСЕХ (включая отсеянных, семейная форма, самообразование) "},
                       "вариант подсчета");
}

Param egisso_params_step(const std::string& widget) {
    Param p = file_param("path_egisso_params",
                         "Выберите файл с параметрами ЕГИССО.\nНеобязательно, если вам не нужны файлы ЕГИССО", widget,
                         FileKind::Xlsx, "файл с параметрами ЕГИССО (.xlsx), необязательно");
    p.initial = kNotChosen;
    p.font_size = 8;
    return p;
}

// The folder check carries the choose-message as well, so `chosen` needs to name just the other
// required paths; the standard report passes "etalon_file" alone.
std::vector<Check> report_checks(std::vector<std::string> chosen) {
    Check date;
    date.kind = Check::Kind::Date;
    date.params = {"raw_date"};
    date.message = kDateMessage;
    return {date,
            same_folder_check("data_folder", "path_end_folder", kSameFolderMessage, kChooseReportMessage),
            chosen_check(std::move(chosen), kChooseReportMessage)};
}

// No check in report_checks covers this optional picker, so an unset path can get this far and is
// turned into text here.
std::string egisso_params_path(const Form& f) { return f.path("path_egisso_params").value_or(kNotChosen); }

}  // namespace veltara::forms
