#include "support/support_functions_write.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::support_functions;
using veltara::test::TempDir;

namespace {

Table make_table(std::vector<std::string> names, std::vector<std::vector<Cell>> rows) {
    Table t(std::move(names));
    for (auto& r : rows) t.add_row(std::move(r));
    return t;
}

Table small_table() { return make_table({"ФИО", "Кол"}, {{Cell("Иванов"), Cell(1)}, {Cell("Петров"), Cell(2)}}); }

// Text of a cell of the written sheet: "" for no cell, "<missing>" for a styled blank.
std::string text_at(const xlsx::Sheet& s, std::size_t r, std::size_t c) {
    const Cell* v = s.get(r, c);
    if (!v) return "";
    if (v->missing()) return "<missing>";
    return v->to_text();
}

bool is_orange(const xlsx::Workbook& wb, const xlsx::Sheet& s, std::size_t r, std::size_t c) {
    auto id = s.style_at(r, c);
    if (id < 0) return false;
    const auto& st = wb.style(id);
    return st.fill_color == 0xFFA500u && st.font_color == 0x000000u;
}

}  // namespace

TEST(WriteDfToExcel, SheetLimitIs252) {
    DfMap map;
    for (int i = 0; i < 252; ++i) map.emplace_back("Лист" + std::to_string(i), small_table());
    auto wb = write_df_to_excel(map);
    ASSERT_EQ(wb.sheet_count(), 253u);
    EXPECT_EQ(wb.sheet_at(0).name(), "Лист0");
    EXPECT_EQ(wb.sheet_at(251).name(), "Лист251");
    EXPECT_EQ(wb.sheet_at(252).name(), "Sheet");

    map.emplace_back("Лист252", small_table());
    using Writer = xlsx::Workbook (*)(const DfMap&, bool);
    for (Writer writer : {Writer(&write_df_to_excel), Writer(&write_df_big_dct_to_excel)}) {
        try {
            writer(map, false);
            ADD_FAILURE() << "253 tables written";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Failure::ExceedingQuantity);
        }
    }

    // All 252 sheets and "Sheet" reach the file.
    if (!test::have_openpyxl()) return;
    map.pop_back();
    TempDir dir;
    auto big = write_df_big_dct_to_excel(map);
    big.save(dir / "252.xlsx");
    auto book = test::openpyxl_dump(dir / "252.xlsx");
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.sheets.size(), 253u);
    EXPECT_EQ(book.sheets.back(), "Sheet");
    EXPECT_EQ(book.value("Лист251", 3, 1), "Петров");
}

