// The reference checks, the scan of a folder of class workbooks and the error
// workbook of the standard report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "reports/standart_report.h"
#include "reports/standart_report_run.h"
#include "support/school_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::standart_report;
using veltara::test::SheetContent;
using veltara::test::TempDir;

namespace {

using test::header_cells;
using Sheets = test::SchoolSheets;

// Names cells by their column, so a test can fill a few columns without depending on their
// positions in the header.
std::vector<Cell> pupil_row(const std::vector<std::string>& header, const std::map<std::string, Cell>& values) {
    return test::row_under(header, values);
}

using test::write_class;
using test::write_reference;

// The order is whatever the directory iterator gives, so callers search the list or first make
// sure it has a single entry.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

// The report's file names end with a changing part, so tests know just the prefix. Returns an
// empty string if nothing matches, which callers check before opening the file. A second match
// marks the test as failed but doesn't stop it; the later match is then returned.
std::string only_file_with_prefix(const fs::path& dir, const std::string& prefix) {
    std::string found;
    for (const auto& p : files_in(dir)) {
        auto n = file_name_text(p);
        if (n.rfind(prefix, 0) == 0) {
            EXPECT_TRUE(found.empty()) << "two files start with " << prefix;
            found = n;
        }
    }
    return found;
}

// Folders, paths and sink for one run of the report. `dir` must stay the first member: members are
// initialised in the order of declaration, and the three paths below are built from it.
struct ReportRun {
    TempDir dir;
    fs::path ref = dir / "Эталон.xlsx";
    fs::path data = dir / "data";
    fs::path out = dir / "out";
    RecordingSink sink;
    // Creates the data and result folders but not the reference workbook; each test writes that
    // itself, since its content is often what is being tested.
    ReportRun() {
        fs::create_directory(data);
        fs::create_directory(out);
    }
    // The other arguments are fixed, including the date, so results don't depend on the day the
    // tests run. Messages are not cleared, which is enough for one run per object.
    void go(int variant = 0) {
        create_standart_report(path_text(ref), path_text(data), "Не выбрано", path_text(out), static_cast<CountingVariant>(variant),
                               DateTime{2024, 9, 1}, sink);
    }
};

// Error rows grouped by file name, each file's rows in the order written.
std::map<std::string, std::vector<std::vector<std::string>>> rows_by_file(const Table& t) {
    // Column 0 is the file name and becomes the key; the sheet, description and value make up each
    // stored row. Tests can thus check one file's errors whatever the order of the files.
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    for (std::size_t r = 0; r < t.rows(); ++r)
        out[t.at(r, 0).to_text()].push_back({t.at(r, 1).to_text(), t.at(r, 2).to_text(), t.at(r, 3).to_text()});
    return out;
}

}  // namespace

