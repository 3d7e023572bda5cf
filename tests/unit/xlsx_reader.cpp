// The .xlsx reader on handcrafted packages (every XML variant that writers
// produce), on a file written by openpyxl, and on damaged input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/xlsx/xlsx_read_package.h"
#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_read_xml.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"
#include "support/zip_builder.h"

namespace veltara::xlsx {
namespace {

using test::TempDir;
using test::ZipEntry;

// Main spreadsheet namespace. The handmade workbook and sheet parts declare it as their default
// namespace, except for one sheet in PartLayouts that binds it to the prefix x and must read the
// same way.
const char* kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Namespace of the id attribute that ties a sheet entry to its relationship. Most books here bind
// it to the prefix r, PartLayouts to rel, so the prefix itself must not matter.
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Only the two extension defaults are declared, with no entry for the workbook, a sheet or the
// styles. A book built on this can be read only if its parts are found through relationships and
// not through their content types.
std::string content_types() {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
}

// The items are joined as they come, so each must be a finished Relationship element, normally
// made by rel().
std::string rels(const std::vector<std::string>& items) {
    std::string s = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& i : items) s += i;
    return s + "</Relationships>";
}

// The kind is the last word of the relationship type, such as "worksheet" or "styles". The target
// goes in unchanged, which lets a test pass leading slashes, dot segments or percent escapes
// straight to the reader.
std::string rel(const std::string& id, const std::string& kind, const std::string& target) {
    return R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
           kind + R"(" Target=")" + target + R"("/>)";
}

// Wraps row XML in a full sheet part. The dimension claims the whole grid, A1:XFD1048576, whatever
// the rows hold, so any test that expects a small table also proves that its size comes from the
// cells. Nothing is escaped, which the damaged cases rely on to inject bad markup.
std::string worksheet(const std::string& sheet_data) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns=")") + kNs +
           R"(" xmlns:r=")" + kRelNs + R"("><dimension ref="A1:XFD1048576"/><sheetData>)" + sheet_data +
           "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

// Styles used by the cell cases: the index of each xf is noted.
const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="6">
 <numFmt numFmtId="164" formatCode="dd\.mm\.yyyy"/>
 <numFmt numFmtId="165" formatCode="0.00&quot; руб.&quot;"/>
 <numFmt numFmtId="166" formatCode="[Red]0.00"/>
 <numFmt numFmtId="167" formatCode="[$-419]d\ mmmm\ yyyy"/>
 <numFmt numFmtId="168" formatCode="0\d"/>
 <numFmt numFmtId="169" formatCode="[h]:mm"/>
</numFmts>
<cellXfs count="8">
 <xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="164"/><xf numFmtId="165"/>
 <xf numFmtId="166"/><xf numFmtId="167"/><xf numFmtId="21"/><xf numFmtId="168"/><xf numFmtId="169"/>
</cellXfs></styleSheet>)";

// Entry 0 is plain text. Entry 1 joins its two runs to "Петров " with the kept trailing space,
// while the phonetic run must not show up. In entry 2 _x000D_ stands for a carriage return and
// _x005F_ for an underscore, so the x0041_ after it stays literal text instead of turning into
// "A".
const char* kSharedStrings = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Иванов Иван</t></si>
<si><r><rPr><b/></rPr><t>Пет</t></r><r><t xml:space="preserve">ров </t></r><rPh sb="0" eb="1"><t>ペ</t></rPh><phoneticPr fontId="1"/></si>
<si><t>a_x000D_b_x005F_x0041_</t></si>
</sst>)";

// Parts of a one-sheet workbook that a test may replace. Strings and styles have usable defaults,
// so most tests set just the sheet, which has none and must be filled in before write_book().
struct Book {
    std::string sheet;  // the sheet part
    std::string strings = kSharedStrings;
    std::string styles = kStyles;
    // Raw XML put in front of the sheets element, for instance a workbookPr with the date system.
    // Left empty, it adds nothing to the workbook part.
    std::string workbook_pr;
};

// Writes a conventional package with the single sheet "Лист1". The r:id in the workbook and the Id
// in its relationships must stay equal (rId1), since that pair is what leads from the sheet name
// to worksheets/sheet1.xml.
void write_book(const fs::path& file, const Book& b) {
    std::vector<ZipEntry> e{
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", rels({rel("rId1", "officeDocument", "xl/workbook.xml")})},
        {"xl/workbook.xml", std::string(R"(<?xml version="1.0"?><workbook xmlns=")") + kNs + R"(" xmlns:r=")" +
                                kRelNs + R"(">)" + b.workbook_pr +
                                R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", "worksheet", "worksheets/sheet1.xml"), rel("rId2", "styles", "styles.xml"),
               rel("rId3", "sharedStrings", "sharedStrings.xml")})},
        {"xl/worksheets/sheet1.xml", b.sheet},
        {"xl/styles.xml", b.styles},
        {"xl/sharedStrings.xml", b.strings},
    };
    test::write_zip(file, e);
}

// Runs one piece of row XML through the whole path: package on disk, reader, table. The reader is
// a temporary that is gone after the return statement, so callers work on a table that has
// outlived it. The header row is left at its default.
Table read_sheet_data(const std::string& data, CellMode mode = CellMode::Text, const std::string& workbook_pr = "") {
    TempDir dir;
    auto f = dir / "book.xlsx";
    Book b;
    b.sheet = worksheet(data);
    b.workbook_pr = workbook_pr;
    write_book(f, b);
    return Reader(f).read_table("Лист1", mode);
}

// One data cell under a header "h": what it reads as in Text mode.
std::optional<std::string> text_of(const std::string& cell_xml, const std::string& workbook_pr = "") {
    // B2 holds a value so that row 2 survives when the cell under test is missing. Trailing rows
    // without any value are dropped, and the row count would then be 0 instead of 1.
    Table t = read_sheet_data(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row><row r="2">)" +
                                  cell_xml + R"(<c r="B2"><v>0</v></c></row>)",
                              CellMode::Text, workbook_pr);
    EXPECT_EQ(t.rows(), 1u);
    // Returns before indexing a row that may not exist. The nullopt looks like a missing cell to
    // the caller, but the expectation above has already failed the test by then.
    if (t.rows() != 1) return std::nullopt;
    // Row 0 of the table is sheet row 2, as the header row is not counted, so this is cell A2.
    const Cell& c = t.at(0, 0);
    if (c.missing()) return std::nullopt;
    EXPECT_TRUE(c.is_text());
    return c.to_text();
}

