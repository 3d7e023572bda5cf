// The list preparation end to end: every output of a run with every option,
// the column-number entry, bad lists and failures. Outputs are read back
// with our reader and cross-checked with openpyxl and LibreOffice.
#include "lists/preparation_list.h"
#include "lists/preparation_list_outputs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::preparation_list;
using veltara::test::SheetContent;
using veltara::test::TempDir;
using veltara::test::sheet_text;

namespace {

using Rows = std::vector<std::vector<Cell>>;

// The middle of the message for a mixed cell: the whole cell text stands before it, and the word
// with its foreign letters follows it.
const std::string kMix = " найдено смешение русского и английского: ";
const std::string kDone = "Данные успешно обработаны";

// A set, because a directory iterator promises no order and the tests compare whole folder
// contents.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(file_name_text(e.path()));
    return out;
}

// The one file of the folder whose name begins with `prefix`.
fs::path output(const fs::path& folder, const std::string& prefix) {
    // The loop reads the whole folder instead of stopping at the first match, so a second file
    // with the same beginning is noticed too.
    fs::path found;
    for (const auto& e : fs::directory_iterator(folder))
        if (file_name_text(e.path()).rfind(prefix, 0) == 0) {
            // EXPECT and not ASSERT, here and below: a fatal gtest assertion returns without a
            // value, which a function returning a path cannot do.
            EXPECT_TRUE(found.empty()) << "two outputs begin with " << prefix;
            found = e.path();
        }
    EXPECT_FALSE(found.empty()) << "no output begins with " << prefix;
    // With no match this is an empty path; the failure is already recorded, and the caller goes on
    // with that path.
    return found;
}

// Returns the names by value, as the reader is a temporary that is gone when the call ends.
std::vector<std::string> sheets_of(const fs::path& file) { return xlsx::Reader(file).sheet_names(); }

// One list in a temporary folder of its own. The constructor writes the workbook and the result
// folder, prepare() runs the preparation, and the sink keeps the messages and progress for the
// test to look at. Use a fresh one for each run, since messages and outputs pile up.
struct ListRun {
    TempDir dir;
    fs::path input;
    fs::path out;
    RecordingSink sink;
    std::string input_bytes;

    explicit ListRun(const Rows& rows, const std::string& file_name = "Список 5А.xlsx") {
        input = dir / file_name;
        out = dir / "Результат";
        // The second sheet must leave no trace: the expected tables hold rows of the first sheet
        // only.
        test::write_workbook(input, {SheetContent{"Ученики", rows}, SheetContent{"Другой", {{"x"}, {"y"}}}});
        // The result folder has to exist before the run; a missing one ends in an error message,
        // as ResultFolderMissingOrPathTooLong shows.
        fs::create_directories(out);
        // Read after the workbook is written and before any run, so it is the state every later
        // comparison refers to.
        input_bytes = test::read_bytes(input);
    }
    // Runs the preparation and then checks, whether it succeeded or ended in a message, that the
    // input kept its bytes and the folder gained no entry. `numbers` counts only when `many` is
    // set.
    void prepare(bool dupl, bool mix, bool many, const std::string& numbers = "") {
        prepare_list(path_text(input), path_text(out), dupl, mix, many, numbers, sink);
        EXPECT_EQ(test::read_bytes(input), input_bytes) << "the input was changed";
        // The set must match exactly, so a temporary file left next to the input fails the test as
        // well.
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{file_name_text(input), "Результат"}))
            << "something was written beside the result folder";
    }
    // Empty when nothing was reported, because back() on an empty vector is undefined.
    std::string last_message() const { return sink.messages.empty() ? "" : sink.messages.back().text; }
};

// The shared sample. In sheet rows, with the header as row 1: row 2 can be put right in full, row
// 3 has a СНИЛС of 10 digits, row 4 has a Latin "a" in the surname, an impossible date and empty
// cells, and row 5 repeats the name, date and mail of row 3 in another spelling but lacks a phone.
Rows school_list() {
    return {
        {"ФИО ученика", "Дата рождения", "СНИЛС", "Телефон", "Класс", "E-Mail"},
        {"  иВАНОВ   иван ", "2010-09-01", "12345678901", "+7 (900) 123-45-67", "5А", "ivanov @mail.ru"},
        {"Петров Пётр", DateTime{2011, 3, 5}, "1234567890", "89001234567", "5А", "petrov@mail.ru"},
        {"Ивaнова Анна", "31.02.2010", Cell(), "", "5Б", Cell()},
        {"петров пётр", "05.03.2011", "123-456-789 01", Cell(), "5А", "petrov@mail.ru"},
    };
}

