// The union of the workbooks of a folder tree into one workbook.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "core/folders.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_files.h"
#include "support/test_support.h"
#include "support/zip_builder.h"
#include "tables/union_file_xlsx.h"

using namespace veltara;
using namespace veltara::union_file_xlsx;
using test::TempDir;

namespace {

// The files the run wrote into a folder, by their name without the time.
std::map<std::string, fs::path> outputs(const fs::path& folder) {
    std::map<std::string, fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = file_name_text(e.path());
        // "Свод 14_05_31.xlsx" -> "Свод"
        auto sp = name.rfind(' ');
        // The last space is the one that separates the time, so a name with spaces of its own,
        // such as "Отсутствуют целые файлы", stays whole. A name without a space is kept with its
        // ending. Two files that differ in the time alone share a key, and the one met later
        // replaces the other.
        out[sp == std::string::npos ? name : name.substr(0, sp)] = e.path();
    }
    return out;
}

// What one run leaves behind: the messages and progress the sink recorded, and the files found in
// the result folder afterwards.
struct Outcome {
    RecordingSink sink;
    std::map<std::string, fs::path> files;
};

// The result folder has to exist, since listing a missing one throws. The listing takes in
// whatever lies there, not just what this run wrote, so a folder used twice must be emptied in
// between.
Outcome run(const fs::path& data, const fs::path& result) {
    Outcome r;
    union_files_xlsx(path_text(data), path_text(result), r.sink);
    r.files = outputs(result);
    return r;
}

// A finished run reports exactly one message, even when some files were damaged. The ASSERT keeps
// messages[0] from being read on an empty list, but it leaves this helper alone: the calling test
// goes on.
void expect_done(const RecordingSink& sink) {
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(sink.messages[0].text, kDoneMessage);
    EXPECT_EQ(sink.messages[0].title, kTitle);
}

// Each sheet gets a single cell holding the sheet's own name, so a copied sheet can be traced to
// its source by content as well as by its new name. Parent folders are created here, which lets a
// test name a nested path directly.
void book(const fs::path& file, const std::vector<std::string>& sheets) {
    std::vector<test::SheetContent> contents;
    for (const auto& s : sheets) contents.push_back({s, {{Cell(s)}}});
    fs::create_directories(file.parent_path());
    test::write_workbook(file, contents);
}

std::vector<std::string> sheets_of(const fs::path& file) { return xlsx::Reader(file).sheet_names(); }

// One sheet held in memory for comparison. Cells are keyed by zero-based row and column, so A4 is
// {3, 0}. A cell's xf is an index into the styles kept beside it and means nothing with the styles
// of another file.
struct Copied {
    xlsx::SheetLayout layout;
    std::map<std::pair<std::size_t, std::size_t>, xlsx::FormattedCell> cells;
    std::vector<xlsx::CellStyle> styles;
    // Gives nullptr for a cell the file does not hold, which differs from a cell that is there but
    // empty. The pointer leads into the map and is good as long as this object lives.
    const xlsx::FormattedCell* at(std::size_t r, std::size_t c) const {
        auto it = cells.find({r, c});
        return it == cells.end() ? nullptr : &it->second;
    }
};

// The reader hands over cells one by one through the callback and returns the layout when it is
// through, so both parts are filled by the same call.
Copied read_sheet(const fs::path& file, const std::string& sheet) {
    xlsx::FormatReader reader(file);
    Copied c;
    c.styles = reader.styles();
    c.layout = reader.read_sheet(sheet, [&](xlsx::FormattedCell&& cell) {
        // The position is copied out before the cell is moved into the map, as it serves as the
        // key.
        auto key = std::make_pair(cell.row, cell.col);
        c.cells.emplace(key, std::move(cell));
    });
    return c;
}

}  // namespace

