// Structuring data: rows of one sheet of many workbooks gathered, sorted by a
// key column, written whole and once per key value.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"
#include "tables/structuring_data.h"

using namespace veltara;
using namespace veltara::structuring_data;
using test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

using Folders = test::RunFolders;

// What one run left behind, read back from disk: the messages it sent, its output files keyed by
// name with the time removed, and the per-value workbooks.
struct Outcome {
    RecordingSink sink;
    std::map<std::string, fs::path> files;
    std::vector<std::string> per_value;  // names in "По отдельности", sorted
    // A missing file gives empty rows instead of dereferencing end(), so a comparison with
    // expected rows fails normally and the test goes on.
    Rows sheet(const std::string& file, const std::string& sheet) const {
        auto it = files.find(file);
        return it == files.end() ? Rows{} : test::sheet_rows(it->second, sheet);
    }
};

// The header, key and column numbers travel as text, just as typed, so tests can also pass values
// that are not numbers.
Outcome run(const fs::path& data, const fs::path& out, const std::string& header, const std::string& key,
            const std::string& cols, const std::string& sheet = "План") {
    Outcome o;
    processing_structuring_data(path_text(data), path_text(out), sheet, header, key, cols, o.sink);
    // The result folder may not exist after a run that failed; listing it unguarded would throw
    // and hide the message under test.
    if (fs::exists(out)) o.files = test::files_by_name_without_time(out);
    const fs::path sub = out / u8path(kSubFolder);
    if (fs::exists(sub))
        for (const auto& e : fs::directory_iterator(sub)) o.per_value.push_back(file_name_text(e.path()));
    // Directory iteration has no defined order. Sorting by bytes makes the list comparable:
    // digits, capitals, "_", small Latin letters, then Cyrillic.
    std::sort(o.per_value.begin(), o.per_value.end());
    return o;
}

// A curriculum: one header row, then subject rows (number, subject, hours).
void plan(const fs::path& file, const Rows& subjects, const std::string& sheet = "План") {
    // The header takes exactly one row, which is why the tests pass "1" as the header count.
    Rows rows{{Cell("№"), Cell("Предмет"), Cell("Часы")}};
    rows.insert(rows.end(), subjects.begin(), subjects.end());
    fs::create_directories(file.parent_path());
    test::write_workbook(file, {{sheet, rows}});
}

// Joins kind and text, so a single comparison checks the number, order, kind and wording of the
// messages.
std::vector<std::string> messages(const RecordingSink& sink) {
    std::vector<std::string> out;
    for (const auto& m : sink.messages) out.push_back(std::string(kind_name(m.kind)) + ": " + m.text);
    return out;
}

// A folder below `root` whose sub-folder "По отдельности" has a path of
// exactly `chars` characters (the folder's own names made of "x").
fs::path result_folder_for(const fs::path& root, std::size_t chars) {
    // The sub-folder's name and the separator before it are taken off the target. The name has 14
    // characters, so 200 leaves 185 for the folder itself.
    const std::size_t own = chars - text::utf8_length(kSubFolder) - 1;
    fs::path p = root;
    while (path_text(p).size() < own) {
        // One character is reserved for the separator that the append below adds. From a root of
        // 20 characters to 185, room is 164, so 100 are added; the path is then 121 long, room is
        // 63, and the second part ends exactly at 185. The count is in bytes, which equals
        // characters as long as the root is ASCII.
        const std::size_t room = own - path_text(p).size() - 1;
        // Never leave a single character: it would need a separator of its own.
        const std::size_t part = room <= 100 ? room : (room - 100 >= 2 ? 100 : 90);
        p /= std::string(part, 'x');
    }
    // The tool reports a missing result folder as an error and does not create it, so the folder
    // has to exist before the run.
    fs::create_directories(p);
    return p;
}

}  // namespace

