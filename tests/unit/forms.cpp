#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/error_log.h"
#include "core/messages.h"
#include "forms/form_common.h"
#include "forms/registry.h"
#include "forms/standart_report_form.h"
#include "forms/tool_hooks.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;

namespace {

struct ReportCall {
    std::string etalon, data, egisso, end;
    int expelled = -1;
    DateTime date;
};

// Replaces the report tool with a recorder for the life of the object.
class FakeReport {
public:
    FakeReport() {
        tools().create_standart_report = [this](const std::string& etalon, const std::string& data,
                                                 const std::string& egisso, const std::string& end,
                                                 standart_report::CountingVariant expelled, const DateTime& date,
                                                 MessageSink&) {
            call = ReportCall{etalon, data, egisso, end, static_cast<int>(expelled), date};
        };
    }
    std::optional<ReportCall> call;

private:
    ScopedTools restore_;
};

StandartReportForm chosen_form() {
    StandartReportForm f;
    f.name_file_etalon_standart_report = "/in/etalon.xlsx";
    f.path_folder_standart_report = "/in/classes";
    f.path_to_end_folder_standart_report = "/out";
    return f;
}

}  // namespace

TEST(WindowSize, ScreensOfTheTable) {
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
        std::optional<std::string> etalon, data, end;
        std::string date;
        const char* message;
    };
    const std::optional<std::string> none;
    const std::optional<std::string> e{"/in/etalon.xlsx"}, d{"/in/classes"}, o{"/out"};
    const Case cases[] = {
        {"nothing chosen", none, none, none, "", kStandartReportChooseMessage},
        {"date before folders", none, none, none, "1.9.2024", kDateMessage},
        {"short day and month", e, d, o, "1.9.2024", kDateMessage},
        {"dashes", e, d, o, "01-09-2024", kDateMessage},
        {"no such day", e, d, o, "31.02.2024", kDateMessage},
        {"letters only", e, d, o, "сегодня", kDateMessage},
        {"same folders before reference", none, d, d, "", kSameFolderMessage},
        {"two cancelled folder pickers", e, std::string(), std::string(), "", kSameFolderMessage},
        {"data folder never chosen", e, none, o, "", kStandartReportChooseMessage},
        {"result folder never chosen", e, d, none, "", kStandartReportChooseMessage},
        {"reference never chosen", none, d, o, "", kStandartReportChooseMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReport fake;
        StandartReportForm f;
        f.name_file_etalon_standart_report = c.etalon;
        f.path_folder_standart_report = c.data;
        f.path_to_end_folder_standart_report = c.end;
        f.var_select_date = c.date;
        RecordingSink sink;
        processing_standart_report(f, sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].title, kTitle);
        EXPECT_EQ(sink.messages[0].text, c.message);
        EXPECT_FALSE(fake.call.has_value());
    }
}

TEST(StandartReportHandler, ReadableDatesReachTheTool) {
    struct Case { std::string typed; DateTime expected; };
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
        f.var_select_date = c.typed;
        RecordingSink sink;
        processing_standart_report(f, sink);
        EXPECT_TRUE(sink.messages.empty());
        ASSERT_TRUE(fake.call.has_value());
        EXPECT_EQ(fake.call->date.date_only(), c.expected);
    }
}

TEST(StandartReportHandler, UntouchedFormPassesItsStartValues) {
    FakeReport fake;
    const DateTime before = DateTime::now();
    RecordingSink sink;
    processing_standart_report(chosen_form(), sink);
    const DateTime after = DateTime::now();
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "/in/etalon.xlsx");
    EXPECT_EQ(fake.call->data, "/in/classes");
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
    f.name_file_etalon_standart_report = "";
    f.name_file_params_egisso_standart_report = "";
    f.checkbox_expelled = 2;
    RecordingSink sink;
    processing_standart_report(f, sink);
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "");
    EXPECT_EQ(fake.call->egisso, "");
    EXPECT_EQ(fake.call->expelled, 2);
}