TEST(UnionNames, ShortNamesAndSheetNames) {
    struct Case {
        std::string stem, expected;
    };
    // Each forbidden character becomes an underscore of its own and neighbours are not merged:
    // "]'" turns into "__". The cut to 23 counts characters, not bytes; a Cyrillic letter takes
    // two bytes in UTF-8, so a byte count would cut such names far too early.
    const Case cases[] = {
        {"Отчет 1", "Отчет_1"},
        {"a[b]'c+(d)<e>f:g\"h?i*j|k\\l/m", "a_b__c__d__e_f_g_h_i_j_"},  // 16 characters replaced, cut to 23
        {"Отчет (класс 5А) за сентябрь", "Отчет__класс_5А__за_сен"},  // 30 characters cut to 23
        {"таб\tуляция", "таб_уляция"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(short_name(c.stem), c.expected) << c.stem;

    // The name ends at the first workbook ending, not the last: "b.xlsx.bak.xlsm" gives "b".
    // Blanks at both ends go, including the one before the ending, while the inner space stays for
    // short_name to replace.
    EXPECT_EQ(support_functions::data_file_short_name("  Отчет 1 .xlsx"), "Отчет 1");
    EXPECT_EQ(support_functions::data_file_short_name("a.xlsm.xlsx"), "a");
    EXPECT_EQ(support_functions::data_file_short_name("b.xlsx.bak.xlsm"), "b");

    std::set<std::string> used;
    // Stands in for the check against names already given. It lowers the candidate before looking
    // it up, so names must be put into the set in lower case. The set is captured by reference and
    // later insertions take effect. The cast is needed because tolower is undefined for negative
    // char values.
    auto taken = [&](const std::string& n) {
        std::string low;
        for (char ch : n) low += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return used.count(low) > 0;
    };
    EXPECT_EQ(result_sheet_name("a", 2, taken), "a_2");
    // A long base with a long counter: the base gives way, the suffix stays.
    const std::string base23 = "abcdefghijklmnopqrstuvw_1234";  // a short name with its counter appended
    // The base has 28 characters and "_100" adds 4, one more than the 31 Excel allows for a sheet
    // name. So the base is cut to 27. Once that name is taken the suffix grows to "_100~2", 6
    // characters, and the base shrinks to 25.
    std::string long_name = result_sheet_name(base23, 100, taken);
    EXPECT_EQ(long_name, "abcdefghijklmnopqrstuvw_123_100");
    used.insert("abcdefghijklmnopqrstuvw_123_100");
    EXPECT_EQ(result_sheet_name(base23, 100, taken), "abcdefghijklmnopqrstuvw_1_100~2");
    used.insert("x_1");
    EXPECT_EQ(result_sheet_name("X", 1, taken), "X_1~2");  // equal but for case
}

TEST(UnionFiles, OrderNamesAndSkippedFiles) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(out);
    // Two sheets here and one in the next book show that the number at the end of a sheet name
    // starts again at 1 with each file.
    book(data / "a.xlsx", {"Лист1", "Лист2"});
    book(data / "sub" / "b.xlsm", {"Лист1"});
    // Passed over: a lock file, upper-case and old endings, other files.
    book(data / "~$a.xlsx", {"Лист1"});
    book(data / "c.XLSX", {"Лист1"});
    test::write_bytes(data / "d.xls", "old");
    test::write_bytes(data / "notes.txt", "text");

    Outcome r = run(data, out);
    expect_done(r.sink);
    ASSERT_TRUE(r.files.count("Свод"));
    EXPECT_FALSE(r.files.count("Ошибки"));
    // Files that are passed over count neither as damaged nor as progress steps: no error table
    // appears beside the result, and the progress lines below name just the two files that were
    // read.
    EXPECT_EQ(r.files.size(), 1u);
    EXPECT_EQ(sheets_of(r.files["Свод"]), (std::vector<std::string>{"a_1", "a_2", "b_1"}));
    EXPECT_EQ(r.sink.progress_lines, (std::vector<std::string>{"a", "b"}));
    // Each sheet holds its source's cell.
    xlsx::Reader res(r.files["Свод"]);
    // The cell holds the name of the sheet it came from, so this proves that a_2 received the
    // second sheet's content and not merely its name.
    EXPECT_EQ(res.read_header("a_2").at(0), "Лист2");
}

TEST(UnionFiles, SameNameSecondFileGetsTheCounter) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(out);
    // The first file gives two sheets, which moves the run's counter from 1 to 3. The second file
    // has the same short name, so the counter is added to its base, "Отчет_1_3", and the sheet
    // number follows, giving "Отчет_1_3_1".
    book(data / "Отчет 1.xlsx", {"Лист1", "Лист2"});
    book(data / "sub" / "Отчет 1.xlsx", {"Лист1"});
    Outcome r = run(data, out);
    expect_done(r.sink);
    EXPECT_EQ(sheets_of(r.files["Свод"]), (std::vector<std::string>{"Отчет_1_1", "Отчет_1_2", "Отчет_1_3_1"}));
}

