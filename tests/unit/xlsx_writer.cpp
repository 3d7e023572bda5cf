#include "platform/xlsx/xlsx_writer.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_write_zip.h"
#include "platform/xlsx/zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/folders.h"
#include "core/messages.h"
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

// A save within a run: a cancel request stops it while the file is built, in
// either writing mode, and leaves neither the file nor a temporary one, nor a
// row file of the library open; a finished save is reported to the run.
TEST(XlsxWorkbookSave, CancelledSaveLeavesNothing) {
    namespace fs = std::filesystem;
    auto open_files = [] {
        std::error_code ec;
        std::size_t n = 0;
        for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    TempDir dir;
    for (bool streamable : {true, false}) {
        SCOPED_TRACE(streamable);
        xlsx::Workbook wb(false);
        for (int s = 0; s < 2; ++s) {
            xlsx::Sheet& sheet = wb.add_sheet("Лист" + std::to_string(s));
            for (std::size_t r = 0; r < 3000; ++r) sheet.set(r, 0, Cell("строка " + std::to_string(r)));
        }
        if (!streamable) wb.sheet_at(1).add_merged_range(xlsx::MergedRange{0, 0, 0, 1});
        RecordingSink cancelled;
        cancelled.request_cancel();
        const std::size_t before = open_files();
        EXPECT_THROW(wb.save(dir / "a.xlsx", cancelled), RunCancelled);
        EXPECT_EQ(open_files(), before);
        EXPECT_TRUE(folder_names(dir.path()).empty());
        EXPECT_TRUE(cancelled.finished_outputs().empty());

        RecordingSink sink;
        wb.save(dir / "b.xlsx", sink);
        EXPECT_EQ(sink.finished_outputs(), std::vector<std::string>{path_text(dir / "b.xlsx")});
        EXPECT_EQ(xlsx::Reader(dir / "b.xlsx").sheet_names(), (std::vector<std::string>{"Лист0", "Лист1"}));
        fs::remove(dir / "b.xlsx");
    }
}

namespace {

// Rows of cells kept by the test, one of them styled as a whole.
class StyledRows : public xlsx::RowSource {
public:
    StyledRows(std::vector<std::vector<Cell>> rows, std::size_t styled, xlsx::StyleId style)
        : rows_(std::move(rows)), styled_(styled), style_(style) {}
    std::size_t rows() const override { return rows_.size(); }
    std::size_t cols() const override { return rows_.empty() ? 0 : rows_[0].size(); }
    const Cell& at(std::size_t r, std::size_t c) const override { return rows_[r][c]; }
    xlsx::StyleId row_cells(std::size_t r, const Cell** out) const override {
        for (std::size_t c = 0; c < cols(); ++c) out[c] = rows_[r][c].missing() ? nullptr : &rows_[r][c];
        return r == styled_ ? style_ : xlsx::StyleId{-1};
    }

private:
    std::vector<std::vector<Cell>> rows_;
    std::size_t styled_;
    xlsx::StyleId style_;
};

}  // namespace

// Rows taken from a source while the workbook is saved: below the sheet's own
// cells, a styled row styled over its whole width, empty cells included.
TEST(XlsxWorkbookSave, RowSourceBelowOwnCells) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    const std::vector<std::vector<Cell>> data{{Cell("а"), Cell(1.0), Cell()}, {Cell(), Cell("б"), Cell(DateTime{2020, 1, 2})}};
    xlsx::Workbook wb(false);
    xlsx::CellStyle orange;
    orange.fill_color = 0xFFA500;
    const xlsx::StyleId style = wb.add_style(orange);
    xlsx::Sheet& s = wb.add_sheet("Л");
    s.set(0, 0, Cell("заголовок"));
    s.set_rows(std::make_shared<StyledRows>(data, 1, style), 1);
    EXPECT_EQ(s.row_count(), 3u);
    EXPECT_EQ(s.col_count(), 3u);
    TempDir dir;
    wb.save(dir / "src.xlsx");
    const auto book = test::openpyxl_dump(dir / "src.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.value("Л", 1, 1), "заголовок");
    EXPECT_EQ(book.value("Л", 2, 1), "а");
    EXPECT_EQ(book.cell("Л", 2, 2)->type, "n");
    EXPECT_EQ(book.cell("Л", 2, 3), nullptr);
    EXPECT_EQ(book.value("Л", 3, 3), "2020-01-02 00:00:00");
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(book.cell("Л", 3, c)->fill_rgb, "FFFFA500") << c;
}

namespace {

// Rows of cells kept by the test, shown as a row source.
class TestRows : public xlsx::RowSource {
public:
    explicit TestRows(std::vector<std::vector<Cell>> rows) : rows_(std::move(rows)) {}
    std::size_t rows() const override { return rows_.size(); }
    std::size_t cols() const override { return rows_.empty() ? 0 : rows_[0].size(); }
    const Cell& at(std::size_t r, std::size_t c) const override { return rows_[r][c]; }
    const void* origin() const override { return this; }

private:
    std::vector<std::vector<Cell>> rows_;
};

// Texts every reader must get back as written.
const std::vector<std::string>& tricky_texts() {
    static const std::vector<std::string> texts = {
        "_x0041_ stays as typed",  // looks like an escaped character
        "ctrl\x01here",            // a control character
        "line\r\nbreak",           // carriage return kept
        "  spaces  ",              // leading and trailing blanks
        "a & b < c > \"d\"",
        "обучается в школе",
        // markup and control characters past the first sixteen bytes
        "Ученик 5 класса & <Б> \"В\" _x0041_ и ещё _xFFFF_ конец",
        "Ученик 5 класса и\x02 ещё\r\nконец",
    };
    return texts;
}

}  // namespace

// A sheet whose rows come from a row source, with cells set over it, written
// on the plain path (shared strings, references left out) and on
// libxlsxwriter's (a merged range forces it): both read back alike, through
// our reader and through openpyxl.
TEST(XlsxWorkbookSave, RowSourcesOnBothPaths) {
    std::vector<std::vector<Cell>> rows;
    for (int r = 0; r < 600; ++r) {
        // A column that repeats (shared), one that never does (kept in the cell), a gap, numbers.
        const auto& t = tricky_texts()[static_cast<std::size_t>(r) % tricky_texts().size()];
        rows.push_back({Cell(t), Cell("Ученик " + std::to_string(r)), Cell(), Cell(r), Cell(DateTime{2010, 1, 1 + r % 28})});
    }
    auto source = std::make_shared<TestRows>(rows);
    TempDir dir;
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "libxlsxwriter");
        xlsx::Workbook wb(false);
        const auto orange = wb.add_style(style_of(0x000000, 0xFFA500));
        for (const char* name : {"Все", "Снова"}) {
            auto& s = wb.add_sheet(name);
            s.set(0, 0, Cell("Текст"));
            s.set(0, 3, Cell("Номер"));
            s.set_rows(source, 1);
            s.set(5, 1, Cell("заменено"));  // a value set lies over the source's
            s.set_style(6, 0, orange);      // a style alone styles the source's value
            s.set_style(6, 2, orange);      // and a source gap becomes a styled blank
        }
        if (!plain) wb.sheet_at(1).add_merged_range({700, 0, 700, 1});
        EXPECT_EQ(wb.sheet_at(0).row_count(), 601u);
        EXPECT_EQ(wb.sheet_at(0).get(5, 1)->text(), "заменено");
        EXPECT_EQ(wb.sheet_at(0).get(6, 0)->text(), rows[5][0].text());
        const auto file = dir / (plain ? "plain.xlsx" : "lxw.xlsx");
        wb.save(file);

        xlsx::Reader reader(file);
        for (const char* name : {"Все", "Снова"}) {
            Table t = reader.read_table(name, xlsx::CellMode::Typed);
            ASSERT_EQ(t.rows(), 600u) << name;
            for (std::size_t r = 0; r < 600; ++r) {
                const std::string want = r == 4 ? "заменено" : rows[r][1].text();
                // libxlsxwriter leaves a typed "_x0041_" as it is, so readers decode it.
                if (plain || r % tricky_texts().size() != 0) {
                    ASSERT_EQ(t.at(r, 0).to_text(), rows[r][0].text()) << name << " " << r;
                }
                ASSERT_EQ(t.at(r, 1).to_text(), want) << name << " " << r;
                ASSERT_EQ(t.at(r, 3), Cell(static_cast<int>(r))) << name << " " << r;
                ASSERT_TRUE(t.at(r, 4).is_date()) << name << " " << r;
            }
        }
        if (!test::have_openpyxl()) continue;
        auto book = test::openpyxl_dump(file);
        ASSERT_TRUE(book.ok) << book.error;
        // openpyxl shows control characters (libxlsxwriter: the carriage return too) in Excel's escaped form.
        for (std::size_t k = plain ? 0 : 3; k < tricky_texts().size(); ++k)
            if (k != 1 && k != 7) {
                EXPECT_EQ(book.value("Снова", static_cast<int>(k) + 2, 1), tricky_texts()[k]) << k;
            }
        EXPECT_EQ(book.value("Снова", 3, 2), "Ученик 1");
        EXPECT_EQ(book.cell("Все", 7, 1)->fill_rgb, "FFFFA500");
        EXPECT_EQ(book.cell("Все", 7, 3)->fill_rgb, "FFFFA500");
        EXPECT_EQ(book.value("Все", 601, 4), "599");
    }
    if (test::have_soffice()) {
        auto csv = test::soffice_convert(dir / "plain.xlsx", "csv", dir.path());
        EXPECT_NE(csv.find("Ученик 599"), std::string::npos);
    }
}

