// Tab 15, "Разделение\n таблицы": the split of a table.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

namespace {

// Local to this file. table_forms.h declares the same name in veltara::forms, and including it
// here would make the use below ambiguous.
constexpr const char* kWholeNumberMessage = "Введите целое числа начиная с 1 !!!";

}  // namespace

// The step names are the keys of the whole tab: the checks, result_folder and the run find a value
// by the same text, so a renamed step has to be renamed in all of them.
Descriptor split_table_descriptor(Tool<decltype(split_table::split_table)> tool) {
    using split_table::SplitVariant;
    Descriptor d;
    // descriptors() sorts by this number, so the place of the function in its list does not decide
    // where the tab stands.
    d.tab = 15;
    d.command = "split_table";
    d.handler = "processing_split_table";
    d.caption = "Разделение\n таблицы";
    d.banner =
        "Разделение таблицы Excel по листам и файлам\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В ФАЙЛЕ "
        "!!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной работы программы уберите из "
        "таблицы\nобъединенные ячейки";
    // The steps stand in the order of their numbered captions, which is not the argument order of
    // the tool: the variant is step 1 here but the third argument below.
    d.steps = {
        {.name = "checkbox_split", .kind = ParamKind::Radio, .caption = "1) Выберите вариант разделения",
         .widget = "checkbox_split", .initial = "0",
         .options = {"А) По листам в одном файле", "Б) По отдельным файлам"}, .help = "вариант разделения"},
        {.name = "file_data_split", .kind = ParamKind::File, .caption = "2) Выберите файл с таблицей",
         .widget = "select_file_split", .file = FileKind::XlsxXlsm, .help = "файл с таблицей (.xlsx, .xlsm)"},
        {.name = "number_column", .kind = ParamKind::Entry,
         .caption = "3) Введите порядковый номер колонки начиная с 1\nпо значениям которой нужно разделить таблицу",
         .widget = "number_column", .initial = "0", .padding = 10,
         .help = "порядковый номер колонки начиная с 1, по значениям которой делится таблица"},
        {.name = "path_to_end_folder", .kind = ParamKind::Folder, .caption = "4) Выберите конечную папку",
         .widget = "select_end_folder_split", .help = "конечная папка"},
    };
    d.final_button = {.caption = "5) Разделить таблицу", .font_size = 20};
    // The column number comes first, then the two paths; both failures are logged.
    d.checks = {
        {.kind = Check::Kind::WholeNumber, .params = {"number_column"}, .message = kWholeNumberMessage, .logged = true},
        {.kind = Check::Kind::Chosen, .params = {"file_data_split", "path_to_end_folder"},
         .message = kChooseFilesMessage, .logged = true},
    };
    // The name of the folder step, not a path; the path is known once the form is filled in.
    d.result_folder = "path_to_end_folder";
    // The closure takes the tool over by value, because the parameter ends with this function
    // while the run is called later.
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // The chosen option reaches the tool as a SplitVariant, so the order of the two options
        // above and the values of that enum belong together.
        tool(f.path_text("file_data_split"), f.number("number_column"), f.choice_as<SplitVariant>("checkbox_split"),
             f.path_text("path_to_end_folder"), sink);
    };
    return d;
}

}  // namespace veltara::forms