TEST(XlsxReaderCells, TextModeValues) {
    struct Case {
        const char* what;
        std::string cell;
        std::optional<std::string> want;
    };
    // The s values index kStyles from 0: 1 is built-in 14, 2 is dd\.mm\.yyyy, 3 the quoted suffix,
    // 4 [Red], 5 the locale prefix, 6 built-in 21, 7 the escaped d and 8 [h]:mm. Serial 1 is
    // 1900-01-01, which makes 0.75 read as 1899-12-31 18:00. Because the 1900 system counts a 29
    // February 1900 that never was, serials after 60 run one day ahead, and 45306 is 2024-01-15.
    const std::vector<Case> cases = {
        {"shared string", R"(<c r="A2" t="s"><v>0</v></c>)", "Иванов Иван"},
        {"rich text runs joined, phonetic run left out", R"(<c r="A2" t="s"><v>1</v></c>)", "Петров "},
        {"_xHHHH_ escapes decoded", R"(<c r="A2" t="s"><v>2</v></c>)", "a\rb_x0041_"},
        {"inline rich string", R"(<c r="A2" t="inlineStr"><is><r><t>Ив</t></r><r><t>ан</t></r></is></c>)", "Иван"},
        {"entities and character references",
         R"(<c r="A2" t="inlineStr"><is><t>&lt;a&amp;b&gt; &quot;&apos; &#1040;&#x411;</t></is></c>)", "<a&b> \"' АБ"},
        {"CDATA and line ends", "<c r=\"A2\" t=\"inlineStr\"><is><t>x<![CDATA[<&>]]>\r\ny</t></is></c>", "x<&>\ny"},
        {"spaces kept", R"(<c r="A2" t="inlineStr"><is><t xml:space="preserve">  a  </t></is></c>)", "  a  "},
        {"formula string result", R"(<c r="A2" t="str"><f>A1&amp;"x"</f><v>hx</v></c>)", "hx"},
        {"logical true", R"(<c r="A2" t="b"><v>1</v></c>)", "True"},
        {"logical false", R"(<c r="A2" t="b"><v>0</v></c>)", "False"},
        {"error value is missing", R"(<c r="A2" t="e"><v>#DIV/0!</v></c>)", std::nullopt},
        {"empty styled cell is missing", R"(<c r="A2" s="1"/>)", std::nullopt},
        {"whole number with zero fraction", R"(<c r="A2"><v>5.0</v></c>)", "5"},
        {"decimal number, shortest form", R"(<c r="A2"><v>0.10000000000000001</v></c>)", "0.1"},
        {"exponent form", R"(<c r="A2" t="n"><v>1E-3</v></c>)", "0.001"},
        {"negative whole", R"(<c r="A2"><v>-12</v></c>)", "-12"},
        {"built-in date format 14", R"(<c r="A2" s="1"><v>45306</v></c>)", "2024-01-15 00:00:00"},
        {"custom date format with escapes", R"(<c r="A2" s="2"><v>45306.5</v></c>)", "2024-01-15 12:00:00"},
        {"quoted text is no date", R"(<c r="A2" s="3"><v>45306</v></c>)", "45306"},
        {"colour in brackets is no date", R"(<c r="A2" s="4"><v>45306</v></c>)", "45306"},
        {"locale in brackets, date after it", R"(<c r="A2" s="5"><v>45306</v></c>)", "2024-01-15 00:00:00"},
        {"escaped d is no date", R"(<c r="A2" s="7"><v>3</v></c>)", "3"},
        {"time only keeps the serial's date part", R"(<c r="A2" s="6"><v>0.75</v></c>)", "1899-12-31 18:00:00"},
        {"elapsed hours read as date", R"(<c r="A2" s="8"><v>1.5</v></c>)", "1900-01-01 12:00:00"},
        {"style index past the table", R"(<c r="A2" s="99"><v>45306</v></c>)", "45306"},
        {"ISO date cell", R"(<c r="A2" t="d"><v>2024-01-15T08:30:00</v></c>)", "2024-01-15 08:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The optionals keep a missing cell apart from a cell with empty text: nullopt matches
        // nothing but nullopt.
        EXPECT_EQ(text_of(c.cell), c.want);
    }
}

// Numbers in the form their shortest text takes are kept as written; any
// other form reads as the number it stands for.
TEST(XlsxReaderCells, NumberTextForms) {
    // Each number is read twice: text is what Text mode gives, typed the double that Typed mode
    // must hold.
    struct Case {
        const char* v;
        const char* text;
        double typed;
    };
    // 9.699999999999999 parses to the same double as 9.7, whose shortest text is "9.7".
    // 12345678901234567890 has no exact double, and the nearest one is written out in full as
    // 12345678901234567168. Small fractions may turn to exponent form (0.00001 gives 1e-05), while
    // whole numbers such as 1e5 are spelled out. Leading zeros, a plus sign and outer spaces are
    // dropped.
    const std::vector<Case> cases = {
        {"0", "0", 0.0},
        {"-0", "0", -0.0},
        {"007", "7", 7.0},
        {"-007", "-7", -7.0},
        {"123456789012345", "123456789012345", 123456789012345.0},
        {"1234567890123456", "1234567890123456", 1234567890123456.0},
        {"12345678901234567890", "12345678901234567168", 12345678901234567890.0},
        {"-0.5", "-0.5", -0.5},
        {"0.005", "0.005", 0.005},
        {"0.00001", "1e-05", 0.00001},
        {"1.10", "1.1", 1.1},
        {"12345678901234.5", "12345678901234.5", 12345678901234.5},
        {"9.699999999999999", "9.7", 9.7},
        {"1e5", "100000", 100000.0},
        {" +5 ", "5", 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        const std::string cell = std::string(R"(<c r="A2"><v>)") + c.v + "</v></c>";
        EXPECT_EQ(text_of(cell), c.text);
        // No filler cell is needed beside this one, unlike in text_of(): every case holds a
        // number, so the row is never empty.
        Table typed = read_sheet_data(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row><row r="2">)" +
                                          cell + "</row>",
                                      CellMode::Typed);
        // Stops the test here if the row is gone, since the next line would index past the table.
        ASSERT_EQ(typed.rows(), 1u);
        EXPECT_EQ(typed.at(0, 0), Cell(c.typed));
    }
}

TEST(XlsxReaderCells, Date1904System) {
    // Serial 0 is the day on which the two systems differ most plainly: 1904-01-01 in one,
    // 1899-12-31 in the other. The flag is accepted both as "1" and as "true", and "0" counts the
    // same as no flag.
    const std::string cell = R"(<c r="A2" s="1"><v>0</v></c>)";
    EXPECT_EQ(text_of(cell, R"(<workbookPr date1904="1"/>)"), "1904-01-01 00:00:00");
    EXPECT_EQ(text_of(cell, R"(<workbookPr date1904="true"/>)"), "1904-01-01 00:00:00");
    EXPECT_EQ(text_of(cell, R"(<workbookPr date1904="0"/>)"), "1899-12-31 00:00:00");
}

// A duration ("[h]:mm", an elapsed time) is no day of a calendar: it reads
// alike in both date systems.
TEST(XlsxReaderCells, Date1904SystemKeepsDurations) {
    // Style 8 is [h]:mm, so 1.5 means 36 elapsed hours. Counted from the zero point 1899-12-31
    // that gives 1900-01-01 12:00, and the 1904 flag must not move it by four years.
    const std::string duration = R"(<c r="A2" s="8"><v>1.5</v></c>)";
    EXPECT_EQ(text_of(duration, R"(<workbookPr date1904="1"/>)"), "1900-01-01 12:00:00");
    EXPECT_EQ(text_of(duration), "1900-01-01 12:00:00");
    struct Case {
        std::uint32_t id;
        const char* code;
        bool elapsed;
    };
    // Ids 46 and 21 are decided by number alone, as their code is empty. For other ids a bracket
    // counts as elapsed when it repeats one of h, m or s in either case, as in [h], [MM] or [ss].
    // Mixed letters, an empty bracket, a colour, a locale and a bracket inside quotes do not
    // count.
    const Case cases[] = {
        {46, "", true},           {21, "", false},         {164, "[h]:mm:ss", true}, {164, "[MM]:ss", true},
        {164, "[ss].00", true},   {164, "h:mm:ss", false}, {164, "[Red]0.00", false}, {164, "[$-419]d mmmm", false},
        {164, "\"[h]\" 0", false}, {164, "[hm]", false},   {164, "[]0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(is_elapsed_format(c.id, c.code), c.elapsed);
    }
}

TEST(XlsxReaderCells, TypedAndFormulaModes) {
    // D2 carries the text of shared formula 0 and its range D2:D3, while D3 carries just the
    // number si="0" and must derive its formula from D2. Column A holds a number and then a
    // string, which shows that types are kept for each cell and not for the column.
    const std::string data =
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>n</t></is></c><c r="B1" t="inlineStr"><is><t>d</t></is></c>)"
        R"(<c r="C1" t="inlineStr"><is><t>b</t></is></c><c r="D1" t="inlineStr"><is><t>f</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>2.5</v></c><c r="B2" s="1"><v>45306</v></c><c r="C2" t="b"><v>1</v></c>)"
        R"(<c r="D2"><f t="shared" ref="D2:D3" si="0">A2*2</f><v>5</v></c></row>)"
        R"(<row r="3"><c r="A3" t="s"><v>0</v></c><c r="D3"><f t="shared" si="0"/><v>7</v></c></row>)";
    // In Typed mode a formula cell gives its stored result, so D2 reads as 5 and not as its
    // formula.
    Table typed = read_sheet_data(data, CellMode::Typed);
    ASSERT_EQ(typed.rows(), 2u);
    EXPECT_EQ(typed.at(0, 0), Cell(2.5));
    EXPECT_EQ(typed.at(0, 1), Cell(DateTime{2024, 1, 15}));
    EXPECT_EQ(typed.at(0, 2), Cell::boolean(true));
    EXPECT_EQ(typed.at(0, 3), Cell(5.0));
    EXPECT_EQ(typed.at(1, 0), Cell("Иванов Иван"));

    // Formula mode changes only the cells that have a formula: they give "=" and the formula text,
    // and their stored results 5 and 7 are left out. Other cells keep the value they have in Typed
    // mode.
    Table f = read_sheet_data(data, CellMode::Formula);
    EXPECT_EQ(f.at(0, 3), Cell("=A2*2"));
    EXPECT_EQ(f.at(1, 3), Cell("=A3*2"));  // a dependent of a shared formula, moved down one row
    EXPECT_EQ(f.at(0, 0), Cell(2.5));
}

TEST(XlsxReaderCells, SharedFormulaMoves) {
    // The formula text comes without "=". Rows and cols are the distance from the cell that holds
    // the shared text to the dependent one, and they may be negative.
    struct Case {
        const char* formula;
        long long rows, cols;
        const char* want;
    };
    // Parts behind $ stay and the others move: two rows down and one column right turns A1 into
    // B3, C$3 into D$3 and $D4 into $D6. Function names such as LOG10, quoted sheet names, string
    // literals, table references and the exponent in 1.5E+10 look like references but must stay as
    // they are. A reference pushed off the grid, above row 1 or right of XFD, becomes #REF!.
    const std::vector<Case> cases = {
        {"A1+$B$2+C$3+$D4", 2, 1, "B3+$B$2+D$3+$D6"},
        {"SUM(A1:B2)*LOG10(A1)", 1, 0, "SUM(A2:B3)*LOG10(A2)"},
        {"'Лист 2'!A1&\"A1\"&Sheet2!B1", 1, 1, "'Лист 2'!B2&\"A1\"&Sheet2!C2"},
        {"SUM(A:A)+SUM(1:$2)+T[[#This Row],[A1]]", 3, 2, "SUM(C:C)+SUM(4:$2)+T[[#This Row],[A1]]"},
        {"A1*1.5E+10+TRUE", 0, 0, "A1*1.5E+10+TRUE"},
        {"A1+B2", -1, 0, "#REF!+B1"},
        {"XFD1", 0, 1, "#REF!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(shift_formula(c.formula, c.rows, c.cols), c.want);
    }
}

// Packages as different writers lay them out.
TEST(XlsxReaderPackage, PartLayouts) {
    const std::string sheet_a = worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
    // No r attributes at all, a namespace prefix, and the elements before sheetData.
    const std::string sheet_b =
        std::string(R"(<x:worksheet xmlns:x=")") + kNs +
        R"("><x:sheetViews><x:sheetView/></x:sheetViews><x:sheetData><x:row><x:c t="inlineStr"><x:is><x:t>a</x:t></x:is></x:c>)"
        R"(<x:c><x:v>1</x:v></x:c></x:row><x:row/><x:row><x:c/><x:c><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>)";
    TempDir dir;
    auto f = dir / "layout.xlsm";
    // The workbook sits in book/ instead of xl/, and there is no styles part. Targets come in
    // absolute and relative form: "./sheets/../sheets/b%20x.xml" has to lose its dot segments and
    // have %20 decoded before it matches the entry "book/sheets/b x.xml".
    test::write_zip(f, {
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", rels({rel("rId1", "officeDocument", "/book/main.xml")})},
        {"book/main.xml", std::string(R"(<workbook xmlns=")") + kNs + R"(" xmlns:rel=")" + kRelNs +
                              R"("><sheets><sheet name="Второй" sheetId="2" rel:id="rB"/>)"
                              R"(<sheet name="Первый" sheetId="1" state="hidden" rel:id="rA"/></sheets></workbook>)"},
        {"book/_rels/main.xml.rels",
         rels({rel("rA", "worksheet", "/book/sheets/a.xml"), rel("rB", "worksheet", "./sheets/../sheets/b%20x.xml"),
               rel("rS", "sharedStrings", "/book/strings.xml")})},
        {"book/sheets/a.xml", sheet_a},
        {"book/sheets/b x.xml", sheet_b},
        {"book/strings.xml", kSharedStrings},
    });
    Reader r(f);
    // Names follow the order of the sheets element, not sheetId, and a hidden sheet is listed like
    // the rest.
    EXPECT_EQ(r.sheet_names(), (std::vector<std::string>{"Второй", "Первый"}));
    EXPECT_TRUE(r.has_sheet("Первый"));
    // Sheet names are matched by exact case.
    EXPECT_FALSE(r.has_sheet("первый"));
    EXPECT_EQ(r.read_header("Первый"), std::vector<std::string>{"Иванов Иван"});

    // Without r attributes, places come from counting: each row and each cell follows the one
    // before it. An empty cell element still takes its place, so the 2 lands in the second column
    // of the third row.
    Table b = r.read_table("Второй");
    ASSERT_EQ(b.names(), (std::vector<std::string>{"a", "1"}));
    ASSERT_EQ(b.rows(), 2u);  // the empty second row is kept as a row of missing cells
    EXPECT_TRUE(b.at(0, 0).missing());
    EXPECT_TRUE(b.at(0, 1).missing());
    EXPECT_TRUE(b.at(1, 0).missing());
    EXPECT_EQ(b.at(1, 1), Cell("2"));
}

