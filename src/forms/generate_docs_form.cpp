// Tab 7, "Создание\nдокументов": documents from one template and a table.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

// Builds the tab as data and moves the given tool into the run closure, which has to own it
// because the parameter ends with this function. Documents are made when run is called, not here.
Descriptor generate_docs_descriptor(GenerateDocsTool tool) {
    Descriptor d;
    d.tab = 7;
    d.command = "generate_docs_from_template";
    d.handler = "generate_docs_other";
    d.caption = "Создание\nдокументов";
    d.banner =
        "Генерация документов по шаблону\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В ФАЙЛЕ !!!\nЗаголовок "
        "таблицы должен занимать только первую строку!\nДля корректной работы программы уберите из "
        "таблицы\nобъединенные ячейки";
    // The frame "Подготовка", then the frame "Дополнительные опции" below it.
    const std::string options = "Дополнительные опции";
    // Designated initialisers must follow the order in which Param declares its members, so a new
    // field has to be put in at its proper place. The first five steps are numbered and name no
    // frame; the seven after them carry `options` as their frame and have no numbers. Two entries
    // belong to a tick button above them: number_structure_folder to mode_structure_folder, and
    // name_value_column to mode_group. The caption of name_value_column points to step 3 by
    // number, so renumbering the steps means changing that text as well.
    d.steps = {
        {.name = "name_file_template_doc", .kind = ParamKind::File, .caption = "1) Выберите шаблон документа",
         .widget = "select_file_template_doc", .file = FileKind::Docx, .help = "шаблон документа (.docx)"},
        {.name = "name_file_data_doc", .kind = ParamKind::File, .caption = "2) Выберите файл с данными",
         .widget = "select_file_data_doc", .file = FileKind::XlsxXlsm, .help = "файл с данными (.xlsx, .xlsm)"},
        {.name = "name_column", .kind = ParamKind::Entry,
         .caption = "3) Введите название колонки в таблице\n по которой будут создаваться имена файлов",
         .widget = "name_column", .initial = "", .help = "колонка, по значениям которой называются файлы"},
        {.name = "name_type_file", .kind = ParamKind::Entry, .caption = "4) Введите название создаваемых документов",
         .widget = "name_type_file", .initial = "", .help = "название создаваемых документов"},
        {.name = "path_to_end_folder_doc", .kind = ParamKind::Folder, .caption = "5) Выберите конечную папку",
         .widget = "select_end_folder_doc", .help = "конечная папка"},
        {.name = "mode_structure_folder", .kind = ParamKind::Check,
         .caption = "Поставьте галочку, если вам нужно чтобы файлы были сохранены по дополнительным папкам",
         .widget = "mode_structure_folder", .initial = "No", .help = "Yes: раскладывать файлы по папкам",
         .frame = options},
        {.name = "number_structure_folder", .kind = ParamKind::Entry,
         .caption = "Введите через запятую не более 3 порядковых номеров колонок по которым будет создаваться "
                    "структура папок.\nНапример: 4,15,8",
         .widget = "number_structure_folder", .initial = "",
         .help = "не более 3 порядковых номеров колонок для папок, например 4,15,8", .frame = options},
        {.name = "mode_full", .kind = ParamKind::Check,
         .caption = "Поставьте галочку, если вам нужно чтобы создавались ТОЛЬКО pdf файлы. Работает только в Windows!",
         .widget = "mode_full", .initial = "No", .help = "Yes: только PDF", .frame = options},
        {.name = "mode_combine", .kind = ParamKind::Check,
         .caption = "Поставьте галочку, если вам нужно чтобы все файлы были объединены в один", .widget = "mode_combine",
         .initial = "No", .help = "Yes: все документы в одном файле", .frame = options},
        {.name = "mode_pdf", .kind = ParamKind::Check,
         .caption = "Поставьте галочку, если вам нужно чтобы \nдополнительно создавались pdf версии документов",
         .widget = "mode_pdf", .initial = "No", .help = "Yes: дополнительно PDF", .frame = options},
        {.name = "mode_group", .kind = ParamKind::Check,
         .caption = "Поставьте галочку, если вам нужно создать один документ\nдля конкретного значения (например для "
                    "определенного ФИО)",
         .widget = "mode_group", .initial = "No", .padding = 10, .help = "Yes: документ для одного значения",
         .frame = options},
        {.name = "name_value_column", .kind = ParamKind::Entry,
         .caption = "Введите значение из колонки\nуказанной на шаге 3 для которого нужно создать один документ,\n"
                    "например конкретное ФИО",
         .widget = "name_value_column", .initial = "", .help = "значение для одного документа", .frame = options},
    };
    // Goes on from the five numbered steps; the options in between do not count.
    d.final_button = {.caption = "6) Создать документ(ы)", .font_size = 20};
    // Only the three pickers are required here. The column name, the document name and the options
    // are not looked at, so an empty entry or a tick without its matching entry passes this check
    // and reaches the tool.
    d.checks = {
        {.kind = Check::Kind::Chosen,
         .params = {"name_file_template_doc", "name_file_data_doc", "path_to_end_folder_doc"},
         .message = "Выберите шаблон,файл с данными и папку куда будут генерироваться файлы", .logged = true},
    };
    // This is the name of the folder step, and it must stay equal to the one in the steps, the
    // check and the run.
    d.result_folder = "path_to_end_folder_doc";
    // The check values reach the tool in another order than they stand on the tab.
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // The arguments are matched by position alone. The value for a single document comes
        // sixth, right after the result folder, though it is the last step on the tab. Then four
        // tick values stand side by side: pdf, combine, group, structure. They have the same type,
        // so the compiler would accept a swapped pair. Ticking just "mode_pdf", for example, makes
        // the seventh argument true and leaves the eighth to tenth false. The column numbers go on
        // as text, such as "4,15,8", and "mode_full" follows them as the last tick value.
        tool(f.path_text("name_file_template_doc"), f.path_text("name_file_data_doc"), f.text("name_column"),
             f.text("name_type_file"), f.path_text("path_to_end_folder_doc"), f.text("name_value_column"),
             f.checked("mode_pdf"), f.checked("mode_combine"), f.checked("mode_group"),
             f.checked("mode_structure_folder"), f.text("number_structure_folder"), f.checked("mode_full"), sink);
    };
    return d;
}

}  // namespace veltara::forms