TEST(PrepareList, EveryOutputOfARunWithEveryOption) {
    ListRun run(school_list());
    // The order "2,1" matters: it decides the order of the parts in the duplicate identifiers
    // checked further down.
    run.prepare(true, true, true, "2,1");
    EXPECT_EQ(run.last_message(), kDone);
    ASSERT_EQ(run.sink.messages.size(), 1u);
    // The total is announced once, for six outputs: the processed table, duplicates by column,
    // mixed words, counts, duplicates over several columns, and errors.
    EXPECT_EQ(run.sink.totals, std::vector<std::size_t>{6});
    EXPECT_EQ(run.sink.finished_outputs().size(), 6u);

    // The processed table.
    const fs::path processed = output(run.out, "Обработанный Список 5А ");
    EXPECT_EQ(sheets_of(processed), std::vector<std::string>{"Лист1"});
    const auto rows = sheet_text(processed, "Лист1");
    ASSERT_EQ(rows.size(), 5u);
    // The repeated word and the double space belong to the expected text, which is compared
    // character by character.
    const std::string bad_date = "Ошибка - Ошибка: 31.02.2010, проверьте  правильность даты";
    // Everything here is repaired without an error: spaces and capitals in the name, the ISO date
    // turned round, the 11 digits grouped 3-3-3-2, the phone cut to its digits, and the space
    // inside the mail address removed.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Иванов Иван", "01.09.2010", "123-456-789 01", "79001234567", "5А",
                                                 "ivanov@mail.ru"}));
    // A real date cell gives the same text form as a typed date. The phone keeps its leading 8; it
    // is not rewritten to 7.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Петров Пётр", "05.03.2011",
                                                 "Ошибка: В СНИЛС должно быть 11 цифр - 1234567890 -10 цифр",
                                                 "89001234567", "5А", "petrov@mail.ru"}));
    // An empty СНИЛС gives a plain note, while an empty phone or mail gives a text that begins
    // with "Ошибка".
    EXPECT_EQ(rows[3], (std::vector<std::string>{
                           "Ошибка: в тексте Ивaнова Анна" + kMix + "Ошибка: в слове Ивaнова найдены английские буквы: a",
                           bad_date, "Не заполнено", "Ошибка: Не заполнено", "5Б", "Ошибка: Не заполнено"}));

    // Duplicates of every column: sorted by value, led by the row number.
    const fs::path dupl = output(run.out, "Дубликаты в каждой колонке ");
    // Duplicates are sought among the processed values: "12345678901" in row 2 and "123-456-789
    // 01" in row 5 are equal only after the СНИЛС rule has run. The Телефон sheet comes from the
    // two empty phones of rows 4 and 5.
    EXPECT_EQ(sheets_of(dupl), (std::vector<std::string>{"ФИО_ученика", "Дата_рождения", "СНИЛС", "Телефон", "Класс",
                                                          "E-Mail"}));
    const auto fio = sheet_text(dupl, "ФИО_ученика");
    ASSERT_EQ(fio.size(), 3u);
    EXPECT_EQ(fio[0][0], "№ строки дубликата ");
    // Row numbers are those a user sees in the sheet, with the header as row 1, so the second and
    // fourth people are 3 and 5.
    EXPECT_EQ(fio[1][0], "3");
    EXPECT_EQ(fio[2][0], "5");
    const auto cls = sheet_text(dupl, "Класс");
    ASSERT_EQ(cls.size(), 4u);  // the three rows of 5А
    EXPECT_EQ(cls[1][0], "2");
    const auto mail = sheet_text(dupl, "E-Mail");
    ASSERT_EQ(mail.size(), 3u);
    EXPECT_EQ(mail[1][0], "3");
    EXPECT_EQ(mail[2][0], "5");

    // Mixed words.
    const fs::path mixing = output(run.out, "Смешения русских и английских букв в словах ");
    // A column without mixed words gets no sheet, so only the name column appears.
    EXPECT_EQ(sheets_of(mixing), std::vector<std::string>{"ФИО_ученика"});
    const auto mixed = sheet_text(mixing, "ФИО_ученика");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0][0], "№ строки смешения ");
    EXPECT_EQ(mixed[1][0], "4");

    // Counts: one sheet per column by position, most frequent first, "Итого" last.
    const fs::path counts = output(run.out, "Количество ");
    EXPECT_EQ(sheets_of(counts), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // "5А" stands in rows 2, 3 and 5 and "5Б" in row 4; the total of 4 is the number of data rows.
    EXPECT_EQ(sheet_text(counts, "5"), (std::vector<std::vector<std::string>>{
                                           {"", "Количество"}, {"5А", "3"}, {"5Б", "1"}, {"Итого", "4"}}));

    // Duplicates over columns 2 and 1, then over column 2 alone.
    const fs::path many = output(run.out, "Дубли по нескольким колонкам ");
    // A sheet is named after how many columns were compared, not after a column: "2" compares the
    // pair, and "1" is left when the last typed column is dropped.
    EXPECT_EQ(sheets_of(many), (std::vector<std::string>{"2", "1"}));
    const auto two = sheet_text(many, "2");
    ASSERT_EQ(two.size(), 3u);  // header and two rows (the blank separator holds nothing)
    EXPECT_EQ(two[0][0], "№ строки дубликата");
    EXPECT_EQ(two[0][1], "ID_дубликата");
    // The parts follow the typed order "2,1", so the date comes before the name.
    EXPECT_EQ(two[1][1], "05.03.2011_Петров Пётр");
    EXPECT_EQ(two[2][0], "5");

    // Errors per column, without time stamp.
    const fs::path errors = run.out / "Ошибки Список 5А.xlsx";
    ASSERT_TRUE(fs::exists(errors));
    // Класс is absent because none of its cells is faulty.
    EXPECT_EQ(sheets_of(errors),
              (std::vector<std::string>{"ФИО_ученика", "Дата_рождения", "СНИЛС", "Телефон", "E-Mail"}));
    EXPECT_EQ(sheet_text(errors, "Дата_рождения"),
              (std::vector<std::vector<std::string>>{{"№ строки с ошибкой в исходном файле", "Дата рождения"},
                                                     {"4", bad_date}}));

    // The checks above need only our own reader. Fills and column widths are read through
    // openpyxl, so the skip stands here and not at the top.
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto book = test::openpyxl_dump(processed);
    ASSERT_TRUE(book.ok) << book.error;
    // Faulty rows are orange over all their columns; clean rows and the header are not.
    for (int col = 1; col <= 6; ++col) {
        SCOPED_TRACE(col);
        // Row 5 looks complete but has no phone, and that one error is enough to colour the whole
        // row.
        for (int row : {3, 4, 5}) {
            const auto* c = book.cell("Лист1", row, col);
            // Fatal, because the pointer is dereferenced on the next lines.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->fill_type, "solid");
            EXPECT_EQ(c->fill_rgb, "FFFFA500");
            EXPECT_EQ(c->font_rgb, "FF000000");
        }
        for (int row : {1, 2}) {
            const auto* c = book.cell("Лист1", row, col);
            // A null pointer means the dump holds no such cell, which counts as unfilled too.
            EXPECT_TRUE(c == nullptr || c->fill_type.empty());
        }
    }
    EXPECT_EQ(book.width("Лист1", 1), 40);  // the mixing text is long: capped at 40
    EXPECT_EQ(book.width("Лист1", 5), 7);   // "Класс" + 2
    const auto counted = test::openpyxl_dump(counts);
    EXPECT_EQ(counted.width("1", 1), 50);
    // Row 4 of this sheet is the total: the header is row 1, "5А" row 2 and "5Б" row 3.
    EXPECT_EQ(counted.cell("5", 4, 1)->fill_rgb, "FFFFA500");  // "Итого"
}

