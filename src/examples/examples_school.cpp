// The invented school: its pupils, the reference workbook, one class workbook
// per class, and the parameter workbooks of the custom report and of ЕГИССО.
#include <cstdio>
#include <map>

#include "core/folders.h"
#include "examples/examples_common.h"
#include "reports/standart_report.h"
#include "support/support_functions_egisso_params.h"

namespace veltara::examples {

namespace {

using Values = std::map<std::string, Cell>;

// One entry of the invented list. Only the surname needs changing for a girl or a mother, which
// female() does; the name and patronymic already stand in their final form. The father's first
// name is the one the pupil's patronymic comes from.
struct PupilName {
    const char* surname;  // male form
    const char* name;
    const char* patronymic;
    const char* sex;
    int day, month;  // of birth
    const char* father;  // first name
};

// One class with its pupils in list order. That order matters beyond the class: school_pupils
// numbers the pupils straight through all classes, and other functions pick pupils out by that
// number.
struct ClassList {
    int number;
    const char* letter;
    std::vector<PupilName> pupils;
};

// Five classes of six pupils: a primary class, two of the middle school and
// the two graduating classes. Every name is invented.
const std::vector<ClassList>& classes() {
    // With six pupils to a class the numbers run 1-6 for 2А, 7-12 for 5А, 13-18 for 7Б, 19-24 for
    // 9А and 25-30 for 11А. Inserting or removing a pupil shifts the later ones, and with them the
    // pupils that school_pupils and set_pupil_apart single out by number.
    static const std::vector<ClassList> list = {
        {2, "А",
         {{"Ветров", "Алиса", "Андреевна", "Ж", 14, 3, "Андрей"},
          {"Зорин", "Тимофей", "Павлович", "М", 2, 7, "Павел"},
          {"Ключников", "Варвара", "Игоревна", "Ж", 21, 10, "Игорь"},
          {"Полянский", "Марк", "Денисович", "М", 9, 1, "Денис"},
          {"Рябинин", "Софья", "Олеговна", "Ж", 30, 5, "Олег"},
          {"Тучков", "Лев", "Артемович", "М", 17, 8, "Артем"}}},
        {5, "А",
         {{"Аверин", "Дарья", "Сергеевна", "Ж", 11, 2, "Сергей"},
          {"Беляев", "Матвей", "Романович", "М", 25, 9, "Роман"},
          {"Гаврилов", "Ксения", "Алексеевна", "Ж", 6, 4, "Алексей"},
          {"Дорохин", "Кирилл", "Евгеньевич", "М", 19, 6, "Евгений"},
          {"Егоров", "Полина", "Максимовна", "Ж", 3, 11, "Максим"},
          {"Жарков", "Артем", "Владимирович", "М", 28, 1, "Владимир"}}},
        {7, "Б",
         {{"Залесский", "Виктория", "Антоновна", "Ж", 8, 5, "Антон"},
          {"Ильин", "Глеб", "Николаевич", "М", 15, 12, "Николай"},
          {"Калинкин", "Мирослава", "Дмитриевна", "Ж", 22, 3, "Дмитрий"},
          {"Ларионов", "Егор", "Витальевич", "М", 4, 8, "Виталий"},
          {"Миронов", "Ульяна", "Александровна", "Ж", 13, 10, "Александр"},
          {"Назаров", "Даниил", "Ильич", "М", 27, 2, "Илья"}}},
        {9, "А",
         {{"Овчинников", "Елизавета", "Юрьевна", "Ж", 16, 1, "Юрий"},
          {"Пастухов", "Никита", "Андреевич", "М", 5, 6, "Андрей"},
          {"Родионов", "Анна", "Кирилловна", "Ж", 29, 4, "Кирилл"},
          {"Савельев", "Иван", "Георгиевич", "М", 10, 9, "Георгий"},
          {"Тихонов", "Вероника", "Павловна", "Ж", 23, 7, "Павел"},
          {"Устинов", "Максим", "Олегович", "М", 1, 3, "Олег"}}},
        {11, "А",
         {{"Фомин", "Алена", "Викторовна", "Ж", 12, 8, "Виктор"},
          {"Харитонов", "Роман", "Сергеевич", "М", 20, 11, "Сергей"},
          {"Цветков", "Ангелина", "Игоревна", "Ж", 7, 2, "Игорь"},
          {"Чернов", "Арсений", "Дмитриевич", "М", 18, 5, "Дмитрий"},
          {"Шилов", "Маргарита", "Евгеньевна", "Ж", 26, 6, "Евгений"},
          {"Юдин", "Степан", "Алексеевич", "М", 9, 12, "Алексей"}}},
    };
    return list;
}

// Name and patronymic are divided by one blank, at which school_pupils splits them. It picks an
// entry with n % 12, so the divisor has to follow the length of this list.
const char* const kMothers[] = {"Елена Викторовна",  "Ольга Сергеевна",     "Наталья Андреевна", "Татьяна Ивановна",
                                "Ирина Павловна",    "Светлана Николаевна", "Юлия Александровна", "Марина Олеговна",
                                "Анна Дмитриевна",   "Екатерина Юрьевна",   "Людмила Петровна",  "Оксана Викторовна"};
// Picked with n % 7, which has to stay equal to the number of entries.
const char* const kFatherPatronymics[] = {"Иванович", "Петрович", "Сергеевич", "Николаевич", "Викторович",
                                          "Александрович", "Михайлович"};
// Picked with k % 6 in pupil_values, so a street added here is used only once that divisor grows
// too.
const char* const kStreets[] = {"Школьная", "Садовая", "Лесная", "Заречная", "Парковая", "Береговая"};

// Derives the female form by two rules, which cover the surnames of the list: an ending "ий" gives
// way to "ая", and anything else gains an "а". Surnames that follow another pattern would need a
// rule of their own.
std::string female(const std::string& surname) {
    // "Полянский" -> "Полянская", "Ветров" -> "Ветрова"
    const std::string ij = "ий";
    // The sizes are in bytes, not letters, which works because the whole ending is compared and
    // cut off at once. The length test comes first because the unsigned subtraction would wrap
    // around for a surname shorter than the ending.
    if (surname.size() > ij.size() && surname.compare(surname.size() - ij.size(), ij.size(), ij) == 0)
        return surname.substr(0, surname.size() - ij.size()) + "ая";
    return surname + "а";
}

// Pads with zeros on the left to at least the given width, so digits(7, 2) gives "07". A longer
// value is not cut, so callers that need an exact length keep the value in range themselves.
std::string digits(long long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

// An invented insurance number "123-456-789 01" for person n.
std::string snils(int n) {
    // The product is reduced before the addition, so for n from 0 up the sum stays between
    // 11203040500 and 18203040499 and has eleven digits, as the cuts below need. For n = 1 it is
    // 11582204523, which becomes "115-822-045 23".
    const std::string d = digits(11203040500LL + n * 379164023LL % 7000000000LL, 11);
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3) + " " + d.substr(9, 2);
}

// Builds a repeatable number from n: the first group stays within 300-999 and the other two are
// padded to two digits. phone(1) is "8-912-337-13-29". Pupils pass k, mothers 100 + k and fathers
// 200 + k, which keeps the three apart.
std::string phone(int n) { return "8-912-" + digits(300 + n * 37 % 700, 3) + "-" + digits(n * 13 % 100, 2) + "-" + digits(n * 29 % 100, 2); }

// Returns the earlier of the two dates, so that a computed date of issue cannot lie in the future.
DateTime not_after(const DateTime& d, const DateTime& today) { return d > today ? today : d; }

// Counts full years: the difference of the years, less one while the birthday is still to come in
// the year of "on". On the birthday itself the new year of age already counts.
int age_on(const DateTime& birth, const DateTime& on) {
    int age = on.year - birth.year;
    if (on.month < birth.month || (on.month == birth.month && on.day < birth.day)) --age;
    return age;
}

// Builds a passport whose series ends in the last two digits of the year of issue, so the series
// and the date have to change together. The number stays between 310000 and 909999, always six
// digits. School_pupils calls it for the older pupils with n and for the mothers with 100 + n.
IdDocument passport(int n, const DateTime& birth, const SchoolYear& year) {
    // The issue falls 18 days after the 14th birthday, so a birth on 16 January 2009 gives 3
    // February 2023. The birthday is built from its parts, which is valid because nobody in the
    // list is born on 29 February.
    const DateTime issued = not_after(add_days(DateTime{birth.year + 14, birth.month, birth.day}, 18), year.today);
    return {"03", "46" + digits(issued.year % 100, 2), digits(310000 + n * 4217 % 600000, 6), "ОВМ ОМВД России по г. Энску",
            issued};
}

}  // namespace

// Turns the list of classes into full pupil records, in list order. Everything is computed from
// the running number n and the school year, with no random choice, so separate calls for the same
// year describe the same pupils; the class workbooks and the list for the split example both rely
// on that.
std::vector<Pupil> school_pupils(const SchoolYear& year) {
    std::vector<Pupil> out;
    int n = 0;
    for (const auto& c : classes()) {
        for (const auto& p : c.pupils) {
            // Raised before use, so the first pupil is 1. The number feeds the insurance number,
            // the document and the parents' data.
            ++n;
            Pupil pupil;
            // Makes each pupil class number + 6 years old on 1 September. For 2024 a pupil of
            // class 2 born in March gets 2016; one born in October gets 2015, as that birthday
            // comes only after the school year has begun.
            const int born = year.first_year - 6 - c.number - (p.month >= 9 ? 1 : 0);
            // The sex is a plain character pointer; wrapping it in a string compares the text and
            // not the addresses.
            const bool girl = std::string(p.sex) == "Ж";
            pupil.person = {girl ? female(p.surname) : p.surname, p.name, p.patronymic, p.sex,
                            DateTime{born, p.month, p.day}, snils(n)};
            pupil.class_number = c.number;
            pupil.class_letter = c.letter;
            // Given the ages above, pupils of classes 9 and 11 (15 and 17 years) get a passport
            // here, and those of classes 2, 5 and 7 (8, 11 and 13 years) a birth certificate.
            if (age_on(pupil.person.birth, DateTime{year.first_year, 9, 1}) >= 14) {
                pupil.document = passport(n, pupil.person.birth, year);
            } else {
                static const char* const roman[] = {"I", "II", "III", "IV", "V"};
                // Type "05" is what pupil_values later tests to tell a certificate from a
                // passport. Pupil 1 gets the series "II-ЭН" and the number 521931, issued 12 days
                // after birth.
                pupil.document = {"05", std::string(roman[n % 5]) + "-ЭН", digits(520000 + n * 1931 % 400000, 6),
                                  "Отдел ЗАГС администрации г. Энска", add_days(pupil.person.birth, 12)};
            }
            const std::string mother = kMothers[n % 12];
            // Everything before the blank becomes the mother's name and everything after it her
            // patronymic.
            const auto blank = mother.find(' ');
            // The mother takes the female surname for sons as well. Her birth year lies 27 to 34
            // years before the child's, and the day stays within 1-28 so that it exists in every
            // month. Adding 100 to n keeps her insurance number apart from those of the pupils.
            pupil.mother = {female(p.surname), mother.substr(0, blank), mother.substr(blank + 1), "Ж",
                            DateTime{born - 27 - n % 8, 1 + n * 5 % 12, 1 + n * 7 % 28}, snils(100 + n)};
            // The call supplies the type, number and issuer; the date and series it derives from
            // the 14th birthday are replaced in the next two steps.
            pupil.mother_passport = passport(100 + n, pupil.mother.birth, year);
            // Sets the issue 20 to 29 years after the mother's birth. That is at least six years
            // before the school year begins, so no limit to today's date is needed.
            pupil.mother_passport.issued = DateTime{pupil.mother.birth.year + 20 + n % 10, 1 + n % 12, 10};
            // Has to follow the new date, since the series repeats its year. Otherwise it would
            // still carry the year of the 14th birthday.
            pupil.mother_passport.series = "46" + digits(pupil.mother_passport.issued.year % 100, 2);
            // The father exists only as a full name, with the surname left in its male form; he
            // gets no birth date or documents.
            pupil.father = std::string(p.surname) + " " + p.father + " " + kFatherPatronymics[n % 7];
            out.push_back(std::move(pupil));
        }
    }
    // The pupils whose families the examples give a benefit: the whole
    // primary class, two children of low-income families and the children
    // of СВО participants (who get free meals as well).
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The same number as n above and as k in write_classes, counted from 1.
        const int k = static_cast<int>(i) + 1;
        // Classes up to 4 cover pupils 1-6. Pupils 14 and 20 are marked "Статус_Малоимущая" in
        // set_pupil_apart, so these numbers and its cases have to be changed together.
        out[i].free_meals = out[i].class_number <= 4 || k == 8 || k == 14 || k == 20 || k == 21;
        // All three also have free meals: pupil 6 through the primary class, 8 and 21 through
        // their numbers in the line above.
        out[i].svo_parent = k == 6 || k == 8 || k == 21;
    }
    return out;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The id and category id are fixed text, which write_egisso_parameters copies into the parameter
// workbook.
const Measure& meals_measure() {
    static const Measure m{"5a1f0c3e-7b2d-4c19-8e6a-2d4b9f0a1c11", "0101.000021",
                           "Обеспечение бесплатным горячим питанием обучающихся",
                           "9c2e4a70-1d3b-4f58-a6c2-7e1b3d5f0a22", "0101.000021.01",
                           "Обучающиеся общеобразовательных организаций"};
    return m;
}

// Kept in the same way as meals_measure, with ids of its own. Pupils 6, 8 and 21 carry the flags
// for both measures, so the two must stay distinct.
const Measure& svo_measure() {
    static const Measure m{"7d3b2e91-4c5a-4e07-b1f8-6a9c0d2e3b33", "0101.000034",
                           "Бесплатное двухразовое питание детей участников специальной военной операции",
                           "b4e6f1a2-8c3d-4a9e-9f07-1c2d3e4f5a44", "0101.000034.01",
                           "Дети участников специальной военной операции"};
    return m;
}

namespace {

// The reference columns of "Соцпаспорт": the required ones and a counting
// column of the school's own.
std::vector<std::string> soc_columns() {
    // The auto variable is a copy, so adding a column leaves the required list itself untouched.
    // Both the reference and the class workbooks take their header from here, which keeps the two
    // in step.
    auto cols = standart_report::required_soc_columns();
    cols.push_back("Подсчет_Пропущено_уроков");
    return cols;
}

// One pupil's row of "Соцпаспорт" (k counts the pupils of the school from 1).
Values pupil_values(const Pupil& p, int k, const SchoolYear& year) {
    // The lists here are picked by the remainder of k, so each divisor further down must equal the
    // length of its list: 6 for education, 4 for work and health, 8 for activities, 5 for summer.
    // An empty entry leaves that pupil's cell blank.
    static const char* const education[] = {"высшее", "среднее специальное", "высшее", "среднее общее",
                                            "начальное профессиональное", "основное общее "};
    static const char* const father_work[] = {"рабочий", "служащий", "предприниматель", "военнослужащий"};
    static const char* const mother_work[] = {"служащий", "медицинский работник", "служащий", "не работает"};
    static const char* const activities[] = {"Шахматы", "Робототехника, Шахматы", "Футбол", "Хор", "",
                                             "Волейбол, Футбол", "Юный журналист", ""};
    static const char* const summer[] = {"Пришкольный лагерь", "", "Загородный лагерь", "Трудовая бригада", ""};
    static const char* const health[] = {"I группа", "II группа", "II группа", "I группа"};
    // Pupil 1 lives at "г. Энск, ул. Садовая, д. 4, кв. 8". The same text goes into both address
    // columns.
    const std::string address = "г. Энск, ул. " + std::string(kStreets[k % 6]) + ", д. " + std::to_string(k * 3 % 40 + 1) +
                                ", кв. " + std::to_string(k * 7 % 90 + 1);
    // The keys must equal the column names to the letter, including the blank in "Статус_Сфера
    // _деятельности_матери", because row_under looks them up by exact text and drops a key that
    // has no column. In the number of children the test for 5 comes first, so pupil 15 gets "3"
    // and not "1".
    Values v = {
        {"ФИО", Cell(p.person.fio())},
        {"Статус_Номер_класса", Cell(p.class_number)},
        {"Статус_Буква_класса", Cell(p.class_letter)},
        {"Статус_Формат_обучения", Cell("обучается в школе")},
        {"Статус_Профиль_обучения", Cell(p.class_number >= 10 ? "социально-экономический" : "")},
        {"Дата_рождения", Cell(date_text(p.person.birth))},
        {"Статус_Пол", Cell(p.person.sex)},
        {"Телефон", Cell(p.class_number >= 5 ? phone(k) : "")},
        {"СНИЛС", Cell(p.person.snils)},
        {"Адрес_регистрации", Cell(address)},
        {"Фактический_адрес", Cell(address)},
        {"Список_Гражданств", Cell("РФ")},
        {"ФИО_Отца", Cell(p.father)},
        {"ФИО_Матери", Cell(p.mother.fio())},
        {"Телефон_Отца", Cell(phone(200 + k))},
        {"Телефон_Матери", Cell(phone(100 + k))},
        {"Статус_Образование_отца", Cell(education[k % 6])},
        {"Статус_Образование_матери", Cell(education[(k + 2) % 6])},
        {"Статус_Сфера_деятельности_отца", Cell(father_work[k % 4])},
        {"Статус_Сфера _деятельности_матери", Cell(mother_work[k % 4])},
        {"Статус_Состав_семьи", Cell("Полная семья")},
        {"Статус_Количество_детей_в_семье", Cell(k % 5 == 0 ? "3" : k % 3 == 0 ? "1" : "2")},
        {"Статус_Уровень_здоровья", Cell(health[k % 4])},
        {"Статус_Льгота_Питание", Cell(p.free_meals ? "да" : k % 4 == 0 ? "нет" : "")},
        {"Список_Внеурочная_деятельность", Cell(activities[k % 8])},
        {"Список_Летняя_занятость", Cell(summer[k % 5])},
        {"Подсчет_Пропущено_уроков", Cell(k * 7 % 23)},
    };
    // For a holder of a certificate the passport columns get no entry at all and come out as blank
    // cells.
    if (p.document.type == "05") {
        v["Серия_свидетельство_о_рождении"] = Cell(p.document.series);
        v["Номер_свидетельство_о_рождении"] = Cell(p.document.number);
        v["Дата_выдачи_свидетельства"] = Cell(date_text(p.document.issued));
        v["Кем_выдано_свидетельство"] = Cell(p.document.issuer);
    } else {
        // The certificate of a pupil with a passport stays in the file.
        v["Серия_свидетельство_о_рождении"] = Cell("III-ЭН");
        // A number range of its own, since p.document now holds the passport and has no
        // certificate data. For pupil 19 it gives 485909.
        v["Номер_свидетельство_о_рождении"] = Cell(digits(480000 + k * 311 % 90000, 6));
        v["Дата_выдачи_свидетельства"] = Cell(date_text(add_days(p.person.birth, 15)));
        v["Кем_выдано_свидетельство"] = Cell("Отдел ЗАГС администрации г. Энска");
        v["Серия_паспорта"] = Cell(p.document.series);
        v["Номер_паспорта"] = Cell(p.document.number);
        v["Дата_выдачи_паспорта"] = Cell(date_text(p.document.issued));
        v["Код_подразделения"] = Cell("460-012");
        v["Кем_выдан"] = Cell(p.document.issuer);
    }
    // The order is dated 29 August and runs to 31 May of the next year, the same dates that
    // write_egisso_parameters puts into its rows. Without free meals both columns stay blank.
    if (p.free_meals) {
        v["Реквизит_Документ_Питание"] = Cell("Приказ № 145 от " + date_text(DateTime{year.first_year, 8, 29}));
        v["Дата_окончания_Документ_Питание"] = Cell(date_text(DateTime{year.first_year + 1, 5, 31}));
    }
    // The flag becomes a "да" in the column that the ЕГИССО parameters name as a benefit. The
    // certificate number is a 3 followed by two digits from k, so pupil 6 has № 302 and pupil 21 №
    // 357.
    if (p.svo_parent) {
        v["Статус_Родитель_СВО"] = Cell("да");
        v["Реквизит_Документ_СВО"] = Cell("Справка военного комиссариата № 3" + digits(k * 17 % 100, 2) + " от " +
                                          date_text(DateTime{year.first_year, 8, 15}));
    }
    return v;
}

// What sets some pupils apart: every social category of the reports has
// pupils, and three pupils carry faults that the personal-data check (and,
// for a pupil with a benefit, the ЕГИССО check) lists.
void set_pupil_apart(int k, Values& v) {
    // Replaces the value that pupil_values stored or adds a new one. An empty string clears a
    // column, because row_under writes no cell for it. A misspelt column would raise no error
    // here; its value would simply not reach the sheet.
    auto set = [&v](const char* column, const std::string& value) { v[column] = Cell(value); };
    // The cases go by the pupil's number in the whole school. Only the row changes, while the
    // Pupil record keeps its original data.
    switch (k) {
        case 3:
            set("Статус_ОВЗ", "да");
            set("Статус_Индивидуальный_план", "адаптированная программа");
            set("Статус_Уровень_здоровья", "III группа");
            set("Список_Внеурочная_деятельность", "Хор");
            break;
        // The father's columns are emptied along with the family status, so that the row does not
        // contradict itself.
        case 4:
            set("Статус_Состав_семьи", "Неполная семья, воспитывает мать");
            set("ФИО_Отца", "");
            set("Телефон_Отца", "");
            set("Статус_Образование_отца", "");
            set("Статус_Сфера_деятельности_отца", "");
            set("Статус_Малоимущая", "да");
            break;
        case 8:
            set("Статус_Сфера _деятельности_матери", "работник данной школы");
            set("Статус_Количество_детей_в_семье", "4");
            break;
        // With a guardian named, the columns of both parents are cleared in the loop below; one
        // left filled would contradict the family status.
        case 9:
            set("Статус_Состав_семьи", "Опекунская, попечительская семья, детский дом");
            set("Статус_Сиротство", "оставшийся без попечения родителей");
            set("ФИО_Опекуна", "Гаврилова Нина Степановна");
            set("Телефон_Опекуна", "8-912-555-10-20");
            set("Статус_Образование_опекуна", "высшее");
            set("Статус_Сфера_деятельности_опекуна", "пенсионер");
            for (const char* c : {"ФИО_Отца", "ФИО_Матери", "Телефон_Отца", "Телефон_Матери", "Статус_Образование_отца",
                                  "Статус_Образование_матери", "Статус_Сфера_деятельности_отца",
                                  "Статус_Сфера _деятельности_матери"})
                set(c, "");
            break;
        // Pupil 10 has no benefit, so this fault is one for the personal-data check alone. The
        // text is copied out before the entry is overwritten, and dropping one byte drops one
        // digit.
        case 10: {
            // An insurance number with a digit lost.
            const std::string s = v["СНИЛС"].text();
            set("СНИЛС", s.substr(0, s.size() - 1));
            break;
        }
        case 11: set("Статус_Формат_обучения", "семейная форма"); break;
        case 12:
            set("Статус_Иностранец", "да");
            set("Список_Гражданств", "Таджикистан");
            break;
        // Pupil 14 has free meals because of the low-income status set here, so the case belongs
        // with the list of numbers in school_pupils.
        case 14:
            set("Статус_Учёт", "КДН");
            set("Статус_СОП", "да");
            set("Статус_Малоимущая", "да");
            set("Статус_Количество_детей_в_семье", "5");
            break;
        case 15:
            set("Статус_Инвалидность", "да");
            set("Список_Внеурочная_деятельность", "Театральная студия");
            break;
        case 16: set("Статус_Состояние", "оставлен на повторное обучение"); break;
        // The counterpart of case 4: here the mother's four columns are cleared and the father's
        // stay.
        case 17:
            set("Статус_Состав_семьи", "Неполная семья, воспитывает отец");
            for (const char* c : {"ФИО_Матери", "Телефон_Матери", "Статус_Образование_матери",
                                  "Статус_Сфера _деятельности_матери"})
                set(c, "");
            break;
        case 18: set("Статус_Формат_обучения", "домашнее обучение"); break;
        case 19: set("Статус_Состояние", "переведен на адаптированную программу обучения"); break;
        case 20:
            set("Статус_Учёт", "ПДН/ВШК");
            set("Статус_ТЖС", "да");
            set("Статус_Малоимущая", "да");
            break;
        // Works because pupil 21 is in class 9 and so has a passport series to split: "4623"
        // becomes "46 23". This pupil also has both benefits, which is what brings the fault into
        // the ЕГИССО check.
        case 21: {
            // A passport series typed with a blank in it.
            const std::string s = v["Серия_паспорта"].text();
            set("Серия_паспорта", s.substr(0, 2) + " " + s.substr(2));
            break;
        }
        case 22:
            set("Статус_Иностранец", "да");
            set("Список_Гражданств", "Казахстан");
            break;
        // Pupil 23 is in class 9 and holds a passport, so this column was filled before and the
        // gap stands out from the other passport data.
        case 23: set("Код_подразделения", ""); break;  // forgotten
        case 24: set("Статус_Формат_обучения", "дистанционное образование"); break;
        case 26: set("Статус_Учёт", "ВШК"); break;
        case 28: set("Статус_Состояние", "отсев"); break;
        case 30: set("Статус_Формат_обучения", "самообразование"); break;
        // Pupils 1, 2, 5, 6, 7, 13, 25, 27 and 29 have no case and keep the plain values of
        // pupil_values.
        default: break;
    }
}

// An event row: the values of the event sheet's columns in their order.
using EventRow = std::vector<Cell>;

// Brings each row to the width of the header, so the rows can stop after the last value they fill.
// Extra values beyond the header would be cut off. The rows are copied, so the caller's list stays
// as it was.
Table event_table(const std::vector<std::string>& columns, const std::vector<EventRow>& rows) {
    std::vector<std::vector<Cell>> full;
    for (auto r : rows) {
        r.resize(columns.size());
        full.push_back(std::move(r));
    }
    return make_table(columns, full);
}

// The events of a class, in the order of the sheets' columns: "ФИО",
// "Наименование_мероприятия", "Количество_участников", then the statuses,
// "Дата_проведения", "Статус_Результат", "Статус_Форма_участия".
struct ClassEvents {
    // The statuses differ in order between the two lists: an educ row gives the level and then the
    // subject, an other row the field of activity and then the level. A row moved from one list to
    // the other needs these two swapped.
    std::vector<EventRow> educ, other;
};

// Takes the pupils of the whole school plus the index at which the class begins, and returns its
// fixed events. Names are taken by position within the class, up to fio(4), so a class has to have
// at least five pupils.
ClassEvents class_events(const std::vector<Pupil>& pupils, std::size_t first, const SchoolYear& y) {
    auto fio = [&](std::size_t k) { return Cell(pupils[first + k].person.fio()); };
    auto day = [&](int month, int d) { return Cell(date_text(y.in_year(month, d))); };
    // The 6 is the size of every class in the list and is not computed, so it has to change with
    // the list. Events that only part of a class attended give their own count.
    const Cell group("Группа"), one(1), whole(6);
    // Chosen by class number alone; the letter plays no part, so parallel classes would share the
    // same events.
    switch (pupils[first].class_number) {
        case 2:
            // The first inner list fills educ and the second fills other; this holds for each
            // case.
            return {{{fio(0), "Конкурс чтецов «Осенняя пора»", one, "школьный", "литературное чтение", "конкурс",
                      day(10, 15), "победитель", "очная"},
                     {group, "Викторина «Знатоки природы»", whole, "школьный", "окружающий мир", "викторина",
                      day(11, 20), "участник", "очная"}},
                    {{group, "Веселые старты", whole, "спортивное", "школьный", "соревнование", day(9, 20), "призер",
                      "очная"},
                     {fio(2), "Конкурс рисунков «Моя семья»", one, "творческое", "муниципальный", "конкурс",
                      day(11, 25), "победитель", "очная"}}};
        case 5:
            return {{{fio(0), "Всероссийская олимпиада школьников по математике", one, "школьный", "математика",
                      "олимпиада", day(10, 2), "призер", "очная"},
                     {fio(2), "Всероссийская олимпиада школьников по математике", one, "школьный", "математика",
                      "олимпиада", day(10, 2), "участник", "очная"},
                     {fio(1), "Конкурс «Русский медвежонок»", one, "международный", "русский язык", "конкурс",
                      day(11, 12), "участник", "очная"}},
                    {{fio(3), "Кросс нации", one, "спортивное", "муниципальный", "соревнование", day(9, 21),
                      "участник", "очная"},
                     {group, "Экскурсия в пожарную часть", Cell(5), "профориентационное", "муниципальный", "экскурсия",
                      day(10, 10), "участник", "очная"}}};
        case 7:
            return {{{fio(0), "Всероссийская олимпиада школьников по биологии", one, "муниципальный", "биология",
                      "олимпиада", day(11, 25), "победитель", "очная"},
                     {fio(4), "Конференция «Шаг в науку»", one, "школьный", "физика",
                      "научно-практическая конференция", day(12, 5), "призер", "очная"},
                     {group, "Онлайн-урок финансовой грамотности", whole, "всероссийский", "обществознание",
                      "онлайн-урок", day(10, 20), "участник", "дистанционная"}},
                    {{fio(1), "Турнир по мини-футболу", one, "спортивное", "муниципальный", "соревнование", day(10, 5),
                      "победитель", "очная"},
                     {fio(2), "Фестиваль детского творчества «Звездочки»", one, "творческое", "муниципальный",
                      "фестиваль", day(11, 15), "призер", "очная"},
                     {group, "Субботник «Чистый двор»", whole, "иное", "школьный", "акция", day(10, 3), "участник",
                      "очная"}}};
        case 9:
            return {{{fio(0), "Всероссийская олимпиада школьников по истории", one, "муниципальный", "история",
                      "олимпиада", day(11, 18), "призер", "очная"},
                     {fio(2), "Всероссийская олимпиада школьников по химии", one, "региональный", "химия",
                      "олимпиада", day(12, 10), "участник", "очная"}},
                    {{fio(1), "Проект «Билет в будущее»", one, "профориентационное", "всероссийский", "проект",
                      day(10, 1), "участник", "дистанционная"},
                     {fio(3), "Сдача норм ГТО", one, "спортивное", "муниципальный", "соревнование", day(11, 10),
                      "призер", "очная"},
                     {group, "Акция «Покормите птиц зимой»", Cell(5), "иное", "школьный", "акция", day(11, 30),
                      "участник", "очная"}}};
        // Serves class 11 of the list, and would serve any further class that has no case of its
        // own.
        default:
            return {{{fio(0), "Всероссийская олимпиада школьников по праву", one, "региональный", "право",
                      "олимпиада", day(12, 12), "победитель", "очная"},
                     {fio(2), "Конкурс эссе «Мой город»", one, "муниципальный", "обществознание", "конкурс",
                      day(10, 28), "участник", "дистанционная"}},
                    {{fio(0), "День открытых дверей в колледже", one, "профориентационное", "муниципальный",
                      "экскурсия", day(11, 5), "участник", "очная"},
                     {fio(2), "Конкурс вокалистов «Голос школы»", one, "творческое", "школьный", "конкурс", day(12, 2),
                      "победитель", "очная"},
                     {fio(1), "Волонтерская акция «Добрые дела»", one, "иное", "муниципальный", "акция", day(10, 12),
                      "участник", "очная"}}};
    }
}

// Lays the named values out in the order of the header. A column without a value, or with an empty
// text, keeps a default cell, so the two look the same in the sheet.
std::vector<Cell> row_under(const std::vector<std::string>& header, const Values& values) {
    std::vector<Cell> row(header.size());
    // Only empty texts are skipped. A number is kept even when it is 0, as with the missed lessons
    // of pupil 23, where 23 * 7 % 23 is 0.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (auto it = values.find(header[i]); it != values.end() && !(it->second.is_text() && it->second.text().empty()))
            row[i] = it->second;
    return row;
}

// Writes one workbook for each run of neighbouring pupils with the same class name. A class split
// into two runs would be written twice under one file name, so the order from school_pupils has to
// keep classes together.
void write_classes(const fs::path& folder, const SchoolYear& year) {
    const auto pupils = school_pupils(year);
    const auto soc = soc_columns();
    const auto& educ = standart_report::required_educ_event_columns();
    const auto& other = standart_report::required_other_event_columns();
    make_folder(folder);
    // The step is missing from the loop head because first jumps to the end of the class at the
    // bottom.
    for (std::size_t first = 0; first < pupils.size();) {
        std::size_t end = first;
        std::vector<std::vector<Cell>> rows;
        // The first pupil always matches itself, so end moves on by at least one and the outer
        // loop cannot stall.
        while (end < pupils.size() && pupils[end].class_name() == pupils[first].class_name()) {
            // Counts through the whole school, not within the class: the first pupil of 5А is 7.
            const int k = static_cast<int>(end) + 1;
            Values v = pupil_values(pupils[end], k, year);
            // Must come after pupil_values, whose defaults it overwrites, and before row_under,
            // which fixes the cells.
            set_pupil_apart(k, v);
            rows.push_back(row_under(soc, v));
            ++end;
        }
        const ClassEvents events = class_events(pupils, first, year);
        write_book(folder / u8path(pupils[first].class_name() + ".xlsx"),
                   {{standart_report::kSocSheet, make_table(soc, rows)},
                    {standart_report::kEducSheet, event_table(educ, events.educ)},
                    {standart_report::kOtherSheet, event_table(other, events.other)}});
        first = end;
    }
}

// Writes the three sheets with a header and no rows. Sheet names and columns come from the same
// sources as in write_classes, so the reference and the class workbooks cannot drift apart.
void write_reference(const fs::path& file) {
    write_book(file, {{standart_report::kSocSheet, Table(soc_columns())},
                      {standart_report::kEducSheet, Table(standart_report::required_educ_event_columns())},
                      {standart_report::kOtherSheet, Table(standart_report::required_other_event_columns())}});
}

void write_custom_parameters(const fs::path& file) {
    // Each row names a sheet, a column and the value to count there. The sheet names are spelled
    // out here while write_classes uses constants, so a renamed sheet has to be followed up here.
    // The values are ones that the pupil and event rows really contain.
    const std::vector<std::vector<Cell>> rows = {
        {"Соцпаспорт", "Статус_Пол", "М"},
        {"Соцпаспорт", "Статус_Пол", "Ж"},
        {"Соцпаспорт", "Статус_Льгота_Питание", "да"},
        {"Соцпаспорт", "Статус_Малоимущая", "да"},
        {"Образовательные мероприятия", "Статус_Результат", "победитель"},
        {"Образовательные мероприятия", "Статус_Результат", "призер"},
        {"Прочие мероприятия", "Статус_Сфера_мероприятия", "спортивное"},
    };
    write_book(file, {{"Параметры",
                       make_table({"Название листа", "Название Колонки", "Значение которое нужно подсчитать"}, rows)}});
}

void write_egisso_parameters(const fs::path& file, const SchoolYear& y) {
    // Builds a row of 20 cells by position, in the order of egisso_parameter_columns(). The empty
    // strings hold the places of columns left blank; dropping one would shift all the cells after
    // it.
    auto row = [&](const char* benefit, const Measure& m, const char* amount, const char* content) {
        return std::vector<Cell>{benefit, "да", m.id, m.category_id, kOnmszCode, "", "",
                                 date_text(DateTime{y.first_year, 8, 29}), date_text(DateTime{y.first_year, 9, 1}),
                                 date_text(DateTime{y.first_year + 1, 5, 31}), "Нет", "", "", "01", amount, "", "",
                                 content, "", ""};
    };
    // The first cell of each row names a column of "Соцпаспорт" and the second the "да" that
    // pupil_values writes there for a pupil with that benefit. Amounts are passed as text, so
    // "95.50" keeps its final zero.
    write_book(file, {{"Параметры", make_table(support_functions::egisso_parameter_columns(),
                                               {row("Статус_Льгота_Питание", meals_measure(), "95.50",
                                                    "Бесплатное горячее питание"),
                                                row("Статус_Родитель_СВО", svo_measure(), "190.00",
                                                    "Бесплатное двухразовое питание")})}});
}

}  // namespace

// Writes the workbooks of the school and then adds two commands that use them. The file names
// appear once in the writing and again in the commands, so a rename has to be made in both places.
void write_school(const fs::path& folder, const SchoolYear& year, Commands& out) {
    write_reference(folder / u8path("Эталон.xlsx"));
    write_classes(folder / u8path("Классы"), year);
    write_custom_parameters(folder / u8path("Параметры настраиваемого отчета.xlsx"));
    write_egisso_parameters(folder / u8path("Параметры ЕГИССО.xlsx"), year);
    // The result folder is given twice, as the command's parameter and as the separate last field,
    // and the two must agree.
    out.add(1, {"create_standart_report",
                {{"etalon_file", "Эталон.xlsx"},
                 {"data_folder", "Классы"},
                 {"raw_date", year.start_text()},
                 {"checkbox_expelled", "2"},
                 {"path_egisso_params", "Параметры ЕГИССО.xlsx"},
                 {"path_end_folder", result_folder(1, "Стандартный отчет")}},
                result_folder(1, "Стандартный отчет")});
    // Reads the same reference and class folder as the first command, but takes the workbook of
    // values to count instead of the ЕГИССО parameters.
    out.add(2, {"create_local_report",
                {{"etalon_file", "Эталон.xlsx"},
                 {"params_report", "Параметры настраиваемого отчета.xlsx"},
                 {"data_folder", "Классы"},
                 {"raw_date", year.start_text()},
                 {"checkbox_expelled", "0"},
                 {"path_end_folder", result_folder(2, "Настраиваемый отчет")}},
                result_folder(2, "Настраиваемый отчет")});
}

}  // namespace veltara::examples
