// Runs the built veltara-cli as a user would, in a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/folders.h"
#include "core/messages.h"
#include "forms/form_common.h"
#include "platform/xlsx/xlsx_writer.h"
#include "reports/standart_report.h"
#include "support/test_support.h"
#include "tables/union_file_xlsx.h"

using namespace veltara;

namespace {

// exit_code stays -1 when the shell could not be started or did not end by a normal exit.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Wraps the text for the shell. Nothing is special inside single quotes except the quote itself,
// so that one closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Changes into dir first, so files the program makes in its working folder land in the temporary
// one; a relative VELTARA_CLI would therefore be looked up there too. popen hands back one stream,
// so stdout comes through the pipe and stderr goes by way of a file.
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
    // pclose waits for the command to end, so stderr.txt is complete when it is read below.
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

// Appends cp in one, two or three bytes, which covers what four hex digits can hold. Ж, 0x416,
// takes two: 0xC0 | 0x10 gives 0xD0 and 0x80 | 0x16 gives 0x96.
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
    // The one read position, shared by ws and str, which both move it forward.
    size_t i = 0;
    auto ws = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; };
    auto str = [&](std::string& out) -> bool {
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            // Unsigned, since the bytes of Cyrillic letters are negative where char is signed and
            // would then pass for control characters in the next test.
            const auto c = static_cast<unsigned char>(s[i]);
            // JSON allows no raw control character in a string; a tab, for one, has to come as \t.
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
                    // i stands on the u, and the four digits must still lie within the text.
                    // Moving on by 4 reaches the last digit; the ++i after the switch steps over
                    // it.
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
    // Each pass needs a key, so an empty object and a comma before the closing brace are both
    // refused. A repeated key keeps its last value.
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
    // Nothing but blanks and tabs may follow the object, so two objects on one line fail.
    if (i != s.size()) return std::nullopt;
    return obj;
}

// A styled form of one sheet: a merged title, a framed header on a fill,
// numbers with a format, a comment (so the union copies it in full).
void write_styled_book(const fs::path& file, std::size_t rows, std::size_t seed) {
    xlsx::Workbook wb(false);
    xlsx::CellStyle head;
    head.bold = true;
    head.fill_color = 0xDDEBF7;
    head.left.style = head.right.style = head.top.style = head.bottom.style = xlsx::BorderStyle::Thin;
    xlsx::CellStyle money;
    money.num_format = "#,##0.00";
    const xlsx::StyleId s_head = wb.add_style(head), s_money = wb.add_style(money);
    xlsx::Sheet& s = wb.add_sheet("Лист1");
    s.set(0, 0, Cell("Ведомость " + std::to_string(seed)), s_head);
    s.add_merged_range(xlsx::MergedRange{0, 0, 0, 3});
    const char* header[] = {"ФИО", "Класс", "Сумма", "Примечание"};
    for (std::size_t c = 0; c < 4; ++c) s.set(1, c, Cell(header[c]), s_head);
    // Sheet rows 0 and 1 are the title and the header, so the parameter counts the data rows
    // alone: for 3 the loop runs from 2 to 4.
    for (std::size_t r = 2; r < rows + 2; ++r) {
        s.set(r, 0, Cell("Иванов Иван " + std::to_string(r)));
        s.set(r, 1, Cell(std::to_string(1 + r % 11) + "А"));
        // The product is taken before the remainder, which keeps the sums between 1000 and 1499:
        // row 100 gives 700 % 500 = 200, so 1200.
        s.set(r, 2, Cell(static_cast<double>(1000 + r * 7 % 500)), s_money);
        s.set(r, 3, Cell("примечание к строке " + std::to_string(r)));
    }
    s.set_comment(1, 0, xlsx::Comment{"Завуч", "Проверить"});
    wb.save(file);
}

