// The corpus of workbooks in the forms other producers write
// (tests/fixtures/corpus, made by make_corpus.py there): each is read in
// every mode of both readers, the three table tools run over them, and the
// union keeps every worksheet that openpyxl reads with the values openpyxl
// reads in the source.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/support_functions_files.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"
#include "tables/diff_tables.h"
#include "tables/split_table.h"
#include "tables/union_file_xlsx.h"

using namespace veltara;
using test::TempDir;

namespace {

const fs::path kCorpus = fs::path(VELTARA_FIXTURES) / "corpus";

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(kCorpus))
        if (e.path().extension() == ".xlsx") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The text of a cell as a sheet read as text gives it, by (row, col) from 0.
std::map<std::pair<std::size_t, std::size_t>, Cell> cells_of(const xlsx::Reader& r, const std::string& sheet,
                                                            xlsx::CellMode mode) {
    std::map<std::pair<std::size_t, std::size_t>, Cell> out;
    r.for_each_row(sheet, mode, [&](xlsx::RowView v) {
        for (std::size_t c = 0; c < v.cells.size(); ++c)
            if (!v.cells[c].missing()) out[{v.number - 1, c}] = v.cells[c];
        return true;
    });
    return out;
}

}  // namespace

// Every workbook reads in every mode of both readers, with the values its
// odd forms stand for.
TEST(XlsxCorpus, EveryWorkbookReadsInEveryMode) {
    const auto files = corpus_files();
    ASSERT_GE(files.size(), 5u);
    for (const auto& file : files) {
        SCOPED_TRACE(path_text(file));
        xlsx::Reader r(file);
        xlsx::FormatReader f(file);
        for (const auto& sheet : r.sheet_names()) {
            for (auto mode : {xlsx::CellMode::Text, xlsx::CellMode::Typed, xlsx::CellMode::Formula})
                EXPECT_NO_THROW((void)r.read_table(sheet, mode)) << sheet;
            EXPECT_NO_THROW((void)r.read_sheet_info(sheet));
            EXPECT_NO_THROW((void)f.read_sheet(sheet, [](xlsx::FormattedCell&&) {}));
        }
    }
    struct Case {
        const char* file;
        const char* sheet;
        std::size_t row, col;
        xlsx::CellMode mode;
        Cell want;
    };
    const std::vector<Case> cases = {
        {"date1904.xlsx", "Даты", 1, 0, xlsx::CellMode::Text, Cell("2020-01-01 00:00:00")},
        {"formulas.xlsx", "Формулы", 2, 2, xlsx::CellMode::Formula, Cell("=A3+B3")},
        {"formulas.xlsx", "Формулы", 2, 3, xlsx::CellMode::Formula, Cell("=SUM(A2:A3*B2:B3)")},
        {"formulas.xlsx", "Формулы", 6, 0, xlsx::CellMode::Text, Cell("2021-01-01 00:00:00")},
        {"formulas.xlsx", "Формулы", 6, 1, xlsx::CellMode::Text, Cell("10:10:10")},
        {"formulas.xlsx", "Формулы", 6, 2, xlsx::CellMode::Text, Cell("10:10:10.5")},
        {"formulas.xlsx", "Формулы", 6, 3, xlsx::CellMode::Text, Cell(std::string("abc\0def", 7))},
        {"chartsheet_rich_text.xlsx", "Данные", 1, 0, xlsx::CellMode::Text, Cell("Жирный ")},
        {"chartsheet_rich_text.xlsx", "Данные", 2, 0, xlsx::CellMode::Text, Cell("строка\rдва")},
        {"absolute_paths_no_styles.xlsx", "Лист1", 2, 1, xlsx::CellMode::Typed, Cell(1.5)},
        {"inline_strings.xlsx", "Список", 3, 0, xlsx::CellMode::Text, Cell("Сидоров")},
        {"inline_strings.xlsx", "Список", 2, 1, xlsx::CellMode::Text, Cell("0012")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.sheet + " " + std::to_string(c.row) + ":" + std::to_string(c.col));
        xlsx::Reader r(kCorpus / c.file);
        auto cells = cells_of(r, c.sheet, c.mode);
        ASSERT_TRUE(cells.count({c.row, c.col}));
        EXPECT_EQ(cells[std::make_pair(c.row, c.col)], c.want);
    }
    // An array formula without a saved result holds no value.
    xlsx::Reader r(kCorpus / "formulas.xlsx");
    EXPECT_FALSE(cells_of(r, "Формулы", xlsx::CellMode::Typed).count({2, 3}));
}

