// Tab 12, "Подсчет\nданных": the counting report.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "tables/counting.h"

namespace veltara::forms {

namespace {

// Used by both checks, so it names the parameter file and both folders whichever of them is
// missing.
constexpr const char* kChooseMessage =
    "Выберите файл с параметрами , папку с отчетами и папку куда будет генерироваться результат";

}  // namespace

Descriptor counting_descriptor() {
    Descriptor d = tab_descriptor(12, "counting_table_report", "processing_counting_report", "Подсчет\nданных",
                                  "Подсчет данных в табличных отчетах путем сложения значений ячеек", true);
    // The step names are repeated in the checks, in the result folder and in the run. Renaming one
    // means changing it in all of them, since Form throws on a name it does not hold.
    d.steps = {
        // The "c" of "c параметрами" is the Latin letter, as the tab has always shown it.
        file_param("file_params", "1) Выберите файл c параметрами", "select_file_params_counting_report",
                   FileKind::XlsxXlsm, "файл с параметрами подсчета (.xlsx, .xlsm)"),
        folder_param("report_dir", "2) Выберите папку с отчетами", "select_folder_data_counting_report",
                     "папка с отчетами"),
        folder_param("path_end_folder", "3) Выберите конечную папку", "select_end_folder_data_counting_report",
                     "конечная папка"),
    };
    d.final_button = final_button("4) Обработать отчеты", 14, true);
    // The folder pair is checked first and the parameter file second, and the first failure ends
    // the handler. With nothing chosen, the user sees one box, not two. The file needs a check of
    // its own because the folder comparison never looks at it.
    d.checks = {same_folder_check("report_dir", "path_end_folder", kSameFolderMessage, kChooseMessage),
                chosen_check({"file_params"}, kChooseMessage)};
    d.result_folder = "path_end_folder";
    // Reached only after both checks have passed, so the tool is not called while a picker is
    // still unused.
    d.run = [](const Form& f, MessageSink& sink) {
        counting::counting_table_report(f.path_text("file_params"), f.path_text("report_dir"),
                                        f.path_text("path_end_folder"), sink);
    };
    return d;
}

}  // namespace veltara::forms
