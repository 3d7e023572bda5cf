// Tabs 3 and 4: the preparation of ЕГИССО upload workbooks against the ЛМСЗ
// registry and the reconciliation of ЕГИССО's reconciliation workbooks.
#include "egisso/cheking_egisso.h"
#include "egisso/egisso_messages.h"
#include "egisso/final_checking_egisso.h"
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

namespace {

// The folder check of both tabs; the choose-message names only the two
// folders, also when the ЛМСЗ registry is what was never chosen.
Check folders_check() {
    // One check carries two texts: the first is for equal folders, the second for a folder that
    // was not chosen. Both tabs must therefore name their steps "data_folder" and "end_folder".
    return same_folder_check("data_folder", "end_folder", kSameFolderMessage, egisso_messages::kChooseFolders);
}

}  // namespace

// Builds tab 3 as data: three pickers, two checks and a run that hands the chosen paths to the
// tool. The descriptor itself opens no workbook.
Descriptor fix_files_egisso_descriptor() {
    Descriptor d;
    d.tab = 3;
    d.command = "fix_files_egisso";
    d.handler = "processing_fix_files_egisso";
    d.caption = "Подготовка данных\nдля ЕГИССО";
    d.banner =
        "Поиск и исправление БАЗОВЫХ ошибок в файлах xlsx для ЕГИССО.\n"
        "Программа удаляет лишние пробелы, лишние символы и т.п.\n"
        "Программа НЕ исправляет неправильные персональные данные\n"
        " или идентификаторы ЕГИССО";
    d.organisation = true;
    // The registry picker comes first on the tab, although the tool takes its path last.
    d.steps = {file_param("data_lsmz", "1) Выберите файл реестра мер ЛМСЗ", "select_file_reestr_fix_files_egisso",
                          FileKind::Xlsx, "файл реестра мер ЛМСЗ (.xlsx)"),
               folder_param("data_folder", "2) Выберите папку с файлами", "select_folder_data_fix_files_egisso",
                            "папка с файлами для ЕГИССО"),
               folder_param("end_folder", "3) Выберите конечную папку", "select_end_folder_data_fix_files_egisso",
                            "конечная папка")};
    d.final_button = final_button("4) Обработать данные", 14, true);
    // The folder check compares a pair and knows nothing of the registry, so "data_lsmz" needs a
    // check of its own. It reuses the text of the folder check, and with logged left at its
    // default of false.
    d.checks = {folders_check(), chosen_check({"data_lsmz"}, egisso_messages::kChooseFolders)};
    d.result_folder = "end_folder";
    d.run = [](const Form& f, MessageSink& sink) {
        // The order is source folder, result folder, registry. The two folders stand side by side,
        // and swapping them would make the tool read from the result folder and write to the
        // source.
        cheking_egisso::fix_files_egisso(f.path_text("data_folder"), f.path_text("end_folder"), f.path_text("data_lsmz"),
                                         sink);
    };
    return d;
}

// Follows the same plan as tab 3 without a registry, so two folders are the whole input and the
// button is numbered 3 instead of 4.
Descriptor final_checking_files_egisso_descriptor() {
    Descriptor d;
    d.tab = 4;
    d.command = "final_checking_files_egisso";
    d.handler = "processing_final_check_egisso";
    d.caption = "Выверка\nЕГИССО";
    d.banner =
        "Поиск дублей и записей для ручной проверки\n"
        "в файлах выверки фактов назначений по пересекающимся периодам.\n"
        "Дубли ищутся по Код ЛМСЗ, период \"с\" и \"по\" и одинаковой сумме.\n"
        "Для ручной проверки ищутся записи с одинаковыми\n"
        "Код ЛМСЗ, период \"с\" и \"по\" и разными суммами.\n"
        "\n"
        "Специалисты внесшие особый вклад в создание этой функции:\n"
        "Специалисты отдела социальной поддержки управления образования\n"
        "Специалисты регионального центра сопровождения ЕГИССО";
    d.organisation = true;
    // The step names repeat those of tab 3, which lets folders_check serve both; the widget names
    // differ between the tabs.
    d.steps = {folder_param("data_folder", "1) Выберите папку с файлами", "select_folder_data_final_check_egisso",
                            "папка с файлами выверки"),
               folder_param("end_folder", "2) Выберите конечную папку", "select_end_folder_data_final_check_egisso",
                            "конечная папка")};
    d.final_button = final_button("3) Обработать данные", 14, true);
    d.checks = {folders_check()};
    d.result_folder = "end_folder";
    d.run = [](const Form& f, MessageSink& sink) {
        // Source folder first, result folder second, the same order as in the folder check.
        final_checking_egisso::final_checking_files_egisso(f.path_text("data_folder"), f.path_text("end_folder"), sink);
    };
    return d;
}

}  // namespace veltara::forms
