// Runs the built veltara-cli as a user would, in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/messages.h"
#include "forms/form_common.h"
#include "forms/standart_report_form.h"
#include "reports/standart_report.h"
#include "support/test_support.h"

using namespace veltara;

namespace {

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

CliRun run_cli(const test::TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd ";
    cmd += quote(path_text(dir.path()));
    cmd += " && ";
    cmd += quote(VELTARA_CLI);
    for (const auto& a : args) {
        cmd += ' ';
        cmd += quote(a);
    }
    cmd += " 2>";
    cmd += quote(path_text(dir / "stderr.txt"));
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = test::read_bytes(dir / "stderr.txt");
    return r;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A strict reader of one flat JSON object whose values are strings; nullopt
// for anything else (so a badly escaped line fails the test).
std::optional<std::map<std::string, std::string>> parse_flat_json(const std::string& s) {
    size_t i = 0;
    auto ws = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; };
    auto str = [&](std::string& out) -> bool {
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x20) return false;
            if (c != '\\') { out += s[i++]; continue; }
            if (++i >= s.size()) return false;
            switch (s[i]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (i + 4 >= s.size()) return false;
                    put_utf8(out, std::stoul(s.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    break;
                }
                default: return false;
            }
            ++i;
        }
        if (i >= s.size()) return false;
        ++i;
        return true;
    };
    std::map<std::string, std::string> obj;
    ws();
    if (i >= s.size() || s[i++] != '{') return std::nullopt;
    for (;;) {
        ws();
        std::string k, v;
        if (!str(k)) return std::nullopt;
        ws();
        if (i >= s.size() || s[i++] != ':') return std::nullopt;
        ws();
        if (!str(v)) return std::nullopt;
        obj[k] = v;
        ws();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == '}') { ++i; break; }
        return std::nullopt;
    }
    ws();
    if (i != s.size()) return std::nullopt;
    return obj;
}

}  // namespace

TEST(Cli, HelpListsCommandsAndParameters) {
    test::TempDir dir;
    const CliRun r = run_cli(dir, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* word : {"create_standart_report", "--etalon_file", "--data_folder", "--path_egisso_params",
                             "--path_end_folder", "--checkbox_expelled", "--raw_date", "--json"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    // Like the window, the command line starts a fresh error log in its working folder.
    EXPECT_TRUE(fs::exists(dir / "error.log"));
}

TEST(Cli, UsageErrorsExitWithTwoAndAUsageText) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"create_standart_report", "--nope", "x"},
        {"create_standart_report", "--etalon_file"},
        {"create_standart_report", "--etalon_file", "--json"},
        {"create_standart_report", "--checkbox_expelled", "3"},
        {"create_standart_report", "--checkbox_expelled", "один"},
        {"create_standart_report", "stray"},
    };
    for (const auto& args : cases) {
        test::TempDir dir;
        const CliRun r = run_cli(dir, args);
        SCOPED_TRACE(args.empty() ? std::string("(no arguments)") : args.back());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("usage: veltara-cli"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Cli, FormChecksPrintTheirBoxAndExitWithOne) {
    test::TempDir dir;
    const CliRun plain = run_cli(dir, {"create_standart_report"});
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(plain.out, std::string("[error] ") + kTitle + ": " + forms::kStandartReportChooseMessage + "\n");

    const CliRun same = run_cli(dir, {"create_standart_report", "--data_folder", "x", "--path_end_folder=x"});
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_NE(same.out.find(forms::kSameFolderMessage), std::string::npos);
}

TEST(Cli, JsonLinesParseAndKeepLineBreaks) {
    test::TempDir dir;
    const CliRun r = run_cli(dir, {"create_standart_report", "--raw_date", "1.9.2024", "--json"});
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const auto obj = parse_flat_json(lines[0]);
    ASSERT_TRUE(obj.has_value()) << lines[0];
    EXPECT_EQ(obj->at("kind"), "error");
    EXPECT_EQ(obj->at("title"), kTitle);
    EXPECT_EQ(obj->at("text"), forms::kDateMessage);  // holds a line break
}

TEST(Cli, ToolFailureOnMissingReferenceExitsWithOne) {
    test::TempDir dir;
    fs::create_directories(dir / "classes");
    fs::create_directories(dir / "out");
    const CliRun r = run_cli(dir, {"create_standart_report", "--json", "--etalon_file", path_text(dir / "нет.xlsx"),
                                "--data_folder", path_text(dir / "classes"), "--path_end_folder",
                                path_text(dir / "out"), "--raw_date", ""});
    EXPECT_EQ(r.exit_code, 1);
    bool saw_error = false;
    for (const auto& line : lines_of(r.out)) {
        const auto obj = parse_flat_json(line);
        ASSERT_TRUE(obj.has_value()) << line;
        if (obj->at("kind") == "error") saw_error = true;
    }
    EXPECT_TRUE(saw_error) << r.out;
    EXPECT_FALSE(fs::exists(dir / "нет.xlsx"));
}

TEST(Cli, CleanRunExitsWithZero) {
    namespace sr = standart_report;
    test::TempDir dir;
    auto header = [](const std::vector<std::string>& cols) {
        std::vector<Cell> row;
        for (const auto& c : cols) row.emplace_back(c);
        return row;
    };
    std::vector<test::SheetSpec> etalon = {
        {sr::kSocSheet, {header(sr::required_soc_columns())}},
        {sr::kEducSheet, {header(sr::required_educ_event_columns())}},
        {sr::kOtherSheet, {header(sr::required_other_event_columns())}},
    };
    fs::create_directories(dir / "classes");
    fs::create_directories(dir / "out");
    test::write_workbook(dir / "etalon.xlsx", etalon);
    // One pupil of class 5А.
    auto cls = etalon;
    std::vector<Cell> pupil(sr::required_soc_columns().size(), Cell(""));
    const auto& soc = sr::required_soc_columns();
    auto put = [&](const std::string& col, const char* value) {
        pupil[std::find(soc.begin(), soc.end(), col) - soc.begin()] = Cell(value);
    };
    put("ФИО", "Иванов Иван Иванович");
    put("Статус_Номер_класса", "5");
    put("Статус_Буква_класса", "А");
    put("Дата_рождения", "01.02.2014");
    cls[0].rows.push_back(pupil);
    test::write_workbook(dir / "classes" / "5А.xlsx", cls);
    const CliRun r = run_cli(dir, {"create_standart_report", "--json", "--etalon_file", path_text(dir / "etalon.xlsx"),
                                   "--data_folder", path_text(dir / "classes"), "--path_end_folder",
                                   path_text(dir / "out"), "--raw_date", "01.09.2024"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        const auto obj = parse_flat_json(line);
        ASSERT_TRUE(obj.has_value()) << line;
        EXPECT_NE(obj->at("kind"), "error") << line;
    }
    EXPECT_EQ(parse_flat_json(lines.back())->at("kind"), "info");
    EXPECT_TRUE(fs::exists(dir / "classes" / "5А.xlsx"));
}