TEST(UnionFiles, NamesEqualButForCaseGetSheetsOfTheirOwn) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(out);
    book(data / "Отчет.xlsx", {"Лист1"});
    book(data / "sub" / "отчет.xlsx", {"Лист1"});
    Outcome r = run(data, out);
    expect_done(r.sink);
    // The two file names count as different, so no counter is added to the base. The sheet names
    // would still clash, since a workbook treats sheet names that differ in case as equal, and
    // "~2" settles that. The comparison has to fold Cyrillic letters too, not just ASCII.
    EXPECT_EQ(sheets_of(r.files["Свод"]), (std::vector<std::string>{"Отчет_1", "отчет_1~2"}));
}

TEST(UnionFiles, DamagedFileAndSheetAreListed) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(out);
    book(data / "good.xlsx", {"Лист1"});
    // The first four bytes are the signature of a zip entry, so the file passes for an archive at
    // first glance and fails once its content is read.
    test::write_bytes(data / "broken.xlsx", "PK\x03\x04 this is no workbook");
    // A workbook whose second sheet breaks off in the middle of its data.
    const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    fs::create_directories(data / "sub");
    // The package is put together by hand because a workbook writer would not produce a torn
    // sheet. In the second sheet A1 is complete with the value 7, and the text stops inside the
    // value of A2, so the reader delivers one cell before it fails.
    test::write_zip(data / "sub" / "half.xlsx",
                    {{"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
                     {"xl/workbook.xml", std::string(R"(<?xml version="1.0"?><workbook )") + ns + R"(><sheets><sheet name="Целый" sheetId="1" r:id="rId1"/><sheet name="Битый" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
                     {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)"},
                     {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + ns + R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>целый</t></is></c></row></sheetData></worksheet>)"},
                     {"xl/worksheets/sheet2.xml", std::string("<worksheet ") + ns + R"(><sheetData><row r="1"><c r="A1"><v>7</v></c></row><row r="2"><c r="A2"><v>)"}});
    // The counter rises with good_1 and half_1 but not with the broken sheet,
    // so a second "half" gets half_3 (half_4 had the broken sheet counted).
    book(data / "sub" / "deeper" / "half.xlsx", {"Лист1"});

    Outcome r = run(data, out);
    expect_done(r.sink);
    ASSERT_TRUE(r.files.count("Свод"));
    ASSERT_TRUE(r.files.count("Ошибки"));
    std::vector<std::string> names = sheets_of(r.files["Свод"]);
    // Names are compared as a set, so the order among the files of the subfolders is left open.
    // The position of good_1 is checked on its own below.
    std::set<std::string> got(names.begin(), names.end());
    // good comes first, being in the folder itself; the broken file gives no sheet.
    EXPECT_EQ(names.front(), "good_1");
    EXPECT_EQ(got, (std::set<std::string>{"good_1", "half_1", "half_2", "half_3_1"}));
    // The broken sheet stays, holding what was copied before the damage.
    xlsx::Reader res(r.files["Свод"]);
    EXPECT_EQ(res.read_header("half_2").at(0), "7");

    // The error table as a plain table export.
    xlsx::Reader errors(r.files["Ошибки"]);
    EXPECT_EQ(errors.sheet_names(), (std::vector<std::string>{"Sheet1"}));
    std::vector<std::vector<std::string>> rows;
    // Rows may be shorter than the table, so missing cells are filled with empty text up to three
    // columns. This lets whole rows be compared with literals. Returning true asks for the next
    // row.
    errors.for_each_row("Sheet1", xlsx::CellMode::Text, [&](xlsx::RowView v) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < 3; ++c) row.push_back(c < v.cells.size() ? v.cells[c].to_text() : "");
        rows.push_back(row);
        return true;
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"", "Название файла", "Описание ошибки"}));
    // Kept as a set because the two errors may come in either order. The first column is checked
    // by position instead: it numbers the data rows from 0, whatever they say.
    std::set<std::vector<std::string>> error_rows{
        {"broken", "Не удалось обработать файл. Возможно файл поврежден"},
        {"half", "Не удалось обработать лист Битый. Возможно лист поврежден"}};
    std::set<std::vector<std::string>> got_rows;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i - 1));
        got_rows.insert({rows[i][1], rows[i][2]});
    }
    EXPECT_EQ(got_rows, error_rows);
    Copied e = read_sheet(r.files["Ошибки"], "Sheet1");
    // These are the two column headings and the two row numbers, which carry bold, centred text
    // and thin borders. Each cell is asserted to exist and to be styled before its xf is used as
    // an index.
    for (auto [row, col] : {std::pair<std::size_t, std::size_t>{0, 1}, {0, 2}, {1, 0}, {2, 0}}) {
        const auto* c = e.at(row, col);
        ASSERT_TRUE(c && c->styled) << row << ":" << col;
        const xlsx::CellStyle& st = e.styles[c->xf];
        EXPECT_TRUE(st.bold);
        EXPECT_EQ(st.halign, xlsx::HAlign::Center);
        EXPECT_EQ(st.left.style, xlsx::BorderStyle::Thin);
        EXPECT_EQ(st.bottom.style, xlsx::BorderStyle::Thin);
    }
    // The corner above the row numbers is not written at all, rather than written empty, and the
    // table's own data cells carry no style.
    EXPECT_FALSE(e.at(0, 0));
    EXPECT_FALSE(e.at(1, 1)->styled);
}

