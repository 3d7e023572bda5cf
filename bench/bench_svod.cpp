// The summary tables of the standard report on a synthetic register: every
// step timed (counting, lists, statuses, "Сводка", per-column summary) for a
// school of N pupils, against python3-openpyxl doing the status summaries
// (dict cross tables written with openpyxl) on the same register in the same
// run. Also the table operations on 100,000 rows against a std::map grouping.
// Usage: bench_svod [pupils ...]   (default 1000 12000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/folders.h"
#include "core/table_ops.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions_write.h"

using namespace veltara;
namespace fs = std::filesystem;
namespace sr = veltara::standart_report;

namespace {

// Wraps the index around the list, so repeating an entry is how a value gets more weight:
// "обучается в школе" fills three of the five slots of forms and so three rows in five. The list
// must not be empty, as the modulo would divide by zero. The result points at a string literal, so
// it stays valid after a temporary list such as {"М", "Ж"} is gone.
const char* pick(const std::vector<const char*>& v, std::size_t i) { return v[i % v.size()]; }

// A register shaped like a real one: ~90 columns, 30 of them status columns.
Table synthetic_register(std::size_t pupils) {
    const std::vector<const char*> forms = {"обучается в школе", "обучается в школе", "обучается в школе",
                                            "домашнее обучение", "дистанционное образование"};
    const std::vector<const char*> states = {"Нет статуса", "Нет статуса", "Нет статуса", "отсев",
                                             "оставлен на повторное обучение"};
    const std::vector<const char*> uchet = {"Нет статуса", "Нет статуса", "ПДН", "ВШК", "ПДН/ВШК", "КДН/ВШК"};
    // Cells of list columns hold several items joined by ", ", or none. "Бас" is also the
    // beginning of "Баскетбол", a case where matching by substring and matching by whole item give
    // different counts.
    const std::vector<const char*> acts = {"Футбол, Шахматы", "", "Хор", "Баскетбол, Бас, Футбол", "Робототехника",
                                           "Шахматы"};
    const std::vector<const char*> cits = {"РФ", "РФ", "РФ", "Украина", "РФ, Казахстан"};
    const std::vector<const char*> yesno = {"Нет статуса", "Нет статуса", "да"};

    // The order must match the emplace_back calls below, since cells are placed by position. 16
    // named columns, 22 "Статус_Доп_" and 50 "Поле_" make 88, of which 28 carry the "Статус_"
    // prefix.
    std::vector<std::string> names = {"Файл", "Класс_буква", "ФИО", "Статус_Номер_класса", "Статус_Буква_класса",
                                      "Статус_Формат_обучения", "Статус_Состояние", "Статус_Пол", "Статус_Учёт",
                                      "Список_Внеурочная_деятельность", "Список_Летняя_занятость", "Список_Гражданств",
                                      "Подсчет_Баллы", "Дата_рождения", "Текущий_возраст", "Год_рождения"};
    for (int i = 0; i < 22; ++i) names.push_back("Статус_Доп_" + std::to_string(i));
    for (int i = 0; i < 50; ++i) names.push_back("Поле_" + std::to_string(i));
    Table t(names);
    t.reserve_rows(pupils);
    for (std::size_t r = 0; r < pupils; ++r) {
        // Classes are blocks of 25 rows. The number advances first and the letter after every 11
        // classes: row 300 gives cls 12, number 2, letter "Б". After 44 classes (1100 pupils) the
        // labels start again, so larger registers get bigger groups, not more of them.
        const std::size_t cls = r / 25;
        const int number = 1 + static_cast<int>(cls % 11);
        const char* letter = pick({"А", "Б", "В", "Г"}, cls / 11);
        std::vector<Cell> row;
        row.reserve(names.size());
        row.emplace_back(std::to_string(number) + letter);
        row.emplace_back(std::to_string(number) + " " + letter);
        row.emplace_back("Иванов Иван Иванович " + std::to_string(r));
        row.emplace_back(std::to_string(number));
        row.emplace_back(letter);
        row.emplace_back(pick(forms, r));
        // The differing divisors (7, 3, 5, 2, 11) give runs of different length, so that the
        // columns do not change in step and the cross tables get varied combinations.
        row.emplace_back(pick(states, r / 7));
        row.emplace_back(pick({"М", "Ж"}, r / 3));
        row.emplace_back(pick(uchet, r / 5));
        row.emplace_back(pick(acts, r));
        row.emplace_back(pick(acts, r / 2));
        row.emplace_back(pick(cits, r / 11));
        row.emplace_back(static_cast<double>(r % 6));
        // Every 97th row has no date. The month stays within 1 to 9, which is what lets the fixed
        // "01.0" prefix give two digits: row 10 becomes 01.02.2011.
        row.emplace_back(r % 97 == 0 ? Cell() : Cell("01.0" + std::to_string(1 + r % 9) + ".20" + std::to_string(10 + r % 9)));
        // Every 211th row, row 0 included, puts text into the otherwise numeric age and year
        // columns, so the summaries also meet columns of mixed type.
        row.emplace_back(r % 211 == 0 ? Cell("Ошибочное значение!!!") : Cell(static_cast<double>(6 + number)));
        row.emplace_back(r % 211 == 0 ? Cell("Ошибочное значение!!!") : Cell(static_cast<double>(2018 - number)));
        for (int i = 0; i < 22; ++i) row.emplace_back(pick(yesno, r + i));
        // 7 and 40 share no factor, so each of these columns passes through all 40 values before
        // repeating.
        for (int i = 0; i < 50; ++i) row.emplace_back("значение " + std::to_string((r * 7 + i) % 40));
        t.add_row(std::move(row));
    }
    return t;
}

// Finds the first interpreter that can import openpyxl. A missing python and a missing module both
// give a non-zero exit status, so one probe covers both; an empty result means that there is no
// baseline.
std::string python() {
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(py) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return py;
    }
    return {};
}

