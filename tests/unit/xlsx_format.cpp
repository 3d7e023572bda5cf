// Reading a sheet's formatting, and writing it back through the workbook writer.
#include <gtest/gtest.h>

#include <map>

#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/test_support.h"
#include "support/zip_builder.h"

using namespace veltara;
using namespace veltara::xlsx;
using test::TempDir;

namespace {

// One sheet as FormatReader gives it. Cells are keyed by (row, column) from 0, and each holds in
// `xf` an index into `styles`, so the two must come from the same reader.
struct ReadBack {
    SheetLayout layout;
    std::map<std::pair<std::size_t, std::size_t>, FormattedCell> cells;
    std::vector<CellStyle> styles;

    // Throws with the cell's name instead of adding an empty cell, so a cell lost on the way fails
    // the test with a readable message.
    const FormattedCell& at(std::size_t r, std::size_t c) const {
        auto it = cells.find({r, c});
        if (it == cells.end()) throw std::runtime_error("no cell " + cell_name({r, c}));
        return it->second;
    }
    // Both lookups are checked: a missing cell and an `xf` beyond the style list each throw.
    const CellStyle& style(std::size_t r, std::size_t c) const { return styles.at(at(r, c).xf); }
};

// Cells arrive one by one through the callback while the sheet is read; the layout is the return
// value and is complete only once read_sheet is done.
ReadBack read_back(const std::filesystem::path& file, const std::string& sheet) {
    FormatReader reader(file);
    ReadBack rb;
    rb.styles = reader.styles();
    rb.layout = reader.read_sheet(sheet, [&](FormattedCell&& c) {
        // The key is taken before the cell is handed over, so the position never has to be read
        // from a moved-from object.
        auto key = std::make_pair(c.row, c.col);
        // emplace keeps the first cell if the same position were ever reported twice.
        rb.cells.emplace(key, std::move(c));
    });
    return rb;
}

// A workbook package of hand-written parts. Sheet i is xl/worksheets/sheet{i+1}.xml.
struct HandPackage {
    // The position in this list decides the part's number and its ids. Names are put into an
    // attribute unescaped, so they must not hold quotes or bare ampersands.
    std::vector<std::pair<std::string, std::string>> sheets;  // name, xml
    // Left empty, this part and its relationship are both omitted; the same goes for the theme and
    // the shared strings.
    std::string styles;
    std::string theme;
    std::string shared_strings;
    std::vector<test::ZipEntry> extra;  // sheet rels, comments, ...

