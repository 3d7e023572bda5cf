// Union of 200 workbooks of 3 styled sheets each into one workbook, against a
// baseline measured in the same run: reading every sheet's values with our
// reader and writing them all, unstyled, into one workbook (the floor any
// union must pay; python3-openpyxl is not used here, the union being ours
// only).
//
// Usage: bench_union [files] [rows per sheet]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "synthetic_school.h"
#include "core/folders.h"
#include "core/messages.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_files.h"
#include "tables/union_file_xlsx.h"

using namespace veltara;

namespace {

void reset_peak_rss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

struct Result {
    double seconds = 0;
    double peak_mib = 0;
};

Result run_union(const fs::path& data, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    reset_peak_rss();
    RecordingSink sink;
    auto t0 = std::chrono::steady_clock::now();
    union_file_xlsx::union_files_xlsx(path_text(data), path_text(out), sink);
    Result r{bench::seconds_since(t0), bench::peak_rss_mib()};
    if (sink.messages.size() != 1 || sink.messages[0].text != union_file_xlsx::kDoneMessage) {
        std::fprintf(stderr, "union failed: %s\n", sink.messages.empty() ? "no message" : sink.messages[0].text.c_str());
        std::exit(1);
    }
    return r;
}

// Every sheet's values read and written unstyled into one workbook.
Result run_plain(const fs::path& data, const fs::path& out) {
    reset_peak_rss();
    auto t0 = std::chrono::steady_clock::now();
    xlsx::Workbook wb;
    std::size_t k = 0;
    for (const auto& file : support_functions::workbook_files(path_text(data))) {
        xlsx::Reader reader(file);
        for (const auto& name : reader.sheet_names()) {
            xlsx::Sheet& s = wb.add_sheet("s" + std::to_string(++k));
            reader.for_each_row(name, xlsx::CellMode::Formula, [&](xlsx::RowView v) {
                for (std::size_t c = 0; c < v.cells.size(); ++c)
                    if (!v.cells[c].missing()) s.set(v.number - 1, c, v.cells[c]);
                return true;
            });
        }
    }
    wb.save(out);
    return {bench::seconds_since(t0), bench::peak_rss_mib()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const fs::path root = fs::temp_directory_path() / ("veltara_bench_union_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path data = root / "data";
    fs::create_directories(data / "sub");
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files; ++i)
        bench::write_styled_form((i % 2 ? data / "sub" : data) / ("Класс " + std::to_string(i) + ".xlsx"), rows, i);
    std::printf("inputs: %zu workbooks x 3 styled sheets x %zu rows, made in %.2f s\n", files, rows,
                bench::seconds_since(t0));

    Result plain = run_plain(data, root / "plain.xlsx");
    Result uni = run_union(data, root / "out");
    std::printf("%-34s %9s %12s %8s\n", "", "seconds", "peak MiB", "ratio");
    std::printf("%-34s %9.2f %12.1f %8.2f\n", "baseline: values only, unstyled", plain.seconds, plain.peak_mib, 1.0);
    std::printf("%-34s %9.2f %12.1f %8.2f\n", "union_files_xlsx (full formatting)", uni.seconds, uni.peak_mib,
                plain.seconds > 0 ? uni.seconds / plain.seconds : 0.0);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
