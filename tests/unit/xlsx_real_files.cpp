// Faults found by running the table tools on the files and names that real
// schools keep: each case shows one on a small fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <tuple>

#if defined(__linux__)
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"
#include "support/zip_builder.h"
#include "tables/diff_tables.h"
#include "tables/split_table.h"
#include "tables/union_file_xlsx.h"

using namespace veltara;
using test::TempDir;

namespace {

const fs::path kCorpus = fs::path(VELTARA_FIXTURES) / "corpus";

// The only file a tool wrote into a folder.
fs::path only_output(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? fs::path() : files.front();
}

// A cell of a sheet as read in a mode, by (row, col) from 0.
Cell cell_at(const fs::path& file, const std::string& sheet, std::size_t row, std::size_t col, xlsx::CellMode mode) {
    Cell out;
    xlsx::Reader(file).for_each_row(sheet, mode, [&](xlsx::RowView v) {
        if (v.number - 1 == row && col < v.cells.size()) out = v.cells[col];
        return v.number - 1 < row;
    });
    return out;
}

// A workbook with one text per row in column A, written by our writer.
void write_texts(const fs::path& file, const std::vector<std::string>& texts) {
    xlsx::Workbook wb;
    xlsx::Sheet& s = wb.add_sheet("Тексты");
    for (std::size_t i = 0; i < texts.size(); ++i) s.set(i, 0, Cell(texts[i]));
    wb.save(file);
}

}  // namespace

// A file named in Windows-1251 bytes (as copied from an old archive): its
// name is shown readably, and the union's result is a workbook that openpyxl
// and LibreOffice open.
TEST(RealFiles, NamesInWindows1251AreDecodedWhereTheyEnter) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows gives names as UTF-16";
#else
    // "Отчет" in Windows-1251, and a byte that names no character there.
    const std::string cp1251 = "\xCE\xF2\xF7\xE5\xF2";
    EXPECT_EQ(path_text(fs::path("/школа/" + cp1251 + ".xlsx")), "/школа/Отчет.xlsx");
    EXPECT_EQ(file_name_text(fs::path("a\x98" "b.xlsx")), "a\xEF\xBF\xBD" "b.xlsx");
    EXPECT_EQ(path_text(fs::path("/школа/Отчет.xlsx")), "/школа/Отчет.xlsx");

    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    const fs::path odd = dir.path() / "data" / fs::path(cp1251 + " 7\xC0.xlsx");  // "Отчет 7А.xlsx"
    test::write_workbook(odd, {{"Лист1", {{Cell("ФИО")}, {Cell("Иванов")}}}});
    RecordingSink sink;
    union_file_xlsx::union_files_xlsx(path_text(dir / "data"), path_text(dir / "out"), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, union_file_xlsx::kDoneMessage);
    EXPECT_EQ(sink.progress_lines, std::vector<std::string>{"Отчет 7А"});
    const fs::path result = only_output(dir / "out");
    EXPECT_EQ(xlsx::Reader(result).sheet_names(), std::vector<std::string>{"Отчет_7А_1"});
    if (test::have_openpyxl()) {
        const test::PyBook b = test::openpyxl_dump(result);
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.value("Отчет_7А_1", 2, 1), "Иванов");
    }
    if (test::have_soffice()) {
        fs::create_directories(dir / "lo");
        EXPECT_NE(test::soffice_convert(result, "csv", dir / "lo").find("Иванов"), std::string::npos);
    }

    // A result folder named in such bytes takes a styled workbook with a long
    // plain tail (written apart and spliced in).
    const fs::path odd_folder = dir.path() / fs::path(cp1251);
    fs::create_directories(odd_folder);
    xlsx::Workbook wb;
    auto& sheet = wb.add_sheet("Лист1");
    xlsx::CellStyle bold;
    bold.bold = true;
    sheet.set(0, 0, Cell("ФИО"), wb.add_style(bold));
    sheet.set_comment(0, 0, xlsx::Comment{"Учитель", "заметка"});  // only the library writes comments
    for (std::size_t r = 1; r <= 8000; ++r)
        for (std::size_t c = 0; c < 3; ++c) sheet.set(r, c, Cell("Ученик " + std::to_string(r)));
    wb.save(odd_folder / "Итог.xlsx");
    Table back = xlsx::Reader(odd_folder / "Итог.xlsx").read_table("Лист1");
    ASSERT_EQ(back.rows(), 8000u);
    EXPECT_EQ(back.at(7999, 2), Cell("Ученик 8000"));