    // Builds the workbook part and its relationships side by side while adding the sheet parts. No
    // [Content_Types].xml is written unless `extra` brings one, and the readers tested here open
    // the package without it.
    void write(const std::filesystem::path& file) const {
        std::vector<test::ZipEntry> e;
        e.push_back({"_rels/.rels",
                     R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"});
        std::string wb = R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
        std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // One number ties four places together: for the first sheet, sheetId 1, r:id rId1, the
            // relationship rId1 and the part sheet1.xml.
            std::string n = std::to_string(i + 1);
            wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet" + n + ".xml\"/>";
            e.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
        }
        wb += "</sheets></workbook>";
        if (!styles.empty()) {
            // The ids rS, rT and rSS contain no "rId" prefix, so they cannot collide with those
            // numbered per sheet.
            rels += R"(<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
            e.push_back({"xl/styles.xml", styles});
        }
        if (!theme.empty()) {
            rels += R"(<Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/>)";
            e.push_back({"xl/theme/theme1.xml", theme});
        }
        if (!shared_strings.empty()) {
            rels += R"(<Relationship Id="rSS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
            e.push_back({"xl/sharedStrings.xml", shared_strings});
        }
        rels += "</Relationships>";
        // Added only now because both texts grow while the sheets and optional parts are gone
        // through.
        e.push_back({"xl/workbook.xml", wb});
        e.push_back({"xl/_rels/workbook.xml.rels", rels});
        // Parts are appended unchanged under the paths they carry. A sheet's own relationships
        // must therefore be named after its number, such as xl/worksheets/_rels/sheet1.xml.rels.
        for (const auto& x : extra) e.push_back(x);
        test::write_zip(file, e);
    }
};

// The r prefix is declared for every sheet because links and drawings refer to relationships by
// r:id; with the prefix undeclared such a sheet would not be valid namespaced XML.
constexpr const char* kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// The body is inserted as given, so the caller is responsible for escaping and for the order of
// the elements.
std::string sheet_xml(const std::string& body) { return std::string("<?xml version=\"1.0\"?><worksheet ") + kMain + ">" + body + "</worksheet>"; }

// What a style written without these details reads back as: the writer's
// default font, black text.
CellStyle as_read(CellStyle s) {
    // An empty name, a size of 0 and a missing colour all mean "not set" in a CellStyle, while the
    // file read back names actual values.
    if (s.font_name.empty()) s.font_name = "Calibri";
    if (s.font_size == 0) s.font_size = 11;
    if (!s.font_color) s.font_color = 0x000000;
    // A fill colour with no pattern is written as a solid fill: the "solid fill" case sets only
    // 0xFFA500 and comes back with FillPattern::Solid.
    if (s.pattern == FillPattern::None && s.fill_color) s.pattern = FillPattern::Solid;
    return s;
}

}  // namespace

TEST(XlsxFormat, CellStylesSurviveWriteAndRead) {
    auto border = [](BorderStyle st, std::optional<std::uint32_t> c) { return BorderSide{st, c}; };
    std::vector<std::pair<std::string, CellStyle>> cases;
    // Each case starts from a default CellStyle, so whatever differs after reading comes from the
    // few fields its lambda sets.
    auto add = [&](std::string what, auto&& set) {
        CellStyle s;
        set(s);
        cases.emplace_back(std::move(what), s);
    };
    add("font", [](CellStyle& s) {
        s.font_name = "Times New Roman";
        s.font_size = 14;
        s.bold = s.italic = s.strike = true;
        s.underline = Underline::Double;
        s.font_color = 0x123456;
    });
    add("black font and single underline", [](CellStyle& s) {
        // Black is set explicitly here, while the cases that set no font colour get the same black
        // through as_read.
        s.font_color = 0x000000;
        s.underline = Underline::Single;
        s.script = FontScript::Superscript;
    });
    add("solid fill", [](CellStyle& s) { s.fill_color = 0xFFA500; });
    add("solid fill with both colours", [](CellStyle& s) {
        s.pattern = FillPattern::Solid;
        s.fill_color = 0x00FF00;
        s.fill_bg_color = 0x0000FF;
    });
    add("pattern fill", [](CellStyle& s) {
        s.pattern = FillPattern::LightTrellis;
        s.fill_color = 0xFF0000;
        s.fill_bg_color = 0xFFFF00;
    });
    add("borders per side", [&](CellStyle& s) {
        s.left = border(BorderStyle::Thin, 0xFF0000);
        // as_read leaves borders alone, so a side without a colour has to come back without one.
        // The bottom side is explicitly black, which must stay distinct from that.
        s.right = border(BorderStyle::Double, std::nullopt);
        s.top = border(BorderStyle::MediumDashDot, 0x00FF00);
        s.bottom = border(BorderStyle::Thick, 0x000000);
    });
    add("diagonal", [&](CellStyle& s) {
        // One line style and colour serve both diagonals; the two flags only choose which of them
        // are drawn.
        s.diagonal = border(BorderStyle::Dashed, 0x0000FF);
        s.diagonal_up = s.diagonal_down = true;
    });
    // The quoted literal and the Cyrillic letters must pass through XML escaping and UTF-8
    // unharmed.
    add("number format code", [](CellStyle& s) { s.num_format = "#,##0.00 \"руб.\""; });
    // A built-in format is given by id alone, with no code, and has to come back as the id.
    add("built-in number format", [](CellStyle& s) { s.num_format_id = 14; });
    add("alignment", [](CellStyle& s) {
        s.halign = HAlign::CenterContinuous;
        s.valign = VAlign::Center;
        s.wrap = true;
    });
    add("indent and shrink", [](CellStyle& s) {
        s.halign = HAlign::Left;
        s.indent = 3;
        s.shrink = true;
    });
    // Negative angles turn the text downwards. The file holds them as 90 plus the angle, so -45 is
    // stored as 135.
    add("rotation down", [](CellStyle& s) { s.rotation = -45; });
    add("rotation up", [](CellStyle& s) { s.rotation = 90; });
    // 270 is no angle but the value that stands for letters stacked one above another.
    add("stacked", [](CellStyle& s) { s.rotation = 270; });
    add("protection", [](CellStyle& s) {
        s.locked = false;
        s.hidden = true;
    });

    TempDir dir;
    Workbook wb;
    Sheet& sh = wb.add_sheet("Стили");
    // Case i goes to row i of column A, with its name as the value, which lets the second loop
    // pair each style read with the style written.
    for (std::size_t i = 0; i < cases.size(); ++i) sh.set(i, 0, Cell(cases[i].first), wb.add_style(cases[i].second));
    auto file = dir / "styles.xlsx";
    wb.save(file);

    ReadBack rb = read_back(file, "Стили");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_TRUE(rb.at(i, 0).styled);
        // Whole styles are compared, so a field that changes without having been set fails the
        // case as well.
        EXPECT_EQ(rb.style(i, 0), as_read(cases[i].second));
    }
}

