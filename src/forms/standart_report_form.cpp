#include "forms/standart_report_form.h"

#include "forms/registry.h"
#include "forms/tool_hooks.h"
#include "platform/dates/dates.h"

namespace veltara::forms {

std::optional<DateTime> read_report_date(const std::string& text, const DateTime& now) {
    if (text.empty()) return now;
    return dates::read_reference_date(text, now);
}

void processing_standart_report(const StandartReportForm& form, MessageSink& sink) {
    const auto date = read_report_date(form.var_select_date, DateTime::now());
    if (!date) {
        sink.error(kDateMessage);
        return;
    }
    switch (same_folder(form.path_folder_standart_report, form.path_to_end_folder_standart_report)) {
        case FolderCheck::Same: sink.error(kSameFolderMessage); return;
        case FolderCheck::NotChosen: sink.error(kStandartReportChooseMessage); return;
        case FolderCheck::Ok: break;
    }
    if (never_chosen(form.name_file_etalon_standart_report)) {
        sink.error(kStandartReportChooseMessage);
        return;
    }
    // The ЕГИССО path starts as "Не выбрано"; should a caller hand over an
    // unset one all the same, the tool gets that same text.
    const std::string egisso = form.name_file_params_egisso_standart_report.value_or(kNotChosen);
    tools().create_standart_report(*form.name_file_etalon_standart_report, *form.path_folder_standart_report,
                                   egisso, *form.path_to_end_folder_standart_report, static_cast<standart_report::CountingVariant>(form.checkbox_expelled),
                                   *date, sink);
}

inline namespace v1 {

Command standart_report_command() {
    Command c;
    c.name = "create_standart_report";
    c.handler = "processing_standart_report";
    c.caption = "Стандартный\n отчет";
    c.params = {
        {"etalon_file", ParamKind::Path, std::nullopt, 0, "эталонный файл (.xlsx)"},
        {"data_folder", ParamKind::Folder, std::nullopt, 0, "папка с исходными файлами"},
        {"path_egisso_params", ParamKind::Path, std::string(kNotChosen), 0,
         "файл с параметрами ЕГИССО (.xlsx), необязательно"},
        {"path_end_folder", ParamKind::Folder, std::nullopt, 0, "конечная папка"},
        {"checkbox_expelled", ParamKind::Radio, std::string("0"), 3,
         "вариант подсчета: 0 - без семейной формы, самообразования, отсеянных; 1 - без отсеянных; 2 - всех"},
        {"raw_date", ParamKind::Entry, std::string(""), 0,
         "дата для подсчета возраста ДД.ММ.ГГГГ; пусто - текущая дата"},
    };
    c.run = [](const Values& v, MessageSink& sink) {
        StandartReportForm form;
        form.name_file_etalon_standart_report = path_value(v, "etalon_file");
        form.path_folder_standart_report = path_value(v, "data_folder");
        form.name_file_params_egisso_standart_report = path_value(v, "path_egisso_params");
        form.path_to_end_folder_standart_report = path_value(v, "path_end_folder");
        form.checkbox_expelled = radio_value(v, "checkbox_expelled");
        form.var_select_date = text_value(v, "raw_date");
        processing_standart_report(form, sink);
    };
    return c;
}

}  // namespace v1

}  // namespace veltara::forms
