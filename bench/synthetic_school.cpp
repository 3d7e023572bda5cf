/*
 * Generates made-up school workbooks for the benchmarks: a plain list, a list of people with
 * typing oddities, a folder of class files with a reference workbook, a list of values to count,
 * and a styled form. The three writers that use chance each start one Rng from a fixed seed and
 * pass it by reference into the value functions. Every draw therefore shifts what comes later, and
 * adding, dropping or reordering one changes the rest of the output. Values are chosen by column
 * name or position, then set cell by cell below a header, and the workbook is saved last.
 */
#include "synthetic_school.h"

#include <array>
#include <set>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_writer.h"
#include "reports/standart_report.h"

namespace veltara::bench {

namespace {

// splitmix64: a small generator whose sequence is the same with every
// compiler and standard library (std distributions are not).
class Rng {
public:
    // Any seed will do, zero included, because next() adds its constant to the state before
    // mixing.
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    // The state only moves by a fixed odd step, so it passes through all 2^64 values before
    // repeating. The shifts and multiplications work on a copy and never feed back into it.
    // Overflow is intended, as unsigned arithmetic wraps in a defined way.
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. With n of 0 it returns 0 and draws nothing, which also avoids a division
    // by zero. The remainder favours small results very slightly, which does not matter for the
    // short ranges used here.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    // Takes one draw whatever the percentage: chance(5) is true for 0 to 4 out of 0 to 99,
    // chance(0) never and chance(100) always.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& a) { return a[below(N)]; }
    // Returned as text because leading zeros count: a six-digit number may well be "004217".
    std::string digits(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
        return s;
    }

private:
    std::uint64_t s_;
};

using Names = std::array<const char*, 16>;

// Surnames in their male form; the female form adds "а".
constexpr Names kSurnames = {"Иванов",  "Петров",   "Смирнов", "Кузнецов", "Соколов", "Попов",   "Лебедев", "Козлов",
                             "Новиков", "Морозов",  "Волков",  "Соловьёв", "Васильев", "Зайцев", "Павлов",  "Семёнов"};
constexpr Names kMaleNames = {"Александр", "Дмитрий", "Максим", "Сергей", "Андрей", "Алексей", "Артём",  "Илья",
                              "Кирилл",    "Михаил",  "Никита", "Матвей", "Роман",  "Егор",    "Арсений", "Иван"};
constexpr Names kFemaleNames = {"Анастасия", "Мария",  "Анна",  "Виктория", "Екатерина", "Наталья", "Марина", "Полина",
                                "Дарья",     "Алиса",  "Ксения", "Елена",   "Софья",     "Вероника", "Ульяна", "Юлия"};
// Patronymic stems: + "ович"/"овна" (or the given endings).
constexpr std::array<std::pair<const char*, const char*>, 12> kPatronymics = {{
    {"Александрович", "Александровна"}, {"Дмитриевич", "Дмитриевна"}, {"Сергеевич", "Сергеевна"},
    {"Андреевич", "Андреевна"},         {"Алексеевич", "Алексеевна"}, {"Иванович", "Ивановна"},
    {"Михайлович", "Михайловна"},       {"Николаевич", "Николаевна"}, {"Владимирович", "Владимировна"},
    {"Петрович", "Петровна"},           {"Олегович", "Олеговна"},     {"Юрьевич", "Юрьевна"},
}};
// The length of this list also decides when write_synthetic_school has to add a suffix to file
// names: 20 letters times 11 class numbers give 220 distinct names.
constexpr std::array<const char*, 20> kLetters = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К",
                                                  "Л", "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф"};
constexpr std::array<const char*, 8> kStreets = {"Садовая", "Лесная", "Школьная", "Центральная",
                                                 "Молодёжная", "Советская", "Набережная", "Полевая"};
// Used both for the pupils' cells and for the values to count in write_synthetic_custom_params.
// The two match character for character, the space at the end of one entry included, because both
// read this array.
constexpr std::array<const char*, 7> kEducation = {"высшее", "среднее специальное", "начальное профессиональное",
                                                   "среднее общее", "основное общее ", "начальное общее",
                                                   "без образования"};
constexpr std::array<const char*, 5> kOccupation = {"работник данной школы", "рабочий", "служащий",
                                                    "предприниматель", "не работает"};
// The order matters: soc_value takes entry 0 as the usual case.
constexpr std::array<const char*, 4> kFamily = {"Полная семья", "Неполная семья, воспитывает мать",
                                                "Неполная семья, воспитывает отец",
                                                "Опекунская, попечительская семья, детский дом"};
// Holds just the exceptions; the ordinary form of study is written out in soc_value.
constexpr std::array<const char*, 4> kFormat = {"домашнее обучение", "семейная форма", "самообразование",
                                                "дистанционное образование"};
constexpr std::array<const char*, 3> kState = {"переведен на адаптированную программу обучения",
                                               "оставлен на повторное обучение", "отсев"};
// Together with the "РФ" in soc_value this gives three spellings of one country, so a reader of
// the files meets synonyms.
constexpr std::array<const char*, 5> kCitizenship = {"Россия", "Российская Федерация", "Узбекистан", "Таджикистан",
                                                     "Казахстан"};
constexpr std::array<const char*, 6> kClubs = {"Шахматы", "Робототехника", "Хор", "Футбол", "Театральная студия",
                                               "Юный эколог"};
constexpr std::array<const char*, 4> kSummer = {"Пришкольный лагерь", "Загородный лагерь", "Трудовая бригада",
                                                "С родителями"};
constexpr std::array<const char*, 4> kLevels = {"школьный", "муниципальный", "региональный", "всероссийский"};
constexpr std::array<const char*, 6> kSubjects = {"математика", "русский язык", "физика", "биология", "история",
                                                  "информатика"};
constexpr std::array<const char*, 4> kEducTypes = {"олимпиада", "конкурс", "конференция", "турнир"};
constexpr std::array<const char*, 3> kResults = {"участник", "призер", "победитель"};
constexpr std::array<const char*, 2> kForms = {"очная", "дистанционная"};
constexpr std::array<const char*, 4> kSpheres = {"спортивное", "творческое", "профориентационное", "иное"};
constexpr std::array<const char*, 5> kKinds = {"соревнование", "фестиваль", "экскурсия", "акция", "выставка"};
constexpr std::array<const char*, 6> kEducEvents = {"Всероссийская олимпиада школьников", "Кенгуру",
                                                    "Научно-практическая конференция", "Русский медвежонок",
                                                    "Турнир юных математиков", "Конкурс чтецов"};
constexpr std::array<const char*, 6> kOtherEvents = {"Кросс нации", "Весенняя капель", "День открытых дверей колледжа",
                                                     "Зарница", "Субботник", "Выставка рисунков"};

struct Person {
    // Surname, given name and patronymic with one space between them; typed_name relies on that
    // first space being there.
    std::string fio;
    bool male;
};

// Each part is drawn in a statement of its own, which fixes the order of the draws. All the
// surnames end in "ов", "ев" or "ёв", so adding "а" gives a proper female form. There are 16 * 16
// * 12 = 3072 full names for each sex, so repeats are to be expected in long lists.
Person make_person(Rng& rng, bool male) {
    std::string surname = rng.pick(kSurnames);
    if (!male) surname += "а";
    std::string first = male ? rng.pick(kMaleNames) : rng.pick(kFemaleNames);
    const auto& pat = rng.pick(kPatronymics);
    return {surname + " " + first + " " + (male ? pat.first : pat.second), male};
}

std::string phone(Rng& rng) {
    return "+7 9" + rng.digits(2) + " " + rng.digits(3) + "-" + rng.digits(2) + "-" + rng.digits(2);
}

// An insurance number with a correct check number, as "XXX-XXX-XXX YY".
std::string snils(Rng& rng) {
    // The digits are weighted 9 down to 1, so the sum is at most 405. For 123456789 it is 165, and
    // 165 % 101 = 64 gives "123-456-789 64". Nine nines give 405 and a remainder of 1, which must
    // be padded to "01".
    std::string d = rng.digits(9);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (9 - i);
    // Sums below 100 are the check number themselves. A remainder of 100 would not fit in two
    // digits and becomes 0, so sums of 100 and 101 both give "00".
    int check = sum < 100 ? sum : (sum % 101 == 100 ? 0 : sum % 101);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02d", check);
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3) + " " + tail;
}

