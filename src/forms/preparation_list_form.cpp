// Tab 6, "Обработка\nсписка": the list preparation.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "lists/preparation_list.h"

namespace veltara::forms {

// Builds the tab from the short builders and ends in a run that calls the list tool directly, so
// no tool is passed in as a parameter.
Descriptor preparation_list_descriptor() {
    Descriptor d = tab_descriptor(
        6, "prepare_list", "processing_preparation_file", "Обработка\nсписка",
        "Очистка от лишних пробелов и символов; поиск пропущенных значений\n в колонках с персональными данными,"
        "(ФИО,паспортные данные,\nтелефон,e-mail,дата рождения,ИНН)\n преобразование СНИЛС в формат ХХХ-ХХХ-ХХХ "
        "ХХ.\nСоздание списка дубликатов по каждой колонке.\nСоздание списка дубликатов по нескольким колонкам.\n"
        "Поиск со смешанным написанием русских и английских букв.\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО "
        "ЛИСТА В ФАЙЛЕ !!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной работы "
        "программы уберите из таблицы\nобъединенные ячейки",
        false);
    // For the tick buttons and the entry the builders use the step name as the widget name too, so
    // renaming one changes both; the two pickers name their widgets separately. The ticks start at
    // "No" and the entry starts empty. The column numbers belong to "checkbox_many_dupl": with
    // "4,15,8" the caption promises duplicates sorted by column 4, so the order typed matters.
    d.steps = {
        file_param("file_data", "1) Выберите файл", "select_prep_file", FileKind::XlsxXlsm,
                   "файл со списком (.xlsx, .xlsm)"),
        folder_param("path_end_folder", "2) Выберите конечную папку", "select_end_folder_prep", "конечная папка"),
        check_param("checkbox_dupl", "Проверить каждую колонку таблицы на дубликаты",
                    "Yes - дубликаты в каждой колонке", 10),
        check_param("checkbox_mix_alphabets", "Проверить каждую ячейку таблицы на смешение русских и английских букв",
                    "Yes - смешение русских и английских букв", 10),
        check_param("checkbox_many_dupl", "Поставьте галочку, если вам нужно искать дубликаты по нескольким колонкам",
                    "Yes - дубликаты по нескольким колонкам"),
        entry_param("number_dupl_columns",
                    "Введите через запятую порядковые номера колонок по которым нужно искать дубликаты.\n"
                    "Например: 4,15,8. Порядковые номера начинаются с 1. Введенные числа не должны превышать "
                    "количество колонок в таблице.\nСортировка дубликатов производится по колонке чей порядковый "
                    "номер указан первым.",
                    "номера колонок через запятую для дубликатов по нескольким колонкам, например 4,15,8"),
    };
    d.final_button = final_button("3) Выполнить обработку", 20);
    // The last argument turns logging on, which the builder leaves off by default. With no box
    // ticked the check still passes, and the tool gets three false values.
    d.checks = {chosen_check({"file_data", "path_end_folder"},
                             "Выберите файл с данными и папку куда будет генерироваться файл", true)};
    d.result_folder = "path_end_folder";
    d.run = [](const Form& form, MessageSink& sink) {
        // The two paths come first, then the three ticks in their order on the tab, then the
        // column numbers as text. The ticks share one type, so a swap would go unnoticed by the
        // compiler.
        preparation_list::prepare_list(form.path_text("file_data"), form.path_text("path_end_folder"),
                                       form.checked("checkbox_dupl"), form.checked("checkbox_mix_alphabets"),
                                       form.checked("checkbox_many_dupl"), form.text("number_dupl_columns"), sink);
    };
    return d;
}

}  // namespace veltara::forms
