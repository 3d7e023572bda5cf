// Split of a 100,000-row table into 250 parts, both variants, against two
// baselines measured in the same run: our own read of the table followed by
// one plain write of it (the floor any split must pay), and the same split done
// with python3-openpyxl (read-only reader, write-only workbooks) when present.
//
// Usage: bench_split [rows] [parts]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "tables/split_table.h"

using namespace veltara;

namespace {

// Lets the next peak reading cover only what follows (Linux; no effect elsewhere).
void reset_peak_rss() {
    // Writing 5 here makes the kernel reset the process's peak resident size. Where the file
    // doesn't exist the stream fails to open and the write is silently dropped.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// Builds the table both splits work on; the third column is the key. The value of parts must be
// above zero, as it is a divisor.
void make_input(const fs::path& file, std::size_t rows, std::size_t parts) {
    xlsx::Workbook wb;
    auto& s = wb.add_sheet("Список");
    const char* header[] = {"ФИО", "Пол", "Группа", "Класс", "Дата рождения", "Адрес", "Телефон", "Примечание"};
    for (std::size_t c = 0; c < 8; ++c) s.set(0, c, Cell(header[c]));
    for (std::size_t r = 1; r <= rows; ++r) {
        s.set(r, 0, Cell("Иванов Иван Иванович " + std::to_string(r)));
        s.set(r, 1, Cell(r % 2 ? "м" : "ж"));
        // With 250 parts, which share no factor with 7919, each run of 250 rows visits every group
        // once, so 100,000 rows give 400 per group. Neighbours land far apart: row 1 in group 169,
        // row 2 in group 88.
        s.set(r, 2, Cell("Группа " + std::to_string((r * 7919) % parts)));
        s.set(r, 3, Cell(std::to_string(1 + r % 11) + "А"));
        s.set(r, 4, Cell(DateTime{2010 + static_cast<int>(r % 8), 1 + static_cast<int>(r % 12), 1 + static_cast<int>(r % 28)}));
        s.set(r, 5, Cell("г. Город, ул. Улица, д. " + std::to_string(r % 300)));
        // Eleven digits don't fit a 32-bit integer, but a double holds them exactly.
        s.set(r, 6, Cell(static_cast<double>(79000000000.0 + static_cast<double>(r))));
        if (r % 5 == 0) s.set(r, 7, Cell("примечание"));
    }
    wb.save(file);
}

// Filled by position in braces, so the order of the fields matters: seconds first, then the peak.
struct Result {
    double seconds = 0;
    double peak_mib = 0;
};

Result run_split(const fs::path& input, const fs::path& out, int variant) {
    const auto split_variant = variant == 0 ? split_table::SplitVariant::OneWorkbook : split_table::SplitVariant::SeparateFiles;
    // Emptying the folder keeps one variant's files from mixing with the other's. This and the
    // peak reset come before the clock starts, so neither is timed.
    fs::remove_all(out);
    fs::create_directories(out);
    reset_peak_rss();
    RecordingSink sink;
    auto t0 = std::chrono::steady_clock::now();
    // Column 3 is the group column, the same one the Python script reads as row[2].
    split_table::split_table(path_text(input), 3, split_variant, path_text(out), sink);
    // Braced values are evaluated left to right, so the clock is read before the memory figure.
    Result r{bench::seconds_since(t0), bench::peak_rss_mib()};
    // A failed split would give a meaninglessly short time, so anything but the single success
    // message stops the whole benchmark.
    if (sink.messages.size() != 1 || sink.messages[0].text != split_table::kSuccessMessage) {
        std::fprintf(stderr, "split failed: %s\n", sink.messages.empty() ? "no message" : sink.messages[0].text.c_str());
        std::exit(1);
    }
    return r;
}

// Read the table and write it back whole as one sheet.
Result run_copy(const fs::path& input, const fs::path& out) {
    reset_peak_rss();
    auto t0 = std::chrono::steady_clock::now();
    xlsx::Reader reader(input);
    Table t = reader.read_table(reader.sheet_names().front());
    xlsx::Workbook wb;
    auto& s = wb.add_sheet("Sheet");
    // Column names are kept apart from the table's rows, so the header is written separately and
    // data row r goes to sheet row r + 1.
    for (std::size_t c = 0; c < t.cols(); ++c) s.set(0, c, Cell(t.name(c)));
    for (std::size_t r = 0; r < t.rows(); ++r)
        for (std::size_t c = 0; c < t.cols(); ++c)
            if (!t.at(r, c).missing()) s.set(r + 1, c, t.at(r, c));
    wb.save(out);
    return {bench::seconds_since(t0), bench::peak_rss_mib()};
}

// The same split with openpyxl; seconds, or -1 when it cannot run.
double run_openpyxl(const fs::path& input, const fs::path& out, int variant) {
    // Collects the rows by key in a dictionary, then writes a sheet per key for variant 0 or a
    // workbook per key otherwise. Blank keys are grouped as "Не заполнено"; "Группа 169" becomes
    // the name "Группа_169".
    static const char* kScript = R"PY(
import sys, os, openpyxl
src, out, variant = sys.argv[1], sys.argv[2], int(sys.argv[3])
ws = openpyxl.load_workbook(src, read_only=True).worksheets[0]
rows = ws.iter_rows(values_only=True)
header = next(rows)
parts = {}
for row in rows:
    v = row[2]
    v = "Не заполнено" if v is None or v == " " else str(v)
    parts.setdefault(v, []).append(row)
if variant == 0:
    wb = openpyxl.Workbook(write_only=True)
    for v, rs in parts.items():
        s = wb.create_sheet(v[:20].replace(" ", "_"))
        s.append(header)
        for r in rs: s.append(r)
    wb.save(os.path.join(out, "a.xlsx"))
else:
    for v, rs in parts.items():
        wb = openpyxl.Workbook(write_only=True)
        s = wb.create_sheet("Sheet")
        s.append(header)
        for r in rs: s.append(r)
        wb.save(os.path.join(out, v[:40].replace(" ", "_") + ".xlsx"))
)PY";
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) return -1;
    fs::remove_all(out);
    fs::create_directories(out);
    // The script sits beside the output folder, which therefore holds nothing but the split's
    // results.
    const fs::path script = out.parent_path() / "split_openpyxl.py";
    {
        // The inner block closes the stream, so the script is fully on disk before Python runs it.
        std::ofstream s(script);
        s << kScript;
    }
    std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + input.string() + "' '" + out.string() + "' " +
                      std::to_string(variant);
    // The clock covers the whole process, including the start of Python and the import. A non-zero
    // status gives -1, which main leaves unprinted.
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return bench::seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 100000;
    const std::size_t parts = argc > 2 ? std::stoul(argv[2]) : 250;

