// Tab 2, "Настраиваемый\n отчет": the custom report.
#include "forms/param_builders.h"
#include "forms/report_form_steps.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

// The tool is a parameter so that a test can replace it and see what the handler passes. It is
// moved into the run closure, which keeps it for as long as the descriptor lives.
Descriptor custom_report_descriptor(Tool<decltype(custom_report::create_local_report)> tool) {
    using custom_report::CountingVariant;
    Descriptor d = tab_descriptor(2, "create_local_report", "processing_local_report", "Настраиваемый\n отчет",
                                  "Создание настраиваемых отчетов", true);
    d.steps = {
        file_param("etalon_file", "1) Выберите эталонный файл", "select_file_etalon_local_report", FileKind::Xlsx,
                   "эталонный файл (.xlsx)"),
        // The "c" of "c параметрами" is the Latin letter, as the tab has always shown it.
        file_param("params_report", "2) Выберите файл c параметрами", "select_file_params_local_report",
                   FileKind::Xlsx, "файл с параметрами отчета (.xlsx): лист, колонка, значение"),
        folder_param("data_folder", "3) Выберите папку с исходными файлами", "select_folder_data_local_report",
                     "папка с исходными файлами"),
        report_date_step(4, "var_select_date_local"),
        counting_variant_step(5),
        egisso_params_step("select_file_params_egisso_local_report"),
        folder_param("path_end_folder", "6) Выберите конечную папку", "select_end_folder_local_report",
                     "конечная папка"),
    };
    d.final_button = final_button("7) Создать отчеты", 14);
    // Only the two workbooks particular to this tab are named here. The list must also yield a
    // Date check for "raw_date", because the run reads that date and Form::date throws when no
    // check has stored it.
    d.checks = report_checks({"etalon_file", "params_report"});
    d.result_folder = "path_end_folder";
    // The argument order differs from the step order: the parameter workbook comes after both
    // folders. The counting variant is a plain cast of the chosen index, so the values of
    // CountingVariant must follow the order of the radio options.
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        tool(f.path_text("etalon_file"), f.path_text("data_folder"), f.path_text("path_end_folder"),
             f.path_text("params_report"), egisso_params_path(f), f.choice_as<CountingVariant>("checkbox_expelled"),
             f.date("raw_date"), sink);
    };
    return d;
}

}  // namespace veltara::forms
