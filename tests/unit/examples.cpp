// The example files: commands.txt holds one command per tab, in tab order,
// whose parameters are those of the tab and whose paths exist; values are
// quoted so that a POSIX shell gives them back unchanged; dates follow the
// school year of the day the examples are made and none lies after it.
// (tests/examples/check_commands.py runs every line through veltara-cli.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/folders.h"
#include "examples/examples.h"
#include "forms/descriptor.h"
#include "support/test_support.h"

using namespace veltara;
using veltara::test::TempDir;

namespace {

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Examples, OneCommandPerTabWithTheTabsParametersAndExistingPaths) {
    TempDir dir;
    const auto commands = examples::make_examples(dir.path(), DateTime{2025, 3, 10});
    const auto& tabs = forms::descriptors();
    ASSERT_EQ(commands.size(), tabs.size());
    std::string lines;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& c = commands[i];
        SCOPED_TRACE(c.command);
        EXPECT_EQ(c.command, tabs[i].command);
        const forms::Descriptor* d = forms::find_descriptor(c.command);
        ASSERT_NE(d, nullptr);
        bool result_given = false;
        for (const auto& [name, value] : c.params) {
            const forms::Param* p = d->param(name);
            ASSERT_NE(p, nullptr) << name;
            const fs::path path = dir.path() / u8path(value);
            if (p->kind == forms::ParamKind::File) {
                EXPECT_TRUE(fs::is_regular_file(path)) << value;
            } else if (p->kind == forms::ParamKind::Folder) {
                EXPECT_TRUE(fs::is_directory(path)) << value;
            }
            if (name == d->result_folder) {
                result_given = true;
                EXPECT_EQ(value, c.result_folder);
                EXPECT_EQ(value.rfind("Результаты/", 0), 0u) << value;
                EXPECT_TRUE(fs::is_empty(path));
            }
        }
        EXPECT_TRUE(result_given);
        // The parameters pass the command line's own check of values.
        forms::Values values;
        EXPECT_FALSE(forms::collect_values(*d, {c.params.begin(), c.params.end()}, values).has_value());
        lines += examples::command_line(c) + "\n";
    }
    EXPECT_EQ(read_text(dir.path() / examples::kCommandsFile), lines);
    // The reference date of the reports is the start of the school year.
    EXPECT_NE(lines.find("--raw_date 01.09.2024 "), std::string::npos);
}

TEST(Examples, ValuesAreQuotedForAPosixShell) {
    struct Case {
        std::string value, line;
    };
    const Case cases[] = {
        {"Классы", "veltara-cli c --p Классы"},
        {"Таблицы/Свод", "veltara-cli c --p Таблицы/Свод"},
        {"01.09.2026", "veltara-cli c --p 01.09.2026"},
        {"1,8", "veltara-cli c --p 1,8"},
        {"Дата рождения", "veltara-cli c --p 'Дата рождения'"},
        {"it's", "veltara-cli c --p 'it'\\''s'"},
        {"$HOME; rm -rf *", "veltara-cli c --p '$HOME; rm -rf *'"},
        {"", "veltara-cli c --p ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string line = examples::command_line({"c", {{"p", c.value}}, ""});
        EXPECT_EQ(line, c.line);
#ifndef _WIN32
        // The shell gives the value back as it was.
        TempDir dir;
        std::ofstream(dir / "quoted.sh") << "printf '%s' " << line.substr(std::string("veltara-cli c --p ").size());
        const std::string run = "sh '" + path_text(dir / "quoted.sh") + "' > '" + path_text(dir / "out.txt") + "'";
        ASSERT_EQ(std::system(run.c_str()), 0);
        EXPECT_EQ(read_text(dir / "out.txt"), c.value);
#endif
    }
}

// Made on 2 September, the examples' events, births and documents lie on or
// before that day; the school year is the one that began the day before.
TEST(Examples, NoDateOfTheClassWorkbooksAfterTheDayTheyAreMade) {
    TempDir dir;
    const DateTime today{2025, 9, 2};
    const auto commands = examples::make_examples(dir.path(), today);
    EXPECT_NE(examples::command_line(commands.front()).find("--raw_date 01.09.2025 "), std::string::npos);
    const std::regex date(R"(^(\d{2})\.(\d{2})\.(\d{4})$)");
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / u8path("Классы"))) {
        for (const char* sheet : {"Соцпаспорт", "Образовательные мероприятия", "Прочие мероприятия"}) {
            const auto rows = test::sheet_text(entry.path(), sheet);
            ASSERT_FALSE(rows.empty());
            for (std::size_t c = 0; c < rows[0].size(); ++c) {
                const std::string& name = rows[0][c];
                if (name.find("Дата") == std::string::npos || name == "Дата_окончания_Документ_Питание") continue;
                for (std::size_t r = 1; r < rows.size(); ++r) {
                    if (c >= rows[r].size() || rows[r][c].empty()) continue;
                    std::smatch m;
                    ASSERT_TRUE(std::regex_match(rows[r][c], m, date)) << name << ": " << rows[r][c];
                    const DateTime d{std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[1])};
                    EXPECT_TRUE(d.valid()) << rows[r][c];
                    EXPECT_LE(d, today) << path_text(entry.path()) << " " << name << " " << rows[r][c];
                    ++seen;
                }
            }
        }
    }
    EXPECT_GT(seen, 50u);  // births, documents and events of 30 pupils were read
}