TEST(StructuringData, GathersSortsAndSplitsByKey) {
    Folders f;
    // The third row has no key and must vanish from the results. The "А" file's first two rows are
    // out of key order on purpose, so the sort is visible.
    plan(f.data / "5А.xlsx", {{Cell(1.0), Cell("Физика"), Cell(2.0)}, {Cell(2.0), Cell("Алгебра"), Cell(3.0)}, {Cell(3.0)}});
    plan(f.data / "sub" / " 6Б .xlsm", {{Cell(1.0), Cell("Алгебра"), Cell("0123")}});
    // A lock file beside an open workbook holds no workbook. Were it read, it would add a row to
    // the error list checked below.
    test::write_bytes(f.data / "~$5А.xlsx", "lock");
    const auto before = f.inputs();
    Outcome o = run(f.data, f.out, " 1 ", "2", "3");
    EXPECT_EQ(messages(o.sink), (std::vector<std::string>{"info: Данные успешно обработаны"}));
    EXPECT_EQ(xlsx::Reader(o.files["Общий результат"]).sheet_names(), (std::vector<std::string>{"Общий свод"}));
    // The key decides the order, so 5А appears on both sides of 6Б. Of the two rows with equal
    // keys, the one from the top folder comes before the one from the sub-folder. The name " 6Б "
    // is trimmed and the text "0123" comes out as the number 123.
    EXPECT_EQ(o.sheet("Общий результат", "Общий свод"),
              (Rows{{Cell("Название файла"), Cell("1"), Cell("2"), Cell("3")},
                    {Cell("5А"), Cell(2.0), Cell("Алгебра"), Cell(3.0)},
                    {Cell("6Б"), Cell(1.0), Cell("Алгебра"), Cell(123.0)},
                    {Cell("5А"), Cell(1.0), Cell("Физика"), Cell(2.0)}}));
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"Алгебра.xlsx", "Физика.xlsx"}));
    EXPECT_EQ(test::sheet_rows(f.out / u8path(kSubFolder) / u8path("Физика.xlsx"), "Sheet"),
              (Rows{{Cell("Название файла"), Cell("1"), Cell("2"), Cell("3")}, {Cell("5А"), Cell(1.0), Cell("Физика"), Cell(2.0)}}));
    // The error list is written even when nothing failed, with its header row alone.
    EXPECT_EQ(o.sheet("ОШИБКИ от", "Sheet"), (Rows{{Cell("Название файла"), Cell("Описание ошибки")}}));
    EXPECT_EQ(f.inputs(), before);
    // The count catches an unexpected extra output, which the lookups by name would pass over.
    EXPECT_EQ(o.files.size(), 3u);
}

// Keys sort by character codes as text; a key of digits becomes a number
// again; names that differ only in case, odd characters and device names.
TEST(StructuringData, KeysAsTextAndTheirFileNames) {
    Folders f;
    plan(f.data / "a.xlsx", {{Cell(1.0), Cell(9.0)}, {Cell(2.0), Cell(10.0)}, {Cell(3.0), Cell("algebra")},
                             {Cell(4.0), Cell("ALGEBRA")}, {Cell(5.0), Cell("9/А")}, {Cell(6.0), Cell("con")},
                             {Cell(7.0), Cell("a\tb:c")}, {Cell(8.0), Cell(2.5)}});
    Outcome o = run(f.data, f.out, "1", "2", "2");
    Rows general = o.sheet("Общий результат", "Общий свод");
    std::vector<std::string> keys;
    // Row 0 is the header. Column 0 holds the file name, so typed column 2 is found at index 2.
    for (std::size_t r = 1; r < general.size(); ++r) keys.push_back(general[r][2].to_text());
    // As text "10" comes before "2.5" and "9", since only the first differing character counts.
    // The tab in "a\tb:c" has a lower code than the "l" of "algebra".
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "2.5", "9", "9/А", "ALGEBRA", "a\tb:c", "algebra", "con"}));
    EXPECT_TRUE(general[1][2].is_number());
    // Only a key made wholly of digits turns back into a number; the point in 2.5 keeps it text.
    EXPECT_TRUE(general[2][2].is_text());
    // "ALGEBRA" and "algebra" would be one file where case is ignored, so the later one gets its
    // position among the sorted keys, counted from 0: 6. "con" is a Windows device name and gets a
    // leading "_". A tab becomes a space, a colon "_".
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"10.xlsx", "2.5.xlsx", "9.xlsx", "9_А.xlsx", "ALGEBRA.xlsx",
                                                     "_con.xlsx", "a b_c.xlsx", "algebra_6.xlsx"}));
    EXPECT_EQ(value_file_name("a\"b'c+d(e)f<g>h?i*j|k\\l/m\bn"), "a_b_c_d_e_f_g_h_i_j_k_l_m_n");
    EXPECT_EQ(save_convert_to_int(Cell("0123")), Cell(123.0));
    EXPECT_EQ(save_convert_to_int(Cell("1234567890123456")), Cell("1234567890123456"));  // too long to hold exactly
    EXPECT_EQ(save_convert_to_int(Cell("12a")), Cell("12a"));
    // Nothing is trimmed here: one leading space is enough to keep the text, unlike the typed
    // header count " 1 ", which is accepted.
    EXPECT_EQ(save_convert_to_int(Cell(" 12")), Cell(" 12"));
}

