// Reading a large plain sheet: a list of 100,000 rows x 20 columns (Cyrillic
// names, dates, numbers, text), written once by write_synthetic_list, then
// read by our reader as a table in Text mode, and by python3-openpyxl in
// read-only mode (iterating every row's values) in the same run.
//
// Usage: bench_xlsx_reader [rows] [cols] [runs] [file]
//   rows, cols: size of the list (default 100000 x 20)
//   runs: how many times our reader reads it; the best time is reported (default 3)
//   file: where the list is kept; an existing file is read as it is (for
//         profiling runs), and openpyxl is then left out
// Prints both times and rates (cells per second), the ratio openpyxl / ours,
// and the peak memory of this process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "synthetic_school.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

// Seconds openpyxl's read-only mode takes to visit every value, or -1.
double openpyxl_read(const fs::path& dir, const fs::path& file) {
    fs::path script = dir / "read.py";
    {
        std::ofstream s(script);
        s << "import sys, openpyxl\n"
             "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
             "n = 0\n"
             "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
             "    n += len(row)\n"
             "wb.close()\n"
             "print(n, file=sys.stderr)\n";
    }
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(py) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) continue;
        std::string cmd = std::string(py) + " '" + script.string() + "' '" + file.string() + "' 2>/dev/null";
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) return -1;
        return bench::seconds_since(t0);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 100000;
    std::size_t cols = argc > 2 ? std::stoul(argv[2]) : 20;
    int runs = argc > 3 ? std::stoi(argv[3]) : 3;

    fs::path dir = fs::temp_directory_path() / ("veltara-bench-reader-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const bool kept = argc > 4;
    fs::path file = kept ? fs::path(argv[4]) : dir / "list.xlsx";
    const bool reuse = kept && fs::exists(file);
    auto t0 = std::chrono::steady_clock::now();
    if (!reuse) {
        bench::write_synthetic_list(file, rows, cols);
        std::printf("list %zu x %zu written in %.2f s (%.1f MiB)\n", rows, cols, bench::seconds_since(t0),
                    static_cast<double>(fs::file_size(file)) / (1 << 20));
    }

    double best_stream = 1e9, best_table = 1e9;
    std::size_t seen_cells = 0, table_rows = 0;
    for (int i = 0; i < runs; ++i) {
        t0 = std::chrono::steady_clock::now();
        xlsx::Reader r(file);
        seen_cells = 0;
        r.for_each_row(r.sheet_names().front(), xlsx::CellMode::Text, [&](xlsx::RowView v) {
            seen_cells += v.cells.size();
            return true;
        });
        best_stream = std::min(best_stream, bench::seconds_since(t0));

        t0 = std::chrono::steady_clock::now();
        xlsx::Reader r2(file);
        Table t = r2.read_table(r2.sheet_names().front());
        table_rows = t.rows();
        best_table = std::min(best_table, bench::seconds_since(t0));
    }
    const double cells = static_cast<double>(seen_cells);
    std::printf("ours: rows streamed in %.3f s (%zu cells, %.2f M cells/s), read_table Text in %.3f s (%zu rows, "
                "%.2f M cells/s)\n",
                best_stream, seen_cells, cells / best_stream / 1e6, best_table, table_rows, cells / best_table / 1e6);

    double py = reuse ? -1 : openpyxl_read(dir, file);
    if (py > 0)
        std::printf("openpyxl read-only: %.3f s (%.2f M cells/s); ratio openpyxl / read_table = %.1fx\n", py,
                    cells / py / 1e6, py / best_table);
    else
        std::printf("openpyxl baseline not run (kept file, or python3 with openpyxl missing)\n");
    std::printf("peak memory %.0f MiB\n", bench::peak_rss_mib());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