// Both years are included, and year_to must not be before year_from. The day stops at 28, so the
// date exists in every month of every year; soc_value counts on this when it moves a birthday by
// 14 years.
DateTime random_date(Rng& rng, int year_from, int year_to) {
    int y = year_from + static_cast<int>(rng.below(static_cast<std::size_t>(year_to - year_from + 1)));
    int m = 1 + static_cast<int>(rng.below(12));
    int d = 1 + static_cast<int>(rng.below(28));
    return DateTime{y, m, d, 0, 0, 0};
}

// Goes through a day count, so the result rolls over into the next month or year by itself.
DateTime plus_days(const DateTime& d, int days) { return DateTime::from_days(d.days() + days); }

std::string address(Rng& rng) {
    return "г. Заречный, ул. " + std::string(rng.pick(kStreets)) + ", д. " + std::to_string(1 + rng.below(80)) +
           ", кв. " + std::to_string(1 + rng.below(120));
}

// What several columns have to agree on is drawn once per pupil and kept here. The remaining cells
// are drawn separately in soc_value, column by column.
struct Pupil {
    Person person;
    DateTime birth;
    bool meal_benefit = false;  // the status, its document and end date go together
    // Decides the status column and its document column together, so neither is filled without the
    // other.
    bool svo_parent = false;
};

