// The table utility tabs (9, 11, 15): their handlers' checks and what they
// pass to their tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/messages.h"
#include "forms/descriptor.h"
#include "support/form_support.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"
#include "support/test_support.h"
#include "tables/split_table.h"

using namespace veltara;
using namespace veltara::forms;
using veltara::test::TempDir;

namespace {

// Runs the handlers of three table tabs with chosen form values and checks the message shown, the
// error log and the arguments that reach the tool. Most tests replace the tools with recorders, so
// a call is compared as one line of text and no workbook is needed. Handler tests go through
// run(), which gathers everything into an Outcome; the command tests go through collect_values and
// run_handler instead. The last test uses the registered descriptor and checks real files.
constexpr const char* kUnionChooseMessage = "Выберите папку с файлами и папку куда будет генерироваться результат";
constexpr const char* kWholeNumberMessage = "Введите целое числа начиная с 1 !!!";

// The three tabs with their tools replaced by recorders of every call, as text.
class FakeTools {
public:
    // The lambdas hold a pointer to this object, so it must stay alive and in place while its
    // descriptors are used; a copy would go on recording into the original's list.
    FakeTools() {
        // The sheet names come before the file names here, and the recorded text keeps that order.
        tabs.push_back(diffrence_descriptor([this](const std::string& s1, const std::string& s2, const std::string& f1,
                                                   const std::string& f2, const std::string& end, MessageSink&) {
            calls.push_back("find_diffrence|" + s1 + "|" + s2 + "|" + f1 + "|" + f2 + "|" + end);
        }));
        tabs.push_back(union_file_xlsx_descriptor([this](const std::string& data, const std::string& end, MessageSink&) {
            calls.push_back("union_files_xlsx|" + data + "|" + end);
        }));
        // The number arrives already parsed and the variant is recorded as its integer value, so "
        // 3 " with variant 1 shows up as "|3|1|".
        tabs.push_back(split_table_descriptor([this](const std::string& file, std::int64_t n,
                                                     split_table::SplitVariant variant, const std::string& end,
                                                     MessageSink&) {
            calls.push_back("split_table|" + file + "|" + std::to_string(n) + "|" +
                            std::to_string(static_cast<int>(variant)) + "|" + end);
        }));
    }
    // The reference points into tabs and is valid only while this object lives. An unknown command
    // throws, which fails the test instead of running the wrong tab.
    const Descriptor& tab(const std::string& command) const {
        for (const auto& d : tabs)
            if (d.command == command) return d;
        throw std::logic_error("no tab " + command);
    }
    std::vector<Descriptor> tabs;
    std::vector<std::string> calls;
};

// The error log of one handler run.
class LogCapture {
public:
    // The log must be opened before the handler runs, so the capture has to be created first.
    LogCapture() { error_log::init(dir_ / "error.log"); }
    // The destructor body runs before dir_ is destroyed, so the log is shut down while its folder
    // still exists. After text() this is a second shutdown, which error_log has to accept.
    ~LogCapture() { error_log::shutdown(); }
    // Ends the capture: the log is shut down before its file is read, so call this once the
    // handler has returned.
    std::string text() {
        error_log::shutdown();
        return test::read_bytes(dir_ / "error.log");
    }

private:
    TempDir dir_;
};

struct Outcome {
    std::string message;  // "" when no box
    std::string title;
    bool logged = false;
    std::string log;  // the whole error log
    std::vector<std::string> calls;
};

// Runs the handler of `command` with these values, the rest at their start values.
Outcome run(const std::string& command, const Values& given) {
    // A fresh recorder, log and sink for each run keep one case from seeing the calls or messages
    // of another.
    FakeTools fake;
    LogCapture log;
    RecordingSink sink;
    const Descriptor& d = fake.tab(command);
    test::run_with_values(d, given, sink);
    Outcome o;
    // No message is a valid result and leaves both texts empty. If there is one, it must be the
    // only one and of the error kind. EXPECT is used because ASSERT cannot appear in a function
    // that returns a value.
    if (!sink.messages.empty()) {
        o.message = sink.messages.front().text;
        o.title = sink.messages.front().title;
        EXPECT_EQ(sink.messages.front().kind, MessageKind::Error);
        EXPECT_EQ(sink.messages.size(), 1u);
    }
    o.log = log.text();
    // The log counts as written only if it holds this marker; other text in it does not set the
    // flag.
    o.logged = o.log.find("AN ERROR HAS OCCURRED") != std::string::npos;
    // Copied out because the recorder ends with this function.
    o.calls = fake.calls;
    return o;
}

// A path that was never chosen. It differs from an empty string, which stands for a cancelled
// picker and counts as chosen.
const std::optional<std::string> kNever;

}  // namespace