TEST(XlsxFormat, SheetSettingsFormulasLinksAndCommentsSurvive) {
    TempDir dir;
    Workbook wb;
    Sheet& s = wb.add_sheet("Лист1");
    wb.add_sheet("Лист2").set(0, 0, Cell(5.0));
    s.set(0, 0, Cell(1.0));
    s.set(1, 0, Cell(2.0));
    s.set(2, 0, Cell(3.0));
    // The leading "=" is optional when writing and never part of what is read back: "=SUM(A1:A3)"
    // returns as "SUM(A1:A3)".
    s.set_formula(3, 0, "=SUM(A1:A3)", Cell(6.0));
    s.set_formula(3, 1, "'Лист2'!A1*2", Cell(10.0));
    s.set_formula(3, 2, "IF(A1>0,\"да\",\"нет\")", Cell("да"));
    // The range is first row, first column, last row, last column, so this covers A6:A7. The saved
    // result belongs to the first cell: A1 * 10 = 10.
    s.set_array_formula(MergedRange{5, 0, 6, 0}, "A1:A2*10", Cell(10.0));
    s.set(0, 3, Cell("ссылка"));
    // The ampersand has to be escaped in the file and restored on reading, or the address would
    // come back changed.
    s.set_hyperlink(0, 3, Hyperlink{"https://example.org/a?b=1&c=2", "", "подсказка"});
    s.set(1, 3, Cell("внутри"));
    // With an empty url the link leads to a place in this workbook, given by `location`.
    s.set_hyperlink(1, 3, Hyperlink{"", "'Лист2'!A1", ""});
    s.set_comment(0, 0, Comment{"Петрова", "Проверить\nстроку"});
    s.set(7, 0, Cell("объединено"));
    s.add_merged_range(MergedRange{7, 0, 8, 2});
    s.set_row_options(0, RowOptions{30.0, false, 0, false});
    // Rows 39, 10 and 11 hold no cells and are set out of order, so their options have to be saved
    // for their own sake.
    s.set_row_options(39, RowOptions{42.5, false, 0, false});
    s.set_row_options(10, RowOptions{std::nullopt, true, 0, false});
    s.set_row_options(11, RowOptions{std::nullopt, false, 2, false});
    s.add_column_options(ColumnOptions{1, 2, 20.0, false, 0, false});
    s.add_column_options(ColumnOptions{5, 5, std::nullopt, true, 1, false});
    s.set_default_row_height(18.0);
    s.set_default_column_width(12.0);
    s.set_tab_color(0xFF0000);
    // Six different values, so that two sides swapped on the way would show.
    s.set_margins(Margins{0.5, 0.6, 1.0, 1.1, 0.2, 0.25});
    // One row and two columns are frozen, and the scrolling part starts at row 1, column 2 counted
    // from 0, which is C2.
    s.set_frozen_panes(FrozenPanes{1, 2, 1, 2});
    auto file = dir / "settings.xlsx";
    wb.save(file);

    ReadBack rb = read_back(file, "Лист1");
    EXPECT_EQ(rb.at(3, 0).formula, "SUM(A1:A3)");
    EXPECT_EQ(rb.at(3, 0).value, Cell(6.0));
    EXPECT_EQ(rb.at(3, 1).formula, "'Лист2'!A1*2");
    EXPECT_EQ(rb.at(3, 2).value, Cell("да"));
    EXPECT_EQ(rb.at(5, 0).formula, "A1:A2*10");
    ASSERT_TRUE(rb.at(5, 0).array_range);
    EXPECT_EQ(*rb.at(5, 0).array_range, (MergedRange{5, 0, 6, 0}));
    EXPECT_EQ(rb.at(0, 3).value, Cell("ссылка"));

    const SheetLayout& l = rb.layout;
    std::map<std::pair<std::size_t, std::size_t>, Hyperlink> links;
    for (const auto& [at, h] : l.hyperlinks) links[{at.row, at.col}] = h;
    // operator[] gives an empty Hyperlink for a link that was lost, so the comparison fails
    // instead of the test crashing.
    EXPECT_EQ(links[std::make_pair(std::size_t{0}, std::size_t{3})].url, "https://example.org/a?b=1&c=2");
    EXPECT_EQ(links[std::make_pair(std::size_t{0}, std::size_t{3})].tooltip, "подсказка");
    EXPECT_EQ(links[std::make_pair(std::size_t{1}, std::size_t{3})].location, "'Лист2'!A1");
    ASSERT_EQ(l.comments.size(), 1u);
    EXPECT_EQ(l.comments[0].second.author, "Петрова");
    EXPECT_EQ(l.comments[0].second.text, "Проверить\nстроку");
    EXPECT_EQ(l.merged, (std::vector<MergedRange>{{7, 0, 8, 2}}));

    // Made into a map for lookup by row number; a row missing from the layout shows up as default
    // options, which fail the checks below.
    std::map<std::size_t, RowOptions> rows(l.rows.begin(), l.rows.end());
    EXPECT_EQ(rows[0].height, 30.0);
    EXPECT_EQ(rows[39].height, 42.5);
    EXPECT_TRUE(rows[10].hidden);
    EXPECT_EQ(rows[11].level, 2);
    // Gives the width of the first entry covering the column, and nothing if no entry covers it or
    // that entry has no width.
    auto width_of = [&](std::size_t col) -> std::optional<double> {
        for (const auto& c : l.columns)
            if (c.first <= col && col <= c.last) return c.width;
        return std::nullopt;
    };
    ASSERT_TRUE(width_of(1));
    // The tolerance allows for a width that does not come back to the last digit.
    EXPECT_NEAR(*width_of(1), 20.0, 0.15);
    EXPECT_NEAR(*width_of(2), 20.0, 0.15);
    // Column F is 5 from 0. It may lie inside a wider entry, so the entry is found by its bounds,
    // and both the hidden flag and the outline level must be on it.
    bool hidden_f = false;
    for (const auto& c : l.columns)
        if (c.first <= 5 && 5 <= c.last) hidden_f = c.hidden && c.level == 1;
    EXPECT_TRUE(hidden_f);
    // The default width reaches the columns without one of their own.
    ASSERT_TRUE(width_of(0));
    EXPECT_NEAR(*width_of(0), 12.0, 0.15);
    // 16383 is the last column of a sheet, XFD. value_or(0) turns a missing width into a failed
    // comparison.
    EXPECT_NEAR(width_of(16383).value_or(0), 12.0, 0.15);
    EXPECT_EQ(l.default_row_height, 18.0);
    EXPECT_EQ(l.tab_color, 0xFF0000u);
    ASSERT_TRUE(l.margins);
    EXPECT_EQ(*l.margins, (Margins{0.5, 0.6, 1.0, 1.1, 0.2, 0.25}));
    ASSERT_TRUE(l.frozen);
    EXPECT_EQ(*l.frozen, (FrozenPanes{1, 2, 1, 2}));

    if (test::have_soffice()) {
        // LibreOffice opens it and saves it again with what it understood.
        std::filesystem::create_directory(dir / "lo");
        // An empty path means the conversion produced nothing, and the reading below would have no
        // file to open.
        ASSERT_FALSE(test::soffice_convert(file, "xlsx", dir / "lo").empty()) << "LibreOffice could not open the file";
        Reader lo(dir / "lo" / "settings.xlsx");
        // Sheet row 1 is taken as the header, so sheet row n is data row n - 2.
        Table t = lo.read_table("Лист1", CellMode::Text, 1);
        // Row 4 of the sheet is data row 3; A4 holds the sum, B4 twice Лист2!A1.
        EXPECT_EQ(t.at(2, 0).to_text(), "6");
        EXPECT_EQ(t.at(2, 1).to_text(), "10");
        // The merged cell A8 is therefore data row 8 - 2 = 6.
        EXPECT_EQ(t.at(6, 0).to_text(), "объединено");
    }
}