TEST(UnionFiles, NothingToUniteAndBadResultFolder) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::create_directories(dir / "empty");
    for (const fs::path& data : {dir / "empty", dir / "missing"}) {
        // Emptied for each pass, since outputs() lists whatever is there. A file left by the first
        // pass would have the same name apart from the time and could hide that the second pass
        // wrote nothing.
        fs::remove_all(out);
        fs::create_directories(out);
        Outcome r = run(data, out);
        expect_done(r.sink);
        ASSERT_EQ(r.files.size(), 1u);
        ASSERT_TRUE(r.files.count("Отсутствуют целые файлы"));
        // A missing source folder is treated like an empty one: the run still ends with the usual
        // message and leaves a workbook with this one sheet, because a workbook must have at least
        // one.
        EXPECT_EQ(sheets_of(r.files["Отсутствуют целые файлы"]), (std::vector<std::string>{"alone_sheet"}));
    }

    book(dir / "data" / "a.xlsx", {"Лист1"});
    RecordingSink sink;
    // Called directly instead of through run(), which would go on to list the result folder and
    // throw because it does not exist.
    union_files_xlsx(path_text(dir / "data"), path_text(dir / "nowhere"), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink.messages[0].text, message(Failure::BadResultPath));
}

TEST(UnionFiles, ResultThatCannotBeWritten) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    book(dir / "data" / "a.xlsx", {"Лист1"});
    // A folder in the way of every result name of the next few seconds.
    DateTime now = DateTime::now();
    // The result's name carries the time to the second, and the exact second of saving is not
    // known beforehand. Five names are blocked, for example 14_05_31 to 14_05_35. Adding to the
    // seconds and converting back carries over into minutes and hours. The run must reach its save
    // within that span.
    for (int k = 0; k < 5; ++k) {
        DateTime t = DateTime::from_seconds(now.seconds() + k);
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d_%02d_%02d", t.hour, t.minute, t.second);
        // A file cannot be created under a name that a folder already has, so saving fails without
        // any change to access rights.
        fs::create_directories(out / u8path(std::string("Свод ") + stamp + ".xlsx"));
    }
    RecordingSink sink;
    union_files_xlsx(path_text(dir / "data"), path_text(out), sink);
    // One message in all: the error takes the place of the done message and does not come in
    // addition to it.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink.messages[0].text, message(Failure::FileNotWritten));
}