// The union over the corpus: every worksheet openpyxl reads is there, with
// the values openpyxl reads in the source; the result opens in openpyxl.
TEST(XlsxCorpus, UnionKeepsEveryWorksheetAndItsValues) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "out");
    std::map<fs::path, std::string> before;
    for (const auto& f : corpus_files()) {
        fs::copy_file(f, dir / "data" / f.filename());
        before[f.filename()] = test::read_bytes(f);
    }
    RecordingSink sink;
    union_file_xlsx::union_files_xlsx(path_text(dir / "data"), path_text(dir / "out"), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, union_file_xlsx::kDoneMessage);
    fs::path result;
    for (const auto& e : fs::directory_iterator(dir / "out")) {
        EXPECT_TRUE(file_name_text(e.path()).starts_with("Свод ")) << "unexpected output " << path_text(e.path());
        result = e.path();
    }
    const test::PyBook united = test::openpyxl_dump(result);
    ASSERT_TRUE(united.ok) << united.error;

    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(path_text(name));
        const fs::path source = dir / "data" / name;
        EXPECT_EQ(test::read_bytes(source), bytes);  // only read
        const test::PyBook src = test::openpyxl_dump(source, true);
        ASSERT_TRUE(src.ok) << src.error;
        const std::vector<std::string> order = xlsx::Reader(source).sheet_names();
        const std::string base = union_file_xlsx::short_name(support_functions::data_file_short_name(file_name_text(name)));
        for (const auto& sheet : src.sheets) {
            const auto at = std::find(order.begin(), order.end(), sheet);
            ASSERT_NE(at, order.end());
            const std::string target = base + "_" + std::to_string(at - order.begin() + 1);
            SCOPED_TRACE(sheet + " -> " + target);
            ASSERT_NE(std::find(united.sheets.begin(), united.sheets.end(), target), united.sheets.end());
            for (const auto& [key, cell] : src.cells) {
                const auto& [s, row, col] = key;
                if (s != sheet || cell.value.empty()) continue;
                EXPECT_EQ(united.value(target, row, col), cell.value) << "row " << row << ", column " << col;
            }
        }
    }
}

// Split and difference over every sheet of the corpus: a result or a clear
// message, never a crash; what split writes opens in openpyxl.
TEST(XlsxCorpus, SplitAndDifferenceRunOnEveryWorkbook) {
    TempDir dir;
    for (const auto& file : corpus_files()) {
        SCOPED_TRACE(path_text(file));
        const fs::path out = dir / file.stem();
        fs::create_directories(out);
        RecordingSink split;
        split_table::split_table(path_text(file), 1, split_table::SplitVariant::OneWorkbook, path_text(out), split);
        ASSERT_EQ(split.messages.size(), 1u);
        EXPECT_EQ(split.messages[0].text, split_table::kSuccessMessage);
        const std::vector<std::string> sheets = xlsx::Reader(file).sheet_names();
        for (const auto& sheet : sheets) {
            RecordingSink diff;
            diff_tables::find_diffrence(sheet, sheet, path_text(file), path_text(file), path_text(out), diff);
            ASSERT_EQ(diff.messages.size(), 1u);
            EXPECT_EQ(diff.messages[0].text, diff_tables::kSuccessMessage) << sheet;
        }
        if (!test::have_openpyxl()) continue;
        for (const auto& e : fs::directory_iterator(out)) {
            if (!file_name_text(e.path()).starts_with("Вариант")) continue;  // the difference's are plain tables alike
            const test::PyBook b = test::openpyxl_dump(e.path());
            EXPECT_TRUE(b.ok) << path_text(e.path()) << ": " << b.error;
        }
    }
}
