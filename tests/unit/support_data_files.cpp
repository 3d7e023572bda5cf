// The data files of the table tools, the saving of outputs, and the plain
// writers of error lists, table exports and the structuring tool.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/openpyxl_dump.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::support_functions;
using test::TempDir;

namespace {

// Paths are made relative to the root, so the expected names do not depend on where the temporary
// folder lies.
std::vector<std::string> names_below(const fs::path& root, const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(path_text(fs::relative(f, root)));
    return out;
}

}  // namespace

TEST(DataFiles, WalkTopDownWithoutLockFiles) {
    TempDir dir;
    fs::create_directories(dir / "b/c");
    for (const char* f : {"a.xlsx", "~$a.xlsx", "old.xls", "list.ods", "note.docx", "A.XLSX", "b/m.xlsm", "b/c/d.xlsx"})
        test::write_bytes(dir / f, "x");
    std::vector<std::string> all = names_below(dir.path(), folder_files(path_text(dir.path())));
    // The folder's own files first (in the order the system lists them), then the sub-folders.
    ASSERT_EQ(all.size(), 7u);
    // "b" is finished before "b/c" is entered, which fixes the order of the last two names. The
    // size check above keeps end() - 2 within the list.
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"b/m.xlsm", "b/c/d.xlsx"}));
    EXPECT_EQ(std::count(all.begin(), all.end(), "~$a.xlsx"), 0);
    std::vector<std::string> books = names_below(dir.path(), workbook_files(path_text(dir.path())));
    // Old formats and other documents drop out, and so does A.XLSX, because the ending is compared
    // with case.
    EXPECT_EQ(books, (std::vector<std::string>{"a.xlsx", "b/m.xlsm", "b/c/d.xlsx"}));

    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(folder_files(path_text(dir / "нет такой")).empty());
    EXPECT_TRUE(folder_files("").empty());
    EXPECT_TRUE(is_old_spreadsheet_name("old.xls"));
    EXPECT_TRUE(is_old_spreadsheet_name("list.ods"));
    EXPECT_FALSE(is_old_spreadsheet_name("a.xlsx"));
    EXPECT_FALSE(is_workbook_name("A.XLSX"));
}

TEST(DataFiles, ShortNames) {
    // The name is cut at the first workbook ending, not merely stripped of the last:
    // "b.xlsx.bak.xlsm" gives "b", where removing each ending would leave "b.bak". Outer
    // whitespace goes afterwards.
    const std::pair<const char*, const char*> cases[] = {
        {"  Отчет 1 .xlsx", "Отчет 1"}, {"a.xlsm.xlsx", "a"}, {"b.xlsx.bak.xlsm", "b"}, {"\tc\n.xlsm", "c"},
        {"без расширения", "без расширения"}, {".xlsx", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(data_file_short_name(name), expected) << name;
}

TEST(SaveOutput, TellsAMissingFolderFromAFileThatCannotBeWritten) {
    TempDir dir;
    RecordingSink sink;
    xlsx::Workbook wb;
    try {
        save_output(wb, dir / "нет/файл.xlsx", sink);
        // Reached only if nothing was thrown; without it a save that wrongly succeeded would pass
        // unnoticed.
        FAIL() << "saved into a missing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Failure::PathNotFound);
    }
    fs::create_directories(dir / "занято.xlsx");  // a folder where the file should go
    try {
        save_output(wb, dir / "занято.xlsx", sink);
        FAIL() << "saved over a folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Failure::NotWritable);
    }
    xlsx::Workbook big(true);
    // Rows count from 0, so this is row 1048577, one more than an Excel sheet holds.
    big.sheet_at(0).set(1048576, 0, Cell("строка за пределом листа"));
    try {
        save_output(big, dir / "большой.xlsx", sink);
        FAIL() << "saved a sheet past Excel's rows";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Failure::TooLarge);
        EXPECT_EQ(std::string(e.what()), std::string(kTooLargeMessage) + " (лист «Sheet»)");
    }
    // None of the three failed saves may be announced as a finished output, and the oversized one
    // leaves no file behind.
    EXPECT_TRUE(sink.finished_outputs().empty());
    EXPECT_FALSE(fs::exists(dir / "большой.xlsx"));
    save_output(wb, dir / "готово.xlsx", sink);
    EXPECT_EQ(sink.finished_outputs(), (std::vector<std::string>{path_text(dir / "готово.xlsx")}));
}

TEST(PlainWriters, ErrorSheetAndTableExport) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    Table t({"Название файла", "Описание ошибки"});
    t.add_row({Cell("a.xlsx"), Cell("Ошибка")});
    t.add_row({Cell(), Cell(5.0)});

    // Three widths for two columns: the third is still applied, as checked below.
    write_error_sheet(t, {30, 40, 50}).save(dir / "errors.xlsx");
    auto book = test::openpyxl_dump(dir / "errors.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"Sheet"}));
    EXPECT_EQ(book.value("Sheet", 1, 2), "Описание ошибки");
    EXPECT_EQ(book.value("Sheet", 3, 2), "5");
    // An empty value produces no cell at all, not a cell with empty text.
    EXPECT_EQ(book.cell("Sheet", 3, 1), nullptr);
    EXPECT_EQ(book.width("Sheet", 1), 30);
    EXPECT_EQ(book.width("Sheet", 3), 50);

    write_table_export(t, true).save(dir / "export.xlsx");
    book = test::openpyxl_dump(dir / "export.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"Sheet1"}));
    // The export puts a column of row numbers in front, with no header of its own. They count from
    // 0, so the second data row, on sheet row 3, shows "1", and the table's own columns begin at
    // column 2.
    EXPECT_EQ(book.cell("Sheet1", 1, 1), nullptr);
    EXPECT_EQ(book.value("Sheet1", 1, 2), "Название файла");
    EXPECT_EQ(book.value("Sheet1", 3, 1), "1");
    EXPECT_EQ(book.value("Sheet1", 2, 2), "a.xlsx");
}

// Columns as wide as their longest text plus 5, or 80 and wrapped from a
// longest text of 78 characters on.
TEST(PlainWriters, StructuringWidths) {
    TempDir dir;
    Table t({"Название файла", "1", "2"});
    // 78 characters is the smallest length that switches a column to 80 and wrapping.
    t.add_row({Cell("a"), Cell(std::string(78, 'x')), Cell(123456789.0)});
    t.add_row({Cell("b"), Cell("short"), Cell()});
    xlsx::Workbook wb = write_df_up_to_excel({{"Общий свод", t}});
    const xlsx::Sheet& s = *wb.sheet("Общий свод");
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Общий свод", "Sheet"}));
    EXPECT_EQ(s.column_width(0), 19.0);  // "Название файла": 14 + 2 + 3
    EXPECT_EQ(s.column_width(1), 80.0);
    // That is 1 + 5; the nine digits of the number below the header do not widen the column.
    EXPECT_EQ(s.column_width(2), 6.0);   // only its header "2" is text
    // Row 2 holds only "short", yet it is wrapped too: the longest text decides the style for the
    // whole column.
    const xlsx::CellStyle& wrapped = wb.style(s.style_at(2, 1));
    EXPECT_TRUE(wrapped.wrap);
    EXPECT_EQ(wrapped.halign, xlsx::HAlign::Left);
    // -1 means no style was set, as this column stayed below the limit.
    EXPECT_EQ(s.style_at(1, 0), -1);
}