TEST(TableForms, WholeNumberEntry) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> want;
    };
    // Blanks around the number are dropped but blanks inside it are refused. Values outside 64
    // bits stop at the nearest limit: twenty nines give kMax, and the same with a minus gives
    // kMin. Zero and negative numbers are read like any others.
    const Case cases[] = {
        {"3", 3}, {" 3 ", 3}, {"\t+7\n", 7}, {"-1", -1}, {"0", 0}, {"007", 7},
        {"99999999999999999999", kMax}, {"-99999999999999999999", kMin},
        {"2.5", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt},
        {"1 2", std::nullopt}, {"--1", std::nullopt}, {"3а", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_whole_number(c.text), c.want) << "\"" << c.text << "\"";
}

// Tab 15: the column number is checked before the paths; both failures are
// logged; the tool gets the number read from the entry.
TEST(TableForms, SplitTableHandler) {
    struct Case {
        const char* what;
        std::string number;
        std::optional<std::string> file, end;
        int variant;
        std::string message;
        std::string call;
    };
    const std::optional<std::string> file{"/in/Список.xlsx"}, end{"/out"};
    // "2.5" without paths must give the number message, which proves the order of the checks,
    // while "0" is a valid number and so gets as far as the path check. Cancelled pickers leave
    // empty strings, which pass and reach the tool as empty paths.
    const std::vector<Case> cases = {
        {"untouched form", "0", kNever, kNever, 0, kChooseFilesMessage, ""},
        {"2.5 before the paths", "2.5", kNever, kNever, 0, kWholeNumberMessage, ""},
        {"empty entry", "", file, end, 0, kWholeNumberMessage, ""},
        {"result folder never chosen", "2", file, kNever, 0, kChooseFilesMessage, ""},
        {"number between blanks", " 3 ", file, end, 1, "", "split_table|/in/Список.xlsx|3|1|/out"},
        {"0 reaches the tool", "0", file, end, 0, "", "split_table|/in/Список.xlsx|0|0|/out"},
        {"cancelled pickers pass", "-1", std::string(), std::string(), 0, "", "split_table||-1|0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = run("split_table", {{"number_column", c.number},
                                        {"file_data_split", c.file},
                                        {"path_to_end_folder", c.end},
                                        {"checkbox_split", std::to_string(c.variant)}});
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.logged, !c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(o.title, kTitle);
            // The entry names the handler whose check failed.
            EXPECT_NE(o.log.find(" - processing_split_table: "), std::string::npos) << o.log;
        }
        // An empty call in the table means the tool must not have been reached at all.
        EXPECT_EQ(o.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
}

// Tab 9: any path never chosen gives the choose-message under its own title,
// logged; sheet names pass as typed, empty ones included.
TEST(TableForms, DiffrenceHandler) {
    const std::optional<std::string> a{"/in/2023.xlsx"}, b{"/in/2024.xlsm"}, end{"/out"};
    struct Case {
        std::optional<std::string> first, second, folder;
        bool refused;
    };
    // The refused rows leave out all the paths, then each one alone, so no single path can go
    // unchecked.
    const Case cases[] = {
        {kNever, kNever, kNever, true}, {a, b, kNever, true}, {a, kNever, end, true}, {kNever, b, end, true},
        {a, b, end, false},
    };
    for (const auto& c : cases) {
        Outcome o = run("find_diffrence", {{"first_df", c.first},
                                           {"second_df", c.second},
                                           {"path_to_end_folder_diffrence", c.folder},
                                           {"first_sheet", ""},
                                           {"second_sheet", " Лист 2"}});
        if (c.refused) {
            EXPECT_EQ(o.message, kChooseFilesMessage);
            EXPECT_EQ(o.title, "Вельтара Школьная отчестность");
            EXPECT_TRUE(o.logged);
            EXPECT_NE(o.log.find(" - processing_diffrence: "), std::string::npos) << o.log;
            EXPECT_TRUE(o.calls.empty());
        } else {
            EXPECT_EQ(o.message, "");
            // The empty first sheet name gives the two bars in a row, and the leading blank of the
            // second is kept.
            EXPECT_EQ(o.calls, std::vector<std::string>{"find_diffrence|| Лист 2|/in/2023.xlsx|/in/2024.xlsm|/out"});
        }
    }
}