#endif
}

// Texts through our writer and reader: each comes back as written, or in its
// documented nearest form; every workbook opens in openpyxl and LibreOffice.
TEST(RealFiles, TextsSurviveTheWriter) {
    const std::string long_text(32767, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string back;  // what our reader gives
    };
    const std::vector<Case> cases = {
        {"control characters", "a\x01" "b\x1F" "c\x7F", "a\x01" "b\x1F" "c\x7F"},
        {"tab and line breaks", "a\tb\nc\r\nd\re", "a\tb\nc\r\nd\re"},
        {"NUL inside", std::string("abc\0def", 7), std::string("abc\0def", 7)},
        {"32767 characters", long_text, long_text},
        {"one more is cut", long_text + "я", long_text},
        {"astral plane and emoji", "😀 𝄞 👩‍👩‍👧", "😀 𝄞 👩‍👩‍👧"},
        {"combining marks", "е\xCC\x81 й", "е\xCC\x81 й"},
        {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF"},
        {"an escape of its own", "_x0041_ and _x005F_", "_x0041_ and _x005F_"},
        {"half an escape, then NUL", std::string("b_x0041\0", 8), std::string("b_x0041\0", 8)},
        {"looks like a formula", "=1+1", "=1+1"},
        {"looks like a number", "0012", "0012"},
        {"looks like a date", "2024-01-15", "2024-01-15"},
        {"blanks at both ends", "  a  ", "  a  "},
        {"XML markup", "<b>&amp;</b>", "<b>&amp;</b>"},
    };
    TempDir dir;
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(c.text);
    const fs::path file = dir / "texts.xlsx";
    const fs::path log = dir / "error.log";
    error_log::init(log);
    write_texts(file, texts);
    error_log::shutdown();
    EXPECT_NE(test::read_bytes(log).find("longer than 32767 characters were cut"), std::string::npos);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cell_at(file, "Тексты", i, 0, xlsx::CellMode::Typed), Cell(cases[i].back));
    }
    if (test::have_openpyxl()) {
        const test::PyBook b = test::openpyxl_dump(file);
        EXPECT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.value("Тексты", 11, 1), "=1+1");
        EXPECT_EQ(b.value("Тексты", 6, 1), "😀 𝄞 👩‍👩‍👧");
    }
    if (test::have_soffice()) {
        fs::create_directories(dir / "lo");
        EXPECT_NE(test::soffice_convert(file, "csv", dir / "lo").find("0012"), std::string::npos);
    }
}

// A lone surrogate arriving as CESU-8 or WTF-8 bytes is no UTF-8: a
// programming error where such text is refused (as in these tests), else each
// faulty byte becomes U+FFFD, logged, and the workbook stays readable.
TEST(RealFiles, TextThatIsNoUtf8IsRefusedOrMended) {
    const std::string lone = "a\xED\xA0\x80z";  // U+D800 as three bytes
    TempDir dir;
    EXPECT_THROW(write_texts(dir / "refused.xlsx", {lone}), std::logic_error);
    EXPECT_FALSE(fs::exists(dir / "refused.xlsx"));
    const fs::path log = dir / "error.log";

    {
        const test::DamagedTextMended mended;
        error_log::init(log);
        write_texts(dir / "mended.xlsx", {lone, "\xC0\xAF"});
        error_log::shutdown();
    }
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(cell_at(dir / "mended.xlsx", "Тексты", 0, 0, xlsx::CellMode::Text), Cell("a" + fffd + fffd + fffd + "z"));
    EXPECT_EQ(cell_at(dir / "mended.xlsx", "Тексты", 1, 0, xlsx::CellMode::Text), Cell(fffd + fffd));
    EXPECT_NE(test::read_bytes(log).find("replaced by U+FFFD"), std::string::npos);
    if (test::have_openpyxl()) {
        EXPECT_TRUE(test::openpyxl_dump(dir / "mended.xlsx").ok);
    }
}