TEST(WriteDfBigDct, SheetNamingRule) {
    struct Case {
        std::string what;
        std::vector<std::string> keys;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"cut to 20 characters, odd ones replaced, unique without regard to case",
         {"Список класса 5А (профиль)", "Итоги: 1/2 [А]", "ИТОГИ: 1/2 [А]"},
         {"Список_класса_5А__пр", "Итоги__1_2__А_", "ИТОГИ__1_2__А__2"}},
        {"all sixteen characters", {"[]'+()<> :\"?*|\\/ab"}, {"________________ab"}},
        {"characters, not bytes", {"ЁжикЁжикЁжикЁжикЁжикЁжик"}, {"ЁжикЁжикЁжикЁжикЁжик"}},
        {"Cyrillic case folding", {"ёлка", "ЁЛКА", "Ёлка"}, {"ёлка", "ЁЛКА_1", "Ёлка_2"}},
        {"cut keys that become equal", {"Очень длинное название 1", "Очень длинное название 2"},
         {"Очень_длинное_назван", "Очень_длинное_назван_1"}},
        // The suffix alone meets an earlier name: the sheet still gets one of its own.
        {"suffix meets an earlier name", {"А_2", "А", "а"}, {"А_2", "А", "а_2_1"}},
        {"empty key", {"", "x"}, {"_0", "x"}},
        {"a key that names the starting sheet", {"sheet", "Sheet"}, {"sheet_0", "Sheet_1"}},
        {"control characters", {"a\tb\nc\x7f"}, {"a_b_c_"}},
    };
    for (const auto& c : cases) {
        DfMap map;
        for (const auto& k : c.keys) map.emplace_back(k, small_table());
        auto wb = write_df_big_dct_to_excel(map);
        auto names = wb.sheet_names();
        ASSERT_EQ(names.back(), "Sheet") << c.what;
        names.pop_back();
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(WriteDfToExcel, EmptyTableBetweenTables) {
    DfMap map{{"Первый", small_table()}, {"Пустой", Table({"ФИО", "Кол"})}, {"Третий", small_table()}};

    auto plain = write_df_to_excel(map);
    EXPECT_EQ(plain.sheet_names(), (std::vector<std::string>{"Первый", "Пустой", "Третий", "Sheet"}));
    EXPECT_EQ(plain.sheet_at(1).row_count(), 0u);
    EXPECT_TRUE(plain.sheet_at(1).column_widths().empty());
    EXPECT_EQ(text_at(plain.sheet_at(2), 2, 0), "Петров");

    auto big = write_df_big_dct_to_excel(map);
    const auto& mid = big.sheet_at(1);
    EXPECT_EQ(mid.row_count(), 1u);
    EXPECT_EQ(text_at(mid, 0, 0), "ФИО");
    EXPECT_EQ(text_at(mid, 0, 1), "Кол");
    EXPECT_EQ(mid.column_width(0), 5.0);
}

TEST(WriteDfToExcel, DefaultLabelsWithIndex) {
    auto wb = write_df_to_excel({{"Т", small_table()}}, true);
    const auto& s = wb.sheet_at(0);
    EXPECT_EQ(s.get(0, 0), nullptr);  // A1 empty
    EXPECT_EQ(text_at(s, 0, 1), "ФИО");
    EXPECT_EQ(text_at(s, 0, 2), "Кол");
    ASSERT_NE(s.get(1, 0), nullptr);
    EXPECT_TRUE(s.get(1, 0)->is_number());
    EXPECT_EQ(text_at(s, 1, 0), "0");  // data follow the header directly
    EXPECT_EQ(text_at(s, 1, 1), "Иванов");
    EXPECT_EQ(text_at(s, 2, 0), "1");
    EXPECT_EQ(s.row_count(), 3u);
    EXPECT_EQ(s.column_width(0), 2.0);  // labels are numbers: no text in column A
}

// Named and multi-level labels, two-level column names (the difference
// workbook's layout).
TEST(WriteDfToExcel, LabelLevelsAndColumnGroups) {
    Table t = make_table({"Было", "Стало", "Было", "Кол"}, {{Cell("а"), Cell("б"), Cell("в"), Cell(1)},
                                                          {Cell("г"), Cell("д"), Cell("е"), Cell(2)},
                                                          {Cell("ж"), Cell("з"), Cell("и"), Cell(3)},
                                                          {Cell("к"), Cell("л"), Cell("м"), Cell(4)}});
    t.column_groups = {"ФИО", "ФИО", "Дата", "ФИО"};
    t.labels.level_names = {"Класс", ""};
    t.labels.levels = {Column{Cell("5А"), Cell("5А"), Cell("5Б"), Cell("5Б")},
                       Column{Cell(1), Cell(2), Cell(2), Cell(2)}};
    auto wb = write_df_to_excel({{"Разница", t}}, true);
    const auto& s = wb.sheet_at(0);

    const std::vector<std::vector<std::string>> expect = {
        {"", "", "ФИО", "", "Дата", "ФИО"},     // group only above the first column of each run
        {"", "", "Было", "Стало", "Было", "Кол"},
        {"Класс", "", "", "", "", ""},          // label-name row
        {"5А", "1", "а", "б", "в", "1"},
        {"", "2", "г", "д", "е", "2"},          // outer label repeats: left empty
        {"5Б", "2", "ж", "з", "и", "3"},        // outer label changed: inner written although equal
        {"", "", "к", "л", "м", "4"},           // both repeat
    };
    ASSERT_EQ(s.row_count(), expect.size());
    for (std::size_t r = 0; r < expect.size(); ++r)
        for (std::size_t c = 0; c < expect[r].size(); ++c)
            EXPECT_EQ(text_at(s, r, c), expect[r][c]) << r << ":" << c;

    // One level with a name also gets the label-name row.
    Table one = small_table();
    one.labels.level_names = {"№"};
    one.labels.levels = {Column{Cell(7), Cell(7)}};
    auto wb1 = write_df_to_excel({{"Т", one}}, true);
    EXPECT_EQ(text_at(wb1.sheet_at(0), 1, 0), "№");
    EXPECT_EQ(text_at(wb1.sheet_at(0), 2, 0), "7");
    EXPECT_EQ(text_at(wb1.sheet_at(0), 3, 0), "7");  // a single level is never blanked
}

TEST(WriteDfToExcel, ColumnWidths) {
    Table t = make_table({"Кол", "ФИО", "Дата", "", "Смесь"},
                         {{Cell(12345678), Cell("Иванов"), Cell(DateTime{2010, 1, 2}), Cell(1), Cell(5)},
                          {Cell(3), Cell(), Cell(DateTime{2011, 1, 2}), Cell(2), Cell("ёёёёёёёёёё")}});
    auto wb = write_df_to_excel({{"Т", t}});
    const auto& s = wb.sheet_at(0);
    EXPECT_EQ(s.column_width(0), 5.0);   // numbers do not count: "Кол" + 2
    EXPECT_EQ(s.column_width(1), 8.0);   // characters, not bytes
    EXPECT_EQ(s.column_width(2), 6.0);   // dates do not count
    EXPECT_EQ(s.column_width(3), 2.0);   // no text at all
    EXPECT_EQ(s.column_width(4), 12.0);  // the longest text, header or data
}

TEST(WriteDfToExcel, TotalsHighlight) {
    Table t = make_table({"Класс", "Кол", "Прим"}, {{Cell("5А"), Cell(1), Cell("Итого")},
                                                   {Cell("итого"), Cell(2), Cell()},
                                                   {Cell("Итого по школе"), Cell(3), Cell()}});
    auto wb = write_df_to_excel({{"Т", t}});
    const auto& s = wb.sheet_at(0);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(is_orange(wb, s, 3, c)) << c;
        EXPECT_FALSE(is_orange(wb, s, 1, c)) << "only the second column holds Итого, " << c;
        EXPECT_FALSE(is_orange(wb, s, 2, c)) << "lower case, " << c;
        EXPECT_FALSE(is_orange(wb, s, 0, c)) << "header, " << c;
    }
    EXPECT_FALSE(is_orange(wb, s, 3, 3));  // no further than the table
    EXPECT_EQ(s.col_count(), 3u);

    // With labels the colour covers the label columns, and column A is the label.
    Table lt = make_table({"Кол"}, {{Cell(1)}, {Cell(2)}});
    lt.labels.level_names = {""};
    lt.labels.levels = {Column{Cell("5А"), Cell("Итого")}};
    auto wbl = write_df_to_excel({{"Т", lt}}, true);
    const auto& sl = wbl.sheet_at(0);
    EXPECT_TRUE(is_orange(wbl, sl, 2, 0));
    EXPECT_TRUE(is_orange(wbl, sl, 2, 1));
    EXPECT_FALSE(is_orange(wbl, sl, 2, 2));
    EXPECT_FALSE(is_orange(wbl, sl, 1, 0));
}