TEST(UnionFiles, FormulasAndRowHeightsAreKept) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(data);
    fs::create_directories(out);
    xlsx::Workbook wb;
    // The reference is used again after a second sheet has been added, so this relies on add_sheet
    // leaving earlier sheets where they are in memory.
    xlsx::Sheet& s = wb.add_sheet("Лист1");
    wb.add_sheet("Лист2").set(0, 0, Cell(5.0));
    s.set(0, 0, Cell(1.0));
    s.set(1, 0, Cell(2.0));
    s.set(2, 0, Cell(3.0));
    // A formula is stored together with its last result, here 1 + 2 + 3 = 6 and, on the next line,
    // 5 * 2 = 10. The union must carry both, as a reader that does not calculate sees just the
    // stored value.
    s.set_formula(3, 0, "SUM(A1:A3)", Cell(6.0));
    s.set_formula(3, 1, "'Лист2'!A1*2", Cell(10.0));
    s.set_row_options(0, xlsx::RowOptions{33.0, false, 0, false});
    // Row 40 has a height but no cells, so its height survives only if row settings are copied
    // apart from the cells.
    s.set_row_options(39, xlsx::RowOptions{48.75, false, 0, false});
    wb.save(data / "f.xlsx");

    Outcome r = run(data, out);
    expect_done(r.sink);
    Copied c = read_sheet(r.files["Свод"], "f_1");
    ASSERT_TRUE(c.at(3, 0));
    EXPECT_EQ(c.at(3, 0)->formula, "SUM(A1:A3)");
    EXPECT_EQ(c.at(3, 1)->formula, "'Лист2'!A1*2");  // the old sheet name stays
    EXPECT_EQ(c.at(3, 0)->value, Cell(6.0));
    // The layout lists rows as pairs, and the map allows lookup by zero-based row. A row absent
    // from the list would come back as default options and fail the comparison with its height.
    std::map<std::size_t, xlsx::RowOptions> rows(c.layout.rows.begin(), c.layout.rows.end());
    EXPECT_EQ(rows[0].height, 33.0);
    EXPECT_EQ(rows[39].height, 48.75);
}

