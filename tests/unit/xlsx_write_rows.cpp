// Long plain tails of sheets, written straight into the saved package.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/folders.h"
#include "core/messages.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_write_rows.h"
#include "platform/xlsx/xlsx_writer.h"
#include "platform/xlsx/zip_archive.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::xlsx;
using test::TempDir;

namespace {

constexpr std::size_t kRows = 3000;  // 3000 x 8 cells: past bulk::kMinCells

// The value of the tail cell at (row, col): every kind a plain cell can hold,
// and texts that need escaping.
Cell tail_value(std::size_t r, std::size_t c) {
    switch (c) {
        case 0: return Cell("Строка " + std::to_string(r));
        case 1: return Cell(static_cast<double>(r) * 1.5 - 7);
        case 2: return Cell::boolean(r % 2 == 0);
        case 3: return r % 3 ? Cell("a&b<c>d \"e\" 'f'") : Cell();
        case 4: return Cell(std::string(" ведущий пробел и хвост\t"));
        case 5: return Cell(std::string("ctl\x01\x1F\r\n\tend _x0041_ as typed"));
        case 6: return Cell(1e20 + static_cast<double>(r));
        default: return Cell(std::to_string(r));
    }
}

// A sheet with a styled, merged header and a long plain tail.
Workbook book() {
    Workbook wb(false);
    CellStyle bold;
    bold.bold = true;
    const StyleId b = wb.add_style(bold);
    Sheet& s = wb.add_sheet("Данные");
    s.set(0, 0, Cell("Заголовок"), b);
    s.add_merged_range(MergedRange{0, 0, 0, 3});
    s.set(1, 0, Cell("Дата"), b);
    s.set(1, 1, Cell(DateTime{2024, 9, 1}));
    s.set_column_width(0, 30);
    for (std::size_t r = 2; r < kRows; ++r)
        for (std::size_t c = 0; c < 8; ++c)
            if (Cell v = tail_value(r, c); !v.missing()) s.set(r, c, std::move(v));
    wb.add_sheet("Мало").set(0, 0, Cell("x"));
    return wb;
}

}  // namespace

TEST(BulkRows, TailStartsAfterWhatLibxlsxwriterMustWrite) {
    Workbook wb = book();
    const Sheet& s = *wb.sheet("Данные");
    EXPECT_EQ(bulk::plain_tail_start(s), 2u);
    EXPECT_EQ(bulk::plain_tail_start(*wb.sheet("Мало")), 1u);  // too small: no tail
    Sheet& t = wb.sheet_at(0);
    t.set(kRows - 1, 9, Cell(DateTime{2024, 1, 1}));  // a date needs its number format
    EXPECT_EQ(bulk::plain_tail_start(t), kRows);
    t.set(kRows - 1, 9, Cell());
    t.set_row_options(100, RowOptions{20.0});
    t.set_hyperlink(200, 0, Hyperlink{"https://example.org", "", ""});
    t.set_formula(300, 9, "1+1", Cell(2.0));
    EXPECT_EQ(bulk::plain_tail_start(t), 301u);
    EXPECT_EQ(bulk::plain_tail_start(t, 1u << 30), kRows);
}

// Every cell reads back as it was set, through our reader and through openpyxl.
TEST(BulkRows, ReadsBackAsWritten) {
    TempDir dir;
    const fs::path file = dir / "big.xlsx";
    book().save(file);
    const auto rows = test::sheet_rows(file, "Данные");
    ASSERT_EQ(rows.size(), kRows);
    EXPECT_EQ(rows[1][1], Cell(DateTime{2024, 9, 1}));
    for (std::size_t r = 2; r < kRows; ++r)
        for (std::size_t c = 0; c < 8; ++c) {
            const Cell expected = tail_value(r, c);
            const Cell got = c < rows[r].size() ? rows[r][c] : Cell();
            ASSERT_EQ(got, expected) << "row " << r << " col " << c;
        }
    ZipArchive zip(file);
    const std::string part = zip.read_all(*zip.find("xl/worksheets/sheet1.xml"));
    EXPECT_NE(part.find("<dimension ref=\"A1:H3000\"/>"), std::string::npos);
    EXPECT_NE(part.find("<mergeCell ref=\"A1:D1\"/>"), std::string::npos);

    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto py = test::openpyxl_dump(file);
    ASSERT_TRUE(py.ok) << py.error;
    EXPECT_EQ(py.sheets, (std::vector<std::string>{"Данные", "Мало"}));
    EXPECT_EQ(py.dims.at("Данные"), std::make_pair(3000, 8));
    EXPECT_EQ(py.value("Данные", 3, 1), "Строка 2");
    EXPECT_EQ(py.value("Данные", 3, 2), "-4");
    EXPECT_EQ(py.value("Данные", 3, 3), "True");
    EXPECT_EQ(py.value("Данные", 5, 4), "a&b<c>d \"e\" 'f'");
    EXPECT_EQ(py.value("Данные", 3, 5), " ведущий пробел и хвост\t");
    EXPECT_EQ(py.value("Данные", 2999, 8), "2998");
    EXPECT_EQ(py.width("Данные", 1), 30);
    EXPECT_EQ(py.value("Мало", 1, 1), "x");
}

