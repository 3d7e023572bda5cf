// Tab 8, "Пакетное создание\nдокументов": documents from a folder of templates.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

// The tool arrives as a callable and is moved into the run closure below, so the finished
// descriptor owns it and a test can hand in a recorder instead. Fields not set here, such as the
// organisation flag, keep the defaults of Descriptor.
Descriptor batch_documents_descriptor(BatchDocumentsTool tool) {
    Descriptor d;
    d.tab = 8;
    d.command = "processing_create_batch_documents";
    d.handler = "generate_docs_batch";
    d.caption = "Пакетное создание\nдокументов";
    d.banner =
        "Пакетная генерация документов по шаблонам\nПРИМЕЧАНИЯ\nВ файле с данными должно быть не менее 2 листов "
        "!!!\nНа первом листе константы (данные одинаковые для всех создаваемых документов),\n на втором листе данные "
        "которые изменяются (ФИО, реквизиты и т.п.).\nЗаголовок таблицы должен занимать только первую строку!\nДля "
        "корректной работы программы уберите из таблицы\nобъединенные ячейки";
    // The names are the keys under which Form finds the values, so the checks, the result folder
    // and the run must spell them exactly so; a name missing from the values makes the read throw.
    // The three pickers set no initial value and start as never chosen, while the column name
    // starts as an empty text.
    d.steps = {
        {.name = "folder_template", .kind = ParamKind::Folder, .caption = "1) Выберите папку с шаблонами",
         .widget = "select_folder_template_batch", .help = "папка с шаблонами"},
        {.name = "data_file", .kind = ParamKind::File, .caption = "2) Выберите файл с данными",
         .widget = "select_file_data_batch", .file = FileKind::XlsxXlsm, .help = "файл с данными (.xlsx, .xlsm)"},
        {.name = "name_file_column", .kind = ParamKind::Entry,
         .caption = "3) Введите название колонки на втором листе в таблице\n по которой будут создаваться имена "
                    "файлов\n",
         .widget = "name_file_column", .initial = "", .help = "колонка второго листа, по значениям которой называются файлы"},
        {.name = "result_folder", .kind = ParamKind::Folder, .caption = "4) Выберите конечную папку",
         .widget = "select_end_folder_batch", .help = "конечная папка"},
    };
    d.final_button = {.caption = "5) Создать документ(ы)", .font_size = 20};
    // No folder comparison here: the tool checks the two folders itself.
    d.checks = {
        {.kind = Check::Kind::Chosen, .params = {"folder_template", "data_file", "result_folder"},
         .message = "Выберите папку с шаблонами,файл с данными и папку куда будут генерироваться файлы",
         .logged = true},
    };
    d.result_folder = "result_folder";
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // The data file goes before the template folder here, the reverse of the step order. All
        // the arguments are texts, so swapping two of them would still compile.
        tool(f.path_text("data_file"), f.path_text("folder_template"), f.path_text("result_folder"),
             f.text("name_file_column"), sink);
    };
    return d;
}

}  // namespace veltara::forms