TEST(XlsxFormat, UnwritableLinkLeavesTheValue) {
    TempDir dir;
    Workbook wb;
    Sheet& s = wb.add_sheet("Лист1");
    s.set(0, 0, Cell("длинная"));
    // The address is 20 + 2100 = 2120 characters, more than the writer stores as a link. Saving
    // must still succeed and keep the cell's text.
    s.set_hyperlink(0, 0, Hyperlink{"https://example.org/" + std::string(2100, 'a'), "", ""});
    s.set(1, 0, Cell("короткая"));
    s.set_hyperlink(1, 0, Hyperlink{"https://example.org/", "", ""});
    auto file = dir / "links.xlsx";
    wb.save(file);
    ReadBack rb = read_back(file, "Лист1");
    EXPECT_EQ(rb.at(0, 0).value, Cell("длинная"));
    // Only the short link is left, and it must still sit on its own cell A2, not move up to the
    // dropped one.
    ASSERT_EQ(rb.layout.hyperlinks.size(), 1u);
    EXPECT_EQ(rb.layout.hyperlinks[0].first, (CellRef{1, 0}));
}

TEST(XlsxFormat, ColoursResolveToRgb) {
    struct Case {
        std::uint32_t rgb;
        // A negative tint darkens and a positive one lightens. White at -0.5 has its lightness of
        // 1 halved; black at 0.5 is raised from 0 to 0.5. Both end at mid grey.
        double tint;
        std::uint32_t expected;
    };
    // Values as Excel shows them for the standard theme.
    const Case cases[] = {
        {0xFFFFFF, -0.5, 0x808080},    {0x000000, 0.5, 0x808080},     {0x4F81BD, 0.7999816888943144, 0xDCE6F2},
        {0x4F81BD, 0.3999755851924192, 0x95B3D7}, {0x4F81BD, -0.249977111117893, 0x376092}, {0xC0504D, 0, 0xC0504D},
    };
    for (const auto& c : cases) {
        std::uint32_t got = apply_tint(c.rgb, c.tint);
        // Channels are compared one at a time because rounding may move each by 1; in the packed
        // number a red channel off by 1 would already be a difference of 65536.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 1)
                << std::hex << c.rgb << " tint " << c.tint << " gave " << got;
    }
    EXPECT_EQ(indexed_color(10), 0xFF0000u);
    EXPECT_EQ(indexed_color(22), 0xC0C0C0u);
    // 64 stands for an automatic colour and 1000 lies outside the palette; neither has an RGB
    // value to give.
    EXPECT_FALSE(indexed_color(64));
    EXPECT_FALSE(indexed_color(1000));
}

