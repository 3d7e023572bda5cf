// Tab 5, "Обработка\nдат рождения": the birth-date tool.
//
// The tool's month names are fixed Russian names, so the switch to the
// Russian locale that the tab makes before the tool is not needed: nothing
// here or in the tool depends on the system's locale.
#include "forms/tool_descriptors.h"
#include "lists/processing_birthday.h"

namespace veltara::forms {

Descriptor processing_birthday_descriptor() {
    Descriptor d;
    d.tab = 5;
    d.command = "proccessing_date";
    d.handler = "calculate_date";
    d.caption = "Обработка\nдат рождения";
    d.banner =
        "Подсчет по категориям,выделение месяца,года\nподсчет текущего возраста,\nподсчет "
        "совершеннолетний/несовершеннолетний\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В ФАЙЛЕ !!!\n"
        "Заголовок таблицы должен занимать только первую строку!\nДля корректной работы программы уберите из "
        "таблицы\nобъединенные ячейки";

    Param date;
    date.name = "raw_selected_date";
    date.kind = ParamKind::Entry;
    date.caption =
        "Введите  дату в формате XX.XX.XXXX\n относительно, которой нужно подсчитать текущий возраст\nНапример "
        "25.12.2024";
    date.widget = "raw_selected_date";
    date.initial = "";
    date.padding = 10;
    date.help = "дата, на которую считается возраст, ДД.ММ.ГГГГ";

    Param file;
    file.name = "name_file_data_date";
    file.kind = ParamKind::File;
    file.caption = "1) Выберите файл с данными";
    file.widget = "select_file_data_date";
    file.file = FileKind::XlsxXlsm;
    file.help = "файл с данными (.xlsx, .xlsm)";

    Param folder;
    folder.name = "path_to_end_folder_date";
    folder.kind = ParamKind::Folder;
    folder.caption = "2) Выберите конечную папку";
    folder.widget = "select_end_folder_date";
    folder.help = "конечная папка";

    Param column;
    column.name = "name_column";
    column.kind = ParamKind::Entry;
    column.caption = "3) Введите название колонки с датами рождения,\nкоторые нужно обработать ";
    column.widget = "name_column";
    column.initial = "";
    column.padding = 10;
    column.help = "название колонки с датами рождения";

    d.steps = {date, file, folder, column};
    d.final_button = {"4) Обработать", 20, false};

    Check chosen;
    chosen.kind = Check::Kind::Chosen;
    chosen.params = {"name_file_data_date", "path_to_end_folder_date"};
    chosen.message = "Выберите файл с данными и папку куда будет генерироваться файл";
    d.checks = {chosen};
    d.result_folder = "path_to_end_folder_date";

    d.run = [](const Form& form, MessageSink& sink) {
        processing_birthday::proccessing_date(form.text("raw_selected_date"), form.text("name_column"),
                                              form.path_text("name_file_data_date"),
                                              form.path_text("path_to_end_folder_date"), sink);
    };
    return d;
}

}  // namespace veltara::forms
