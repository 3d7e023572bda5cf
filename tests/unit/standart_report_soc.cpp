// The social report: categories, the sheet of every slice with its item
// columns and totals, and the data workbook.
#include "reports/standart_report_soc.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// One row of the test register. Age is a Cell, since it may be a number or the text of a failed
// age; the other fields are plain text, with "" for not filled in.
struct Pupil {
    const char* label;
    const char* number;
    Cell age;
    const char* sex;
    const char* meal;
    const char* account;
    const char* activities;
    const char* summer;
    const char* children;
    const char* ovz;
    const char* family;
    const char* mother_work;
};

// The register as the list step sees it: the empty text where nothing was filled in.
Table clean_register(const std::vector<Pupil>& pupils) {
    Table t({"Файл", "Класс_буква", "ФИО", "Статус_Номер_класса", "Текущий_возраст", "Год_рождения", "Статус_Пол",
             "Статус_Льгота_Питание", "Статус_Учёт", "Список_Внеурочная_деятельность", "Список_Летняя_занятость",
             "Статус_Количество_детей_в_семье", "Статус_ОВЗ", "Статус_Состав_семьи",
             "Статус_Сфера _деятельности_матери", "Статус_Инвалидность", "Статус_Малоимущая"});
    // Names are numbered from 1, so the pupil in row 0 is "Ученик 1". The row numbers expected
    // further down start from 0.
    int i = 0;
    for (const auto& p : pupils) {
        // The year follows from the age: 11 gives 2013. An age that is text is copied unchanged,
        // so the same error text also stands in the year column.
        const Cell year = p.age.is_number() ? Cell(2024 - p.age.number()) : p.age;
        // The cells go in by position and must keep the order of the 17 headers above. The last
        // two, disability and low income, are empty for each pupil, which is why "Дети инвалиды"
        // finds nobody.
        t.add_row({Cell("ф"), Cell(p.label), Cell("Ученик " + std::to_string(++i)), Cell(p.number), p.age, year,
                   Cell(p.sex), Cell(p.meal), Cell(p.account), Cell(p.activities), Cell(p.summer), Cell(p.children),
                   Cell(p.ovz), Cell(p.family), Cell(p.mother_work), Cell(""), Cell("")});
    }
    return t;
}

}  // namespace

