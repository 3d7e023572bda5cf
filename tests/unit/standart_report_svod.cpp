/*
 * Runs the summary writers of the standard report on a four-pupil register and compares the
 * workbooks they leave with counts worked out by hand. Most tests write into a temporary folder,
 * then read the files back by exact name, which works because the time stamp is passed in. The
 * counting, list and status steps are tested one by one. The svodka tests then join their kinds of
 * data, with list items collected first and handed over together with the event tables. The column
 * summary at the end stands apart and uses small tables of its own.
 */
#include "reports/standart_report_svod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::standart_report;
using veltara::test::TempDir;
using veltara::test::texts;

namespace {

using V = std::vector<std::string>;
// Passed to the writers as the time of the run, so the expected file names can be spelled out in
// full.
const std::string kTime = "10_20_30";
// The label of a wrongly filled class. Its number, 999, puts it after the real classes in the
// slices by class and by number.
const char* kBadClass = "999 Я неправильно заполнил букву класса";

// One register row. Age and year are Cells because they hold a number or the error text kBad; the
// rest is text, already with "Нет статуса" where a status is empty.
struct Pupil {
    const char* label;
    const char* number;
    const char* sex;
    const char* form;
    const char* state;
    const char* uchet;
    const char* activities;
    Cell age;
    Cell year;
};

// A small register as the run holds it: empty status cells already hold the
// marker, list cells hold their text, ages and years are numbers.
Table register_of(const std::vector<Pupil>& pupils) {
    // Rows are added by position, so the 11 headers and the cells of add_row below must keep the
    // same order.
    Table t({"Файл", "Класс_буква", "ФИО", "Статус_Номер_класса", "Статус_Пол", "Статус_Формат_обучения",
             "Статус_Состояние", "Статус_Учёт", "Список_Внеурочная_деятельность", "Текущий_возраст", "Год_рождения"});
    int i = 0;
    for (const auto& p : pupils) {
        ++i;
        t.add_row({Cell("класс"), Cell(p.label), Cell("Ученик " + std::to_string(i)), Cell(p.number), Cell(p.sex),
                   Cell(p.form), Cell(p.state), Cell(p.uchet), Cell(p.activities), p.age, p.year});
    }
    return t;
}

// Text in a column that otherwise holds numbers. The slices by age must keep it as a row of its
// own, after the numbers.
const Cell kBad("Ошибочное значение!!!");

// The expected counts rest on these rows. Pupils 1 and 4 share class "5 А", so that class gives
// sums of two; "Бас" is also the beginning of "Баскетбол"; "ПДН/ВШК" is a combined status; the
// third pupil carries the wrong class, age and year.
Table school() {
    return register_of({
        {"5 А", "5", "М", "обучается в школе", "Нет статуса", "ПДН/ВШК", "Футбол, Шахматы", Cell(11), Cell(2013)},
        {"11 Б", "11", "Ж", "обучается в школе", "отсев", "ВШК", "Баскетбол", Cell(17), Cell(2007)},
        {kBadClass, "999", "Нет статуса", "семейная форма", "оставлен на повторное обучение", "Нет статуса", "Бас", kBad,
         kBad},
        {"5 А", "5", "Ж", "домашнее обучение", "Нет статуса", "Нет статуса", "Футбол", Cell(11), Cell(2013)},
    });
}

Table read(const fs::path& file, const std::string& sheet) { return xlsx::Reader(file).read_table(sheet); }
V sheets_of(const fs::path& file) { return xlsx::Reader(file).sheet_names(); }

// Rows of a "Показатель" / "Значение" table from a block header up to the next
// header (a row with an empty "Значение").
std::vector<std::pair<std::string, std::string>> block(const Table& t, const std::string& header) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto& ind = t.col("Показатель");
    const auto& val = t.col("Значение");
    std::size_t r = 0;
    while (r < t.rows() && !(ind[r].to_text() == header && val[r].missing())) ++r;
    // The check is not fatal. With no such header r is already past the last row, the loop below
    // does not run, and the caller gets an empty list that fails its own comparison too.
    EXPECT_LT(r, t.rows()) << "no block " << header;
    for (++r; r < t.rows() && !val[r].missing(); ++r) out.emplace_back(ind[r].to_text(), val[r].to_text());
    return out;
}
using Rows = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(SvodCounting, FolderOnlyWithCountingColumnsAndStatsPerSlice) {
    TempDir dir;
    Table plain = school();
    // Without a "Подсчет_" column the step returns no names and does not even create its folder.
    EXPECT_TRUE(write_counting_summaries(plain, dir.path(), kTime).empty());
    EXPECT_FALSE(fs::exists(dir.path() / u8path(kCountingFolder)));

    Table df = school();
    // Number as text, a word, a number and a fraction as text, so that the conversion is tested on
    // mixed input.
    df.set_column("Подсчет_Баллы", {Cell("4"), Cell("слово"), Cell(3), Cell("5.5")});
    EXPECT_EQ(write_counting_summaries(df, dir.path(), kTime), V{"Подсчет_Баллы"});
    // The table is changed in place. The word has become a number too, and class "11 Б", which has
    // only this value, sums to 0 below.
    EXPECT_TRUE(df.col("Подсчет_Баллы")[1].is_number()) << "the register's values become numbers";

    const fs::path folder = dir.path() / u8path(kCountingFolder);
    EXPECT_EQ(test::file_names(folder), (V{"Свод по возрастам от 10_20_30.xlsx", "Свод по годам рождения от 10_20_30.xlsx",
                                   "Свод по классам от 10_20_30.xlsx", "Свод по номерам классов от 10_20_30.xlsx",
                                   "Свод по полам от 10_20_30.xlsx"}));
    Table t = read(folder / u8path("Свод по классам от 10_20_30.xlsx"), "Подсчет_Баллы");
    EXPECT_EQ(t.names(), (V{"Класс_буква", "Среднее", "Сумма", "Медиана", "Минимум", "Максимум", "Количество"}));
    EXPECT_EQ(texts(t.col(0)), (V{"5 А", "11 Б", kBadClass}));
    // Class "5 А" holds 4 and 5.5: the sum is 9.5, and the mean and the median of two values are
    // both 4.75. The numbers are read back as text, so text cells are compared.
    EXPECT_EQ(t.row(0), (std::vector<Cell>{Cell("5 А"), Cell("4.75"), Cell("9.5"), Cell("4.75"), Cell("4"),
                                           Cell("5.5"), Cell("2")}));
    EXPECT_EQ(texts(t.col("Сумма")), (V{"9.5", "0", "3"}));

    Table ages = read(folder / u8path("Свод по возрастам от 10_20_30.xlsx"), "Подсчет_Баллы");
    EXPECT_EQ(texts(ages.col(0)), (V{"11", "17", "Ошибочное значение!!!"}));
}