// Tab 11: the folder check, nothing logged.
TEST(TableForms, UnionHandler) {
    struct Case {
        std::optional<std::string> data, end;
        std::string message;
    };
    // Two cancelled pickers give two equal empty strings, so they get the same-folder message and
    // not the choose-message.
    const Case cases[] = {
        {std::string(), std::string(), kSameFolderMessage},  // both pickers cancelled
        {std::string("/in"), std::string("/in"), kSameFolderMessage},
        {kNever, std::string("/out"), kUnionChooseMessage},
        {std::string("/in"), kNever, kUnionChooseMessage},
        {std::string("/in"), std::string("/out"), ""},
    };
    for (const auto& c : cases) {
        Outcome o = run("union_files_xlsx", {{"data_folder", c.data}, {"end_folder", c.end}});
        EXPECT_EQ(o.message, c.message);
        EXPECT_FALSE(o.logged);
        if (c.message.empty()) EXPECT_EQ(o.calls, std::vector<std::string>{"union_files_xlsx|/in|/out"});
        else EXPECT_TRUE(o.calls.empty());
    }
}

// The command-line parameters reach the handlers and the tools.
TEST(TableForms, CommandsReachTheHandlers) {
    struct Case {
        const char* command;
        std::vector<std::pair<std::string, std::string>> given;
        std::string call;
        std::string message;
    };
    // Parameters left out keep their start values: split_table without a number or variant records
    // "|0|0|".
    const std::vector<Case> cases = {
        {"find_diffrence",
         {{"first_sheet", "Лист1"}, {"second_sheet", "Лист2"}, {"first_df", "a.xlsx"}, {"second_df", "b.xlsx"},
          {"path_to_end_folder_diffrence", "out"}},
         "find_diffrence|Лист1|Лист2|a.xlsx|b.xlsx|out", ""},
        {"find_diffrence", {{"first_df", "a.xlsx"}, {"second_df", "b.xlsx"}}, "", kChooseFilesMessage},
        {"union_files_xlsx", {{"data_folder", "in"}, {"end_folder", "out"}}, "union_files_xlsx|in|out", ""},
        {"split_table", {{"file_data_split", "t.xlsx"}, {"number_column", " 4"}, {"checkbox_split", "1"},
                         {"path_to_end_folder", "out"}},
         "split_table|t.xlsx|4|1|out", ""},
        {"split_table", {{"file_data_split", "t.xlsx"}, {"path_to_end_folder", "out"}}, "split_table|t.xlsx|0|0|out",
         ""},
        {"split_table", {{"number_column", "x"}}, "", kWholeNumberMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        FakeTools fake;
        const Descriptor& d = fake.tab(c.command);
        Values values;
        // collect_values returns nothing on success, so any returned value means the parameters
        // were refused.
        ASSERT_EQ(collect_values(d, c.given, values), std::nullopt);
        RecordingSink sink;
        // A refused check shows its message but does not count as Failed, so this holds for the
        // rows with a message too.
        EXPECT_NE(run_handler(d, values, sink), RunOutcome::Failed);
        EXPECT_EQ(sink.messages.empty() ? std::string() : sink.messages.front().text, c.message);
        EXPECT_EQ(fake.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
    Values values;
    // A variant outside the accepted choices is refused while the values are collected, before any
    // handler runs.
    EXPECT_NE(collect_values(*find_descriptor("split_table"), {{"checkbox_split", "2"}}, values), std::nullopt);
}

// The split command with the real tool, from the form to the files.
TEST(TableForms, SplitCommandEndToEnd) {
    TempDir dir;
    // Column 2 holds two different values, ж and м, and each must end up as the name of a file in
    // the result folder.
    test::write_workbook(dir / "t.xlsx", {test::SheetContent{"Лист", {{"ФИО", "Пол"}, {"Ан", "ж"}, {"Ян", "м"}}}});
    fs::create_directories(dir / "out");
    Values values;
    ASSERT_EQ(collect_values(*find_descriptor("split_table"),
                             {{"file_data_split", path_text(dir / "t.xlsx")}, {"number_column", "2"},
                              {"checkbox_split", "1"}, {"path_to_end_folder", path_text(dir / "out")}},
                             values),
              std::nullopt);
    RecordingSink sink;
    EXPECT_EQ(run_handler(*find_descriptor("split_table"), values, sink), RunOutcome::Done);
    // ASSERT stops the test here, so the next line never indexes an empty list.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, split_table::kSuccessMessage);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "ж.xlsx"));
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "м.xlsx"));
}
