// Tab 6, "Обработка\nсписка": the list preparation.
#include "forms/tool_descriptors.h"
#include "lists/preparation_list.h"

namespace veltara::forms {

Descriptor preparation_list_descriptor() {
    Descriptor d;
    d.tab = 6;
    d.command = "prepare_list";
    d.handler = "processing_preparation_file";
    d.caption = "Обработка\nсписка";
    d.banner =
        "Очистка от лишних пробелов и символов; поиск пропущенных значений\n в колонках с персональными данными,"
        "(ФИО,паспортные данные,\nтелефон,e-mail,дата рождения,ИНН)\n преобразование СНИЛС в формат ХХХ-ХХХ-ХХХ "
        "ХХ.\nСоздание списка дубликатов по каждой колонке.\nСоздание списка дубликатов по нескольким колонкам.\n"
        "Поиск со смешанным написанием русских и английских букв.\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО "
        "ЛИСТА В ФАЙЛЕ !!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной работы "
        "программы уберите из таблицы\nобъединенные ячейки";

    Param file;
    file.name = "file_data";
    file.kind = ParamKind::File;
    file.caption = "1) Выберите файл";
    file.widget = "select_prep_file";
    file.file = FileKind::XlsxXlsm;
    file.help = "файл со списком (.xlsx, .xlsm)";

    Param folder;
    folder.name = "path_end_folder";
    folder.kind = ParamKind::Folder;
    folder.caption = "2) Выберите конечную папку";
    folder.widget = "select_end_folder_prep";
    folder.help = "конечная папка";

    auto check = [](const char* name, const char* caption, int padding, const char* help) {
        Param p;
        p.name = name;
        p.kind = ParamKind::Check;
        p.caption = caption;
        p.widget = name;
        p.initial = kNo;
        p.padding = padding;
        p.help = help;
        return p;
    };

    Param numbers;
    numbers.name = "number_dupl_columns";
    numbers.kind = ParamKind::Entry;
    numbers.caption =
        "Введите через запятую порядковые номера колонок по которым нужно искать дубликаты.\nНапример: 4,15,8. "
        "Порядковые номера начинаются с 1. Введенные числа не должны превышать количество колонок в таблице.\n"
        "Сортировка дубликатов производится по колонке чей порядковый номер указан первым.";
    numbers.widget = "number_dupl_columns";
    numbers.initial = "";
    numbers.help = "номера колонок через запятую для поиска дубликатов по нескольким колонкам, например 4,15,8";

    d.steps = {file,
               folder,
               check("checkbox_dupl", "Проверить каждую колонку таблицы на дубликаты", 10,
                     "Yes - дубликаты в каждой колонке"),
               check("checkbox_mix_alphabets",
                     "Проверить каждую ячейку таблицы на смешение русских и английских букв", 10,
                     "Yes - смешение русских и английских букв"),
               check("checkbox_many_dupl",
                     "Поставьте галочку, если вам нужно искать дубликаты по нескольким колонкам", 0,
                     "Yes - дубликаты по нескольким колонкам"),
               numbers};
    d.final_button = {"3) Выполнить обработку", 20, false};

    Check chosen;
    chosen.kind = Check::Kind::Chosen;
    chosen.params = {"file_data", "path_end_folder"};
    chosen.message = "Выберите файл с данными и папку куда будет генерироваться файл";
    chosen.logged = true;
    d.checks = {chosen};
    d.result_folder = "path_end_folder";

    d.run = [](const Form& form, MessageSink& sink) {
        preparation_list::prepare_list(form.path_text("file_data"), form.path_text("path_end_folder"),
                                       form.checked("checkbox_dupl"), form.checked("checkbox_mix_alphabets"),
                                       form.checked("checkbox_many_dupl"), form.text("number_dupl_columns"), sink);
    };
    return d;
}

}  // namespace veltara::forms