// A workbook made by LibreOffice with most of what a filled-in form holds,
// united, read back, and opened in LibreOffice again.
TEST(UnionFiles, LibreOfficeWorkbookKeepsItsFormatting) {
    if (!test::have_soffice()) GTEST_SKIP() << "soffice not available";
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(data);
    fs::create_directories(out);
    // The named delimiter is needed because the SUM formula in the text contains a closing bracket
    // followed by a quote, which would end a plain raw string. Five rows are written out and 34
    // blank ones follow, so the row with "сорок" has the zero-based index 39. The hidden column
    // has index 1 and the hidden row index 4.
    const std::string fods = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 xmlns:tableooo="http://openoffice.org/2009/table"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:settings>
  <config:config-item-set config:name="ooo:view-settings">
   <config:config-item-map-indexed config:name="Views">
    <config:config-item-map-entry>
     <config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
     <config:config-item-map-named config:name="Tables">
      <config:config-item-map-entry config:name="Лист1">
       <config:config-item config:name="HorizontalSplitMode" config:type="short">2</config:config-item>
       <config:config-item config:name="VerticalSplitMode" config:type="short">2</config:config-item>
       <config:config-item config:name="HorizontalSplitPosition" config:type="int">1</config:config-item>
       <config:config-item config:name="VerticalSplitPosition" config:type="int">1</config:config-item>
       <config:config-item config:name="ActiveSplitRange" config:type="short">2</config:config-item>
       <config:config-item config:name="PositionLeft" config:type="int">0</config:config-item>
       <config:config-item config:name="PositionRight" config:type="int">1</config:config-item>
       <config:config-item config:name="PositionTop" config:type="int">0</config:config-item>
       <config:config-item config:name="PositionBottom" config:type="int">1</config:config-item>
       <config:config-item config:name="TabColor" config:type="int">16711680</config:config-item>
      </config:config-item-map-entry>
     </config:config-item-map-named>
     <config:config-item config:name="ActiveTable" config:type="string">Лист1</config:config-item>
    </config:config-item-map-entry>
   </config:config-item-map-indexed>
  </config:config-item-set>
 </office:settings>
 <office:automatic-styles>
  <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>
  <style:style style:name="ta1" style:family="table"><style:table-properties table:display="true" tableooo:tab-color="#ff0000"/></style:style>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="2in"/></style:style>
  <style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="0.3in" style:use-optimal-row-height="false"/></style:style>
  <style:style style:name="ro2" style:family="table-row"><style:table-row-properties style:row-height="0.6in" style:use-optimal-row-height="false"/></style:style>
  <style:style style:name="ce1" style:family="table-cell">
   <style:table-cell-properties fo:background-color="#ffff00" fo:border="0.74pt solid #0000ff"/>
   <style:text-properties fo:font-weight="bold" fo:font-style="italic" fo:color="#008000"/>
  </style:style>
  <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2">
   <style:table-cell-properties fo:border-bottom="2.49pt solid #ff0000"/>
   <style:paragraph-properties fo:text-align="center"/>
  </style:style>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="Лист1" table:style-name="ta1">
    <table:table-column table:style-name="co2"/>
    <table:table-column table:style-name="co1" table:visibility="collapse"/>
    <table:table-column table:style-name="co1" table:number-columns-repeated="2"/>
    <table:table-row table:style-name="ro1">
     <table:table-cell table:style-name="ce1" office:value-type="float" office:value="1"><office:annotation><dc:creator>Петрова</dc:creator><text:p>Проверить</text:p></office:annotation><text:p>1</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>скрытый столбец</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p><text:a xlink:type="simple" xlink:href="https://example.org/">сайт</text:a></text:p></table:table-cell>
     <table:table-cell/>
    </table:table-row>
    <table:table-row>
     <table:table-cell table:style-name="ce2" office:value-type="float" office:value="2"><text:p>2.00</text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="3"/>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>
     <table:table-cell/>
     <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="string"><text:p>Объединено</text:p></table:table-cell>
     <table:covered-table-cell/>
    </table:table-row>
    <table:table-row>
     <table:table-cell table:formula="of:=SUM([.A1:.A3])" office:value-type="float" office:value="6"><text:p>6</text:p></table:table-cell>
     <table:table-cell table:formula="of:=[$Лист2.A1]*2" office:value-type="float" office:value="10"><text:p>10</text:p></table:table-cell>
     <table:covered-table-cell table:number-columns-repeated="2"/>
    </table:table-row>
    <table:table-row table:visibility="collapse">
     <table:table-cell office:value-type="string"><text:p>скрытая строка</text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="3"/>
    </table:table-row>
    <table:table-row table:number-rows-repeated="34"><table:table-cell table:number-columns-repeated="4"/></table:table-row>
    <table:table-row table:style-name="ro2">
     <table:table-cell office:value-type="string"><text:p>сорок</text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="3"/>
    </table:table-row>
   </table:table>
   <table:table table:name="Лист2">
    <table:table-row><table:table-cell office:value-type="float" office:value="5"><text:p>5</text:p></table:table-cell></table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
)FODS";
    {
        // The inner block closes the stream, and so writes out its buffer, before LibreOffice is
        // started on the file.
        std::ofstream f(dir / "form.fods", std::ios::binary);
        f << fods;
    }
    // The converted workbook goes straight into the source folder, while the form itself stays
    // outside it. That makes form.xlsx the one input of the union.
    ASSERT_FALSE(test::soffice_convert(dir / "form.fods", "xlsx", data).empty()) << "LibreOffice did not convert";
    const fs::path source = data / "form.xlsx";

    Outcome r = run(data, out);
    expect_done(r.sink);
    ASSERT_EQ(sheets_of(r.files["Свод"]), (std::vector<std::string>{"form_1", "form_2"}));

    // Source and result go through the same reader, so whatever it simplifies is simplified on
    // both sides and the comparison stays fair.
    Copied src = read_sheet(source, "Лист1");
    Copied res = read_sheet(r.files["Свод"], "form_1");

    // The source holds what the form was made with (so the comparison below
    // is about something).
    const xlsx::SheetLayout& a = src.layout;
    EXPECT_EQ(a.tab_color, 0xFF0000u);
    // LibreOffice takes frozen panes from an open view, which a headless
    // conversion has none of; when they do come through they must survive.
    EXPECT_EQ(a.merged, (std::vector<xlsx::MergedRange>{{2, 2, 3, 3}}));
    // The sizes are asserted, not just expected, because the lines below read the first element of
    // each list.
    ASSERT_EQ(a.comments.size(), 1u);
    ASSERT_EQ(a.hyperlinks.size(), 1u);
    EXPECT_EQ(a.hyperlinks[0].second.url, "https://example.org/");
    const xlsx::CellStyle& yellow = src.styles.at(src.at(0, 0)->xf);
    EXPECT_EQ(yellow.fill_color, 0xFFFF00u);
    EXPECT_TRUE(yellow.bold && yellow.italic);
    EXPECT_EQ(yellow.font_color, 0x008000u);
    EXPECT_EQ(yellow.top.color, 0x0000FFu);
    // For this border its presence and colour are checked and not the exact style, since the form
    // gives a width in points that the conversion has to map to one of the named styles.
    EXPECT_NE(src.styles.at(src.at(1, 0)->xf).bottom.style, xlsx::BorderStyle::None);
    EXPECT_EQ(src.styles.at(src.at(1, 0)->xf).bottom.color, 0xFF0000u);
    EXPECT_EQ(src.styles.at(src.at(1, 0)->xf).halign, xlsx::HAlign::Center);
    EXPECT_EQ(src.at(3, 0)->formula, "SUM(A1:A3)");

    // Everything survived the union.
    const xlsx::SheetLayout& b = res.layout;
    EXPECT_EQ(b.tab_color, a.tab_color);
    EXPECT_EQ(b.frozen, a.frozen);
    EXPECT_EQ(b.merged, a.merged);
    EXPECT_EQ(b.margins, a.margins);
    EXPECT_EQ(b.default_row_height, a.default_row_height);
    ASSERT_EQ(b.comments.size(), 1u);
    EXPECT_EQ(b.comments[0].first, a.comments[0].first);
    EXPECT_EQ(b.comments[0].second, a.comments[0].second);
    ASSERT_EQ(b.hyperlinks.size(), 1u);
    EXPECT_EQ(b.hyperlinks[0].first, a.hyperlinks[0].first);
    EXPECT_EQ(b.hyperlinks[0].second.url, a.hyperlinks[0].second.url);
    // Both row lists become maps so that a row can be found by its index, wherever it stands in
    // either list.
    std::map<std::size_t, xlsx::RowOptions> rows_a(a.rows.begin(), a.rows.end()), rows_b(b.rows.begin(), b.rows.end());
    // The three rows stand for the cases in the form: a set height, a hidden row, and a set height
    // far below the other data.
    for (std::size_t row : {0u, 4u, 39u}) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        EXPECT_EQ(rows_b[row].hidden, rows_a[row].hidden);
        ASSERT_TRUE(rows_a[row].height);
        ASSERT_TRUE(rows_b[row].height);
        EXPECT_NEAR(*rows_b[row].height, *rows_a[row].height, 0.01);
    }
    EXPECT_TRUE(rows_b[4].hidden);
    // The form asks for 0.6 inch, and at 72 points to the inch that is 43.2.
    EXPECT_NEAR(*rows_b[39].height, 43.2, 0.1);
    // Column settings come as spans with both ends included, and one span may cover several
    // columns. Looking up a single column makes the comparison independent of how neighbours are
    // grouped: columns 2 and 3 may be one span in one file and two in the other.
    auto column = [](const xlsx::SheetLayout& l, std::size_t col) {
        for (const auto& c : l.columns)
            if (c.first <= col && col <= c.last) return c;
        return xlsx::ColumnOptions{};
    };
    for (std::size_t col = 0; col < 4; ++col) {
        SCOPED_TRACE("column " + std::to_string(col));
        EXPECT_EQ(column(b, col).hidden, column(a, col).hidden);
        ASSERT_TRUE(column(a, col).width);
        ASSERT_TRUE(column(b, col).width);
        // Widths get a wider tolerance than row heights, so a small rounding on the way through
        // the files does not count as a change.
        EXPECT_NEAR(*column(b, col).width, *column(a, col).width, 0.15);
    }
    EXPECT_TRUE(column(b, 1).hidden);

    for (const auto& [at, c] : src.cells) {
        SCOPED_TRACE(xlsx::cell_name({at.first, at.second}));
        const xlsx::FormattedCell* d = res.at(at.first, at.second);
        // The union may drop a cell that held nothing, but then the source cell must have had no
        // value, no formula and no style. An empty cell with a border, for instance, has to be
        // there.
        if (!d) {
            EXPECT_TRUE(c.value.missing() && c.formula.empty() && !c.styled);
            continue;
        }
        EXPECT_EQ(d->value, c.value);
        EXPECT_EQ(d->formula, c.formula);
        EXPECT_EQ(d->styled, c.styled);
        if (c.styled && d->styled) {
            // The two workbooks number their styles independently, so each xf is looked up in its
            // own list and the styles themselves are compared. They are taken as copies because a
            // missing font colour is filled in before the comparison.
            xlsx::CellStyle x = src.styles.at(c.xf), y = res.styles.at(d->xf);
            // A font without a colour is written with the text colour, black.
            if (!x.font_color) x.font_color = 0x000000;
            if (!y.font_color) y.font_color = 0x000000;
            EXPECT_EQ(y, x);
        }
    }

    // LibreOffice opens the result, and its formulas work there.
    fs::create_directories(dir / "lo");
    ASSERT_FALSE(test::soffice_convert(r.files["Свод"], "xlsx", dir / "lo").empty()) << "LibreOffice could not open the result";
    // The conversion goes to a folder of its own under the same file name, so it neither
    // overwrites the union's result nor needs its time stamp worked out again.
    xlsx::Reader lo(dir / "lo" / r.files["Свод"].filename());
    // The first sheet row serves as the header, so data row 2 is the fourth row of the sheet: the
    // cell is A4 with SUM(A1:A3), 1 + 2 + 3 = 6.
    Table t = lo.read_table("form_1", xlsx::CellMode::Text, 1);
    EXPECT_EQ(t.at(2, 0).to_text(), "6");
}

