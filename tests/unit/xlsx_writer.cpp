#include "platform/xlsx/xlsx_writer.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/folders.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using veltara::test::TempDir;

namespace {

std::vector<std::string> folder_names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(file_name_text(e.path()));
    std::sort(out.begin(), out.end());
    return out;
}

xlsx::CellStyle style_of(std::optional<std::uint32_t> font, std::optional<std::uint32_t> fill, bool bold = false,
                         std::string num_format = {}) {
    xlsx::CellStyle st;
    st.font_color = font;
    st.fill_color = fill;
    st.bold = bold;
    st.num_format = std::move(num_format);
    return st;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(XlsxSheet, CellsStaySortedAndReplaceable) {
    xlsx::Sheet sh("Лист");
    sh.set(2, 5, Cell("f"));
    sh.set(2, 1, Cell("b"));
    sh.set(2, 3, Cell(3.5));
    sh.set(2, 1, Cell("b2"), 7);
    sh.set(0, 0, Cell(), 4);  // a styled blank is kept
    EXPECT_EQ(sh.row_count(), 3u);
    EXPECT_EQ(sh.col_count(), 6u);
    const auto& row = sh.row_entries(2);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].col, 1u);
    EXPECT_EQ(row[1].col, 3u);
    EXPECT_EQ(row[2].col, 5u);
    EXPECT_EQ(sh.get(2, 1)->text(), "b2");
    EXPECT_EQ(sh.style_at(2, 1), 7);
    ASSERT_NE(sh.get(0, 0), nullptr);
    EXPECT_TRUE(sh.get(0, 0)->missing());
    EXPECT_EQ(sh.style_at(0, 0), 4);
    EXPECT_EQ(sh.get(1, 0), nullptr);
    EXPECT_TRUE(sh.row_entries(10).empty());

    sh.set(2, 3, Cell());  // missing without style removes the cell
    EXPECT_EQ(sh.get(2, 3), nullptr);
    sh.set_style(2, 5, 2);
    EXPECT_EQ(sh.style_at(2, 5), 2);
    EXPECT_EQ(sh.get(2, 5)->text(), "f");
}

TEST(XlsxWorkbook, SheetOrderAndStyles) {
    xlsx::Workbook wb;
    EXPECT_TRUE(wb.sheet_names().empty());
    EXPECT_EQ(xlsx::Workbook(true).sheet_names(), std::vector<std::string>{"Sheet"});
    wb.add_sheet("Sheet");
    wb.insert_sheet("Б", 0);
    wb.insert_sheet("А", 0);
    wb.add_sheet("В");
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"А", "Б", "Sheet", "В"}));
    EXPECT_TRUE(wb.remove_sheet("Sheet"));
    EXPECT_FALSE(wb.remove_sheet("Sheet"));
    EXPECT_EQ(wb.sheet("б"), nullptr);  // exact names only
    ASSERT_NE(wb.sheet("Б"), nullptr);

    const auto orange = style_of(0x000000, 0xFFA500);
    auto a = wb.add_style(orange);
    auto b = wb.add_style(style_of(std::nullopt, std::nullopt, true));
    EXPECT_NE(a, b);
    EXPECT_EQ(wb.add_style(orange), a);
    EXPECT_EQ(wb.style(a), orange);
}

