// The contingent report: the indicators of "Справка 2" and "Выпускные
// классы", their counts, stages and shares, and the data workbook.
#include "reports/standart_report_kontingent.h"

#include <gtest/gtest.h>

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

// Filled by position in the pupil list, so the order of the fields matters. foreigner has a
// default and can be left out. Blanks are given as "" and not as null, since each field goes
// straight into a cell.
struct Pupil {
    const char* number;
    const char* family;
    const char* father;
    const char* mother;
    const char* citizenship;
    const char* foreigner = "";
};

// Row of "Справка 2" by its number (the numbering row comes first).
std::vector<std::string> spravka_row(const Table& t, std::size_t n) {
    // Row 0 is the numbering row, so index n is the row marked "стр. n". In the result, 2 is
    // "Итого", 8 the second stage and 18 the class "999".
    std::vector<std::string> out;
    for (std::size_t c = 0; c < t.cols(); ++c) out.push_back(t.at(n, c).to_text());
    return out;
}

}  // namespace

TEST(KontingentReport, IndicatorsStagesSharesAndDataSheets) {
    TempDir dir;
    std::vector<Pupil> pupils = {
        {"5", "Полная семья", "высшее", "высшее", "РФ"},                       // rows 3 and 4 only
        {"5", "Полная семья", "высшее", "среднее общее", "Украина"},          // rows 7 and 8
        {"6", "Полная семья", "высшее", "основное общее", "Украина, Казахстан"},  // no trailing space: not N
        {"999", "Неполная семья, воспитывает мать", "", "среднее специальное", "Узбекистан"},
    };
    // Thirty pupils of class 9 give a share that does not divide evenly, and the first two are
    // marked as foreigners: 2 of 30.
    for (int i = 0; i < 30; ++i) pupils.push_back({"9", "", "", "", "РФ", i < 2 ? "да" : ""});
    Table clean({"ФИО", "Статус_Номер_класса", "Статус_Состав_семьи", "Статус_Образование_отца",
                 "Статус_Образование_матери", "Статус_Образование_опекуна", "Список_Гражданств", "Статус_Иностранец",
                 "Статус_Учёт", "Статус_Формат_обучения"});
    int i = 0;
    // The counter numbers the pupils from 1 to 34, so no two share a name.
    for (const auto& p : pupils)
        clean.add_row({Cell("Ученик " + std::to_string(++i)), Cell(p.number), Cell(p.family), Cell(p.father),
                       Cell(p.mother), Cell(""), Cell(p.citizenship), Cell(p.foreigner), Cell(""),
                       Cell("обучается в школе")});
    // The list summaries are made first because mark_empty_cells then changes the same table in
    // place. After that the table is moved into df, and clean must not be read again.
    ListOutputs lists = write_list_summaries(clean, dir.path(), "10_00_00");
    mark_empty_cells(clean);
    const auto df = std::make_shared<const Table>(std::move(clean));
    const ViewMap citizenship = citizenship_sheets(list_sheet_views(lists.list_sheets, df));
    // The country is the part between the first and the second underscore, so a name that itself
    // contains an underscore is cut: "Гражд_Южная_Осетия" gives "Южная".
    EXPECT_EQ(sheet_country("Гражд_Российская Федерация"), "Российская Федерация");
    EXPECT_EQ(sheet_country("Гражд_Южная_Осетия"), "Южная");

    create_report_contingent(df, dir.path(), citizenship);
    // The names end with a part that changes from run to run, so the files are looked up by
    // prefix. An empty result means no such file, hence the asserts before opening.
    const std::string report_file = test::file_with_prefix(dir.path(), "Контингент стандарт Тальвик ");
    const std::string data_file = test::file_with_prefix(dir.path(), "Данные для отчета по контингенту ");
    ASSERT_FALSE(report_file.empty());
    ASSERT_FALSE(data_file.empty());
    xlsx::Reader report(dir.path() / u8path(report_file));
    EXPECT_EQ(report.sheet_names(), (V{"Справка_2", "Выпускные_классы"}));

    // Typed mode keeps numbers as numbers, which the comparisons with Cell(19) and Cell(2) rely
    // on.
    Table s = report.read_table("Справка_2", xlsx::CellMode::Typed);
    EXPECT_EQ(s.names(), (V{"Наименование показателя", "стр", "Итого", "первой ступени", "1-х классов", "2-х классов",
                            "3-х классов", "4-х классов", "второй ступени", "5-х классов", "6-х классов",
                            "7-х классов", "8-х классов", "9-х классов", "третьей ступени", "10-х классов",
                            "11-х классов", "12-х классов", "999"}));
    // One numbering row and 23 indicators.
    ASSERT_EQ(s.rows(), 24u);
    EXPECT_EQ(texts(Column(s.col(0).begin(), s.col(0).begin() + 1)), V{"1"});  // the numbering row
    // Columns are numbered from 1, so index 18 holds 19. The extra class "999" is numbered like
    // the standard ones.
    EXPECT_EQ(s.at(0, 18), Cell(19));
    // Columns:                        name  стр       Итого  I    1-4          II   5    6    7    8    9    III  10-12        999
    EXPECT_EQ(spravka_row(s, 1), (V{"Численность детей, для которых русский язык не является родным", "стр. 1", "2", "-",
                                    "-", "-", "-", "-", "2", "-", "-", "-", "-", "2", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(spravka_row(s, 3)[2], "2");   // row 3: the first pupil and the mother of the 999 class
    EXPECT_EQ(spravka_row(s, 3)[18], "1");  // class 999 counts in Итого, in no stage
    // The second stage has one pupil although the total is 2, because class 999 lies outside the
    // stages.
    EXPECT_EQ(spravka_row(s, 3)[8], "1");
    EXPECT_EQ(spravka_row(s, 4)[2], "1");   // row 4: both parents "высшее"
    EXPECT_EQ(spravka_row(s, 5)[2], "1");   // row 5: the single mother's "среднее специальное"
    EXPECT_EQ(spravka_row(s, 6)[2], "-");
    EXPECT_EQ(spravka_row(s, 7)[2], "1");   // row 7: father P, mother "среднее общее" (N)
    EXPECT_EQ(spravka_row(s, 8)[2], "1");
    EXPECT_EQ(spravka_row(s, 9)[2], "-");
    EXPECT_EQ(spravka_row(s, 10)[2], "1");  // single-parent families
    // Four citizenships from three pupils: "Украина", then "Украина" and "Казахстан" of one pupil,
    // then "Узбекистан". "РФ" is not counted.
    EXPECT_EQ(spravka_row(s, 11)[2], "4");  // foreign citizenships, the second of one pupil counts again
    EXPECT_EQ(spravka_row(s, 12)[2], "2");  // Украина
    EXPECT_EQ(spravka_row(s, 13)[2], "-");  // Белоруссия: no sheet
    EXPECT_EQ(spravka_row(s, 16)[2], "1");  // Узбекистан
    EXPECT_EQ(spravka_row(s, 18)[2], "1");  // Казахстан
    EXPECT_EQ(spravka_row(s, 20)[2], "-");  // other countries
    EXPECT_EQ(spravka_row(s, 23)[1], "стр. 23");
    for (std::size_t r = 1; r <= 23; ++r) EXPECT_EQ(spravka_row(s, r)[17], "-") << r;  // nobody in class 12

    Table g = report.read_table("Выпускные_классы", xlsx::CellMode::Typed);
    EXPECT_EQ(g.names(), (V{"Выпускные классы", "стр", "Численность обучающихся 9-х классов",
                            "% от общего количества школьников 9 классов", "Численность обучающихся 11-х классов",
                            "% от общего количества школьников 11 классов", "Численность обучающихся 12-х классов",
                            "% от общего количества школьников 12 классов"}));
    ASSERT_EQ(g.rows(), 4u);
    // The fourth indicator for class 9 counts the two pupils marked "да".
    EXPECT_EQ(g.at(3, 2), Cell(2));
    // 2 * 100 / 30, with the 30 pupils of class 9 as the base and not the 34 of the school.
    EXPECT_EQ(g.at(3, 3).to_text(), "6.666666666666667");
    // Class 12 has no pupils, so there is no base to divide by and the share is a dash.
    EXPECT_EQ(g.at(3, 7), Cell("-"));
    EXPECT_EQ(g.at(0, 0), Cell("из семей, где оба родителя имеют высшее образование"));

    xlsx::Reader data(dir.path() / u8path(data_file));
    const V sheets = data.sheet_names();
    EXPECT_EQ(sheets.front(), "Иностранцы");
    // Two pupils have this citizenship, but they share one sheet. A country nobody has gets none.
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Украина"), 1);
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), "Белоруссия"), 0);
    EXPECT_EQ(sheets.back(), "Выпуск_Иностранцы");
    EXPECT_EQ(sheets.size(), 15u + 3u + 4u);  // 15 fixed sheets, three countries met, four graduate sheets
    // One row for each foreign citizenship, as in row 11 of the report, so a pupil with two of
    // them appears twice.
    EXPECT_EQ(data.read_table("Гражданства").rows(), 4u);
    // A fixed sheet is written even when its indicator has no pupils.
    EXPECT_EQ(data.read_table("Высшее_и_ср,нач_проф").rows(), 0u);
}
