// Name forms for a large register: the thirty-two declension and initials
// columns for 100,000 pupils. The baseline in the same run fills the same
// thirty-two columns with copies of the trimmed full name, so the ratio shows
// what the declension itself costs over merely building the columns.
//
//   bench_declension [rows]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/table.h"
#include "support/support_functions_names.h"

using namespace veltara;

namespace {

// Times support_functions::declension_fio_by_case on a generated register of full names and
// compares it with merely filling as many columns. make_register joins a surname, a first name and
// a patronymic of one gender, then spoils a few rows. main keeps two equal tables, because both
// the baseline and the declension change the table they are given. One name is declined before
// either clock starts, so that first-use work is left out.
struct Person {
    const char* male;
    const char* female;
};

// Each surname has both forms side by side, and those spelled alike, such as "Черных" and "Цой",
// repeat the text so that picking by gender needs no special case. Rows are drawn modulo the size
// of the list, so adding an entry changes the generated register.
const Person kSurnames[] = {
    {"Иванов", "Иванова"},       {"Смирнов", "Смирнова"},     {"Кузнецов", "Кузнецова"},
    {"Попов", "Попова"},         {"Васильев", "Васильева"},   {"Петров", "Петрова"},
    {"Соколов", "Соколова"},     {"Михайлов", "Михайлова"},   {"Новиков", "Новикова"},
    {"Фёдоров", "Фёдорова"},     {"Морозов", "Морозова"},     {"Волков", "Волкова"},
    {"Алексеев", "Алексеева"},   {"Лебедев", "Лебедева"},     {"Семёнов", "Семёнова"},
    {"Егоров", "Егорова"},       {"Павлов", "Павлова"},       {"Козлов", "Козлова"},
    {"Степанов", "Степанова"},   {"Николаев", "Николаева"},   {"Орлов", "Орлова"},
    {"Андреев", "Андреева"},     {"Макаров", "Макарова"},     {"Никитин", "Никитина"},
    {"Захаров", "Захарова"},     {"Зайцев", "Зайцева"},       {"Соловьёв", "Соловьёва"},
    {"Борисов", "Борисова"},     {"Яковлев", "Яковлева"},     {"Григорьев", "Григорьева"},
    {"Толстой", "Толстая"},      {"Белый", "Белая"},          {"Чайковский", "Чайковская"},
    {"Сидоренко", "Сидоренко"},  {"Шевченко", "Шевченко"},    {"Черных", "Черных"},
    {"Ковальчук", "Ковальчук"},  {"Кравец", "Кравец"},        {"Цой", "Цой"},
    {"Римский-Корсаков", "Римская-Корсакова"},
};
const char* kMaleNames[] = {"Александр", "Дмитрий", "Максим",  "Сергей",  "Андрей", "Алексей", "Артём",
                            "Илья",      "Кирилл",  "Михаил",  "Никита",  "Матвей", "Роман",   "Егор",
                            "Арсений",   "Иван",    "Денис",   "Евгений", "Тимофей", "Лев",    "Пётр",
                            "Павел",     "Игорь",   "Николай", "Кузьма"};
const char* kFemaleNames[] = {"Анастасия", "Мария",    "Анна",     "Виктория", "Екатерина", "Наталья",
                              "Марина",    "Полина",   "Дарья",    "Алиса",    "Ксения",    "Александра",
                              "Елизавета", "Софья",    "Вероника", "Ольга",    "Любовь",    "Ирина",
                              "Юлия",      "Татьяна",  "Елена",    "Светлана", "Нинель",    "Анна-Мария"};
// Stems to which make_register adds "ич" or "на": "Сергеев" gives "Сергеевич" and "Сергеевна". A
// new entry must take both endings unchanged.
const char* kFathers[] = {"Александров", "Дмитриев", "Сергеев", "Андреев", "Алексеев", "Михайлов",
                          "Николаев",    "Иванов",   "Петров",  "Владимиров", "Игорев", "Олегов",
                          "Викторов",    "Евгеньев", "Юрьев",   "Павлов"};

Table make_register(std::size_t rows) {
    Table t({"№", "ФИО", "Класс"});
    t.reserve_rows(rows);
    std::uint64_t seed = 88172645463325252ull;
    // A xorshift generator with its state captured by reference, so each call moves it on. The
    // start value must not be zero, because shifts and XOR would keep it zero and every draw would
    // be 0.
    auto next = [&seed](std::size_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % n);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        // Each row makes five draws in a fixed order: gender, surname, first name, father and the
        // odd case. Adding or moving a draw changes all the rows that follow.
        const bool male = next(2) == 0;
        const Person& s = kSurnames[next(std::size(kSurnames))];
        std::string fio = male ? s.male : s.female;
        fio += ' ';
        fio += male ? kMaleNames[next(std::size(kMaleNames))] : kFemaleNames[next(std::size(kFemaleNames))];
        fio += ' ';
        fio += kFathers[next(std::size(kFathers))];
        fio += male ? "ич" : "на";
        // A few rows of the kinds the lists really hold: empty, short, lower case, padded.
        switch (next(50)) {
            case 0: fio.clear(); break;
            // Cuts at the last space, which drops the patronymic: "Иванов Иван Сергеевич" becomes
            // "Иванов Иван".
            case 1: fio = fio.substr(0, fio.rfind(' ')); break;
            case 2: fio = "  " + fio + "  "; break;
            default: break;
        }
        t.add_row({Cell(static_cast<int>(r + 1)), Cell(fio), Cell("5А")});
    }
    return t;
}

