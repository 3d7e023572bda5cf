// Tabs 7 and 8: what their handlers pass to the tools, and the checks they make.
#include <gtest/gtest.h>

#include <optional>

#include "core/error_log.h"
#include "forms/tool_descriptors.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::forms;

namespace {

// What a recorded tool call received, sorted by type rather than by argument order, so one
// comparison covers the seven texts and another the five flags.
struct DocsCall {
    std::vector<std::string> texts;
    std::vector<bool> flags;  // mode_pdf, mode_combine, mode_group, mode_structure_folder, mode_full
};

// Builds the real descriptor around a tool that records its arguments instead of generating
// documents. The lambda holds call by reference, so the optional must outlive the descriptor. An
// empty optional after a run means the handler stopped before reaching the tool.
Descriptor recorded_generate_docs(std::optional<DocsCall>& call) {
    return generate_docs_descriptor([&call](const std::string& t, const std::string& d, const std::string& col,
                                            const std::string& type, const std::string& out, const std::string& value,
                                            bool pdf, bool combine, bool group, bool tree, const std::string& numbers,
                                            bool full, MessageSink&) {
        // The numbers text arrives between two flags but is stored last in texts; the expected
        // lists below must use this order.
        call = DocsCall{{t, d, col, type, out, value, numbers}, {pdf, combine, group, tree, full}};
    });
}

// Follows the path of a submitted form: the given pairs become Values, then the handler runs on
// them. Collecting must report no fault, so a refusal seen by a test comes from the handler's run.
RunOutcome run(const Descriptor& d, const std::vector<std::pair<std::string, std::string>>& given, RecordingSink& sink) {
    Values v;
    EXPECT_FALSE(collect_values(d, given, v).has_value());
    return run_handler(d, v, sink);
}

// Shuts the log down before reading its file, so call it after the last run whose entry is wanted.
std::string log_text(const std::filesystem::path& log) {
    error_log::shutdown();
    return test::read_bytes(log);
}

}  // namespace

TEST(DocumentTabs, GenerateDocsPassesTheFormInTheToolsOrder) {
    std::optional<DocsCall> call;
    const Descriptor d = recorded_generate_docs(call);
    EXPECT_EQ(d.tab, 7);
    EXPECT_EQ(d.handler, "generate_docs_other");
    RecordingSink sink;
    // The end folder is given as an empty text and the run still succeeds; a path left out
    // altogether is what the next test sees refused.
    EXPECT_EQ(run(d, {{"name_file_template_doc", "t.docx"}, {"name_file_data_doc", "d.xlsx"}, {"path_to_end_folder_doc", ""}},
                  sink),
              RunOutcome::Done);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->texts, (std::vector<std::string>{"t.docx", "d.xlsx", "", "", "", "", ""}));
    EXPECT_EQ(call->flags, (std::vector<bool>{false, false, false, false, false}));

    // Without the reset, has_value() below would still be true from the first run.
    call.reset();
    EXPECT_EQ(run(d,
                  {{"name_file_template_doc", "t.docx"}, {"name_file_data_doc", "d.xlsx"}, {"path_to_end_folder_doc", "o"},
                   {"name_column", "ФИО"}, {"name_type_file", "Справка"}, {"name_value_column", " Иванов "},
                   {"number_structure_folder", "3,5"}, {"mode_pdf", "Yes"}, {"mode_group", "Yes"}, {"mode_full", "Yes"}},
                  sink),
              RunOutcome::Done);
    ASSERT_TRUE(call.has_value());
    // The blanks around Иванов reach the tool untrimmed. The two modes left out of the form arrive
    // as false.
    EXPECT_EQ(call->texts, (std::vector<std::string>{"t.docx", "d.xlsx", "ФИО", "Справка", "o", " Иванов ", "3,5"}));
    EXPECT_EQ(call->flags, (std::vector<bool>{true, false, true, false, true}));
}

TEST(DocumentTabs, PathsNeverChosenAreRefusedAndLogged) {
    test::TempDir dir;
    error_log::init(dir / "error.log");
    std::optional<DocsCall> call;
    RecordingSink sink;
    // The data file is missing from the form while the other two paths are present.
    EXPECT_EQ(run(recorded_generate_docs(call), {{"name_file_template_doc", "t.docx"}, {"path_to_end_folder_doc", "o"}}, sink),
              RunOutcome::CheckFailed);
    EXPECT_FALSE(call.has_value());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Выберите шаблон,файл с данными и папку куда будут генерироваться файлы");
    EXPECT_EQ(sink.messages[0].title, kTitle);

    bool called = false;
    const Descriptor batch = batch_documents_descriptor(
        [&](const std::string&, const std::string&, const std::string&, const std::string&, MessageSink&) { called = true; });
    RecordingSink sink2;
    // Here too just the data file is absent; a new sink keeps the message count at one.
    EXPECT_EQ(run(batch, {{"folder_template", "t"}, {"result_folder", "o"}}, sink2), RunOutcome::CheckFailed);
    EXPECT_FALSE(called);
    ASSERT_EQ(sink2.messages.size(), 1u);
    EXPECT_EQ(sink2.messages[0].text,
              "Выберите папку с шаблонами,файл с данными и папку куда будут генерироваться файлы");
    const std::string log = log_text(dir / "error.log");
    EXPECT_NE(log.find("generate_docs_other"), std::string::npos);
    EXPECT_NE(log.find("generate_docs_batch"), std::string::npos);
}

TEST(DocumentTabs, BatchPassesEqualFoldersOnToTheTool) {
    std::vector<std::string> args;
    // The tool takes the data file first, though the pairs given below start with the template
    // folder.
    const Descriptor d = batch_documents_descriptor([&](const std::string& data, const std::string& templates,
                                                        const std::string& result, const std::string& column,
                                                        MessageSink&) { args = {data, templates, result, column}; });
    EXPECT_EQ(d.tab, 8);
    RecordingSink sink;
    EXPECT_EQ(run(d, {{"folder_template", "/same"}, {"data_file", "d.xlsx"}, {"result_folder", "/same"},
                      {"name_file_column", "ФИО"}},
                  sink),
              RunOutcome::Done);
    EXPECT_EQ(args, (std::vector<std::string>{"d.xlsx", "/same", "/same", "ФИО"}));
}

TEST(DocumentTabs, BothTabsAreListedInTheirPlaces) {
    const Descriptor* docs = find_descriptor("generate_docs_from_template");
    const Descriptor* batch = find_descriptor("processing_create_batch_documents");
    ASSERT_TRUE(docs && batch);
    EXPECT_EQ(docs->caption, "Создание\nдокументов");
    EXPECT_EQ(batch->caption, "Пакетное создание\nдокументов");
    // The subtraction needs both pointers to lead into the descriptors() array; the results are
    // then indexes and give the listed order.
    EXPECT_LT(docs - descriptors().data(), batch - descriptors().data());
}
