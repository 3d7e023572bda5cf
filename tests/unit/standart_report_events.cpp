// The event reports: preparation of an event list, the participant workbook
// and event summaries of one list, the final form and summary rows, and the
// run's order (spheres only with rows, run rows for lists without rows).
#include "reports/standart_report_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "reports/standart_report_run.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::standart_report;
using veltara::test::TempDir;
using veltara::test::texts;

namespace {

using V = std::vector<std::string>;
// Passed into the report calls as the run time, so the file names written below are fixed and can
// be spelled out in full, such as "Свод по классам 10_20_30.xlsx".
const std::string kTime = "10_20_30";

// One event row as joined() takes it. label must be the class number, a space and the letter ("5
// А"), because the number and the file name are cut from it. sphere and snils may be nullptr,
// which gives a missing cell. The other strings are used unchecked and must not be null.
struct Row {
    const char* fio;
    const char* event;
    Cell participants;
    const char* level;
    const char* sphere;
    const char* label;
    Cell birth;
    const char* snils;
};

// An event list as the register assembly joins it: event columns, then the
// pupil's "Класс_буква", "Файл" and "Соцпаспорт" columns.
Table joined(const std::vector<Row>& rows) {
    // The cells in add_row below are matched to these 14 names by position, so a new column needs
    // its value at the same place there. "Класс_буква" stands before "Файл" here. Preparation has
    // to swap them and move them to the front, which the first test checks.
    Table t({"ФИО", "Наименование_мероприятия", "Количество_участников", "Статус_Сфера_мероприятия", "Статус_Уровень",
             "Дата_проведения", "Примечание_Образ_М", "Класс_буква", "Файл", "Статус_Номер_класса", "Дата_рождения",
             "Статус_Пол", "СНИЛС", "Подсчет_Баллы"});
    // Event date, sex and points are the same in each row, and the date and points are given as
    // text, so that preparation has something to convert.
    for (const auto& r : rows) {
        const std::string label = r.label;
        // The class number is the part of the label before the first space: "5 А" gives number "5"
        // and file "5А".
        t.add_row({Cell(r.fio), Cell(r.event), r.participants, r.sphere ? Cell(r.sphere) : Cell(), Cell(r.level),
                   Cell("2024-03-01 00:00:00"), Cell(), Cell(label), Cell(label.substr(0, label.find(' ')) + "А"),
                   Cell(label.substr(0, label.find(' '))), r.birth, Cell("М"), r.snils ? Cell(r.snils) : Cell(),
                   Cell("2.5")});
    }
    return t;
}

// The event status columns handed to the reports. Each becomes a column of the summary rows, and
// "Статус_Уровень" also gives the "Уровень" sheet of the summary workbooks.
const std::vector<std::string> kStatus = {"Статус_Сфера_мероприятия", "Статус_Уровень"};

}  // namespace

