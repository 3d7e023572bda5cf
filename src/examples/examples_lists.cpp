// The list examples: the staff with their birth dates written in every way
// people write them, and a list of parents with the usual faults (stray
// blanks, small letters, numbers with separators, Latin letters in Russian
// words, a person entered twice).
#include "core/folders.h"
#include "core/text.h"
#include "examples/examples_common.h"

namespace veltara::examples {

namespace {

void write_staff(const fs::path& file) {
    const std::vector<std::vector<Cell>> rows = {
        {"Зорина Валентина Павловна", "директор", Cell(DateTime{1968, 4, 12})},
        {"Кедров Олег Витальевич", "заместитель директора", "23.11.1975"},
        {"Лаптева Ирина Сергеевна", "учитель русского языка", "1.9.1981"},
        {"Мельников Антон Игоревич", "учитель физкультуры", "1994-06-30"},
        {"Ногина Елена Андреевна", "учитель начальных классов", "03/02/1990"},
        {"Орлова Светлана Юрьевна", "социальный педагог", Cell(DateTime{1986, 12, 5})},
        {"Панов Георгий Ильич", "учитель информатики", "17.05.2001"},
        {"Рощина Марина Олеговна", "педагог-психолог", "8 марта 1979"},
        {"Светлов Дмитрий Николаевич", "учитель истории", "12.08.1958"},
        {"Тарасова Нина Викторовна", "библиотекарь", ""},
        {"Уварова Алла Петровна", "учитель математики", "1963.10.14"},
        {"Филатова Кира Денисовна", "вожатая", "26.01.2004"},
    };
    write_book(file, {{"Сотрудники", make_table({"ФИО", "Должность", "Дата рождения"}, rows)}});
}

void write_parents(const fs::path& file, const std::vector<Pupil>& pupils) {
    const std::vector<std::string> names = {"ФИО родителя", "Дата рождения", "СНИЛС", "Серия паспорта",
                                            "Номер паспорта", "Код подразделения", "ИНН", "Телефон",
                                            "Электронная почта", "ФИО ученика", "Класс"};
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 6; i < 16; ++i) {
        const Pupil& p = pupils[i];
        const IdDocument& d = p.mother_passport;
        rows.push_back({p.mother.fio(), date_text(p.mother.birth), p.mother.snils, d.series, d.number, "460-012",
                        "4601" + std::to_string(23456780 + i * 7), "8-912-" + std::to_string(400 + i) + "-11-" +
                        std::to_string(20 + i), "parent" + std::to_string(i) + "@school1.example", p.person.fio(),
                        p.class_name()});
    }
    // The mother of two pupils is listed once for each of them.
    std::vector<Cell> second = rows[0];
    second[9] = Cell("Аверин Степан Сергеевич");
    second[10] = Cell("2Б");
    rows.push_back(second);

    auto text_of = [](const Cell& c) { return c.text(); };
    rows[1][0] = Cell("  " + text::to_lower(text_of(rows[1][0])) + "   ");  // blanks and small letters
    rows[2][1] = Cell("1.3.1985");                                        // a date of six digits
    rows[2][2] = Cell("11203040578");                                     // bare digits: grouped
    rows[3][2] = Cell(text_of(rows[3][2]).substr(0, 13));                 // a digit short
    rows[4][3] = Cell("46 05");                                           // series with a blank
    rows[4][4] = Cell("№ " + text_of(rows[4][4]));
    rows[5][5] = Cell("460012");                                          // code without its hyphen
    rows[5][6] = Cell("4601234567");                                      // ten digits: an organisation's
    rows[6][7] = Cell("+7 (912) 345-67-89");
    rows[6][8] = Cell(" parent12 @school1.example ");
    std::string mixed = text_of(rows[7][0]);
    mixed.replace(mixed.find("е"), std::string("е").size(), "e");         // a Latin "e" in a Russian name
    rows[7][0] = Cell(mixed);
    rows[8][1] = Cell("31.02.1984");                                      // no such day
    rows[9][1] = Cell();                                                  // not filled
    write_book(file, {{"Родители", make_table(names, rows)}});
}

}  // namespace

void write_lists(const fs::path& folder, const SchoolYear& year, Commands& out) {
    const fs::path lists = folder / u8path("Списки");
    make_folder(lists);
    write_staff(lists / u8path("Сотрудники.xlsx"));
    write_parents(lists / u8path("Родители.xlsx"), school_pupils(year));
    const std::string ages = result_folder(5, "Обработка дат рождения");
    out.add(5, {"proccessing_date",
                {{"raw_selected_date", year.start_text()},
                 {"name_file_data_date", "Списки/Сотрудники.xlsx"},
                 {"path_to_end_folder_date", ages},
                 {"name_column", "Дата рождения"}},
                ages});
    const std::string cleaned = result_folder(6, "Обработка списка");
    out.add(6, {"prepare_list",
                {{"file_data", "Списки/Родители.xlsx"},
                 {"path_end_folder", cleaned},
                 {"checkbox_dupl", "Yes"},
                 {"checkbox_mix_alphabets", "Yes"},
                 {"checkbox_many_dupl", "Yes"},
                 {"number_dupl_columns", "1,8"}},
                cleaned});
}

}  // namespace veltara::examples
