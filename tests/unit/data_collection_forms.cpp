// The data collection tabs (10, 12, 13, 14): their place, checks, messages
// and what they hand to their tools.
#include <gtest/gtest.h>

#include <optional>

#include "core/error_log.h"
#include "core/folders.h"
#include "forms/descriptor.h"
#include "forms/form_common.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;
using test::TempDir;

namespace {

using Given = std::vector<std::pair<std::string, std::string>>;

// Throws on an unknown command, so callers can use the reference without a null check and a
// mistyped name fails the test with that name in the text.
const Descriptor& tab(const std::string& command) {
    const Descriptor* d = find_descriptor(command);
    if (!d) throw std::logic_error("no tab for " + command);
    return *d;
}

// What one recorded run left behind. The checks passed exactly when passed has a value, since the
// recorder sets it only when the handler reaches the tool.
struct Handled {
    RecordingSink sink;
    RunOutcome outcome = RunOutcome::Done;
    std::optional<Values> passed;  // the form the run got, when it ran
};

// Runs the tab's handler with its tool replaced by a recorder.
Handled handle_recorded(const std::string& command, const Given& given) {
    // A copy, so that replacing run below does not touch the descriptor that the other tests look
    // up.
    Descriptor d = tab(command);
    Handled h;
    // Captures h by reference, which is valid because the handler calls it before this function
    // returns.
    d.run = [&](const Form& f, MessageSink&) { h.passed = f.values(); };
    Values values;
    // A text from collect_values means the test itself gave wrong input, not that a check of the
    // form failed, so it is thrown instead of being recorded.
    if (auto usage = collect_values(d, given, values)) throw std::logic_error(*usage);
    h.outcome = run_handler(d, values, h.sink);
    return h;
}

// Runs the tab's handler with its real tool.
RecordingSink handle(const std::string& command, const Given& given) {
    // Here the descriptor is used as registered, so the files named in the form are really read
    // and written. The outcome is dropped; callers judge the run by its messages and by the result
    // folder.
    Values values;
    const Descriptor& d = tab(command);
    if (auto usage = collect_values(d, given, values)) throw std::logic_error(*usage);
    RecordingSink sink;
    run_handler(d, values, sink);
    return sink;
}

// Joins kind and text, as in "error: ...", so one comparison covers the number of messages, their
// order, kind and wording. Titles are left out and need their own check.
std::vector<std::string> boxes(const RecordingSink& sink) {
    std::vector<std::string> out;
    for (const auto& m : sink.messages) out.push_back(std::string(kind_name(m.kind)) + ": " + m.text);
    return out;
}

}  // namespace

TEST(DataCollectionTabs, InTheirPlaces) {
    struct Expected {
        int tab;
        const char *command, *handler, *caption;
        bool organisation;
    };
    const Expected expected[] = {
        {10, "processing_structuring_data", "processing_extract_data_up", "Структурирование\n данных", true},
        {12, "counting_table_report", "processing_counting_report", "Подсчет\nданных", true},
        {13, "union_tables", "merge_tables", "Сбор\nданных", false},
        {14, "extract_data_from_hard_xlsx", "calculate_data", "Извлечение\nданных", false},
    };
    // Starting from 0 and requiring each number to be greater than the last proves that the tabs
    // are listed in order, without duplicates, from 1 upwards.
    int last_tab = 0;
    for (const auto& d : descriptors()) {
        EXPECT_GT(d.tab, last_tab);
        last_tab = d.tab;
    }
    for (const auto& e : expected) {
        SCOPED_TRACE(e.command);
        const Descriptor& d = tab(e.command);
        EXPECT_EQ(d.tab, e.tab);
        EXPECT_EQ(d.handler, e.handler);
        EXPECT_EQ(d.caption, e.caption);
        EXPECT_EQ(d.organisation, e.organisation);
        // The descriptor names its result folder by parameter key; this makes sure that such a
        // parameter exists in the same tab.
        EXPECT_TRUE(d.param(d.result_folder));
    }
    EXPECT_EQ(tab("counting_table_report").param("file_params")->caption, "1) Выберите файл c параметрами");
    EXPECT_EQ(tab("counting_table_report").param("file_params")->file, FileKind::XlsxXlsm);
    EXPECT_EQ(tab("union_tables").param("params_harvest")->file, FileKind::Xlsx);
    EXPECT_EQ(tab("union_tables").final_button.font_size, 20);
    EXPECT_TRUE(tab("counting_table_report").final_button.inside_frame);
}