// The value of one "Соцпаспорт" column for a pupil; columns the generator
// does not know stay empty.
Cell soc_value(const std::string& col, const Pupil& p, int number, const std::string& letter, Rng& rng) {
    // Values that hang together come from the pupil; everything else is drawn on the spot. Since
    // the number of draws differs from branch to branch, the order of the columns affects all
    // later cells.
    const bool male = p.person.male;
    // The year is fixed rather than read from the clock, so the output does not depend on the day
    // of the run. The age goes by calendar years alone: someone born in December 2010 already
    // counts as 14.
    const int age = 2024 - p.birth.year;
    if (col == "ФИО") return Cell(p.person.fio);
    // About one cell in five holds the number as text, so the column mixes both types, as the
    // birth dates below do.
    if (col == "Статус_Номер_класса") return rng.chance(80) ? Cell(number) : Cell(std::to_string(number));
    if (col == "Статус_Буква_класса") return Cell(letter);
    if (col == "Статус_Формат_обучения") return Cell(rng.chance(95) ? "обучается в школе" : rng.pick(kFormat));
    if (col == "Статус_Состояние") return rng.chance(5) ? Cell(rng.pick(kState)) : Cell();
    if (col == "Статус_Профиль_обучения")
        return number >= 10 ? Cell(rng.chance(50) ? "технологический" : "гуманитарный") : Cell();
    if (col == "Статус_Индивидуальный_план") return rng.chance(3) ? Cell("да") : Cell();
    if (col == "Дата_рождения") return rng.chance(80) ? Cell(p.birth) : Cell(p.birth.ddmmyyyy());
    if (col == "Статус_Пол") return Cell(male ? "М" : "Ж");
    if (col == "Телефон") return age >= 10 ? Cell(phone(rng)) : Cell();
    if (col == "СНИЛС") return rng.chance(97) ? Cell(snils(rng)) : Cell();
    if (col == "Серия_свидетельство_о_рождении")
        return Cell(std::string(rng.chance(50) ? "I" : "IV") + "-" + (rng.chance(50) ? "МЮ" : "АГ"));
    if (col == "Номер_свидетельство_о_рождении") return Cell(rng.digits(6));
    if (col == "Дата_выдачи_свидетельства") return Cell(plus_days(p.birth, 10 + static_cast<int>(rng.below(30))));
    if (col == "Кем_выдано_свидетельство") return Cell("Отдел ЗАГС администрации г. Заречный");
    // The passport columns all test the same age, so they are filled or left empty together.
    if (col == "Серия_паспорта") return age >= 14 ? Cell(rng.digits(4)) : Cell();
    if (col == "Номер_паспорта") return age >= 14 ? Cell(rng.digits(6)) : Cell();
    // The same day and month 14 years on always exists, because birth days stop at 28 and 29
    // February cannot come up.
    if (col == "Дата_выдачи_паспорта")
        return age >= 14 ? Cell(DateTime{p.birth.year + 14, p.birth.month, p.birth.day}) : Cell();
    if (col == "Код_подразделения") return age >= 14 ? Cell(rng.digits(3) + "-" + rng.digits(3)) : Cell();
    if (col == "Кем_выдан") return age >= 14 ? Cell("ГУ МВД России по Заречному району") : Cell();
    if (col == "Адрес_регистрации" || col == "Фактический_адрес") return Cell(address(rng));
    if (col == "Статус_Иностранец") return rng.chance(3) ? Cell("да") : Cell();
    // Out of 100 pupils about 85 get "РФ" alone, and the other 15 split evenly between a list of
    // two entries and a single entry from kCitizenship.
    if (col == "Список_Гражданств") {
        if (rng.chance(85)) return Cell("РФ");
        if (rng.chance(50)) return Cell(std::string("РФ, ") + rng.pick(kCitizenship));
        return Cell(rng.pick(kCitizenship));
    }
    if (col == "ФИО_Отца") return rng.chance(85) ? Cell(make_person(rng, true).fio) : Cell();
    if (col == "ФИО_Матери") return rng.chance(95) ? Cell(make_person(rng, false).fio) : Cell();
    if (col == "ФИО_Опекуна") return rng.chance(3) ? Cell(make_person(rng, rng.chance(30)).fio) : Cell();
    if (col == "Телефон_Отца" || col == "Телефон_Матери") return Cell(phone(rng));
    if (col == "Телефон_Опекуна") return rng.chance(3) ? Cell(phone(rng)) : Cell();
    // rfind with position 0 tests for a prefix, so one line serves every column that starts this
    // way, such as "Статус_Образование_матери".
    if (col.rfind("Статус_Образование_", 0) == 0) return rng.chance(90) ? Cell(rng.pick(kEducation)) : Cell();
    // This prefix would also match "Статус_Сфера_мероприятия", but that column belongs to the
    // event sheets, which are filled by event_value.
    if (col.rfind("Статус_Сфера", 0) == 0) return rng.chance(90) ? Cell(rng.pick(kOccupation)) : Cell();
    // The second draw may pick entry 0 again, so full families come to about 77.5 percent: 70 plus
    // a quarter of the other 30.
    if (col == "Статус_Состав_семьи") return Cell(rng.chance(70) ? kFamily[0] : rng.pick(kFamily));
    if (col == "Статус_Количество_детей_в_семье") return Cell(std::to_string(1 + rng.below(5)));
    if (col == "Статус_Малоимущая" || col == "Статус_СОП" || col == "Статус_ТЖС" || col == "Статус_ОВЗ" ||
        col == "Статус_Инвалидность")
        return rng.chance(5) ? Cell("да") : Cell();
    if (col == "Статус_Учёт") {
        static constexpr std::array<const char*, 4> kReg = {"ПДН", "КДН", "ВШК", "ПДН/ВШК"};
        return rng.chance(4) ? Cell(rng.pick(kReg)) : Cell();
    }
    if (col == "Статус_Уровень_здоровья") {
        static constexpr std::array<const char*, 4> kHealth = {"I", "II", "III", "IV"};
        return Cell(rng.pick(kHealth));
    }
    if (col == "Статус_Сиротство") return rng.chance(2) ? Cell("сирота") : Cell();
    // Three outcomes for one status: "да" with the benefit, and otherwise "нет" or an empty cell
    // in equal shares. The document and its end date follow the same flag, so they appear only
    // beside "да".
    if (col == "Статус_Льгота_Питание") return p.meal_benefit ? Cell("да") : (rng.chance(50) ? Cell("нет") : Cell());
    if (col == "Реквизит_Документ_Питание")
        return p.meal_benefit ? Cell("Приказ № " + std::to_string(1 + rng.below(300)) + "-о") : Cell();
    if (col == "Дата_окончания_Документ_Питание") return p.meal_benefit ? Cell(random_date(rng, 2024, 2025)) : Cell();
    if (col == "Статус_Родитель_СВО") return p.svo_parent ? Cell("да") : Cell();
    if (col == "Реквизит_Документ_СВО") return p.svo_parent ? Cell("Справка военного комиссариата") : Cell();
    if (col == "Список_Внеурочная_деятельность") {
        if (rng.chance(40)) return Cell();
        std::string s = rng.pick(kClubs);
        // The second club is drawn without looking at the first, so the same one can be listed
        // twice.
        if (rng.chance(40)) s += std::string(", ") + rng.pick(kClubs);
        return Cell(s);
    }
    if (col == "Список_Летняя_занятость") return rng.chance(60) ? Cell(rng.pick(kSummer)) : Cell();
    if (col == "Примечание") return rng.chance(5) ? Cell("Переведён из другой школы") : Cell();
    return Cell();
}