// Each case spoils the reference workbook in one way and expects a single error message and no
// output at all.
TEST(StandartReportReference, FailuresStopTheRunWithTheirMessage) {
    struct Case {
        std::string name;
        // Writes the faulty reference to the given path; it runs inside the loop because every
        // case has a temporary folder of its own.
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    // The required name of the mother's column has a space before "_деятельности", while the
    // father's has none. Writing the mother's without it must count as a missing column, so names
    // are compared exactly.
    Sheets mother_like_father;
    std::replace(mother_like_father.soc.begin(), mother_like_father.soc.end(),
                 std::string("Статус_Сфера _деятельности_матери"), std::string("Статус_Сфера_деятельности_матери"));
    Sheets no_note;
    // Drops the last column, which the expected message names as "Примечание".
    no_note.educ.pop_back();
    const std::vector<Case> cases{
        {"not a workbook", [](const fs::path& p) { test::write_bytes(p, "just text"); },
         "Эталонный файл поврежден, скачайте заново или пересохраните его с помощью Excel"},
        {"no other-events sheet",
         [](const fs::path& p) {
             // Writes two of the three required sheets, so the message must name the third one
             // alone.
             Sheets s;
             test::write_workbook(p, {{kSocSheet, {header_cells(s.soc)}}, {kEducSheet, {header_cells(s.educ)}}});
         },
         "В эталонном файле отсутствует обязательный лист: {'Прочие мероприятия'}"},
        {"mother's column spelled like father's", [&](const fs::path& p) { write_reference(p, mother_like_father); },
         "Проверьте названия колонок в листе Соцпаспорт эталонного файла, для работы программы\n требуются наличие "
         "колонок: {'Статус_Сфера _деятельности_матери'}"},
        {"educational events without a note", [&](const fs::path& p) { write_reference(p, no_note); },
         "Проверьте названия колонок в листе Образовательные мероприятия эталонного файла, для работы программы\n "
         "требуются наличие колонок: {'Примечание'}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportRun run;
        c.make(run.ref);
        // A good class file is present, so a failure can't come from an empty data folder.
        write_class(run.data / "7А.xlsx");
        run.go();
        ASSERT_EQ(run.sink.messages.size(), 1u);
        EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(run.sink.messages[0].title, "Вельтара Школьная отчетность");
        EXPECT_EQ(run.sink.messages[0].text, c.message);
        EXPECT_TRUE(files_in(run.out).empty());
    }
}

// One folder holds a good class file and one file per kind of fault. Each must give its own rows
// in the error workbook without stopping the work on the others.
TEST(StandartReportScan, EveryFaultyKindGivesItsRows) {
    ReportRun run;
    write_reference(run.ref);
    write_class(run.data / "7А.xlsx");
    // The name has the prefix of an Excel lock file. It must be passed over without an error row,
    // unlike the other unreadable files here.
    test::write_bytes(run.data / "~$7А.xlsx", "lock");
    test::write_bytes(run.data / "notes.txt", "x");
    test::write_bytes(run.data / "old.xls", "x");
    // The extension is compared with its letter case: this file is reported as not being XLSX,
    // under its full name.
    test::write_bytes(run.data / "8Б.XLSX", "x");
    // Has the right extension and starts with the bytes of a zip archive, so it gets past the
    // extension check and fails when opened.
    test::write_bytes(run.data / "broken.xlsx", "PK\x03\x04 not really a zip");
    {
        Sheets s;
        // Contains one required sheet, so the error has to name the two others.
        test::write_workbook(run.data / "nosheets.xlsx", {{kSocSheet, {header_cells(s.soc)}}});
    }
    {
        Sheets s;
        // The set of names stays complete and just the order is wrong, which separates this fault
        // from missing or extra columns.
        std::swap(s.soc[1], s.soc[2]);
        write_class(run.data / "swapped.xlsx", s);
    }
    {
        Sheets s;
        s.soc.push_back("Лишняя");
        write_class(run.data / "extra.xlsx", s);
    }
    {
        // Data in an eleventh column under an empty header cell.
        Sheets s;
        // The header keeps its 10 columns while the data row gets an eleventh cell. The unnamed
        // column is reported by its zero-based position, hence "Unnamed: 10".
        std::vector<std::vector<Cell>> other{header_cells(s.other)};
        auto row = pupil_row(s.other, {{"ФИО", Cell("Группа")}});
        row.push_back(Cell("x"));
        other.push_back(row);
        // A pupil row keeps this sheet from being reported as empty, so the file's rows come from
        // the other two sheets alone.
        std::vector<std::vector<Cell>> soc{header_cells(s.soc), pupil_row(s.soc, {{"ФИО", Cell("Сидоров С С")}})};
        test::write_workbook(run.data / "unnamed.xlsx",
                             {{kSocSheet, soc}, {kEducSheet, {header_cells(s.educ)}}, {kOtherSheet, other}});
    }
    {
        Sheets s;
        // Index 3 is the column the error row below names as "Статус_Уровень".
        s.educ.erase(s.educ.begin() + 3);
        write_class(run.data / "noeduccol.xlsx", s);
    }
    run.go();

    auto name = only_file_with_prefix(run.out, "Ошибки в файлах от ");
    ASSERT_FALSE(name.empty());
    xlsx::Reader reader(run.out / u8path(name));
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"Ошибки"}));
    Table t = reader.read_table("Ошибки");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Название файла", "Название листа", "Описание ошибки",
                                                   "Значение ошибки"}));
    auto rows = rows_by_file(t);

    const std::string not_xlsx =
        "Расширение файла НЕ XLSX! Программа обрабатывает только XLSX ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";
    using R = std::vector<std::vector<std::string>>;
    // Files with the exact ending ".xlsx" are listed without it, and "old.xls" loses its ending as
    // well; other names stay whole.
    EXPECT_EQ(rows["notes.txt"], (R{{"", not_xlsx, ""}}));
    EXPECT_EQ(rows["old"], (R{{"", not_xlsx, ""}}));
    EXPECT_EQ(rows["8Б.XLSX"], (R{{"", not_xlsx, ""}}));
    // Uses count() because operator[] would insert an empty entry for a name that isn't there.
    EXPECT_EQ(rows.count("~$7А"), 0u);
    EXPECT_EQ(rows.count("~$7А.xlsx"), 0u);
    EXPECT_EQ(rows["broken"],
              (R{{"", "Файл не удалось открыть. Возможно он поврежден. Пересохраните документ в Excel.", ""}}));
    EXPECT_EQ(rows["nosheets"],
              (R{{"",
                  "В файле нет обязательных листов {'Образовательные мероприятия', 'Прочие мероприятия'}. ДАННЫЕ "
                  "ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
                  ""}}));
    // Swapping two columns puts both positions wrong, so one row carries two findings joined by a
    // semicolon.
    EXPECT_EQ(rows["swapped"],
              (R{{"Соцпаспорт",
                  "Неправильный порядок колонок по сравнению с эталоном. Приведите порядок колонок в соответствии с "
                  "порядком в эталоне. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
                  "На месте колонки Статус_Номер_класса находится колонка Статус_Буква_класса;На месте колонки "
                  "Статус_Буква_класса находится колонка Статус_Номер_класса"}}));
    // An extra column on this sheet makes the whole file unprocessed, as the text says. The same
    // fault on the other-events sheet, checked next, is reported without that sentence.
    EXPECT_EQ(rows["extra"], (R{{"Соцпаспорт",
                                 "В файле на указанном листе найдены лишние или отличающиеся колонки по сравнению с "
                                 "эталоном. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
                                 "Лишняя"}}));
    // Two rows in the order of the sheets: the educational events have a header but no data, and
    // the other events have the unnamed column.
    EXPECT_EQ(rows["unnamed"],
              (R{{"Образовательные мероприятия",
                  " Отсутствуют данные на листе.Это НЕВАЖНАЯ ОШИБКА, если в вашей школе не требуется заполнять этот "
                  "лист.",
                  ""},
                 {"Прочие мероприятия",
                  "В файле на указанном листе найдены лишние или отличающиеся колонки по сравнению с эталоном.",
                  "Unnamed: 10"}}));
    EXPECT_EQ(rows["noeduccol"],
              (R{{"Образовательные мероприятия",
                  "В файле на указанном листе не найдены указанные обязательные колонки. ", "Статус_Уровень"}}));
    // A file without faults leaves no trace in the error table.
    EXPECT_EQ(rows.count("7А"), 0u);
    // The rows come in the order the folder lists its files, whichever file
    // was read first.
    std::vector<std::string> listed, in_rows;
    for (const auto& e : list_folder(run.data)) {
        const std::string n = file_name_text(e);
        // Repeats the naming of the error table to make the two lists comparable: "7А.xlsx" gives
        // "7А", "old.xls" gives "old". For "notes.txt" and "8Б.XLSX" nothing is found, and
        // substr() with npos keeps the whole name.
        const std::string stem = n.ends_with(".xlsx") ? n.substr(0, n.size() - 5) : n.substr(0, n.find(".xls"));
        // Leaves out the good file and the lock file, which have no rows.
        if (rows.count(stem)) listed.push_back(stem);
    }
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const std::string f = t.at(r, 0).text();
        // Adjacent rows of one file count once. If its rows were split by those of another file,
        // the name would appear twice and the comparison would fail.
        if (in_rows.empty() || in_rows.back() != f) in_rows.push_back(f);
    }
    EXPECT_EQ(in_rows, listed);

    // Good files' pupils made it, so the run ends with the warning and the success note.
    ASSERT_EQ(run.sink.messages.size(), 2u);
    EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(run.sink.messages[0].text, "Обнаружены файлы содержащие ошибки.\nПроверьте файл Ошибки в файле");
    EXPECT_EQ(run.sink.messages[1].kind, MessageKind::Info);
    EXPECT_EQ(run.sink.messages[1].text, "Данные успешно обработаны");
    // One progress line per .xlsx opened.
    EXPECT_NE(std::find(run.sink.progress_lines.begin(), run.sink.progress_lines.end(), "Файл: 7А"),
              run.sink.progress_lines.end());
}

