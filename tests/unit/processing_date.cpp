/*
 * Tests the step that adds six age columns to a table of pupils and the workbook that counts them.
 * proccessing_date takes a reference date and a table and returns the widened table, or no value
 * and one message in the sink; its flag decides whether a summary file is written to the folder.
 * age_summary_workbook works on that returned table, so it has to come second. The helpers build
 * small input tables and flatten results to strings, which lets a whole row or sheet be compared
 * at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "reports/processing_date.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::processing_date;
using veltara::test::TempDir;

namespace {

// The text of the cell follows directly after the final blank, so for an empty string the expected
// result is this prefix alone.
const std::string kCheckError = "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ, например 21.10.2024. В ячейке указано - ";
const char* kBad = "Ошибочное значение!!!";
// The order is that of the new columns in the result. row_texts and the test of the column names
// both rely on it.
const std::vector<std::string> kComputed{"Текущий_возраст", "Совершеннолетие", "Порядковый_номер_месяца_рождения",
                                         "Название_месяца_рождения", "Год_рождения", "Росстат"};

// A name missing from the shorter list is replaced by "Ученик" and the row number, but an empty
// cell given in the list is kept. That is how a test gets a pupil without a name.
Table pupils(const std::vector<Cell>& births, const std::vector<Cell>& names = {}) {
    Table t({"ФИО", "Класс", "Дата_рождения"});
    for (std::size_t i = 0; i < births.size(); ++i)
        t.add_row({i < names.size() ? names[i] : Cell("Ученик " + std::to_string(i)), Cell("5А"), births[i]});
    return t;
}

// A row as texts: the birth-date column, then the six computed columns.
std::vector<std::string> row_texts(const Table& t, std::size_t r) {
    // Columns are found by name, so the helper does not depend on how many stand before the birth
    // date.
    std::vector<std::string> out{t.at(r, t.index("Дата_рождения")).to_text()};
    for (const auto& c : kComputed) out.push_back(t.at(r, t.index(c)).to_text());
    return out;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(file_name_text(e.path()));
    return out;
}

// A file that cannot be opened gives an empty string, so a check for log text then simply finds
// nothing.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Rows from row 3 of a summary sheet as "value=count".
std::vector<std::string> summary_rows(const xlsx::Workbook& wb, const std::string& sheet) {
    std::vector<std::string> out;
    const xlsx::Sheet* ws = wb.sheet(sheet);
    // A missing sheet comes back as a row of text, so the comparison fails with its name and no
    // null pointer is followed.
    if (!ws) return {"no sheet " + sheet};
    // Rows count from 0 here, so 2 is the third row, below the two header rows.
    for (std::size_t r = 2; r < ws->row_count(); ++r) {
        const Cell* v = ws->get(r, 0);
        const Cell* n = ws->get(r, 1);
        // An absent cell shows as "?", which keeps it apart from an empty text or a count of 0.
        out.push_back((v ? v->to_text() : "?") + "=" + (n ? n->to_text() : "?"));
    }
    return out;
}

}  // namespace

TEST(AgeColumns, ValuesOfOneBirthDate) {
    struct Case { Cell reference; Cell birth; std::vector<std::string> expected; };
    const Cell sep1(DateTime{2024, 9, 1});
    // The year difference loses one while the birthday is still ahead: on 31.08.2024 someone born
    // 01.09.2010 is 14 - 1 = 13. The check of the form and the reading of the date are separate.
    // "31.02.2020" has the right form but is no date, so its text stays while the six values
    // become the marker; "2010-05-17" has the wrong form but is a date, so it gets the error text
    // and real values. For 31.12.9999 the age is 2024 - 9999 - 1 = -7976.
    const Case cases[] = {
        {sep1, Cell("01.09.2010"), {"01.09.2010", "14", "несовершеннолетний", "9", "Сентябрь", "2010", "10-14"}},
        {Cell(DateTime{2024, 8, 31}), Cell("01.09.2010"),
         {"01.09.2010", "13", "несовершеннолетний", "9", "Сентябрь", "2010", "10-14"}},
        {Cell("01.09.2024"), Cell("01.09.2010"),  // a text reference date is read day first
         {"01.09.2010", "14", "несовершеннолетний", "9", "Сентябрь", "2010", "10-14"}},
        {sep1, Cell("01.09.2024"), {"01.09.2024", "0", "несовершеннолетний", "9", "Сентябрь", "2024", "0-4"}},
        {sep1, Cell("02.09.2024"), {"02.09.2024", "-1", "отрицательный возраст", "9", "Сентябрь", "2024", kBad}},
        {sep1, Cell("01.09.2006"), {"01.09.2006", "18", "совершеннолетний", "9", "Сентябрь", "2006", "15-19"}},
        {sep1, Cell("02.09.2006"), {"02.09.2006", "17", "несовершеннолетний", "9", "Сентябрь", "2006", "15-19"}},
        {sep1, Cell("15.01.1954"), {"15.01.1954", "70", "совершеннолетний", "1", "Январь", "1954", "70 лет и старше"}},
        {sep1, Cell("01.09.1824"), {"01.09.1824", "200", "совершеннолетний", "9", "Сентябрь", "1824", "70 лет и старше"}},
        {sep1, Cell("01.09.1823"), {"01.09.1823", "201", "совершеннолетний", "9", "Сентябрь", "1823", kBad}},
        // 29 February: the next age comes on 1 March in a year without it.
        {Cell(DateTime{2023, 2, 28}), Cell("29.02.2008"),
         {"29.02.2008", "14", "несовершеннолетний", "2", "Февраль", "2008", "10-14"}},
        {Cell(DateTime{2023, 3, 1}), Cell("29.02.2008"),
         {"29.02.2008", "15", "несовершеннолетний", "2", "Февраль", "2008", "15-19"}},
        {Cell(DateTime{2024, 2, 29}), Cell("29.02.2008"),
         {"29.02.2008", "16", "несовершеннолетний", "2", "Февраль", "2008", "15-19"}},
        // Unreadable birth dates.
        {sep1, Cell(), {kCheckError + "Пустая ячейка", kBad, kBad, kBad, kBad, kBad, kBad}},
        {sep1, Cell("31.02.2020"), {"31.02.2020", kBad, kBad, kBad, kBad, kBad, kBad}},
        {sep1, Cell("Некорректный формат даты - 1.1.2010, проверьте лишние пробелы,наличие точек"),
         {kCheckError + "Некорректный формат даты - 1.1.2010, проверьте лишние пробелы,наличие точек", kBad, kBad,
          kBad, kBad, kBad, kBad}},
        {sep1, Cell(""), {kCheckError, kBad, kBad, kBad, kBad, kBad, kBad}},
        {sep1, Cell("   "), {kCheckError + "   ", kBad, kBad, kBad, kBad, kBad, kBad}},
        {sep1, Cell(40422.0), {kCheckError + "40422", kBad, kBad, kBad, kBad, kBad, kBad}},
        // Failing the form check but still a date: the error text, and real values.
        {sep1, Cell("2010-05-17"), {kCheckError + "2010-05-17", "14", "несовершеннолетний", "5", "Май", "2010", "10-14"}},
        {sep1, Cell(" 01.09.2010"),
         {kCheckError + " 01.09.2010", "14", "несовершеннолетний", "9", "Сентябрь", "2010", "10-14"}},
        {sep1, Cell(DateTime{2010, 12, 31}),
         {kCheckError + "2010-12-31 00:00:00", "13", "несовершеннолетний", "12", "Декабрь", "2010", "10-14"}},
        // Extreme years.
        {sep1, Cell("01.01.0001"), {"01.01.0001", "2023", "совершеннолетний", "1", "Январь", "1", kBad}},
        {sep1, Cell("31.12.9999"), {"31.12.9999", "-7976", "отрицательный возраст", "12", "Декабрь", "9999", kBad}},
    };
    // The cases can share one folder because the summary is switched off and nothing is written to
    // it.
    TempDir dir;
    for (const auto& c : cases) {
        RecordingSink sink;
        auto out = proccessing_date(c.reference, "Дата_рождения", pupils({c.birth}), dir.path(), false, sink);
        ASSERT_TRUE(out) << c.birth.to_text();
        // An unreadable birth date is a matter of its row, not a failure of the run: the table is
        // returned and no message is shown.
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(row_texts(*out, 0), c.expected) << c.birth.to_text() << " on " << c.reference.to_text();
    }
}

TEST(AgeColumns, ColumnsAppendedInOrderAndTypes) {
    RecordingSink sink;
    TempDir dir;
    // One readable and one empty birth date put both kinds of value into each new column, a number
    // in row 0 and the marker in row 1.
    auto out = proccessing_date(Cell(DateTime{2024, 9, 1}), "Дата_рождения", pupils({Cell("01.09.2010"), Cell()}),
                                dir.path(), false, sink);
    ASSERT_TRUE(out);
    std::vector<std::string> names{"ФИО", "Класс", "Дата_рождения"};
    // The new columns go behind the original ones, whose names and order stay as they were.
    names.insert(names.end(), kComputed.begin(), kComputed.end());
    EXPECT_EQ(out->names(), names);
    EXPECT_EQ(out->rows(), 2u);
    // Ages, month numbers and years are numbers; the marker is text.
    for (const char* c : {"Текущий_возраст", "Порядковый_номер_месяца_рождения", "Год_рождения"}) {
        EXPECT_TRUE(out->col(c)[0].is_number()) << c;
        EXPECT_EQ(out->col(c)[1], Cell(kBad)) << c;
    }
    EXPECT_TRUE(files_in(dir.path()).empty());  // nothing written without the summary
}

TEST(AgeColumns, FailuresShowTheirMessageAndWriteNothing) {
    TempDir dir;
    // The log lies outside out_dir, so the check at the end that out_dir is empty is not disturbed
    // by it.
    const fs::path log = dir / "error.log";
    const fs::path out_dir = dir / "out";
    fs::create_directory(out_dir);
    struct Case { Cell reference; Table table; fs::path folder; std::string message; bool logged; };
    const std::string bad_date =
        "Введена некорректная дата относительно которой нужно провести обработку\nПример корректной даты 01.09.2022";
    const std::string no_column = "В таблице нет такой колонки!\nПроверьте написание названия колонки";
    // The birth-date column is present here and the name column is not; the other table has it the
    // other way round, with a blank in place of the underscore. Either gap gives the same message.
    Table no_fio({"Имя", "Дата_рождения"});
    no_fio.add_row({Cell("А"), Cell("01.09.2010")});
    const Cell sep1(DateTime{2024, 9, 1});
    std::vector<Case> cases;
    cases.push_back({Cell("31.02.2024"), pupils({Cell("01.09.2010")}), out_dir, bad_date, true});
    cases.push_back({Cell("сегодня"), pupils({Cell("01.09.2010")}), out_dir, bad_date, true});
    cases.push_back({Cell(), pupils({Cell("01.09.2010")}), out_dir, bad_date, true});
    // A number is refused as a reference date, although a text such as "01.09.2024" is accepted.
    cases.push_back({Cell(45306.0), pupils({Cell("01.09.2010")}), out_dir, bad_date, true});
    cases.push_back({sep1, no_fio, out_dir, no_column, true});
    cases.push_back({sep1, Table({"ФИО", "Дата рождения"}), out_dir, no_column, true});
    // The folder is needed just for the summary file, so this case depends on the flag being true
    // in the call below.
    cases.push_back({sep1, pupils({Cell("01.09.2010")}), dir / "нет такой папки",
                     "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n"
                     " в слишком длинном пути к обрабатываемым файлам или конечной папке.",
                     false});
    for (const auto& c : cases) {
        error_log::init(log);  // emptied for every case
        RecordingSink sink;
        auto out = proccessing_date(c.reference, "Дата_рождения", c.table, c.folder, true, sink);
        EXPECT_FALSE(out.has_value()) << c.message;
        ASSERT_EQ(sink.messages.size(), 1u) << c.message;
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].title, "Вельтара Отчетность по школьникам");
        EXPECT_EQ(sink.messages[0].text, c.message);
        // Comparing the search result with the flag checks both directions: a logged failure must
        // leave its entry, and the missing folder must leave none.
        EXPECT_EQ(read_text(log).find("AN ERROR HAS OCCURRED") != std::string::npos, c.logged) << c.message;
    }
    error_log::shutdown();
    EXPECT_TRUE(files_in(out_dir).empty());
    // The missing folder must not be created as a side effect of the failed run.
    EXPECT_FALSE(fs::exists(dir / "нет такой папки"));
}

TEST(AgeSummary, GroupsOrdersAndCountsOnlyNamedRows) {
    // On 01.09.2024 these give the ages 14, 23, 9, unreadable, -2, 14, 74 and 12. The fifth is
    // 2024 - 2025 - 1, as 2 September is still ahead.
    const std::vector<Cell> births{Cell("15.03.2010"), Cell("01.12.2000"), Cell("01.01.2015"), Cell("xx"),
                                   Cell("02.09.2025"), Cell("20.03.2010"), Cell("01.05.1950"), Cell("01.06.2012")};
    // The last row has no name: its group still shows, with a count of 0.
    std::vector<Cell> names(births.size(), Cell("Ученик"));
    names.back() = Cell();
    RecordingSink sink;
    TempDir dir;
    auto out = proccessing_date(Cell(DateTime{2024, 9, 1}), "Дата_рождения", pupils(births, names), dir.path(), false, sink);
    ASSERT_TRUE(out);
    const xlsx::Workbook wb = age_summary_workbook(*out);
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Свод сов_несов", "Свод по возрастам", "Свод по месяцам",
                                                          "Свод по годам", "Свод по категориям Росстата"}));
    // The groups come in text order, where the capital letter of the marker sorts before the small
    // ones. The unnamed pupil of 12 is left out, so there are three minors and not four.
    EXPECT_EQ(summary_rows(wb, "Свод сов_несов"),
              (std::vector<std::string>{"Ошибочное значение!!!=1", "несовершеннолетний=3",
                                        "отрицательный возраст=1", "совершеннолетний=2"}));
    // Numeric order puts -2 first and 9 before 12, with the marker at the end. The age 12 belongs
    // to the unnamed pupil alone and keeps its row with 0.
    EXPECT_EQ(summary_rows(wb, "Свод по возрастам"),
              (std::vector<std::string>{"-2=1", "9=1", "12=0", "14=2", "23=1", "74=1", "Ошибочное значение!!!=1"}));
    EXPECT_EQ(summary_rows(wb, "Свод по месяцам"),
              (std::vector<std::string>{"Январь=1", "Март=2", "Май=1", "Июнь=0", "Сентябрь=1", "Декабрь=1",
                                        "Ошибочное значение!!!=1"}));
    EXPECT_EQ(summary_rows(wb, "Свод по годам"),
              (std::vector<std::string>{"1950=1", "2000=1", "2010=2", "2012=0", "2015=1", "2025=1",
                                        "Ошибочное значение!!!=1"}));
    // The order is that of the age groups; sorted as text, "10-14" would come before "5-9". The
    // marker counts two, the unreadable date and the negative age, which has no group.
    EXPECT_EQ(summary_rows(wb, "Свод по категориям Росстата"),
              (std::vector<std::string>{"5-9=1", "10-14=2", "20-24=1", "70 лет и старше=1",
                                        "Ошибочное значение!!!=2"}));
    // Header layout: A1 empty, B1 "Количество", A2 the column, B2 empty.
    const xlsx::Sheet* ws = wb.sheet("Свод по месяцам");
    // A null pointer means that the cell was not written at all, which differs from a cell holding
    // an empty text.
    EXPECT_EQ(ws->get(0, 0), nullptr);
    EXPECT_EQ(*ws->get(0, 1), Cell("Количество"));
    EXPECT_EQ(*ws->get(1, 0), Cell("Название_месяца_рождения"));
    EXPECT_EQ(ws->get(1, 1), nullptr);
    EXPECT_TRUE(ws->get(2, 1)->is_number());
}

TEST(AgeSummary, AllDatesReadableGivesNoMarkerRow) {
    RecordingSink sink;
    TempDir dir;
    // The second date fails the check of the form but is still read, so it counts under March and
    // adds no row for the marker.
    auto out = proccessing_date(Cell(DateTime{2024, 9, 1}), "Дата_рождения",
                                pupils({Cell("01.02.2010"), Cell("2011-03-04")}), dir.path(), false, sink);
    ASSERT_TRUE(out);
    EXPECT_EQ(summary_rows(age_summary_workbook(*out), "Свод по месяцам"),
              (std::vector<std::string>{"Февраль=1", "Март=1"}));
}

TEST(AgeSummary, SavedWorkbookAndTheSameTableEitherWay) {
    TempDir dir;
    // A readable, an empty and a leap-day birth date make sure that numbers and the marker are
    // both compared between the two runs.
    const Table input = pupils({Cell("01.09.2010"), Cell(), Cell("29.02.2008")});
    RecordingSink sink;
    auto without = proccessing_date(Cell(DateTime{2024, 9, 1}), "Дата_рождения", input, dir.path(), false, sink);
    auto with = proccessing_date(Cell(DateTime{2024, 9, 1}), "Дата_рождения", input, dir.path(), true, sink);
    // Both results are needed before they are dereferenced below. Writing the file must not change
    // the returned table.
    ASSERT_TRUE(without && with);
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(without->cols(), with->cols());
    for (std::size_t c = 0; c < with->cols(); ++c) EXPECT_EQ(without->col(c), with->col(c)) << with->name(c);

    const auto files = files_in(dir.path());
    // Two runs into the same folder leave one file, so the run without the summary wrote nothing.
    ASSERT_EQ(files.size(), 1u);
    const std::string prefix = "Свод по возрастам от ";
    ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
    const std::string clock = files[0].substr(prefix.size());
    // The length is checked first, because substr throws when it starts past the end of the
    // string.
    ASSERT_EQ(clock.size(), std::string("HH_MM_SS.xlsx").size()) << files[0];
    // The digits of the time change from run to run, so just the fixed parts are compared: the
    // underscores at positions 2 and 5 and the ending from position 8.
    EXPECT_EQ(clock.substr(2, 1) + clock.substr(5, 1) + clock.substr(8), "__.xlsx");

    if (!test::have_openpyxl()) GTEST_SKIP() << "python3 openpyxl not available";
    const auto book = test::openpyxl_dump(dir / files[0]);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"Свод сов_несов", "Свод по возрастам", "Свод по месяцам",
                                                     "Свод по годам", "Свод по категориям Росстата"}));
    const std::string ages = "Свод по возрастам";
    // openpyxl counts rows and columns from 1, so row 3 here is the first group, which is row 2
    // for Sheet::get.
    EXPECT_EQ(book.value(ages, 1, 1), "");
    EXPECT_EQ(book.value(ages, 1, 2), "Количество");
    EXPECT_EQ(book.value(ages, 2, 1), "Текущий_возраст");
    EXPECT_EQ(book.value(ages, 2, 2), "");
    EXPECT_EQ(book.value(ages, 3, 1), "14");
    EXPECT_EQ(book.cell(ages, 3, 1)->type, "n");
    EXPECT_EQ(book.value(ages, 4, 1), "16");
    EXPECT_EQ(book.value(ages, 5, 1), "Ошибочное значение!!!");
    EXPECT_EQ(book.value(ages, 5, 2), "1");
    EXPECT_EQ(book.cell(ages, 5, 2)->type, "n");
    // Two header rows and the three groups 14, 16 and the marker make five rows; anything written
    // beyond them would enlarge these dimensions.
    EXPECT_EQ(book.dims.at(ages), (std::pair<int, int>{5, 2}));
}
