// Writing tables of real shape: reads every sheet of a workbook as a table,
// then writes them as one workbook several times through the common table
// writer (views over shared tables, as the reports write them) and prints
// the time and processor time of each round (building the workbook, column
// widths included, and saving it) and the best of them. For work on
// the writer: the outputs of a report run (its register workbook, its event
// lists) make good inputs.
//
//   build/bench/bench_rewrite FILE.xlsx [TIMES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_write.h"

namespace fs = std::filesystem;
using namespace veltara;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_rewrite FILE.xlsx [TIMES]\n");
        return 2;
    }
    const fs::path input = u8path(argv[1]);
    const int times = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    support_functions::DfMap tables;
    std::size_t cells = 0;
    {
        const xlsx::Reader reader(input);
        for (const auto& name : reader.sheet_names()) {
            Table t = reader.read_table(name);
            cells += t.rows() * t.cols();
            tables.emplace_back(name, std::move(t));
        }
    }
    const support_functions::ViewMap views = support_functions::share_tables(std::move(tables));
    std::printf("%zu sheets, %zu cells\n", views.size(), cells);

    const fs::path folder =
        fs::temp_directory_path() / ("veltara-bench-rewrite-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    double best = 1e9, best_cpu = 1e9;
    for (int i = 0; i < times; ++i) {
        const fs::path out = folder / u8path("out.xlsx");
        const double cpu0 = bench::cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        xlsx::Workbook wb = support_functions::write_df_to_excel(views);
        const double built = bench::seconds_since(t0);
        wb.save(out);
        const double secs = bench::seconds_since(t0), cpu = bench::cpu_seconds() - cpu0;
        best = std::min(best, secs);
        best_cpu = std::min(best_cpu, cpu);
        std::printf("  round %d: %.3f s (processor %.3f s; the workbook built in %.3f s), %.1f MiB\n", i + 1, secs,
                    cpu, built,
                    static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0));
    }
    std::printf("best: %.3f s, processor %.3f s; %.0f ns a cell\n", best, best_cpu,
                best_cpu * 1e9 / static_cast<double>(std::max<std::size_t>(cells, 1)));
    fs::remove_all(folder);
    return 0;
}
