// The preparation of ЕГИССО upload workbooks against the ЛМСЗ registry, end to
// end: a folder tree of good, faulty, foreign and damaged workbooks.
#include "egisso/cheking_egisso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::cheking_egisso;

namespace {

// These two ids link the registry to the upload rows: write_registry stores them beside the
// readable names and good_row refers to them, so the summary can be expected to show the names.
// Changing an id in only one of the two places would break that lookup.
const std::string kMeasure = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kCategory = "c0000000-0000-4000-8000-000000000001";

// Writes a one-sheet registry with a heading row and a single measure. The eight data cells are
// placed by position, so they must stay in the order of registry_columns(). With complete set to
// false only the last heading goes missing while its data cell stays, and the failure test expects
// the message to name "Дата".
void write_registry(const fs::path& file, bool complete = true) {
    std::vector<Cell> header;
    for (const char* c : registry_columns()) header.emplace_back(std::string(" ") + c);  // blanks around names are ignored
    if (!complete) header.pop_back();
    test::write_workbook(file, {{"Реестр",
                                 {header,
                                  {Cell(kMeasure), Cell("1"), Cell("Бесплатное питание"), Cell("000"), Cell(kCategory),
                                   Cell("7"), Cell("Дети из многодетных семей"), Cell("01.01.2024")}}}});
}

using Row = std::map<Col, Cell>;

// Builds one record that passes the checks, varying only the recipient's surname and СНИЛС, so
// rows with the same surname also share the full name. The values deliberately mix dates, numbers
// and texts. A column left out of the map, such as PatronymicReason, becomes an empty cell in
// write_upload.
Row good_row(const std::string& surname, const std::string& snils) {
    return {{Col::RecType, Cell("Fact")},          {Col::LMSZID, Cell(kMeasure)},
            {Col::CategoryID, Cell(kCategory)},    {Col::ONMSZCode, Cell("1234.567890")},
            {Col::SnilsRecip, Cell(snils)},        {Col::FamilyNameRecip, Cell(surname)},
            {Col::NameRecip, Cell("Иван")},        {Col::PatronymicRecip, Cell("Иванович")},
            {Col::GenderRecip, Cell("М")},         {Col::BirthDateRecip, Cell(DateTime{2012, 3, 4})},
            {Col::DoctypeRecip, Cell("05")},       {Col::DocSeriesRecip, Cell("II-АН")},
            {Col::DocNumberRecip, Cell(123456.0)}, {Col::DocIssueDateRecip, Cell("05.04.2012")},
            {Col::DocIssuerRecip, Cell("ЗАГС")},    {Col::SnilsReason, Cell("98765432100")},
            {Col::FamilyNameReason, Cell("Иванова")}, {Col::NameReason, Cell("Мария")},
            {Col::GenderReason, Cell("Ж")},        {Col::BirthDateReason, Cell("01.02.1985")},
            {Col::DoctypeReason, Cell("03")},      {Col::DocSeriesReason, Cell("4510")},
            {Col::DocNumberReason, Cell("654321")}, {Col::DocIssueDateReason, Cell("01.03.2005")},
            {Col::DocIssuerReason, Cell("ОВД")},   {Col::DecisionDate, Cell("01.09.2024")},
            {Col::DateStart, Cell("01.09.2024")},  {Col::UsingSign, Cell("Да")},
            {Col::FormCode, Cell("01")},           {Col::Amount, Cell(100.0)},
            {Col::Monetization, Cell("Нет")}};
}

// An upload workbook: `extra` columns first (as the register's upload file has), then the 43.
void write_upload(const fs::path& file, const std::vector<Row>& rows, const std::vector<std::string>& extra = {},
                  const std::string& drop = {}) {
    // Heading order is the extra columns followed by the upload columns, and the row loop below
    // must build its cells in the same order.
    std::vector<Cell> header;
    for (const auto& e : extra) header.emplace_back(e);
    for (const auto& c : upload_columns())
        if (drop != c.name) header.emplace_back(c.name);
    // The heading is sheet row 1, so the first record lands on row 2. The row numbers expected by
    // the tests count from there.
    std::vector<std::vector<Cell>> sheet{header};
    for (const auto& r : rows) {
        // One filler cell for each extra column keeps the record's own cells under their headings.
        std::vector<Cell> line(extra.size(), Cell("x"));
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            // The dropped column has to be skipped here as well as in the heading; otherwise each
            // later cell would shift one heading to the left.
            if (drop == upload_columns()[c].name) continue;
            // The cast relies on the Col values following the order of upload_columns(), counted
            // from zero.
            auto it = r.find(static_cast<Col>(c));
            line.push_back(it == r.end() ? Cell() : it->second);
        }
        sheet.push_back(line);
    }
    // Needed for uploads placed in a subfolder, such as "ЕГИССО/Школа 2.xlsx", whose folder does
    // not exist yet.
    fs::create_directories(file.parent_path());
    test::write_workbook(file, {{"Лист1", sheet}});
}

