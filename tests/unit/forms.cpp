/*
 * Checks the path from a tab's form to its tool: given texts become a full set of values, the
 * descriptor's checks look at them in order, and the tool is called when they pass. Tools are
 * replaced by recorders or by small functions that fail or cancel, so no workbook is read, and a
 * recording sink keeps the boxes a user would see. The list of tabs and the window geometry are
 * compared with fixed tables. Tests of the error log open it before the run and shut it down
 * before reading the file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/error_log.h"
#include "core/messages.h"
#include "forms/descriptor.h"
#include "support/form_support.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;

namespace {

// Written out here, unlike the date and same-folder texts, so a change of the wording shows up as
// a failure. The missing space after the first comma belongs to the expected text.
constexpr const char* kChooseMessage = "Выберите файл с параметрами,папку с данными, конечную папку";

// The arguments of one call of the report tool. expelled starts at -1 because 0 is a real choice,
// so a value that was never set cannot pass for one.
struct ReportCall {
    std::string etalon, data, egisso, end;
    int expelled = -1;
    DateTime date;
};

// The report tab with its tool replaced by a recorder.
class FakeReport {
public:
    // The recorder put into the descriptor captures this, so a FakeReport has to stay where it was
    // built: the recorder in a copy would go on writing to the original.
    FakeReport()
        : descriptor(standart_report_descriptor([this](const std::string& etalon, const std::string& data,
                                                       const std::string& egisso, const std::string& end,
                                                       standart_report::CountingVariant expelled,
                                                       const DateTime& date, MessageSink&) {
              // Each call replaces the one before it. An empty call means that the tool was not
              // reached, which is how the tests tell a failed check from a run.
              call = ReportCall{etalon, data, egisso, end, static_cast<int>(expelled), date};
          })) {}
    // Runs the handler with these values, the rest at their start values.
    RunOutcome run(const Values& given, MessageSink& sink) const {
        // This can be const although the recorder changes call, because the change goes through
        // the pointer captured in the constructor.
        return test::run_with_values(descriptor, given, sink);
    }
    Descriptor descriptor;
    std::optional<ReportCall> call;
};

// The least a user must choose for the report's checks to pass; the remaining fields keep their
// start values. Tests change single entries of the returned map.
Values chosen_form() {
    return {{"etalon_file", "/in/etalon.xlsx"}, {"data_folder", "/in/classes"}, {"path_end_folder", "/out"}};
}

}  // namespace

TEST(WindowSize, ScreensOfTheTable) {
    // The rows fit one rule: the width is the full screen below 1024, 90% at 1024 to 1920, 80% at
    // 2560 and 60% at 3840, the height is 80%, and the window is centred. Fractions are cut off:
    // for 1366 x 768 the size is 1229 x 614, x is (1366 - 1229) / 2 = 68 and y is (768 - 614) / 2
    // = 77. The 1023 and 1024 rows pin the lower limit.
    struct Case { int w, h; WindowGeometry g; };
    const Case cases[] = {
        {1920, 1080, {96, 108, 1728, 864}},
        {3840, 2160, {768, 216, 2304, 1728}},
        {800, 600, {0, 60, 800, 480}},
        {1366, 768, {68, 77, 1229, 614}},
        {2560, 1440, {256, 144, 2048, 1152}},
        {1024, 768, {51, 77, 921, 614}},
        {1023, 768, {0, 77, 1023, 614}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(set_window_size(c.w, c.h), c.g);
    }
}

// The first failing check decides the one message; the tool is then not called.
TEST(StandartReportHandler, ChecksInOrderWithTheirMessages) {
    struct Case {
        const char* what;
        // No value means that the picker was never used; an empty string means that it was opened
        // and cancelled. The checks treat the two differently, so the table must be able to state
        // both.
        std::optional<std::string> etalon, data, end;
        std::string date;
        const char* message;
    };
    const std::optional<std::string> none;
    const std::optional<std::string> e{"/in/etalon.xlsx"}, d{"/in/classes"}, o{"/out"};
    // The order shown is date, then same folders, then missing choices: a bad date wins over an
    // empty form, and equal folders win over a missing reference. Two cancelled pickers both hold
    // "" and count as the same folder, while two unused ones do not. "31.02.2024" has the right
    // form but names no day, and "1.9.2024" lacks the two-digit day and month.
    const Case cases[] = {
        {"nothing chosen", none, none, none, "", kChooseMessage},
        {"date before folders", none, none, none, "1.9.2024", kDateMessage},
        {"short day and month", e, d, o, "1.9.2024", kDateMessage},
        {"dashes", e, d, o, "01-09-2024", kDateMessage},
        {"no such day", e, d, o, "31.02.2024", kDateMessage},
        {"letters only", e, d, o, "сегодня", kDateMessage},
        {"same folders before reference", none, d, d, "", kSameFolderMessage},
        {"two cancelled folder pickers", e, std::string(), std::string(), "", kSameFolderMessage},
        {"data folder never chosen", e, none, o, "", kChooseMessage},
        {"result folder never chosen", e, d, none, "", kChooseMessage},
        {"reference never chosen", none, d, o, "", kChooseMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReport fake;
        RecordingSink sink;
        // An entry without a value is passed on as such, so a case can also describe a picker that
        // was never used.
        EXPECT_EQ(fake.run({{"etalon_file", c.etalon}, {"data_folder", c.data}, {"path_end_folder", c.end},
                            {"raw_date", c.date}},
                           sink),
                  RunOutcome::CheckFailed);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].title, kTitle);
        EXPECT_EQ(sink.messages[0].text, c.message);
        EXPECT_FALSE(fake.call.has_value());
    }
}

TEST(StandartReportHandler, ReadableDatesReachTheTool) {
    struct Case { std::string typed; DateTime expected; };
    // The date may stand inside other text. It is read with the day first, so 01.09 is 1
    // September; in "05.13.2024" there is no month 13, and it is read as 13 May.
    const Case cases[] = {
        {"01.09.2024", {2024, 9, 1}},
        {"на 01.09.2024 г.", {2024, 9, 1}},
        {"25.12.2024", {2024, 12, 25}},
        {"05.13.2024", {2024, 5, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FakeReport fake;
        auto f = chosen_form();
        f["raw_date"] = c.typed;
        RecordingSink sink;
        EXPECT_EQ(fake.run(f, sink), RunOutcome::Done);
        EXPECT_TRUE(sink.messages.empty());
        ASSERT_TRUE(fake.call.has_value());
        EXPECT_EQ(fake.call->date.date_only(), c.expected);
    }
}

TEST(StandartReportHandler, UntouchedFormPassesItsStartValues) {
    FakeReport fake;
    // The clock is read on both sides of the run, since the moment the handler takes cannot be
    // known exactly; the date it passes must lie between the two.
    const DateTime before = DateTime::now();
    RecordingSink sink;
    fake.run(chosen_form(), sink);
    const DateTime after = DateTime::now();
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "/in/etalon.xlsx");
    EXPECT_EQ(fake.call->data, "/in/classes");
    // The optional parameter file has a start text instead of no value, and the tool receives that
    // text unchanged. It is a different value from the empty one left by a cancelled picker.
    EXPECT_EQ(fake.call->egisso, "Не выбрано");
    EXPECT_EQ(fake.call->end, "/out");
    EXPECT_EQ(fake.call->expelled, 0);
    // An empty date entry is the moment of the press.
    EXPECT_LE(before, fake.call->date);
    EXPECT_LE(fake.call->date, after);
}

TEST(StandartReportHandler, CancelledPickersPassEmptyText) {
    FakeReport fake;
    auto f = chosen_form();
    // An empty text counts as chosen, so this passes the check that refuses a reference never
    // picked, and the tool gets "" as its path. The data and result folders keep their different
    // values, or the same-folder check would stop the run.
    f["etalon_file"] = "";
    f["path_egisso_params"] = "";
    // Choices travel as text in the form and reach the tool as the matching enum value, here 2.
    f["checkbox_expelled"] = "2";
    RecordingSink sink;
    fake.run(f, sink);
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "");
    EXPECT_EQ(fake.call->egisso, "");
    EXPECT_EQ(fake.call->expelled, 2);
}

TEST(Descriptors, TabsInOrderWithTheirCommands) {
    // Tab number, command and handler are compared as one list, so a moved, missing or extra tab
    // fails as well as a renamed one. The spelling counts as it stands, since find_descriptor
    // looks a tool up by its command.
    std::vector<std::pair<int, std::string>> tabs;
    for (const auto& d : descriptors()) tabs.emplace_back(d.tab, d.command + "|" + d.handler);
    EXPECT_EQ(tabs, (std::vector<std::pair<int, std::string>>{
                        {1, "create_standart_report|processing_standart_report"},
                        {2, "create_local_report|processing_local_report"},
                        {3, "fix_files_egisso|processing_fix_files_egisso"},
                        {4, "final_checking_files_egisso|processing_final_check_egisso"},
                        {5, "proccessing_date|calculate_date"},
                        {6, "prepare_list|processing_preparation_file"},
                        {7, "generate_docs_from_template|generate_docs_other"},
                        {8, "processing_create_batch_documents|generate_docs_batch"},
                        {9, "find_diffrence|processing_diffrence"},
                        {10, "processing_structuring_data|processing_extract_data_up"},
                        {11, "union_files_xlsx|processing_union_file_xlsx"},
                        {12, "counting_table_report|processing_counting_report"},
                        {13, "union_tables|merge_tables"},
                        {14, "extract_data_from_hard_xlsx|calculate_data"},
                        {15, "split_table|processing_split_table"}}));
    for (const auto& d : descriptors()) {
        SCOPED_TRACE(d.command);
        // The result folder is stored as the name of a parameter, so a typing mistake there would
        // compile and show up just at run time. The same goes for the names in the checks below.
        EXPECT_NE(d.param(d.result_folder), nullptr);
        EXPECT_TRUE(d.run);
        // Every check names parameters of its tab.
        for (const auto& c : d.checks)
            for (const auto& p : c.params) EXPECT_NE(d.param(p), nullptr) << p;
    }
}

TEST(Descriptors, StandartReportParametersAndDefaults) {
    const Descriptor* d = find_descriptor("create_standart_report");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->handler, "processing_standart_report");
    std::vector<std::string> names;
    for (const auto& p : d->steps) names.push_back(p.name);
    // The steps of the tab, top to bottom.
    EXPECT_EQ(names, (std::vector<std::string>{"etalon_file", "data_folder", "raw_date", "checkbox_expelled",
                                               "path_egisso_params", "path_end_folder"}));
    Values v;
    // With nothing given, the values still hold an entry for each parameter of the tab. File and
    // folder pickers have no value, the others have their start text; at() would throw if an entry
    // were absent.
    ASSERT_FALSE(collect_values(*d, {}, v).has_value());
    EXPECT_FALSE(v.at("etalon_file").has_value());
    EXPECT_FALSE(v.at("data_folder").has_value());
    EXPECT_EQ(v.at("path_egisso_params"), std::optional<std::string>("Не выбрано"));
    EXPECT_EQ(v.at("checkbox_expelled"), std::optional<std::string>("0"));
    EXPECT_EQ(v.at("raw_date"), std::optional<std::string>(""));
    // An unknown command gives a null pointer and not an exception, so a caller has to test the
    // result before using it.
    EXPECT_EQ(find_descriptor("no_such_tool"), nullptr);
}

TEST(Descriptors, UsageErrors) {
    const Descriptor& d = *find_descriptor("create_standart_report");
    using Given = std::vector<std::pair<std::string, std::string>>;
    // An unknown name, a choice outside 0 to 2, a choice that is no number or is empty, and a
    // parameter given twice. The last is refused instead of letting the second value win.
    const Given bad[] = {
        {{"nope", "x"}},
        {{"checkbox_expelled", "3"}},
        {{"checkbox_expelled", "-1"}},
        {{"checkbox_expelled", "a"}},
        {{"checkbox_expelled", ""}},
        {{"etalon_file", "a"}, {"etalon_file", "b"}},
    };
    for (const auto& g : bad) {
        Values v;
        // collect_values returns the error if there is one, so a result that holds a value means
        // refusal.
        EXPECT_TRUE(collect_values(d, g, v).has_value()) << g[0].first << "=" << g[0].second;
    }
    Values v;
    // The highest choice is accepted, which together with the refused 3 above fixes the end of the
    // range.
    EXPECT_FALSE(collect_values(d, {{"checkbox_expelled", "2"}}, v).has_value());
}

TEST(Descriptors, HandlerRunsTheToolWithNamedValues) {
    FakeReport fake;
    Values v;
    // The pairs are not in the order of the tab's steps, so each has to be placed by its name.
    ASSERT_FALSE(collect_values(fake.descriptor,
                                {{"etalon_file", "e.xlsx"},
                                 {"data_folder", "data"},
                                 {"path_egisso_params", "params.xlsx"},
                                 {"path_end_folder", "out"},
                                 {"checkbox_expelled", "1"},
                                 {"raw_date", "на 25.12.2024"}},
                                v)
                     .has_value());
    RecordingSink sink;
    EXPECT_EQ(run_handler(fake.descriptor, v, sink), RunOutcome::Done);
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "e.xlsx");
    EXPECT_EQ(fake.call->data, "data");
    EXPECT_EQ(fake.call->egisso, "params.xlsx");
    EXPECT_EQ(fake.call->end, "out");
    EXPECT_EQ(fake.call->expelled, 1);
    // The whole value is compared here, so a typed date must arrive with midnight as its time,
    // unlike an empty entry, which carries the moment of the run.
    EXPECT_EQ(fake.call->date, (DateTime{2024, 12, 25}));

    // The same checks as the tab: a value missing on the command line is a picker never used.
    fake.call.reset();
    // The same v is used again on purpose. The result folder from the first call must not survive
    // in it, or the check would pass and the tool would be called.
    ASSERT_FALSE(collect_values(fake.descriptor, {{"etalon_file", "e.xlsx"}, {"data_folder", "data"}}, v).has_value());
    RecordingSink sink2;
    EXPECT_EQ(run_handler(fake.descriptor, v, sink2), RunOutcome::CheckFailed);
    EXPECT_FALSE(fake.call.has_value());
    ASSERT_EQ(sink2.messages.size(), 1u);
    EXPECT_EQ(sink2.messages[0].text, kChooseMessage);
}

// A run replaced on a copy of a descriptor sees the checked form.
TEST(Descriptors, ReplacedRunSeesTheCheckedForm) {
    // The descriptors are shared by the whole program, so run is replaced on a copy; the entry
    // found by find_descriptor stays as it is.
    Descriptor d = *find_descriptor("split_table");
    std::optional<std::int64_t> number;
    std::optional<bool> separate;
    // The results are optional so that a run that was never called differs from one that read 0 or
    // false. They are captured by reference and must outlive d's call.
    d.run = [&](const Form& f, MessageSink&) {
        number = f.number("number_column");
        separate = f.choice_as<split_table::SplitVariant>("checkbox_split") == split_table::SplitVariant::SeparateFiles;
    };
    Values v;
    // The column number has spaces and a plus sign around it; the form has to accept this and give
    // 12. Choice 1 stands for separate files.
    ASSERT_FALSE(collect_values(d,
                                {{"number_column", " +12 "}, {"checkbox_split", "1"}, {"file_data_split", "t.xlsx"},
                                 {"path_to_end_folder", "out"}},
                                v)
                     .has_value());
    RecordingSink sink;
    EXPECT_EQ(run_handler(d, v, sink), RunOutcome::Done);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(separate, true);
    EXPECT_TRUE(sink.messages.empty());
}

// A cancel request stops the run with the cancelled-run box, which names the
// outputs finished so far within the result folder.
TEST(Descriptors, CancelledRunNamesItsFinishedOutputs) {
    Descriptor d = *find_descriptor("union_files_xlsx");
    // The run reports two outputs, asks for its own cancellation and then reaches the point where
    // a request takes effect. The info after it must not appear, which the count of one message
    // below confirms.
    d.run = [](const Form&, MessageSink& sink) {
        sink.output_written("/out/Свод 10_00_00.xlsx");
        sink.output_written("/out/sub/Ошибки.xlsx");
        sink.request_cancel();
        sink.check_cancel();
        sink.info("not reached");
    };
    Values v;
    // The end folder given here is the prefix removed from the reported paths:
    // "/out/sub/Ошибки.xlsx" is listed as "sub/Ошибки.xlsx".
    ASSERT_FALSE(collect_values(d, {{"data_folder", "/in"}, {"end_folder", "/out"}}, v).has_value());
    RecordingSink sink;
    EXPECT_EQ(run_handler(d, v, sink), RunOutcome::Cancelled);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(sink.messages[0].text,
              "Обработка отменена.\nГотовые файлы в конечной папке:\nСвод 10_00_00.xlsx\nsub/Ошибки.xlsx");

    // A request left over from an earlier run does not stop the next one.
    d.run = [](const Form&, MessageSink& sink) { sink.info("done"); };
    // The same sink is passed again because it is the one that received the request. Its messages
    // are kept from the first run, so the new one is looked up at the end.
    EXPECT_EQ(run_handler(d, v, sink), RunOutcome::Done);
    EXPECT_EQ(sink.messages.back().text, "done");
    // With no finished outputs the text says so, instead of ending in a heading with an empty
    // list.
    EXPECT_EQ(cancelled_text({}), "Обработка отменена.\nГотовых файлов нет.");
}

TEST(Guard, UncaughtFailuresBecomeAnErrorBoxAndALogEntry) {
    test::TempDir dir;
    const auto log = dir / "error.log";
    error_log::init(log);
    struct Case { std::function<void()> throw_it; std::string in_text; };
    // The second case throws an int, which has no what() text and is not caught as std::exception.
    // The box then shows the general wording, and the log has to contain "unknown failure" for it.
    const Case cases[] = {
        {[] { throw std::runtime_error("диск переполнен"); }, "диск переполнен"},
        {[] { throw 42; }, "Непредвиденная ошибка"},
    };
    for (const auto& c : cases) {
        // The lambda takes whatever arguments the tool is called with, so it need not repeat the
        // signature. It refers to c, which lives as long as this pass of the loop.
        Descriptor d = standart_report_descriptor([&](auto&&...) { c.throw_it(); });
        Values v;
        // The three choices are needed to get past the form checks. Without them the outcome would
        // be CheckFailed and nothing would be thrown.
        collect_values(d, {{"etalon_file", "e"}, {"data_folder", "d"}, {"path_end_folder", "o"}}, v);
        RecordingSink sink;
        EXPECT_EQ(run_handler(d, v, sink), RunOutcome::Failed);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        // rfind with position 0 can match only at the start, so this tests that the box begins
        // with the prefix.
        EXPECT_EQ(sink.messages[0].text.rfind("Непредвиденная ошибка: ", 0), 0u);
        EXPECT_NE(sink.messages[0].text.find(c.in_text), std::string::npos);
    }
    // The log is closed before it is read, so that both entries are in the file. They are checked
    // together because the two cases write to the same log.
    error_log::shutdown();
    const std::string logged = test::read_bytes(log);
    EXPECT_NE(logged.find("AN ERROR HAS OCCURRED"), std::string::npos);
    EXPECT_NE(logged.find("диск переполнен"), std::string::npos);
    EXPECT_NE(logged.find("unknown failure"), std::string::npos);
}

TEST(Guard, FormChecksWriteNothingToTheLog) {
    test::TempDir dir;
    const auto log = dir / "error.log";
    error_log::init(log);
    FakeReport fake;
    RecordingSink sink;
    // An empty form fails at its checks, which is a mistake of the user and not a failure of the
    // program.
    fake.run({}, sink);
    error_log::shutdown();
    // The single message proves that the check did run, so the empty log below is not empty merely
    // because nothing happened.
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(test::read_bytes(log), "");
}