// One function fills both event sheets; educ changes nothing but the list the event name comes
// from. The other columns are told apart by their names, and unknown ones stay empty.
Cell event_value(const std::string& col, const std::string& fio, std::size_t participants, bool educ, Rng& rng) {
    if (col == "ФИО") return Cell(fio);
    if (col == "Наименование_мероприятия") return Cell(educ ? rng.pick(kEducEvents) : rng.pick(kOtherEvents));
    if (col == "Количество_участников") return Cell(static_cast<long long>(participants));
    if (col == "Статус_Уровень") return Cell(rng.pick(kLevels));
    if (col == "Статус_Предмет") return Cell(rng.pick(kSubjects));
    if (col == "Статус_Тип") return Cell(rng.pick(kEducTypes));
    if (col == "Статус_Сфера_мероприятия") return Cell(rng.pick(kSpheres));
    if (col == "Статус_Вид_мероприятия") return Cell(rng.pick(kKinds));
    if (col == "Дата_проведения") return Cell(random_date(rng, 2023, 2024));
    if (col == "Статус_Результат") return Cell(rng.pick(kResults));
    if (col == "Статус_Форма_участия") return Cell(rng.pick(kForms));
    if (col == "Примечание") return rng.chance(5) ? Cell("Приказ о награждении") : Cell();
    return Cell();
}

// Takes row 0, which is why the data rows of the callers start at 1.
void write_header(xlsx::Sheet& sheet, const std::vector<std::string>& cols) {
    for (std::size_t c = 0; c < cols.size(); ++c) sheet.set(0, c, Cell(cols[c]));
}

