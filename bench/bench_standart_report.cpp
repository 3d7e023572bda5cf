// The whole standard report and the whole custom report on a synthetic
// school, against python3-openpyxl merely reading the same class workbooks.
//
//   build/bench/bench_standart_report [CLASSES...]
//
// For each number of classes (default 40 and 400) it writes a school of that
// many classes of 30 pupils (pupils of every social category, one row per
// pupil on each event sheet with events of every sphere, group rows now and
// then) and a custom report parameter workbook of 50 triples into a
// temporary folder, then:
//   - runs python3-openpyxl over the class workbooks (every sheet, every row,
//     read-only mode) as a whole process, the baseline;
//   - runs the standard report once (every stage) and takes its time and the
//     peak memory of the run alone;
//   - runs the custom report once on the same school, likewise.
// It prints the times, the ratio baseline / report (above 1: the report is
// faster) and the peak memory; then the processor time of both, which on a
// machine that others share says more than the clock (the report works on
// several threads, the baseline on one). Set VELTARA_TIMING=1 for the
// reports' phases, VELTARA_BENCH_NO_BASELINE=1 to leave out the baseline
// (for profiling), VELTARA_BENCH_KEEP=1 to keep the school and the outputs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "reports/custom_report.h"
#include "reports/standart_report.h"
#include "synthetic_school.h"

namespace {

namespace fs = std::filesystem;

class QuietSink : public veltara::MessageSink {
public:
    void show(veltara::MessageKind kind, const std::string&, const std::string& text) override {
        if (kind == veltara::MessageKind::Error) std::fprintf(stderr, "error box: %s\n", text.c_str());
        ++boxes;
    }
    void progress(const std::string&) override {}
    int boxes = 0;
};

// Lets the next peak reading cover only what follows (Linux; no effect elsewhere).
void reset_peak_rss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

struct Timing {
    double wall = -1, cpu = 0;
};

// Seconds python3-openpyxl takes, as a whole process, to read every sheet of
// every class workbook; -1 when python3 with openpyxl is not there.
Timing openpyxl_reading(const fs::path& root) {
    static const char* kScript = R"PY(
import os, sys, openpyxl
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if not name.endswith(".xlsx"):
        continue
    wb = openpyxl.load_workbook(os.path.join(folder, name), read_only=True, data_only=True)
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            pass
    wb.close()
)PY";
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) return {};
    const fs::path script = root / "read_openpyxl.py";
    {
        std::ofstream s(script);
        s << kScript;
    }
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + (root / "data").string() + "'";
    const double cpu0 = veltara::bench::cpu_seconds(true);
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return {};
    return {veltara::bench::seconds_since(t0), veltara::bench::cpu_seconds(true) - cpu0};
}

struct Outputs {
    std::size_t files = 0;
    double mib = 0;
};

Outputs outputs_in(const fs::path& folder) {
    Outputs o;
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            ++o.files;
            o.mib += static_cast<double>(e.file_size()) / (1024.0 * 1024.0);
        }
    return o;
}

// Runs one report, printing its time, peak memory and outputs against the baseline.
void report_run(const char* what, std::size_t classes, const fs::path& out, const Timing& baseline,
                const std::function<void(QuietSink&)>& run) {
    QuietSink sink;
    reset_peak_rss();
    const double cpu0 = veltara::bench::cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    run(sink);
    const double secs = veltara::bench::seconds_since(t0);
    const double cpu = veltara::bench::cpu_seconds() - cpu0;
    const double peak = veltara::bench::peak_rss_mib();
    const Outputs o = outputs_in(out);

    std::printf("%s, %zu classes x 30 pupils: %.3f s, peak memory %.0f MiB, %zu files (%.1f MiB)\n", what, classes,
                secs, peak, o.files, o.mib);
    if (baseline.wall > 0) {
        std::printf("  python3-openpyxl reading the class workbooks: %.3f s; ratio reading / report: x%.2f\n",
                    baseline.wall, baseline.wall / secs);
        if (baseline.cpu > 0 && cpu > 0)
            std::printf("  processor time: report %.3f s, reading %.3f s; ratio x%.2f\n", cpu, baseline.cpu,
                        baseline.cpu / cpu);
    } else {
        std::printf("  python3-openpyxl is not available: no baseline\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {40, 400};

    for (auto classes : sizes) {
        // A folder of this run's own: several people may run the benchmark at once.
        fs::path root = fs::temp_directory_path() /
                        ("veltara-bench-school-" + std::to_string(classes) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "out");
        veltara::bench::write_synthetic_school(root, classes, 30, 1);

        const Timing baseline = std::getenv("VELTARA_BENCH_NO_BASELINE") ? Timing{} : openpyxl_reading(root);

        const auto etalon = veltara::path_text(root / "etalon" / veltara::u8path("Эталон.xlsx"));
        const auto data = veltara::path_text(root / "data");
        const auto params = root / veltara::u8path("Параметры.xlsx");
        veltara::bench::write_synthetic_custom_params(params, 50);
        fs::create_directories(root / "out_custom");
        const auto variant = veltara::standart_report::CountingVariant::NoFamilyNoExpelled;
        const veltara::DateTime date{2024, 9, 1};

        report_run("standard report", classes, root / "out", baseline, [&](QuietSink& sink) {
            veltara::standart_report::create_standart_report(etalon, data, "Не выбрано",
                                                             veltara::path_text(root / "out"), variant, date, sink);
        });
        report_run("custom report (50 triples)", classes, root / "out_custom", baseline, [&](QuietSink& sink) {
            veltara::custom_report::create_local_report(etalon, data, veltara::path_text(root / "out_custom"),
                                                        veltara::path_text(params), "Не выбрано", variant, date, sink);
        });
        if (std::getenv("VELTARA_BENCH_KEEP")) std::printf("school and outputs kept in %s\n", root.string().c_str());
        else fs::remove_all(root);
    }
    return 0;
}