TEST(PrepareList, OnlyTheChosenOutputs) {
    Rows rows{{"Класс", "Примечание"}, {"5А", "нет"}, {"5Б", "нет"}};
    ListRun run(rows, "Классы.xlsm");
    // The number text cannot be read as numbers, yet the run succeeds: with `many` off it has no
    // effect.
    run.prepare(false, false, false, "это не читается");
    EXPECT_EQ(run.last_message(), kDone);
    const auto names = names_in(run.out);
    // The processed table, the counts and the error workbook come even with every option off.
    // "нет" is repeated in the list, but no duplicates workbook appears.
    ASSERT_EQ(names.size(), 3u);
    // The name begins "Ошибок" when there is nothing to report and "Ошибки" when there is, so the
    // two cases can be told apart by file name. The ending is .xlsx although the input was .xlsm.
    EXPECT_TRUE(names.count("Ошибок Классы.xlsx"));  // no error anywhere: an empty workbook
    EXPECT_EQ(sheets_of(run.out / "Ошибок Классы.xlsx"), std::vector<std::string>{"Sheet"});
    // The returned path is not needed; the call itself checks that exactly one such file exists.
    output(run.out, "Количество ");
    const fs::path processed = output(run.out, "Обработанный Классы ");
    // A plain return lets the test count as passed without openpyxl, where the test above reports
    // itself as skipped.
    if (!test::have_openpyxl()) return;
    const auto book = test::openpyxl_dump(processed);
    ASSERT_TRUE(book.ok) << book.error;
    for (const auto& [key, cell] : book.cells) EXPECT_TRUE(cell.fill_type.empty());
}

