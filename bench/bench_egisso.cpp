// Preparation of ЕГИССО upload workbooks (fix_files_egisso: read, every field
// rule, the processed copy and error list per workbook, the summaries over all
// rows) against a baseline measured in the same run: python3-openpyxl merely
// reading every cell of the same workbooks (the faster of its two loading
// modes). The upload workbooks hold realistic rows with a few faults.
//
// Usage: bench_egisso [workbooks] [rows per workbook] [measures]
// (VELTARA_BENCH_NO_BASELINE=1 runs ours alone, for profiling;
// VELTARA_BENCH_KEEP=1 keeps the inputs and outputs.)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "egisso/cheking_egisso.h"
#include "platform/xlsx/xlsx_writer.h"

using namespace veltara;

namespace {

// Builds a fixed-form identifier: kind fills the first eight hex digits and n the last twelve, so
// uuid(1, 255) is 00000001-0000-4000-8000-0000000000ff. Kind 1 marks measures and kind 2
// categories, which keeps the two numberings apart. The registry and the uploads both call this,
// so equal numbers give equal text in both.
std::string uuid(std::size_t kind, std::size_t n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08zx-0000-4000-8000-%012zx", kind, n);
    return buf;
}

// Writes a header row and then two category rows for each measure. make_upload relies on this
// numbering: category k of measure m has the identifier uuid(2, m * 2 + k).
void make_registry(const fs::path& file, std::size_t measures) {
    xlsx::Workbook wb(false);
    auto& s = wb.add_sheet("Реестр");
    std::size_t r = 0;
    for (const char* c : cheking_egisso::registry_columns()) s.set(0, r++, Cell(c));
    // The counter has just numbered the header's columns; from here it numbers rows, starting
    // below the header and running on across measures. Measure 3 with k = 1 lands in row 8.
    r = 1;
    for (std::size_t m = 0; m < measures; ++m)
        for (std::size_t k = 0; k < 2; ++k, ++r) {
            const Cell row[] = {Cell(uuid(1, m)), Cell(std::to_string(m)), Cell("Мера поддержки " + std::to_string(m)),
                                Cell("000"), Cell(uuid(2, m * 2 + k)), Cell(std::to_string(k)),
                                Cell("Категория " + std::to_string(m * 2 + k)), Cell("01.01.2024")};
            for (std::size_t c = 0; c < 8; ++c) s.set(r, c, row[c]);
        }
    wb.save(file);
}

const char* kRoots[] = {"Иван", "Петр", "Сидор", "Кузнец", "Смирн", "Поп", "Васил", "Новик", "Федор", "Мороз",
                        "Волк", "Алекс", "Лебед", "Семен", "Егор", "Павл", "Козл", "Степан", "Никол", "Орл"};
const char* kTails[] = {"ов", "ин", "ев", "ский", "енко", "ых", "ук", "ец", "ович", "ян"};
const char* kNames[] = {"Иван", "Петр", "Алексей", "Сергей", "Андрей", "Дмитрий", "Михаил", "Егор", "Артем", "Кирилл",
                        "Максим", "Роман", "Глеб", "Олег", "Федор", "Тимур", "Павел", "Илья", "Денис", "Лев"};
const char* kFemale[] = {"Мария", "Анна", "Елена", "Ольга", "Ирина", "Наталья", "Татьяна", "Светлана", "Юлия", "Дарья"};

// A few per cent of the names repeat, as in a town's schools.
std::string surname(std::size_t k) {
    // Reads k as a mixed-radix number: two root digits of base 20 and an ending of base 10, so the
    // index triples repeat after 4000. For k = 427 the indexes are 7, 1 and 1, giving
    // "НовикПетрин".
    return std::string(kRoots[k % 20]) + kRoots[k / 20 % 20] + kTails[k / 400 % 10];
}

std::string snils_text(std::size_t k) {
    char buf[20];
    // The nine digits are k itself in groups of three, so values below 1,000,000,000 stay
    // distinct; the last pair is just k % 97. For k = 1234567 the text is "001-234-567 48", well
    // within the buffer.
    std::snprintf(buf, sizeof buf, "%03zu-%03zu-%03zu %02zu", k / 1000000 % 1000, k / 1000 % 1000, k % 1000, k % 97);
    return buf;
}

// Fills one workbook purely from arithmetic on the row number, so the same arguments give the same
// data on every run. The measures value must be the one given to make_registry, and above zero
// because it is a divisor.
void make_upload(const fs::path& file, std::size_t rows, std::size_t seed, std::size_t measures) {
    xlsx::Workbook wb(false);
    auto& s = wb.add_sheet("Лист1");
    const auto& cols = cheking_egisso::upload_columns();
    for (std::size_t c = 0; c < cols.size(); ++c) s.set(0, c, Cell(cols[c].name));
    for (std::size_t i = 0; i < rows; ++i) {
        // The row number runs on across workbooks: with 2000 rows, row index 5 of workbook 3 is n
        // = 6005, which with 500 measures takes measure 5.
        const std::size_t n = seed * rows + i, m = n % measures;
        // One pupil in twenty has a second measure; one in five shares a parent with the pupil before.
        const std::size_t pupil = n % 20 == 3 ? n - 1 : n;
        // Pupil 21 gets parent 20, as does pupil 20 itself. Everything derived from parent, such
        // as the surname and the patronymic, is then equal for both children.
        const std::size_t parent = pupil % 5 == 1 ? pupil - 1 : pupil;
        const std::size_t r = i + 1;
        // One row in fifty carries three faults at once: a short number, a Latin letter at the end
        // of a Cyrillic surname, and a word in place of the amount. That makes 40 faulty rows in a
        // workbook of 2000.
        const bool faulty = n % 50 == 0;
        std::size_t c = 0;
        // The column advances even when the cell is missing, so an empty Cell() holds its place.
        // The 43 calls below must therefore stay in column order; dropping one would shift all the
        // values after it.
        auto put = [&](Cell v) { if (!v.missing()) s.set(r, c, v); ++c; };
        // 7919 shares no factor with 4000, so nearby parents get scattered, different surnames:
        // parent 2 gives 15838 % 4000 = 3838. The result stays within the 4000 combinations
        // surname can form.
        const std::size_t family = parent * 7919 % 4000;
        put(Cell("Fact"));
        put(Cell());
        put(Cell(uuid(1, m)));
        // Uses the registry's own numbering, so the category always belongs to the measure in the
        // cell before it.
        put(Cell(uuid(2, m * 2 + n % 2)));
        put(Cell("1234.567890"));
        put(Cell());
        put(Cell());
        // Children use numbers of the form 3x + 1 and parents 3x + 2, so a child's number never
        // equals a parent's.
        put(Cell(faulty ? std::string("123 45") : snils_text(pupil * 3 + 1)));
        put(Cell(surname(family) + (faulty ? "a" : "")));
        put(Cell(kNames[pupil % 20]));
        put(Cell(std::string(kNames[parent / 7 % 20]) + "ович"));
        put(Cell("М"));
        // Days stop at 28, so the date exists in any month. Pupil 22 is born on 23 November 2010.
        put(Cell(DateTime{2008 + static_cast<int>(pupil % 10), 1 + static_cast<int>(pupil % 12), 1 + static_cast<int>(pupil % 28)}));
        put(Cell(pupil % 3 ? "05" : "03"));
        // Tests pupil % 3 just as the line before does, so "05" always comes with "II-АН" and "03"
        // with a four-digit series.
        put(Cell(pupil % 3 ? "II-АН" : std::to_string(4500 + pupil % 99)));
        // Stored as a number of six digits, while the parent's document number below is stored as
        // text, so the input holds both cell kinds.
        put(Cell(static_cast<double>(100000 + pupil * 13 % 899999)));
        put(Cell("05.04.2012"));
        put(Cell("Отдел ЗАГС администрации района"));
        put(Cell(snils_text(parent * 3 + 2)));
        put(Cell(surname(family) + "а"));
        put(Cell(kFemale[parent % 10]));
        put(Cell(std::string(kNames[parent / 3 % 20]) + "овна"));
        put(Cell("Ж"));
        put(Cell("01.02.1985"));
        put(Cell("1621010"));
        put(Cell("03"));
        put(Cell(std::to_string(4500 + parent % 99) + " "));
        put(Cell(std::to_string(200000 + parent * 17 % 799999)));
        put(Cell("01.03.2005"));
        put(Cell("ОВД района"));
        put(Cell("01.09.2024"));
        put(Cell("01.09.2024"));
        put(Cell("31.05.2025"));
        put(Cell("да"));
        put(Cell());
        put(Cell());
        put(Cell("01"));
        put(Cell(faulty ? "сто" : "150,50"));
        put(Cell());
        put(Cell("Нет"));
        put(Cell());
        put(Cell(n % 7 ? "" : "Питание в школе"));
        put(Cell());
    }
    wb.save(file);
}

// openpyxl reading every cell of every workbook, in its normal and its
// read-only mode: wall and processor seconds of the faster mode, or -1 when
// python3-openpyxl is missing.
struct Seconds {
    // A negative time means that nothing was measured; main prints a baseline only when wall is
    // above zero.
    double wall = -1;
    double cpu = -1;
};

// The script times itself, so starting Python and importing the library are left out. Its figures
// come back through a text file, since std::system returns only a status.
Seconds run_openpyxl(const fs::path& data, const fs::path& dir) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) return {};
    static const char* kScript = R"PY(