// A key of digits names its file by the number it becomes: "0123" and 123
// are one value, whose workbook holds the number.
TEST(StructuringData, DigitKeysNameTheirFileByTheirNumber) {
    Folders f;
    // In raw text order "05" stands between "0123" and "123", so equal values need not be
    // neighbours before they are converted.
    plan(f.data / "a.xlsx", {{Cell(1.0), Cell("0123")}, {Cell(2.0), Cell("05")}, {Cell(3.0), Cell(123.0)},
                             {Cell(4.0), Cell("9")}});
    Outcome o = run(f.data, f.out, "1", "2", "2");
    EXPECT_EQ(messages(o.sink), (std::vector<std::string>{"info: Данные успешно обработаны"}));
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"123.xlsx", "5.xlsx", "9.xlsx"}));
    EXPECT_EQ(test::sheet_rows(f.out / u8path(kSubFolder) / u8path("123.xlsx"), "Sheet"),
              (Rows{{Cell("Название файла"), Cell("1"), Cell("2")},
                    {Cell("a"), Cell(1.0), Cell(123.0)},
                    {Cell("a"), Cell(3.0), Cell(123.0)}}));
    EXPECT_EQ(test::sheet_rows(f.out / u8path(kSubFolder) / u8path("5.xlsx"), "Sheet"),
              (Rows{{Cell("Название файла"), Cell("1"), Cell("2")}, {Cell("a"), Cell(2.0), Cell(5.0)}}));
}

// Rows without a key value are left out; fewer columns than asked are
// padded, more are cut.
TEST(StructuringData, ColumnsPaddedAndCut) {
    Folders f;
    plan(f.data / "a.xlsx", {{Cell("x"), Cell("ключ"), Cell(1.0), Cell("лишнее")}, {Cell("нет ключа")}, {Cell(), Cell("к2")}});
    Outcome o = run(f.data, f.out, "1", "2", "3");
    Rows general = o.sheet("Общий результат", "Общий свод");
    // The header and two rows: the row without a key is gone, while the one with an empty first
    // cell stays because its key is filled.
    ASSERT_EQ(general.size(), 3u);
    EXPECT_EQ(general[0].size(), 4u);
    // The padded third column is an empty cell, and trailing empty cells do not come back when the
    // sheet is read. "к2" sorts before "ключ" because a digit has a lower code than a letter.
    EXPECT_EQ(general[1], (std::vector<Cell>{Cell("a"), Cell(), Cell("к2")}));
    EXPECT_EQ(general[2], (std::vector<Cell>{Cell("a"), Cell("x"), Cell("ключ"), Cell(1.0)}));

    // With six columns asked for, the fourth cell cut in the first run is kept, and columns 5 and
    // 6 exist only as headers.
    o = run(f.data, f.out, "1", "2", "6");
    general = o.sheet("Общий результат", "Общий свод");
    EXPECT_EQ(general[0], (std::vector<Cell>{Cell("Название файла"), Cell("1"), Cell("2"), Cell("3"), Cell("4"), Cell("5"),
                                             Cell("6")}));
    EXPECT_EQ(general[2], (std::vector<Cell>{Cell("a"), Cell("x"), Cell("ключ"), Cell(1.0), Cell("лишнее")}));
}

TEST(StructuringData, BadFilesListedThenWarningAndSuccess) {
    Folders f;
    plan(f.data / "good.xlsx", {{Cell(1.0), Cell("Физика")}});
    plan(f.data / "other sheet.xlsx", {{Cell(1.0), Cell("Химия")}}, "Лист1");
    test::write_bytes(f.data / "broken.xlsx", "PK broken");
    test::write_bytes(f.data / "old.ods", "x");
    // A file of an unrelated type is passed over silently, whereas old.ods is named in the error
    // list.
    test::write_bytes(f.data / "note.txt", "x");
    Outcome o = run(f.data, f.out, "1", "2", "2");
    // Bad files do not stop the run: the warning comes first, then the success message for the
    // good workbook.
    EXPECT_EQ(messages(o.sink), (std::vector<std::string>{"warning: " + std::string(kErrorsWarning),
                                                          "info: Данные успешно обработаны"}));
    Rows errors = o.sheet("ОШИБКИ от", "Sheet");
    // The rows follow the order in which the system lists the files, so they are sorted by name
    // before comparing. The header stays in place.
    std::sort(errors.begin() + 1, errors.end(), [](const auto& a, const auto& b) { return a[0].to_text() < b[0].to_text(); });
    EXPECT_EQ(errors, (Rows{{Cell("Название файла"), Cell("Описание ошибки")},
                            {Cell("broken.xlsx"), Cell("Не удалось обработать файл. Возможно файл поврежден")},
                            {Cell("old.ods"), Cell("Программа обрабатывает файлы с разрешением xlsx,xlsm. XLS и ODS "
                                                   "файлы не обрабатываются !")},
                            {Cell("other sheet.xlsx"), Cell("Не найден лист с указанным названием План")}}));
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"Физика.xlsx"}));
}

