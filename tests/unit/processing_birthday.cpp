// The birth-date tool: the age groups of the forms, the reading and text form
// of birth dates, the output workbook and the failures.
#include "lists/processing_birthday.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::processing_birthday;
using veltara::test::SheetContent;
using veltara::test::TempDir;
using veltara::test::sheet_text;

namespace {

namespace sf = support_functions;

// The marker stands in the result wherever a value or a group could not be determined, and it is
// compared to the letter.
const std::string kBad = "Ошибочное значение!!!";

// The ages are chosen in pairs around the limits, such as 24 and 25, 101 and 102, 200 and 201,
// 10000 and 10001. The forms stop at different ages: 1-ПО and СПО-1 give the marker from 102,
// Rosstat from 201, and 1-ПК has a group for older ages up to 10000.
TEST(AgeGroupings, BoundsOfEveryForm) {
    struct Case {
        std::int64_t age;
        std::string pk1, po1, spo1, rosstat;
    };
    const Case cases[] = {
        {-1, kBad, kBad, kBad, kBad},
        {0, "моложе 25 лет", "моложе 14 лет", "моложе 13 лет", "0-4"},
        {12, "моложе 25 лет", "моложе 14 лет", "моложе 13 лет", "10-14"},
        {13, "моложе 25 лет", "моложе 14 лет", "13 лет", "10-14"},
        {14, "моложе 25 лет", "14 лет", "14 лет", "10-14"},
        {21, "моложе 25 лет", "21 год", "21 год", "20-24"},
        {23, "моложе 25 лет", "23 года", "23 года", "20-24"},
        {24, "моложе 25 лет", "24 года", "24 года", "20-24"},
        {25, "25-29", "25 лет", "25 лет", "25-29"},
        {29, "25-29", "29 лет", "29 лет", "25-29"},
        {30, "30-34", "30-34 лет", "30-34 лет", "30-34"},
        {39, "35-39", "35-39 лет", "35-39 лет", "35-39"},
        {40, "40-44", "40-44 лет", "40 лет и старше", "40-44"},
        {64, "60-64", "60-64 лет", "40 лет и старше", "60-64"},
        {65, "65 и более", "65 лет и старше", "40 лет и старше", "65-69"},
        {101, "65 и более", "65 лет и старше", "40 лет и старше", "70 лет и старше"},
        {102, "Возраст  больше 101", kBad, kBad, "70 лет и старше"},
        {200, "Возраст  больше 101", kBad, kBad, "70 лет и старше"},
        {201, "Возраст  больше 101", kBad, kBad, kBad},
        {10000, "Возраст  больше 101", kBad, kBad, kBad},
        {10001, kBad, kBad, kBad, kBad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // One lookup serves the four forms, and just the table of groups differs. An age below the
        // first group, such as -1, falls through to the marker in each of them.
        EXPECT_EQ(sf::age_group(pk1_grouping(), c.age), c.pk1);
        EXPECT_EQ(sf::age_group(po1_grouping(), c.age), c.po1);
        EXPECT_EQ(sf::age_group(spo1_grouping(), c.age), c.spo1);
        EXPECT_EQ(sf::age_group(sf::rosstat_grouping(), c.age), c.rosstat);
    }
    // Every grouping runs without gaps from 0.
    for (auto g : {pk1_grouping(), po1_grouping(), spo1_grouping(), sf::rosstat_grouping()}) {
        EXPECT_EQ(g.front().from, 0);
        // Both bounds of a group are inclusive, so the next one must start exactly one higher.
        // After "0-4" the next group has to start at 5: with 6 the age 5 would have no group, with
        // 4 two groups would claim the same age.
        for (std::size_t i = 1; i < g.size(); ++i) EXPECT_EQ(g[i].from, g[i - 1].to + 1) << g[i].label;
    }
}

TEST(BirthDates, ReadAndWritten) {
    struct Case {
        Cell in;
        std::string text;
    };
    const std::string bad = "Некорректное значение - ";
    // The column mixes real date cells with typed text, so both kinds are listed. The time of day
    // is dropped, and one-digit days and months are padded. A bare number is not taken for a date
    // and is quoted as "40422", while blank text is reported like an empty cell.
    const Case cases[] = {
        {Cell(DateTime{2010, 9, 1, 12, 30, 0}), "01.09.2010"},
        {Cell("01.09.2010"), "01.09.2010"},
        {Cell("1.9.2010"), "01.09.2010"},
        {Cell("01/09/2010"), "01.09.2010"},
        {Cell("2010-09-01"), "01.09.2010"},
        {Cell("01.09.2010 10:30"), "01.09.2010"},
        {Cell(" 2010-09-01 10:30:15 "), "01.09.2010"},
        {Cell("05.13.2010"), "13.05.2010"},  // no 13th month: the day comes second
        {Cell("1 сентября 2010"), bad + "1 сентября 2010"},
        {Cell("31.02.2010"), bad + "31.02.2010"},
        {Cell("не знаю"), bad + "не знаю"},
        {Cell(40422.0), bad + "40422"},
        {Cell::boolean(true), bad + "True"},
        {Cell(), bad + "Пустая ячейка"},
        {Cell("   "), bad + "Пустая ячейка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.to_text());
        // The original cell is passed along with the reading, because for an unreadable value the
        // text must quote what stood in the cell.
        EXPECT_EQ(birth_text(c.in, read_birth(c.in)), c.text);
    }
}

TEST(BirthDates, ColumnNameInTheFileName) {
    EXPECT_EQ(file_name_part("Дата рождения"), "Дата_рождения");
    // Each forbidden character or blank becomes one underscore of its own. The next check shows
    // that dots stay and the slash goes, so a column name cannot add a folder level to the output
    // path.
    EXPECT_EQ(file_name_part("a<b>c:d\"e?f*g|h\\i/j\tk\nl\rm"), "a_b_c_d_e_f_g_h_i_j_k_l_m");
    EXPECT_EQ(file_name_part("../.."), ".._..");
}

// One run of the tool in its own temporary folder, with the input workbook beside an empty result
// folder. A new object per case means that the messages and files found belong to that case alone.
struct BirthRun {
    TempDir dir;
    fs::path input;
    fs::path out;
    RecordingSink sink;

    explicit BirthRun(const std::vector<std::vector<Cell>>& rows) {
        input = dir / "Сотрудники.xlsx";
        out = dir / "out";
        // The second sheet has no birth-date column, so a run that looked there would end with the
        // missing-column message.
        test::write_workbook(input, {SheetContent{"Лист1", rows}, SheetContent{"Лист2", {{"x"}}}});
        // The result folder has to exist before the run; a missing one is an error of its own,
        // tested in FailuresWriteNothing.
        fs::create_directories(out);
    }
    void run(const std::string& date, const std::string& column) {
        // The bytes are read right before the call, not in the constructor, so a test may replace
        // the input first and the comparison still holds.
        const std::string before = test::read_bytes(input);
        proccessing_date(date, column, path_text(input), path_text(out), sink);
        EXPECT_EQ(test::read_bytes(input), before);
        std::size_t beside = 0;
        // The comparison gives 0 or 1, so the sum counts the entries that are neither the input
        // nor the result folder.
        for (const auto& e : fs::directory_iterator(dir.path())) beside += e.path() != input && e.path() != out;
        EXPECT_EQ(beside, 0u) << "something was written beside the result folder";
    }
    // The order of a directory listing is unspecified, so callers check the number of names before
    // they take the first one.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(file_name_text(e.path()));
        return names;
    }
};

// The rows cover a real date cell, typed dates in two orders, an unreadable text, an empty cell,
// an age above 101 and a birth after the reference date. The expected ages and the counts in the
// summaries depend on these seven rows, so a change here has to be carried through ResultWorkbook.
std::vector<std::vector<Cell>> staff() {
    return {
        {"ФИО", "Дата рождения", "Отдел"},
        {"Иванов", DateTime{2010, 9, 1}, "А"},         // 24 on 01.09.2034
        {"Петров", "1.9.2010", "А"},                    // 24
        {"Сидоров", "1 сентября 2010", "Б"},            // unreadable
        {"Смирнов", Cell(), "Б"},                       // empty
        {"Кузнецов", "01.09.1932", "Б"},                // 102
        {"Попов", "2040-01-01", "В"},                   // born after the reference date
        {"Васильев", "02.09.2016", "В"},                // 17: a day short of 18
    };
}

TEST(ProccessingDate, ResultWorkbook) {
    BirthRun r(staff());
    r.run("01.09.2034", "Дата рождения");
    // ASSERT stops the test here, since the next lines index the first message.
    ASSERT_EQ(r.sink.messages.size(), 1u);
    EXPECT_EQ(r.sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(r.sink.messages[0].text, "Данные успешно обработаны");
    EXPECT_EQ(r.sink.messages[0].title, "Вельтара Школьная отчетность");
    const auto names = r.outputs();
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 can match at the very start only, so this is a test for the prefix;
    // the rest of the name is left open.
    EXPECT_EQ(names[0].rfind("Результат обработки колонки Дата_рождения от ", 0), 0u) << names[0];
    const fs::path file = r.out / u8path(names[0]);

    xlsx::Reader reader(file);
    EXPECT_EQ(reader.sheet_names(),
              (std::vector<std::string>{"Итоговая таблица", "Свод сов_несов", "Свод по возрастам", "Свод по месяцам",
                                        "Свод по годам", "Свод по 1-ПК", "Свод по 1-ПО", "Свод по СПО-1",
                                        "Свод по категориям Росстата"}));
    const auto table = sheet_text(file, "Итоговая таблица");
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"ФИО", "Дата рождения", "Отдел", "Текущий возраст", "Совершеннолетие",
                                                  "Порядковый номер месяца рождения", "Название месяца рождения",
                                                  "Год рождения", "1-ПК Категория", "1-ПО Категория",
                                                  "СПО-1 Категория", "Росстат Категория"}));
    EXPECT_EQ(table[1], (std::vector<std::string>{"Иванов", "01.09.2010", "А", "24", "совершеннолетний", "9", "Сентябрь",
                                                  "2010", "моложе 25 лет", "24 года", "24 года", "20-24"}));
    EXPECT_EQ(table[2][1], "01.09.2010");
    // Nine columns are added behind the three original ones, hence the offset of 3 below. An
    // unreadable birth date puts the marker into each of the nine.
    const std::vector<std::string> all_bad(9, kBad);
    EXPECT_EQ(std::vector<std::string>(table[3].begin() + 3, table[3].end()), all_bad);
    EXPECT_EQ(table[3][1], "Некорректное значение - 1 сентября 2010");
    EXPECT_EQ(table[4][1], "Некорректное значение - Пустая ячейка");
    EXPECT_EQ(std::vector<std::string>(table[4].begin() + 3, table[4].end()), all_bad);
    // At 102 the forms part ways in one row: 1-ПК still has a group, 1-ПО and СПО-1 give the
    // marker, and Rosstat counts the person in its last group.
    EXPECT_EQ(table[5], (std::vector<std::string>{"Кузнецов", "01.09.1932", "Б", "102", "совершеннолетний", "9",
                                                  "Сентябрь", "1932", "Возраст  больше 101", kBad, kBad,
                                                  "70 лет и старше"}));
    // 2034 - 2040 gives -6, and nothing more is taken off because 1 January is already past on 1
    // September. The month and year stay real, as the date itself was readable; just the four
    // categories get the marker.
    EXPECT_EQ(table[6], (std::vector<std::string>{"Попов", "01.01.2040", "В", "-6", "отрицательный возраст", "1",
                                                  "Январь", "2040", kBad, kBad, kBad, kBad}));
    // 2034 - 2016 is 18, less one because 2 September has not yet come on 1 September.
    EXPECT_EQ(table[7][3], "17");
    EXPECT_EQ(table[7][4], "несовершеннолетний");