TEST(PrepareList, NoDuplicatesOverTheChosenColumns) {
    Rows rows{{"ФИО", "Класс"}, {"Иванов Иван", "5А"}, {"Петров Пётр", "5А"}};
    ListRun run(rows);
    run.prepare(true, true, true, "1");
    EXPECT_EQ(run.last_message(), kDone);
    // With no repeated name the result has this fixed name in place of the usual "Дубли по
    // нескольким колонкам " beginning.
    EXPECT_EQ(sheets_of(run.out / "Дублей не обнаружено.xlsx"), std::vector<std::string>{"Sheet"});
    // No mixed word anywhere: one empty sheet.
    EXPECT_EQ(sheets_of(output(run.out, "Смешения ")), std::vector<std::string>{"Sheet"});
    // Only "5А" repeats, so Класс is the only sheet.
    EXPECT_EQ(sheets_of(output(run.out, "Дубликаты в каждой колонке ")), std::vector<std::string>{"Класс"});
}

TEST(ManyDuplicates, GroupsByIdentifierWithBlankRows) {
    Table t({"ФИО", "Класс", "Пол"});
    t.add_row({Cell("Иванов"), Cell("5А"), Cell("м")});
    t.add_row({Cell("Петров"), Cell(), Cell("м")});
    t.add_row({Cell("Иванов"), Cell("5Б"), Cell("м")});
    t.add_row({Cell("Петров"), Cell(), Cell("м")});
    // The empty Пол does not keep this row from matching the first one, as that column is not
    // among those compared.
    t.add_row({Cell("Иванов"), Cell("5А"), Cell()});
    // Positions count from 0 here, unlike the typed numbers, which count from 1.
    const auto sheets = many_duplicates(t, {0, 1});
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].first, "2");
    EXPECT_EQ(sheets[1].first, "1");
    const Table& two = sheets[0].second;
    // The row number and the identifier are put in front, and all the columns of the table follow,
    // not only the chosen ones.
    EXPECT_EQ(two.names(), (std::vector<std::string>{"№ строки дубликата", "ID_дубликата", "ФИО", "Класс", "Пол"}));
    // Groups in order of their first row, each followed by a blank row; the
    // chosen columns as text with "nan" for an empty cell.
    const std::vector<std::vector<Cell>> expected{
        {Cell(2.0), Cell("Иванов_5А"), Cell("Иванов"), Cell("5А"), Cell("м")},
        {Cell(6.0), Cell("Иванов_5А"), Cell("Иванов"), Cell("5А"), Cell()},
        {Cell(), Cell(), Cell(), Cell(), Cell()},
        {Cell(3.0), Cell("Петров_nan"), Cell("Петров"), Cell("nan"), Cell("м")},
        {Cell(5.0), Cell("Петров_nan"), Cell("Петров"), Cell("nan"), Cell("м")},
        {Cell(), Cell(), Cell(), Cell(), Cell()},
    };
    // Two groups of two rows with a blank row each make 6. The row with "5Б" is unique over both
    // columns and drops out. The check is fatal because the loop indexes both sides.
    ASSERT_EQ(two.rows(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(two.row(r), expected[r]);
    }
    EXPECT_EQ(sheets[1].second.rows(), 7u);  // three Ивановы, two Петровы, two blank rows
    EXPECT_EQ(many_duplicates(t, {2, 1}).size(), 2u);  // (м, nan) twice; Пол alone has repeats too
}