// Finds an output of which the test knows only how its name begins. Directory order is unspecified
// and the first match wins, so a prefix must fit just one file in the folder. Subfolders are not
// searched, and an empty name comes back when nothing matches.
std::string file_with_prefix(const fs::path& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && file_name_text(e.path()).rfind(prefix, 0) == 0) return file_name_text(e.path());
    return {};
}

// Reads cells as text unless told otherwise; a test that cares about the kind of a cell, such as a
// numeric amount, has to ask for Typed.
Table read_sheet(const fs::path& file, const std::string& sheet, xlsx::CellMode mode = xlsx::CellMode::Text) {
    return xlsx::Reader(file).read_table(sheet, mode);
}

// Flattens one column to strings so that a whole column can be compared in a single expectation,
// with a clear difference printed on failure.
std::vector<std::string> texts(const Table& t, const std::string& col) {
    std::vector<std::string> out;
    for (const auto& c : t.col(col)) out.push_back(c.to_text());
    return out;
}

// A separate working area for each test. The paths are initialised from dir, so dir must stay
// declared first. Tests may replace data, out or registry before calling run(), which reads them
// only at that moment.
struct Folders {
    test::TempDir dir;
    fs::path data = dir / "Файлы";
    fs::path out = dir / "Итог";
    fs::path registry = dir / "Реестр.xlsx";
    Folders() {
        fs::create_directories(data);
        fs::create_directories(out);
        // The registry starts out valid; a test that wants a bad one overwrites the file or clears
        // the path afterwards.
        write_registry(registry);
    }
    RecordingSink run() {
        // The sink is returned by value, so the messages and totals can be examined after the run
        // is over.
        RecordingSink sink;
        fix_files_egisso(path_text(data), path_text(out), path_text(registry), sink);
        return sink;
    }
};

