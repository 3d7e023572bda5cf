// The writers of the ЕГИССО tools, read back by our reader and by openpyxl.
#include "support/support_functions_write_egisso.h"

#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::support_functions;

namespace {

// Each test builds small tables in memory, lets a writer turn them into a workbook, saves it in a
// temporary folder of its own and reads the file back. Sheet names and headers come from
// xlsx::Reader, while widths and fills come from an openpyxl dump. The Reader checks stand first
// because GTEST_SKIP leaves the test at once where openpyxl is absent. The helper table feeds both
// modes of the full writer, with only the name of its last column changing.
Table benefits_table(const char* snils_column) {
    Table t({"Льгота", "Статус льготы", "Реквизиты", "Дата окончания льготы", "Файл", snils_column});
    t.add_row({Cell("Льгота_Питание_(дети участников СВО)"), Cell("да"), Cell("Справка"), Cell(), Cell("5А"), Cell("1")});
    t.add_row({Cell("Льгота_Проезд"), Cell("да"), Cell(), Cell(), Cell("5А"), Cell("2")});
    return t;
}

TEST(WriteToExcelFullEgisso, SheetsAndWidthsOfBothModes) {
    test::TempDir dir;
    write_to_excel_full_egisso(benefits_table("SNILS_recip"), FullEgissoMode::Clean).save(dir / "clean.xlsx");
    write_to_excel_full_egisso(benefits_table("СНИЛС"), FullEgissoMode::Errors).save(dir / "errors.xlsx");
    const xlsx::Reader clean(dir / "clean.xlsx");
    // The opening bracket and the blanks turn into underscores and the name is cut to 25
    // characters, so the long benefit ends at "учас". Льгота_Проезд has 13 characters and stays
    // whole.
    EXPECT_EQ(clean.sheet_names(), (std::vector<std::string>{"Общий список", "Несколько льгот",
                                                              "Льгота_Питание__дети_учас", "Льгота_Проезд"}));
    const Table several = clean.read_table("Несколько льгот");
    EXPECT_EQ(several.rows(), 0u);  // every СНИЛС is unique: the header alone
    EXPECT_EQ(several.cols(), 6u);
    if (!test::have_openpyxl()) GTEST_SKIP() << "no openpyxl";
    const auto c = test::openpyxl_dump(dir / "clean.xlsx");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_DOUBLE_EQ(c.width("Общий список", 3), 40);
    EXPECT_DOUBLE_EQ(c.width("Общий список", 1), 38);  // the longest benefit name, 36 characters, + 2
    const auto e = test::openpyxl_dump(dir / "errors.xlsx");
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_DOUBLE_EQ(e.width("Общий список", 1), 15);
    EXPECT_DOUBLE_EQ(e.width("Общий список", 2), 25);
    EXPECT_DOUBLE_EQ(e.width("Льгота_Проезд", 2), 15);
    // Column 7 lies past the six columns of the input table, yet a width is expected there.
    EXPECT_DOUBLE_EQ(e.width("Льгота_Проезд", 7), 16);
    EXPECT_LT(e.width("Льгота_Проезд", 1), 0);  // default width
}

TEST(WriteDfHighlightingErrorToExcel, NamesHighlightAndWidthCap) {
    test::TempDir dir;
    Table t({"№", "Значение", "Еще"});
    t.add_row({Cell("Ошибка: только в первой"), Cell("хорошо"), Cell()});
    t.add_row({Cell("2"), Cell("Ошибка: " + std::string(100, 'x')), Cell(1.0)});
    DfMap m;
    // The two names differ only in the case of their first letter. Excel treats such sheet names
    // as equal, so after the cut to 20 characters the second needs the suffix _1.
    m.emplace_back("Данные с очень длинным названием", t);
    m.emplace_back("данные с очень длинным названием", t);
    xlsx::Workbook wb = write_df_highlighting_error_to_excel(m);
    wb.save(dir / "e.xlsx");
    EXPECT_EQ(xlsx::Reader(dir / "e.xlsx").sheet_names(),
              (std::vector<std::string>{"Данные_с_очень_длинн", "данные_с_очень_длинн_1"}));
    if (!test::have_openpyxl()) GTEST_SKIP() << "no openpyxl";
    const auto b = test::openpyxl_dump(dir / "e.xlsx");
    ASSERT_TRUE(b.ok) << b.error;
    const std::string s = "Данные_с_очень_длинн";
    EXPECT_EQ(b.cell(s, 2, 1)->fill_type, "");         // an error in the first column only
    EXPECT_EQ(b.cell(s, 3, 1)->fill_rgb, "FFFFA500");  // coloured over the whole width
    EXPECT_EQ(b.cell(s, 3, 3)->fill_rgb, "FFFFA500");
    // The longest text has 108 characters, 8 in the prefix and 100 in the filler, so the width
    // stops at the cap of 40.
    EXPECT_DOUBLE_EQ(b.width(s, 2), 40);

    Table empty({"Колонка"});
    DfMap plain;
    plain.emplace_back("Пусто", empty);
    plain.emplace_back("Длинно", t);
    // The same table through the other writer: the cap is 60 and the error row gets no fill. A
    // table without rows must still give a sheet with its header.
    xlsx::Workbook p = write_df_to_excel_error_prep_list(plain);
    p.save(dir / "p.xlsx");
    const auto pb = test::openpyxl_dump(dir / "p.xlsx");
    ASSERT_TRUE(pb.ok) << pb.error;
    EXPECT_EQ(pb.value("Пусто", 1, 1), "Колонка");
    EXPECT_DOUBLE_EQ(pb.width("Длинно", 2), 60);
    EXPECT_EQ(pb.cell("Длинно", 3, 1)->fill_type, "");
}

TEST(WriteToExcelNonFindBenEgisso, BothSides) {
    test::TempDir dir;
    Table recipients({"Льгота", "Статус льготы"});
    recipients.add_row({Cell("Льгота_Питание"), Cell("Нет")});
    Table params({"Название колонки с льготой", "Наименование категории", "LMSZID", "dateStart", "Своя колонка"});
    params.add_row({Cell("Льгота_Питание"), Cell("Сироты"), Cell("id"), Cell("01.09.2024"), Cell("x")});
    write_to_excel_non_find_ben_egisso(recipients, params, params.names()).save(dir / "n.xlsx");
    const xlsx::Reader r(dir / "n.xlsx");
    // The first three params columns are left out and the others follow the recipient columns, 2 +
    // 5 - 3 = 4 names. The other sheet keeps all five.
    EXPECT_EQ(r.read_table("Получатели без льгот").names(),
              (std::vector<std::string>{"Льгота", "Статус льготы", "dateStart", "Своя колонка"}));
    EXPECT_EQ(r.read_table("Льготы без получателей").names(), params.names());
}

}  // namespace
