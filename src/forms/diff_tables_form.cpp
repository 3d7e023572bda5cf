// Tab 9, "Разница\n2 таблиц": the difference of two tables.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

namespace {

// This tab's choose-message has a title of its own, spelled as it stands.
constexpr const char* kDiffrenceTitle = "Вельтара Школьная отчестность";

}  // namespace

// Fills in the tab as plain data and binds the given tool into d.run. No table is read while the
// descriptor is built; the work starts when run is called.
Descriptor diffrence_descriptor(Tool<decltype(diff_tables::find_diffrence)> tool) {
    Descriptor d;
    d.tab = 9;
    d.command = "find_diffrence";
    d.handler = "processing_diffrence";
    d.caption = "Разница\n2 таблиц";
    d.banner =
        "Поиск отличий в двух таблицах\nВАЖНО Количество строк и колонок в таблицах должно совпадать\nВАЖНО Названия "
        "колонок в таблицах должны совпадать\nПРИМЕЧАНИЯ\nЗаголовок таблицы должен занимать только первую строку!\nДля "
        "корректной работы программы уберите из таблицы\n объединенные ячейки";
    // The step names are the keys by which the check, result_folder and run find the values, so a
    // renamed step has to be renamed there too. The captions carry their numbers 1 to 5 as typed
    // text, and the final button goes on with 6.
    d.steps = {
        {.name = "first_df", .kind = ParamKind::File, .caption = "1) Выберите первый файл",
         .widget = "select_first_diffrence", .file = FileKind::XlsxXlsm, .help = "первый файл (.xlsx, .xlsm)"},
        {.name = "first_sheet", .kind = ParamKind::Entry,
         .caption = "2) Введите название листа, где находится первая таблица", .widget = "first_sheet", .initial = "",
         .padding = 10, .help = "название листа первой таблицы"},
        {.name = "second_df", .kind = ParamKind::File, .caption = "3) Выберите второй файл",
         .widget = "select_second_diffrence", .file = FileKind::XlsxXlsm, .help = "второй файл (.xlsx, .xlsm)"},
        {.name = "second_sheet", .kind = ParamKind::Entry,
         .caption = "4) Введите название листа, где находится вторая таблица", .widget = "second_sheet", .initial = "",
         .padding = 10, .help = "название листа второй таблицы"},
        {.name = "path_to_end_folder_diffrence", .kind = ParamKind::Folder, .caption = "5) Выберите конечную папку",
         .widget = "select_end_folder_diffrence", .help = "конечная папка"},
    };
    d.final_button = {.caption = "6) Обработать таблицы", .font_size = 20};
    // The two sheet entries are not listed, so a sheet name left empty does not stop the run at
    // this check.
    d.checks = {
        {.kind = Check::Kind::Chosen, .params = {"first_df", "second_df", "path_to_end_folder_diffrence"},
         .message = kChooseFilesMessage, .title = kDiffrenceTitle, .logged = true},
    };
    // Holds the name of the folder step, not a path.
    d.result_folder = "path_to_end_folder_diffrence";
    // The closure owns the tool, because the parameter is gone once this function returns.
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // Both sheet names go before both paths, while the tab asks for file, sheet, file, sheet.
        // Match by position here, not by the order of the steps.
        tool(f.text("first_sheet"), f.text("second_sheet"), f.path_text("first_df"), f.path_text("second_df"),
             f.path_text("path_to_end_folder_diffrence"), sink);
    };
    return d;
}

}  // namespace veltara::forms