// One run over nine files: seven workbooks are taken up, while the lock file and the .xls are
// passed over. Three of the seven are processed, giving five rows, and four are rejected. The
// counts further down all follow from these numbers, so adding a file or a row here means
// adjusting them.
TEST(FixFilesEgisso, FolderTreeOfGoodFaultyForeignAndDamagedWorkbooks) {
    Folders f;
    Row faulty = good_row("Ивaнов", "123 456 789");  // Latin a; nine digits
    // The third fault in the same row, after the surname and the СНИЛС. Together they account for
    // the three sheets expected in the error workbook.
    faulty[Col::Amount] = Cell("сто");
    // The faulty record is the middle one, so it sits on sheet row 3. The two Petrovs around it,
    // on rows 2 and 4, have the same name but different СНИЛС.
    write_upload(f.data / u8path("Школа 1.xlsx"), {good_row("Петров", "111-111-111 11"), faulty, good_row("Петров", "22222222222")});
    // The register's upload file: five columns of its own before the 43.
    write_upload(f.data / u8path("ЕГИССО/Школа 2.xlsx"), {good_row("Сидоров", "33333333333")},
                 {"Льгота", "Статус льготы", "Реквизиты", "Дата окончания льготы", "Файл"});
    // A workbook with all its headings but no records counts as empty.
    write_upload(f.data / u8path("Пустой.xlsx"), {});
    // Every heading is present except "comment", so the rejection has to name exactly that column.
    write_upload(f.data / u8path("Колонки.xlsx"), {good_row("Орлов", "44444444444")}, {}, "comment");
    test::write_bytes(f.data / u8path("Битый.xlsx"), "not a zip at all");
    // The data on the second sheet, an instruction on the first.
    test::write_workbook(f.data / u8path("Второй лист.xlsx"), {{"Инструкция", {{Cell("Заполните второй лист")}}},
                                                              {"Данные", {{Cell("RecType")}, {Cell("Fact")}}}});
    // The 43 columns in reverse order are taken in their own order.
    {
        std::vector<Cell> header, line;
        // Sidorov also appears in "Школа 2" with another СНИЛС, which makes a duplicate by name
        // across two workbooks.
        const Row row = good_row("Сидоров", "55555555555");
        // The test compares before it decrements, so the body sees kColumnCount - 1 down to 0 and
        // the unsigned counter is never used after wrapping.
        for (std::size_t c = kColumnCount; c-- > 0;) {
            header.emplace_back(upload_columns()[c].name);
            auto it = row.find(static_cast<Col>(c));
            line.push_back(it == row.end() ? Cell() : it->second);
        }
        test::write_workbook(f.data / u8path("ЕГИССО/Обратный.xlsx"), {{"Лист1", {header, line}}});
    }
    test::write_bytes(f.data / u8path("~$Школа 1.xlsx"), "lock");
    test::write_bytes(f.data / u8path("Старый.xls"), "old");
    // Kept to show after the run that the source workbook has not changed by a single byte.
    const auto before = test::read_bytes(f.data / u8path("Школа 1.xlsx"));

    const RecordingSink sink = f.run();
    // An assertion rather than an expectation, because the next lines index the first message.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(sink.messages[0].text, "Обработка завершена.");
    // The total counts the workbooks taken up, including the four that end up rejected: 3 + 4 = 7.
    EXPECT_EQ(sink.totals, std::vector<std::size_t>{7});
    EXPECT_EQ(test::read_bytes(f.data / u8path("Школа 1.xlsx")), before);

    // Per-file outputs in folders of their own.
    const fs::path one = f.out / u8path("Школа 1");
    // Typed mode is needed for the amount check below, which asks whether the cell is still a
    // number.
    const Table processed = read_sheet(one / u8path("Обработанный Школа 1.xlsx"), "Данные", xlsx::CellMode::Typed);
    ASSERT_EQ(processed.cols(), kColumnCount);
    // Separators are removed from a valid СНИЛС, so "111-111-111 11" becomes 11111111111. The
    // nine-digit value is replaced by a message that quotes the original text, and its row stays
    // in place.
    EXPECT_EQ(texts(processed, "SNILS_recip"),
              (std::vector<std::string>{"11111111111",
                                        "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке 9 цифр(ы). В ячейке указано - 123 456 789",
                                        "22222222222"}));
    EXPECT_TRUE(processed.col("amount")[0].is_number());
    // The source cell is a real date, 4 March 2012, and is expected as day, month and year.
    EXPECT_EQ(texts(processed, "BirthDate_recip")[0], "04.03.2012");
    // good_row leaves this patronymic out; it must stay empty and not turn into an error text.
    EXPECT_EQ(texts(processed, "Patronymic_reason")[0], "");
    const xlsx::Reader errors(one / u8path("Базовые ошибки Школа 1.xlsx"));
    // Only columns with a fault get a sheet. All three come from the one faulty row.
    EXPECT_EQ(errors.sheet_names(), (std::vector<std::string>{"SNILS_recip", "FamilyName_recip", "amount"}));
    const Table amount_errors = errors.read_table("amount");
    EXPECT_EQ(texts(amount_errors, "№ строки с ошибкой в исходном файле"), std::vector<std::string>{"3"});
    // The source lies in the "ЕГИССО" subfolder, yet its result folder stands directly under the
    // output folder.
    EXPECT_TRUE(fs::exists(f.out / u8path("Школа 2/Ошибок НЕТ Школа 2.xlsx")));
    EXPECT_TRUE(fs::exists(f.out / u8path("Школа 2/Обработанный Школа 2.xlsx")));
    EXPECT_TRUE(fs::exists(f.out / u8path("Обратный/Ошибок НЕТ Обратный.xlsx")));
    EXPECT_EQ(read_sheet(f.out / u8path("Обратный/Обработанный Обратный.xlsx"), "Данные").names().front(), "RecType");

    // The rejected workbooks.
    const std::string critical_name = file_with_prefix(f.out, "Критические ошибки ");
    const Table critical = read_sheet(f.out / u8path(critical_name), "Критические ошибки");
    EXPECT_EQ(critical.names(), (std::vector<std::string>{"Название файла", "Описание ошибки", "Значение ошибки"}));
    // Keyed by workbook name, so the checks do not depend on the order in which the folder was
    // walked.
    std::map<std::string, std::pair<std::string, std::string>> rejected;
    for (std::size_t r = 0; r < critical.rows(); ++r)
        rejected[critical.at(r, 0).to_text()] = {critical.at(r, 1).to_text(), critical.at(r, 2).to_text()};
    // Must come before the lookups below, since operator[] would quietly add an empty entry for a
    // name that is absent.
    ASSERT_EQ(rejected.size(), 4u);
    // Only part of the text is compared because many columns are missing; LMSZID is on neither
    // sheet of that workbook.
    EXPECT_NE(rejected["Второй лист"].second.find("LMSZID"), std::string::npos);
    EXPECT_EQ(rejected["Пустой"].first, "Файл пустой. Лист с данными должен быть первым по порядку");
    EXPECT_EQ(rejected["Битый"].first, "Не удалось обработать файл. Возможно файл поврежден");
    EXPECT_EQ(rejected["Колонки"],
              std::make_pair(std::string("В файле на листе с данными не найдены указанные обязательные колонки. ДАННЫЕ "
                                         "ФАЙЛА НЕ ОБРАБОТАНЫ !!! "),
                             std::string("comment")));

    // The summary of every processed row, with the registry's names.
    const Table summary = read_sheet(f.out / u8path(file_with_prefix(f.out, "Общий свод ")), "Общий_свод");
    // Three rows from "Школа 1" and one each from "Школа 2" and "Обратный"; rejected workbooks add
    // none.
    ASSERT_EQ(summary.rows(), 5u);
    EXPECT_EQ(std::vector<std::string>(summary.names().begin(), summary.names().begin() + 4),
              (std::vector<std::string>{"Название файла", "ЛМСЗ", "Категория получателей", "RecType"}));
    EXPECT_EQ(texts(summary, "ЛМСЗ")[0], "Бесплатное питание");
    EXPECT_EQ(texts(summary, "Категория получателей")[3], "Дети из многодетных семей");

    // Duplicates over all rows: the two Petrovs and the two Sidorovs share a
    // name; everybody shares the basis person.
    const fs::path dup_file = f.out / u8path(file_with_prefix(f.out, "Дубликаты в каждой колонке "));
    const Table by_name = read_sheet(dup_file, "ФИО получателя");
    // Here rows are numbered across all workbooks, starting at 2: "Школа 1" takes 2 to 4, "Школа
    // 2" takes 5 and "Обратный" takes 6. The Petrovs are 2 and 4, the Sidorovs 5 and 6, and row 3
    // has a name of its own.
    EXPECT_EQ(texts(by_name, "№ строки дубликата "), (std::vector<std::string>{"2", "4", "5", "6"}));
    EXPECT_EQ(read_sheet(dup_file, "СНИЛС причины").rows(), 5u);

    // Counts: one sheet per counting column, the most frequent value first.
    const xlsx::Reader counts(f.out / u8path(file_with_prefix(f.out, "Количество ")));
    EXPECT_EQ(counts.sheet_names().size(), 31u);
    const Table files = counts.read_table("Название файла");
    EXPECT_EQ(texts(files, "Unnamed: 0"), (std::vector<std::string>{"Школа 1", "Школа 2", "Обратный", "Итого"}));
    // The closing total is the sum of the rows above it, 3 + 1 + 1 = 5.
    EXPECT_EQ(texts(files, "Количество"), (std::vector<std::string>{"3", "1", "1", "5"}));

    // Mixed alphabets: the Latin a, with the row's number in its own workbook.
    const xlsx::Reader mixing(f.out / u8path(file_with_prefix(f.out, "Смешения русских и английских букв в словах ")));
    EXPECT_EQ(mixing.sheet_names(), std::vector<std::string>{"FamilyName_recip"});
    EXPECT_EQ(texts(mixing.read_table("FamilyName_recip"), "№ строки смешения "), std::vector<std::string>{"3"});

    // The faulty row is orange in the processed copy; the good rows are not.
    if (test::have_openpyxl()) {
        const auto book = test::openpyxl_dump(one / u8path("Обработанный Школа 1.xlsx"));
        ASSERT_TRUE(book.ok) << book.error;
        // Column 1 holds no fault itself, so its colour shows that the mark covers more than the
        // faulty cells.
        EXPECT_EQ(book.cell("Данные", 3, 1)->fill_rgb, "FFFFA500");
        EXPECT_EQ(book.cell("Данные", 2, 1)->fill_type, "");
    }
}

