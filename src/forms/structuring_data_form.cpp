// Tab 10, "Структурирование\n данных": structuring data.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "tables/structuring_data.h"

namespace veltara::forms {

// Takes no tool argument, unlike the report and split tabs: the run calls the operation directly,
// so a test that wants other behaviour has to replace the run itself.
Descriptor structuring_data_descriptor() {
    // The command carries the name of the tool operation, while the handler has a different one;
    // the two are not interchangeable.
    Descriptor d = tab_descriptor(10, "processing_structuring_data", "processing_extract_data_up",
                                  "Структурирование\n данных",
                                  "Извлечение данных из таблиц (в том числе из учебных планов)\nдля последующей обработки",
                                  true);
    // The header height, the main column and the number of columns are plain text entries. No
    // check below looks at them, so reading them as numbers is left to the tool.
    d.steps = {
        entry_param("name_sheet", "1) Введите наименование листа на котором располагаются данные",
                    "название листа с данными"),
        entry_param("quantity_header", "2) Введите количество строк, которые занимает заголовок таблицы. Например 4",
                    "количество строк заголовка"),
        entry_param("number_main_column",
                    "3) Введите порядковый номер колонки по которой будет происходить обработка.\nНапример колонка "
                    "Предмет является пятой по порядку с начала таблицы, значит нужно ввести число 5",
                    "порядковый номер колонки, по которой собираются данные (с 1)"),
        entry_param("quantity_cols",
                    "4) Введите количество колонок с данными которые нужно собрать.\nНапример если таблица занимает "
                    "15 колонок, значит нужно ввести 15",
                    "количество колонок с данными"),
        folder_param("data_folder", "5) Выберите папку с данными", "select_data_folder_extract_data_up",
                     "папка с файлами"),
        folder_param("result_folder", "6) Выберите конечную папку", "select_end_folder_extract_data_up",
                     "конечная папка"),
    };
    d.final_button = final_button("7) Обработать данные", 14);
    // Covers the two folders, the paths this tab asks for; the sheet name and the three numbers
    // are not part of it.
    d.checks = {chosen_check({"data_folder", "result_folder"},
                             "Выберите файл с данными и папку куда будет генерироваться файл", true)};
    d.result_folder = "result_folder";
    d.run = [](const Form& f, MessageSink& sink) {
        // The two folders come first, although they are steps 5 and 6, then the four entries in
        // form order. All of these are passed as text, so the compiler may not notice two of them
        // swapped. With the examples from the captions, the last three would arrive as "4", "5"
        // and "15".
        structuring_data::processing_structuring_data(f.path_text("data_folder"), f.path_text("result_folder"),
                                                      f.text("name_sheet"), f.text("quantity_header"),
                                                      f.text("number_main_column"), f.text("quantity_cols"), sink);
    };
    return d;
}

}  // namespace veltara::forms