TEST(DelSheet, RemovesOnlyListedSheetsPresent) {
    auto wb = write_df_to_excel({{"Ошибки", small_table()}, {"Для подсчетов", small_table()}});
    auto& same = del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    EXPECT_EQ(&same, &wb);
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Ошибки", "Для подсчетов"}));
    EXPECT_EQ(text_at(*wb.sheet("Ошибки"), 1, 0), "Иванов");
}

// The written workbook as another program reads it: values, date cells,
// missing values, the orange rows and the widths.
TEST(WriteDfToExcel, SavedWorkbookReadsBack) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    Table t = make_table({"Класс", "Кол", "Дата"}, {{Cell("5А"), Cell(2.5), Cell(DateTime{2012, 4, 30})},
                                                   {Cell("Итого по школе"), Cell(3), Cell()}});
    auto wb = write_df_big_dct_to_excel({{"Итоги: 1/2", t}, {"Пусто", Table({"ФИО"})}});
    del_sheet(wb, {"Sheet"});
    TempDir dir;
    auto file = dir / "Сводка от 10_00_00.xlsx";
    wb.save(file);
    auto book = test::openpyxl_dump(file);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"Итоги__1_2", "Пусто"}));
    const std::string sh = "Итоги__1_2";
    EXPECT_EQ(book.value(sh, 1, 1), "Класс");
    EXPECT_EQ(book.cell(sh, 2, 2)->type, "n");
    EXPECT_EQ(book.value(sh, 2, 2), "2.5");
    EXPECT_EQ(book.cell(sh, 2, 3)->type, "d");
    EXPECT_EQ(book.value(sh, 2, 3), "2012-04-30 00:00:00");
    EXPECT_EQ(book.cell(sh, 2, 3)->num_format, "yyyy-mm-dd hh:mm:ss");
    for (int c = 1; c <= 3; ++c) {
        auto cell = book.cell(sh, 3, c);
        ASSERT_NE(cell, nullptr) << c;
        EXPECT_EQ(cell->fill_type, "solid") << c;
        EXPECT_EQ(cell->fill_rgb, "FFFFA500") << c;
        EXPECT_EQ(cell->font_rgb, "FF000000") << c;
        EXPECT_EQ(book.cell(sh, 2, c)->fill_type, "") << c;
    }
    EXPECT_EQ(book.value(sh, 3, 3), "");  // missing stays empty
    EXPECT_EQ(book.cell(sh, 4, 1), nullptr);
    EXPECT_DOUBLE_EQ(book.width(sh, 1), 16);
    EXPECT_DOUBLE_EQ(book.width(sh, 2), 5);
    EXPECT_DOUBLE_EQ(book.width(sh, 3), 6);
    EXPECT_EQ(book.value("Пусто", 1, 1), "ФИО");
    EXPECT_DOUBLE_EQ(book.width("Пусто", 1), 5);
}