// Each case spoils one condition in a fresh set of folders and expects a single error message and
// no output. The registry cases leave the source folder empty yet expect a registry message, so
// the registry has to be examined before the search for workbooks.
TEST(FixFilesEgisso, FailuresThatStopTheRun) {
    struct Case {
        const char* what;
        std::function<void(Folders&)> setup;
        std::string message;
    };
    const std::string no_files = "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)";
    // Shared by two cases: an empty registry path and a missing result folder are both reported
    // with this text.
    const std::string path = "Слишком длинный путь. Выберите в качестве конечной папку в корне диска или на рабочем столе";
    const Case cases[] = {
        {"only a lock file and an .xls",
         [](Folders& f) {
             test::write_bytes(f.data / u8path("~$Школа.xlsx"), "lock");
             test::write_bytes(f.data / u8path("Школа.xls"), "old");
         },
         no_files},
        {"registry path left empty", [](Folders& f) { f.registry.clear(); }, path},
        {"registry without a column", [](Folders& f) { write_registry(f.registry, false); },
         "В файле реестра мер ЛМСЗ на первом листе не найдены обязательные колонки: Дата"},
        {"registry damaged", [](Folders& f) { test::write_bytes(f.registry, "garbage"); },
         "Не удалось прочитать файл реестра мер ЛМСЗ. Возможно файл поврежден"},
        {"result folder missing",
         [](Folders& f) {
             // A valid workbook is supplied so that the run gets past the "no files" stop and the
             // missing folder is what ends it.
             write_upload(f.data / u8path("Школа.xlsx"), {good_row("Петров", "11111111111")});
             f.out /= u8path("нет такой");
         },
         path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        c.setup(f);
        const RecordingSink sink = f.run();
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, c.message);
        // The missing-folder case leaves out pointing at nothing, where is_empty would throw.
        if (fs::exists(f.out)) {
            EXPECT_TRUE(fs::is_empty(f.out));
        }
    }
}

