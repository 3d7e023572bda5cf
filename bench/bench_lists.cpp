// The list tools on a list of 100,000 people in 15 columns: the preparation
// with every option (duplicates of every column, mixed alphabets, duplicates
// over two columns) and the birth-date tool, each against python3-openpyxl
// merely reading the same list, in the same run.
//
//   bench_lists [rows]
//
// Also the preparation without any option: the outputs every run writes.
// Prints the time of every output (from the progress lines), the totals, the
// baselines and the ratios. Exit status 0 when the preparation takes at most
// 3 s and is at least 5 times faster than openpyxl's read, 2 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "lists/preparation_list.h"
#include "lists/processing_birthday.h"
#include "synthetic_school.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

// Prints every box and how long each output took.
class TimingSink : public MessageSink {
public:
    void show(MessageKind, const std::string&, const std::string& text) override {
        last = text;
        step_done();
    }
    void progress(const std::string& line) override {
        step_done();
        step = line == input_name ? "чтение и обработка " + line : "запись " + line;
        step_start = std::chrono::steady_clock::now();
    }
    void begin() { last.clear(); }
    std::string last;
    std::string input_name;

private:
    void step_done() {
        if (step.empty()) return;
        std::printf("    %-70s %.3f s\n", step.c_str(), bench::seconds_since(step_start));
        step.clear();
    }
    std::string step;
    std::chrono::steady_clock::time_point step_start;
};

// Seconds openpyxl takes to load the workbook and visit every value, in
// read-only mode or the default mode; negative when python3-openpyxl is missing.
double openpyxl_read(const fs::path& dir, const fs::path& list, bool read_only) {
    const std::string py = bench::openpyxl_python();
    if (py.empty()) return -1;
    return bench::python_seconds(dir, py, R"PY(import sys, time, openpyxl
t0 = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=(sys.argv[2] == "1"))
n = 0
for row in wb.worksheets[0].values:
    for v in row:
        n += v is not None
print(time.perf_counter() - t0)
)PY",
                                 {list.string(), read_only ? "1" : "0"});
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const fs::path dir = fs::temp_directory_path() / ("veltara-bench-lists-" + std::to_string(std::random_device{}()));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const fs::path list = dir / "Список.xlsx";
    bench::write_synthetic_people(list, rows);
    std::printf("list: %zu rows x 15 columns, %.1f MiB\n", rows, static_cast<double>(fs::file_size(list)) / 1048576.0);

    TimingSink sink;
    sink.input_name = file_name_text(list);
    std::printf("prepare_list, every option (columns 2,3 for the duplicates over several columns):\n");
    sink.begin();
    auto t0 = std::chrono::steady_clock::now();
    preparation_list::prepare_list(path_text(list), path_text(out), true, true, true, "2,3", sink);
    const double prepare = bench::seconds_since(t0);
    if (sink.last != "Данные успешно обработаны") {
        std::fprintf(stderr, "prepare_list failed: %s\n", sink.last.c_str());
        return 1;
    }
    std::uintmax_t written = 0;
    for (const auto& e : fs::directory_iterator(out)) written += fs::file_size(e.path());

    // The outputs every run writes (counts, processed list, errors): the floor.
    std::printf("prepare_list, no option:\n");
    sink.begin();
    t0 = std::chrono::steady_clock::now();
    preparation_list::prepare_list(path_text(list), path_text(out), false, false, false, "", sink);
    const double prepare_plain = bench::seconds_since(t0);

    std::printf("proccessing_date on \"Дата рождения\":\n");
    sink.begin();
    t0 = std::chrono::steady_clock::now();
    processing_birthday::proccessing_date("01.09.2024", "Дата рождения", path_text(list), path_text(out), sink);
    const double birthday = bench::seconds_since(t0);
    if (sink.last != "Данные успешно обработаны") {
        std::fprintf(stderr, "proccessing_date failed: %s\n", sink.last.c_str());
        return 1;
    }
    const double peak = bench::peak_rss_mib();

    const double py_ro = openpyxl_read(dir, list, true);
    const double py_full = openpyxl_read(dir, list, false);
    fs::remove_all(dir);

    std::printf("\nprepare_list (every option):        %.3f s  (outputs %.1f MiB)\n", prepare,
                static_cast<double>(written) / 1048576.0);
    std::printf("prepare_list (no option):           %.3f s\n", prepare_plain);
    std::printf("proccessing_date:                   %.3f s\n", birthday);
    std::printf("peak memory:                        %.1f MiB\n", peak);
    if (py_ro < 0) {
        std::printf("openpyxl baseline: python3-openpyxl not available\n");
        return prepare <= 3.0 ? 0 : 2;
    }
    std::printf("openpyxl read-only load + values:   %.3f s\n", py_ro);
    std::printf("openpyxl default load + values:     %.3f s\n", py_full);
    std::printf("read-only openpyxl / prepare_list:  %.2fx\n", py_ro / prepare);
    std::printf("read-only openpyxl / prepare_list (no option): %.2fx\n", py_ro / prepare_plain);
    std::printf("read-only openpyxl / proccessing_date: %.2fx\n", py_ro / birthday);
    std::printf("default openpyxl / prepare_list:    %.2fx\n", py_full / prepare);
    const bool met = prepare <= 3.0 && py_ro / prepare >= 5.0;
    std::printf("targets (<= 3 s, >= 5x the read-only read): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}