// The checks address rows by index, so the order of the five rows matters: row 1 is the group row
// without a birth date or SNILS, and row 2 has its birth date in the long form with a time.
TEST(EventPreparation, ColumnsParticipantsGroupRowsAndDates) {
    TempDir dir;
    Table t = joined({
        {"Иванов Иван Иванович", "Кросс", Cell("1"), "школьный", "спортивное", "5 А", Cell("01.09.2012"), "123-456-789 01"},
        {"Группа", "Кросс", Cell(25.0), "школьный", "спортивное", "5 А", Cell(), nullptr},
        {"Петров Петр Петрович", "Кросс", Cell(""), "школьный", "иное", "6 Б", Cell("2012-05-17 00:00:00"), "1"},
        {"Сидоров Олег Павлович", "Кросс", Cell("много"), "школьный", "иное", "6 Б", Cell("01.09.2012"), nullptr},
        {"Орлова Мария Олеговна", "Кросс", Cell("-3"), "школьный", "иное", "6 Б", Cell("01.09.2012"), nullptr},
    });
    RecordingSink sink;
    // The table is changed in place. The date passed in is the day on which ages are counted, not
    // today's, which keeps the expected ages stable.
    ASSERT_TRUE(prepare_event_list(t, DateTime{2024, 9, 1}, dir.path(), sink));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(t.name(0), "Файл");
    EXPECT_EQ(t.name(1), "Класс_буква");
    // Participants as whole numbers: nothing, a word and a negative count are none.
    EXPECT_EQ(texts(t.col("Количество_участников")), (V{"1", "25", "0", "0", "0"}));
    // The cell came in as the text "1". Comparing texts alone would not show that it was
    // converted, and sums by participants need a number.
    EXPECT_TRUE(t.col("Количество_участников")[0].is_number());
    // A "Подсчет_" column is converted from text as well: "2.5" becomes the number 2.5.
    EXPECT_EQ(t.col("Подсчет_Баллы")[0], Cell(2.5));
    EXPECT_EQ(t.col("Дата_проведения")[0], Cell("01.03.2024"));
    // A group row of a class whose birth dates could not be read.
    EXPECT_EQ(t.col("Дата_рождения")[1].to_text().rfind("Ошибка: Дата должна иметь формат", 0), 0u);
    // An unreadable birth date does not stop the preparation. The columns derived from it carry
    // this marker in place of an age and a year.
    EXPECT_EQ(t.col("Текущий_возраст")[1], Cell("Ошибочное значение!!!"));
    EXPECT_EQ(t.col("Год_рождения")[1], Cell("Ошибочное значение!!!"));
    // A missing SNILS is expected as empty text in both derived columns, without an error text
    // like the one for dates.
    EXPECT_EQ(t.col("СНИЛС_дефис")[1], Cell(std::string()));
    EXPECT_EQ(t.col("СНИЛС_без_дефиса")[1], Cell(std::string()));
    EXPECT_EQ(t.col("СНИЛС_дефис")[0], Cell("123-456-789 01"));
    // Born on 01.09.2012 and counted on 01.09.2024, the pupil turns 12 that very day, so the
    // birthday itself already counts.
    EXPECT_EQ(t.col("Текущий_возраст")[0], Cell(12));
    EXPECT_EQ(t.col("Текущий_возраст")[2], Cell(12));  // a date cell's text is still a date
    EXPECT_TRUE(t.has("Родительный_падеж"));
    EXPECT_TRUE(test::file_names(dir.path()).empty());  // no age summary workbook for event lists
}

