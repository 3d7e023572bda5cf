// Tab 1, "Стандартный\n отчет": the standard report.
#include "forms/param_builders.h"
#include "forms/report_form_steps.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

// Puts the tab together from its own pickers and the steps shared with the other report tab. The
// folder steps must keep the names "data_folder" and "path_end_folder", which report_checks looks
// for.
Descriptor standart_report_descriptor(Tool<decltype(standart_report::create_standart_report)> tool) {
    using standart_report::CountingVariant;
    Descriptor d = tab_descriptor(1, "create_standart_report", "processing_standart_report", "Стандартный\n отчет",
                                  "Создание отчетов по стандарту Тальвик", true);
    // The numbers are kept by hand: 3 and 4 are passed in, the ЕГИССО picker has none, and the
    // result folder goes on with 5. A step put in between means renumbering those after it.
    d.steps = {
        file_param("etalon_file", "1) Выберите эталонный файл", "select_file_etalon_standart_report", FileKind::Xlsx,
                   "эталонный файл (.xlsx)"),
        folder_param("data_folder", "2) Выберите папку с исходными файлами", "select_folder_data_standart_report",
                     "папка с исходными файлами"),
        report_date_step(3, "var_select_date"),
        counting_variant_step(4),
        egisso_params_step("select_file_params_egisso_standart_report"),
        folder_param("path_end_folder", "5) Выберите конечную папку", "select_end_folder_standart_report",
                     "конечная папка"),
    };
    d.final_button = final_button("6) Создать отчеты", 14);
    // The ЕГИССО file is left out because it is optional.
    d.checks = report_checks({"etalon_file"});
    d.result_folder = "path_end_folder";
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // The date is step 3 on the form but goes to the tool after the variant.
        tool(f.path_text("etalon_file"), f.path_text("data_folder"), egisso_params_path(f),
             f.path_text("path_end_folder"), f.choice_as<CountingVariant>("checkbox_expelled"), f.date("raw_date"),
             sink);
    };
    return d;
}

}  // namespace veltara::forms
