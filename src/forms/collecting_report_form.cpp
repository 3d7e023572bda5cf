// Tab 13, "Сбор\nданных": the merge of like workbooks.
#include "forms/param_builders.h"
#include "forms/tool_descriptors.h"
#include "tables/collecting_report.h"

namespace veltara::forms {

namespace {

// Shared by both checks below, so a forgotten folder and a forgotten parameter workbook give the
// same box.
constexpr const char* kChooseMessage =
    "Выберите папку с файлами,эталонный файл и папку куда будут генерироваться файлы";
// Compared with Form::choice, which returns the index of the chosen button. ByParams therefore has
// to equal the position of the third option, 2; reordering the captions or the enum alone would
// tie the parameter workbook to the wrong variant.
constexpr std::size_t kVariantB = static_cast<std::size_t>(collecting_report::HarvestVariant::ByParams);

}  // namespace

Descriptor collecting_report_descriptor() {
    Descriptor d = tab_descriptor(
        13, "union_tables", "merge_tables", "Сбор\nданных",
        "Слияние файлов Excel с одинаковой структуройПРИМЕЧАНИЕ\nДля корректной работы программы уберите из таблицы\n "
        "объединенные ячейки",
        false);
    // This step and the next are built ahead of the list because they need fields set after their
    // builders return.
    Param skip = entry_param(
        "merger_entry_skip_rows",
        "5) Введите количество строк\nв листах,чтобы пропустить\nзаголовок\nТОЛЬКО для вариантов слияния А и Б ",
        "количество строк заголовка, которые нужно пропустить (варианты 0 и 1)");
    skip.padding = 10;
    skip.entry_width = 5;
    Param params = file_param("params_harvest", "Выберите файл с параметрами слияния\nТОЛЬКО для варианта В",
                              "select_params_file_merger", FileKind::Xlsx,
                              "файл с параметрами слияния (.xlsx), только для варианта 2");
    // picker_refusal compares the radio's current value with this one: at 0 or 1 the button shows
    // the message and opens no dialog, at 2 it opens. collect_values does not look at this rule,
    // so a path given on the command line together with variant 0 is accepted and then left out by
    // the run.
    params.only_with = Param::OnlyWith{"checkbox_harvest", kVariantB, "Выберите вариант слияния В и попробуйте снова "};
    d.steps = {
        radio_param("checkbox_harvest", "1) Выберите вариант слияния",
                    {"А) Простое слияние по названию листов", "Б) Слияние по порядку листов",
                     "В) Сложное слияние по названию листов"},
                    "вариант слияния: 0 - по названию листов; 1 - по порядку листов; 2 - по файлу параметров"),
        folder_param("dir_name", "2) Выберите папку с данными", "select_folder_data_merger", "папка с файлами"),
        file_param("file_standard_merger", "3) Выберите эталонный файл", "select_standard_file_merger",
                   FileKind::XlsxXlsm, "эталонный файл (.xlsx, .xlsm)"),
        folder_param("path_to_end_folder_merger", "4) Выберите конечную папку", "select_end_folder_merger",
                     "конечная папка"),
        skip,
        params,
    };
    d.final_button = final_button("6) Произвести слияние \nфайлов", 20);

    Check params_chosen;
    params_chosen.kind = Check::Kind::Custom;
    // A plain Chosen check would demand the parameter workbook for each variant. This one asks for
    // it only at choice 2, so variants 0 and 1 pass with the picker untouched.
    params_chosen.custom = [](Form& f) -> std::optional<std::string> {
        if (f.choice("checkbox_harvest") == kVariantB && never_chosen(f.path("params_harvest"))) return kChooseMessage;
        return std::nullopt;
    };
    // The paths needed by all three variants are checked first, and the check that depends on the
    // radio comes after them.
    d.checks = {chosen_check({"dir_name", "file_standard_merger", "path_to_end_folder_merger"}, kChooseMessage),
                params_chosen};
    d.result_folder = "path_to_end_folder_merger";
    // The number of rows to skip is handed over as typed: no WholeNumber check is listed, so
    // Form::number would throw for it. The parameter path stays nullopt for variants 0 and 1,
    // which lets the tool tell "not used" from an empty path.
    d.run = [](const Form& f, MessageSink& sink) {
        const auto variant = f.choice_as<collecting_report::HarvestVariant>("checkbox_harvest");
        // Only variant В takes a parameter workbook, even when one was picked before.
        std::optional<std::string> params;
        if (variant == collecting_report::HarvestVariant::ByParams) params = f.path_text("params_harvest");
        collecting_report::union_tables(variant, f.text("merger_entry_skip_rows"), f.path_text("file_standard_merger"),
                                        f.path_text("dir_name"), f.path_text("path_to_end_folder_merger"), params,
                                        sink);
    };
    return d;
}

}  // namespace veltara::forms