// Every kind of cell, styles and widths as a second program reads them.
TEST(XlsxWorkbookSave, RoundTripThroughOpenpyxl) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    TempDir dir;
    xlsx::Workbook wb;
    auto orange = wb.add_style(style_of(0x000000, 0xFFA500));
    auto dmy = wb.add_style(style_of(std::nullopt, std::nullopt, false, "dd.mm.yyyy"));
    auto& s = wb.add_sheet("Данные");
    s.set(0, 0, Cell("ФИО"));
    s.set(0, 1, Cell(" основное общее "));  // spaces are part of the value
    s.set(0, 2, Cell("<a & b>\"'"));
    s.set(1, 0, Cell(42));
    s.set(1, 1, Cell(-0.125));
    s.set(1, 2, Cell(DateTime{2011, 3, 9, 0, 0, 0}));
    s.set(1, 3, Cell(DateTime{2024, 12, 31, 23, 59, 58}), dmy);
    s.set(1, 4, Cell::boolean(true));
    s.set(2, 0, Cell("Итого"), orange);
    s.set(2, 1, Cell(), orange);
    s.set(2, 2, Cell(DateTime{2020, 2, 29, 0, 0, 0}), orange);
    s.set(3, 0, Cell("строка\nвторая"));
    s.set(3, 1, Cell(DateTime{1850, 5, 1, 0, 0, 0}));  // Excel has no dates before 1900
    // Numbers Excel cannot hold: infinities stay readable as text, NaN is no value.
    s.set(4, 0, Cell(std::numeric_limits<double>::infinity()));
    s.set(4, 1, Cell(-std::numeric_limits<double>::infinity()));
    s.set(4, 2, Cell(std::numeric_limits<double>::quiet_NaN()));
    s.set(4, 3, Cell(1.0));
    s.set_column_width(0, 12);
    s.set_column_width(2, 2);
    s.set_column_width(5, 37);
    wb.add_sheet("Пустой");

    auto file = dir / "Итог.xlsx";
    wb.save(file);
    auto book = test::openpyxl_dump(file);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"Данные", "Пустой"}));

    struct Expect {
        int row, col;
        std::string type, value;
    };
    const std::vector<Expect> cases = {
        {1, 1, "s", "ФИО"},
        {1, 2, "s", " основное общее "},
        {1, 3, "s", "<a & b>\"'"},
        {2, 1, "n", "42"},
        {2, 2, "n", "-0.125"},
        {2, 3, "d", "2011-03-09 00:00:00"},
        {2, 4, "d", "2024-12-31 23:59:58"},
        {2, 5, "b", "True"},
        {3, 1, "s", "Итого"},
        {3, 3, "d", "2020-02-29 00:00:00"},
        {4, 1, "s", "строка\nвторая"},
        {4, 2, "s", "1850-05-01 00:00:00"},
        {5, 1, "s", "inf"},
        {5, 2, "s", "-inf"},
        {5, 4, "n", "1"},
    };
    for (const auto& c : cases) {
        auto cell = book.cell("Данные", c.row, c.col);
        ASSERT_NE(cell, nullptr) << c.row << ":" << c.col;
        EXPECT_EQ(cell->type, c.type) << c.row << ":" << c.col;
        EXPECT_EQ(cell->value, c.value) << c.row << ":" << c.col;
    }
    EXPECT_EQ(book.cell("Данные", 5, 3), nullptr);
    EXPECT_EQ(book.cell("Данные", 2, 3)->num_format, "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(book.cell("Данные", 2, 4)->num_format, "dd.mm.yyyy");
    // The orange style, also on the blank and on the date (which keeps its date format).
    for (int col : {1, 2, 3}) {
        auto cell = book.cell("Данные", 3, col);
        ASSERT_NE(cell, nullptr) << col;
        EXPECT_EQ(cell->fill_type, "solid") << col;
        EXPECT_EQ(cell->fill_rgb, "FFFFA500") << col;
        EXPECT_EQ(cell->font_rgb, "FF000000") << col;
    }
    EXPECT_EQ(book.cell("Данные", 3, 3)->num_format, "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(book.cell("Данные", 1, 1)->fill_type, "");
    EXPECT_DOUBLE_EQ(book.width("Данные", 1), 12);
    EXPECT_DOUBLE_EQ(book.width("Данные", 3), 2);
    EXPECT_DOUBLE_EQ(book.width("Данные", 6), 37);
    EXPECT_LT(book.width("Данные", 2), 0);  // never set
}

// Our own reader takes what the writer wrote (inline strings, date cells,
// styled blanks) by the rules of a sheet read as text and with types kept.
TEST(XlsxWorkbookSave, RoundTripThroughOwnReader) {
    TempDir dir;
    xlsx::Workbook wb;
    wb.add_sheet("Sheet");
    auto& s = wb.insert_sheet("Соцпаспорт", 0);
    auto orange = wb.add_style(style_of(0x000000, 0xFFA500));
    const std::vector<Cell> header = {Cell("ФИО"), Cell("Дата_рождения"), Cell("Статус_Образование_отца"), Cell("Кол")};
    const std::vector<Cell> row = {Cell("Иванов Иван Иванович"), Cell(DateTime{2011, 3, 9}), Cell("основное общее "),
                                   Cell(12)};
    for (std::size_t c = 0; c < header.size(); ++c) {
        s.set(0, c, header[c]);
        s.set(1, c, row[c], orange);
    }
    s.set(3, 0, Cell("Итого"));
    s.set(3, 3, Cell(0.5));
    wb.save(dir / "7А.xlsx");

    xlsx::Reader reader(dir / "7А.xlsx");
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"Соцпаспорт", "Sheet"}));
    Table text = reader.read_table("Соцпаспорт");
    ASSERT_EQ(text.names(), (std::vector<std::string>{"ФИО", "Дата_рождения", "Статус_Образование_отца", "Кол"}));
    ASSERT_EQ(text.rows(), 3u);  // the empty row between data rows is kept
    EXPECT_EQ(text.at(0, 0).to_text(), "Иванов Иван Иванович");
    EXPECT_EQ(text.at(0, 1).to_text(), "2011-03-09 00:00:00");
    EXPECT_EQ(text.at(0, 2).to_text(), "основное общее ");
    EXPECT_EQ(text.at(0, 3).to_text(), "12");
    EXPECT_TRUE(text.at(1, 0).missing());
    EXPECT_EQ(text.at(2, 3).to_text(), "0.5");

    Table typed = reader.read_table("Соцпаспорт", xlsx::CellMode::Typed);
    ASSERT_TRUE(typed.at(0, 1).is_date());
    EXPECT_EQ(typed.at(0, 1).date(), (DateTime{2011, 3, 9}));
    ASSERT_TRUE(typed.at(0, 3).is_number());
    EXPECT_EQ(typed.at(0, 3).number(), 12);
}