    const fs::path dir = fs::temp_directory_path() / ("veltara-bench-split-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    const fs::path input = dir / "input.xlsx";
    auto t0 = std::chrono::steady_clock::now();
    make_input(input, rows, parts);
    std::printf("input: %zu rows x 8 columns, %zu values, %.1f MiB, written in %.2f s\n", rows, parts,
                static_cast<double>(fs::file_size(input)) / (1024.0 * 1024.0), bench::seconds_since(t0));

    // Measured once; its time is the divisor for both variants.
    Result copy = run_copy(input, dir / "copy.xlsx");
    std::printf("%-34s %8.2f s  peak %7.1f MiB\n", "baseline: read + write whole", copy.seconds, copy.peak_mib);

    // Each variant runs ours and then the Python split, into separate folders that are emptied
    // before each use.
    for (int variant : {0, 1}) {
        const char* label = variant == 0 ? "split variant А (one workbook)" : "split variant Б (one file each)";
        Result r = run_split(input, dir / "out", variant);
        std::printf("%-34s %8.2f s  peak %7.1f MiB  x%.2f of baseline", label, r.seconds, r.peak_mib,
                    r.seconds / copy.seconds);
        // Here the ratio is ours divided by the other, so below 1 means ours is faster: 2 s
        // against 10 s prints x0.20. The ratio to the copy baseline runs the same way.
        double py = run_openpyxl(input, dir / "py", variant);
        if (py > 0) std::printf("  openpyxl %.2f s (ours x%.2f)", py, r.seconds / py);
        std::printf("\n");
    }
    fs::remove_all(dir);
    return 0;
}