TEST(Registry, StandartReportParametersAndDefaults) {
    const Command* c = find_command("create_standart_report");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->handler, "processing_standart_report");
    std::vector<std::string> names;
    for (const auto& p : c->params) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"etalon_file", "data_folder", "path_egisso_params",
                                               "path_end_folder", "checkbox_expelled", "raw_date"}));
    Values v;
    ASSERT_FALSE(collect_values(*c, {}, v).has_value());
    EXPECT_FALSE(v.at("etalon_file").has_value());
    EXPECT_FALSE(v.at("data_folder").has_value());
    EXPECT_EQ(v.at("path_egisso_params"), std::optional<std::string>("Не выбрано"));
    EXPECT_EQ(v.at("checkbox_expelled"), std::optional<std::string>("0"));
    EXPECT_EQ(v.at("raw_date"), std::optional<std::string>(""));
    EXPECT_EQ(find_command("no_such_tool"), nullptr);
}

TEST(Registry, UsageErrors) {
    const Command& c = *find_command("create_standart_report");
    using Given = std::vector<std::pair<std::string, std::string>>;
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
        EXPECT_TRUE(collect_values(c, g, v).has_value()) << g[0].first << "=" << g[0].second;
    }
    Values v;
    EXPECT_FALSE(collect_values(c, {{"checkbox_expelled", "2"}}, v).has_value());
}

TEST(Registry, CommandRunsTheHandlerWithNamedValues) {
    FakeReport fake;
    const Command& c = *find_command("create_standart_report");
    Values v;
    ASSERT_FALSE(collect_values(c,
                                {{"etalon_file", "e.xlsx"},
                                 {"data_folder", "data"},
                                 {"path_egisso_params", "params.xlsx"},
                                 {"path_end_folder", "out"},
                                 {"checkbox_expelled", "1"},
                                 {"raw_date", "на 25.12.2024"}},
                                v)
                     .has_value());
    RecordingSink sink;
    EXPECT_TRUE(run_command(c, v, sink));
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "e.xlsx");
    EXPECT_EQ(fake.call->data, "data");
    EXPECT_EQ(fake.call->egisso, "params.xlsx");
    EXPECT_EQ(fake.call->end, "out");
    EXPECT_EQ(fake.call->expelled, 1);
    EXPECT_EQ(fake.call->date, (DateTime{2024, 12, 25}));

    // The same checks as the tab: a value missing on the command line is a picker never used.
    fake.call.reset();
    ASSERT_FALSE(collect_values(c, {{"etalon_file", "e.xlsx"}, {"data_folder", "data"}}, v).has_value());
    RecordingSink sink2;
    run_command(c, v, sink2);
    EXPECT_FALSE(fake.call.has_value());
    ASSERT_EQ(sink2.messages.size(), 1u);
    EXPECT_EQ(sink2.messages[0].text, kStandartReportChooseMessage);
}

TEST(Guard, UncaughtFailuresBecomeAnErrorBoxAndALogEntry) {
    test::TempDir dir;
    const auto log = dir / "error.log";
    error_log::init(log);
    FakeReport fake;
    struct Case { std::function<void()> throw_it; std::string in_text; };
    const Case cases[] = {
        {[] { throw std::runtime_error("диск переполнен"); }, "диск переполнен"},
        {[] { throw 42; }, "Непредвиденная ошибка"},
    };
    for (const auto& c : cases) {
        tools().create_standart_report = [&](auto&&...) { c.throw_it(); };
        RecordingSink sink;
        EXPECT_FALSE(run_command(*find_command("create_standart_report"),
                                 [] {
                                     Values v;
                                     collect_values(*find_command("create_standart_report"),
                                                    {{"etalon_file", "e"}, {"data_folder", "d"}, {"path_end_folder", "o"}},
                                                    v);
                                     return v;
                                 }(),
                                 sink));
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text.rfind("Непредвиденная ошибка: ", 0), 0u);
        EXPECT_NE(sink.messages[0].text.find(c.in_text), std::string::npos);
    }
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
    processing_standart_report(StandartReportForm{}, sink);
    error_log::shutdown();
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(test::read_bytes(log), "");
}
