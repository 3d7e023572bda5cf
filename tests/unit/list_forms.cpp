// Tabs 5 and 6 from their descriptors: their place, their checks and
// messages, and what their handlers pass to the tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "forms/descriptor.h"
#include "forms/tool_descriptors.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;
using veltara::test::TempDir;

namespace {

// Spelled out here and not taken from the descriptors, so that a change of wording there fails the
// test.
const std::string kChoose = "Выберите файл с данными и папку куда будет генерироваться файл";

// Turns typed name and text pairs into Values through the same collect_values that the checks rely
// on. EXPECT is used because ASSERT needs a function returning void. *err is evaluated only when
// the check fails, that is, when there is an error to show.
Values values_of(const Descriptor& d, const std::vector<std::pair<std::string, std::string>>& given) {
    Values v;
    const auto err = collect_values(d, given, v);
    EXPECT_FALSE(err.has_value()) << *err;
    return v;
}

TEST(ListTabs, PlacesAmongTheTabs) {
    const Descriptor* birth = find_descriptor("proccessing_date");
    const Descriptor* list = find_descriptor("prepare_list");
    // ASSERT and not EXPECT, because the lines below dereference both pointers.
    ASSERT_NE(birth, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(birth->tab, 5);
    EXPECT_EQ(birth->handler, "calculate_date");
    EXPECT_EQ(birth->caption, "Обработка\nдат рождения");
    EXPECT_FALSE(birth->organisation);
    EXPECT_EQ(birth->final_button.caption, "4) Обработать");
    EXPECT_EQ(birth->final_button.font_size, 20);
    EXPECT_EQ(list->tab, 6);
    EXPECT_EQ(list->handler, "processing_preparation_file");
    EXPECT_EQ(list->caption, "Обработка\nсписка");
    EXPECT_EQ(list->final_button.caption, "3) Выполнить обработку");
    // Tab order in the list.
    std::vector<int> tabs;
    for (const auto& d : descriptors()) tabs.push_back(d.tab);
    // Equal neighbours also pass, so this allows several descriptors on one tab.
    EXPECT_TRUE(std::is_sorted(tabs.begin(), tabs.end()));
    // The parameters under the names of the tools' signatures, in screen order.
    std::vector<std::string> names;
    for (const auto& p : list->steps) names.push_back(p.name);
    // The handlers look the values up by these names, so a renamed step would break them; the
    // comparison also fixes the order.
    EXPECT_EQ(names, (std::vector<std::string>{"file_data", "path_end_folder", "checkbox_dupl", "checkbox_mix_alphabets",
                                               "checkbox_many_dupl", "number_dupl_columns"}));
    names.clear();
    for (const auto& p : birth->steps) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"raw_selected_date", "name_file_data_date", "path_to_end_folder_date",
                                               "name_column"}));
}

// A path never chosen gives the choose-message; tab 6 also logs it. The tool
// is not called.
TEST(ListTabs, ChooseMessage) {
    TempDir logdir;
    error_log::init(logdir / "error.log");
    for (const char* command : {"proccessing_date", "prepare_list"}) {
        SCOPED_TRACE(command);
        // A copy, so that replacing run below does not touch the shared descriptor.
        Descriptor d = *find_descriptor(command);
        bool called = false;
        d.run = [&](const Form&, MessageSink&) { called = true; };
        const std::string folder = d.result_folder;
        // Finds the file step by kind, since the position differs: prepare_list starts with
        // file_data, while proccessing_date has the date first and the file second.
        const std::string file = d.steps[d.steps[0].kind == ParamKind::File ? 0 : 1].name;
        // Nothing chosen, only the file, only the folder: one missing path is enough for the
        // message.
        for (const auto& given : std::vector<std::vector<std::pair<std::string, std::string>>>{
                 {}, {{file, "/in/list.xlsx"}}, {{folder, "/out"}}}) {
            RecordingSink sink;
            // Read anew in each pass, because the log grows from one pass to the next.
            const std::string log_before = test::read_bytes(logdir / "error.log");
            EXPECT_EQ(run_handler(d, values_of(d, given), sink), RunOutcome::CheckFailed);
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].text, kChoose);
            EXPECT_EQ(sink.messages[0].title, "Вельтара Школьная отчетность");
            // Compares two truth values, so it fails both when tab 6 does not log and when tab 5
            // does.
            EXPECT_EQ(test::read_bytes(logdir / "error.log").size() > log_before.size(),
                      std::string(command) == "prepare_list");
        }
        EXPECT_FALSE(called);
        // Cancelled pickers give empty text, which passes to the tool.
        RecordingSink sink;
        // A name given with empty text counts as chosen; only a name that was not given at all
        // stops the handler.
        EXPECT_EQ(run_handler(d, values_of(d, {{file, ""}, {folder, ""}}), sink), RunOutcome::Done);
        EXPECT_TRUE(called);
    }
    // Closes the log while its folder still exists; logdir is destroyed on return.
    error_log::shutdown();
}