#if defined(__linux__)
// libxlsxwriter's own "[ERROR]" lines stay off stderr: its failure is our
// SaveError, its lines go to the error log; other stderr lines pass.
TEST(RealFiles, LibraryFailureLinesStayOffStderr) {
    TempDir dir;
    xlsx::Workbook wb;
    xlsx::Sheet& s = wb.add_sheet("Лист");
    for (std::size_t r = 0; r < 3000; ++r) s.set(r, 0, Cell("строка " + std::to_string(r * 7919)));
    s.add_merged_range({0, 1, 0, 2});  // a workbook that goes through the library
    const fs::path captured = dir / "stderr.txt";
    const fs::path log = dir / "error.log";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int to = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(to, 0);
    dup2(to, STDERR_FILENO);
    // Files may grow to 4 KiB only: the library's writes fail.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    error_log::init(log);
    bool failed = false;
    try {
        wb.save(dir / "out.xlsx");
    } catch (const xlsx::SaveError&) {
        failed = true;
    }
    std::fprintf(stderr, "наша строка хода работы\n");
    std::fflush(stderr);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    error_log::shutdown();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(to);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
    const std::string err = test::read_bytes(captured);
    EXPECT_EQ(err.find("[ERROR]"), std::string::npos) << err;
    EXPECT_NE(err.find("наша строка хода работы"), std::string::npos);
    EXPECT_NE(test::read_bytes(log).find("libxlsxwriter"), std::string::npos);
}
#endif

// The union on workbooks of other producers: 1904 dates, ISO times with
// fractions, text holding NUL and an array formula without a saved result
// all come out with the source's values.
TEST(RealFiles, UnionKeepsValuesOfOddForms) {
    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    for (const char* name : {"date1904.xlsx", "formulas.xlsx"}) fs::copy_file(kCorpus / name, dir / "data" / name);
    RecordingSink sink;
    union_file_xlsx::union_files_xlsx(path_text(dir / "data"), path_text(dir / "out"), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, union_file_xlsx::kDoneMessage);
    const fs::path result = only_output(dir / "out");
    using M = xlsx::CellMode;
    // 2020-01-01 in the 1904 system stays 2020-01-01 (not 2016-12-31).
    EXPECT_EQ(cell_at(result, "date1904_1", 1, 0, M::Text), Cell("2020-01-01 00:00:00"));
    EXPECT_EQ(cell_at(result, "date1904_1", 1, 2, M::Typed), Cell(42369.0));  // no date format: a number
    EXPECT_EQ(cell_at(result, "formulas_1", 6, 0, M::Text), Cell("2021-01-01 00:00:00"));
    // A time of day is a fraction of a day in a time format (openpyxl below
    // shows its fraction of a second); read as text it has the date of serial 0.
    EXPECT_EQ(cell_at(result, "formulas_1", 6, 1, M::Text), Cell("1899-12-31 10:10:10"));
    EXPECT_EQ(cell_at(result, "formulas_1", 6, 3, M::Text), Cell(std::string("abc\0def", 7)));
    EXPECT_EQ(cell_at(result, "formulas_1", 2, 3, M::Formula), Cell("=SUM(A2:A3*B2:B3)"));
    EXPECT_TRUE(cell_at(result, "formulas_1", 2, 3, M::Typed).missing());  // no saved result, not 0
    EXPECT_TRUE(cell_at(result, "formulas_1", 3, 3, M::Typed).missing());
    EXPECT_EQ(cell_at(result, "formulas_1", 1, 3, M::Typed), Cell(20.0));  // a saved result stays
    if (test::have_openpyxl()) {
        const test::PyBook b = test::openpyxl_dump(result);
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.value("formulas_1", 7, 2), "10:10:10");
        EXPECT_EQ(b.value("formulas_1", 7, 3), "10:10:10.500000");
        EXPECT_EQ(b.value("date1904_1", 2, 1), "2020-01-01 00:00:00");
    }
}