// A small entry is inflated at once; a wrong check sum is damage, and sizes in
// the directory that do not fit the data are no reason to give a wrong text.
TEST(XlsxZipReader, SmallEntriesCheckedAsWholes) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "<c>Ученик " + std::to_string(i) + "</c>";
    const auto file = dir / "small.zip";
    {
        xlsx::detail::ZipWriter zip(file, file);
        zip.add("a.xml", std::string_view(text));
        zip.finish();
    }
    const std::string good = test::read_bytes(file);
    const std::size_t central = good.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    auto patched = [&](const char* name, std::initializer_list<std::size_t> at, int delta) {
        std::string bytes = good;
        for (std::size_t i : at) bytes[i] = static_cast<char>(bytes[i] + delta);
        test::write_bytes(dir / name, bytes);
        return dir / name;
    };
    EXPECT_EQ(xlsx::ZipArchive(file).read_all(0), text);

    // Check sum changed in the local header and in the directory.
    const auto crc = patched("crc.zip", {14, central + 16}, 1);
    try {
        (void)xlsx::ZipArchive(crc).read_all(0);
        ADD_FAILURE() << "no error";
    } catch (const xlsx::ZipError& e) {
        EXPECT_EQ(e.kind(), xlsx::ZipError::Kind::Damaged);
    }
    // The size said to be one byte shorter or longer than it is.
    for (int delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        const auto sized = patched("size.zip", {22, central + 24}, delta);
        try {
            EXPECT_EQ(xlsx::ZipArchive(sized).read_all(0), text);
        } catch (const xlsx::ZipError& e) {
            EXPECT_EQ(e.kind(), xlsx::ZipError::Kind::Damaged);
        }
    }
}