// What the handlers hand over: entries as typed, "No" as false, even the
// column numbers with the third check button unticked.
TEST(ListTabs, HandlersPassTheFormAsTyped) {
    Descriptor list = *find_descriptor("prepare_list");
    struct ListCall {
        std::string file, folder, numbers;
        bool dupl, mix, many;
    };
    // Stays empty until the replaced run is called, which tells "not called" apart from "called
    // with empty values".
    std::optional<ListCall> call;
    list.run = [&](const Form& f, MessageSink&) {
        call = ListCall{f.path_text("file_data"), f.path_text("path_end_folder"), f.text("number_dupl_columns"),
                        f.checked("checkbox_dupl"), f.checked("checkbox_mix_alphabets"), f.checked("checkbox_many_dupl")};
    };
    RecordingSink sink;
    run_handler(list, values_of(list, {{"file_data", "/in/a.xlsx"}, {"path_end_folder", "/out"},
                                        {"number_dupl_columns", " 3, 1 "}}),
                sink);
    ASSERT_TRUE(call.has_value());
    // The spaces and the order are kept; reading the numbers is left to the tool.
    EXPECT_EQ(call->numbers, " 3, 1 ");
    EXPECT_FALSE(call->dupl || call->mix || call->many);
    // The third check button is ticked without column numbers, and the handler still calls the
    // tool, as the new values in call show.
    run_handler(list, values_of(list, {{"file_data", "/in/a.xlsx"}, {"path_end_folder", "/out"},
                                        {"checkbox_dupl", "Yes"}, {"checkbox_many_dupl", "Yes"}}),
                sink);
    EXPECT_TRUE(call->dupl);
    EXPECT_FALSE(call->mix);
    EXPECT_TRUE(call->many);
    Values v;
    // A check button takes fixed words only, so "да" gives an error and is not read as false.
    EXPECT_TRUE(collect_values(list, {{"checkbox_dupl", "да"}}, v).has_value());

    Descriptor birth = *find_descriptor("proccessing_date");
    std::vector<std::string> args;
    birth.run = [&](const Form& f, MessageSink&) {
        args = {f.text("raw_selected_date"), f.text("name_column"), f.path_text("name_file_data_date"),
                f.path_text("path_to_end_folder_date")};
    };
    run_handler(birth, values_of(birth, {{"name_file_data_date", "/in/b.xlsx"}, {"path_to_end_folder_date", "/out"}}),
                sink);
    // The date and the column name were not given and arrive as empty text, without a message from
    // the handler.
    EXPECT_EQ(args, (std::vector<std::string>{"", "", "/in/b.xlsx", "/out"}));  // the tool decides about the date
}

// Both tabs end to end through their handlers.
TEST(ListTabs, RunTheTools) {
    TempDir dir;
    const fs::path input = dir / "Список.xlsx";
    test::write_workbook(input, {test::SheetContent{"Лист1", {{"ФИО", "Дата рождения"}, {"иванов иван", "01.09.2010"}}}});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    struct Case {
        const char* command;
        std::vector<std::pair<std::string, std::string>> given;
    };
    const Case cases[] = {
        {"prepare_list",
         {{"file_data", path_text(input)}, {"path_end_folder", path_text(out)}, {"checkbox_dupl", "Yes"}}},
        {"proccessing_date",
         {{"raw_selected_date", "01.09.2024"}, {"name_column", "Дата рождения"},
          {"name_file_data_date", path_text(input)}, {"path_to_end_folder_date", path_text(out)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A reference is enough, as nothing in the descriptor is changed.
        const Descriptor& d = *find_descriptor(c.command);
        RecordingSink sink;
        EXPECT_EQ(run_handler(d, values_of(d, c.given), sink), RunOutcome::Done);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Данные успешно обработаны");
        // The success message alone would not show that a file was written, so the sink must also
        // have been told of a finished output.
        EXPECT_FALSE(sink.finished_outputs().empty());
    }
}

}  // namespace