// ISO times in date cells are no damage: split and difference read them as
// times of day with their fractions.
TEST(RealFiles, IsoTimesReadAsTimesOfDay) {
    TempDir dir;
    // The corpus workbook's first sheet holds the ISO cells in row 7.
    EXPECT_EQ(cell_at(kCorpus / "formulas.xlsx", "Формулы", 6, 1, xlsx::CellMode::Text), Cell("10:10:10"));
    EXPECT_EQ(cell_at(kCorpus / "formulas.xlsx", "Формулы", 6, 2, xlsx::CellMode::Text), Cell("10:10:10.5"));
    const Cell typed = cell_at(kCorpus / "formulas.xlsx", "Формулы", 6, 2, xlsx::CellMode::Typed);
    ASSERT_TRUE(typed.is_number());
    EXPECT_NEAR(typed.number() * 86400, 36610.5, 1e-6);
    fs::create_directories(dir / "out");
    RecordingSink split;
    split_table::split_table(path_text(kCorpus / "formulas.xlsx"), 2, split_table::SplitVariant::OneWorkbook, path_text(dir / "out"), split);
    ASSERT_EQ(split.messages.size(), 1u);
    EXPECT_EQ(split.messages[0].text, split_table::kSuccessMessage);
    RecordingSink diff;
    diff_tables::find_diffrence("Формулы", "Формулы", path_text(kCorpus / "formulas.xlsx"),
                                path_text(kCorpus / "formulas.xlsx"), path_text(dir / "out"), diff);
    ASSERT_EQ(diff.messages.size(), 1u);
    EXPECT_EQ(diff.messages[0].text, diff_tables::kSuccessMessage);
}