TEST(XlsxFormat, StylesPartResolves) {
    // The part lists dk1 before lt1, but colour references count them the other way round: theme 0
    // is lt1 (FEFEFE) and theme 1 is dk1 (111111). accent1 is theme 4. A system colour resolves to
    // its lastClr.
    const std::string theme = R"(<?xml version="1.0"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="x">)"
                              R"(<a:dk1><a:sysClr val="windowText" lastClr="111111"/></a:dk1><a:lt1><a:srgbClr val="FEFEFE"/></a:lt1>)"
                              R"(<a:dk2><a:srgbClr val="222222"/></a:dk2><a:lt2><a:srgbClr val="EEEEEE"/></a:lt2>)"
                              R"(<a:accent1><a:srgbClr val="4F81BD"/></a:accent1></a:clrScheme></a:themeElements></a:theme>)";
    const std::string styles = R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>)"
        R"(<fonts count="3"><font><sz val="10"/><name val="Arial"/></font>)"
        R"(<font><b val="0"/><i/><u/><sz val="12"/><color theme="1"/><name val="Verdana"/></font>)"
        R"(<font><b/><color indexed="10"/><name val="Arial"/></font></fonts>)"
        R"(<fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
        R"(<fill><patternFill patternType="solid"><fgColor theme="4" tint="0.3999755851924192"/><bgColor indexed="64"/></patternFill></fill>)"
        R"(<fill><gradientFill degree="90"><stop position="0"><color rgb="FFFF0000"/></stop></gradientFill></fill></fills>)"
        R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
        R"(<border><left style="thin"><color indexed="64"/></left><right style="medium"><color rgb="FF00FF00"/></right><top/><bottom style="hair"><color theme="0"/></bottom></border></borders>)"
        R"(<cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
        R"(<xf numFmtId="164" fontId="1" fillId="2" borderId="1"><alignment horizontal="center" vertical="top" textRotation="135" wrapText="1"/><protection locked="0"/></xf>)"
        R"(<xf numFmtId="14" fontId="2" fillId="3" borderId="0"/>)"
        R"(<xf numFmtId="4" fontId="7" fillId="9" borderId="9"/></cellXfs></styleSheet>)";
    auto st = resolve_styles(styles, theme);
    // Four xf elements are present although the count attribute says 5, so the size comes from the
    // elements themselves.
    ASSERT_EQ(st.size(), 4u);
    EXPECT_EQ(st[0].font_name, "Arial");
    EXPECT_EQ(st[0].font_size, 10);
    // This font has no color element, which stays "no colour" and is not turned into black.
    EXPECT_FALSE(st[0].font_color);

    const CellStyle& a = st[1];
    EXPECT_EQ(a.font_name, "Verdana");
    // An element with val="0" switches the property off, while a bare <i/> or <u/> switches it on,
    // <u/> meaning a single underline.
    EXPECT_FALSE(a.bold);
    EXPECT_TRUE(a.italic);
    EXPECT_EQ(a.underline, Underline::Single);
    EXPECT_EQ(a.font_color, 0x111111u);  // theme 1 is the dark text colour
    EXPECT_EQ(a.pattern, FillPattern::Solid);
    ASSERT_TRUE(a.fill_color);
    // Theme 4 is 4F81BD, lightened by the tint of about 0.4 to 95B3D7; the red channel alone is
    // checked, within rounding.
    EXPECT_NEAR(static_cast<int>(*a.fill_color >> 16), 0x95, 1);
    EXPECT_FALSE(a.fill_bg_color);  // indexed 64 is the automatic colour
    // The automatic colour leaves the side without a colour but must not remove its line style.
    EXPECT_EQ(a.left, (BorderSide{BorderStyle::Thin, std::nullopt}));
    EXPECT_EQ(a.right, (BorderSide{BorderStyle::Medium, 0x00FF00u}));
    EXPECT_EQ(a.bottom, (BorderSide{BorderStyle::Hair, 0xFEFEFEu}));
    EXPECT_EQ(a.top.style, BorderStyle::None);
    // Id 164 is defined in numFmts, so its code is given.
    EXPECT_EQ(a.num_format, "dd/mm/yyyy");
    EXPECT_EQ(a.halign, HAlign::Center);
    EXPECT_EQ(a.valign, VAlign::Top);
    // Stored values above 90 mean a downward turn: 135 is 90 + 45 and gives -45.
    EXPECT_EQ(a.rotation, -45);
    EXPECT_TRUE(a.wrap);
    EXPECT_FALSE(a.locked);

    const CellStyle& b = st[2];
    EXPECT_TRUE(b.bold);
    EXPECT_EQ(b.font_color, 0xFF0000u);
    // The part defines no code for 14, so the id itself is passed on for the writer to reuse.
    EXPECT_EQ(b.num_format_id, 14);
    EXPECT_EQ(b.pattern, FillPattern::None);  // a gradient cannot be written

    // Ids pointing nowhere give the defaults, not a crash.
    EXPECT_EQ(st[3].num_format_id, 4);
    // Font 7 is beyond the three listed. The name stays unset and does not fall back to font 0,
    // which would be Arial.
    EXPECT_TRUE(st[3].font_name.empty());
}