// With a single data file, and that one rejected, there is nothing to report on. The run must end
// with an error and a simpler workbook in place of the usual set of results.
TEST(StandartReportScan, NoGoodFileWritesThePlainErrorFileAndStops) {
    ReportRun run;
    write_reference(run.ref);
    Sheets s;
    std::swap(s.soc[1], s.soc[2]);
    write_class(run.data / "swapped.xlsx", s);
    run.go();
    ASSERT_EQ(run.sink.messages.size(), 1u);
    EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(run.sink.messages[0].text,
              "Заголовки ни одного листа не соответствуют эталонному файлу или файлы с данными пустые.\nОткройте "
              "файл с ошибками и устраните проблему");
    auto files = files_in(run.out);
    // Exactly one file, so no report was written beside the list of errors.
    ASSERT_EQ(files.size(), 1u);
    // The prefix lacks "в файлах", which tells this file from the error workbook of a run that
    // goes on to the end.
    EXPECT_EQ(file_name_text(files[0]).rfind("Ошибки от ", 0), 0u);
    xlsx::Reader reader(files[0]);
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"Sheet1"}));
    // The one row is the swapped columns of the single input.
    EXPECT_EQ(reader.read_table("Sheet1").rows(), 1u);
}

// The error workbook is written even when there is nothing to put in it. Its sheet then has no
// header either, so a reader must not expect the four column names.
TEST(StandartReportScan, CleanRunWritesAnEmptyErrorSheetAndOnlyTheSuccessNote) {
    ReportRun run;
    write_reference(run.ref);
    write_class(run.data / "7А.xlsx");
    run.go();
    ASSERT_EQ(run.sink.messages.size(), 1u);
    EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Info);
    auto name = only_file_with_prefix(run.out, "Ошибки в файлах от ");
    ASSERT_FALSE(name.empty());
    xlsx::Reader reader(run.out / u8path(name));
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"Ошибки"}));
    EXPECT_TRUE(reader.read_table("Ошибки").names().empty());
}