// A used range from A1 to XFD1048576 (two cells far apart): split and
// difference say the table is too large for them, and log it; the union
// copies the sheet.
TEST(RealFiles, WholeSheetRangeIsTooLargeNotDamaged) {
    TempDir dir;
    const fs::path file = dir / "far.xlsx";
    {
        xlsx::Workbook wb;
        xlsx::Sheet& s = wb.add_sheet("Лист1");
        s.set(0, 0, Cell("ФИО"));
        s.set(1048575, 16383, Cell("x"));
        wb.save(file);
    }
    fs::create_directories(dir / "out");
    const fs::path log = dir / "error.log";
    for (int tool = 0; tool < 2; ++tool) {
        SCOPED_TRACE(tool == 0 ? "split" : "difference");
        error_log::init(log);
        RecordingSink sink;
        if (tool == 0) split_table::split_table(path_text(file), 1, split_table::SplitVariant::OneWorkbook, path_text(dir / "out"), sink);
        else diff_tables::find_diffrence("Лист1", "Лист1", path_text(file), path_text(file), path_text(dir / "out"), sink);
        error_log::shutdown();
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, xlsx::kTableTooLargeMessage);
        EXPECT_NE(test::read_bytes(log).find("AN ERROR HAS OCCURRED"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
    fs::create_directories(dir / "data");
    fs::copy_file(file, dir / "data" / "far.xlsx");
    RecordingSink sink;
    union_file_xlsx::union_files_xlsx(path_text(dir / "data"), path_text(dir / "out"), sink);
    EXPECT_EQ(sink.messages.at(0).text, union_file_xlsx::kDoneMessage);
    EXPECT_EQ(cell_at(only_output(dir / "out"), "far_1", 1048575, 16383, xlsx::CellMode::Text), Cell("x"));
}

namespace {

// A one-sheet workbook "Лист1" as a Mac or another library writes it, in the
// 1904 date system or the 1900 one. Its styles: xf 1 a date, 2 "[h]:mm:ss",
// 3 the built-in elapsed format 46, 4 "[mm]:ss", 5 a date with a time.
void write_dated_book(const fs::path& file, const std::string& sheet_data, bool date1904) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string xf = R"( fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
    test::write_zip(
        file,
        {{"[Content_Types].xml",
          R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
          R"(<Default Extension="xml" ContentType="application/xml"/>)"
          R"(<Override PartName="/xl/workbook.xml" ContentType=")" + ct + R"(sheet.main+xml"/>)"
          R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + ct + R"(worksheet+xml"/>)"
          R"(<Override PartName="/xl/styles.xml" ContentType=")" + ct + R"(styles+xml"/></Types>)"},
         {"_rels/.rels",
          R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type=")" + rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
         {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns=")" + main + R"(" xmlns:r=")" + rel + R"(">)" +
                                 (date1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") +
                                 R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type=")" + rel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
          R"(<Relationship Id="rId2" Type=")" + rel + R"(/styles" Target="styles.xml"/></Relationships>)"},
         {"xl/styles.xml",
          R"(<?xml version="1.0"?><styleSheet xmlns=")" + main + R"("><numFmts count="3">)"
          R"(<numFmt numFmtId="164" formatCode="[h]:mm:ss"/><numFmt numFmtId="165" formatCode="[mm]:ss"/>)"
          R"(<numFmt numFmtId="166" formatCode="dd\.mm\.yyyy\ hh:mm"/></numFmts>)"
          R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
          R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
          R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
          R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="6">)"
          R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="14")" + xf +
              R"(<xf numFmtId="164")" + xf + R"(<xf numFmtId="46")" + xf + R"(<xf numFmtId="165")" + xf +
              R"(<xf numFmtId="166")" + xf +
              R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)"},
         {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns=")" + main + R"(" xmlns:r=")" + rel +
                                          R"("><sheetData>)" + sheet_data + "</sheetData></worksheet>"}});
}

std::string text_cell(const std::string& ref, const std::string& text) {
    return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
}

std::string number_cell(const std::string& ref, int style, double value) {
    char v[32];
    std::snprintf(v, sizeof v, "%.17g", value);
    return R"(<c r=")" + ref + R"(" s=")" + std::to_string(style) + R"("><v>)" + v + "</v></c>";
}

// Dates, dates with times and durations in rows 1 to 3; in the 1904 system
// the dates' serial numbers are 1462 days smaller, the durations the same.
std::string dated_rows(bool date1904) {
    const double shift = date1904 ? 0 : 1462;
    return "<row r=\"1\">" + text_cell("A1", "Дата") + text_cell("B1", "Длительность") + text_cell("C1", "Часы") +
           text_cell("D1", "Минуты") + text_cell("E1", "Дата и время") + "</row><row r=\"2\">" +
           number_cell("A2", 1, 42369 + shift) + number_cell("B2", 2, 1.5) + number_cell("C2", 3, 30.25) +
           number_cell("D2", 4, 0.75) + number_cell("E2", 5, 42369.5 + shift) + "</row><row r=\"3\">" +
           number_cell("A3", 1, 40000 + shift) + number_cell("B3", 2, 2.25) + number_cell("C3", 3, 1000.125) +
           number_cell("D3", 4, 3.5) + number_cell("E3", 5, 40000.25 + shift) + "</row>";
}

// Array formulas as libraries save them: over A5:B6 and C8:D8 without saved
// results (only their first cells stored), over A9:A10 with them; a formula
// without a result and one with it.
const char* kFormulaRows =
    R"(<row r="5"><c r="A5"><f t="array" ref="A5:B6">1+2</f></c></row>)"
    R"(<row r="8"><c r="C8"><f t="array" ref="C8:D8">TRANSPOSE(B2:B3)</f></c></row>)"
    R"(<row r="9"><c r="A9"><f t="array" ref="A9:A10">B2:B3*2</f><v>3</v></c></row>)"
    R"(<row r="10"><c r="A10"><v>4.5</v></c></row>)"
    R"(<row r="11"><c r="B11"><f>B2*2</f></c><c r="C11"><f>C2+1</f><v>31.25</v></c></row>)";

// Each cell of the source sheets as openpyxl reads it, both its formula and
// its saved value, against the same cell of the result's sheet: one line per
// difference ("" when there is none, "skip" without python3-openpyxl).
std::string openpyxl_differences(const fs::path& result,
                                 const std::vector<std::tuple<fs::path, std::string, std::string>>& sheets) {
    if (!test::have_openpyxl()) return "skip";
    static const char* kScript = R"PY(
import sys, warnings
warnings.simplefilter("ignore")
import openpyxl
try:
    from openpyxl.worksheet.formula import ArrayFormula
except ImportError:  # before openpyxl 3.1 an array formula's range is kept beside its text
    ArrayFormula = None

def shown(ws, key):
    cell = ws._cells.get(key)
    if cell is None or cell.value is None:
        return ("n", None)
    v = cell.value
    if ArrayFormula is not None and isinstance(v, ArrayFormula):
        return (cell.data_type, ("array", v.ref, v.text))
    array = getattr(ws, "formula_attributes", {}).get(cell.coordinate)
    if array and array.get("t") == "array":
        return (cell.data_type, ("array", array.get("ref"), v))
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return (cell.data_type, float(v))
    return (cell.data_type, type(v).__name__, v)

result = sys.argv[1]
args = sys.argv[2:]
for i in range(0, len(args), 3):
    source, sheet, target = args[i:i + 3]
    for values in (False, True):
        src = openpyxl.load_workbook(source, data_only=values)[sheet]
        res = openpyxl.load_workbook(result, data_only=values)[target]
        for key in sorted(set(src._cells) | set(res._cells)):
            a, b = shown(src, key), shown(res, key)
            if a != b:
                print("%s %s %s%s: %r in the source, %r in the result" % (
                    source.rsplit("/", 1)[-1], sheet, "values " if values else "", key, a, b))
)PY";
    const fs::path script = result.parent_path().parent_path() / "differences.py";
    test::write_bytes(script, kScript);
    std::string cmd = test::openpyxl_python() + " '" + script.string() + "' '" + result.string() + "'";
    for (const auto& [source, sheet, target] : sheets)
        cmd += " '" + source.string() + "' '" + sheet + "' '" + target + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (pclose(p) != 0) out += "python3 failed";
    }
    return out;
}

