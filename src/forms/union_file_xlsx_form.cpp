// Tab 11, "Свод\nв один файл": the union of workbooks into one file.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

namespace {

constexpr const char* kChooseMessage = "Выберите папку с файлами и папку куда будет генерироваться результат";

}  // namespace

// The names given in steps are the keys that the check, result_folder and run use to reach the two
// folders, so a renamed step has to be renamed in all of them.
Descriptor union_file_xlsx_descriptor(Tool<decltype(union_file_xlsx::union_files_xlsx)> tool) {
    Descriptor d;
    d.tab = 11;
    d.command = "union_files_xlsx";
    d.handler = "processing_union_file_xlsx";
    d.caption = "Свод\nв один файл";
    d.banner =
        "Сбор файлов Excel в один файл с сохранением формул, форматирования.\nКаждый файл (и листы внутри) копируются "
        "на отдельный лист";
    d.organisation = true;
    d.steps = {
        {.name = "data_folder", .kind = ParamKind::Folder, .caption = "1) Выберите папку с файлами",
         .widget = "select_folder_data_union_file_xlsx", .help = "папка с файлами"},
        {.name = "end_folder", .kind = ParamKind::Folder, .caption = "2) Выберите конечную папку",
         .widget = "select_end_folder_data_union_file_xlsx", .help = "конечная папка"},
    };
    d.final_button = {.caption = "3) Свести в один файл", .font_size = 14, .inside_frame = true};
    d.checks = {
        {.kind = Check::Kind::SameFolder, .params = {"data_folder", "end_folder"}, .message = kSameFolderMessage,
         .choose_message = kChooseMessage},
    };
    d.result_folder = "end_folder";
    // The tool moves into the closure and so lives as long as the descriptor's run. The form is
    // read only when run is called, so the folders are those entered at that moment; the source
    // folder goes first and the result folder second, both as plain text that a swap would not
    // reveal.
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        tool(f.path_text("data_folder"), f.path_text("end_folder"), sink);
    };
    return d;
}

}  // namespace veltara::forms