    // Every row counts, in the orders of the forms.
    using Rows = std::vector<std::vector<std::string>>;
    // Here the largest count comes first: 3, 2, 1, 1. The counts of each summary add up to the
    // seven rows, those with the marker included.
    EXPECT_EQ(sheet_text(file, "Свод сов_несов"),
              (Rows{{"", "Количество"}, {"Совершеннолетие"}, {"совершеннолетний", "3"}, {kBad, "2"},
                    {"несовершеннолетний", "1"}, {"отрицательный возраст", "1"}}));
    // Ages are ordered as numbers with the marker last. Ordered as text, "102" would come before
    // "17".
    EXPECT_EQ(sheet_text(file, "Свод по возрастам"),
              (Rows{{"", "Количество"}, {"Текущий возраст"}, {"-6", "1"}, {"17", "1"}, {"24", "2"}, {"102", "1"},
                    {kBad, "2"}}));
    // Months follow the calendar, not the alphabet. September has four: Иванов, Петров, Кузнецов
    // and Васильев.
    EXPECT_EQ(sheet_text(file, "Свод по месяцам"),
              (Rows{{"", "Количество"}, {"Название месяца рождения"}, {"Январь", "1"}, {"Сентябрь", "4"}, {kBad, "2"}}));
    // The marker counts three here, the two unreadable dates and the negative age. In the 1-ПО
    // summary it counts four, because the age 102 joins them.
    EXPECT_EQ(sheet_text(file, "Свод по 1-ПК"),
              (Rows{{"", "Количество"}, {"1-ПК Категория"}, {"Возраст  больше 101", "1"}, {kBad, "3"},
                    {"моложе 25 лет", "3"}}));
    EXPECT_EQ(sheet_text(file, "Свод по 1-ПО"),
              (Rows{{"", "Количество"}, {"1-ПО Категория"}, {"17 лет", "1"}, {"24 года", "2"}, {kBad, "4"}}));
    EXPECT_EQ(sheet_text(file, "Свод по категориям Росстата"),
              (Rows{{"", "Количество"}, {"Росстат Категория"}, {"15-19", "1"}, {"20-24", "2"}, {"70 лет и старше", "1"},
                    {kBad, "3"}}));