// The list step of the run: list columns as text, the summaries, the list sheets written.
ListOutputs lists_written(Table df, const fs::path& dir) {
    // Comes first, so that the summaries and the sheet views both work on the converted list
    // columns. The table is passed by value and the caller's register stays unchanged.
    convert_list_columns(df);
    ListOutputs out = write_list_summaries(df, dir, kTime);
    // The register is moved into a shared table for the views, so it must not be used after this
    // line.
    write_list_sheets(list_sheet_views(out.list_sheets, std::make_shared<const Table>(std::move(df))), dir, kTime);
    return out;
}

TEST(SvodList, ItemsSplitTrimmedAndCountedEachTime) {
    struct Case {
        Cell cell;
        V items;
    };
    // The second case loses the spaces and the empty pieces around the commas, but keeps "Футбол"
    // twice. An empty text and a missing cell both give no items.
    const Case cases[] = {
        {Cell("Футбол, Шахматы"), {"Футбол", "Шахматы"}},
        {Cell(" Футбол ,,Футбол, "), {"Футбол", "Футбол"}},
        {Cell("\xC2\xA0Хор\xC2\xA0"), {"Хор"}},  // no-break spaces copied from a document
        {Cell(""), {}},
        {Cell(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(list_items(c.cell), c.items) << c.cell.to_text();
}

TEST(SvodList, ItemsSheetsAndSlices) {
    TempDir dir;
    Table df = school();
    ListOutputs out = lists_written(df, dir.path());

    const auto& li = out.items.at("Список_Внеурочная_деятельность");
    EXPECT_EQ(li.items, (V{"Бас", "Баскетбол", "Футбол", "Шахматы"}));
    // Counts follow the sorted items. "Бас" is 1 here because whole items are counted, whereas the
    // choice of rows for its data sheet looks for a part of the text.
    EXPECT_EQ(texts(li.counts.col("Значение")), (V{"1", "1", "2", "1"}));

    const fs::path folder = dir.path() / u8path(kListFolder);
    const fs::path data = folder / u8path("Данные по сводам Списков 10_20_30.xlsx");
    EXPECT_EQ(sheets_of(data), (V{"Внеур_Бас", "Внеур_Баскетбол", "Внеур_Футбол", "Внеур_Шахматы"}));
    // "Бас" is part of "Баскетбол": its sheet holds both pupils.
    EXPECT_EQ(texts(read(data, "Внеур_Бас").col("ФИО")), (V{"Ученик 2", "Ученик 3"}));
    EXPECT_EQ(texts(read(data, "Внеур_Футбол").col("ФИО")), (V{"Ученик 1", "Ученик 4"}));
    ASSERT_EQ(out.list_sheets.size(), 4u);
    EXPECT_EQ(out.list_sheets[0].first, "Внеур_Бас");

    // The sheet name is the column name cut at 20 characters.
    Table by_number = read(folder / u8path("Свод по номерам классов 10_20_30.xlsx"), "Список_Внеурочная_де");
    EXPECT_EQ(by_number.names(), (V{"Статус_Номер_класса", "Бас", "Баскетбол", "Футбол", "Шахматы"}));
    EXPECT_EQ(texts(by_number.col(0)), (V{"5", "11", "999", "Итого"}));
    // An item nobody has in a class shows as "0" in these tables, not as an empty cell.
    EXPECT_EQ(texts(by_number.col("Футбол")), (V{"2", "0", "0", "2"}));
    EXPECT_EQ(texts(by_number.col("Бас")), (V{"0", "0", "1", "1"}));

    // Ages are written as text; the tables stay available by slice.
    const Table& by_age = out.summaries.at("Текущий_возраст").at(0).second;
    EXPECT_EQ(by_age.at(0, 0), Cell("11"));
    EXPECT_EQ(texts(by_age.col(0)), (V{"11", "17", "Ошибочное значение!!!", "Итого"}));
    EXPECT_EQ(out.summaries.size(), 5u);
    // One workbook for each of the five slices and one with the data sheets.
    EXPECT_EQ(test::file_names(folder).size(), 6u);
}

TEST(SvodList, ListSheetsSplitIntoNumberedWorkbooksFrom252) {
    struct Case {
        std::size_t sheets;
        std::vector<std::pair<std::string, std::size_t>> files;  // name, sheets in it
    };
    // Up to 251 sheets go into one workbook named by the time. From 252 the names carry a number,
    // and each workbook takes at most 252, so 253 gives 252 and 1. With no items there is no data
    // workbook.
    const Case cases[] = {
        {0, {}},
        {251, {{"Данные по сводам Списков 10_20_30.xlsx", 251}}},
        {252, {{"Данные по сводам Списков 1.xlsx", 252}}},
        {253, {{"Данные по сводам Списков 1.xlsx", 252}, {"Данные по сводам Списков 2.xlsx", 1}}},
    };
    for (const auto& c : cases) {
        // A new folder for each case; otherwise the files of the case before would be counted
        // again.
        TempDir dir;
        Table df({"Класс_буква", "ФИО", "Список_Кружки"});
        // Each row brings one new item and so one sheet. Zero sheets still needs a row, here with
        // an empty list. Starting at 1000 keeps the numbers at four digits, so sorting them as
        // text gives the numeric order.
        for (std::size_t i = 0; i < std::max<std::size_t>(c.sheets, 1); ++i)
            df.add_row({Cell("5 А"), Cell("Ученик"), Cell(c.sheets ? "кружок " + std::to_string(1000 + i) : "")});
        lists_written(df, dir.path());

        const fs::path folder = dir.path() / u8path(kListFolder);
        V data_files;
        // Takes only names that begin with "Данные"; the slice workbooks lie in the same folder.
        for (const auto& f : test::file_names(folder))
            if (f.rfind("Данные", 0) == 0) data_files.push_back(f);
        ASSERT_EQ(data_files.size(), c.files.size()) << c.sheets;
        for (const auto& [name, n] : c.files) {
            V names = sheets_of(folder / u8path(name));
            EXPECT_EQ(names.size(), n) << name;
        }
        if (c.sheets == 253) {
            // The 253rd item has i = 252 and so the number 1252. Its sheet name is five letters of
            // the list name, then the item with an underscore for the space.
            EXPECT_EQ(sheets_of(folder / u8path("Данные по сводам Списков 2.xlsx")), V{"Кружк_кружок_1252"});
        }
    }
}

TEST(SvodStatus, CrossTablesBySlice) {
    TempDir dir;
    Table df = school();
    // Adds a status column that holds nothing but the marker, for the last check of this test.
    df.set_column_fill("Статус_ОВЗ", Cell("Нет статуса"));
    write_status_summaries(df, dir.path(), kTime);
    const fs::path folder = dir.path() / u8path(kStatusFolder);
    ASSERT_EQ(test::file_names(folder).size(), 5u);

    // The slice column's own sheet is absent.
    const V all = {"Номер_класса", "Пол", "Формат_обучения", "Состояние", "Учёт", "ОВЗ"};
    struct Case {
        const char* file;
        const char* absent;
    };
    // The slice by class loses no sheet, because "Класс_буква" is not a status column; nullptr
    // stands for that.
    const Case cases[] = {
        {"Свод по полам 10_20_30.xlsx", "Пол"},
        {"Свод по номерам классов 10_20_30.xlsx", "Номер_класса"},
        {"Свод по классам 10_20_30.xlsx", nullptr},
    };
    for (const auto& c : cases) {
        V expected;
        for (const auto& s : all)
            if (!c.absent || s != c.absent) expected.push_back(s);
        EXPECT_EQ(sheets_of(folder / u8path(c.file)), expected) << c.file;
    }

    const fs::path by_number = folder / u8path("Свод по номерам классов 10_20_30.xlsx");
    Table sex = read(by_number, "Пол");
    EXPECT_EQ(sex.names(), (V{"Статус_Номер_класса", "Ж", "М", "Нет статуса", "Итого"}));
    EXPECT_EQ(texts(sex.col(0)), (V{"5", "11", "999", "Итого"}));  // "999" after "11"
    // Girls are pupil 4 in class 5 and pupil 2 in class 11, which gives 1, 1, 0 and the total 2.
    EXPECT_EQ(texts(sex.col("Ж")), (V{"1", "1", "0", "2"}));
    EXPECT_EQ(texts(sex.col("Итого")), (V{"2", "1", "1", "4"}));

    // A status column with every cell empty: only "Нет статуса" and "Итого".
    Table ovz = read(by_number, "ОВЗ");
    EXPECT_EQ(ovz.names(), (V{"Статус_Номер_класса", "Нет статуса", "Итого"}));
    EXPECT_EQ(texts(ovz.col("Нет статуса")), (V{"2", "1", "1", "4"}));
}

TEST(SvodStatus, EventSummariesSumParticipants) {
    TempDir dir;
    Table ev({"Наименование_мероприятия", "Класс_буква", "Статус_Номер_класса", "Текущий_возраст", "Год_рождения",
              "Статус_Пол", "Статус_Уровень", "Количество_участников"});
    ev.add_row({Cell("Олимпиада"), Cell("5 А"), Cell("5"), Cell(11), Cell(2013), Cell("М"), Cell("школьный"), Cell(1)});
    // A group row stands for 25 participants.
    ev.add_row({Cell("Олимпиада"), Cell("5 А"), Cell("5"), kBad, kBad, Cell("М"), Cell("школьный"), Cell(25)});
    ev.add_row({Cell("Забег"), Cell("11 Б"), Cell("11"), Cell(17), Cell(2007), Cell("Ж"), Cell("городской"), Cell(0)});
    write_event_status_summaries(ev, {"Статус_Уровень"}, dir.path(), kTime);
    // The five usual slices and one by event, written straight into the given folder.
    ASSERT_EQ(test::file_names(dir.path()).size(), 6u);

    Table by_event = read(dir.path() / u8path("Свод по мероприятиям 10_20_30.xlsx"), "Уровень");
    EXPECT_EQ(by_event.names(), (V{"Наименование_мероприятия", "городской", "школьный", "Итого"}));
    EXPECT_EQ(texts(by_event.col(0)), (V{"Забег", "Олимпиада", "Итого"}));
    // The single pupil and the group add up to 1 + 25 = 26. "Забег" has 0 participants and another
    // level, but keeps its row.
    EXPECT_EQ(texts(by_event.col("школьный")), (V{"0", "26", "26"}));
    Table by_age = read(dir.path() / u8path("Свод по возрастам 10_20_30.xlsx"), "Уровень");
    EXPECT_EQ(texts(by_age.col(0)), (V{"11", "17", "Ошибочное значение!!!", "Итого"}));
    // The group has no age, so its 25 fall into the error row. Age 17 stays with 0, as its only
    // row has no participants.
    EXPECT_EQ(texts(by_age.col("Итого")), (V{"1", "0", "25", "26"}));
}

TEST(Svodka, FormAndStateLinesFollowTheCountingVariant) {
    const Table df = school();
    const std::string forms5 =
        "Обучается в школе - 2, Домашнее обучение - 1, Семейная форма - 1, Самообразование - 0, "
        "Дистанционное образование - 0, Всего 4";
    // "Всего" counts the whole register, not the sum of the forms shown: 2 + 1 + 0 is 3, but the
    // pupil in family education still counts, giving 4.
    const std::string forms3 = "Обучается в школе - 2, Домашнее обучение - 1, Дистанционное образование - 0, Всего 4";
    // "Обучается" counts the two pupils whose state is the marker. The expelled pupil is not named
    // in this variant but remains in the total.
    const std::string states3 = "Обучается - 2, Адаптированная программа - 0, Повторное обучение - 1, Всего 4";
    const std::string states4 =
        "Обучается - 2, Адаптированная программа - 0, Повторное обучение - 1, Отсев - 1, Всего 4";
    struct Case {
        int checkbox;
        std::string forms, states;
    };
    // The number is cast straight to the enum, so its values must stay in this order: 0 leaves out
    // the family form and the expelled, 1 only the expelled, 2 neither.
    const Case cases[] = {{0, forms3, states3}, {1, forms5, states3}, {2, forms5, states4}};
    for (const auto& c : cases) {
        DfMap sheets = build_svodka(df, 3, static_cast<CountingVariant>(c.checkbox), {}, {});
        const Table& main = sheets.at(0).second;
        // The number given as the second argument is shown as it is; the register itself has four
        // rows.
        EXPECT_EQ(main.at(0, 1), Cell(3));
        EXPECT_EQ(main.at(1, 1), Cell(c.forms)) << c.checkbox;
        EXPECT_EQ(main.at(2, 1), Cell(c.states)) << c.checkbox;
    }
    // Per class the home form is matched as a part of the value.
    Table per_class = create_value_str_format(df, "Класс_буква", "Статус_Формат_обучения", CountingVariant::NoFamilyNoExpelled);
    EXPECT_EQ(texts(per_class.col("Показатель")), (V{"5 А", "11 Б", kBadClass}));
    EXPECT_EQ(per_class.at(0, 1),
              Cell("Обучается в школе - 1, Домашнее обучение - 1, Дистанционное образование - 0, Всего 2"));
}

TEST(Svodka, WorkbookBlocksEventSheetsAndHighlight) {
    TempDir dir;
    Table df = school();
    df.set_column("Подсчет_Баллы", {Cell(4), Cell(1), Cell(2), Cell(2)});
    Table raw_lists = school();
    // Collects the items without writing files, which is the form the svodka needs them in.
    ListItems items = collect_list_items(raw_lists, {"Список_Внеурочная_деятельность"});

    // Without event rows only "Основные данные".
    const fs::path plain = write_svodka(df, 3, CountingVariant::NoExpelled, items, {}, dir.path(), kTime);
    EXPECT_EQ(path_text(plain.filename()), "Сводка от 10_20_30.xlsx");
    EXPECT_EQ(sheets_of(plain), V{"Основные данные"});

    Table main = read(plain, "Основные данные");
    EXPECT_EQ(block(main, "Статус_Номер_класса"), (Rows{{"5", "2"}, {"11", "1"}, {"999", "1"}}));
    EXPECT_EQ(block(main, "Статус_Текущий_возраст"), (Rows{{"11", "2"}, {"17", "1"}, {"Ошибочное значение!!!", "1"}}));
    EXPECT_EQ(block(main, "Статус_Учет по комбинированным статусам"),
              (Rows{{"ВШК", "1"}, {"Нет статуса", "2"}, {"ПДН/ВШК", "1"}}));
    // The combined "ПДН/ВШК" is split and counts for both parts, so "ВШК" is 1 + 1 = 2 and the
    // block adds up to 5 for four pupils.
    EXPECT_EQ(block(main, "Статус_Учет по отдельным статусам"), (Rows{{"ВШК", "2"}, {"Нет статуса", "2"}, {"ПДН", "1"}}));
    // From 4, 1, 2 and 2: the sum is 9, the mean 9 / 4 = 2.25, and the median lies between the two
    // middle values, both 2.
    EXPECT_EQ(block(main, "Подсчет_Баллы"), (Rows{{"Среднее", "2.25"},
                                                  {"Сумма", "9"},
                                                  {"Медиана", "2"},
                                                  {"Минимум", "1"},
                                                  {"Максимум", "4"},
                                                  {"Количество", "4"}}));
    EXPECT_EQ(block(main, "Список_Внеурочная_деятельность"),
              (Rows{{"Бас", "1"}, {"Баскетбол", "1"}, {"Футбол", "2"}, {"Шахматы", "1"}}));
    // The heading has two spaces after "по", and block() compares the whole text, so both are
    // needed. The three rows are the numbers 5, 11 and 999.
    EXPECT_EQ(block(main, "Статус_формат обучения по  номерам классов").size(), 3u);
    EXPECT_EQ(block(main, "Статус_состояние по классам").at(1).first, "11 Б");

    // Event sheets appear only for tables with rows; group rows count with their participants.
    SvodkaEvents events;
    events.educ = Table({"Статус_Номер_класса", "Наименование_мероприятия", "Количество_участников", "Статус_Уровень"});
    events.educ.add_row({Cell("999"), Cell("Олимпиада"), Cell(25), Cell("школьный")});
    events.educ.add_row({Cell("11"), Cell("Олимпиада"), Cell(1), Cell("городской")});
    // A full copy, enough to make the sports sheet appear; only event tables with rows get one.
    events.sport = events.educ;
    DfMap sheets = build_svodka(df, 3, CountingVariant::NoExpelled, items, events);
    V names;
    for (const auto& s : sheets) names.push_back(s.first);
    EXPECT_EQ(names, (V{"Основные данные", "Образовательные мероприятия", "Спортивные мероприятия"}));
    const Table& educ = sheets[1].second;
    // Participants are summed, not rows, and 11 comes before 999 although it was added later.
    EXPECT_EQ(block(educ, "Статус_Номер_класса"), (Rows{{"11", "1"}, {"999", "25"}}));
    EXPECT_EQ(block(educ, "Статус_Наименование_мероприятия"), (Rows{{"Олимпиада", "26"}}));

    // Block rows are orange with a black font over both columns; other rows are not.
    xlsx::Workbook wb = svodka_workbook(sheets);
    const xlsx::Sheet* s = wb.sheet("Основные данные");
    ASSERT_NE(s, nullptr);
    std::size_t orange_rows = 0;
    for (std::size_t r = 0; r < s->row_count(); ++r) {
        // A cell that was never written comes back as a null pointer and is treated as empty text,
        // so no colour is expected on its row.
        const Cell* a = s->get(r, 0);
        const std::string t = a ? a->to_text() : "";
        const bool marked = t.find("Статус_") != std::string::npos || t.find("Подсчет_") != std::string::npos ||
                            t.find("Список_") != std::string::npos;
        for (std::size_t c = 0; c < 2; ++c) {
            // The text in the first column decides for both columns, so the value cell beside a
            // heading must be coloured too.
            const auto id = s->style_at(r, c);
            // A negative id means the cell has no style, so it is tested before the style is
            // looked up.
            const bool orange = id >= 0 && wb.style(id).fill_color == 0xFFA500u && wb.style(id).font_color == 0u;
            EXPECT_EQ(orange, marked) << t << " column " << c;
        }
        orange_rows += marked;
    }
    // Without this the loop would also pass on a sheet with no headings at all.
    EXPECT_GE(orange_rows, 10u);
}

TEST(ColumnSummary, SheetNamesValuesAndCounts) {
    struct Case {
        V names;
        V sheets;
    };
    // The two names have 39 characters and differ only in the last, so cut to Excel's limit of 31
    // they would be the same.
    const std::string long_a = std::string("Статус_Очень_длинное_название_колонки_") + "А";
    const std::string long_b = std::string("Статус_Очень_длинное_название_колонки_") + "Б";
    // Slashes, asterisks and brackets are simply dropped. A colon, a tab, a clash after cutting,
    // or names that differ only in case make the whole workbook use numbered sheets, even for a
    // column such as "ФИО" whose own name would do.
    const Case cases[] = {
        {{"ФИО", "Дата/рождения*[1]"}, {"ФИО", "Датарождения1"}},
        {{"ФИО", "Unnamed: 1"}, {"Колонка №1", "Колонка №2"}},
        {{long_a, long_b}, {"Колонка №1", "Колонка №2"}},
        {{"фио", "ФИО"}, {"Колонка №1", "Колонка №2"}},
        {{"Итог: да?", "ФИО"}, {"Колонка №1", "Колонка №2"}},
        {{"Итог\tда", "ФИО"}, {"Колонка №1", "Колонка №2"}},
    };
    for (const auto& c : cases) {
        Table t(c.names);
        t.add_row({Cell("а"), Cell("б")});
        EXPECT_EQ(column_summary_workbook(t).sheet_names(), c.sheets) << c.names[1];
    }

    TempDir dir;
    Table df({"Статус_Пол", "Дата_рождения", "Текущий_возраст"});
    df.add_row({Cell("Ж"), Cell("01.01.2013"), Cell(11)});
    df.add_row({Cell("М"), Cell(), Cell(11)});
    df.add_row({Cell("Ж"), Cell(), kBad});
    df.add_row({Cell("Ж"), Cell("01.01.2013"), Cell(12)});
    const fs::path file = write_column_summary(df, dir.path(), kTime);
    EXPECT_EQ(path_text(file.filename()), "Свод по каждой колонке таблицы от 10_20_30.xlsx");
    EXPECT_EQ(sheets_of(file), (V{"Статус_Пол", "Дата_рождения", "Текущий_возраст"}));

    xlsx::Reader reader(file);
    std::vector<V> rows;
    // Read row by row, so that the header row, with its empty first cell, can be compared as well.
    reader.for_each_row("Дата_рождения", xlsx::CellMode::Text, [&](xlsx::RowView row) {
        V r;
        for (const auto& c : row.cells) r.push_back(c.to_text());
        rows.push_back(r);
        return true;
    });
    // Missing dates are counted too, under "NaT".
    EXPECT_EQ(rows, (std::vector<V>{{"", "Количество"}, {"01.01.2013", "2"}, {"NaT", "2"}}));
    Table ages = reader.read_table("Текущий_возраст");
    // The most frequent value comes first. Equal counts keep the order of the register, so the
    // error text stands before 12.
    EXPECT_EQ(texts(ages.col(0)), (V{"11", "Ошибочное значение!!!", "12"}));
    EXPECT_EQ(texts(ages.col("Количество")), (V{"2", "1", "1"}));
    Table sex = reader.read_table("Статус_Пол");
    EXPECT_EQ(texts(sex.col(0)), (V{"Ж", "М"}));
    EXPECT_EQ(texts(sex.col(1)), (V{"3", "1"}));

    // Checked on a workbook built in memory, not on the file read back.
    EXPECT_EQ(column_summary_workbook(df).sheet_at(0).column_width(0), 50.0);
}
