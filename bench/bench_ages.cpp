// The age columns for a register of 100,000 pupils: our time against the same
// computation in plain Python (strptime and date arithmetic) in the same run.
//
//   bench_ages [rows]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_common.h"
#include "core/messages.h"
#include "core/table.h"
#include "reports/processing_date.h"

using namespace veltara;

namespace {

// Times the age columns against a Python script doing the same sums on the same birth dates. One
// register is built from a fixed seed; main hands fresh copies of it to
// processing_date::proccessing_date, with and without the summary file, and writes its birth
// column to a text file for the script. Both sides use 1 September 2024 as the reference date.
// Messages go to stderr, so stdout holds only the figures.
class QuietSink : public MessageSink {
public:
    void show(MessageKind, const std::string&, const std::string& text) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
};

// Birth dates as the register holds them: mostly "DD.MM.YYYY", a few error
// texts, empty cells, other forms and dates that do not exist.
Table make_register(std::size_t rows) {
    // The fixed seed keeps the mix of good and bad cells the same from run to run, so timings can
    // be compared.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> year(1950, 2024), month(1, 12), day(1, 28), odd(0, 99);
    Table t({"ФИО", "Класс", "Дата_рождения"});
    t.reserve_rows(rows);
    char buf[32];
    for (std::size_t i = 0; i < rows; ++i) {
        Cell birth;
        // Each odd case takes about one row in a hundred, which leaves about 96 in 100 with a
        // well-formed date.
        switch (odd(rng)) {
            case 0: birth = Cell(); break;
            case 1: birth = Cell("31.02.2020"); break;
            case 2: birth = Cell("Некорректный формат даты - 1.1.2010, проверьте лишние пробелы,наличие точек"); break;
            case 3: birth = Cell("2010-05-17"); break;
            default:
                // Days stop at 28, so each generated date exists in its month whatever the month
                // and year.
                std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day(rng), month(rng), year(rng));
                birth = Cell(std::string(buf));
        }
        t.add_row({Cell("Ученик " + std::to_string(i)), Cell("5А"), std::move(birth)});
    }
    return t;
}

// The same columns in Python over the same texts; seconds, or a negative
// number when python3 is missing.
double python_baseline(const Table& t, const std::filesystem::path& dir) {
    const auto data = dir / "births.txt";
    {
        std::ofstream out(data);
        // A missing cell becomes an empty line. This keeps one line per row, and the script drops
        // only the empty piece after the final newline.
        for (const Cell& c : t.col("Дата_рождения")) out << (c.missing() ? "" : c.text()) << '\n';
    }
    // A birth on 15.10.2010 gives 2024 - 2010 - 1 = 13, because (9, 1) comes before (10, 15), and
    // the group 13 // 5 * 5 = 10, so "10-14". Empty, impossible or differently written dates raise
    // ValueError and give six error texts. The clock starts after the file is read.
    const char* script = R"PY(
import sys, time, datetime
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]
ref = datetime.date(2024, 9, 1)
months = ["Январь","Февраль","Март","Апрель","Май","Июнь","Июль","Август","Сентябрь","Октябрь","Ноябрь","Декабрь"]
t0 = time.perf_counter()
out = []
for s in lines:
    try:
        b = datetime.datetime.strptime(s.strip(), "%d.%m.%Y").date()
    except ValueError:
        out.append(("Ошибочное значение!!!",) * 6)
        continue
    age = ref.year - b.year - ((ref.month, ref.day) < (b.month, b.day))
    mat = "отрицательный возраст" if age < 0 else ("совершеннолетний" if age >= 18 else "несовершеннолетний")
    grp = "70 лет и старше" if 70 <= age <= 200 else ("%d-%d" % (age // 5 * 5, age // 5 * 5 + 4) if 0 <= age < 70 else "Ошибочное значение!!!")
    out.append((age, mat, b.month, months[b.month - 1], b.year, grp))
print(time.perf_counter() - t0)
)PY";
    return bench::python_seconds(dir, "python3", script, {data.string()});
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const Table reg = make_register(rows);
    const auto dir = std::filesystem::temp_directory_path() / ("veltara-bench-ages-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    QuietSink sink;
    const Cell reference(DateTime{2024, 9, 1});

    // Best of three runs of each.
    double best_columns = 1e9, best_with_summary = 1e9;
    for (int i = 0; i < 3; ++i) {
        Table copy = reg;
        auto t0 = std::chrono::steady_clock::now();
        auto out = processing_date::proccessing_date(reference, "Дата_рождения", std::move(copy), dir, false, sink);
        best_columns = std::min(best_columns, bench::seconds_since(t0));
        if (!out) return 1;

        // The first call was given the table by move, so it is filled again, and before the clock
        // restarts so that copying is not timed.
        copy = reg;
        t0 = std::chrono::steady_clock::now();
        out = processing_date::proccessing_date(reference, "Дата_рождения", std::move(copy), dir, true, sink);
        best_with_summary = std::min(best_with_summary, bench::seconds_since(t0));
        if (!out) return 1;
    }
    const double py = python_baseline(reg, dir);
    std::filesystem::remove_all(dir);

    std::printf("rows: %zu\n", rows);
    std::printf("age columns:                 %.3f s\n", best_columns);
    std::printf("age columns + summary file:  %.3f s\n", best_with_summary);
    if (py >= 0) {
        std::printf("python baseline (columns):   %.3f s\n", py);
        std::printf("ratio ours/python:           %.3f\n", best_columns / py);
    } else {
        std::printf("python baseline: python3 not available\n");
    }
    std::printf("peak memory:                 %.1f MiB\n", bench::peak_rss_mib());
    // Status 2 means the best run without the summary took a second or more, and 1 that a run gave
    // no table; a calling script can tell them apart.
    return best_columns < 1.0 ? 0 : 2;
}