// The workbook's theme colours reach both the cell styles and the sheet tabs,
// on every sheet read; a damaged theme leaves the standard colours.
TEST(XlsxFormat, ThemeColoursReachCellsAndTabs) {
    const std::string good_theme =
        R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="x">)"
        R"(<a:accent1><a:srgbClr val="123456"/></a:accent1></a:clrScheme></a:themeElements></a:theme>)";
    struct Case {
        const char* what;
        std::string theme;
        std::uint32_t accent1;
    };
    // Sixty characters end inside the namespace address of the root element, so the second theme
    // is not well-formed XML. 4F81BD is accent1 of the standard Office theme.
    const std::vector<Case> cases = {
        {"theme of the workbook", good_theme, 0x123456},
        {"damaged theme", good_theme.substr(0, 60), 0x4F81BD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandPackage p;
        p.theme = c.theme;
        // The only font takes its colour from theme 4, the same reference the sheet tabs use, so
        // one expected value serves both.
        p.styles = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                   R"(<fonts count="1"><font><color theme="4"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs></styleSheet>)";
        for (const char* name : {"Первый", "Второй"})
            p.sheets.push_back({name, sheet_xml(R"(<sheetPr><tabColor theme="4"/></sheetPr><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)")});
        TempDir dir;
        auto file = dir / "theme.xlsx";
        p.write(file);
        FormatReader reader(file);
        // Checked first because the next line takes element 0.
        ASSERT_EQ(reader.styles().size(), 1u);
        EXPECT_EQ(reader.styles()[0].font_color, c.accent1);
        // One reader serves both sheets in turn, so the theme must still be there for the second
        // read.
        for (const char* name : {"Первый", "Второй"})
            EXPECT_EQ(reader.read_sheet(name, [](FormattedCell&&) {}).tab_color, c.accent1) << name;
    }
}