namespace {

DfMap many_tables(std::size_t n) {
    DfMap m;
    for (std::size_t i = 0; i < n; ++i) m.emplace_back("Л" + std::to_string(i), small_table());
    return m;
}

}  // namespace

// The list writers: the highlighting one marks every row (the header too)
// holding an error text from its second column on, over all its columns,
// empty cells included; an error in the first column alone marks nothing.
TEST(ListWriters, HighlightingAndErrorListsAsSaved) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl not available";
    const std::string long_text(50, 'x');
    Table list = make_table({"ФИО", "Дата", "Ошибка: заголовок"},
                            {{Cell("Ошибка: Не заполнено"), Cell("01.09.2010"), Cell()},
                             {Cell("Иванов"), Cell(long_text), Cell(5)},
                             {Cell("Петров"), Cell(), Cell("есть Ошибка внутри")}});
    auto highlighted = write_df_highlighting_error_to_excel(
        {{"Список: [5А] учеников школы", list}, {"список: [5а] учеников школы", small_table()}});
    auto plain = write_df_to_excel_error_prep_list({{"1", list}, {"Пусто", Table({"№ строки", "ФИО"})}});
    TempDir dir;
    highlighted.save(dir / "h.xlsx");
    plain.save(dir / "p.xlsx");

    const auto h = test::openpyxl_dump(dir / "h.xlsx");
    ASSERT_TRUE(h.ok) << h.error;
    EXPECT_EQ(h.sheets, (std::vector<std::string>{"Список___5А__ученико", "список___5а__ученико_1"}));
    const std::string s = h.sheets[0];
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        for (int r : {1, 4}) {
            const auto* cell = h.cell(s, r, c);
            ASSERT_NE(cell, nullptr) << r;
            EXPECT_EQ(cell->fill_rgb, "FFFFA500") << r;
            EXPECT_EQ(cell->font_rgb, "FF000000") << r;
        }
        for (int r : {2, 3}) {
            const auto* clean = h.cell(s, r, c);
            EXPECT_TRUE(clean == nullptr || clean->fill_type.empty()) << r;
        }
    }
    EXPECT_EQ(h.value(s, 3, 2), long_text);
    EXPECT_EQ(h.cell(s, 3, 3)->type, "n");
    EXPECT_DOUBLE_EQ(h.width(s, 1), 22);  // "Ошибка: Не заполнено" + 2
    EXPECT_DOUBLE_EQ(h.width(s, 2), 40);  // capped

    const auto p = test::openpyxl_dump(dir / "p.xlsx");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.sheets, (std::vector<std::string>{"1", "Пусто"}));
    for (const auto& [key, cell] : p.cells) EXPECT_TRUE(cell.fill_type.empty());
    EXPECT_DOUBLE_EQ(p.width("1", 2), 52);           // not capped below 60
    EXPECT_EQ(p.value("Пусто", 1, 2), "ФИО");          // a table without rows keeps its header
    EXPECT_EQ(p.dims.at("Пусто").first, 1);
}