TEST(EventReport, ParticipantWorkbookSummariesFinalFormAndSummaryRows) {
    TempDir dir;
    // The four rows have no sphere at all, while the group row has an empty level. Both kinds of
    // blank have to end up as "Нет статуса". "Олимпиада" is spread over two classes so that the
    // summary by event has something to merge.
    Table t = joined({
        {"Иванов Иван Иванович", "Олимпиада", Cell(1.0), "школьный", nullptr, "5 А", Cell("01.09.2012"), nullptr},
        {"Группа", "Олимпиада", Cell(25.0), "", nullptr, "5 А", Cell("01.09.2012"), nullptr},
        {"Петров Петр Петрович", "Олимпиада", Cell(1.0), "городской", nullptr, "6 Б", Cell("01.09.2011"), nullptr},
        {"Сидоров Олег Павлович", "Конкурс", Cell(1.0), "школьный", nullptr, "6 Б", Cell("01.09.2011"), nullptr},
    });
    RecordingSink sink;
    auto report = create_educ_event_report(t, dir.path(), DateTime{2024, 9, 1}, kTime, kStatus, sink);
    // The checks below read the final form, the summary rows and the status table from the
    // returned object, so nothing further can be tested without it.
    ASSERT_TRUE(report);
    const fs::path folder = dir.path() / u8path("Образовательные мероприятия");
    // The whole folder is compared, so an extra workbook fails the test just as a missing one
    // does.
    EXPECT_EQ(test::file_names(folder), (V{"Свод по возрастам 10_20_30.xlsx", "Свод по годам рождения 10_20_30.xlsx",
                                   "Свод по классам 10_20_30.xlsx", "Свод по мероприятиям 10_20_30.xlsx",
                                   "Свод по номерам классов 10_20_30.xlsx", "Свод по полам 10_20_30.xlsx",
                                   "Список участников 10_20_30.xlsx"}));

    xlsx::Reader list(folder / u8path("Список участников 10_20_30.xlsx"));
    EXPECT_EQ(list.sheet_names(), V{"Список участников"});
    Table written = list.read_table("Список участников");
    EXPECT_EQ(written.rows(), 4u);
    EXPECT_EQ(written.name(0), "Файл");
    // The participant workbook holds the list as prepared. This column belongs to the final form,
    // where it is added as the last one.
    EXPECT_FALSE(written.has("Статус_Наименование_мероприятия"));

    // A group row adds its participants; an event held in several classes is one row by event.
    xlsx::Reader by_class(folder / u8path("Свод по классам 10_20_30.xlsx"));
    // The sheet is named after the column "Статус_Уровень" without its prefix.
    Table level = by_class.read_table("Уровень");
    EXPECT_EQ(texts(level.col("Класс_буква")), (V{"5 А", "6 Б", "Итого"}));
    EXPECT_EQ(texts(level.col("Нет статуса")), (V{"25", "0", "25"}));
    // Participants are summed, not rows: 5 А has 1 + 25 = 26, 6 Б has 1 + 1 = 2, together 28 from
    // four rows.
    EXPECT_EQ(texts(level.col("Итого")), (V{"26", "2", "28"}));
    Table by_event = xlsx::Reader(folder / u8path("Свод по мероприятиям 10_20_30.xlsx")).read_table("Уровень");
    EXPECT_EQ(texts(by_event.col("Наименование_мероприятия")), (V{"Конкурс", "Олимпиада", "Итого"}));
    // "Олимпиада" takes 1 + 25 from 5 А and 1 from 6 Б, which makes 27. The grand total of 28 has
    // to agree with the one by class.
    EXPECT_EQ(texts(by_event.col("Итого")), (V{"1", "27", "28"}));

    // The final form and the summary rows.
    const auto final_list = report->final_list();
    // In the final form the class and age columns carry the "Статус_" prefix, and the plain
    // "Класс_буква" must be gone, so code reading this form has to use the new names.
    V names = final_list.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Статус_Класс_буква"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Статус_Текущий_возраст"), names.end());
    EXPECT_EQ(names.back(), "Статус_Наименование_мероприятия");
    EXPECT_EQ(std::find(names.begin(), names.end(), "Класс_буква"), names.end());
    const Table& rows = report->summary_rows;
    EXPECT_EQ(rows.names(), (V{"Статус_Номер_класса", "Статус_Класс_буква", "Наименование_мероприятия",
                               "Статус_Текущий_возраст", "Статус_Год_рождения", "Статус_Пол", "Количество_участников",
                               "Статус_Сфера_мероприятия", "Статус_Уровень"}));
    // The summary rows keep the order of the list, one for each event row, so the second value is
    // the group row's empty level.
    EXPECT_EQ(texts(rows.col("Статус_Уровень")), (V{"школьный", "Нет статуса", "городской", "школьный"}));
    EXPECT_EQ(texts(rows.col("Статус_Сфера_мероприятия")), V(4, "Нет статуса"));
    EXPECT_EQ(texts(rows.col("Количество_участников")), (V{"1", "25", "1", "1"}));
    // Those born on 01.09.2011 are 13 on the report date, and those born on 01.09.2012 are 12.
    EXPECT_EQ(texts(rows.col("Статус_Текущий_возраст")), (V{"12", "12", "13", "13"}));

    // "Сводка" counts the empty level under "Нет статуса" in the final form.
    Table final_status = report->final_status_table();
    EXPECT_EQ(final_status.col("Статус_Уровень")[1], Cell("Нет статуса"));
    EXPECT_TRUE(final_status.has("Количество_участников"));
}