TEST(BulkRows, OverlongTextCutAndLibreOfficeOpensIt) {
    TempDir dir;
    Workbook wb(false);
    Sheet& s = wb.add_sheet("Лист");
    for (std::size_t r = 0; r < 21000; ++r) s.set(r, 0, Cell("строка " + std::to_string(r)));
    s.set(20999, 1, Cell(std::string(40000, 'x')));
    s.set(20999, 2, Cell(std::numeric_limits<double>::infinity()));
    s.set(20999, 3, Cell(std::nan("")));
    const fs::path file = dir / "long.xlsx";
    wb.save(file);
    const auto rows = test::sheet_rows(file, "Лист");
    ASSERT_EQ(rows.size(), 21000u);
    EXPECT_EQ(rows.back().size(), 3u);
    EXPECT_EQ(rows.back()[1].text().size(), 32767u);
    EXPECT_EQ(rows.back()[2], Cell("inf"));
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir conv;
    const std::string csv = test::soffice_convert(file, "csv", conv.path());
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "строка 0,,");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21000);
}

namespace {

// A sheet with a header of its own and `rows` rows from a source of three
// columns: an orange row and a date near the top, plain rows after them.
struct SourceBook {
    std::vector<std::vector<Cell>> data;
    Workbook wb{false};
    StyleId orange = -1;

    explicit SourceBook(std::size_t rows) {
        for (std::size_t r = 0; r < rows; ++r) data.push_back({tail_value(r, 0), tail_value(r, 1), tail_value(r, 3)});
        data[1][2] = Cell(DateTime{2024, 9, 1});
        CellStyle st;
        st.fill_color = 0xFFA500;
        orange = wb.add_style(st);
        Sheet& s = wb.add_sheet("Источник");
        for (std::size_t c = 0; c < 3; ++c) s.set(0, c, Cell("Колонка " + std::to_string(c)));
        s.set_rows(std::make_shared<Rows>(*this), 1);
    }

    // The data as the sheet's rows from row 2 on, source row 3 orange; a
    // request to cancel comes with the row `cancel_at` when it is set.
    struct Rows : RowSource {
        const SourceBook& b;
        MessageSink* cancel = nullptr;
        std::size_t cancel_at = 0;
        mutable std::size_t calls = 0;
        explicit Rows(const SourceBook& book) : b(book) {}
        std::size_t rows() const override { return b.data.size(); }
        std::size_t cols() const override { return 3; }
        const Cell& at(std::size_t r, std::size_t c) const override { return b.data[r][c]; }
        StyleId row_cells(std::size_t r, const Cell** out) const override {
            if (cancel && ++calls == cancel_at) cancel->request_cancel();
            for (std::size_t c = 0; c < 3; ++c) out[c] = &b.data[r][c];
            return r == 3 ? b.orange : StyleId{-1};
        }
    };
};

}  // namespace

// Rows taken from a source reach the fast writer too: its tail starts below
// the last styled or dated source row, and every row reads back as it was.
TEST(BulkRows, RowSourceTailReadsBack) {
    SourceBook b(12000);
    const Sheet& s = *b.wb.sheet("Источник");
    EXPECT_EQ(bulk::plain_tail_start(s), 5u);  // source row 3 (sheet row 5) is orange
    EXPECT_EQ(bulk::plain_tail_start(SourceBook(100).wb.sheet_at(0)), 101u);  // too small: no tail

    TempDir dir;
    const fs::path file = dir / "source.xlsx";
    b.wb.save(file);
    const auto rows = test::sheet_rows(file, "Источник");
    ASSERT_EQ(rows.size(), 12001u);
    EXPECT_EQ(rows[0][2], Cell("Колонка 2"));
    EXPECT_EQ(rows[2][2], Cell(DateTime{2024, 9, 1}));
    for (std::size_t r = 0; r < b.data.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            const Cell got = c < rows[r + 1].size() ? rows[r + 1][c] : Cell();
            ASSERT_EQ(got, b.data[r][c]) << "source row " << r << " col " << c;
        }
    ZipArchive zip(file);
    const std::string part = zip.read_all(*zip.find("xl/worksheets/sheet1.xml"));
    EXPECT_NE(part.find("<dimension ref=\"A1:C12001\"/>"), std::string::npos);
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto py = test::openpyxl_dump(file);
    ASSERT_TRUE(py.ok) << py.error;
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(py.cell("Источник", 5, c)->fill_rgb, "FFFFA500") << c;
    EXPECT_EQ(py.value("Источник", 12001, 1), "Строка 11999");
}

// A cancel request reaches the rows written while compressing: the save
// stops, and neither the file nor any temporary part stays behind.
TEST(BulkRows, CancelStopsTheTails) {
    SourceBook b(200000);
    RecordingSink sink;
    auto rows = std::make_shared<SourceBook::Rows>(b);
    rows->cancel = &sink;
    rows->cancel_at = 150000;  // while the rows are written and compressed
    b.wb.sheet_at(0).set_rows(rows, 1);
    TempDir dir;
    EXPECT_THROW(b.wb.save(dir / "c.xlsx", sink), RunCancelled);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(sink.finished_outputs().empty());
}