TEST(XlsxFormat, HandWrittenSheetReadsWhole) {
    HandPackage p;
    // Two formats: 0 is plain and 1 has number format 3. Cells refer to them by position through
    // their s attribute.
    p.styles = R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
               R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill/></fill></fills>)"
               R"(<borders count="1"><border/></borders><cellXfs count="2"><xf fontId="0" fillId="0" borderId="0"/>)"
               R"(<xf numFmtId="3" fontId="0" fillId="0" borderId="0"/></cellXfs></styleSheet>)";
    p.shared_strings = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>общая</t></si></sst>)";
    // Most elements carry a form that needs care: a shared formula written out only in B1, a
    // column span past the sheet's edge, a merge of the whole sheet, a merge of one cell, a link
    // over two cells, and phonetic text inside a string.
    p.sheets.push_back({"Данные", sheet_xml(
        R"(<sheetPr><tabColor indexed="10"/><outlinePr summaryBelow="0"/></sheetPr><dimension ref="A1:D6"/>)"
        R"(<sheetViews><sheetView workbookViewId="0"><pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>)"
        R"(<sheetFormatPr baseColWidth="10" defaultColWidth="9.5" defaultRowHeight="16" zeroHeight="1"/>)"
        R"(<cols><col min="2" max="4" width="15.5" customWidth="1"/><col min="6" max="99999" hidden="1"/></cols><sheetData>)"
        R"(<row r="1" ht="25" customHeight="1"><c r="A1" s="1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2</f><v>2</v></c><c r="C1" t="s"><v>0</v></c></row>)"
        R"(<row r="2" hidden="1" outlineLevel="3"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>4</v></c><c r="C2" t="e"><v>#N/A</v></c></row>)"
        R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/><v>6</v></c><c r="C3" t="inlineStr"><is><r><t>в</t></r><r><t>строке</t></r><rPh><t>x</t></rPh></is></c>)"
        R"(<c r="D3" t="d"><v>2024-02-29T10:20:30</v></c></row>)"
        R"(<row r="5"><c r="A5"><f t="array" ref="A5:A6">A1:A2*10</f><v>10</v></c><c r="B5" t="b"><v>1</v></c><c r="C5" s="1"/><c r="D5" s="0"/></row>)"
        R"(</sheetData><mergeCells count="3"><mergeCell ref="A1:XFD1048576"/><mergeCell ref="C5:D6"/><mergeCell ref="D1:D1"/></mergeCells>)"
        R"(<hyperlinks><hyperlink ref="C1:C2" r:id="rId7" tooltip="t &amp; t"/><hyperlink ref="A3" location="'Другой лист'!B2" display="x"/></hyperlinks>)"
        R"(<pageMargins left="0.25" right="0.25" top="0.5" bottom="0.5" header="0.1" footer="0.1"/><legacyDrawing r:id="rId8"/>)")});
    // Targets are relative to the sheet's folder, so ../comments1.xml is xl/comments1.xml. The
    // sheet's legacyDrawing names rId8, which has no entry here; the comments have to be found
    // through rId9 by its type.
    p.extra.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                       R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/?a=1&amp;b=2" TargetMode="External"/>)"
                       R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/></Relationships>)"});
    // authorId counts from 0, so 1 is the second author. The line break sits in its own ordinary
    // literal because a raw one would keep the backslash, and xml:space="preserve" marks it as
    // text to keep.
    p.extra.push_back({"xl/comments1.xml",
                       R"(<?xml version="1.0"?><comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Иванова</author><author>Сидоров</author></authors>)"
                       R"(<commentList><comment ref="B2" authorId="1"><text><r><rPr><b/></rPr><t>Сидоров:</t></r><r><t xml:space="preserve">)"
                       "\n"
                       R"(проверь</t></r></text></comment></commentList></comments>)"});
    TempDir dir;
    auto file = dir / "hand.xlsx";
    p.write(file);

    ReadBack rb = read_back(file, "Данные");
    EXPECT_EQ(rb.at(0, 1).formula, "A1*2");
    EXPECT_EQ(rb.at(1, 1).formula, "A2*2");  // a shared formula moved to its cell
    // The shift grows with the distance from B1: two rows down, A1 becomes A3.
    EXPECT_EQ(rb.at(2, 1).formula, "A3*2");
    EXPECT_EQ(rb.at(2, 1).value, Cell(6.0));
    EXPECT_EQ(rb.at(0, 2).value, Cell("общая"));
    // An error keeps its text here and is marked by error_value, so it can be told from a string
    // that merely reads "#N/A".
    EXPECT_EQ(rb.at(1, 2).value, Cell("#N/A"));
    EXPECT_TRUE(rb.at(1, 2).error_value);
    // The runs are joined without a separator, and the phonetic "x" is not part of the value.
    EXPECT_EQ(rb.at(2, 2).value, Cell("встроке"));
    EXPECT_EQ(rb.at(2, 3).value, Cell(DateTime{2024, 2, 29, 10, 20, 30}));
    EXPECT_EQ(rb.at(4, 0).formula, "A1:A2*10");
    // A5:A6 counted from 0, with both ends included.
    EXPECT_EQ(*rb.at(4, 0).array_range, (MergedRange{4, 0, 5, 0}));
    EXPECT_EQ(rb.at(4, 1).value, Cell::boolean(true));
    EXPECT_TRUE(rb.at(0, 0).styled);
    // A1 has s="1", the second xf, whose number format is 3.
    EXPECT_EQ(rb.style(0, 0).num_format_id, 3);
    EXPECT_TRUE(rb.at(4, 2).styled);  // a format without a value is a stored cell
    EXPECT_FALSE(rb.cells.count({4, 3}));  // neither value nor format

    const SheetLayout& l = rb.layout;
    EXPECT_EQ(l.tab_color, 0xFF0000u);
    EXPECT_FALSE(l.summary_below);
    // The sheet says nothing about summary columns, so the default of true applies, while
    // summaryBelow is switched off explicitly.
    EXPECT_TRUE(l.summary_right);
    ASSERT_TRUE(l.frozen);
    // ySplit gives the 2 rows, xSplit the 1 column, and the top left cell B3 is row 2, column 1
    // from 0.
    EXPECT_EQ(*l.frozen, (FrozenPanes{2, 1, 2, 1}));
    EXPECT_EQ(l.default_col_width, 9.5);
    EXPECT_EQ(l.default_row_height, 16.0);
    EXPECT_EQ(l.base_col_width, 10.0);
    EXPECT_TRUE(l.zero_height);
    ASSERT_EQ(l.columns.size(), 2u);
    // min and max count from 1 and include both ends, so 2 to 4 become 1 to 3.
    EXPECT_EQ(l.columns[0], (ColumnOptions{1, 3, 15.5, false, 0, false}));
    EXPECT_EQ(l.columns[1].last, 16383u);  // cut to the last column of a sheet
    EXPECT_TRUE(l.columns[1].hidden);
    std::map<std::size_t, RowOptions> rows(l.rows.begin(), l.rows.end());
    EXPECT_EQ(rows[0].height, 25.0);
    EXPECT_TRUE(rows[1].hidden);
    EXPECT_EQ(rows[1].level, 3);
    // The whole-sheet merge is cut to the used area (A1:D5 here); the
    // single cell is no merge at all.
    EXPECT_EQ(l.merged, (std::vector<MergedRange>{{0, 0, 4, 3}, {4, 2, 5, 3}}));
    // The link over C1:C2 is given once for each of its cells, and the one on A3 makes the third.
    ASSERT_EQ(l.hyperlinks.size(), 3u);
    EXPECT_EQ(l.hyperlinks[0].first, (CellRef{0, 2}));
    EXPECT_EQ(l.hyperlinks[1].first, (CellRef{1, 2}));
    // The address comes from the relationship rId7, with its &amp; already turned back into a
    // plain ampersand.
    EXPECT_EQ(l.hyperlinks[0].second.url, "https://example.org/?a=1&b=2");
    EXPECT_EQ(l.hyperlinks[0].second.tooltip, "t & t");
    EXPECT_EQ(l.hyperlinks[2].second.location, "'Другой лист'!B2");
    ASSERT_TRUE(l.margins);
    EXPECT_EQ(*l.margins, (Margins{0.25, 0.25, 0.5, 0.5, 0.1, 0.1}));
    ASSERT_EQ(l.comments.size(), 1u);
    EXPECT_EQ(l.comments[0].first, (CellRef{1, 1}));
    EXPECT_EQ(l.comments[0].second.author, "Сидоров");
    // The runs are joined into plain text: the bold author line, the line break and the rest.
    EXPECT_EQ(l.comments[0].second.text, "Сидоров:\nпроверь");
}