import sys, os, time, openpyxl
best = None
for read_only in (False, True):
    t0 = time.perf_counter()
    c0 = time.process_time()
    cells = 0
    for root, dirs, files in os.walk(sys.argv[1]):
        for f in sorted(files):
            if not f.endswith((".xlsx", ".xlsm")) or f.startswith("~$"):
                continue
            wb = openpyxl.load_workbook(os.path.join(root, f), read_only=read_only)
            for row in wb.worksheets[0].iter_rows(values_only=True):
                cells += sum(1 for v in row if v is not None)
            wb.close()
    t = time.perf_counter() - t0
    c = time.process_time() - c0
    print("openpyxl read_only=%s: %.2f s (cpu %.2f s), %d cells" % (read_only, t, c, cells), file=sys.stderr)
    if best is None or t < best[0]:
        best = (t, c)
print(best[0], best[1])
)PY";
    // Both files go beside the data folder, not into it, so neither the script's walk nor the
    // preparation meets them.
    const fs::path script = dir / "read_openpyxl.py", result = dir / "openpyxl.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << kScript;
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + data.string() + "' > '" +
                            result.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(result);
    Seconds s;
    in >> s.wall >> s.cpu;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const std::size_t measures = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 500;
    const fs::path root = fs::temp_directory_path() /
                          ("veltara_bench_egisso_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path data = root / "data", out = root / "out";
    fs::create_directories(data / "sub");
    fs::create_directories(out);
    auto t0 = std::chrono::steady_clock::now();
    // The registry lies outside data, so it isn't among the upload workbooks that either side
    // reads.
    make_registry(root / "Реестр.xlsx", measures);
    // Odd workbooks go into the subfolder, so a nested folder is covered too. Passing i as the
    // seed keeps row numbers from overlapping between workbooks.
    for (std::size_t i = 0; i < files; ++i)
        make_upload((i % 2 ? data / "sub" : data) / ("Школа " + std::to_string(i) + ".xlsx"), rows, i, measures);
    std::printf("inputs: %zu upload workbooks x %zu rows x 43 columns, registry of %zu measures, made in %.2f s\n",
                files, rows, measures, bench::seconds_since(t0));

    // VELTARA_BENCH_NO_BASELINE skips the baseline (for profiling ours alone).
    const Seconds py = std::getenv("VELTARA_BENCH_NO_BASELINE") ? Seconds{} : run_openpyxl(data, root);
    RecordingSink sink;
    t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    cheking_egisso::fix_files_egisso(path_text(data), path_text(out), path_text(root / "Реестр.xlsx"), sink);
    const Seconds ours{bench::seconds_since(t0), static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC};
    // The timing counts only if the run left exactly one message and it is the success text;
    // anything else ends the benchmark with status 1.
    if (sink.messages.size() != 1 || sink.messages[0].text != "Обработка завершена.") {
        std::fprintf(stderr, "preparation failed: %s\n", sink.messages.empty() ? "no message" : sink.messages[0].text.c_str());
        return 1;
    }
    // Processor time (all threads) is shown beside the wall time: on a
    // machine shared with other work it is the steadier of the two.
    std::printf("%-46s %8s %8s %9s %9s\n", "", "wall s", "cpu s", "x wall", "x cpu");
    if (py.wall > 0)
        std::printf("%-46s %8.2f %8.2f %9.2f %9.2f\n", "baseline: openpyxl only reading the workbooks", py.wall,
                    py.cpu, 1.0, 1.0);
    else
        std::printf("baseline: python3-openpyxl not available\n");
    // Ratios are baseline divided by ours, so above 1 means ours is faster: 12 s against 3 s
    // prints 4.00. Without a baseline they print as 0.00.
    std::printf("%-46s %8.2f %8.2f %9.2f %9.2f\n", "fix_files_egisso (everything written)", ours.wall, ours.cpu,
                py.wall > 0 ? py.wall / ours.wall : 0.0, py.cpu > 0 ? py.cpu / ours.cpu : 0.0);
    std::printf("peak memory: %.0f MiB\n", bench::peak_rss_mib());
    // With an error code remove_all doesn't throw on a file system error, so a failed cleanup
    // leaves the exit status at 0.
    std::error_code ec;
    if (std::getenv("VELTARA_BENCH_KEEP")) std::printf("inputs and outputs kept in %s\n", path_text(root).c_str());
    else fs::remove_all(root, ec);
    return 0;
}
