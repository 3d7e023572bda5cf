// Tab 5, "Обработка\nдат рождения": the birth-date tool.
//
// The tool's month names are fixed Russian names, so the switch to the
// Russian locale that the tab makes before the tool is not needed: nothing
// here or in the tool depends on the system's locale.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "lists/processing_birthday.h"

namespace veltara::forms {

Descriptor processing_birthday_descriptor() {
    Descriptor d = tab_descriptor(
        5, "proccessing_date", "calculate_date", "Обработка\nдат рождения",
        "Подсчет по категориям,выделение месяца,года\nподсчет текущего возраста,\nподсчет "
        "совершеннолетний/несовершеннолетний\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В ФАЙЛЕ !!!\n"
        "Заголовок таблицы должен занимать только первую строку!\nДля корректной работы программы уберите из "
        "таблицы\nобъединенные ячейки",
        false);
    d.steps = {
        entry_param("raw_selected_date",
                    "Введите  дату в формате XX.XX.XXXX\n относительно, которой нужно подсчитать текущий "
                    "возраст\nНапример 25.12.2024",
                    "дата, на которую считается возраст, ДД.ММ.ГГГГ", 10),
        file_param("name_file_data_date", "1) Выберите файл с данными", "select_file_data_date", FileKind::XlsxXlsm,
                   "файл с данными (.xlsx, .xlsm)"),
        folder_param("path_to_end_folder_date", "2) Выберите конечную папку", "select_end_folder_date",
                     "конечная папка"),
        entry_param("name_column", "3) Введите название колонки с датами рождения,\nкоторые нужно обработать ",
                    "название колонки с датами рождения", 10),
    };
    d.final_button = final_button("4) Обработать", 20);
    d.checks = {chosen_check({"name_file_data_date", "path_to_end_folder_date"},
                             "Выберите файл с данными и папку куда будет генерироваться файл")};
    d.result_folder = "path_to_end_folder_date";
    d.run = [](const Form& form, MessageSink& sink) {
        processing_birthday::proccessing_date(form.text("raw_selected_date"), form.text("name_column"),
                                              form.path_text("name_file_data_date"),
                                              form.path_text("path_to_end_folder_date"), sink);
    };
    return d;
}

}  // namespace veltara::forms
