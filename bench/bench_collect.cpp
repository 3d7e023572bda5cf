// The data collection tools against python3-openpyxl merely reading the same
// workbooks, in the same run:
//   - the merge of like workbooks (variant А) over 500 workbooks of 3 sheets
//     of 200 rows each;
//   - the counting report and the extraction over 1,000 filled-in forms.
// openpyxl reads every value of every sheet in read-only mode (its fastest
// way); its time is taken inside python, without the interpreter's start.
// Besides the elapsed times the processor times are shown: on a machine
// shared with other work they are the steadier comparison.
//
// Usage: bench_collect [merge workbooks] [rows per sheet] [forms]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "platform/xlsx/xlsx_writer.h"
#include "tables/collecting_report.h"
#include "tables/counting.h"
#include "tables/extract_data_from_xlsx.h"

using namespace veltara;

namespace {

// Times three collection tools in this process and sets them beside openpyxl reading the same
// folders. main first writes the inputs: class workbooks with a header-only model for the merge,
// forms for the counting and the extraction, and a parameter workbook for each of the latter two.
// Each tool runs once through timed, which stops the program on an unexpected last message. The
// two form tools share one openpyxl measurement, since they read the same folder. These three
// sheet names are used for the model and the class workbooks alike, so their structures match.
constexpr const char* kSheets[] = {"Ученики", "Оценки", "Мероприятия"};

// One class workbook: a header row and `rows` rows of names, classes,
// numbers and dates on each of three sheets.
void class_book(const fs::path& file, std::size_t rows, std::size_t seed, bool header_only) {
    // The model workbook gets the same sheets and header row through header_only, but no data
    // rows.
    xlsx::Workbook wb(false);
    const char* header[] = {"ФИО", "Класс", "Дата рождения", "Балл", "Пропуски", "Телефон", "Адрес", "Примечание"};
    for (const char* name : kSheets) {
        xlsx::Sheet& s = wb.add_sheet(name);
        for (std::size_t c = 0; c < 8; ++c) s.set(0, c, Cell(header[c]));
        if (header_only) continue;
        for (std::size_t r = 1; r <= rows; ++r) {
            // Gives each row its own number across all workbooks while a sheet has at most 1000
            // rows. For seed 2 and row 5, k is 2005: class "4А", date 18.02.2015, mark 1 and 16
            // absences.
            const std::size_t k = seed * 1000 + r;
            s.set(r, 0, Cell("Иванова Мария Петровна " + std::to_string(k)));
            s.set(r, 1, Cell(std::to_string(1 + k % 11) + "А"));
            // The remainders keep the month within 1 to 12 and the day within 1 to 28, so no
            // impossible date is written.
            s.set(r, 2, Cell(DateTime{2010 + static_cast<int>(k % 8), 1 + static_cast<int>(k % 12), 1 + static_cast<int>(k % 28)}));
            s.set(r, 3, Cell(static_cast<double>(k % 5 + 1)));
            s.set(r, 4, Cell(static_cast<double>(k % 17)));
            s.set(r, 5, Cell("+7 900 " + std::to_string(1000000 + k)));
            s.set(r, 6, Cell("г. Город, ул. Школьная, д. " + std::to_string(k % 90)));
            // Only every fourth row has a note, so the last column is mostly left unset.
            if (r % 4 == 0) s.set(r, 7, Cell("переведен"));
        }
    }
    wb.save(file);
}

// A filled-in statistics form: 60 rows of 10 columns, labels on the left,
// numbers and a few text answers.
void form_book(const fs::path& file, std::size_t seed) {
    xlsx::Workbook wb(false);
    xlsx::Sheet& s = wb.add_sheet("Отчет");
    s.set(0, 0, Cell("Отчет о численности обучающихся, школа " + std::to_string(seed)));
    for (std::size_t r = 1; r < 60; ++r) {
        s.set(r, 0, Cell("Показатель " + std::to_string(r)));
        // Values depend on the seed, so forms differ: seed 7, row 3, column 4 gives (7 + 12) % 40
        // = 19.
        for (std::size_t c = 1; c < 10; ++c) s.set(r, c, Cell(static_cast<double>((seed + r * c) % 40)));
    }
    // Sets B2 again, this time to text: "нет" when the seed is divisible by 3, otherwise "да". The
    // counting ranges in main start at row 3 and so do not include it.
    s.set(1, 1, Cell(seed % 3 ? "да" : "нет"));
    wb.save(file);
}

// The value -1 stands for "not measured"; report prints no comparison for it.
struct Times {
    double wall = -1;
    double cpu = -1;
};

// Processor seconds of this process so far (all its threads).
double cpu_seconds() {
    // User and system time are added together. With several threads at work the sum can exceed the
    // elapsed time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The times openpyxl takes to read every value of every sheet of the
// workbooks below `folder`; -1 without python3-openpyxl.
Times openpyxl_read_all(const fs::path& folder, const fs::path& dir) {
    const fs::path script = dir / "read_all.py";
    {
        // The inner block closes the script file before python is started on it.
        std::ofstream s(script);
        // The file list is gathered before both clocks start, and os.walk also reaches the "sub"
        // folders that hold half of the inputs.
        s << "import os, sys, time, openpyxl\n"
             "files = []\n"
             "for root, dirs, names in os.walk(sys.argv[1]):\n"
             "    files += [os.path.join(root, n) for n in names if n.endswith('.xlsx')]\n"
             "t0 = time.perf_counter()\n"
             "c0 = time.process_time()\n"
             "n = 0\n"
             "for f in files:\n"
             "    wb = openpyxl.load_workbook(f, read_only=True, data_only=True)\n"
             "    for ws in wb.worksheets:\n"
             "        for row in ws.iter_rows(values_only=True):\n"
             "            n += len(row)\n"
             "    wb.close()\n"
             "print(time.perf_counter() - t0, time.process_time() - c0)\n";
    }
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(py) + " -c 'import openpyxl' >/dev/null 2>&1";
        // An interpreter without openpyxl is passed over and the next one tried. Once one has it,
        // a failing script ends the search with no measurement.
        if (std::system(probe.c_str()) != 0) continue;
        const fs::path out = dir / "seconds.txt";
        const std::string cmd = std::string(py) + " '" + script.string() + "' '" + folder.string() + "' > '" +
                                out.string() + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return {};
        std::ifstream in(out);
        Times t;
        in >> t.wall >> t.cpu;
        return t;
    }
    return {};
}

// Runs a tool and returns its seconds; exits when it did not end as expected.
template <class Fn>
Times timed(const char* what, MessageKind expected, Fn fn) {
    // The tools' outcome is judged here by the messages they send: the last one must be of the
    // expected kind, so a tool that stopped early is not reported as a fast one.
    RecordingSink sink;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    fn(sink);
    // Both times are taken before the messages are checked, so the check is not counted.
    const Times s{bench::seconds_since(t0), cpu_seconds() - c0};
    if (sink.messages.empty() || sink.messages.back().kind != expected) {
        std::fprintf(stderr, "%s failed: %s\n", what, sink.messages.empty() ? "no message" : sink.messages.back().text.c_str());
        std::exit(1);
    }
    return s;
}

void report(const char* what, Times ours, Times baseline) {
    std::printf("%-46s %7.2f s %7.2f s", what, ours.wall, ours.cpu);
    // Ratios are baseline over ours, so 30 s against 2 s prints 15.0x and larger is better for us.
    // A time of -1 or 0 takes the other branch, so it never enters a ratio.
    if (baseline.wall > 0)
        std::printf("   %8.2f s %8.2f s   %5.1fx %5.1fx\n", baseline.wall, baseline.cpu, baseline.wall / ours.wall,
                    baseline.cpu / ours.cpu);
    else
        std::printf("   (python3-openpyxl not found)\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t books = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const std::size_t forms = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000;
    const fs::path root = fs::temp_directory_path() / ("veltara-bench-collect-" + std::to_string(std::random_device{}()));
    const fs::path merge_data = root / "merge", form_data = root / "forms", out = root / "out";
    // create_directories also makes the parents, so naming the "sub" folders is enough to create
    // the data folders above them.
    for (const auto& d : {merge_data / "sub", form_data / "sub", out}) fs::create_directories(d);

    auto t0 = std::chrono::steady_clock::now();
    // The model lies in root, outside the merge folder, so it is not among the workbooks that
    // openpyxl reads there.
    class_book(root / "Эталон.xlsx", 0, 0, true);
    for (std::size_t i = 0; i < books; ++i)
        class_book((i % 2 ? merge_data / "sub" : merge_data) / ("Класс " + std::to_string(i) + ".xlsx"), rows, i, false);
    for (std::size_t i = 0; i < forms; ++i)
        form_book((i % 2 ? form_data / "sub" : form_data) / ("Школа " + std::to_string(i) + ".xlsx"), i);
    xlsx::Workbook params(false);
    xlsx::Sheet& p = params.add_sheet("Параметры");
    p.set(0, 0, Cell("Название листа"));
    p.set(0, 1, Cell("Диапазон"));
    p.set(0, 2, Cell("Количество колонок"));
    // Each range is paired with its width in columns: B to J is 9, B to E is 4, F to J is 5. The
    // three do not overlap, and they lie within the 60 rows and 10 columns of a form. A changed
    // range needs its count changed too.
    const char* ranges[][2] = {{"B3:J20", "9"}, {"B21:E59", "4"}, {"F21:J59", "5"}};
    for (std::size_t i = 0; i < 3; ++i) {
        p.set(i + 1, 0, Cell("Отчет"));
        p.set(i + 1, 1, Cell(ranges[i][0]));
        p.set(i + 1, 2, Cell(std::stod(ranges[i][1])));
    }
    params.save(root / "params_counting.xlsx");
    xlsx::Workbook indicators(false);
    xlsx::Sheet& q = indicators.add_sheet("Параметры");
    q.set(0, 0, Cell("Показатели"));
    q.set(1, 0, Cell("Лист"));
    q.set(1, 1, Cell("Отчет"));
    for (std::size_t i = 0; i < 20; ++i) {
        q.set(i + 2, 0, Cell("Показатель " + std::to_string(i + 1)));
        // Rows run from 2 to 2 + 19 * 3 = 59, inside the 60 rows of a form, while the column
        // number goes through 1 to 9 and starts again: indicator 10 (i = 9) is back at column 1,
        // in row 29.
        q.set(i + 2, 1, Cell(xlsx::column_letters(1 + i % 9) + std::to_string(2 + i * 3)));
    }
    indicators.save(root / "params_extract.xlsx");
    std::printf("inputs: %zu workbooks x 3 sheets x %zu rows, %zu forms of 60 x 10 cells; made in %.1f s\n", books,
                rows, forms, bench::seconds_since(t0));

    const Times merge = timed("union_tables", MessageKind::Info, [&](MessageSink& sink) {
        collecting_report::union_tables(collecting_report::HarvestVariant::ByName, "1", path_text(root / "Эталон.xlsx"),
                                        path_text(merge_data), path_text(out), std::nullopt, sink);
    });
    const Times counting = timed("counting_table_report", MessageKind::Info, [&](MessageSink& sink) {
        counting::counting_table_report(path_text(root / "params_counting.xlsx"), path_text(form_data), path_text(out),
                                        sink);
    });
    const Times extract = timed("extract_data_from_hard_xlsx", MessageKind::Info, [&](MessageSink& sink) {
        extract_data_from_xlsx::extract_data_from_hard_xlsx(false, path_text(root / "params_extract.xlsx"),
                                                            path_text(form_data), path_text(out), sink);
    });
    // The baselines run after all the tools, in a separate process, so they add nothing to the
    // processor times taken above.
    const Times read_merge = openpyxl_read_all(merge_data, root);
    const Times read_forms = openpyxl_read_all(form_data, root);
    std::printf("%-46s %9s %9s   %10s %10s   %13s\n", "", "elapsed", "processor", "openpyxl", "reading",
                "faster by");

    report("merge (union_tables, variant А)", merge, read_merge);
    report("counting (counting_table_report, 3 ranges)", counting, read_forms);
    report("extraction (extract_data_from_hard_xlsx, 20)", extract, read_forms);
    std::printf("peak memory of this process: %.0f MiB\n", bench::peak_rss_mib());
    // With an error code the removal reports failure without throwing, so a file that cannot be
    // deleted does not end the program after the results are printed.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