TEST(SocReport, CategoriesSlicesItemsAndTotals) {
    TempDir dir;
    const std::vector<Pupil> pupils = {
        {"5 А", "5", Cell(11), "М", "да", "ПДН/ВШК", "Футбол", "Лагерь", "3", "", "Полная семья", ""},
        {"5 А", "5", Cell(11), "Ж", "", "", "", "", "2", "", "Неполная семья, воспитывает мать", ""},
        {"11 Б", "11", Cell(17), "", "", "КДН", "Футбол, Хор", "Футбол", "5", "да",
         "Опекунская, попечительская семья, детский дом", "работник данной школы"},
        {"10 А", "10", Cell("Ошибочное значение!!!"), "М", "", "", "", "", "", "", "", ""},
    };
    // Kept unmarked to the end: the list step takes it with its empty texts, and its column names
    // are compared with the data workbook at the close of the test.
    Table clean = clean_register(pupils);
    // The run's order: list summaries, the marker, one shared table.
    ListOutputs lists = write_list_summaries(clean, dir.path(), "10_00_00");
    // Marking changes the table in place, so it works on a copy and leaves the clean register as
    // it was.
    Table marked = clean;
    mark_empty_cells(marked);
    const auto df = std::make_shared<const Table>(std::move(marked));
    const ViewMap list_sheets = list_sheet_views(lists.list_sheets, df);

    const auto categories = soc_categories(*df);
    // A fatal check, because the number 16 carries the positions used later: the first list column
    // of the report and the first list sheet of the data workbook.
    ASSERT_EQ(categories.size(), 16u);
    auto rows_of = [&](const std::string& column) {
        for (const auto& c : categories)
            if (c.column == column) return c.rows;
        // No pupil has row 99. A category whose name is not found therefore fails its comparison,
        // and is not mistaken for a category with no pupils.
        return std::vector<std::size_t>{99};
    };
    EXPECT_EQ(rows_of("Кол-во детей"), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(rows_of("Состоящие на учёте в ПДН"), std::vector<std::size_t>{0});
    EXPECT_EQ(rows_of("Состоящие на ВШК"), std::vector<std::size_t>{0});  // ПДН/ВШК counts twice
    EXPECT_EQ(rows_of("Многодетные семьи"), (std::vector<std::size_t>{0, 2}));  // "3", "5"; not "2" nor empty
    // Only the third pupil has both "да" for ОВЗ and a filled activities list; the first has
    // activities but no ОВЗ.
    EXPECT_EQ(rows_of("Дети ОВЗ занятые допобразованием"), std::vector<std::size_t>{2});
    EXPECT_EQ(rows_of("Занятые дополнительным образованием"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(rows_of("Дети работников школы"), std::vector<std::size_t>{2});
    EXPECT_EQ(rows_of("Опекунские семьи"), std::vector<std::size_t>{2});
    // The pupil's value has a comma after "семья", the category name has none, so the two texts
    // are not simply equal.
    EXPECT_EQ(rows_of("Неполная семья воспитывает мать"), std::vector<std::size_t>{1});
    EXPECT_TRUE(rows_of("Дети инвалиды").empty());

    // Needs the results of the list step, both the summaries and the sheet views, so it can only
    // come after them.
    create_soc_report(df, soc_report_slices(), dir.path(), lists.summaries, list_sheets);
    const std::string report_file = test::file_with_prefix(dir.path(), "Соцпаспорт стандарт Тальвик ");
    const std::string data_file = test::file_with_prefix(dir.path(), "Данные для соцпаспорта ");
    // Stops here on an empty name, for which size() - 14 below would wrap round and make substr
    // throw.
    ASSERT_FALSE(report_file.empty());
    ASSERT_EQ(data_file.substr(data_file.size() - 14), report_file.substr(report_file.size() - 14));  // one time

    xlsx::Reader report(dir.path() / u8path(report_file));
    EXPECT_EQ(report.sheet_names(),
              (V{"По_номерам_классов", "По_классам", "По_возрастам", "По_годам_рождения", "По_полам"}));
    Table by_number = report.read_table("По_номерам_классов", xlsx::CellMode::Typed);
    // Class numbers are texts but stand in numeric order; sorted as text, "10" and "11" would come
    // before "5".
    EXPECT_EQ(texts(by_number.col(0)), (V{"5", "10", "11", "Итого"}));
    // Column 0 is the slice and the 16 categories take 1 to 16, so the heading column of the first
    // list is number 17.
    EXPECT_EQ(by_number.name(17), "Доп_образование");
    EXPECT_EQ(texts(by_number.col("Кол-во детей")), (V{"2", "1", "1", "4"}));
    // No count shows as an empty cell, in the totals row too.
    EXPECT_EQ(texts(by_number.col("Кол-во детей, охваченных горячим питанием в школе")), (V{"1", "", "", "1"}));
    EXPECT_EQ(texts(by_number.col("Дети инвалиды")), (V{"", "", "", ""}));
    EXPECT_EQ(texts(by_number.col("Доп_образование")), (V{"Доп_образование", "Доп_образование", "Доп_образование", ""}));
    // An item of both lists: the earlier column "_first", the item "_second".
    EXPECT_EQ(texts(by_number.col("Футбол_first")), (V{"1", "", "1", "2"}));
    EXPECT_EQ(texts(by_number.col("Хор")), (V{"", "", "1", "1"}));
    EXPECT_EQ(texts(by_number.col("Летняя_занятость")), (V{"Летняя занятость", "Летняя занятость", "Летняя занятость", ""}));
    // Only the third pupil has "Футбол" as a summer item, so the total here is 1, against 2 in the
    // activities list.
    EXPECT_EQ(texts(by_number.col("Футбол_second")), (V{"", "", "1", "1"}));
    EXPECT_EQ(texts(by_number.col("Лагерь")), (V{"1", "", "", "1"}));

    Table by_age = report.read_table("По_возрастам");
    EXPECT_EQ(texts(by_age.col(0)), (V{"11", "17", "Ошибочное значение!!!", "Итого"}));
    // The age went in as the number 11 and is read back from the sheet as text.
    EXPECT_TRUE(by_age.col(0)[0].is_text());
    // Pupils without sex: a row "Нет статуса" whose item columns stay empty.
    Table by_sex = report.read_table("По_полам");
    EXPECT_EQ(texts(by_sex.col(0)), (V{"Ж", "М", "Нет статуса", "Итого"}));
    // Row 2 is the third pupil, who does have "Хор" in the list. The category below still counts
    // the pupil, the item column does not.
    EXPECT_EQ(by_sex.col("Хор")[2].to_text(), "");
    EXPECT_EQ(by_sex.col("Кол-во детей")[2].to_text(), "1");
    Table by_class = report.read_table("По_классам");
    EXPECT_EQ(texts(by_class.col(0)), (V{"5 А", "10 А", "11 Б", "Итого"}));

    xlsx::Reader data(dir.path() / u8path(data_file));
    const V sheets = data.sheet_names();
    // Category sheets come first, at 0 to 15, and the list sheets follow. The check is fatal
    // because indexes up to 16 are read next.
    ASSERT_EQ(sheets.size(), 16u + lists.list_sheets.size());
    EXPECT_EQ(sheets[0], "Обучается");
    // Spaces become underscores and the name is cut at 20 characters, so "школы" loses its last
    // letter.
    EXPECT_EQ(sheets[2], "Дети_работников_школ");
    EXPECT_EQ(sheets[13], "Дети_инвалиды_Доп_Об");
    EXPECT_EQ(sheets[16], "Внеур_Футбол");
    Table all = data.read_table("Обучается");
    EXPECT_EQ(all.rows(), 4u);
    EXPECT_EQ(all.col("Статус_Пол")[2].to_text(), "");  // "Нет статуса" shown empty
    EXPECT_EQ(all.names(), clean.names());
    EXPECT_EQ(data.read_table("ПДН").rows(), 1u);
}
