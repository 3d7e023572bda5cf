// The table tools' examples: two quarters of marks to compare, curricula to
// structure, monthly meal reports to unite, class reports to count, merge
// and extract from, and a list of pupils to split by class.
#include "core/folders.h"
#include "examples/examples_common.h"

namespace veltara::examples {

namespace {

// The position in this list, counted from 1, drives the figures in write_difference, so reordering
// the classes changes which of them differ between the quarters.
const char* const kClasses[] = {"2А", "3А", "4А", "5А", "6А", "7Б", "8А", "9А", "10А", "11А"};

// Marks of two quarters; the second differs in a few cells.
void write_difference(const fs::path& folder) {
    make_folder(folder);
    const std::vector<std::string> names = {"Класс", "Учащихся", "Отличников", "Хорошистов", "Неуспевающих",
                                            "Средний балл"};
    std::vector<std::vector<Cell>> first, second;
    int k = 0;
    for (const char* c : kClasses) {
        ++k;
        // The figures follow from k, so each run gives the same tables. For "2А" (k = 1) there are
        // 25 pupils, 3 with top marks, 9 with good ones, none failing and a mean of 4.3.
        const int pupils = 22 + k * 3 % 7;
        const int best = 2 + k % 4, good = 8 + k % 5, bad = k % 3 == 0 ? 1 : 0;
        // Dividing by 10.0 keeps the fraction; an integer division would leave every mean at 3.6.
        const double mean = 3.6 + (k * 7 % 10) / 10.0;
        first.push_back({c, pupils, best, good, bad, mean});
        // Eight cells in six rows change: top marks rise by one for k = 1, 5 and 9, good marks
        // fall by two for k = 6, the failing pupil of k = 9 is gone, and the mean rises by 0.1 for
        // k = 2, 5 and 8. Rows 3, 4, 7 and 10 stay equal, so a comparison has both kinds to show.
        second.push_back({c, pupils, best + (k % 4 == 1 ? 1 : 0), good - (k == 6 ? 2 : 0), k == 9 ? 0 : bad,
                          k % 3 == 2 ? mean + 0.1 : mean});
    }
    write_book(folder / u8path("Успеваемость 1 четверть.xlsx"), {{"Успеваемость", make_table(names, first)}});
    write_book(folder / u8path("Успеваемость 2 четверть.xlsx"), {{"Успеваемость", make_table(names, second)}});
}

// Curricula of three classes on the sheet "План": a title row and the
// header row above the subjects.
void write_curricula(const fs::path& folder) {
    make_folder(folder);
    struct Plan {
        const char* class_name;
        std::vector<std::pair<const char*, int>> subjects;  // hours a week
    };
    const Plan plans[] = {
        {"5А", {{"Русский язык", 5}, {"Литература", 3}, {"Математика", 5}, {"История", 2}, {"Биология", 1},
                {"Английский язык", 3}, {"Физическая культура", 2}}},
        {"7Б", {{"Русский язык", 4}, {"Литература", 2}, {"Алгебра", 3}, {"Геометрия", 2}, {"Физика", 2},
                {"История", 2}, {"Английский язык", 3}}},
        {"9А", {{"Русский язык", 3}, {"Алгебра", 3}, {"Геометрия", 2}, {"Физика", 3}, {"Химия", 2},
                {"Информатика", 1}, {"Обществознание", 1}}},
    };
    for (const Plan& plan : plans) {
        // The column names go in as the first data row, because the title takes the header's place
        // in make_table. They therefore stand in row 2 of the sheet, which is why the command
        // passes a header of "2" rows.
        std::vector<std::vector<Cell>> rows = {{"№", "Предмет", "Часов в неделю", "Часов в год", "Форма аттестации"}};
        int n = 0;
        // The braces evaluate from left to right, so n is raised before n % 2 is read: subject 1
        // gets "контрольная работа", subject 2 "тестирование". Five hours a week give 170 a year.
        for (const auto& [subject, hours] : plan.subjects)
            rows.push_back({++n, subject, hours, hours * 34, n % 2 ? "контрольная работа" : "тестирование"});
        // The title is followed by four empty cells, which makes its row as wide as the five
        // columns below.
        const std::string title = std::string("Учебный план ") + plan.class_name + " класса";
        write_book(folder / u8path(std::string("Учебный план ") + plan.class_name + ".xlsx"),
                   {{"План", make_table({title, "", "", "", ""}, rows)}});
    }
}

// Meals of three classes by month, each month's sheet closed by its "Итого".
void write_meal_reports(const fs::path& folder, const SchoolYear& y) {
    make_folder(folder);
    int k = 0;
    for (const char* c : {"2А", "5А", "7Б"}) {
        ++k;
        // Collects both months of one class and starts empty for each class, so it can be moved
        // into write_book at the end.
        std::vector<std::pair<std::string, Table>> sheets;
        for (const auto& [month, name] : {std::pair{9, "Сентябрь"}, std::pair{10, "Октябрь"}}) {
            std::vector<std::vector<Cell>> rows;
            // Declared inside the month loop, so each sheet's total starts from zero.
            int breakfasts = 0, dinners = 0;
            for (int week = 0; week < 4; ++week) {
                // For class "2А" the four weeks give 111, 118, 100 and 107 breakfasts. The month
                // takes no part in the formula, so a class has equal figures on both sheets.
                const int b = 100 + (k * 11 + week * 7) % 25, d = 90 + (k * 5 + week * 13) % 30;
                breakfasts += b;
                dinners += d;
                // The weeks cover days 1-5, 8-12, 15-19 and 22-26, which exist in every month.
                rows.push_back({date_text(y.in_year(month, 1 + week * 7)) + " - " +
                                    date_text(y.in_year(month, 5 + week * 7)),
                                b, d});
            }
            // Added after the four weeks, from the sums gathered along the way; for "2А" it reads
            // 436 breakfasts and 398 dinners.
            rows.push_back({"Итого", breakfasts, dinners});
            sheets.emplace_back(name, make_table({"Неделя", "Завтраков", "Обедов"}, rows));
        }
        write_book(folder / u8path(std::string("Питание ") + c + ".xlsx"), std::move(sheets));
    }
}

// The movement of pupils of four classes, summed over the range B2:D5.
void write_counting(const fs::path& folder) {
    make_folder(folder / u8path("Отчеты"));
    // The range B2:D5 fits the sheets written below: row 1 is the header, column A holds the
    // labels, and four rows of three numbers remain. The file lies beside "Отчеты" and not in it,
    // so it is not among the reports to be counted.
    write_book(folder / u8path("Параметры подсчета.xlsx"),
               {{"Параметры", make_table({"Название листа", "Диапазон", "Количество колонок"}, {{"Движение", "B2:D5", 3}})}});
    int k = 0;
    for (const char* c : {"5А", "6А", "7Б", "8А"}) {
        ++k;
        // Only boys arrive and only a girl leaves, the latter in the third class, "7Б".
        const int boys = 11 + k % 3, girls = 12 + k % 4, came = k % 2, left = k == 3 ? 1 : 0;
        // The last row is the first plus the arrivals less the departures. "7Б" starts with 11
        // boys and 15 girls, gains a boy, loses a girl and ends with 12 and 14. Adding or removing
        // a row here means changing the range in the parameters.
        const std::vector<std::vector<Cell>> rows = {
            {"На начало четверти", boys, girls, boys + girls},
            {"Прибыло", came, 0, came},
            {"Выбыло", 0, left, left},
            {"На конец четверти", boys + came, girls - left, boys + came + girls - left},
        };
        write_book(folder / u8path("Отчеты") / u8path(std::string("Движение ") + c + ".xlsx"),
                   {{"Движение", make_table({"Показатель", "Мальчики", "Девочки", "Всего"}, rows)}});
    }
}

// A reference with the sheets "Питание" and "Кружки" and the same two sheets
// filled in by four classes.
void write_merge(const fs::path& folder) {
    make_folder(folder / u8path("Отчеты классов"));
    const std::vector<std::string> meals = {"Класс", "Всего учащихся", "Питаются в столовой", "Из них бесплатно"};
    const std::vector<std::string> clubs = {"Класс", "Кружок", "Участников"};
    // The reference has only headers, built from the same lists as the class files, so the two
    // match. It is kept outside the folder that is merged.
    write_book(folder / u8path("Эталон сбора.xlsx"), {{"Питание", Table(meals)}, {"Кружки", Table(clubs)}});
    const char* const club_names[] = {"Шахматы", "Хор", "Робототехника", "Футбол", "Театральная студия"};
    int k = 0;
    for (const char* c : {"2А", "5А", "7Б", "9А"}) {
        ++k;
        const int pupils = 23 + k * 2;
        std::vector<std::vector<Cell>> club_rows;
        // Odd k gives three clubs and even k two; the remainder wraps around the list, so "9А"
        // gets "Театральная студия" and then "Шахматы". "2А" has 7, 8 and 9 members in its three
        // clubs.
        for (int i = 0; i < 2 + k % 2; ++i) club_rows.push_back({c, club_names[(k + i) % 5], 4 + (k * 3 + i) % 6});
        write_book(folder / u8path("Отчеты классов") / u8path(std::string(c) + ".xlsx"),
                   {{"Питание", make_table(meals, {{c, pupils, pupils - k, k == 1 ? pupils : 2 + k}})},
                    {"Кружки", make_table(clubs, club_rows)}});
    }
}

// Questionnaires of four classes in a free layout; the parameters name the
// sheet and the cell of each answer.
void write_extraction(const fs::path& folder) {
    make_folder(folder / u8path("Анкеты"));
    // The first row names the sheet, and the others pair an indicator with the address of its
    // answer. The addresses depend on the order of the questions below.
    const std::vector<std::vector<Cell>> params = {
        {"Лист", "Анкета"},
        {"Учащихся в классе", "C2"},
        {"Посещают кружки", "C3"},
        {"Получают горячее питание", "C4"},
        {"Пропущено уроков за четверть", "C5"},
    };
    write_book(folder / u8path("Параметры извлечения.xlsx"), {{"Параметры", make_table({"Показатель", "Адрес ячейки"}, params)}});
    int k = 0;
    for (const char* c : {"5А", "6А", "7Б", "8А"}) {
        ++k;
        const int pupils = 24 + k;
        // The header takes row 1 and the answers stand in the third column, so the first answer is
        // in C2 and the fourth in C5. For "5А" they are 25, 18, 24 and 103. A question inserted
        // above the others would shift every address in the parameters.
        const std::vector<std::vector<Cell>> rows = {
            {1, "Сколько учащихся в классе?", pupils},
            {2, "Сколько из них посещают кружки и секции?", pupils - 6 - k},
            {3, "Сколько получают горячее питание?", pupils - k},
            {4, "Сколько уроков пропущено за четверть?", 80 + k * 23},
        };
        write_book(folder / u8path("Анкеты") / u8path(std::string("Анкета ") + c + ".xlsx"),
                   {{"Анкета", make_table({"№", "Вопрос", "Ответ"}, rows)}});
    }
}

// Writes all pupils into one sheet in school order. The class stands in the second column, which
// the split command names as "2", so the columns cannot be reordered alone.
void write_split(const fs::path& file, const std::vector<Pupil>& pupils) {
    std::vector<std::vector<Cell>> rows;
    for (const Pupil& p : pupils) rows.push_back({p.person.fio(), p.class_name(), p.person.sex, date_text(p.person.birth)});
    write_book(file, {{"Ученики", make_table({"ФИО", "Класс", "Пол", "Дата рождения"}, rows)}});
}

}  // namespace

// Writes the input files first, each tool's in a folder of its own, and then adds one command for
// each of the tabs 9 to 15. The commands repeat the folder and file names as text beginning with
// "Таблицы/", so both halves have to be changed together.
void write_tables(const fs::path& folder, const SchoolYear& year, Commands& out) {
    const fs::path tables = folder / u8path("Таблицы");
    make_folder(tables);
    write_difference(tables / u8path("Разница"));
    write_curricula(tables / u8path("Структурирование") / u8path("Учебные планы"));
    write_meal_reports(tables / u8path("Свод"), year);
    write_counting(tables / u8path("Подсчет"));
    write_merge(tables / u8path("Сбор"));
    write_extraction(tables / u8path("Извлечение"));
    // Made here because write_split gets the path of a file and, unlike the other writers, makes
    // no folder itself.
    make_folder(tables / u8path("Разделение"));
    write_split(tables / u8path("Разделение") / u8path("Список учеников.xlsx"), school_pupils(year));

    // Adds one command. The commands name their result folder differently, so that name comes in
    // as result_param, and the folder is appended to the parameters under it.
    auto add = [&out](int tab, const char* name, const char* command, std::vector<std::pair<std::string, std::string>> params,
                      const char* result_param) {
        // Computed once and used for both the parameter and the command's own field, so the two
        // cannot differ.
        const std::string result = result_folder(tab, name);
        params.emplace_back(result_param, result);
        out.add(tab, {command, std::move(params), result});
    };
    add(9, "Разница 2 таблиц", "find_diffrence",
        {{"first_df", "Таблицы/Разница/Успеваемость 1 четверть.xlsx"},
         {"first_sheet", "Успеваемость"},
         {"second_df", "Таблицы/Разница/Успеваемость 2 четверть.xlsx"},
         {"second_sheet", "Успеваемость"}},
        "path_to_end_folder_diffrence");
    // The "2" header rows are the title and the column names, column "2" is "Предмет", and "5" is
    // the width of the sheet, all as write_curricula lays them out.
    add(10, "Структурирование данных", "processing_structuring_data",
        {{"name_sheet", "План"},
         {"quantity_header", "2"},
         {"number_main_column", "2"},
         {"quantity_cols", "5"},
         {"data_folder", "Таблицы/Структурирование/Учебные планы"}},
        "result_folder");
    add(11, "Свод в один файл", "union_files_xlsx", {{"data_folder", "Таблицы/Свод"}}, "end_folder");
    add(12, "Подсчет данных", "counting_table_report",
        {{"file_params", "Таблицы/Подсчет/Параметры подсчета.xlsx"}, {"report_dir", "Таблицы/Подсчет/Отчеты"}},
        "path_end_folder");
    // Passes the folder of class files and the reference separately, in line with write_merge,
    // which keeps the reference out of that folder.
    add(13, "Сбор данных", "union_tables",
        {{"checkbox_harvest", "0"},
         {"dir_name", "Таблицы/Сбор/Отчеты классов"},
         {"file_standard_merger", "Таблицы/Сбор/Эталон сбора.xlsx"},
         {"merger_entry_skip_rows", "1"}},
        "path_to_end_folder_merger");
    add(14, "Извлечение данных", "extract_data_from_hard_xlsx",
        {{"name_file_params_calculate_data", "Таблицы/Извлечение/Параметры извлечения.xlsx"},
         {"files_calculate_data", "Таблицы/Извлечение/Анкеты"},
         {"mode_text", "No"}},
        "path_to_end_folder_calculate_data");
    add(15, "Разделение таблицы", "split_table",
        {{"checkbox_split", "0"}, {"file_data_split", "Таблицы/Разделение/Список учеников.xlsx"}, {"number_column", "2"}},
        "path_to_end_folder");
}

}  // namespace veltara::examples