TEST(EventReport, RunWritesOnlySpheresWithRows) {
    TempDir dir;
    RunInput in;
    in.path_end_folder = path_text(dir.path());
    in.raw_date = DateTime{2024, 9, 1};
    Reference ref;
    ref.other_status = kStatus;
    ref.educ_status = kStatus;
    Register reg;
    // Two rows match a sphere by exact spelling. "Спортивное" with a capital letter and the
    // missing sphere match none. The educational list of the register is left empty on purpose.
    reg.other_events = joined({
        {"Иванов Иван Иванович", "Кросс", Cell(1.0), "школьный", "спортивное", "5 А", Cell("01.09.2012"), nullptr},
        {"Петров Петр Петрович", "Субботник", Cell(1.0), "школьный", "иное", "5 А", Cell("01.09.2012"), nullptr},
        {"Сидоров Олег Павлович", "Акция", Cell(1.0), "школьный", "Спортивное", "5 А", Cell("01.09.2012"), nullptr},
        {"Орлова Мария Олеговна", "Акция", Cell(1.0), "школьный", nullptr, "5 А", Cell("01.09.2012"), nullptr},
    });
    ErrorTable errors;
    EventOutputs out;
    RecordingSink sink;
    // The call fills errors and out and also empties the register's list, as checked further down.
    ASSERT_TRUE(write_event_reports(reg, ref, in, kTime, errors, out, sink));

    // No educational rows: the run row, no folder.
    ASSERT_EQ(errors.table.rows(), 1u);
    EXPECT_EQ(errors.table.at(0, 2), Cell("Не найдено ни одного заполненного листа Образовательные мероприятия."));
    EXPECT_FALSE(out.educ);
    EXPECT_EQ(test::file_names(dir.path()), V{"Прочие мероприятия"});
    // Spheres with rows only; odd spelling and empty spheres are in "Общее" alone.
    EXPECT_EQ(test::file_names(dir.path() / u8path("Прочие мероприятия")), (V{"Иное", "Общее", "Спорт"}));
    // The four slots have fixed places, in the order of the sphere sheets of the register
    // workbook: sports, creative, career guidance, other. A sphere without rows leaves its slot
    // null instead of shifting the next ones, so a slot must be tested before use.
    ASSERT_EQ(out.spheres.size(), 4u);
    ASSERT_TRUE(out.spheres[0]);
    EXPECT_EQ(out.spheres[0]->list.rows(), 1u);
    EXPECT_FALSE(out.spheres[1]);
    EXPECT_FALSE(out.spheres[2]);
    ASSERT_TRUE(out.spheres[3]);
    ASSERT_TRUE(out.other);
    EXPECT_EQ(out.other->rows(), 4u);
    Table general = xlsx::Reader(dir.path() / u8path("Прочие мероприятия") / u8path("Общее") /
                                 u8path("Список участников 10_20_30.xlsx"))
                        .read_table("Список участников");
    EXPECT_EQ(general.rows(), 4u);
    // The rows have left the register at this point. Later steps have to take the list from
    // out.other.
    EXPECT_EQ(reg.other_events.rows(), 0u);

    // The register workbook shows the list as prepared and the spheres in their final form.
    auto shared = std::make_shared<const Table>(Table({"Файл", "Класс_буква", "ФИО"}));
    // The pupil table here has a header but no rows, as this part looks at the event sheets alone.
    // It is shared and const because the writer does not need to change it.
    write_register_workbook(shared, out, in.path_end_folder, kTime);
    xlsx::Reader book(dir.path() / u8path("Общий файл от 10_20_30.xlsx"));
    EXPECT_EQ(book.sheet_names(), (V{"Общий список", "Образовательные мероприятия", "Все остальные мероприятия",
                                     "Спортивные мероприятия", "Творческие мероприятия",
                                     "Профориентационные мероприятия", "Иные мероприятия"}));
    Table sport = book.read_table("Спортивные мероприятия");
    EXPECT_TRUE(sport.has("Статус_Класс_буква"));
    EXPECT_TRUE(sport.has("Статус_Наименование_мероприятия"));
    EXPECT_EQ(sport.col("Примечание_Образ_М")[0].to_text(), "");  // "Нет статуса" written empty
    // Unlike the sphere sheets, the general list keeps its plain column names, so the same column
    // has different names within one workbook.
    Table others = book.read_table("Все остальные мероприятия");
    EXPECT_TRUE(others.has("Класс_буква"));
    EXPECT_FALSE(others.has("Статус_Наименование_мероприятия"));
    EXPECT_EQ(others.rows(), 4u);
    // A sphere without rows gets no folder, yet its sheet is still written, so the set of sheets
    // does not depend on the data.
    EXPECT_EQ(book.read_table("Творческие мероприятия").rows(), 0u);
}