void write_events(xlsx::Sheet& sheet, const std::vector<std::string>& cols, const std::vector<Pupil>& pupils,
                  std::size_t events_per_pupil, bool educ, Rng& rng) {
    write_header(sheet, cols);
    std::size_t row = 1;
    // row is always the next free row and runs on across pupils. Without group rows, 25 pupils
    // with 10 events each would fill rows 1 to 250; the 8 percent chance adds about 20 more.
    for (const auto& p : pupils) {
        for (std::size_t e = 0; e < events_per_pupil; ++e, ++row) {
            for (std::size_t c = 0; c < cols.size(); ++c) {
                Cell v = event_value(cols[c], p.person.fio, 1, educ, rng);
                // Missing values are skipped rather than written, so the sheet gets no cell there
                // at all.
                if (!v.missing()) sheet.set(row, c, std::move(v));
            }
            // Now and then the whole class takes part: a group row.
            if (rng.chance(8)) {
                // Steps past the pupil's row just written, and the loop's own ++row then steps
                // past the group row. With a pupil in row 5 the group lands in row 6 and the next
                // event in row 7. Without this step the group would overwrite the pupil.
                ++row;
                for (std::size_t c = 0; c < cols.size(); ++c) {
                    // The group's event is drawn afresh, so it need not be the one in the row
                    // above. The whole class size stands as the number of participants, where a
                    // pupil's own row has 1.
                    Cell v = event_value(cols[c], "Группа", pupils.size(), educ, rng);
                    if (!v.missing()) sheet.set(row, c, std::move(v));
                }
            }
        }
    }
}

}  // namespace

// The six kinds of column repeat for as long as cols asks, so any width can be had. Either size
// may be 0: no rows leaves the header alone.
void write_synthetic_list(const std::filesystem::path& file, std::size_t rows, std::size_t cols) {
    static constexpr std::array<const char*, 6> kKindsOfColumn = {"ФИО", "Дата_рождения", "Класс", "Балл",
                                                                  "Комментарий", "Номер"};
    Rng rng(0x5EED0001);
    xlsx::Workbook wb;
    auto& sheet = wb.add_sheet("Лист1");
    for (std::size_t c = 0; c < cols; ++c) {
        std::string name = kKindsOfColumn[c % kKindsOfColumn.size()];
        // Keeps the headers distinct from the second round on: column 6 becomes "ФИО_2" and column
        // 12 "ФИО_3".
        if (c >= kKindsOfColumn.size()) (name += '_') += std::to_string(c / kKindsOfColumn.size() + 1);
        sheet.set(0, c, Cell(name));
    }
    for (std::size_t r = 1; r <= rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            // Follows the same cycle as the header loop, so a new kind must be added to
            // kKindsOfColumn and to this switch in the same position.
            switch (c % kKindsOfColumn.size()) {
                case 0: sheet.set(r, c, Cell(make_person(rng, rng.chance(50)).fio)); break;
                case 1: sheet.set(r, c, Cell(random_date(rng, 2006, 2018))); break;
                case 2:
                    sheet.set(r, c, Cell(std::to_string(1 + rng.below(11)) + rng.pick(kLetters)));
                    break;
                // Gives 0.0 to 99.9 in steps of a tenth.
                case 3: sheet.set(r, c, Cell(static_cast<double>(rng.below(1000)) / 10.0)); break;
                case 4:
                    if (rng.chance(70)) sheet.set(r, c, Cell(std::string(rng.pick(kClubs)) + ", " + rng.pick(kSummer)));
                    break;
                default: sheet.set(r, c, Cell(static_cast<long long>(r))); break;
            }
        }
    }
    wb.save(file);
}

namespace {

// A name as people type it: mostly right, sometimes in capitals or small
// letters, with doubled or no-break spaces, or a Latin "а" or "о" inside.
std::string typed_name(Rng& rng, std::string fio) {
    // Each oddity has one chance in twenty, so about 80 percent of the names pass through
    // unchanged.
    switch (rng.below(20)) {
        case 0: return "  " + fio + " ";
        // Only the blank after the surname is replaced, by two no-break spaces; the one before the
        // patronymic stays ordinary.
        case 1: {
            const auto blank = fio.find(' ');
            return fio.substr(0, blank) + "\u00A0\u00A0" + fio.substr(blank + 1);
        }
        // The Cyrillic letter takes two bytes in UTF-8, hence the length of 2, while its Latin
        // lookalike takes one. Only the first small "а" is swapped, and a name without one comes
        // back as it is.
        case 2: {
            const auto a = fio.find("а");
            return a == std::string::npos ? fio : fio.replace(a, 2, "a");
        }
        case 3: return text::to_lower(fio);
        default: return fio;
    }
}

Cell birth_cell(Rng& rng, int from, int to) {
    const DateTime d = random_date(rng, from, to);
    // About 70 percent are real date cells. A tenth each are text such as "07.03.2010" and
    // "2010-03-07", and the last tenth is split between a day that does not exist and an empty
    // cell.
    switch (rng.below(10)) {
        case 0: return Cell(d.ddmmyyyy());
        case 1: return Cell(std::to_string(d.year) + (d.month < 10 ? "-0" : "-") + std::to_string(d.month) +
                            (d.day < 10 ? "-0" : "-") + std::to_string(d.day));
        case 2: return rng.chance(50) ? Cell("31.02." + std::to_string(d.year)) : Cell();
        default: return Cell(d);
    }
}

// Yields an empty cell, a number one digit short, or n digits, half of those split by sep. The
// split falls at n / 2, so 11 digits read "12345 678901". n must be at least 1, since n - 1 would
// wrap round at 0.
Cell digits_cell(Rng& rng, std::size_t n, const char* sep) {
    if (rng.chance(2)) return Cell();
    if (rng.chance(2)) return Cell(rng.digits(n - 1));
    std::string d = rng.digits(n);
    if (rng.chance(50)) return Cell(d);
    return Cell(d.substr(0, n / 2) + sep + d.substr(n / 2));
}

}  // namespace