TEST(XlsxWorkbookSave, EmptyWorkbookGetsOneSheet) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    TempDir dir;
    xlsx::Workbook wb;
    wb.save(dir / "пусто.xlsx");
    auto book = test::openpyxl_dump(dir / "пусто.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, std::vector<std::string>{"Sheet1"});
}

// Excel holds at most 32767 characters in a cell: longer text is cut to that
// many characters (not bytes), never split inside a letter.
TEST(XlsxWorkbookSave, OverlongTextIsCutToExcelLimit) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    TempDir dir;
    xlsx::Workbook wb;
    auto& s = wb.add_sheet("Длинный");
    s.set(0, 0, Cell(repeat("Ж", 40000)));
    s.set(0, 1, Cell(repeat("ё", 32767)));
    wb.save(dir / "long.xlsx");
    auto book = test::openpyxl_dump(dir / "long.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.value("Длинный", 1, 1), repeat("Ж", 32767));
    EXPECT_EQ(book.value("Длинный", 1, 2), repeat("ё", 32767));
}

// A link or a comment on such a cell stays: the link's shown text and the
// comment are cut the same way.
TEST(XlsxWorkbookSave, OverlongTextKeepsItsLinkAndComment) {
    TempDir dir;
    xlsx::Workbook wb;
    auto& s = wb.add_sheet("Длинный");
    s.set(0, 0, Cell(repeat("Ж", 40000)));
    s.set_hyperlink(0, 0, xlsx::Hyperlink{"https://example.org/", "", ""});
    s.set_comment(0, 0, xlsx::Comment{"Петрова", repeat("ё", 40000)});
    s.set(1, 0, Cell("короткий"));
    s.set_hyperlink(1, 0, xlsx::Hyperlink{"", "'Длинный'!A1", ""});
    wb.save(dir / "long.xlsx");

    xlsx::FormatReader reader(dir / "long.xlsx");
    std::vector<Cell> values;
    const xlsx::SheetLayout layout =
        reader.read_sheet("Длинный", [&](xlsx::FormattedCell&& c) { values.push_back(std::move(c.value)); });
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], Cell(repeat("Ж", 32767)));
    EXPECT_EQ(values[1], Cell("короткий"));
    ASSERT_EQ(layout.hyperlinks.size(), 2u);
    EXPECT_EQ(layout.hyperlinks[0].first, (xlsx::CellRef{0, 0}));
    EXPECT_EQ(layout.hyperlinks[0].second.url, "https://example.org/");
    EXPECT_EQ(layout.hyperlinks[1].second.location, "'Длинный'!A1");
    ASSERT_EQ(layout.comments.size(), 1u);
    EXPECT_EQ(layout.comments[0].second.author, "Петрова");
    EXPECT_EQ(layout.comments[0].second.text, repeat("ё", 32767));
}

TEST(XlsxWorkbookSave, ReplacesExistingFile) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    TempDir dir;
    auto file = dir / "Сводка.xlsx";
    test::write_bytes(file, "old contents");
    xlsx::Workbook wb;
    wb.add_sheet("Новый").set(0, 0, Cell("x"));
    wb.save(file);
    auto book = test::openpyxl_dump(file);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.value("Новый", 1, 1), "x");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"Сводка.xlsx"});

    // A name near the system's limit of 255 bytes still saves.
    const std::string long_name = repeat("Ж", 123) + ".xlsx";
    wb.save(dir / long_name);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{long_name, "Сводка.xlsx"}));  // sorted by bytes
}

