// Tab 1, "Стандартный\n отчет": the standard report.
#include "forms/tool_descriptors.h"

namespace veltara::forms {

namespace {

constexpr const char* kChooseMessage = "Выберите файл с параметрами,папку с данными, конечную папку";

}  // namespace

Descriptor standart_report_descriptor(Tool<decltype(standart_report::create_standart_report)> tool) {
    using standart_report::CountingVariant;
    Descriptor d;
    d.tab = 1;
    d.command = "create_standart_report";
    d.handler = "processing_standart_report";
    d.caption = "Стандартный\n отчет";
    d.banner = "Создание отчетов по стандарту Тальвик";
    d.organisation = true;
    d.steps = {
        {.name = "etalon_file", .kind = ParamKind::File, .caption = "1) Выберите эталонный файл",
         .widget = "select_file_etalon_standart_report", .file = FileKind::Xlsx, .help = "эталонный файл (.xlsx)"},
        {.name = "data_folder", .kind = ParamKind::Folder, .caption = "2) Выберите папку с исходными файлами",
         .widget = "select_folder_data_standart_report", .help = "папка с исходными файлами"},
        {.name = "raw_date", .kind = ParamKind::Entry,
         .caption = "3) Введите дату на которую будет считаться текущий возраст школьников в формате: ДД.ММ.ГГГГ "
                    "например 25.12.2024\nЕсли вы ничего не введете, то текущий возраст школьников будет считаться "
                    "на момент запуска программы\n",
         .widget = "var_select_date", .initial = "",
         .help = "дата для подсчета возраста ДД.ММ.ГГГГ; пусто - текущая дата"},
        {.name = "checkbox_expelled", .kind = ParamKind::Radio, .caption = "4) Выберите вариант подсчета",
         .widget = "checkbox_expelled", .initial = "0",
         .options = {"А) Подсчет БЕЗ семейной формы, самообразования,отсеянных", "Б) Подсчет БЕЗ отсеянных",
                     "В) Подсчет ВСЕХ (включая отсеянных, семейная форма, самообразование) "},
         .help = "вариант подсчета"},
        {.name = "path_egisso_params", .kind = ParamKind::File,
         .caption = "Выберите файл с параметрами ЕГИССО.\nНеобязательно, если вам не нужны файлы ЕГИССО",
         .widget = "select_file_params_egisso_standart_report", .initial = kNotChosen, .file = FileKind::Xlsx,
         .font_size = 8, .help = "файл с параметрами ЕГИССО (.xlsx), необязательно"},
        {.name = "path_end_folder", .kind = ParamKind::Folder, .caption = "5) Выберите конечную папку",
         .widget = "select_end_folder_standart_report", .help = "конечная папка"},
    };
    d.final_button = {.caption = "6) Создать отчеты", .font_size = 14};
    d.checks = {
        {.kind = Check::Kind::Date, .params = {"raw_date"}, .message = kDateMessage},
        {.kind = Check::Kind::SameFolder, .params = {"data_folder", "path_end_folder"}, .message = kSameFolderMessage,
         .choose_message = kChooseMessage},
        {.kind = Check::Kind::Chosen, .params = {"etalon_file"}, .message = kChooseMessage},
    };
    d.result_folder = "path_end_folder";
    d.run = [tool = std::move(tool)](const Form& f, MessageSink& sink) {
        // The ЕГИССО path starts as "Не выбрано"; an unset one reaches the tool as that same text.
        tool(f.path_text("etalon_file"), f.path_text("data_folder"), f.path("path_egisso_params").value_or(kNotChosen),
             f.path_text("path_end_folder"), f.choice_as<CountingVariant>("checkbox_expelled"), f.date("raw_date"),
             sink);
    };
    return d;
}

}  // namespace veltara::forms
