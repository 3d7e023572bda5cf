// Cells and ranges read by address, formula results, .xlsm workbooks.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_cells.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/test_support.h"
#include "support/zip_builder.h"

using namespace veltara;
using namespace veltara::xlsx;
using test::TempDir;

namespace {

// Goes into both the workbook part and the sheet part, which have to declare the same main
// namespace for their elements to be recognised.
const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Gives one Relationship element. `kind` is appended to the officeDocument relationship base, so
// only kinds under that base can be made here; the macro project's type lies under another base
// and is written out by hand below.
std::string rel(const std::string& id, const std::string& kind, const std::string& target) {
    return R"(<Relationship Id=")" + id +
           R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + kind + R"(" Target=")" +
           target + R"("/>)";
}

// A one-sheet workbook of the given sheet data, with the content types of a
// macro-enabled workbook and a macro part when `macros` is set.
void write_raw_book(const fs::path& file, const std::string& sheet_data, bool macros) {
    // The content type of the workbook part is what declares a package macro-enabled. The file's
    // extension is chosen separately by the caller, so the two have to be kept in step there.
    const std::string main_type = macros ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                                         : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    // A reader gets to the cells by links: _rels/.rels names xl/workbook.xml, whose rId1 leads
    // through workbook.xml.rels to sheet1.xml. `sheet_data` is pasted in as it stands, so it must
    // already be escaped XML. No shared strings part is written.
    std::vector<test::ZipEntry> e{
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType=")" + main_type + R"("/></Types>)"},
        {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                            rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns=")" + kNs +
                                R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             rel("rId1", "worksheet", "worksheets/sheet1.xml") +
             (macros ? R"(<Relationship Id="rId9" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/>)"
                     : "") +
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         R"(<?xml version="1.0"?><worksheet xmlns=")" + kNs + R"("><sheetData>)" + sheet_data + "</sheetData></worksheet>"},
    };
    if (macros) e.push_back({"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 macros", 10)});
    test::write_zip(file, e);
}

// Only for addresses known to parse: the result is dereferenced unchecked. A text that may fail
// goes to parse_range itself.
Range range(const char* a1) { return *parse_range(a1); }

}  // namespace

TEST(XlsxCells, RangesAndCellsOfOneSheet) {
    TempDir dir;
    const fs::path file = dir / "book.xlsx";
    // The gaps matter: row 2 has no cells at all and B3 is empty between two filled cells.
    test::write_workbook(file, {{"Лист1",
                                 {
                                     {Cell("a"), Cell(1.0), Cell(2.0)},
                                     {},
                                     {Cell("c"), Cell(), Cell(DateTime{2024, 9, 1})},
                                 }}});
    Reader reader(file);
    // The ranges are not in sheet order and two of them need row 3. Blocks come back in the order
    // asked, so blocks[1] is A3 although B1:C3 ends on the same row.
    const auto blocks = read_ranges(reader, "Лист1", {range("B1:C3"), range("A3:A3"), range("C5:D6")}, CellMode::Typed);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[0].rows.size(), 3u);
    EXPECT_EQ(blocks[0].rows[0], (std::vector<Cell>{Cell(1.0), Cell(2.0)}));
    EXPECT_EQ(blocks[0].rows[1], (std::vector<Cell>{Cell(), Cell()}));
    EXPECT_EQ(blocks[0].rows[2], (std::vector<Cell>{Cell(), Cell(DateTime{2024, 9, 1})}));
    EXPECT_EQ(blocks[1].rows[0][0], Cell("c"));
    // Beyond the sheet's values: empty cells, as wide and high as the range.
    EXPECT_EQ(blocks[2].rows, (std::vector<std::vector<Cell>>(2, std::vector<Cell>(2))));

    // Positions are (row, column) from 0, so {2, 2} is C3. A position asked for twice is answered
    // twice, and a date without a time reads as midnight in text mode.
    EXPECT_EQ(read_cells(reader, "Лист1", {{0, 0}, {2, 2}, {0, 0}}, CellMode::Text),
              (std::vector<Cell>{Cell("a"), Cell("2024-09-01 00:00:00"), Cell("a")}));
    EXPECT_THROW(read_cells(reader, "Нет такого", {{0, 0}}, CellMode::Text), XlsxError);

    const SheetExtent extent = read_extent(reader, "Лист1");
    // Extents are counts up to the last used row and column, so the empty row 2 is included.
    EXPECT_EQ(extent.rows, 3u);
    EXPECT_EQ(extent.cols, 3u);
}

// Rows below the last one asked for are never read: damage there does not
// stop a read of the cells above it, while the whole sheet cannot be read.
TEST(XlsxCells, StopsAfterTheLastRowNeeded) {
    TempDir dir;
    const fs::path file = dir / "book.xlsx";
    // A3 points at shared string 999 in a package without shared strings, so its value cannot be
    // resolved.
    write_raw_book(file,
                   R"(<row r="1"><c r="A1"><v>7</v></c></row><row r="2"><c r="A2"><v>8</v></c></row>)"
                   R"(<row r="3"><c r="A3" t="s"><v>999</v></c></row>)",
                   false);
    Reader reader(file);
    // {1, 0} is A2, which makes row 2 the last row needed.
    EXPECT_EQ(read_cells(reader, "Лист1", {{1, 0}}, CellMode::Typed)[0], Cell(8.0));
    EXPECT_EQ(read_ranges(reader, "Лист1", {range("A1:A2")}, CellMode::Typed)[0].rows[0][0], Cell(7.0));
    // The extent depends on every row, so this call gets as far as A3 and fails.
    EXPECT_THROW(read_extent(reader, "Лист1"), XlsxError);
}

// A formula gives the result saved with it; without one the cell is empty.
// A macro-enabled workbook reads like any other.
TEST(XlsxCells, FormulaResultsAndMacroWorkbooks) {
    TempDir dir;
    // One cell for each kind of outcome: a saved number, a saved string, a formula with no saved
    // result, and a saved error, which typed mode gives as an empty cell.
    const std::string data =
        R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c><c r="B1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>)"
        R"(<c r="C1"><f>A1*3</f></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>)";
    for (bool macros : {false, true}) {
        SCOPED_TRACE(macros ? "xlsm" : "xlsx");
        const fs::path file = dir / (macros ? "book.xlsm" : "book.xlsx");
        write_raw_book(file, data, macros);
        Reader reader(file);
        EXPECT_EQ(read_cells(reader, "Лист1", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, CellMode::Typed),
                  (std::vector<Cell>{Cell(2.0), Cell("ab"), Cell(), Cell()}));
    }
}

TEST(XlsxCells, AddressesThatNameNoCell) {
    // Row 0 does not exist, "A1:" and "AB14x" go on after a complete address, and "1A" has its
    // parts reversed. XFE is one column past the last, XFD, and 1048577 is one row past the last.
    for (const char* a : {"ZZZ0", "A0", "A1:", "AB14x", "XFE1", "A1048577", "", "1A"}) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(parse_cell_ref(a));
    }
    EXPECT_FALSE(parse_range("A1:"));
    // Both ends count: rows 5 to 15 are 11, columns A to C are 3, and 11 * 3 = 33.
    EXPECT_EQ(range_cells(range("A5:C15")), 33u);
}
