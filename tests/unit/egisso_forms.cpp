// Tabs 3 and 4: their descriptors, the handlers' checks in order and what
// they pass to the tools; and one real run through the handler.
#include <gtest/gtest.h>

#include <optional>

#include "core/folders.h"
#include "forms/descriptor.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;

namespace {

// The tests compare these texts with the handler's messages character by character, so rewording a
// message in the handler means changing it here too.
const std::string kSame = "Выберите разные папки в качестве исходной и конечной";
const std::string kChoose = "Выберите папку с файлами и папку куда будет генерироваться результат";

// What a recorded run was given. The tests hold it in an optional, so an empty one means the
// handler stopped before the tool.
struct Call {
    std::string data, end, registry;
};

// The descriptor with its run replaced by a recorder.
Descriptor recording(const char* command, std::optional<Call>& call) {
    const Descriptor* d = find_descriptor(command);
    EXPECT_NE(d, nullptr);
    // A copy is changed, so the shared descriptor keeps its real run for the other tests.
    Descriptor copy = *d;
    // call is captured by reference and must outlive the returned descriptor. command is a pointer
    // captured by value, which the string literals in the case table keep valid.
    copy.run = [&call, command](const Form& f, MessageSink&) {
        // data_lsmz is asked for with fix_files_egisso alone; for the other command registry stays
        // empty.
        call = Call{f.path_text("data_folder"), f.path_text("end_folder"),
                    std::string(command) == "fix_files_egisso" ? f.path_text("data_lsmz") : ""};
    };
    return copy;
}

TEST(EgissoTabs, InTheirPlacesWithTheirSteps) {
    const auto& all = descriptors();
    const auto fix = std::find_if(all.begin(), all.end(), [](const Descriptor& d) { return d.tab == 3; });
    const auto check = std::find_if(all.begin(), all.end(), [](const Descriptor& d) { return d.tab == 4; });
    ASSERT_NE(fix, all.end());
    ASSERT_NE(check, all.end());
    // Both iterators point into the same container, so this compares places: tab 3 has to stand
    // before tab 4.
    EXPECT_LT(fix, check);
    EXPECT_EQ(fix->command, "fix_files_egisso");
    EXPECT_EQ(fix->handler, "processing_fix_files_egisso");
    EXPECT_EQ(fix->caption, "Подготовка данных\nдля ЕГИССО");
    EXPECT_EQ(fix->final_button.caption, "4) Обработать данные");
    ASSERT_EQ(fix->steps.size(), 3u);
    EXPECT_EQ(fix->steps[0].widget, "select_file_reestr_fix_files_egisso");
    EXPECT_EQ(fix->steps[0].kind, ParamKind::File);
    EXPECT_EQ(check->command, "final_checking_files_egisso");
    EXPECT_EQ(check->handler, "processing_final_check_egisso");
    EXPECT_EQ(check->caption, "Выверка\nЕГИССО");
    EXPECT_EQ(check->final_button.caption, "3) Обработать данные");
    EXPECT_TRUE(check->banner.starts_with("Поиск дублей и записей для ручной проверки\n"));
}

TEST(EgissoTabs, ChecksInOrderAndTheArgumentsPassed) {
    struct Case {
        const char* command;
        std::vector<std::pair<std::string, std::string>> given;
        std::optional<std::string> message;  // nothing: the tool is called
    };
    // Row two lacks the registry and repeats a folder, yet expects kSame: the folders are compared
    // before missing values are looked for. A value given as an empty string counts as given, so
    // an empty data_lsmz reaches the tool, and two empty folders are equal and give kSame, while
    // no values at all give kChoose.
    const Case cases[] = {
        {"fix_files_egisso", {{"data_folder", "/in"}, {"end_folder", "/out"}}, kChoose},  // no registry
        {"fix_files_egisso", {{"data_folder", "/in"}, {"end_folder", "/in"}}, kSame},     // folders first
        {"fix_files_egisso", {{"data_lsmz", "/r.xlsx"}, {"end_folder", "/out"}}, kChoose},
        {"fix_files_egisso", {{"data_lsmz", ""}, {"data_folder", "/in"}, {"end_folder", "/out"}}, std::nullopt},
        {"fix_files_egisso", {{"data_lsmz", "/r.xlsx"}, {"data_folder", "/in"}, {"end_folder", "/out"}}, std::nullopt},
        {"final_checking_files_egisso", {{"data_folder", ""}, {"end_folder", ""}}, kSame},  // two cancelled pickers
        {"final_checking_files_egisso", {}, kChoose},
        {"final_checking_files_egisso", {{"data_folder", "/in"}, {"end_folder", "/out"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.given.size()));
        std::optional<Call> call;
        const Descriptor d = recording(c.command, call);
        Values values;
        ASSERT_FALSE(collect_values(d, c.given, values));
        RecordingSink sink;
        const RunOutcome outcome = run_handler(d, values, sink);
        if (c.message) {
            EXPECT_EQ(outcome, RunOutcome::CheckFailed);
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].text, *c.message);
            // The message alone is not enough: the tool must not have been called either.
            EXPECT_FALSE(call);
            continue;
        }
        EXPECT_EQ(outcome, RunOutcome::Done);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->data, "/in");
        EXPECT_EQ(call->end, "/out");
        if (std::string(c.command) == "fix_files_egisso") {
            // Both fix_files_egisso rows that reach this point list data_lsmz first, so given[0]
            // is the registry, once empty and once /r.xlsx. Keep that order when adding rows.
            EXPECT_EQ(call->registry, c.given[0].second);
        }
    }
}

TEST(EgissoTabs, RealRunThroughTheHandler) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    Values values;
    const Descriptor* d = find_descriptor("final_checking_files_egisso");
    ASSERT_FALSE(collect_values(*d, {{"data_folder", path_text(dir / "in")}, {"end_folder", path_text(dir / "out")}},
                                values));
    RecordingSink sink;
    // The input folder is empty, so the handler's own checks pass and the tool itself reports that
    // it found no workbooks. The outcome is still Done: it tells that the tool ran, not that it
    // had work.
    EXPECT_EQ(run_handler(*d, values, sink), RunOutcome::Done);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)");
}

}  // namespace
