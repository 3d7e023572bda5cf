// The whole standard report and the whole custom report on a synthetic
// school, against python3-openpyxl merely reading the same class workbooks.
//
//   build/bench/bench_standart_report [CLASSES...]
//
// For each number of classes (default 40 and 400) it writes a school of that
// many classes of 30 pupils (pupils of every social category, one row per
// pupil on each event sheet with events of every sphere, group rows now and
// then) and a custom report parameter workbook of 50 triples into a
// temporary folder, then, in each of three rounds (VELTARA_BENCH_ROUNDS):
//   - runs python3-openpyxl over the class workbooks (every sheet, every row,
//     read-only mode) as a whole process, the baseline;
//   - runs the standard report (every stage) and takes its time and the peak
//     memory of the run alone;
//   - runs the custom report on the same school, likewise.
// The rounds alternate baseline and reports, so that a busy spell of a shared
// machine weighs on both alike. It prints each round's times and ratio
// baseline / report (above 1: the report is faster), then the medians over
// the rounds, the lowest round's ratio and the highest peak memory, and the
// processor times, which on a machine that others share say more than the
// clock (the report works on several threads, the baseline on one). Set
// VELTARA_TIMING=1 for the reports' phases, VELTARA_BENCH_NO_BASELINE=1 to
// leave out the baseline (for profiling), VELTARA_BENCH_KEEP=1 to keep the
// school and the last round's outputs.
#include <algorithm>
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

struct Run {
    double secs = 0, cpu = 0, peak = 0;
    Outputs out;
};

// Runs one report into the empty folder `out` and takes its time, processor
// time, peak memory and outputs.
Run report_run(const fs::path& out, const std::function<void(QuietSink&)>& run) {
    QuietSink sink;
    reset_peak_rss();
    const double cpu0 = veltara::bench::cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    run(sink);
    Run r;
    r.secs = veltara::bench::seconds_since(t0);
    r.cpu = veltara::bench::cpu_seconds() - cpu0;
    r.peak = veltara::bench::peak_rss_mib();
    r.out = outputs_in(out);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One report over the rounds: each round's time against the baseline of the
// same round, then the medians and the highest peak.
void print_report(const char* what, std::size_t classes, const std::vector<Run>& runs,
                  const std::vector<Timing>& baselines) {
    std::vector<double> secs, cpus, ratios, cpu_ratios;
    double peak = 0;
    std::printf("%s, %zu classes x 30 pupils:\n", what, classes);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        const Timing& b = baselines[i];
        secs.push_back(r.secs);
        cpus.push_back(r.cpu);
        peak = std::max(peak, r.peak);
        std::printf("  round %zu: %.3f s (processor %.3f s), peak memory %.0f MiB, %zu files (%.1f MiB)", i + 1, r.secs,
                    r.cpu, r.peak, r.out.files, r.out.mib);
        if (b.wall > 0) {
            ratios.push_back(b.wall / r.secs);
            std::printf("; openpyxl reading %.3f s: x%.2f", b.wall, b.wall / r.secs);
            if (b.cpu > 0 && r.cpu > 0) cpu_ratios.push_back(b.cpu / r.cpu);
        }
        std::printf("\n");
    }
    std::printf("  median of %zu rounds: %.3f s, processor %.3f s; peak memory %.0f MiB\n", runs.size(), median(secs),
                median(cpus), peak);
    if (!ratios.empty()) {
        std::printf("  ratio reading / report: x%.2f (median; lowest round x%.2f)\n", median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()));
        if (!cpu_ratios.empty())
            std::printf("  processor time ratio: x%.2f (median)\n", median(cpu_ratios));
    } else {
        std::printf("  python3-openpyxl is not available: no baseline\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {40, 400};
    std::size_t rounds = 3;
    if (const char* r = std::getenv("VELTARA_BENCH_ROUNDS")) rounds = std::max<std::size_t>(1, std::strtoul(r, nullptr, 10));

    for (auto classes : sizes) {
        // A folder of this run's own: several people may run the benchmark at once.
        fs::path root = fs::temp_directory_path() /
                        ("veltara-bench-school-" + std::to_string(classes) + "-" + std::to_string(std::random_device{}()));
        veltara::bench::write_synthetic_school(root, classes, 30, 1);

        const bool with_baseline = !std::getenv("VELTARA_BENCH_NO_BASELINE");
        const auto etalon = veltara::path_text(root / "etalon" / veltara::u8path("Эталон.xlsx"));
        const auto data = veltara::path_text(root / "data");
        const auto params = root / veltara::u8path("Параметры.xlsx");
        veltara::bench::write_synthetic_custom_params(params, 50);
        const auto variant = veltara::standart_report::CountingVariant::NoFamilyNoExpelled;
        const veltara::DateTime date{2024, 9, 1};

        // The rounds alternate the baseline and the reports, so that a busy
        // spell of a shared machine falls on all of them alike.
        std::vector<Timing> baselines;
        std::vector<Run> standard, custom;
        for (std::size_t round = 0; round < rounds; ++round) {
            baselines.push_back(with_baseline ? openpyxl_reading(root) : Timing{});
            const bool last = round + 1 == rounds;
            const fs::path out = root / (last ? std::string("out") : "out_" + std::to_string(round + 1));
            const fs::path out_custom =
                root / (last ? std::string("out_custom") : "out_custom_" + std::to_string(round + 1));
            fs::create_directories(out);
            fs::create_directories(out_custom);
            standard.push_back(report_run(out, [&](QuietSink& sink) {
                veltara::standart_report::create_standart_report(etalon, data, "Не выбрано", veltara::path_text(out),
                                                                 variant, date, sink);
            }));
            custom.push_back(report_run(out_custom, [&](QuietSink& sink) {
                veltara::custom_report::create_local_report(etalon, data, veltara::path_text(out_custom),
                                                            veltara::path_text(params), "Не выбрано", variant, date,
                                                            sink);
            }));
            // Only the last round's outputs are kept.
            if (!last) {
                fs::remove_all(out);
                fs::remove_all(out_custom);
            }
        }
        print_report("standard report", classes, standard, baselines);
        print_report("custom report (50 triples)", classes, custom, baselines);
        if (std::getenv("VELTARA_BENCH_KEEP")) std::printf("school and outputs kept in %s\n", root.string().c_str());
        else fs::remove_all(root);
    }
    return 0;
}