// Covers two layouts of the results. A folder of its own would put the 200-character name into the
// path twice, over 400 characters, so the outputs are expected directly in the result folder. The
// second half checks that the summaries appear even when no workbook gets through.
TEST(FixFilesEgisso, LongNamesGoFlatAndAllRejectedStillWritesTheSummaries) {
    Folders f;
    const std::string long_name(200, 'a');
    write_upload(f.data / u8path(long_name + ".xlsx"), {good_row("Петров", "11111111111")});
    write_upload(f.data / u8path("Пустой.xlsx"), {});
    const RecordingSink sink = f.run();
    ASSERT_EQ(sink.messages.back().text, "Обработка завершена.");
    EXPECT_TRUE(fs::exists(f.out / u8path("Ошибок нет " + long_name + ".xlsx")));
    EXPECT_TRUE(fs::exists(f.out / u8path("Обработанный " + long_name + ".xlsx")));
    EXPECT_FALSE(fs::exists(f.out / u8path(long_name)));

    Folders rejected;
    write_upload(rejected.data / u8path("Пустой.xlsx"), {});
    ASSERT_EQ(rejected.run().messages.back().text, "Обработка завершена.");
    const Table summary =
        read_sheet(rejected.out / u8path(file_with_prefix(rejected.out, "Общий свод ")), "Общий_свод");
    EXPECT_EQ(summary.rows(), 0u);
    // Even without rows the headings are complete: the three leading columns plus the 43 upload
    // columns make 46.
    EXPECT_EQ(summary.cols(), 46u);
    // An xlsx workbook needs at least one sheet, so one is expected although there are no
    // duplicates to list.
    EXPECT_EQ(xlsx::Reader(rejected.out / u8path(file_with_prefix(rejected.out, "Дубликаты в каждой колонке ")))
                  .sheet_names()
                  .size(),
              1u);
}

TEST(FixFilesEgisso, CancelStopsBetweenWorkbooks) {
    Folders f;
    write_upload(f.data / u8path("Школа.xlsx"), {good_row("Петров", "11111111111")});
    RecordingSink sink;
    // Cancelling before the call makes the outcome certain: the run must throw at its first check
    // and leave the result folder empty. The sink is created here because Folders::run() makes its
    // own and offers no chance to cancel it.
    sink.request_cancel();
    EXPECT_THROW(fix_files_egisso(path_text(f.data), path_text(f.out), path_text(f.registry), sink), RunCancelled);
    EXPECT_TRUE(fs::is_empty(f.out));
}

}  // namespace