TEST(ListWriters, SheetLimitIs252) {
    EXPECT_EQ(write_df_highlighting_error_to_excel(many_tables(252)).sheet_count(), 252u);
    EXPECT_THROW(write_df_highlighting_error_to_excel(many_tables(253)), Error);
    EXPECT_THROW(write_df_to_excel_error_prep_list(many_tables(253)), Error);
}

// A view of some rows of a shared table, led by their row numbers: the sheet
// reads the table while it is saved, after the caller let the table go.
TEST(TableView, RowsReadWhenSaved) {
    auto table = std::make_shared<const Table>(
        make_table({"ФИО", "Класс"}, {{Cell("Иванов"), Cell("5А")}, {Cell("Петров"), Cell()}, {Cell("Сидоров"), Cell("5Б")}}));
    ViewLook look;
    look.row_number_column = "№ строки";
    look.fit_widths = false;
    xlsx::Workbook wb(false);
    write_table_view(wb, wb.add_sheet("Л"), TableView(table, {2, 0}), look);
    table.reset();
    TempDir dir;
    wb.save(dir / "v.xlsx");
    xlsx::Reader reader(dir / "v.xlsx");
    const Table back = reader.read_table("Л");
    EXPECT_EQ(back.names(), (std::vector<std::string>{"№ строки", "ФИО", "Класс"}));
    ASSERT_EQ(back.rows(), 2u);
    EXPECT_EQ(back.row(0), (std::vector<Cell>{Cell("4"), Cell("Сидоров"), Cell("5Б")}));
    EXPECT_EQ(back.row(1), (std::vector<Cell>{Cell("2"), Cell("Иванов"), Cell("5А")}));
    EXPECT_FALSE(wb.sheet_at(0).column_width(0).has_value());
}