// The same thirty-two columns, each a copy of the trimmed full name.
void copy_columns(Table& t) {
    // This reference is used only inside the row loop; the new columns are set after it, once the
    // reference is no longer needed.
    Column& fio = t.col("ФИО");
    std::vector<Column> out(support_functions::kNameFormColumns.size());
    // Reserving up front keeps regrowth of the vectors out of the baseline time.
    for (auto& c : out) c.reserve(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r) {
        std::string s = fio[r].to_text();
        const auto b = s.find_first_not_of(' ');
        // With two spaces before and after "Abc", b is 2 and the last letter is at 4, so the
        // length is 4 - 2 + 1 = 3. A text that is empty or all spaces has no first letter and gets
        // the placeholder.
        s = b == std::string::npos ? std::string("Не заполнено") : s.substr(b, s.find_last_not_of(' ') - b + 1);
        fio[r] = Cell(s);
        for (auto& c : out) c.emplace_back(s);
    }
    for (std::size_t k = 0; k < out.size(); ++k)
        t.set_column(std::string(support_functions::kNameFormColumns[k]), std::move(out[k]));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;

    Table base = make_register(rows);
    // Copied before anything is timed, so both runs start from the same names, untrimmed.
    Table work = base;

    // Warm the rule set so that its one-time reading is not in either timing.
    (void)support_functions::decl_on_case("Иванов Иван Иванович", names::Case::Genitive);

    auto t0 = std::chrono::steady_clock::now();
    copy_columns(base);
    const double baseline = bench::seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    support_functions::declension_fio_by_case(work);
    const double declension = bench::seconds_since(t0);

    std::printf("rows: %zu\n", rows);
    std::printf("baseline (copy 32 columns): %.3f s\n", baseline);
    // Seconds times 1e6 over the rows: 2 s for 100,000 rows is 20 us a row.
    std::printf("declension_fio_by_case:     %.3f s (%.2f us a row)\n", declension, declension * 1e6 / rows);
    std::printf("ratio to baseline:          %.1f\n", declension / baseline);
    std::printf("peak memory:                %.0f MiB\n", bench::peak_rss_mib());
    std::printf("sample: %s -> %s\n", work.col("ФИО")[1].to_text().c_str(),
                work.col("Дательный_падеж")[1].to_text().c_str());
    return 0;
}