void write_synthetic_people(const std::filesystem::path& file, std::size_t rows) {
    static const std::array<const char*, 15> kHeader = {
        "№", "ФИО", "Дата рождения", "Пол", "Класс", "СНИЛС", "ИНН", "Серия паспорта", "Номер паспорта",
        "Код подразделения", "Телефон", "Электронная почта", "Адрес", "ФИО матери", "Телефон матери"};
    Rng rng(0x5EED0013);
    xlsx::Workbook wb(false);
    auto& sheet = wb.add_sheet("Лист1");
    for (std::size_t c = 0; c < kHeader.size(); ++c) sheet.set(0, c, Cell(kHeader[c]));
    for (std::size_t r = 1; r <= rows; ++r) {
        const Person p = make_person(rng, rng.chance(50));
        std::size_t c = 0;
        // The column moves on even when nothing is written; otherwise one empty value would push
        // the rest of the row under the wrong headers. The calls below must keep the order of
        // kHeader, one for each of its 15 entries.
        auto put = [&](Cell v) {
            if (!v.missing()) sheet.set(r, c, std::move(v));
            ++c;
        };
        put(Cell(static_cast<long long>(r)));
        put(Cell(typed_name(rng, p.fio)));
        put(birth_cell(rng, 2006, 2018));
        put(Cell(p.male ? "М" : "Ж"));
        put(Cell(std::to_string(1 + rng.below(11)) + rng.pick(kLetters)));
        // About half of these numbers come from snils with a matching check number. The others are
        // plain random digits, with nothing computed to make the last two fit.
        put(rng.chance(97) ? (rng.chance(50) ? Cell(snils(rng)) : Cell(rng.digits(11))) : digits_cell(rng, 11, " "));
        put(digits_cell(rng, 12, " "));
        put(digits_cell(rng, 4, " "));
        // With an empty separator the split and unsplit forms look alike, so only missing and
        // short numbers stand out here.
        put(digits_cell(rng, 6, ""));
        put(rng.chance(95) ? Cell(rng.digits(3) + "-" + rng.digits(3)) : digits_cell(rng, 6, "-"));
        put(rng.chance(98) ? Cell(phone(rng)) : Cell());
        // One address in ten has a space before the "@".
        put(rng.chance(97) ? Cell("user" + rng.digits(6) + (rng.chance(10) ? " @mail.ru" : "@mail.ru")) : Cell());
        put(Cell(address(rng)));
        // Drawn on its own, so the mother's surname has no tie to the child's.
        put(rng.chance(95) ? Cell(typed_name(rng, make_person(rng, false).fio)) : Cell());
        put(rng.chance(90) ? Cell(phone(rng)) : Cell());
    }
    wb.save(file);
}