// Every check of the four tabs with its message; the tool is then not called.
TEST(DataCollectionTabs, ChecksAndMessages) {
    // The expected messages are exact, including the space before a comma in two of them.
    const std::string tab10 = "Выберите файл с данными и папку куда будет генерироваться файл";
    const std::string tab12 = "Выберите файл с параметрами , папку с отчетами и папку куда будет генерироваться результат";
    const std::string tab13 = "Выберите папку с файлами,эталонный файл и папку куда будут генерироваться файлы";
    const std::string tab14 = "Выберите параметры ,папку или файл с данными и папку куда будут генерироваться файлы";
    struct Case {
        const char* what;
        std::string command;
        Given given;
        std::string message;
    };
    // Two rows fix the order for tab 12: equal folders are reported even though the parameters are
    // missing. Two cancelled pickers both hold an empty text, so they count as the same folder,
    // while a folder never chosen gives the message about missing choices. For tab 13 the
    // parameter workbook is required only with checkbox_harvest "2", so that row fills in
    // everything else.
    const Case cases[] = {
        {"tab 10, nothing chosen", "processing_structuring_data", {}, tab10},
        {"tab 10, no result folder", "processing_structuring_data", {{"data_folder", "/d"}}, tab10},
        {"tab 12, same folders without parameters", "counting_table_report",
         {{"report_dir", "/d"}, {"path_end_folder", "/d"}}, kSameFolderMessage},
        {"tab 12, two cancelled pickers", "counting_table_report",
         {{"file_params", "/p.xlsx"}, {"report_dir", ""}, {"path_end_folder", ""}}, kSameFolderMessage},
        {"tab 12, no report folder", "counting_table_report", {{"file_params", "/p.xlsx"}, {"path_end_folder", "/o"}},
         tab12},
        {"tab 12, no parameters", "counting_table_report", {{"report_dir", "/d"}, {"path_end_folder", "/o"}}, tab12},
        {"tab 13, no reference", "union_tables", {{"dir_name", "/d"}, {"path_to_end_folder_merger", "/o"}}, tab13},
        {"tab 13, variant В without parameters", "union_tables",
         {{"checkbox_harvest", "2"}, {"dir_name", "/d"}, {"file_standard_merger", "/e.xlsx"},
          {"path_to_end_folder_merger", "/o"}},
         tab13},
        {"tab 14, no data folder", "extract_data_from_hard_xlsx",
         {{"name_file_params_calculate_data", "/p.xlsx"}, {"path_to_end_folder_calculate_data", "/o"}}, tab14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The given paths do not exist, which does not matter because the checks compare the
        // values and the real tool is replaced.
        Handled h = handle_recorded(c.command, c.given);
        EXPECT_EQ(h.outcome, RunOutcome::CheckFailed);
        EXPECT_EQ(boxes(h.sink), (std::vector<std::string>{"error: " + c.message}));
        EXPECT_EQ(h.sink.messages[0].title, kTitle);
        EXPECT_FALSE(h.passed);
    }
}

// Only tab 10's failed check is written to the error log.
TEST(DataCollectionTabs, Tab10LogsItsCheck) {
    TempDir dir;
    const auto log = dir / "error.log";
    error_log::init(log);
    // Tab 12 goes first because both runs share one log: an empty file after it proves that it
    // wrote nothing, which could no longer be seen after tab 10.
    handle_recorded("counting_table_report", {});
    // Kept as a bool, because the log has more in it by the time of the expectations.
    const bool counting_logged = !test::read_bytes(log).empty();
    handle_recorded("processing_structuring_data", {});
    // Ends logging before the final read and before the temporary folder goes away.
    error_log::shutdown();
    EXPECT_FALSE(counting_logged);
    const std::string text = test::read_bytes(log);
    EXPECT_NE(text.find("AN ERROR HAS OCCURRED"), std::string::npos);
    EXPECT_NE(text.find("processing_extract_data_up"), std::string::npos);
}

// The other side of the checks: what counts as chosen, and what the tools get for entries nobody
// filled in. Variant В passes with an empty params_harvest, because a cancelled picker leaves an
// empty text, and the check only refuses a value that was never set.
TEST(DataCollectionTabs, PassedWhenChosen) {
    Handled h = handle_recorded("union_tables", {{"checkbox_harvest", "2"}, {"dir_name", "/d"},
                                                 {"file_standard_merger", "/e.xlsx"}, {"path_to_end_folder_merger", "/o"},
                                                 {"params_harvest", ""}});
    EXPECT_EQ(h.outcome, RunOutcome::Done);
    ASSERT_TRUE(h.passed);
    // An entry left alone arrives as an empty text, not as a missing value, so judging it is left
    // to the tool.
    EXPECT_EQ(h.passed->at("merger_entry_skip_rows"), std::string(""));
    h = handle_recorded("processing_structuring_data", {{"data_folder", "/d"}, {"result_folder", "/o"}});
    ASSERT_TRUE(h.passed);
    for (const char* entry : {"name_sheet", "quantity_header", "number_main_column", "quantity_cols"})
        EXPECT_EQ(h.passed->at(entry), std::string("")) << entry;
    h = handle_recorded("extract_data_from_hard_xlsx", {{"name_file_params_calculate_data", "/p.xlsx"},
                                                         {"files_calculate_data", "/d"},
                                                         {"path_to_end_folder_calculate_data", "/o"}});
    ASSERT_TRUE(h.passed);
    // The mode is a switch with a start value, so leaving it out gives kNo and not an empty text.
    EXPECT_EQ(h.passed->at("mode_text"), std::string(kNo));
}

// The parameter picker of tab 13 serves variant В only.
TEST(DataCollectionTabs, ParameterPickerOnlyForVariantB) {
    const Descriptor& d = tab("union_tables");
    Values values;
    // Leaves the start values in place, so the first refusal below is the one a user meets on a
    // fresh tab.
    ASSERT_FALSE(collect_values(d, {}, values));
    // The result is the message to show; an empty result means that the picker may open. It
    // depends on the current values, hence the changes to checkbox_harvest between the calls.
    EXPECT_EQ(picker_refusal(*d.param("params_harvest"), values),
              std::optional<std::string>("Выберите вариант слияния В и попробуйте снова "));
    values["checkbox_harvest"] = "1";
    EXPECT_TRUE(picker_refusal(*d.param("params_harvest"), values));
    values["checkbox_harvest"] = "2";
    EXPECT_FALSE(picker_refusal(*d.param("params_harvest"), values));
    // With the same values another picker of the tab is not refused, so the rule belongs to
    // params_harvest and not to the whole tab.
    EXPECT_FALSE(picker_refusal(*d.param("dir_name"), values));
}

// The real tools behind the tabs: entries reach them as typed, and variants
// А and Б get no parameter workbook even when one was picked.
TEST(DataCollectionTabs, ToolsGetTheFormAsTyped) {
    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    // One header row and one data row; the three tools below all read this folder. The reference
    // workbook has the header only, so the x in the merged table can come only from here.
    test::write_workbook(dir / "data" / "a.xlsx", {{"Л", {{Cell("заголовок")}, {Cell("x")}}}});
    test::write_workbook(dir / "ref.xlsx", {{"Л", {{Cell("заголовок")}}}});
    const std::string data = path_text(dir / "data"), out = path_text(dir / "out");

    // Both folders are chosen, so the form's checks pass and the message comes from the tool,
    // which gets four empty entries where it needs whole numbers.
    EXPECT_EQ(boxes(handle("processing_structuring_data", {{"data_folder", data}, {"result_folder", out}})),
              (std::vector<std::string>{
                  "error: Неправильные параметры! Количество строк заголовка, порядковый номер колонки с извлекаемыми "
                  "данными, количество колонок с данными которые нужно извлечь\nдолжны быть записаны ЦЕЛЫМИ числами "
                  "например 5."}));
    // The parameter path names no existing file. The merge further down succeeds all the same,
    // which shows that the path was held back from the tool in variant А.
    const Given merge{{"dir_name", data},
                      {"file_standard_merger", path_text(dir / "ref.xlsx")},
                      {"path_to_end_folder_merger", out},
                      {"params_harvest", path_text(dir / "нет такого.xlsx")}};
    EXPECT_EQ(boxes(handle("union_tables", merge)),
              (std::vector<std::string>{"error: Введите целое число в поле для ввода количества пропускаемых строк!!!"}));
    // A copy, since merge has to stay without the entry for the run above. The 1 skips the single
    // header row.
    Given with_skip = merge;
    with_skip.emplace_back("merger_entry_skip_rows", "1");
    EXPECT_EQ(boxes(handle("union_tables", with_skip)),
              (std::vector<std::string>{"info: Создание общей таблицы успешно завершено!!!"}));
    // The result's name carries the time of the run, so the file is looked up by its name with the
    // time removed. Its last row must hold the x from a.xlsx, with the text a before it and the
    // number 1 after it.
    EXPECT_EQ(test::sheet_rows(test::files_by_name_without_time(dir / "out")["Слияние по варианту А Общая таблица от"], "Л")
                  .back(),
              (std::vector<Cell>{Cell("a"), Cell("x"), Cell(1.0)}));

    // The parameters ask for the cell A2 under the name Ответ. In a.xlsx that is the x below the
    // header.
    test::write_workbook(dir / "params.xlsx", {{"Лист1", {{Cell("Показатель"), Cell("Адрес")}, {Cell("Ответ"), Cell("A2")}}}});
    // With "Yes" the tool must also write the table of text values that is looked for at the end.
    const Given extract{{"name_file_params_calculate_data", path_text(dir / "params.xlsx")},
                        {"files_calculate_data", data},
                        {"path_to_end_folder_calculate_data", out},
                        {"mode_text", "Yes"}};
    EXPECT_EQ(boxes(handle("extract_data_from_hard_xlsx", extract)),
              (std::vector<std::string>{"info: Обработка файлов успешно завершена!\nОбработано файлов:  1 из 1"}));
    // Looked up by name and not by counting files, because the merge has already written into the
    // same folder.
    EXPECT_EQ(test::files_by_name_without_time(dir / "out").count("Подсчет текстовых значений"), 1u);
}