// The folder of Excel-made reference workbooks beside the project, when there is one.
fs::path xlsx_reference_folder() {
    return fs::path(VELTARA_FIXTURES).parent_path().parent_path().parent_path() / "shared" / "xlsx-reference";
}

}  // namespace

// Workbooks in the 1904 date system: dates move to the 1900 system of the
// result, durations ("[h]:mm:ss", "[mm]:ss") keep their length; the cells of
// an array formula's range other than its first hold no value where the
// source holds none. Every cell reads in openpyxl as it reads in the source.
TEST(RealFiles, UnionKeepsDurationsAndArrayFormulaRanges) {
    TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(data);
    fs::create_directories(out);
    write_dated_book(data / "mac.xlsx", dated_rows(true) + kFormulaRows, true);
    write_dated_book(data / "pc.xlsx", dated_rows(false) + kFormulaRows, false);
    std::vector<std::tuple<fs::path, std::string, std::string>> sheets{{data / "mac.xlsx", "Лист1", "mac_1"},
                                                                       {data / "pc.xlsx", "Лист1", "pc_1"}};
    const fs::path reference = xlsx_reference_folder();
    for (const char* name : {"date_1904_01", "date_1904_02", "array_formula01", "array_formula02", "array_formula03",
                             "array_formula04"}) {
        const fs::path file = reference / (std::string(name) + ".xlsx");
        if (!fs::exists(file)) continue;
        fs::copy_file(file, data / file.filename());
        sheets.emplace_back(data / file.filename(), "Sheet1", std::string(name) + "_1");
    }
    RecordingSink sink;
    union_file_xlsx::union_files_xlsx(path_text(data), path_text(out), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, union_file_xlsx::kDoneMessage);
    const fs::path result = only_output(out);

    using M = xlsx::CellMode;
    for (const char* sheet : {"mac_1", "pc_1"}) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(cell_at(result, sheet, 1, 0, M::Text), Cell("2020-01-01 00:00:00"));
        EXPECT_EQ(cell_at(result, sheet, 2, 4, M::Text), Cell("2013-07-07 06:00:00"));
        // A duration of a day and a half, of 30 and of 1000 hours.
        EXPECT_EQ(cell_at(result, sheet, 1, 1, M::Text), Cell("1900-01-01 12:00:00"));
        EXPECT_EQ(cell_at(result, sheet, 1, 2, M::Text), Cell("1900-01-30 06:00:00"));
        EXPECT_EQ(cell_at(result, sheet, 2, 2, M::Text), Cell("1902-09-26 03:00:00"));
        EXPECT_EQ(cell_at(result, sheet, 2, 3, M::Text), Cell("1900-01-03 12:00:00"));
        EXPECT_EQ(cell_at(result, sheet, 4, 0, M::Formula), Cell("=1+2"));
        for (auto [row, col] : {std::pair<std::size_t, std::size_t>{4, 1}, {5, 0}, {5, 1}, {7, 3}, {7, 2}, {10, 1}})
            EXPECT_TRUE(cell_at(result, sheet, row, col, M::Typed).missing()) << row << ":" << col;
        EXPECT_EQ(cell_at(result, sheet, 8, 0, M::Typed), Cell(3.0));
        EXPECT_EQ(cell_at(result, sheet, 9, 0, M::Typed), Cell(4.5));
        EXPECT_EQ(cell_at(result, sheet, 10, 2, M::Typed), Cell(31.25));
    }
    const std::string differences = openpyxl_differences(result, sheets);
    if (differences == "skip") GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(differences, "");
}