void write_synthetic_school(const std::filesystem::path& folder, std::size_t classes, std::size_t pupils_per_class,
                            std::size_t events_per_pupil) {
    namespace sr = veltara::standart_report;
    const auto& soc_cols = sr::required_soc_columns();
    const auto& educ_cols = sr::required_educ_event_columns();
    const auto& other_cols = sr::required_other_event_columns();

    std::filesystem::create_directories(folder / "etalon");
    std::filesystem::create_directories(folder / "data");
    {
        // The reference workbook carries the three sheets with their headers and no data. Its
        // headers come from the same column lists as the class files, so the two agree.
        xlsx::Workbook ref;
        write_header(ref.add_sheet(sr::kSocSheet), soc_cols);
        write_header(ref.add_sheet(sr::kEducSheet), educ_cols);
        write_header(ref.add_sheet(sr::kOtherSheet), other_cols);
        ref.save(folder / "etalon" / u8path("Эталон.xlsx"));
    }

    Rng rng(0x5C4001);
    for (std::size_t k = 0; k < classes; ++k) {
        // The class number runs through 1 to 11 before the letter moves on: k = 0 gives "1А", k =
        // 10 gives "11А" and k = 12 gives "2Б".
        const int number = 1 + static_cast<int>(k % 11);
        const std::string letter = kLetters[(k / 11) % kLetters.size()];
        std::string file = std::to_string(number) + letter;
        // From k = 220 the pairs of number and letter start over, and the suffix, "1А_1" for that
        // k, keeps one class from taking the file name of another. The cells inside still show the
        // plain number and letter.
        if (k / 11 >= kLetters.size()) (file += '_') += std::to_string(k / 11 / kLetters.size());

        std::vector<Pupil> pupils;
        pupils.reserve(pupils_per_class);
        std::set<std::string> names_in_class;
        for (std::size_t i = 0; i < pupils_per_class; ++i) {
            Pupil p;
            // Names stay unique within a class where the name lists allow it,
            // so that every event row names exactly one pupil.
            for (int attempt = 0; attempt < 20; ++attempt) {
                // After twenty clashes the last name is kept although it is a repeat, so a class
                // larger than the stock of names still gets finished.
                p.person = make_person(rng, rng.chance(50));
                if (names_in_class.insert(p.person.fio).second) break;
            }
            // Ties age to class: first-years are born in 2016 or 2017 and count as 7 or 8, class
            // 11 as 17 or 18. Passport columns therefore begin to fill in class 7, where some
            // pupils reach 14, and apply to everyone from class 8.
            p.birth = random_date(rng, 2017 - number, 2017 - number + 1);
            p.meal_benefit = rng.chance(20);
            p.svo_parent = rng.chance(3);
            pupils.push_back(std::move(p));
        }

        xlsx::Workbook wb;
        // The sheet is filled completely before the next one is added, so nothing here depends on
        // this reference outliving another add_sheet.
        auto& soc = wb.add_sheet(sr::kSocSheet);
        write_header(soc, soc_cols);
        for (std::size_t i = 0; i < pupils.size(); ++i)
            for (std::size_t c = 0; c < soc_cols.size(); ++c) {
                Cell v = soc_value(soc_cols[c], pupils[i], number, letter, rng);
                if (!v.missing()) soc.set(i + 1, c, std::move(v));
            }
        write_events(wb.add_sheet(sr::kEducSheet), educ_cols, pupils, events_per_pupil, true, rng);
        write_events(wb.add_sheet(sr::kOtherSheet), other_cols, pupils, events_per_pupil, false, rng);
        wb.save(folder / "data" / u8path(file + ".xlsx"));
    }
}

// A filled-in form: a merged title, a framed bold header on a fill, numbers
// with formats, a formula column, a comment, a link, set heights and widths,
// frozen header.
void write_synthetic_custom_params(const std::filesystem::path& file, std::size_t triples) {
    namespace sr = veltara::standart_report;
    using Triple = std::array<std::string, 3>;
    // One list per sheet, so that the loop below can take from them in turn.
    std::vector<Triple> soc, educ, other;
    // values is a generic parameter because the arrays differ in length and so in type.
    auto add = [](std::vector<Triple>& to, const char* sheet, const char* column, const auto& values) {
        for (const auto& v : values) to.push_back({sheet, column, v});
    };
    // The values repeat those that soc_value and event_value hand out, mostly through the same
    // arrays. A value changed in only one place would no longer be found in the generated data.
    add(soc, sr::kSocSheet, "Статус_Пол", std::array<const char*, 2>{"М", "Ж"});
    add(soc, sr::kSocSheet, "Статус_Формат_обучения", kFormat);
    add(soc, sr::kSocSheet, "Статус_Состояние", kState);
    add(soc, sr::kSocSheet, "Статус_Образование_матери", kEducation);
    add(soc, sr::kSocSheet, "Статус_Сфера_деятельности_отца", kOccupation);
    add(soc, sr::kSocSheet, "Статус_Состав_семьи", kFamily);
    add(soc, sr::kSocSheet, "Статус_Льгота_Питание", std::array<const char*, 2>{"да", "нет"});
    add(educ, sr::kEducSheet, "Статус_Результат", kResults);
    add(educ, sr::kEducSheet, "Статус_Уровень", kLevels);
    add(educ, sr::kEducSheet, "Статус_Тип", kEducTypes);
    add(educ, sr::kEducSheet, "Статус_Предмет", kSubjects);
    add(other, sr::kOtherSheet, "Статус_Сфера_мероприятия", kSpheres);
    add(other, sr::kOtherSheet, "Статус_Вид_мероприятия", kKinds);
    add(other, sr::kOtherSheet, "Статус_Результат", kResults);
    add(other, sr::kOtherSheet, "Статус_Уровень", kLevels);

    xlsx::Workbook wb(false);
    auto& sheet = wb.add_sheet("Лист1");
    write_header(sheet, {"Название листа", "Название Колонки", "Значение которое нужно подсчитать"});
    std::size_t row = 1;
    // Takes the first entry of each list, then the second of each, so a short output still touches
    // all three sheets: triples = 4 gives soc, educ, other, soc. The lists hold 27, 17 and 16
    // entries; asking for more than 60 simply ends with 60. The sum of the sizes is a generous
    // bound on i, and shorter lists are passed over once used up.
    for (std::size_t i = 0; row <= triples && i < soc.size() + educ.size() + other.size(); ++i)
        for (const auto* list : {&soc, &educ, &other})
            if (i < list->size() && row <= triples) {
                for (std::size_t c = 0; c < 3; ++c) sheet.set(row, c, Cell((*list)[i][c]));
                ++row;
            }
    wb.save(file);
}