// Views share their table: rows, columns and names chosen, a marker shown
// empty; the sheets look as those of a table copied in, widths and totals
// highlight included, whether one view or several show the table.
TEST(WriteViews, SheetsAsOfCopiedTables) {
    auto shared = std::make_shared<const Table>(make_table(
        {"Класс", "ФИО", "Статус"}, {{Cell("5А"), Cell("Иванов"), Cell("Нет статуса")},
                                     {Cell("Итого"), Cell("Петрова Анна"), Cell("да")},
                                     {Cell("6Б"), Cell("Сидоров"), Cell("Нет статуса")},
                                     {Cell("7В"), Cell("\x80"), Cell("да")}}));  // a damaged text stays shown
    TableView rows_2_0(shared, {2, 0, 3});
    rows_2_0.blank_text("Нет статуса");
    TableView picked(shared);
    picked.select_columns({2, 1}, {"Статус_Новое", "ФИО"});
    EXPECT_EQ(picked.names(), (std::vector<std::string>{"Статус_Новое", "ФИО"}));
    EXPECT_EQ(rows_2_0.at(0, 1).text(), "Сидоров");
    EXPECT_EQ(rows_2_0.at(0, 2).text(), "");
    EXPECT_EQ(rows_2_0.table_row(1), 0u);

    // The same sheets from copies, with the character counts kept for one
    // workbook and kept for a whole run (written twice: counted, then known).
    DfMap copies{{"Выбор", rows_2_0.copy()}, {"Все", TableView(shared).copy()}, {"Колонки", picked.copy()}};
    ViewMap views{{"Выбор", rows_2_0}, {"Все", TableView(shared)}, {"Колонки", picked}};
    auto from_copies = write_df_big_dct_to_excel(copies);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::optional<SharedTextLengths> scope;
        if (run > 0) scope.emplace();
        if (run == 2) write_df_big_dct_to_excel(views);
        auto from_views = write_df_big_dct_to_excel(views);
        ASSERT_EQ(from_views.sheet_names(), from_copies.sheet_names());
        for (std::size_t s = 0; s < 3; ++s) {
            const auto& a = from_copies.sheet_at(s);
            const auto& b = from_views.sheet_at(s);
            SCOPED_TRACE(a.name());
            ASSERT_EQ(b.row_count(), a.row_count());
            ASSERT_EQ(b.col_count(), a.col_count());
            for (std::size_t r = 0; r < a.row_count(); ++r)
                for (std::size_t c = 0; c < a.col_count(); ++c) {
                    EXPECT_EQ(text_at(b, r, c), text_at(a, r, c)) << r << ":" << c;
                    EXPECT_EQ(is_orange(from_views, b, r, c), is_orange(from_copies, a, r, c)) << r << ":" << c;
                }
            EXPECT_EQ(b.column_widths(), a.column_widths());
        }
        EXPECT_TRUE(is_orange(from_views, from_views.sheet_at(1), 2, 2));  // "Итого" in column A

        // As saved: the cells the views' rows give when written, damaged text
        // mended (as outside the tests, which refuse it elsewhere).
        TempDir dir;
        {
            const test::DamagedTextMended mended;
            from_views.save(dir / "views.xlsx");
        }
        xlsx::Reader reader(dir / "views.xlsx");
        for (std::size_t s = 0; s < 3; ++s) {
            const auto& a = from_copies.sheet_at(s);
            SCOPED_TRACE(a.name());
            const Table back = reader.read_table(a.name(), xlsx::CellMode::Typed);
            ASSERT_EQ(back.rows() + 1, a.row_count());
            for (std::size_t r = 0; r < back.rows(); ++r)
                for (std::size_t c = 0; c < back.cols(); ++c) {
                    const std::string want = text_at(a, r + 1, c) == "<missing>" ? "" : text_at(a, r + 1, c);
                    EXPECT_EQ(back.at(r, c).to_text(), text::replace_invalid_utf8(want)) << r << ":" << c;
                }
        }
    }
}

