// Assembly of the register and the event lists from class workbooks.
#include <gtest/gtest.h>

#include <map>

#include "reports/standart_report.h"
#include "reports/standart_report_run.h"

using namespace veltara;
using namespace veltara::standart_report;

namespace {

// Builds a table from sparse rows. A column without a value stays a missing cell. A key that is
// not among the names is dropped silently, so a misspelt column in a test shows up as a missing
// value and not as an error.
Table make_table(const std::vector<std::string>& names, const std::vector<std::map<std::string, Cell>>& rows) {
    Table t(names);
    for (const auto& values : rows) {
        std::vector<Cell> row(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            if (auto it = values.find(names[i]); it != values.end()) row[i] = it->second;
        t.add_row(std::move(row));
    }
    return t;
}

// The class "5 А" is filled in only where the caller gave no value. A key present with an empty
// Cell() counts as given, which is how a test gets a pupil without a class letter.
std::map<std::string, Cell> pupil(const std::string& fio, std::map<std::string, Cell> more = {}) {
    more["ФИО"] = Cell(fio);
    if (!more.count("Статус_Номер_класса")) more["Статус_Номер_класса"] = Cell("5");
    if (!more.count("Статус_Буква_класса")) more["Статус_Буква_класса"] = Cell("А");
    return more;
}

// The educational sheet has its columns but no rows, so the errors and joined rows in these tests
// come from the pupil sheet or the other events. The file name "5А" is what has to appear in
// "Файл".
ClassWorkbook make_class(const std::vector<std::map<std::string, Cell>>& pupils,
                         const std::vector<std::map<std::string, Cell>>& other = {}) {
    ClassWorkbook cw;
    cw.file = "5А";
    cw.soc = make_table(required_soc_columns(), pupils);
    cw.educ = make_table(required_educ_event_columns(), {});
    cw.other = make_table(required_other_event_columns(), other);
    return cw;
}

// Compares by text whatever the cell type. A missing cell comes out as "", so tests that must tell
// it from empty text call missing() instead.
std::vector<std::string> column_texts(const Table& t, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : t.col(name)) out.push_back(c.to_text());
    return out;
}

}  // namespace

TEST(StandartReportRegister, BlankNamesEmptyRowsClassNumberAndLetter) {
    // Sheet rows 2..: an all-empty row, a pupil, a row of blanks as the name, a row without a name.
    auto cw = make_class({{}, pupil("Иванов Иван Иванович"),
                          pupil("   ", {{"Статус_Номер_класса", Cell("5а")}, {"Статус_Буква_класса", Cell()}}),
                          {{"Телефон", Cell("123")}}, pupil("\u00a0\t")});
    Register reg;
    ErrorTable errors;
    // The workbook is moved in and must not be used afterwards. Results are added to reg and
    // errors, which gather the classes one by one.
    add_class_to_register(std::move(cw), CountingVariant::All, reg, errors);
    // Of five sheet rows, the empty one and the one with a phone but no name are dropped. A name
    // made of blanks is kept, under a text that tells the user where to look.
    ASSERT_EQ(reg.pupils.rows(), 3u);
    EXPECT_EQ(reg.pupils.name(0), "Класс_буква");
    EXPECT_EQ(reg.pupils.name(1), "Файл");
    // The number is the row on the sheet: the header is row 1, so the pupil at index 2 is row 4
    // and the one at index 4 is row 6. Dropped rows still count, otherwise the number would point
    // to the wrong line.
    EXPECT_EQ(column_texts(reg.pupils, "ФИО"),
              (std::vector<std::string>{"Иванов Иван Иванович", "Строка 4 состоит из только из пробельных символов",
                                        "Строка 6 состоит из только из пробельных символов"}));
    // "5а" is not a plain number, so the class becomes "999". The missing letter is replaced by a
    // text in the next check, and both go into "Класс_буква".
    EXPECT_EQ(column_texts(reg.pupils, "Статус_Номер_класса"), (std::vector<std::string>{"5", "999", "5"}));
    EXPECT_EQ(column_texts(reg.pupils, "Статус_Буква_класса"),
              (std::vector<std::string>{"А", "Я неправильно заполнил букву класса", "А"}));
    EXPECT_EQ(column_texts(reg.pupils, "Класс_буква"),
              (std::vector<std::string>{"5 А", "999 Я неправильно заполнил букву класса", "5 А"}));
    EXPECT_EQ(column_texts(reg.pupils, "Файл"), (std::vector<std::string>{"5А", "5А", "5А"}));
    // The file counts as one class, even though its pupils show two different class numbers.
    EXPECT_EQ(reg.number_of_classes, 1);
    EXPECT_EQ(errors.table.rows(), 0u);
}