// No chance is involved: the cells follow from the row number, and seed only picks the class in
// the title. The styles are built by copying, money from head and text from money, so a change to
// the borders or wrapping of head reaches all three.
void write_styled_form(const std::filesystem::path& file, std::size_t rows, std::size_t seed) {
    xlsx::Workbook wb(false);
    xlsx::CellStyle title;
    title.bold = true;
    title.font_size = 14;
    title.halign = xlsx::HAlign::Center;
    xlsx::CellStyle head;
    head.bold = true;
    head.fill_color = 0xDDEBF7;
    head.wrap = true;
    head.left.style = head.right.style = head.top.style = head.bottom.style = xlsx::BorderStyle::Thin;
    xlsx::CellStyle money = head;
    money.bold = false;
    money.fill_color.reset();
    money.num_format = "#,##0.00";
    xlsx::CellStyle text = money;
    text.num_format.clear();
    // Styles are registered with the workbook once, and the ids are then shared by its three
    // sheets.
    const xlsx::StyleId s_title = wb.add_style(title), s_head = wb.add_style(head), s_money = wb.add_style(money),
                        s_text = wb.add_style(text);
    for (int n = 1; n <= 3; ++n) {
        xlsx::Sheet& s = wb.add_sheet("Лист" + std::to_string(n));
        s.set(0, 0, Cell("Отчет класса " + std::to_string(seed % 11 + 1) + "А, лист " + std::to_string(n)), s_title);
        s.add_merged_range(xlsx::MergedRange{0, 0, 0, 7});
        s.set_row_options(0, xlsx::RowOptions{24.0, false, 0, false});
        const char* header[] = {"ФИО", "Класс", "Сумма", "Доплата", "Итого", "Примечание", "Телефон", "Адрес"};
        for (std::size_t c = 0; c < 8; ++c) s.set(1, c, Cell(header[c]), s_head);
        // Row 0 is the title and row 1 the header, so the data fills rows 2 to rows + 1.
        for (std::size_t r = 2; r < rows + 2; ++r) {
            s.set(r, 0, Cell("Иванов Иван Иванович " + std::to_string(r)), s_text);
            s.set(r, 1, Cell(std::to_string(1 + r % 11) + "А"), s_text);
            s.set(r, 2, Cell(static_cast<double>(1000 + r * 7 % 500)), s_money);
            s.set(r, 3, Cell(static_cast<double>(r % 100)), s_money);
            // Row indexes here count from 0 but formulas count from 1, hence r + 1: row 2 gets
            // "C3+D3". The value passed along is the same sum worked out here, 1014 + 2 = 1016 for
            // that row, and must follow any change to the two cells above.
            s.set_formula(r, 4, "C" + std::to_string(r + 1) + "+D" + std::to_string(r + 1),
                          Cell(static_cast<double>(1000 + r * 7 % 500 + r % 100)), s_money);
            if (r % 5 == 0) s.set(r, 5, Cell("примечание"), s_text);
            // An eleven-digit number is too large for 32 bits, but a double holds it exactly.
            s.set(r, 6, Cell(79000000000.0 + static_cast<double>(r)), s_text);
            s.set(r, 7, Cell("г. Город, ул. Улица, д. " + std::to_string(r % 300)), s_text);
        }
        s.set_comment(1, 0, xlsx::Comment{"Завуч", "Проверить список"});
        s.set_hyperlink(2, 7, xlsx::Hyperlink{"https://example.org/", "", ""});
        // The three ranges, 0, 1 to 6 and 7, together cover the eight columns of the header.
        s.add_column_options(xlsx::ColumnOptions{0, 0, 32.0, false, 0, false});
        s.add_column_options(xlsx::ColumnOptions{1, 6, 12.0, false, 0, false});
        s.add_column_options(xlsx::ColumnOptions{7, 7, 40.0, false, 0, false});
        s.set_frozen_panes(xlsx::FrozenPanes{2, 1, 2, 1});
        s.set_tab_color(0x70AD47);
    }
    wb.save(file);
}

}  // namespace veltara::bench
