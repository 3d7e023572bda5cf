// Tab 14, "Извлечение\nданных": the extraction from complex workbooks.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "tables/extract_data_from_xlsx.h"

namespace veltara::forms {

Descriptor extract_data_from_xlsx_descriptor() {
    // The last argument leaves the organisation flag off. Steps, checks and run are still empty
    // after this call and are filled in below.
    Descriptor d = tab_descriptor(14, "extract_data_from_hard_xlsx", "calculate_data", "Извлечение\nданных",
                                  "Извлечение данных из файлов Excel с сложной структурой", false);
    // Starts at "No", which means adding up numbers; a tick switches to counting text answers. The
    // 10 is the padding around the button.
    Param text_mode = check_param("mode_text", "Поставьте галочку, если вам нужно подсчитать текстовые данные ",
                                  "Yes - подсчитать текстовые ответы, No - сложить числа", 10);
    // The three numbered pickers come first and the tick button last, just above the final
    // button's number 4.
    d.steps = {
        file_param("name_file_params_calculate_data", "1) Выбрать файл с параметрами",
                   "select_file_params_calculate_data", FileKind::XlsxXlsm, "файл с параметрами (.xlsx, .xlsm)"),
        folder_param("files_calculate_data", "2) Выбрать папку с данными", "select_files_data_calculate_data",
                     "папка с файлами"),
        folder_param("path_to_end_folder_calculate_data", "3) Выбрать конечную папку",
                     "select_end_folder_calculate_data", "конечная папка"),
        text_mode,
    };
    d.final_button = final_button("4) Подсчитать", 20);
    // The tick button is left out because it has a starting value, so there is nothing to choose.
    // Logging stays off by default.
    d.checks = {chosen_check(
        {"name_file_params_calculate_data", "files_calculate_data", "path_to_end_folder_calculate_data"},
        "Выберите параметры ,папку или файл с данными и папку куда будут генерироваться файлы")};
    d.result_folder = "path_to_end_folder_calculate_data";
    d.run = [](const Form& f, MessageSink& sink) {
        // The mode goes first, then the parameter file, the data folder and the result folder.
        extract_data_from_xlsx::extract_data_from_hard_xlsx(
            f.checked("mode_text"), f.path_text("name_file_params_calculate_data"), f.path_text("files_calculate_data"),
            f.path_text("path_to_end_folder_calculate_data"), sink);
    };
    return d;
}

}  // namespace veltara::forms