TEST(XlsxFormat, DamagedSheetFailsAfterGivingItsGoodRows) {
    HandPackage p;
    // A2 is a number cell whose text "x" is no number: the XML is sound and only the value is bad.
    p.sheets.push_back({"Лист1", sheet_xml(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>x</v></c></row></sheetData>)")});
    // Built without sheet_xml, which would close the elements; here the text has to break off
    // inside a cell tag of row 2.
    p.sheets.push_back({"Лист2", std::string("<?xml version=\"1.0\"?><worksheet ") + kMain + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c"});
    TempDir dir;
    auto file = dir / "bad.xlsx";
    p.write(file);
    // Opening succeeds, since the damage lies in the sheets and comes to light only when one of
    // them is read.
    FormatReader reader(file);
    std::vector<Cell> got;
    // Cells are handed over as they are read, so the callback has already received row 1 when the
    // exception comes. A caller that needs all or nothing must discard what it collected.
    EXPECT_THROW(reader.read_sheet("Лист1", [&](FormattedCell&& c) { got.push_back(c.value); }), XlsxError);
    EXPECT_EQ(got, (std::vector<Cell>{Cell(1.0)}));
    got.clear();
    // The same reader goes on working after a failed sheet, and again gives the good row before it
    // fails.
    EXPECT_THROW(reader.read_sheet("Лист2", [&](FormattedCell&& c) { got.push_back(c.value); }), XlsxError);
    EXPECT_EQ(got, (std::vector<Cell>{Cell(1.0)}));
    // An unknown sheet name is an error of the same type, not an empty sheet.
    EXPECT_THROW(reader.read_sheet("Нет такого", [](FormattedCell&&) {}), XlsxError);
}
