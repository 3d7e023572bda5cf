// Writing a large plain sheet: 100,000 rows x 20 columns (names, dates,
// numbers, text) through our Workbook, directly and through the common table
// writer, against python3-openpyxl's write-only mode on the same shape in the
// same run. Usage: bench_xlsx_writer [rows] [cols]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_write.h"
#include "synthetic_school.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

// The column alone decides the type, so each column is uniform. The Python script in
// openpyxl_baseline repeats these formulas, and the two must change together for the comparison to
// hold.
Cell value_at(std::size_t r, std::size_t c) {
    switch (c % 4) {
        case 0: return Cell("Иванова Мария Сергеевна " + std::to_string(r % 977));
        // Days stop at 28, so the date exists in every month: r = 1000, c = 5 gives 21 June 2008.
        case 1: return Cell(DateTime{2008 + static_cast<int>(r % 10), 1 + static_cast<int>(c % 12), 1 + static_cast<int>(r % 28)});
        case 2: return Cell(static_cast<double>(r * 31 + c) / 8.0);
        default: return Cell("обучается в школе");
    }
}

// Returns the seconds taken, or -1 when no interpreter can import openpyxl or the script fails.
// The first interpreter that passes the probe decides the result; if its run fails, the next one
// is not tried.
double openpyxl_baseline(const fs::path& dir, std::size_t rows, std::size_t cols) {
    fs::path script = dir / "baseline.py";
    {
        std::ofstream s(script);
        // A write-only workbook starts without a sheet and takes rows only by append, so the sheet
        // is created explicitly and the headings go first.
        s << R"PY(import sys, datetime, openpyxl
rows, cols, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Лист1")
ws.append(["Колонка %d" % c for c in range(cols)])
for r in range(rows):
    row = []
    for c in range(cols):
        k = c % 4
        if k == 0: row.append("Иванова Мария Сергеевна %d" % (r % 977))
        elif k == 1: row.append(datetime.datetime(2008 + r % 10, 1 + c % 12, 1 + r % 28))
        elif k == 2: row.append((r * 31 + c) / 8.0)
        else: row.append("обучается в школе")
    ws.append(row)
wb.save(out)
)PY";
    }
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(py) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) continue;
        std::string cmd = std::string(py) + " '" + script.string() + "' " + std::to_string(rows) + " " +
                          std::to_string(cols) + " '" + (dir / "baseline.xlsx").string() + "'";
        // Started after the probe, so the time holds one interpreter start and import, making the
        // values, and saving.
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
    fs::path dir = fs::temp_directory_path() / ("veltara-bench-writer-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);

    // 1. Cells straight into a Workbook, then saved.
    auto t0 = std::chrono::steady_clock::now();
    // Declared outside the block because the block's end destroys the workbook, releasing its
    // cells before step 2 builds a Table, while the times are still needed for the report.
    double fill_s = 0, save_s = 0;
    {
        xlsx::Workbook wb;
        auto& sh = wb.add_sheet("Лист1");
        for (std::size_t c = 0; c < cols; ++c) sh.set(0, c, Cell("Колонка " + std::to_string(c)));
        // Row 0 holds the headings, hence r + 1. The cost of value_at is part of fill_s, just as
        // the script's time includes making its values.
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c) sh.set(r + 1, c, value_at(r, c));
        fill_s = bench::seconds_since(t0);
        auto t1 = std::chrono::steady_clock::now();
        wb.save(dir / "workbook.xlsx");
        save_s = bench::seconds_since(t1);
    }
    // The peak is not reset between the steps, so rss_table below also reflects whatever step 1
    // reached.
    double rss_workbook = bench::peak_rss_mib();

    // 2. A Table through write_df_to_excel (widths and highlight included), then saved.
    double table_s = 0;
    {
        std::vector<std::string> names;
        for (std::size_t c = 0; c < cols; ++c) names.push_back("Колонка " + std::to_string(c));
        Table t(names);
        t.reserve_rows(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            std::vector<Cell> row;
            row.reserve(cols);
            for (std::size_t c = 0; c < cols; ++c) row.push_back(value_at(r, c));
            t.add_row(std::move(row));
        }
        // The Table is filled before this clock starts, so table_s covers only the conversion to a
        // workbook, the sheet removal and the save.
        auto t1 = std::chrono::steady_clock::now();
        // t is moved from here and must not be read afterwards.
        auto wb = support_functions::write_df_to_excel({{"Лист1", std::move(t)}});
        support_functions::del_sheet(wb, {"Sheet"});
        wb.save(dir / "table.xlsx");
        table_s = bench::seconds_since(t1);
    }
    double rss_table = bench::peak_rss_mib();

    // 3. The synthetic list generator (used by other benchmarks).
    auto t2 = std::chrono::steady_clock::now();
    bench::write_synthetic_list(dir / "list.xlsx", rows, cols);
    double list_s = bench::seconds_since(t2);

    double base_s = openpyxl_baseline(dir, rows, cols);

    // The cell count leaves out the heading row: 100,000 x 20 prints 2,000,000.
    std::printf("rows=%zu cols=%zu cells=%zu\n", rows, cols, rows * cols);
    std::printf("workbook fill          %8.3f s\n", fill_s);
    std::printf("workbook save          %8.3f s  (file %.1f MiB)\n", save_s,
                static_cast<double>(fs::file_size(dir / "workbook.xlsx")) / (1024.0 * 1024.0));
    std::printf("workbook fill+save     %8.3f s  peak RSS %.0f MiB\n", fill_s + save_s, rss_workbook);
    std::printf("write_df_to_excel+save %8.3f s  peak RSS %.0f MiB\n", table_s, rss_table);
    std::printf("write_synthetic_list   %8.3f s\n", list_s);
    // The baseline is -1 when it could not run, and then no ratio is printed.
    if (base_s > 0) {
        std::printf("openpyxl write_only    %8.3f s (baseline)\n", base_s);
        std::printf("ratio fill+save / baseline         %.2f\n", (fill_s + save_s) / base_s);
        // The two ratios differ in scope: fill_s includes making the values, while table_s does
        // not, and base_s is the same for both.
        std::printf("ratio write_df_to_excel / baseline %.2f\n", table_s / base_s);
    } else {
        std::printf("openpyxl baseline not available\n");
    }
    // With an error_code, a failed clean-up neither throws nor changes the exit status.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
