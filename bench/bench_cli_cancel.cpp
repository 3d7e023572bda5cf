// Ctrl+C in veltara-cli: the union of 300 styled workbooks (3 sheets of 200
// rows each) is started and interrupted with SIGINT at several moments: after
// a second, while the last files are read, and while the result workbook is
// saved. For each: the time from the signal to the end, the exit status, the
// box printed, what stayed in the result folder, and the last "N / 300"
// progress line. The baseline is the same union run to its end.
//
// Usage: bench_cli_cancel [files] [rows per sheet]   (POSIX only)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/folders.h"
#include "synthetic_school.h"

#if defined(__unix__)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace veltara;

namespace {

struct Outcome {
    double run_s = 0;        // from the start to the end of the program
    double after_signal_s = 0;
    int status = -1;
    std::string box;
    std::string last_progress;
    std::vector<std::string> left;  // in the result folder
};

std::string read_file(const fs::path& f) {
    std::string s;
    if (FILE* in = std::fopen(path_text(f).c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) s.append(buf, n);
        std::fclose(in);
    }
    return s;
}

std::string last_line(const std::string& text) {
    std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Runs the union; `when` decides from the elapsed seconds and stderr so far
// whether to send SIGINT now (never when it always says no).
template <class When>
Outcome run(const fs::path& root, When when) {
    const fs::path out = root / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string err = path_text(root / "stderr.txt"), std_out = path_text(root / "stdout.txt");
    fs::remove(root / "stderr.txt");
    std::vector<std::string> args = {VELTARA_CLI, "union_files_xlsx", "--data_folder", path_text(root / "data"),
                                     "--end_folder", path_text(out)};
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (chdir(path_text(root).c_str()) != 0) _exit(127);
        dup2(open(std_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    std::optional<std::chrono::steady_clock::time_point> signalled;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (!signalled && when(bench::seconds_since(t0), read_file(root / "stderr.txt"))) {
            kill(pid, SIGINT);
            signalled = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.run_s = bench::seconds_since(t0);
    if (signalled) o.after_signal_s = bench::seconds_since(*signalled);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.box = last_line(read_file(root / "stdout.txt"));
    o.last_progress = last_line(read_file(root / "stderr.txt"));
    for (const auto& e : fs::directory_iterator(out)) o.left.push_back(file_name_text(e.path()));
    return o;
}

void print(const char* what, const Outcome& o) {
    std::string left;
    for (const auto& f : o.left) left += (left.empty() ? "" : ", ") + f;
    std::printf("%-30s %7.2f %9.2f %6d  %-14s %-26s %s\n", what, o.run_s, o.after_signal_s, o.status,
                o.last_progress.substr(0, o.last_progress.find(' ', o.last_progress.find('/') + 2)).c_str(),
                o.box.substr(0, 60).c_str(), left.empty() ? "(empty)" : left.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const fs::path root = fs::temp_directory_path() /
                          ("veltara_bench_cli_cancel_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root / "data");
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files; ++i)
        bench::write_styled_form(root / "data" / ("Класс " + std::to_string(i) + ".xlsx"), rows, i);
    std::printf("inputs: %zu workbooks x 3 styled sheets x %zu rows, made in %.2f s\n", files, rows,
                bench::seconds_since(t0));
    const std::string all = " / " + std::to_string(files) + " ";
    const std::string last = std::to_string(files) + all;

    const Outcome full = run(root, [](double, const std::string&) { return false; });
    std::printf("%-30s %7s %9s %6s  %-14s %-26s %s\n", "", "total s", "stop s", "status", "progress", "box",
                "left in the result folder");
    print("baseline: run to its end", full);
    print("SIGINT after 1 s", run(root, [](double s, const std::string&) { return s >= 1.0; }));
    print("SIGINT at the last files", run(root, [&](double, const std::string& err) {
              return err.find(std::to_string(files * 9 / 10) + all) != std::string::npos;
          }));
    // After the last file read the result workbook is written and compressed.
    for (double delay : {0.1, 0.4, 0.8}) {
        std::optional<double> seen;
        const std::string what = "SIGINT while saving (+" + std::to_string(delay).substr(0, 3) + " s)";
        print(what.c_str(), run(root, [&](double s, const std::string& err) {
                  if (!seen && err.find(last) != std::string::npos) seen = s;
                  return seen && s - *seen >= delay;
              }));
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

#else
int main() {
    std::printf("bench_cli_cancel runs on POSIX systems only\n");
    return 0;
}
#endif