// The status summaries in plain Python: the register as CSV, dict cross
// tables per slice and status column, one openpyxl workbook per slice.
double openpyxl_status_baseline(const Table& df, const fs::path& dir) {
    const std::string py = python();
    if (py.empty()) return -1;
    const fs::path csv = dir / "register.tsv";
    {
        // The inner block closes the stream, so the file is complete on disk before the script
        // reads it. Tabs separate the fields because list cells contain commas; nothing is
        // escaped, so a value must not contain a tab or a line break.
        std::ofstream out(csv);
        for (std::size_t c = 0; c < df.cols(); ++c) out << (c ? "\t" : "") << df.name(c);
        out << "\n";
        for (std::size_t r = 0; r < df.rows(); ++r) {
            for (std::size_t c = 0; c < df.cols(); ++c) out << (c ? "\t" : "") << df.at(r, c).to_text();
            out << "\n";
        }
    }
    const fs::path script = dir / "baseline.py";
    {
        std::ofstream s(script);
        // Each slice skips its own column, so "Статус_Пол" gives 27 sheets and "Класс_буква" 28.
        // The default "Sheet" is deleted only after the others exist, because a workbook cannot be
        // saved without a sheet.
        s << R"PY(import sys, openpyxl
src, out = sys.argv[1], sys.argv[2]
with open(src, encoding="utf-8") as f:
    lines = f.read().split("\n")
names = lines[0].split("\t")
rows = [l.split("\t") for l in lines[1:] if l]
status = [i for i, n in enumerate(names) if "Статус_" in n]
for slice_name in ["Класс_буква", "Статус_Номер_класса", "Текущий_возраст", "Год_рождения", "Статус_Пол"]:
    si = names.index(slice_name)
    wb = openpyxl.Workbook()
    for ci in status:
        if ci == si: continue
        counts, cols = {}, set()
        for r in rows:
            k = (r[si], r[ci]); counts[k] = counts.get(k, 0) + 1; cols.add(r[ci])
        keys = sorted({r[si] for r in rows}); cols = sorted(cols)
        ws = wb.create_sheet(names[ci].replace("Статус_", "")[:20])
        ws.append([slice_name] + cols + ["Итого"])
        for k in keys:
            vals = [counts.get((k, c), 0) for c in cols]
            ws.append([k] + vals + [sum(vals)])
    del wb["Sheet"]
    wb.save(out + "/" + slice_name + ".xlsx")
)PY";
    }
    fs::create_directories(dir / "py");
    std::string cmd = py + " '" + script.string() + "' '" + csv.string() + "' '" + (dir / "py").string() + "'";
    // The clock covers the whole child process: interpreter start, parsing the register, grouping
    // and saving. Writing the register and the script is left out.
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return bench::seconds_since(t0);
}