TEST(StandartReportRegister, CountingVariantsAndEventsOfDroppedPupils) {
    // What one variant has to give: the pupils kept, the number of event rows joined, and whether
    // the unmatched name is reported.
    struct Case {
        int variant;
        std::vector<std::string> pupils;
        std::size_t joined;
        bool not_found_row;
    };
    // Variant 0 leaves out family education and expelled pupils, 1 leaves out the expelled, 2
    // keeps both. The only event belongs to the pupil in family education, so it is lost with
    // variant 0 alone.
    const Case cases[] = {
        {0, {"Иванов Иван Иванович"}, 0, true},
        {1, {"Иванов Иван Иванович", "Семейная Анна Петровна"}, 1, false},
        {2, {"Иванов Иван Иванович", "Семейная Анна Петровна", "Отсеянный Петр Петрович"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // Built anew for each case, because the call below takes the workbook over.
        auto cw = make_class(
            {pupil("Иванов Иван Иванович"),
             pupil("Семейная Анна Петровна", {{"Статус_Формат_обучения", Cell("семейная форма")}}),
             pupil("Отсеянный Петр Петрович", {{"Статус_Состояние", Cell("отсев")}})},
            {{{"ФИО", Cell("Семейная Анна Петровна")}, {"Количество_участников", Cell("1")}}});
        Register reg;
        ErrorTable errors;
        add_class_to_register(std::move(cw), static_cast<CountingVariant>(c.variant), reg, errors);
        EXPECT_EQ(column_texts(reg.pupils, "ФИО"), c.pupils);
        // Events are matched against the pupils that are left after the variant is applied, not
        // against the whole sheet. A dropped pupil is therefore reported like a misspelt name.
        EXPECT_EQ(reg.other_events.rows(), c.joined);
        ASSERT_EQ(errors.table.rows(), c.not_found_row ? 1u : 0u);
        if (c.not_found_row) {
            EXPECT_EQ(errors.table.at(0, 1).to_text(), "Прочие мероприятия");
            EXPECT_EQ(errors.table.at(0, 2).to_text(),
                      "Указанные ФИО отсутствуют на листе Соцпаспорт ['Семейная Анна Петровна']. Написание ФИО "
                      "должно совпадать.");
        }
    }
}

TEST(StandartReportRegister, JoinedRowsThenGroupRowsWithClassValues) {
    // The event sheet starts with the group row and has one exact name, one in small letters and
    // one missing. The third pupil's birth date cannot be read, so the class values must come from
    // the other two dates.
    auto cw = make_class(
        {pupil("Иванов Иван Иванович", {{"Дата_рождения", Cell("01.01.2011")}, {"Статус_Пол", Cell("М")},
                                        {"Примечание", Cell("заметка ученика")}}),
         pupil("Петрова Анна Сергеевна", {{"Дата_рождения", Cell("2013-01-01 00:00:00")}, {"Статус_Пол", Cell("Ж")}}),
         pupil("Сидорова Мария Ивановна", {{"Дата_рождения", Cell("не дата")}, {"Статус_Пол", Cell("Ж")}})},
        {{{"ФИО", Cell("Группа")}, {"Количество_участников", Cell("25")}},
         {{"ФИО", Cell("Иванов Иван Иванович")}, {"Примечание", Cell("заметка события")}},
         {{"ФИО", Cell("иванов иван иванович")}},
         {{"ФИО", Cell()}, {"Количество_участников", Cell("2")}}});
    Register reg;
    ErrorTable errors;
    add_class_to_register(std::move(cw), CountingVariant::All, reg, errors);
    const Table& ev = reg.other_events;
    // The exact name and the group row remain. Names are compared with regard to case, so "иванов
    // иван иванович" is not found.
    ASSERT_EQ(ev.rows(), 2u);
    // The event's note is renamed, the pupil's keeps its name.
    EXPECT_EQ(column_texts(ev, "Примечание_Образ_М"), (std::vector<std::string>{"заметка события", ""}));
    EXPECT_EQ(column_texts(ev, "Примечание"), (std::vector<std::string>{"заметка ученика", ""}));
    // The group row is first on the sheet but comes after the joined rows in the list.
    EXPECT_EQ(column_texts(ev, "ФИО"), (std::vector<std::string>{"Иванов Иван Иванович", "Группа"}));
    EXPECT_EQ(ev.at(1, ev.index("Количество_участников")).to_text(), "25");
    EXPECT_EQ(ev.at(1, ev.index("Класс_буква")).to_text(), "5 А");
    EXPECT_EQ(ev.at(1, ev.index("Файл")).to_text(), "5А");
    // Between 01.01.2011 and 01.01.2013 lie 731 days. Half of that is 365.5, which falls on
    // 01.01.2012, and the time of day is dropped. The unreadable date is left out of the
    // calculation.
    EXPECT_EQ(ev.at(1, ev.index("Дата_рождения")).to_text(), "2012-01-01 00:00:00");  // midpoint
    // "Ж" occurs twice and "М" once. The pupil whose birth date is unreadable still counts here.
    EXPECT_EQ(ev.at(1, ev.index("Статус_Пол")).to_text(), "Ж");                       // most frequent
    // Pupil columns without a class value, such as the phone, stay missing in a group row.
    EXPECT_TRUE(ev.at(1, ev.index("Телефон")).missing());
    // The event columns come first, then the pupil's.
    EXPECT_EQ(ev.name(0), "ФИО");
    EXPECT_LT(ev.index("Примечание_Образ_М"), ev.index("Класс_буква"));
    // Both unmatched names share one error row. The missing name is listed as nan without quotes,
    // and "Группа" is not reported, since it stands for the class and not for a pupil.
    ASSERT_EQ(errors.table.rows(), 1u);
    EXPECT_EQ(errors.table.at(0, 2).to_text(),
              "Указанные ФИО отсутствуют на листе Соцпаспорт ['иванов иван иванович', nan]. Написание ФИО должно "
              "совпадать.");
}

// The variant drops the only pupil, so the file has a row on its sheet and is still treated as
// empty.
TEST(StandartReportRegister, ClassWithoutPupilsIsAnEmptyFile) {
    auto cw = make_class({pupil("Отсеянный Петр Петрович", {{"Статус_Состояние", Cell("отсев")}})},
                         {{{"ФИО", Cell("Группа")}}, {{"ФИО", Cell("Отсеянный Петр Петрович")}}});
    Register reg;
    ErrorTable errors;
    add_class_to_register(std::move(cw), CountingVariant::NoFamilyNoExpelled, reg, errors);
    EXPECT_EQ(reg.pupils.rows(), 0u);
    // A class left without pupils does not count as a class, so the total in the summary would not
    // include it.
    EXPECT_EQ(reg.number_of_classes, 0);
    ASSERT_EQ(errors.table.rows(), 2u);
    EXPECT_EQ(errors.table.at(0, 2).to_text(), "Пустой файл");
    EXPECT_EQ(errors.table.at(0, 1).to_text(), "Соцпаспорт");
    // The group row is kept, but there are no pupils to take the class, birth date or sex from, so
    // these cells stay missing instead of getting a made-up value.
    ASSERT_EQ(reg.other_events.rows(), 1u);
    EXPECT_TRUE(reg.other_events.at(0, reg.other_events.index("Класс_буква")).missing());
    EXPECT_TRUE(reg.other_events.at(0, reg.other_events.index("Статус_Пол")).missing());
}