TEST(StandartReportScan, MissingDataFolderGivesThePathMessage) {
    ReportRun run;
    write_reference(run.ref);
    // Works because the folder is still empty: fs::remove() doesn't delete a folder with content.
    fs::remove(run.data);
    run.go();
    ASSERT_EQ(run.sink.messages.size(), 1u);
    // Compares the beginning of the message alone, so the rest of its wording may change without
    // breaking the test.
    EXPECT_EQ(run.sink.messages[0].text.rfind("Перенесите файлы, конечную папку", 0), 0u);
}

// Tells apart two kinds of emptiness: sheets that have their header but no rows, and sheets
// without even a header.
TEST(StandartReportScan, HeaderOnlyAndBlankWorkbooks) {
    ReportRun run;
    write_reference(run.ref);
    // The good file keeps the run going; without one it would stop with the plain error file,
    // whose name has another prefix.
    write_class(run.data / "7А.xlsx");
    Sheets s;
    test::write_workbook(run.data / "header.xlsx", {{kSocSheet, {header_cells(s.soc)}},
                                                    {kEducSheet, {header_cells(s.educ)}},
                                                    {kOtherSheet, {header_cells(s.other)}}});
    // The sheets exist, so the check for required sheets passes and the fault is found one step
    // later, at the columns.
    test::write_workbook(run.data / "blank.xlsx", {{kSocSheet, {}}, {kEducSheet, {}}, {kOtherSheet, {}}});
    run.go();
    auto name = only_file_with_prefix(run.out, "Ошибки в файлах от ");
    ASSERT_FALSE(name.empty());
    auto rows = rows_by_file(xlsx::Reader(run.out / u8path(name)).read_table("Ошибки"));
    const std::string no_data =
        " Отсутствуют данные на листе.Это НЕВАЖНАЯ ОШИБКА, если в вашей школе не требуется заполнять этот лист.";
    using R = std::vector<std::vector<std::string>>;
    // The same lack of rows weighs differently: the social passport sheet makes the file count as
    // empty, while the two event sheets get a note that calls it unimportant.
    EXPECT_EQ(rows["header"], (R{{"Соцпаспорт", "Пустой файл", ""},
                                 {"Образовательные мероприятия", no_data, ""},
                                 {"Прочие мероприятия", no_data, ""}}));
    // Just one row, although all three sheets are blank: the first fault ends the work on this
    // file.
    ASSERT_EQ(rows["blank"].size(), 1u);
    // Index 1 is the description. The value at index 2 isn't compared.
    EXPECT_EQ(rows["blank"][0][1],
              "В файле на указанном листе не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ");
}