// veltara-cli started in the background in `dir`, its output in files there.
class CliProcess {
public:
    // Starts the program without a shell, so the arguments need no quoting and pid_ is the
    // program's own, which a signal must reach. dir is kept by reference and has to outlive this
    // object.
    CliProcess(const test::TempDir& dir, const std::vector<std::string>& args) : dir_(dir) {
        std::vector<std::string> argv_text = {VELTARA_CLI};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        const std::string out = path_text(dir / "stdout.txt"), err = path_text(dir / "stderr.txt");
        const std::string cwd = path_text(dir.path());
        // Nothing of an earlier run may be taken for this one's output.
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            // argv points into the child's copy of argv_text, which lasts until execv replaces the
            // process; execv finds the end of the list by the null pointer.
            for (auto& a : argv_text) argv.push_back(a.data());
            argv.push_back(nullptr);
            // _exit ends the child at once, without the exit handlers and buffered output it
            // inherited from the test program.
            if (chdir(cwd.c_str()) != 0) _exit(127);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Runs too when an ASSERT leaves the test early. A process already waited for must not be
    // signalled, because its number may belong to another by then; the waitpid after the kill
    // leaves no zombie behind.
    ~CliProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until stderr holds a line that matches, or the program ended.
    bool wait_for_progress(const std::regex& line) {
        // Polls with pauses of 2 ms for up to 60 seconds, on a clock that setting the system time
        // does not move.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream in(err());
            for (std::string l; std::getline(in, l);)
                if (std::regex_search(l, line)) return true;
            // WNOHANG makes waitpid return 0 while the program runs and its pid once it has ended.
            // A child can be waited for once, so the status is kept for wait() and the destructor.
            if (waitpid(pid_, &raw_status_, WNOHANG) == pid_) {
                status_ = raw_status_;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void signal(int sig) { kill(pid_, sig); }
    // The exit code, or -1 when the program did not exit by itself.
    int wait() {
        // The status is there already if wait_for_progress saw the end; a second waitpid for the
        // same child would fail.
        if (!status_) {
            waitpid(pid_, &raw_status_, 0);
            status_ = raw_status_;
        }
        // A death by signal gives -1, so a test that expects 130 proves that the program caught
        // the signal and exited by itself.
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }
    std::string out() const { return test::read_bytes(dir_ / "stdout.txt"); }
    std::string err() const { return test::read_bytes(dir_ / "stderr.txt"); }

private:
    const test::TempDir& dir_;
    pid_t pid_ = -1;
    int raw_status_ = 0;
    std::optional<int> status_;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(file_name_text(e.path()));
    std::sort(names.begin(), names.end());
    return names;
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

// Help after a command shows that command alone: its caption, its
// parameters with their captions and defaults.
TEST(Cli, CommandHelpShowsThatCommandOnly) {
    test::TempDir dir;
    const CliRun all = run_cli(dir, {"--help"});
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        // The flag stands after an ordinary option whose file does not exist, so help is printed
        // instead of running the command.
        const CliRun r = run_cli(dir, {"split_table", "--file_data_split", "a.xlsx", flag});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: veltara-cli split_table ", 0), 0u) << r.out;
        for (const char* word : {"(Разделение  таблицы)", "--checkbox_split <radio>", "--file_data_split <file>",
                                 "--number_column <entry>", "--path_to_end_folder <folder>", "[по умолчанию: 0]",
                                 "файл с таблицей (.xlsx, .xlsm)", "0 - А) По листам в одном файле"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        // No other command, and every line of it stands in the list of all commands.
        for (const char* other : {"create_standart_report", "union_files_xlsx", "commands:"})
            EXPECT_EQ(r.out.find(other), std::string::npos) << other;
        const auto lines = lines_of(r.out);
        ASSERT_GT(lines.size(), 3u);
        // Starts past the usage line, which is worded for this command alone. The size check above
        // leaves at least two lines to compare, and the added line break makes each match run to
        // the end of its line.
        for (std::size_t i = 2; i < lines.size(); ++i)
            EXPECT_NE(all.out.find(lines[i] + "\n"), std::string::npos) << lines[i];
    }
}

TEST(Cli, UsageErrorsExitWithTwoAndAUsageText) {
    // No command, an unknown one, an unknown option, an option without its value, another option
    // where the value should be, two values the option does not accept, and a stray word.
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
        // The usage text goes to stderr alone, so a script reading stdout gets nothing it could
        // take for a result.
        EXPECT_EQ(r.out, "");
    }
}

TEST(Cli, FormChecksPrintTheirBoxAndExitWithOne) {
    test::TempDir dir;
    const CliRun plain = run_cli(dir, {"create_standart_report"});
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(plain.out,
              std::string("[error] ") + kTitle + ": Выберите файл с параметрами,папку с данными, конечную папку\n");

    // Also covers both spellings of an option, with a blank and with an equals sign. The values
    // have to be parsed alike for the two folders to be equal.
    const CliRun same = run_cli(dir, {"create_standart_report", "--data_folder", "x", "--path_end_folder=x"});
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_NE(same.out.find(forms::kSameFolderMessage), std::string::npos);
}

TEST(Cli, JsonLinesParseAndKeepLineBreaks) {
    test::TempDir dir;
    // The file and the folders are left out here too, but the box is about the date, so the date
    // is checked first.
    const CliRun r = run_cli(dir, {"create_standart_report", "--raw_date", "1.9.2024", "--json"});
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = lines_of(r.out);
    // The text has a line break in it, so a single output line means that the break was escaped.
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
    std::vector<test::SheetContent> etalon = {
        {sr::kSocSheet, {header(sr::required_soc_columns())}},
        {sr::kEducSheet, {header(sr::required_educ_event_columns())}},
        {sr::kOtherSheet, {header(sr::required_other_event_columns())}},
    };
    fs::create_directories(dir / "classes");
    fs::create_directories(dir / "out");
    test::write_workbook(dir / "etalon.xlsx", etalon);
    // One pupil of class 5А.
    auto cls = etalon;
    // One cell per column from the start, because put writes to a column by its index.
    std::vector<Cell> pupil(sr::required_soc_columns().size(), Cell(""));
    const auto& soc = sr::required_soc_columns();
    auto put = [&](const std::string& col, const char* value) {
        // col must be one of the required columns: for another name find returns end() and the
        // index lies past the row.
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

// Progress lines carry a counter where the tool knows its number of steps.
TEST(Cli, ProgressLinesCountTheFiles) {
    test::TempDir dir;
    fs::create_directories(dir / "data" / "sub");
    fs::create_directories(dir / "out");
    write_styled_book(dir / "data" / "a.xlsx", 3, 1);
    write_styled_book(dir / "data" / "sub" / "b.xlsx", 3, 2);
    const CliRun r = run_cli(dir, {"union_files_xlsx", "--data_folder", path_text(dir / "data"), "--end_folder",
                                   path_text(dir / "out")});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, std::string("[info] ") + kTitle + ": " + union_file_xlsx::kDoneMessage + "\n");
    // The comparison is exact: the total is known before the first line, the file in the subfolder
    // counts, names lack their extension, and progress stays off stdout.
    EXPECT_EQ(r.err, "1 / 2 a\n2 / 2 b\n");
}

// Ctrl+C (and SIGTERM) stop the union between two source files: the cancelled
// box, status 130, and nothing in the result folder, not even a temporary file.
TEST(Cli, UnionStopsOnASignalWithNothingHalfWritten) {
    test::TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    // Enough files and rows that the signal arrives while the union is still at work.
    for (std::size_t i = 0; i < 300; ++i)
        write_styled_book(dir / "data" / ("Класс " + std::to_string(i) + ".xlsx"), 100, i);
    struct Case {
        int signal;
        bool json;
        std::string box;
    };
    const Case cases[] = {
        {SIGINT, false, std::string("[info] ") + kTitle + ": Обработка отменена.\nГотовых файлов нет.\n"},
        {SIGTERM, true,
         std::string("{\"kind\":\"info\",\"title\":\"") + kTitle +
             "\",\"text\":\"Обработка отменена.\\nГотовых файлов нет.\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        std::vector<std::string> args = {"union_files_xlsx", "--data_folder", path_text(dir / "data"), "--end_folder",
                                         path_text(dir / "out")};
        if (c.json) args.push_back("--json");
        CliProcess cli(dir, args);
        // A progress line proves that the union is running, so the signal does not hit the program
        // during its start.
        ASSERT_TRUE(cli.wait_for_progress(std::regex("^[0-9]+ / 300 Класс"))) << cli.err();
        const auto asked = std::chrono::steady_clock::now();
        cli.signal(c.signal);
        // 130 is 128 plus the number of SIGINT, and the program uses it for SIGTERM as well.
        EXPECT_EQ(cli.wait(), 130) << cli.out();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(seconds, 3.0);
        EXPECT_EQ(cli.out(), c.box);
        EXPECT_TRUE(names_in(dir / "out").empty());
    }
}