// A part beyond one piece is compressed as it is produced; every kind of
// part reads back with its check sum, also one that does not shrink (its
// compressed bytes fill more than one piece).
TEST(XlsxZipWriter, WholeAndStreamedParts) {
    TempDir dir;
    const auto file = dir / "parts.zip";
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) big += "<row r=\"" + std::to_string(i) + "\">Ученик</row>";
    std::string noise(250000, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    {
        xlsx::detail::ZipWriter zip(file, file, 100000);
        zip.add("small.xml", std::string_view("<a/>"));
        zip.add("noise.bin", std::string_view(noise));
        // A part handed over `step` bytes at a time.
        const auto in_steps = [](const std::string& whole, std::size_t step) {
            return [&whole, step, at = std::size_t{0}](xlsx::detail::ByteBuffer& out) mutable {
                if (at >= whole.size()) return false;
                const std::size_t n = std::min(step, whole.size() - at);
                out.append(std::string_view(whole).substr(at, n));
                at += n;
                return true;
            };
        };
        zip.add("noise_streamed.bin", in_steps(noise, 70000));
        zip.add("big.xml", in_steps(big, 30000));
        zip.add("empty.xml", std::string_view());
        zip.finish();
    }
    xlsx::ZipArchive archive(file);
    EXPECT_EQ(archive.read_all(*archive.find("small.xml")), "<a/>");
    EXPECT_EQ(archive.read_all(*archive.find("big.xml")), big);
    EXPECT_EQ(archive.read_all(*archive.find("empty.xml")), "");
    EXPECT_EQ(archive.read_all(*archive.find("noise.bin")), noise);
    EXPECT_EQ(archive.read_all(*archive.find("noise_streamed.bin")), noise);
    if (test::have_openpyxl()) {
        const std::string cmd = test::openpyxl_python() + " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                                          "sys.exit(0 if z.testzip() is None else 1)\" '" +
                                file.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}