TEST(StructuringData, TypedNumbersChecked) {
    const std::string bad = message(Failure::NotCorrectParams).data();
    struct Case {
        const char *header, *key, *cols;
    };
    // Each set breaks one rule: a value must be a whole number, the key must lie between 1 and the
    // column count (3 of 2 fails), and the columns may not pass Excel's 16384.
    const Case cases[] = {
        {"5.0", "1", "2"}, {"", "1", "2"}, {"1", "", "2"}, {"1", "1", ""}, {"-1", "1", "2"}, {"1", "0", "2"},
        {"1", "3", "2"},   {"1", "1", "0"}, {"1", "1", "-3"}, {"1", "1", "16385"}, {"один", "1", "2"},
    };
    Folders f;
    plan(f.data / "a.xlsx", {{Cell(1.0), Cell("x")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + "|" + c.key + "|" + c.cols);
        Outcome o = run(f.data, f.out, c.header, c.key, c.cols);
        EXPECT_EQ(messages(o.sink), (std::vector<std::string>{"error: " + bad}));
        // Refused numbers stop the run before anything is written, which also lets the cases share
        // one folder.
        EXPECT_TRUE(fs::is_empty(f.out));
    }
    // Outer spaces and a plus sign are accepted, and the key may be the last column, here 3 of 3.
    EXPECT_EQ(convert_params(" 2 ", "+3", "3").number_main_column, 3u);
}

// The per-value names fit a path of 254 characters: cut to (245 - folder)
// characters, or listed as an error when even that cannot be.
TEST(StructuringData, LongPaths) {
    Folders f;
    const std::string long_value(80, 'z');
    plan(f.data / "a.xlsx", {{Cell(1.0), Cell("A")}, {Cell(2.0), Cell(long_value)}, {Cell(3.0), Cell(long_value + "y")}});

    // A folder of 200 characters: the long names are cut to 45 characters,
    // and the second, cut to the same name, gets its position.
    fs::path out = result_folder_for(f.root / "o1", 200);
    // The limits below hold only for this exact length, so the helper's result is checked first.
    ASSERT_EQ(text::utf8_length(path_text(out / u8path(kSubFolder))), 200u);
    Outcome o = run(f.data, out, "1", "2", "2");
    // 245 - 200 leaves 45 characters. Both long values shrink to the same 45 letters; the later
    // one, at position 2, gives up two letters for "_2" and so stays at 45.
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"A.xlsx", std::string(43, 'z') + "_2.xlsx",
                                                     std::string(45, 'z') + ".xlsx"}));

    // A folder of 247 characters: only a name of one character fits.
    out = result_folder_for(f.root / "o2", 247);
    o = run(f.data, out, "1", "2", "2");
    // 247 + a separator + "A" + ".xlsx" is exactly 254, whereas 245 - 247 leaves nothing to cut a
    // longer name to.
    EXPECT_EQ(o.per_value, (std::vector<std::string>{"A.xlsx"}));
    const Rows errors = o.sheet("ОШИБКИ от", "Sheet");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[1], (std::vector<Cell>{Cell(long_value), Cell("Не удалось сохранить файл с названием: " + long_value +
                                                                    ". Слишком длинное название, попробуйте уменьшить "
                                                                    "длину значения или обработайте это значение вручную")}));

    // A folder over 250 characters: the general workbook, then the message.
    out = result_folder_for(f.root / "o3", 251);
    o = run(f.data, out, "1", "2", "2");
    EXPECT_EQ(messages(o.sink), (std::vector<std::string>{"error: Указан слишком длинный путь к конечной папке " +
                                                          path_text(out / u8path(kSubFolder)) +
                                                          "\nВыберите другую папку с более коротким путем к ней."}));
    // The general workbook is saved before the path length is refused, so it survives the error;
    // the per-value files are never begun.
    EXPECT_EQ(o.files.count("Общий результат"), 1u);
    EXPECT_TRUE(o.per_value.empty());
}

TEST(StructuringData, MissingResultFolderAndLibreOffice) {
    Folders f;
    plan(f.data / "a.xlsx", {{Cell(1.0), Cell("Физика")}});
    Outcome o = run(f.data, f.root / "нет", "1", "2", "2");
    ASSERT_EQ(o.sink.messages.size(), 1u);
    // Only the beginning and the closing advice are compared; the text between them is left open.
    EXPECT_EQ(o.sink.messages[0].text.rfind("Ошибка ", 0), 0u);
    EXPECT_NE(o.sink.messages[0].text.find(
                  "\n\nПеренесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может быть\n в "
                  "слишком длинном пути к обрабатываемым файлам или конечной папке."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(f.root / "нет"));

    // Skipping leaves the test at once, so the checks that need no LibreOffice stand above this
    // line.
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    o = run(f.data, f.out, "1", "2", "2");
    TempDir conv;
    EXPECT_EQ(test::soffice_convert(o.files["Общий результат"], "csv", conv.path()), "Название файла,1,2\na,1,Физика\n");
}