TEST(ReadColumnNumbers, TheTypedText) {
    // Either `positions` (counted from 0) or `failure` is expected. A failing case leaves
    // `positions` empty, so a wrongly accepted text fails the comparison as well.
    struct Case {
        std::string text;
        std::vector<std::size_t> positions;
        std::optional<Failure> failure;
    };
    // The number with 23 digits would not fit a 64-bit integer; it must still be reported as
    // beyond the table, not wrap round to a column that exists.
    const Case cases[] = {
        {"3,1", {2, 0}, {}},
        {"4, 15, 8", {3, 14, 7}, {}},
        {"0", {0}, {}},                 // 0 counts as column 1
        {"2.1", {1, 0}, {}},            // a point separates too
        {"1,1,,2", {0, 0, 1}, {}},      // repeats stay, empty pieces go
        {"-3", {2}, {}},                // the sign is dropped like any other character
        {"№ 2 и 3", {22}, {}},          // the digits of one piece run together
        {"15", {14}, {}},               // the last column
        {"", {}, Failure::NotNumbers},
        {"abc", {}, Failure::NotNumbers},
        {",,.", {}, Failure::NotNumbers},
        {"16", {}, Failure::NumberBeyondTable},
        {"1,99999999999999999999999", {}, Failure::NumberBeyondTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The table has 15 columns, except for the piece whose digits join to 23: it needs a
            // wider table to be accepted, as position 22.
            EXPECT_EQ(read_column_numbers(c.text, c.text == "№ 2 и 3" ? 30 : 15), c.positions);
            EXPECT_FALSE(c.failure.has_value());
        } catch (const Error& e) {
            // Must come before the next line, since dereferencing an empty optional is undefined.
            ASSERT_TRUE(c.failure.has_value()) << e.what();
            EXPECT_EQ(e.kind(), *c.failure);
        }
    }
}