// Split and difference read a 1904 workbook as its 1900 twin: the same
// dates, the same durations.
TEST(RealFiles, SplitAndDifferenceReadDurationsOf1904Workbooks) {
    TempDir dir;
    write_dated_book(dir / "mac.xlsx", dated_rows(true), true);
    write_dated_book(dir / "pc.xlsx", dated_rows(false), false);
    std::map<std::string, std::vector<std::vector<Cell>>> parts[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path out = dir / (i ? "pc" : "mac");
        fs::create_directories(out);
        RecordingSink sink;
        split_table::split_table(path_text(dir / (i ? "pc.xlsx" : "mac.xlsx")), 2,
                                 split_table::SplitVariant::OneWorkbook, path_text(out), sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, split_table::kSuccessMessage);
        const fs::path result = only_output(out);
        const xlsx::Reader reader(result);
        for (const auto& sheet : reader.sheet_names()) parts[i][sheet] = test::sheet_rows(result, sheet);
    }
    EXPECT_EQ(parts[0], parts[1]);
    EXPECT_GE(parts[0].size(), 2u);

    fs::create_directories(dir / "diff");
    RecordingSink sink;
    diff_tables::find_diffrence("Лист1", "Лист1", path_text(dir / "mac.xlsx"), path_text(dir / "pc.xlsx"),
                                path_text(dir / "diff"), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, diff_tables::kSuccessMessage);
    const fs::path result = only_output(dir / "diff");
    const xlsx::Reader reader(result);
    for (const auto& sheet : reader.sheet_names())
        EXPECT_EQ(test::sheet_rows(result, sheet), (std::vector<std::vector<Cell>>{})) << sheet;
}
