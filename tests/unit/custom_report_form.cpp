// Tab 2, the custom report: its steps, the checks of its handler in their
// order and what the handler passes to the tool.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/messages.h"
#include "forms/descriptor.h"
#include "support/form_support.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"

using namespace veltara;
using namespace veltara::forms;

namespace {

// Compared character for character with the handler's message, so the missing space after the
// comma belongs to the expected text.
constexpr const char* kChoose = "Выберите файл с параметрами,папку с данными, конечную папку";

// One recorded tool call. The fields are named after their meaning, not numbered by position, so a
// swap of two paths shows up in the test that reads them.
struct Call {
    std::string etalon, data, end, params, egisso;
    int expelled = -1;
    DateTime date;
};

// The tab with its tool replaced by a recorder.
struct FakeCustomReport {
    // The lambda keeps this object's address. A copy or a move would leave the new object's
    // descriptor writing into the old object's call, so build the fake in place and leave it
    // there. It is also created before call, which is declared later, so the tool may run only
    // after construction.
    FakeCustomReport()
        : descriptor(custom_report_descriptor([this](const std::string& etalon, const std::string& data,
                                                     const std::string& end, const std::string& params,
                                                     const std::string& egisso,
                                                     custom_report::CountingVariant expelled, const DateTime& date,
                                                     MessageSink&) {
              // The variant is stored as an int so that a test can compare it with the number
              // behind the typed text: "2" must arrive as 2.
              call = Call{etalon, data, end, params, egisso, static_cast<int>(expelled), date};
          })) {}
    // Can be const although a run fills call, because the lambda in the descriptor holds its own
    // non-const pointer to this object.
    RunOutcome run(const Values& given, MessageSink& sink) const {
        return test::run_with_values(descriptor, given, sink);
    }
    Descriptor descriptor;
    // Empty until the tool is called, which is how the tests prove that a failed check stopped the
    // run.
    std::optional<Call> call;
};

}  // namespace

TEST(CustomReportTab, StepsAndStartValues) {
    const Descriptor& d = *find_descriptor("create_local_report");
    EXPECT_EQ(d.tab, 2);
    EXPECT_EQ(d.caption, "Настраиваемый\n отчет");
    EXPECT_EQ(d.banner, "Создание настраиваемых отчетов");
    EXPECT_TRUE(d.organisation);
    std::vector<std::string> captions;
    // Only the first line of a caption is compared. For a caption without a line break find gives
    // npos, and substr then keeps the whole text.
    for (const auto& p : d.steps) captions.push_back(p.caption.substr(0, p.caption.find('\n')));
    EXPECT_EQ(captions,
              (std::vector<std::string>{
                  "1) Выберите эталонный файл", "2) Выберите файл c параметрами",
                  "3) Выберите папку с исходными файлами",
                  "4) Введите дату на которую будет считаться текущий возраст школьников в формате: ДД.ММ.ГГГГ "
                  "например 25.12.2024",
                  "5) Выберите вариант подсчета", "Выберите файл с параметрами ЕГИССО.",
                  "6) Выберите конечную папку"}));
    // The "c" of step 2 is the Latin letter.
    EXPECT_NE(d.steps[1].caption.find(" c "), std::string::npos);
    // Indexes count from zero and include the unnumbered ЕГИССО step, so steps[3] is step 4 and
    // steps[5] is the one between 5 and 6.
    EXPECT_EQ(d.steps[3].widget, "var_select_date_local");
    EXPECT_EQ(d.steps[5].widget, "select_file_params_egisso_local_report");
    EXPECT_EQ(d.final_button.caption, "7) Создать отчеты");
    Values v;
    // An empty result means success; a text would be a usage error. With nothing given, v holds
    // just the start values.
    ASSERT_FALSE(collect_values(d, {}, v).has_value());
    // A path never chosen has no value at all, whereas the ЕГИССО path starts as a real text that
    // reaches the tool unchanged.
    EXPECT_FALSE(v.at("params_report").has_value());
    EXPECT_EQ(v.at("path_egisso_params"), std::optional<std::string>("Не выбрано"));
    EXPECT_EQ(v.at("checkbox_expelled"), std::optional<std::string>("0"));
}

// The first failing check decides the one message; the tool is then not called.
TEST(CustomReportTab, ChecksInOrderWithTheirMessages) {
    struct Case {
        const char* what;
        std::optional<std::string> etalon, params, data, end;
        std::string date;
        const char* message;
    };
    const std::optional<std::string> none;
    const std::optional<std::string> e{"/in/etalon.xlsx"}, p{"/in/params.xlsx"}, d{"/in/classes"}, o{"/out"};
    // The rows pin the order by breaking several rules at once. In the second, the parameters are
    // missing and both folders are equal, and the folder message wins. In the third nothing is
    // chosen and the date is impossible, and the date message wins. So the order is date, same
    // folder, missing choice.
    const Case cases[] = {
        {"all but the parameter workbook", e, none, d, o, "", kChoose},
        {"same folders, parameters never chosen", e, none, d, d, "", kSameFolderMessage},
        {"date before everything", none, none, none, none, "31.02.2024", kDateMessage},
        {"reference never chosen", none, p, d, o, "", kChoose},
        {"result folder never chosen", e, p, d, none, "", kChoose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCustomReport fake;
        RecordingSink sink;
        EXPECT_EQ(fake.run({{"etalon_file", c.etalon}, {"params_report", c.params}, {"data_folder", c.data},
                            {"path_end_folder", c.end}, {"raw_date", c.date}},
                           sink),
                  RunOutcome::CheckFailed);
        // Must be fatal: the next lines index messages[0].
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, c.message);
        EXPECT_FALSE(fake.call.has_value());
    }
}

// The result folder third and the two parameter files after it.
TEST(CustomReportTab, ToolGetsItsArgumentsInOrder) {
    FakeCustomReport fake;
    RecordingSink sink;
    // The ЕГИССО file is left out to show its start value arriving, and the date sits behind a
    // word to show that it is found inside the text.
    EXPECT_EQ(fake.run({{"etalon_file", "/in/etalon.xlsx"}, {"params_report", "/in/params.xlsx"},
                        {"data_folder", "/in/classes"}, {"path_end_folder", "/out"}, {"raw_date", "на 25.12.2024"},
                        {"checkbox_expelled", "2"}},
                       sink),
              RunOutcome::Done);
    ASSERT_TRUE(fake.call.has_value());
    EXPECT_EQ(fake.call->etalon, "/in/etalon.xlsx");
    EXPECT_EQ(fake.call->data, "/in/classes");
    EXPECT_EQ(fake.call->end, "/out");
    EXPECT_EQ(fake.call->params, "/in/params.xlsx");
    EXPECT_EQ(fake.call->egisso, "Не выбрано");
    EXPECT_EQ(fake.call->expelled, 2);
    EXPECT_EQ(fake.call->date, (DateTime{2024, 12, 25}));
}