// The column-number messages are shown and logged, and nothing is written.
TEST(PrepareList, ColumnNumberFailures) {
    // The log has a folder of its own, as prepare() allows nothing but the input and the result
    // folder in the run's folder.
    TempDir logdir;
    error_log::init(logdir / "error.log");
    struct Case {
        std::string numbers;
        std::string message;
    };
    // The sample has six columns, so 7 is the first number too high. In "1,-7" the sign is dropped
    // and the 7 remains; one bad number refuses the whole entry.
    const Case cases[] = {
        {"", "Введите числа через запятую. Например 3,8,25,1"},
        {"один, два", "Введите числа через запятую. Например 3,8,25,1"},
        {"7", "Введите числа не превышающие количество колонок в таблице которую вы хотите обработать"},
        {"1,-7", "Введите числа не превышающие количество колонок в таблице которую вы хотите обработать"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        // A new run for each case, so that one message and an empty result folder can be expected
        // each time.
        ListRun run(school_list());
        run.prepare(true, true, true, c.numbers);
        ASSERT_EQ(run.sink.messages.size(), 1u);
        EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(run.last_message(), c.message);
        // Every option was on, so an empty folder shows that the numbers are checked before the
        // first output is written.
        EXPECT_TRUE(names_in(run.out).empty());
    }
    error_log::shutdown();
    const std::string log = test::read_bytes(logdir / "error.log");
    EXPECT_NE(log.find("AN ERROR HAS OCCURRED"), std::string::npos);
}

TEST(PrepareList, UnreadableWorkbooks) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // The text begins with the signature of a zip archive, which an .xlsx file is, so a look at
    // the first bytes alone would not reject it.
    test::write_bytes(dir / "битый.xlsx", "PK\x03\x04 это не книга");
    test::write_bytes(dir / "текст.xlsx", "ФИО;Дата\nИванов;01.09.2010\n");
    // A broken archive, plain text, a missing file and a folder all have to end in the same
    // message.
    for (const fs::path& file : {dir / "битый.xlsx", dir / "текст.xlsx", dir / "нет такого.xlsx", dir.path()}) {
        SCOPED_TRACE(path_text(file));
        RecordingSink sink;
        // Called directly, because ListRun would write a valid workbook first.
        prepare_list(path_text(file), path_text(out), true, true, true, "1", sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Не удалось обработать файл. Возможно файл поврежден");
        EXPECT_TRUE(names_in(out).empty());
    }
}

// Lists without a header, with headers no rule knows, with merged cells,
// numbers stored as text and names with odd spaces: the list rules as they are,
// nothing more, nothing less.
TEST(PrepareList, OddLists) {
    {
        SCOPED_TRACE("no header: the first person is taken as the header");
        ListRun run(Rows{{"Иванов Иван", "01.09.2010"}, {"Петров Пётр", "02.09.2010"}});
        run.prepare(false, false, false);
        EXPECT_EQ(run.last_message(), kDone);
        const auto rows = sheet_text(output(run.out, "Обработанный "), "Лист1");
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Иванов Иван", "01.09.2010"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"Петров Пётр", "02.09.2010"}));  // no rule applies
    }
    {
        SCOPED_TRACE("an empty sheet");
        // A sheet without even a header is no error: the run ends normally with its usual outputs.
        // `many` stays off, as there is no column a number could name.
        ListRun run(Rows{});
        run.prepare(true, true, false);
        EXPECT_EQ(run.last_message(), kDone);
        EXPECT_EQ(sheets_of(output(run.out, "Обработанный ")), std::vector<std::string>{"Лист1"});
        EXPECT_TRUE(fs::exists(run.out / "Ошибок Список 5А.xlsx"));
    }
    {
        SCOPED_TRACE("unrecognised headers and empty header cells");
        ListRun run(Rows{{"Кличка", Cell(), "Порода"}, {"  Шарик ", "x", "дворняга"}, {Cell(), Cell(), "  "},
                 {Cell(), "x", Cell()}});
        run.prepare(true, false, false);
        EXPECT_EQ(run.last_message(), kDone);
        const auto rows = sheet_text(output(run.out, "Обработанный "), "Лист1");
        // An empty header cell is named after its position counted from 0, so the second column
        // becomes "Unnamed: 1".
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Кличка", "Unnamed: 1", "Порода"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"Шарик", "x", "дворняга"}));
        // Columns no rule recognises are only tidied; their empty cells are not errors, hence the
        // "Ошибок" name.
        EXPECT_TRUE(fs::exists(run.out / "Ошибок Список 5А.xlsx"));
        // Empty cells (a cell of blanks too) count as equal.
        EXPECT_EQ(sheets_of(output(run.out, "Дубликаты ")),
                  (std::vector<std::string>{"Кличка", "Unnamed__1", "Порода"}));
    }
    {
        SCOPED_TRACE("numbers, numbers stored as text, Unicode spaces and soft hyphens");
        ListRun run(Rows{{"СНИЛС", "ИНН", "Фамилия", "Серия паспорта", "Код подразделения"},
                 {12345678901.0, "123456789012", "Ива\u00ADнова\u00A0Мария", 4510.0, "770\u00A0001"},
                 {"012 345 678 90", 1234567890.0, "\u2003петрова ", "45 10", 770001.0}});
        run.prepare(false, true, false);
        EXPECT_EQ(run.last_message(), kDone);
        const auto rows = sheet_text(output(run.out, "Обработанный "), "Лист1");
        // A numeric cell is read as its digits without a decimal part. The soft hyphen disappears,
        // and the no-break space becomes an ordinary one in the name and a hyphen in the code.
        EXPECT_EQ(rows[1], (std::vector<std::string>{"123-456-789 01", "123456789012", "Иванова Мария", "4510",
                                                     "770-001"}));
        // The leading zero of the СНИЛС survives. The ИНН has 10 digits where 12 are required, so
        // the cell carries the error and the number it had.
        EXPECT_EQ(rows[2], (std::vector<std::string>{"012-345-678 90",
                                                     "Ошибка: (ИНН физлица состоит из 12 цифр)- 1234567890 -10 цифр",
                                                     "Петрова", "4510", "770-001"}));
    }
}

TEST(PrepareList, MergedCells) {
    TempDir dir;
    const fs::path input = dir / "Объединенные.xlsx";
    {
        xlsx::Workbook wb(false);
        xlsx::Sheet& s = wb.add_sheet("Лист1");
        s.set(0, 0, Cell("Класс"));
        s.set(0, 1, Cell("ФИО"));
        s.set(1, 0, Cell("5А"));
        // The range is first row, first column, last row, last column, counted from 0: sheet rows
        // 2 to 4 of column A.
        s.add_merged_range(xlsx::MergedRange{1, 0, 3, 0});  // "5А" over three rows
        s.set(1, 1, Cell("Иванов Иван"));
        s.set(2, 1, Cell("Петров Пётр"));
        s.set(3, 1, Cell("Сидоров Сидор"));
        s.set(4, 0, Cell("5Б"));
        // This range reaches into a third column, which has no header.
        s.add_merged_range(xlsx::MergedRange{4, 1, 4, 2});  // a name over two columns
        s.set(4, 1, Cell("Смирнова Ольга"));
        wb.save(input);
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    RecordingSink sink;
    prepare_list(path_text(input), path_text(out), true, true, false, "", sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, kDone);
    // The merged cells' hidden parts are empty: the class is empty in two rows.
    const auto rows = sheet_text(output(out, "Обработанный "), "Лист1");
    ASSERT_EQ(rows.size(), 5u);
    // The value of a merged range is not copied down: "5А" belongs to its first row only.
    EXPECT_EQ(rows[2][0], "");
    EXPECT_EQ(rows[4][1], "Смирнова Ольга");
}

TEST(PrepareList, SheetNamesFromLongAndOddHeaders) {
    // Two headers that agree in their first 20 characters, one with a line break.
    Rows rows{{"Фамилия, имя и отчество ученика", "Фамилия, имя и отчество родителя", "Место\nработы: [город]"},
              {"А", "Б", "x"}, {"А", "Б", "x"}};
    ListRun run(rows);
    run.prepare(true, false, false);
    EXPECT_EQ(run.last_message(), kDone);
    // Names are cut to 20 characters, and the "_1" that keeps them apart is added after the cut.
    // In the third header the line break, colon, space and opening bracket each become an
    // underscore, and the closing bracket, character 21, is cut off.
    EXPECT_EQ(sheets_of(output(run.out, "Дубликаты ")),
              (std::vector<std::string>{"Фамилия,_имя_и_отчес", "Фамилия,_имя_и_отчес_1", "Место_работы___город"}));
}

TEST(PrepareList, ErrorSheetNames) {
    // An empty cell under a name header is an error, which gives the first two columns their
    // sheets; Класс is filled and gets none. Excel compares sheet names without case and allows 31
    // characters, so 27 plus "_1" still fits.
    Rows rows{{"Фамилия, имя и отчество ученика (полностью)", "фамилия, имя и отчество ученика (полностью) 2", "Unnamed: 9 ФИО", "Класс"},
              {Cell(), Cell(), Cell(), "5А"}};
    ListRun run(rows, "Список.xlsx");
    run.prepare(false, false, false);
    // 27 characters; the second agrees without regard to case and gets "_1";
    // a column named "Unnamed..." gets no sheet.
    EXPECT_EQ(sheets_of(run.out / "Ошибки Список.xlsx"),
              (std::vector<std::string>{"Фамилия,_имя_и_отчество_уче", "фамилия,_имя_и_отчество_уче_1"}));
}

TEST(PrepareList, HundredThousandIdenticalRows) {
    Rows rows{{"ФИО"}};
    // resize() keeps the header and fills up with copies, which makes 100000 data rows.
    rows.resize(100001, {Cell("Иванов Иван Иванович")});
    ListRun run(rows);
    run.prepare(true, true, true, "1");
    EXPECT_EQ(run.last_message(), kDone);
    xlsx::Reader dupl(output(run.out, "Дубликаты в каждой колонке "));
    // Every row of a repeated value is listed, the first occurrence included.
    EXPECT_EQ(dupl.read_table("ФИО").rows(), 100000u);
    EXPECT_EQ(sheet_text(output(run.out, "Количество "), "1"),
              (std::vector<std::vector<std::string>>{
                  {"", "Количество"}, {"Иванов Иван Иванович", "100000"}, {"Итого", "100000"}}));
    xlsx::Reader many(output(run.out, "Дубли по нескольким колонкам "));
    EXPECT_EQ(many.read_table("1").rows(), 100000u);  // one group (its blank row holds nothing)
}

TEST(PrepareList, TooManyColumnsForASheetPerColumn) {
    std::vector<Cell> header, row;
    // One column more than the 252 that the message names.
    for (int c = 0; c < 253; ++c) {
        header.emplace_back("Колонка " + std::to_string(c + 1));
        row.emplace_back("x");
    }
    for (bool dupl : {true, false}) {
        SCOPED_TRACE(dupl);
        ListRun run(Rows{header, row});
        // The first pass asks for duplicates only, the second for mixed words only, so each option
        // must refuse the table by itself. With a single data row no column can hold a duplicate:
        // the number of columns decides, not the number of sheets that would be filled.
        run.prepare(dupl, !dupl, false);
        ASSERT_EQ(run.sink.messages.size(), 1u);
        EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Error);
        EXPECT_NE(run.last_message().find("252"), std::string::npos);
        EXPECT_TRUE(names_in(run.out).empty());
    }
    // Without those two options the same table goes through.
    ListRun run(Rows{header, row});
    run.prepare(false, false, false);
    EXPECT_EQ(run.last_message(), kDone);
}

TEST(PrepareList, ResultFolderMissingOrPathTooLong) {
    const std::string message =
        "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n"
        " в слишком длинном пути к обрабатываемым файлам или конечной папке.";
    {
        ListRun run(school_list());
        // Called directly, as prepare() passes the folder that the constructor created.
        prepare_list(path_text(run.input), path_text(run.dir / "нет такой папки"), false, false, false, "",
                     run.sink);
        EXPECT_EQ(run.last_message(), message);
    }
    {
        // A file name longer than the system takes.
        std::string name;
        // Each letter takes two bytes in UTF-8, so the input name has 245 bytes and fits the 255
        // that Linux file systems commonly allow. "Обработанный " adds 25 bytes and goes over,
        // while the name of the counts does not contain the list's name.
        for (int i = 0; i < 120; ++i) name += "я";
        ListRun run(school_list(), name + ".xlsx");
        run.prepare(false, false, false);
        EXPECT_EQ(run.last_message(), message);
        // The outputs before it stay: the counts were written.
        output(run.out, "Количество ");
    }
}

// An output that is the input itself is never written over.
TEST(PrepareList, NeverWritesOverTheInput) {
    TempDir dir;
    // The input bears the very name the run gives its result when nothing repeats, and the two
    // different surnames below make sure that this case is reached.
    const fs::path input = dir / "Дублей не обнаружено.xlsx";
    test::write_workbook(input, {SheetContent{"Лист1", {{"ФИО"}, {"Иванов"}, {"Петров"}}}});
    const std::string before = test::read_bytes(input);
    RecordingSink sink;
    // The result folder is the input's own folder, which ListRun cannot set up.
    prepare_list(path_text(input), path_text(dir.path()), false, false, true, "1", sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
    EXPECT_NE(sink.messages[0].text.find("исходный файл"), std::string::npos);
    EXPECT_EQ(test::read_bytes(input), before);
}

TEST(PrepareList, CancelKeepsOnlyWholeOutputs) {
    ListRun run(school_list());
    // The list's name, then one line per output: the cancel comes with the second output's line.
    test::CancellingSink sink(3);
    // A cancel leaves prepare_list as an exception, unlike the failures above, which end as a
    // message in the sink.
    EXPECT_THROW(prepare_list(path_text(run.input), path_text(run.out), true, true, true, "1", sink), RunCancelled);
    // The first output was saved whole before the cancel was seen; the second
    // was saved too (the cancel came with its progress line), nothing more.
    EXPECT_EQ(sink.finished_outputs().size(), 2u);
    // The files on disk must agree with the outputs reported as finished: no third file, whole or
    // partial.
    EXPECT_EQ(names_in(run.out).size(), 2u);
}

TEST(PrepareList, OutputsOpenInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    ListRun run(school_list());
    run.prepare(true, true, true, "2,1");
    // The converted file goes to a separate folder, so the result folder keeps only the outputs of
    // the run.
    TempDir conv;
    const std::string processed = test::soffice_convert(output(run.out, "Обработанный "), "csv", conv.path());
    // The start of the first person's row: the date and the СНИЛС must come through LibreOffice
    // exactly as written, not reformatted.
    EXPECT_NE(processed.find("Иванов Иван,01.09.2010,123-456-789 01"), std::string::npos) << processed;
}

}  // namespace