// A save that cannot succeed throws SaveError with the file named in its text,
// leaves an existing file of that name as it was and leaves no temporary file.
TEST(XlsxWorkbookSave, FailuresThrowAndLeaveNothingBehind) {
    struct Case {
        std::string what;
        std::string sheet;      // sheet names of the workbook, "|"-separated
        std::string target;     // relative to the temp folder
        std::string expect_in;  // part of the message
    };
    const std::vector<Case> cases = {
        {"missing folder", "A", "нет такой папки/out.xlsx", "папка не найдена"},
        {"directory of that name", "A", "папка.xlsx", "папка"},
        {"name too long", "12345678901234567890123456789012", "f.xlsx", "31"},
        {"forbidden character", "Итоги: 1/2", "f.xlsx", "недопустимый символ"},
        {"empty name", "", "f.xlsx", "пустым"},
        {"leading apostrophe", "'лист", "f.xlsx", "апостроф"},
        {"same name without regard to case", "Лист|ЛИСТ", "f.xlsx", "одинаковым"},
        {"existing file kept", "ok|OK", "keep.xlsx", "одинаковым"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "папка.xlsx");
        test::write_bytes(dir / "keep.xlsx", "previous");
        auto before = folder_names(dir.path());

        xlsx::Workbook wb;
        std::size_t start = 0;
        for (;;) {
            auto bar = c.sheet.find('|', start);
            wb.add_sheet(c.sheet.substr(start, bar == std::string::npos ? std::string::npos : bar - start))
                .set(0, 0, Cell("v"));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        try {
            wb.save(dir / c.target);
            ADD_FAILURE() << c.what << ": no SaveError";
        } catch (const xlsx::SaveError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.expect_in), std::string::npos) << c.what << ": " << msg;
            EXPECT_NE(msg.find("Не удалось сохранить файл"), std::string::npos) << c.what << ": " << msg;
        }
        EXPECT_EQ(folder_names(dir.path()), before) << c.what;
        EXPECT_EQ(test::read_bytes(dir / "keep.xlsx"), "previous") << c.what;
    }
}

// Cells beyond Excel's last row or column fail while the file is being
// written; the half-made temporary file is removed.
TEST(XlsxWorkbookSave, BeyondExcelLimitsThrows) {
    const std::vector<std::pair<std::size_t, std::size_t>> cells = {{1048576, 0}, {0, 16384}};
    for (auto [row, col] : cells) {
        TempDir dir;
        xlsx::Workbook wb;
        auto& s = wb.add_sheet("Лист");
        s.set(0, 0, Cell("a"));
        s.set(row, col, Cell("за пределом"));
        wb.add_sheet("Второй").set(0, 0, Cell("b"));
        EXPECT_THROW(wb.save(dir / "big.xlsx"), xlsx::SaveError) << row << ":" << col;
        EXPECT_TRUE(folder_names(dir.path()).empty()) << row << ":" << col;
    }
}

// A folder that exists but takes no new file: the failure comes from the
// library's own file creation and still ends as SaveError.
TEST(XlsxWorkbookSave, UnwritableFolderThrows) {
    xlsx::Workbook wb;
    wb.add_sheet("Sheet").set(0, 0, Cell("v"));
    if (geteuid() == 0) {
        // Folder rights do not bind root; /proc takes no files from anyone.
        if (!std::filesystem::is_directory("/proc")) GTEST_SKIP() << "no /proc";
        EXPECT_THROW(wb.save("/proc/veltara-out.xlsx"), xlsx::SaveError);
        EXPECT_FALSE(std::filesystem::exists("/proc/veltara-out.xlsx"));
        return;
    }
    TempDir dir;
    auto ro = dir / "ro";
    std::filesystem::create_directory(ro);
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(wb.save(ro / "f.xlsx"), xlsx::SaveError);
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    EXPECT_TRUE(folder_names(ro).empty());
}

TEST(XlsxWorkbookSave, OpensInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "soffice not available";
    TempDir dir;
    xlsx::Workbook wb;
    auto& s = wb.add_sheet("Лист");
    s.set(0, 0, Cell("ФИО"));
    s.set(0, 1, Cell("Дата"));
    s.set(1, 0, Cell("Иванов Иван Иванович"));
    s.set(1, 1, Cell(DateTime{2010, 1, 2, 0, 0, 0}));
    auto file = dir / "lo.xlsx";
    wb.save(file);
    auto csv = test::soffice_convert(file, "csv", dir.path());
    EXPECT_NE(csv.find("Иванов Иван Иванович"), std::string::npos) << csv;
    EXPECT_NE(csv.find("2010-01-02"), std::string::npos) << csv;
}