TEST(XlsxReaderPackage, SheetInfo) {
    TempDir dir;
    auto f = dir / "info.xlsx";
    Book b;
    // Built by hand because worksheet() has no room for views, columns and merges around
    // sheetData. The XML counts rows and columns from 1, while the values checked below count from
    // 0.
    b.sheet = std::string(R"(<worksheet xmlns=")") + kNs + R"("><sheetViews><sheetView workbookViewId="0">)"
              R"(<pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>)"
              R"(<sheetFormatPr defaultRowHeight="15" defaultColWidth="9.5"/>)"
              R"(<cols><col min="1" max="1" width="30.5" customWidth="1"/><col min="3" max="5" width="4" hidden="1" outlineLevel="1"/></cols>)"
              R"(<sheetData><row r="1" ht="40" customHeight="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"
              R"(<row r="4" hidden="1"/></sheetData><mergeCells count="2"><mergeCell ref="A1:B1"/><mergeCell ref="C3:D5"/></mergeCells></worksheet>)";
    write_book(f, b);
    SheetInfo info = Reader(f).read_sheet_info("Лист1");
    // Must hold before the optional is dereferenced on the next line.
    ASSERT_TRUE(info.frozen);
    // CellRef is row first, then column. Two frozen rows and one frozen column make {2, 1}, the
    // first cell that still scrolls, which is B3.
    EXPECT_EQ(*info.frozen, (CellRef{2, 1}));
    EXPECT_EQ(info.default_row_height, 15.0);
    EXPECT_EQ(info.default_column_width, 9.5);
    ASSERT_EQ(info.columns.size(), 2u);
    EXPECT_EQ(info.columns[0].width, 30.5);
    EXPECT_FALSE(info.columns[0].hidden);
    // min="3" max="5" in the XML is the inclusive range 2 to 4 here, so both ends shift by one.
    EXPECT_EQ(info.columns[1].first, 2u);
    EXPECT_EQ(info.columns[1].last, 4u);
    EXPECT_TRUE(info.columns[1].hidden);
    EXPECT_EQ(info.columns[1].outline_level, 1u);
    // Row 2 has no height and no hidden flag, so it is not listed. The entries are rows 1 and 4 of
    // the sheet, and the second one therefore has index 3.
    ASSERT_EQ(info.rows.size(), 2u);
    EXPECT_EQ(info.rows[0].row, 0u);
    EXPECT_EQ(info.rows[0].height, 40.0);
    EXPECT_EQ(info.rows[1].row, 3u);
    EXPECT_TRUE(info.rows[1].hidden);
    ASSERT_EQ(info.merged.size(), 2u);
    EXPECT_EQ(info.merged[1].first, (CellRef{2, 2}));
    EXPECT_EQ(info.merged[1].last, (CellRef{4, 3}));
}

TEST(XlsxReaderPackage, PathHelpers) {
    // A relative target starts from the folder of the part that names it, and a leading slash
    // starts from the package root. Either way the result has no leading slash.
    EXPECT_EQ(resolve_target("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/worksheets/sheet1.xml", "../drawings/d1.xml"), "xl/drawings/d1.xml");
    // The first ".." climbs from xl/ to the root and the second would leave the package, so there
    // is no result at all instead of a shortened path.
    EXPECT_EQ(resolve_target("xl/workbook.xml", "../../etc/passwd"), std::nullopt);
    EXPECT_EQ(rels_part_of("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    // The empty name stands for the package itself, whose relationships lie at the root.
    EXPECT_EQ(rels_part_of(""), "_rels/.rels");

    EXPECT_EQ(column_letters(0), "A");
    EXPECT_EQ(column_letters(26), "AA");
    // XFD is the last column: 24*676 + 6*26 + 4 = 16384 counted from 1, hence 16383 counted from
    // 0. The next one, XFE, is refused below.
    EXPECT_EQ(column_letters(16383), "XFD");
    EXPECT_EQ(column_index("XFD"), 16383u);
    EXPECT_EQ(column_index("XFE"), std::nullopt);
    // The $ signs are accepted and ignored, and row 12 of column B becomes {11, 1}. Row numbers
    // are valid from 1 to 1048576, so B0 and A1048577 give nothing.
    EXPECT_EQ(parse_cell_ref("$B$12"), (CellRef{11, 1}));
    EXPECT_EQ(parse_cell_ref("B0"), std::nullopt);
    EXPECT_EQ(parse_cell_ref("A1048577"), std::nullopt);
    // The corners are given in reverse on purpose: first must come out as the top left and last as
    // the bottom right.
    auto range = parse_range("C3:A1");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, (CellRef{0, 0}));
    EXPECT_EQ(range->last, (CellRef{2, 2}));
    EXPECT_EQ(cell_name({11, 1}), "B12");
}

// The text is put in without escaping, so a caller can pass a reference such as &#1040; on purpose
// and must escape any literal & or < itself.
std::string inline_cell(const std::string& ref, const std::string& text) {
    return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
}

TEST(XlsxReaderTable, HeaderNamingAndRowRules) {
    // Row 1: a title above the header; row 3 is the header, rows 4.. data.
    const std::string data = "<row r=\"1\">" + inline_cell("A1", "Отчёт") + "</row>" +
                             "<row r=\"3\">" + inline_cell("A3", "a") + inline_cell("C3", "a") +
                             inline_cell("D3", "a.1") + inline_cell("E3", "a") + inline_cell("F3", "") +
                             "<c r=\"G3\"><v>7</v></c></row>" +
                             "<row r=\"4\">" + inline_cell("A4", "x") + "<c r=\"K4\" s=\"1\"/></row>" +
                             "<row r=\"5\" s=\"1\" customFormat=\"1\"><c r=\"A5\" s=\"1\"/></row>" +
                             "<row r=\"7\">" + inline_cell("I7", "wide") + "</row>" +
                             "<row r=\"8\" s=\"1\"/><row r=\"9\"><c r=\"L9\" s=\"1\"></c><c r=\"M9\"><v></v></c></row>";
    TempDir dir;
    auto f = dir / "t.xlsx";
    Book b;
    b.sheet = worksheet(data);
    write_book(f, b);
    Reader r(f);
    // The header row is counted from 1 as in the sheet, so 3 means the row with A3.
    Table t = r.read_table("Лист1", CellMode::Text, 3);
    // The second "a" cannot become "a.1", because D3 already has that name, so it takes "a.2" and
    // the third takes "a.3". Empty headers are numbered by their column from 0. The table is nine
    // columns wide because of I7, while K4, L9 and M9 have no value and add no width.
    EXPECT_EQ(t.names(), (std::vector<std::string>{"a", "Unnamed: 1", "a.2", "a.1", "a.3", "Unnamed: 5", "7",
                                                   "Unnamed: 7", "Unnamed: 8"}));
    ASSERT_EQ(t.rows(), 4u);  // rows 4..7; the empty rows 5 and 6 kept, 8 and 9 not read
    EXPECT_EQ(t.at(0, 0), Cell("x"));
    for (std::size_t row = 1; row < 3; ++row)
        for (std::size_t c = 0; c < t.cols(); ++c) EXPECT_TRUE(t.at(row, c).missing());
    EXPECT_EQ(t.at(3, 8), Cell("wide"));

    // Reading just the header gives A3 to G3. The data rows are not taken into account here, so I7
    // does not widen it to nine as it does for the table.
    EXPECT_EQ(r.read_header("Лист1", 3).size(), 7u);
    // With the header in row 1, the data runs from row 2, which the file leaves out, to row 7: six
    // rows.
    Table top = r.read_table("Лист1");
    EXPECT_EQ(top.names().front(), "Отчёт");
    EXPECT_EQ(top.rows(), 6u);

    // A header row past the end gives an empty table.
    Table none = r.read_table("Лист1", CellMode::Text, 50);
    EXPECT_EQ(none.cols(), 0u);
    EXPECT_EQ(none.rows(), 0u);
}

// Rows and cells without addresses, a place given twice and cells out of
// column order: the table and the row stream agree.
TEST(XlsxReaderTable, RowsWithoutAddresses) {
    // The second row has no number of its own. Its cell C3 places it in row 3, so row 2 stays
    // empty and the cell without an address goes to A3. In row 4 the later B4 replaces the earlier
    // one, and A4 is put in order although it comes last. The final row simply follows as row 5.
    const std::string data = "<row r=\"1\">" + inline_cell("A1", "a") + inline_cell("B1", "b") + inline_cell("C1", "c") +
                             "</row>"
                             "<row><c><v>1</v></c><c r=\"C3\"><v>3</v></c></row>"
                             "<row r=\"4\">" + inline_cell("B4", "x") + inline_cell("B4", "y") + inline_cell("A4", "z") +
                             "</row><row><c><v>5</v></c></row>";
    TempDir dir;
    auto f = dir / "t.xlsx";
    Book b;
    b.sheet = worksheet(data);
    write_book(f, b);
    Reader r(f);
    Table t = r.read_table("Лист1");
    ASSERT_EQ(t.rows(), 4u);  // rows 2 to 5, row 2 empty
    EXPECT_EQ(t.row(0), (std::vector<Cell>{Cell(), Cell(), Cell()}));
    EXPECT_EQ(t.row(1), (std::vector<Cell>{Cell("1"), Cell(), Cell("3")}));
    EXPECT_EQ(t.row(2), (std::vector<Cell>{Cell("z"), Cell("y"), Cell()}));
    EXPECT_EQ(t.row(3), (std::vector<Cell>{Cell("5"), Cell(), Cell()}));

    std::vector<std::pair<std::size_t, std::vector<Cell>>> rows;
    // The stream also delivers the header row and numbers rows from 1 as in the sheet. The cells
    // go into vectors of the test's own because they are compared after the call has ended, and
    // returning true asks for the next row.
    r.for_each_row("Лист1", CellMode::Text, [&](RowView v) {
        rows.emplace_back(v.number, v.cells);
        return true;
    });
    // Rows 1, 3, 4 and 5. Row 2, which the file does not contain, is not delivered here, although
    // the table fills it with missing cells.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], (std::pair<std::size_t, std::vector<Cell>>{3, {Cell("1"), Cell(), Cell("3")}}));
    // A streamed row ends at its last cell and is not padded to the width of the header: two cells
    // here against three in the table, and just one in row 5.
    EXPECT_EQ(rows[2], (std::pair<std::size_t, std::vector<Cell>>{4, {Cell("z"), Cell("y")}}));
    EXPECT_EQ(rows[3], (std::pair<std::size_t, std::vector<Cell>>{5, {Cell("5")}}));
}

TEST(XlsxReaderTable, NameHeader) {
    // The width of 4 goes past the three cells given, and the extra column gets its name from its
    // index, 3.
    EXPECT_EQ(name_header({Cell("a"), Cell("a"), Cell("a")}, 4),
              (std::vector<std::string>{"a", "a.1", "a.2", "Unnamed: 3"}));
    // A real header that reads "Unnamed: 0" clashes with the name made up for the empty column
    // before it and gets a suffix. Names are compared as text, so the number 1.0 and the text "1"
    // clash as well.
    EXPECT_EQ(name_header({Cell(), Cell("Unnamed: 0"), Cell(1.0), Cell("1")}, 4),
              (std::vector<std::string>{"Unnamed: 0", "Unnamed: 0.1", "1", "1.1"}));
}

TEST(XlsxReaderTable, MillionEmptyStyledRowsGiveNoRows) {
    std::string data = "<row r=\"1\">" + inline_cell("A1", "ФИО") + "</row><row r=\"2\">" + inline_cell("A2", "x") +
                       "</row>";
    data.reserve(60u << 20);
    // Fills the sheet down to its last row with cells in columns A and XFD that have a style but
    // no value. Sized by address, the table would be 16384 columns wide and more than a million
    // rows long, but the one real value must leave it at one by one.
    for (std::size_t r = 3; r <= 1048576; ++r) {
        std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\" s=\"1\" customFormat=\"1\"><c r=\"A" + n + "\" s=\"1\"/><c r=\"XFD" + n +
                "\" s=\"2\"/></row>";
    }
    Table t = read_sheet_data(data);
    EXPECT_EQ(t.names(), std::vector<std::string>{"ФИО"});
    EXPECT_EQ(t.rows(), 1u);
}

TEST(XlsxReaderTable, TextLongerThanTheReadBuffer) {
    std::string big;
    // More than 3 MiB in a single text node. The running number makes each piece different, so a
    // stretch that is lost, doubled or swapped where the buffer is refilled would show in the
    // comparison.
    for (int i = 0; big.size() < (3u << 20); ++i) big += "Строка " + std::to_string(i) + "; ";
    Table t = read_sheet_data("<row r=\"1\">" + inline_cell("A1", "h") + "</row><row r=\"2\">" +
                              inline_cell("A2", big) + inline_cell("B2", "&#1040;") + "</row>");
    ASSERT_EQ(t.rows(), 1u);
    EXPECT_EQ(t.at(0, 0), Cell(big));
    // The short cell after the long one shows that the scanner is still in step, and that a
    // character reference is decoded there too.
    EXPECT_EQ(t.at(0, 1), Cell("А"));
}

// Text is checked eight bytes at a time where it can be: a fault or a
// reference at any place inside a long Cyrillic run is still found.
TEST(XlsxReaderXml, TextCheckedAtEveryOffset) {
    // Mostly two-byte letters mixed with spaces, a comma and a digit, so the eight-byte steps meet
    // both pure and mixed groups.
    const std::string run = "Иванова Мария Петровна, 7А класс";
    struct Case {
        const char* what;
        std::string insert;
        std::optional<std::string> decoded;  // nullopt: refused
    };
    // The first three inserts are valid and must not disturb the text around them. The rest are
    // bad UTF-8, a character that XML does not allow, or an entity that was never declared, and
    // each must be refused wherever it stands.
    const std::vector<Case> cases = {
        {"reference", "&amp;", "&"},
        {"CR LF", "\r\n", "\n"},
        {"three-byte character", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"overlong two-byte form", "\xC0\xAF", std::nullopt},
        {"lone continuation byte", "\x80", std::nullopt},
        {"lead byte without continuation", "\xD0 ", std::nullopt},
        {"control character", std::string(1, '\x01'), std::nullopt},
        {"undefined entity", "&b;", std::nullopt},
    };
    for (const auto& c : cases) {
        // The padding of 0 to 7 ASCII bytes shifts the run through each position within an
        // eight-byte step, while cut moves the insert through the run itself.
        for (std::size_t pad = 0; pad < 8; ++pad) {
            for (std::size_t cut = 0; cut <= 17; ++cut) {
                // A cut here would split a two-byte letter, and the valid cases would then fail
                // for a reason of their own.
                if ((static_cast<unsigned char>(run[cut]) & 0xC0) == 0x80) continue;  // inside a character
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(pad) + " + " + std::to_string(cut));
                const std::string head = std::string(pad, 'x') + run.substr(0, cut);
                std::string out;
                if (c.decoded) {
                    decode_xml_text(head + c.insert + run.substr(cut), out);
                    EXPECT_EQ(out, head + *c.decoded + run.substr(cut));
                } else {
                    EXPECT_THROW(decode_xml_text(head + c.insert + run.substr(cut), out), XmlError);
                }
            }
        }
    }
}

// Skipping an element, written either way, leaves the scanner where reading
// it through would: a second root after it is still refused.
TEST(XlsxReaderXml, SkippedElementEndsLikeARead) {
    using Tok = XmlScanner::Token;
    std::vector<char> buffer;
    // The same root, once self-closing and once with a child and an end tag: two ways through the
    // scanner that must leave the same state.
    for (const char* xml : {"<a/><b/>", "<a><c/></a><b/>"}) {
        SCOPED_TRACE(xml);
        StringSource src(xml);
        XmlScanner x(src, buffer);
        ASSERT_EQ(x.next(), Tok::Start);
        // Called right after the Start token of the element to skip, and runs through its matching
        // end.
        x.skip_element();
        // Depth 0 means that the root is closed. That is the state in which the following <b/>
        // counts as a second root and makes next() throw.
        EXPECT_EQ(x.depth(), 0u);
        EXPECT_THROW(x.next(), XmlError);
    }
    StringSource src("<r><x/><y>t</y></r>");
    XmlScanner x(src, buffer);
    ASSERT_EQ(x.next(), Tok::Start);
    ASSERT_EQ(x.next(), Tok::Start);
    // Skips x inside r, so the scanner must stay in r: the next start is y, and the depth of 2
    // counts r and y.
    x.skip_element();
    ASSERT_EQ(x.next(), Tok::Start);
    EXPECT_EQ(x.name(), "y");
    EXPECT_EQ(x.depth(), 2u);
}

// Damaged and foreign files: every kind gives XlsxError with a clear text.
TEST(XlsxReaderDamaged, EveryKindThrowsXlsxError) {
    TempDir dir;
    auto good = dir / "good.xlsx";
    Book base;
    base.sheet = worksheet("<row r=\"1\">" + inline_cell("A1", "h") + "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>");
    write_book(good, base);
    const std::string good_bytes = test::read_bytes(good);

    // For faults inside the XML: the package around the sheet is well formed, so an error can come
    // only from the sheet part.
    auto with_sheet = [&](const std::string& name, const std::string& sheet_xml) {
        Book b;
        b.sheet = sheet_xml;
        write_book(dir / name, b);
        return dir / name;
    };
    // For faults in the file as a whole, where the bytes are written as given.
    auto with_bytes = [&](const std::string& name, const std::string& bytes) {
        test::write_bytes(dir / name, bytes);
        return dir / name;
    };
    std::string bomb_sheet = worksheet("");
    // The blanks go between two elements, where XML permits them, so only the size is at issue.
    // Forty MiB of one repeated byte deflate at a ratio above 1000:1.
    bomb_sheet.insert(bomb_sheet.find("<dimension"), std::string(40u << 20, ' '));
    std::string corrupt = good_bytes;
    {
        // Damage the deflated sheet data (after its local header name).
        auto at = corrupt.find("xl/worksheets/sheet1.xml");
        ASSERT_NE(at, std::string::npos);
        // The name found is 24 bytes long, so the range starts 16 bytes behind it. XOR with a
        // nonzero value is sure to change each byte, and as the length stays the same, the zip
        // directory still points to the right places.
        for (std::size_t i = at + 40; i < at + 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }

    struct Case {
        // The expected fragment is only a part of the message, enough to tell that the right fault
        // was found and not just any.
        const char* what;
        fs::path file;
        const char* expect_in_message;
    };
    // The files are written while this list is built, before the first one is opened. The DOCTYPE
    // case cuts the XML declaration off worksheet() so that the part has just one, in front of the
    // DOCTYPE. The truncated XML ends at 200 bytes, still inside the root tag.
    const std::vector<Case> cases = {
        {"missing file", dir / "nope.xlsx", "не найден"},
        {"empty file", with_bytes("empty.xlsx", ""), "пуст"},
        {"encrypted (compound document)", with_bytes("enc.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')), "паролем"},
        {"text file", with_bytes("text.xlsx", "ФИО;Класс\nИванов;7А\n"), "не является"},
        {"truncated zip", with_bytes("cut.xlsx", good_bytes.substr(0, good_bytes.size() / 2)), "не является"},
        {"zip without workbook", [&] { test::write_zip(dir / "nowb.xlsx", {{"a.txt", "x"}}); return dir / "nowb.xlsx"; }(), "нет книги"},
        {"corrupt deflate data", with_bytes("corrupt.xlsx", corrupt), "повреждён"},
        {"unclosed tag", with_sheet("unclosed.xlsx", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")), "повреждён"},
        {"truncated sheet XML", with_sheet("trunc.xlsx", worksheet("").substr(0, 200)), "повреждён"},
        {"DOCTYPE with entities", with_sheet("dtd.xlsx", "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>" + worksheet("").substr(worksheet("").find("<worksheet"))), "DOCTYPE"},
        {"undefined entity", with_sheet("ent.xlsx", worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row>)")), "entity"},
        {"invalid UTF-8", with_sheet("utf.xlsx", worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC3\x28</t></is></c></row>")), "UTF-8"},
        {"shared string out of range", with_sheet("sst.xlsx", worksheet(R"(<row r="1"><c r="A1" t="s"><v>99</v></c></row>)")), "shared string"},
        {"number that is none", with_sheet("num.xlsx", worksheet(R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)")), "number"},
        {"row past 1048576", with_sheet("rows.xlsx", worksheet(R"(<row r="1048577"><c><v>1</v></c></row>)")), "row"},
        {"column past XFD", with_sheet("cols.xlsx", worksheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")), "XFE1"},
        {"rows out of order", with_sheet("order.xlsx", worksheet(R"(<row r="5"><c><v>1</v></c></row><row r="2"><c><v>1</v></c></row>)")), "order"},
        {"inflation past 1000:1", with_sheet("bomb.xlsx", bomb_sheet), "велик"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Opening and reading stand in one try because some faults show when the package is
            // opened and others when the sheet is parsed. An exception of another type is not
            // caught here and fails the test.
            Reader r(c.file);
            (void)r.read_table("Лист1");
            ADD_FAILURE() << "no error";
        } catch (const XlsxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect_in_message), std::string::npos) << e.what();
        }
    }
    // The files were only read.
    EXPECT_EQ(test::read_bytes(good), good_bytes);
}

TEST(XlsxReaderDamaged, MissingSheetAndMissingSheetPart) {
    TempDir dir;
    auto f = dir / "b.xlsx";
    // The workbook lists sheet "A" and has a relationship for it, but the part it leads to is
    // absent from the zip.
    test::write_zip(f, {
        {"xl/workbook.xml", std::string(R"(<workbook xmlns=")") + kNs + R"(" xmlns:r=")" + kRelNs +
                                R"("><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", "worksheet", "worksheets/sheet1.xml")})},
    });
    Reader r(f);  // no content types, no package rels: the usual workbook name is found
    // "B" is not in the workbook, while "A" is listed but has no part. Both are reported on
    // reading, after the reader has opened the file without error.
    EXPECT_THROW(r.read_table("B"), XlsxError);
    EXPECT_THROW(r.read_table("A"), XlsxError);
}

TEST(XlsxReaderDamaged, DoctypeInWorkbookIsRefusedAtOpen) {
    TempDir dir;
    auto f = dir / "b.xlsx";
    test::write_zip(f, {{"xl/workbook.xml", "<!DOCTYPE workbook SYSTEM \"http://example.invalid/x.dtd\"><workbook/>"}});
    // The braces matter: Reader(f) alone as a statement would declare a new variable f instead of
    // opening the file. The throw must come from the constructor, before any sheet is asked for.
    EXPECT_THROW(Reader{f}, XlsxError);
}

// A workbook written by openpyxl, when python3 with openpyxl is at hand.
std::string python_with_openpyxl() {
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        std::string cmd = std::string(py) + " -c \"import openpyxl\" >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return py;
    }
    return {};
}

TEST(XlsxReaderOpenpyxl, ReadsWhatOpenpyxlWrites) {
    std::string py = python_with_openpyxl();
    // The skip also leaves the test, so nothing below runs without an interpreter.
    if (py.empty()) GTEST_SKIP() << "python3 with openpyxl is not available";
    TempDir dir;
    auto f = dir / "опенпикс.xlsx";
    auto script = dir / "make.py";
    // The rows cover a repeated header, dates with and without a time, a logical value, an empty
    // cell and, through append([]), an empty row 3. The second sheet has a value in B2 only.
    test::write_bytes(script,
                      "import sys, datetime, openpyxl\n"
                      "wb = openpyxl.Workbook()\n"
                      "ws = wb.active\n"
                      "ws.title = 'Соцпаспорт'\n"
                      "ws.append(['ФИО', 'Дата_рождения', 'Подсчет_баллов', 'Статус_ОВЗ', 'ФИО'])\n"
                      "ws.append(['Иванов Иван Иванович', datetime.datetime(2010, 5, 4), 5, True, 'a'])\n"
                      "ws.append([])\n"
                      "ws.append(['Петрова Анна', datetime.datetime(2011, 12, 31, 8, 15), 4.25, None, '=1+1'])\n"
                      "wb.create_sheet('Прочие мероприятия')['B2'] = 'x'\n"
                      "wb.save(sys.argv[1])\n");
    // Both paths are quoted for the shell, and the script receives the target file as its first
    // argument.
    std::string cmd = py + " '" + script.string() + "' '" + f.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Taken before the reader opens the file, for the comparison at the end of the test.
    const std::string before = test::read_bytes(f);

    Reader r(f);
    EXPECT_EQ(r.sheet_names(), (std::vector<std::string>{"Соцпаспорт", "Прочие мероприятия"}));
    Table t = r.read_table("Соцпаспорт");
    EXPECT_EQ(t.names(),
              (std::vector<std::string>{"ФИО", "Дата_рождения", "Подсчет_баллов", "Статус_ОВЗ", "ФИО.1"}));
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.row(0), (std::vector<Cell>{Cell("Иванов Иван Иванович"), Cell("2010-05-04 00:00:00"), Cell("5"),
                                           Cell("True"), Cell("a")}));
    for (const auto& c : t.row(1)) EXPECT_TRUE(c.missing());
    EXPECT_EQ(t.row(2), (std::vector<Cell>{Cell("Петрова Анна"), Cell("2011-12-31 08:15:00"), Cell("4.25"), Cell(),
                                           Cell()}));  // a formula openpyxl never calculated has no value
    Table formulas = r.read_table("Соцпаспорт", CellMode::Formula);
    // The formula is there although it has no stored result, so Formula mode gives a value where
    // Text mode found the cell missing.
    EXPECT_EQ(formulas.at(2, 4), Cell("=1+1"));
    EXPECT_EQ(formulas.at(0, 1), Cell(DateTime{2010, 5, 4}));

    Table other = r.read_table("Прочие мероприятия");
    // Row 1 of this sheet is empty but still serves as the header, so both columns up to B get
    // made-up names and the x in B2 becomes the single data row.
    EXPECT_EQ(other.names(), (std::vector<std::string>{"Unnamed: 0", "Unnamed: 1"}));
    ASSERT_EQ(other.rows(), 1u);
    EXPECT_EQ(other.row(0), (std::vector<Cell>{Cell(), Cell("x")}));
    EXPECT_EQ(test::read_bytes(f), before);
}

}  // namespace
}  // namespace veltara::xlsx