void bench_school(std::size_t pupils, const fs::path& root) {
    const fs::path dir = root / ("school-" + std::to_string(pupils));
    fs::create_directories(dir);
    Table df = synthetic_register(pupils);
    const std::string time = "12_00_00";

    auto t0 = std::chrono::steady_clock::now();
    sr::write_counting_summaries(df, dir, time);
    const double counting = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    sr::convert_list_columns(df);
    // Copied after convert_list_columns, so that the views are built over the same converted data
    // that write_list_summaries receives. The conversion and this copy both count towards list_s.
    const auto shared = std::make_shared<const Table>(df);
    sr::ListOutputs lists = sr::write_list_summaries(df, dir, time);
    sr::write_list_sheets(sr::list_sheet_views(lists.list_sheets, shared), dir, time);
    const double list_s = bench::seconds_since(t0);
    // Of which: building the list sheets, and writing them.
    t0 = std::chrono::steady_clock::now();
    // Repeats the building and writing already included in list_s, only to time the two parts
    // apart; the second set of files goes to "again".
    auto items = sr::collect_list_items(df, lists.columns);
    auto sheets = sr::list_sheet_views(sr::list_sheet_rows(df, lists.columns, items), shared);
    const double list_build = bench::seconds_since(t0);
    // Counted between the two timed spans, so it adds to neither.
    std::size_t list_cells = 0;
    for (const auto& [name, view] : sheets) list_cells += view.rows() * view.cols();
    t0 = std::chrono::steady_clock::now();
    sr::save_sheets_split(sheets, dir / "again", "Данные ", "Данные ", time);
    const double list_write = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    sr::write_status_summaries(df, dir, time);
    const double status = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    // Needs lists.items, so it has to come after write_list_summaries.
    sr::write_svodka(df, 40, sr::CountingVariant::NoExpelled, lists.items, {}, dir, time);
    const double svodka = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    sr::write_column_summary(df, dir, time);
    const double per_column = bench::seconds_since(t0);

    // list_build and list_write stay out of the sum, because they repeat work that list_s already
    // holds.
    const double total = counting + list_s + status + svodka + per_column;
    // Runs after convert_list_columns, so the baseline gets the same converted register as
    // write_status_summaries did.
    const double baseline = openpyxl_status_baseline(df, dir);
    std::printf("pupils %zu (%zu columns): counting %.3f s, lists %.3f s (%zu list sheets), statuses %.3f s, "
                "Сводка %.3f s, per-column %.3f s; total %.3f s\n",
                pupils, df.cols(), counting, list_s, lists.list_sheets.size(), status, svodka, per_column, total);
    std::printf("  list sheets: %zu cells, built in %.3f s, written in %.3f s\n", list_cells, list_build, list_write);
    // A baseline of -1 (no openpyxl, or the script failed) prints no ratio. Below 1 means that our
    // step took less time: 0.5 s against 2 s prints 0.25.
    if (baseline > 0)
        std::printf("  statuses vs python3-openpyxl dict cross tables: %.3f s vs %.3f s, ratio %.2f\n", status, baseline,
                    status / baseline);
}

void bench_ops(std::size_t rows) {
    Column key(rows), value(rows), weight(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // 11 numbers and 3 letters make 33 classes. With the 4 values there are 132 pairs, and
        // each occurs once in every 132 rows: row 14 is "4 Б", "призер", weight 2.
        key[r] = Cell(std::to_string(1 + r % 11) + " " + pick({"А", "Б", "В"}, r / 11));
        value[r] = Cell(pick({"призер", "участник", "победитель", "Нет статуса"}, r / 3));
        weight[r] = Cell(static_cast<double>(r % 4));
    }
    auto t0 = std::chrono::steady_clock::now();
    table_ops::CrossOptions opt;
    opt.row_order = table_ops::Order::ClassLabel;
    // Only the address is stored, so weight must outlive the call and keep the row order of key
    // and value.
    opt.weights = &weight;
    Table ct = table_ops::cross_table(key, "Класс_буква", value, opt);
    const double ours = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    std::map<std::pair<std::string, std::string>, double> naive;
    // A new pair starts from 0.0, so += needs no check for a first occurrence. The map sorts keys
    // as text, putting "10 А" before "2 А", and the timing covers grouping alone, with no table
    // built from the sums.
    for (std::size_t r = 0; r < rows; ++r) naive[{key[r].to_text(), value[r].to_text()}] += weight[r].number();
    const double base = bench::seconds_since(t0);
    std::printf("cross table of %zu rows (%zu x %zu): %.4f s; std::map<pair<string,string>> grouping %.4f s, ratio %.2f\n",
                rows, ct.rows(), ct.cols(), ours, base, ours / base);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    // std::stoul throws on an argument that is not a number, and nothing here catches it, so the
    // run ends before any folder is made.
    for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    if (sizes.empty()) sizes = {1000, 12000};
    const fs::path root = fs::temp_directory_path() /
                          ("veltara-bench-svod-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root);
    bench_ops(100000);
    for (auto n : sizes) bench_school(n, root);
    // One figure printed after all the sizes, not one per school.
    std::printf("peak memory %.0f MiB\n", bench::peak_rss_mib());
    fs::remove_all(root);
    return 0;
}