// Counts kept for a run belong to the table counted: a table made after it
// is gone (often in the same memory) is counted anew, and may be longer.
TEST(WriteViews, RunCountsFollowTheirTable) {
    SharedTextLengths scope;
    auto width_of = [](std::vector<std::vector<Cell>> rows) {
        auto shared = std::make_shared<const Table>(make_table({"ФИО"}, std::move(rows)));
        ViewMap views{{"А", TableView(shared)}, {"Б", TableView(shared, {0})}};
        auto wb = write_df_to_excel(views);
        return std::pair(wb.sheet_at(0).column_width(0), wb.sheet_at(1).column_width(0));
    };
    EXPECT_EQ(width_of({{Cell("Иванова Анна Петровна")}}), std::pair(std::optional(23.0), std::optional(23.0)));
    EXPECT_EQ(width_of({{Cell("Ли")}, {Cell("Петров")}, {Cell("Сидорова Мария")}}),
              std::pair(std::optional(16.0), std::optional(5.0)));
}

// A large table is counted for a run on several threads at once: the widths
// and the blanked cells are those of the table counted on one thread.
TEST(WriteViews, LargeTableCountedOnThreadsAsOnOne) {
    constexpr std::size_t kRows = 8200, kCols = 25;  // above the cells counted on one thread
    std::vector<std::string> names;
    for (std::size_t c = 0; c < kCols; ++c) names.push_back("Колонка " + std::to_string(c));
    std::vector<std::vector<Cell>> rows;
    for (std::size_t r = 0; r < kRows; ++r) {
        std::vector<Cell> row;
        for (std::size_t c = 0; c < kCols; ++c) {
            if ((r + c) % 7 == 0) row.emplace_back("Нет статуса");
            else if ((r * 31 + c) % (kRows / 2) == 0) row.emplace_back(std::string(10 + 2 * c, 'x') + "ёжик");
            else row.emplace_back("Ученик " + std::to_string((r * 13 + c) % 97));
        }
        rows.push_back(std::move(row));
    }
    auto shared = std::make_shared<const Table>(make_table(names, std::move(rows)));
    std::vector<std::size_t> some;
    for (std::size_t r = 0; r < kRows; r += 3) some.push_back(r);
    TableView blanked(shared, some);
    blanked.blank_text("Нет статуса");
    ViewMap views{{"Все", TableView(shared)}, {"Часть", blanked}};

    const auto alone = write_df_to_excel(views);
    SharedTextLengths scope;
    const auto counted = write_df_to_excel(views);
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(counted.sheet_at(s).column_widths(), alone.sheet_at(s).column_widths());
        for (std::size_t r = 1; r < 50; ++r)
            for (std::size_t c = 0; c < kCols; ++c)
                ASSERT_EQ(text_at(counted.sheet_at(s), r, c), text_at(alone.sheet_at(s), r, c)) << r << ":" << c;
    }
    EXPECT_EQ(text_at(counted.sheet_at(1), 1, 0), "");  // row 0 of the table holds the marker in column A
}

// The contingent writer: the common look, column A 30 wide, every data row's
// cell in column A left-aligned and wrapped, the header row untouched.
TEST(WriteDfKontingent, ColumnAWideLeftAndWrapped) {
    Table t = make_table({"Наименование показателя", "стр"},
                         {{Cell(1), Cell(2)}, {Cell("Численность детей из неполных семей"), Cell("стр. 1")}});
    auto wb = write_df_kontingent_to_excel({{"Справка 2", t}});
    const auto& s = wb.sheet_at(0);
    EXPECT_EQ(s.name(), "Справка_2");
    EXPECT_EQ(s.column_width(0), 30.0);
    EXPECT_EQ(s.column_width(1), 8.0);
    EXPECT_LT(s.style_at(0, 0), 0);
    for (std::size_t r : {1u, 2u}) {
        ASSERT_GE(s.style_at(r, 0), 0) << r;
        EXPECT_EQ(wb.style(s.style_at(r, 0)).halign, xlsx::HAlign::Left) << r;
        EXPECT_TRUE(wb.style(s.style_at(r, 0)).wrap) << r;
        EXPECT_LT(s.style_at(r, 1), 0) << r;
    }
}