    // A plain return keeps the checks above as a passed test, where a skip would hide them; just
    // the cell types and widths below need openpyxl.
    if (!test::have_openpyxl()) return;
    const auto book = test::openpyxl_dump(file);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.cell("Итоговая таблица", 2, 4)->type, "n");
    // Widths count characters, not UTF-8 bytes: "Некорректное значение - 1 сентября 2010" has 39,
    // plus 2 makes 41.
    EXPECT_DOUBLE_EQ(book.width("Итоговая таблица", 2), 41);  // the longest text + 2, no cap
    EXPECT_DOUBLE_EQ(book.width("Итоговая таблица", 3), 7);   // "Отдел" + 2
    EXPECT_DOUBLE_EQ(book.width("Итоговая таблица", 8), 23);  // years are numbers; "Ошибочное значение!!!" is text
    EXPECT_LT(book.width("Свод по годам", 1), 0);              // the summaries keep the default widths
}

// Each failure must give one error message and leave the result folder empty. A blank date is
// treated as a missing entry and is not logged, while an unreadable date or an unknown column is.
TEST(ProccessingDate, FailuresWriteNothing) {
    TempDir logdir;
    error_log::init(logdir / "error.log");
    struct Case {
        std::string date, column;
        std::string message;
        bool logged;
    };
    // Column names must match exactly: a trailing blank or a small first letter is enough for the
    // missing-column message.
    const Case cases[] = {
        {"", "Дата рождения",
         "Введите дату на которую нужно подсчитать текущий возраст.\nПример корректной даты 01.09.2022", false},
        {"  ", "Дата рождения",
         "Введите дату на которую нужно подсчитать текущий возраст.\nПример корректной даты 01.09.2022", false},
        {"завтра", "Дата рождения",
         "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты 01.09.2022",
         true},
        {"31.02.2024", "Дата рождения",
         "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты 01.09.2022",
         true},
        {"01.09.2024", "Дата рождения ", "В таблице нет такой колонки!\nПроверьте написание названия колонки", true},
        // The column is looked for before the date is read.
        {"", "дата рождения", "В таблице нет такой колонки!\nПроверьте написание названия колонки", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date + " / " + c.column);
        BirthRun r(staff());
        // The log is opened once and grows from case to case, so its size before the run is needed
        // to see whether this case wrote to it.
        const std::string log_before = test::read_bytes(logdir / "error.log");
        r.run(c.date, c.column);
        ASSERT_EQ(r.sink.messages.size(), 1u);
        EXPECT_EQ(r.sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(r.sink.messages[0].text, c.message);
        EXPECT_TRUE(r.outputs().empty());
        EXPECT_EQ(test::read_bytes(logdir / "error.log").size() > log_before.size(), c.logged);
    }
    {
        BirthRun r(staff());
        // Plain text is not a zip archive, so opening the workbook fails before the column or the
        // date can matter.
        test::write_bytes(r.input, "не книга");
        r.run("01.09.2024", "Дата рождения");
        EXPECT_EQ(r.sink.messages.at(0).text, "Не удалось обработать файл. Возможно файл поврежден");
        EXPECT_TRUE(r.outputs().empty());
    }
    {
        BirthRun r(staff());
        // Called directly, because run would pass the existing result folder and this case needs
        // one that is missing.
        proccessing_date("01.09.2024", "Дата рождения", path_text(r.input), path_text(r.dir / "нет"), r.sink);
        EXPECT_EQ(r.sink.messages.at(0).text,
                  "Перенесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может быть\n"
                  " в слишком длинном пути к обрабатываемым файлам или конечной папке.");
    }
    // The log is closed while its temporary folder still exists; logdir is removed when the test
    // ends.
    error_log::shutdown();
}

TEST(ProccessingDate, OpensInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    BirthRun r(staff());
    r.run("01.09.2034", "Дата рождения");
    ASSERT_EQ(r.outputs().size(), 1u);
    TempDir conv;
    // The conversion writes to a folder of its own, apart from the result. Finding the row in the
    // CSV shows that a second program reads the same values, with the date as text and the age as
    // a number without a fraction.
    const std::string csv = test::soffice_convert(r.out / u8path(r.outputs()[0]), "csv", conv.path());
    EXPECT_NE(csv.find("Иванов,01.09.2010,А,24,совершеннолетний,9,Сентябрь,2010"), std::string::npos) << csv;
}

}  // namespace