// Every source file is a progress step of a known total; a cancel request
// stops the union between two files with nothing written.
TEST(UnionFiles, ProgressAndCancelBetweenFiles) {
    TempDir dir;
    book(dir / "data" / "a.xlsx", {"Лист1"});
    book(dir / "data" / "b.xlsx", {"Лист1"});
    book(dir / "data" / "sub" / "c.xlsx", {"Лист1"});
    fs::create_directories(dir / "out");
    Outcome done = run(dir / "data", dir / "out");
    expect_done(done.sink);
    // The list holds a single entry, so the total is announced once for the whole run, and it
    // includes the file in the subfolder.
    EXPECT_EQ(done.sink.totals, std::vector<std::size_t>{3});
    auto lines = done.sink.progress_lines;
    // Sorted so that the check covers which files were reported, not the order in which the folder
    // was walked.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(done.sink.finished_outputs(), std::vector<std::string>{path_text(done.files.at("Свод"))});

    // The first run's result is removed so that the check for an empty folder at the end speaks of
    // the cancelled run alone.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    // The sink asks for the stop at the second progress step. With three files in the folder there
    // is still one to go, so the run really is cut short.
    test::CancellingSink sink(2);
    // Cancelling reaches the caller as an exception. The checks that follow hold the rest of the
    // contract: two steps were reported, neither a done nor an error message was shown, and no
    // output was announced or left on disk.
    EXPECT_THROW(union_files_xlsx(path_text(dir / "data"), path_text(dir / "out"), sink), RunCancelled);
    EXPECT_EQ(sink.progress_lines.size(), 2u);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(sink.finished_outputs().empty());
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}
