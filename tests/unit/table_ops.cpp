/*
 * Checks grouping, ordering, counting, cross-tabulation and summing over in-memory tables whose
 * cells may hold a number, a text or nothing. Each test builds a small column or table by hand,
 * calls the operation and compares the result with literals through helpers that turn a column
 * into plain texts or doubles. Ordering runs through most of it: a column name is turned into an
 * order, which then goes to the sort, the grouping or the table operation. Grouping in turn feeds
 * the counts and the per-group summaries, so a change in how cells become keys shows up in several
 * tests at once.
 */
#include "core/table_ops.h"
#include "support/support_functions_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace veltara;
using namespace veltara::table_ops;
using veltara::support_functions::slice_order;

namespace {

// The column names go in first because rows are added to an existing table. Both arguments are
// taken by value so that their contents can be moved on.
Table make_table(std::vector<std::string> names, std::vector<std::vector<Cell>> rows) {
    Table t(std::move(names));
    for (auto& r : rows) t.add_row(std::move(r));
    return t;
}

std::vector<std::string> texts(const Column& col) {
    std::vector<std::string> out;
    for (const auto& c : col) out.push_back(c.to_text());
    return out;
}

// A cell that is not a number becomes NAN, which is unequal even to itself. A comparison of the
// returned vector therefore fails if a text cell such as "2" stands where a number cell is
// expected.
std::vector<double> numbers(const Column& col) {
    std::vector<double> out;
    for (const auto& c : col) out.push_back(c.is_number() ? c.number() : NAN);
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(TableOps, SliceOrders) {
    struct Case {
        const char* column;
        V input;
        V expected;
    };
    // For class names the leading number is compared as a number and the letter decides ties: "2
    // А", "2 Б", "10 А", where plain text order would put "10 А" first. The 999 answer needs no
    // special case to come last here, being the largest number.
    const Case cases[] = {
        {"Класс_буква",
         {"10 А", "5 Б", "999 Я неправильно заполнил букву класса", "5 А", "1 А", "11 Б"},
         {"1 А", "5 А", "5 Б", "10 А", "11 Б", "999 Я неправильно заполнил букву класса"}},
        {"Статус_Класс_буква", {"2 Б", "10 А", "2 А"}, {"2 А", "2 Б", "10 А"}},
        {"Статус_Номер_класса", {"999", "11", "2", "10", "1"}, {"1", "2", "10", "11", "999"}},
        {"Текущий_возраст", {"Ошибочное значение!!!", "17", "7", "10"}, {"7", "10", "17", "Ошибочное значение!!!"}},
        {"Статус_Год_рождения", {"2015", "Ошибочное значение!!!", "2009"}, {"2009", "2015", "Ошибочное значение!!!"}},
        // Byte order of UTF-8 is code-point order: Latin before Cyrillic, "Ё" before "А".
        {"Статус_Пол", {"М", "Ж", "Нет статуса", "Z", "Ё"}, {"Z", "Ё", "Ж", "М", "Нет статуса"}},
        {"Статус_Формат_обучения", {"б", "а", "Б"}, {"Б", "а", "б"}},
    };
    for (const auto& c : cases) {
        V keys = c.input;
        sort_texts(keys, slice_order(c.column));
        EXPECT_EQ(keys, c.expected) << c.column;
    }
    // Text order would swap these two, so finding them unchanged shows that FirstSeen leaves the
    // incoming order alone.
    V keys = {"б", "а"};
    sort_texts(keys, Order::FirstSeen);
    EXPECT_EQ(keys, (V{"б", "а"}));
}

TEST(TableOps, GroupingUsesTextOfCells) {
    // A number cell and a text cell of the same text fall into one group; a
    // missing cell and the empty text too.
    Column col = {Cell(12), Cell("12"), Cell(), Cell(""), Cell(12.5), Cell("Ошибочное значение!!!")};
    // Rows 0 and 1 share the key "12", rows 2 and 3 the empty key, and rows 4 and 5 stand alone.
    // That gives first rows 0, 2, 4, 5 and counts 2, 2, 1, 1, with the groups in the order they
    // are first met.
    Grouping g = group_column(col);
    EXPECT_EQ(g.keys, (V{"12", "", "12.5", "Ошибочное значение!!!"}));
    EXPECT_EQ(g.first_row, (std::vector<std::size_t>{0, 2, 4, 5}));
    EXPECT_EQ(g.counts(), (std::vector<std::size_t>{2, 2, 1, 1}));
    // Text that is no number ranks with "Ошибочное значение!!!", after every number.
    EXPECT_EQ(distinct(col, Order::Numeric), (V{"12", "12.5", "", "Ошибочное значение!!!"}));
}

// The duplicate lists: ordered by text with the empty text last, equal texts
// in row order (not in the order the rows are met); a number and the same
// text are one value, as are a missing cell and the empty text.
TEST(TableOps, RepeatedRowsByTextEmptyLast) {
    const Column col{Cell("б"), Cell(), Cell("а"), Cell("б"), Cell("в"), Cell(), Cell("а"), Cell("б")};
    // "а" stands in rows 2 and 6, "б" in 0, 3 and 7, and the missing cells in 1 and 5. "в" occurs
    // once, so row 4 is left out.
    EXPECT_EQ(repeated_rows(col), (std::vector<std::size_t>{2, 6, 0, 3, 7, 1, 5}));
    EXPECT_TRUE(repeated_rows(Column{Cell("а"), Cell("б"), Cell()}).empty());
    EXPECT_TRUE(repeated_rows(Column{}).empty());
    const Column mixed{Cell(""), Cell(12), Cell("Я"), Cell("12"), Cell(), Cell("Я"), Cell("Ё")};
    EXPECT_EQ(repeated_rows(mixed), (std::vector<std::size_t>{1, 3, 2, 5, 0, 4}));
}

TEST(TableOps, GroupCountBySeveralKeysInSliceOrder) {
    Table t = make_table({"Класс_буква", "Статус_Пол", "Количество_участников"},
                         {{Cell("10 А"), Cell("М"), Cell(3)},
                          {Cell("2 А"), Cell("Ж"), Cell("2")},
                          {Cell("10 А"), Cell("М"), Cell("слово")},
                          {Cell("2 А"), Cell("М"), Cell(1)},
                          {Cell("10 А"), Cell("Ж"), Cell(4)}});
    // Orders are matched to keys by position, so both lists need the same sequence. Rows 0 and 2
    // are both "10 А" with "М", which gives the single count of 2.
    Table counted = group_count(t, {"Класс_буква", "Статус_Пол"}, {slice_order("Класс_буква"), slice_order("Статус_Пол")});
    EXPECT_EQ(counted.names(), (V{"Класс_буква", "Статус_Пол", "Количество"}));
    EXPECT_EQ(texts(counted.col(0)), (V{"2 А", "2 А", "10 А", "10 А"}));
    EXPECT_EQ(texts(counted.col(1)), (V{"Ж", "М", "Ж", "М"}));
    EXPECT_EQ(numbers(counted.col(2)), (std::vector<double>{1, 1, 1, 2}));

    // With a value column named, cells are added up instead of rows counted. "2 А" gets the text
    // "2" plus 1, which is 3, and "10 А" gets 3 + 0 + 4 = 7.
    Table summed = group_count(t, {"Класс_буква"}, {slice_order("Класс_буква")}, "Сумма", "Количество_участников");
    EXPECT_EQ(texts(summed.col(0)), (V{"2 А", "10 А"}));
    // A word counts 0.
    EXPECT_EQ(numbers(summed.col("Сумма")), (std::vector<double>{3, 7}));
}

TEST(TableOps, CrossTableCountsAndSumsWithTotals) {
    // Ages are numbers, one age could not be computed.
    Column age = {Cell(10), Cell("Ошибочное значение!!!"), Cell(9), Cell(10), Cell(9)};
    Column result = {Cell("призер"), Cell("участник"), Cell("участник"), Cell("участник"), Cell("победитель")};
    Column people = {Cell(1), Cell(25), Cell(2), Cell(1), Cell(1)};

    CrossOptions opt;
    opt.row_order = Order::Numeric;
    // The age 9 stands in rows 2 and 4, one "участник" and one "победитель", so its row total is
    // 2. The bottom row adds up each column, and its last cell, 5, is the number of input rows.
    Table counts = cross_table(age, "Текущий_возраст", result, opt);
    EXPECT_EQ(counts.names(), (V{"Текущий_возраст", "победитель", "призер", "участник", "Итого"}));
    EXPECT_EQ(texts(counts.col(0)), (V{"9", "10", "Ошибочное значение!!!", "Итого"}));
    EXPECT_TRUE(counts.at(0, 0).is_number()) << "the row values keep their cells";
    EXPECT_EQ(numbers(counts.col("победитель")), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(numbers(counts.col("участник")), (std::vector<double>{1, 1, 1, 3}));
    EXPECT_EQ(numbers(counts.col("Итого")), (std::vector<double>{2, 2, 1, 5}));

    // The options hold a pointer to the weights, so the column must outlive the call. Each row now
    // adds its weight instead of 1: age 9 gives 2 + 1 = 3, and the grand total is 1 + 25 + 2 + 1 +
    // 1 = 30.
    opt.weights = &people;
    Table sums = cross_table(age, "Текущий_возраст", result, opt);
    EXPECT_EQ(numbers(sums.col("участник")), (std::vector<double>{2, 1, 25, 28}));
    EXPECT_EQ(numbers(sums.col("Итого")), (std::vector<double>{3, 2, 25, 30}));

    opt.totals = false;
    opt.weights = nullptr;
    Table bare = cross_table(age, "Текущий_возраст", result, opt);
    EXPECT_EQ(bare.rows(), 3u);
    EXPECT_FALSE(bare.has("Итого"));
}

TEST(TableOps, SortRowsPutsTotalsLast) {
    Table t = make_table({"Статус_Номер_класса", "n"}, {{Cell("Итого"), Cell(9)},
                                                         {Cell("999"), Cell(1)},
                                                         {Cell("11"), Cell(2)},
                                                         {Cell("2"), Cell(3)}});
    // "Итого" starts in the first row and must end below 999, the largest number. The second
    // column is checked as well, to show that whole rows move together.
    Table s = sort_rows(t, "Статус_Номер_класса", slice_order("Статус_Номер_класса"));
    EXPECT_EQ(texts(s.col(0)), (V{"2", "11", "999", "Итого"}));
    EXPECT_EQ(numbers(s.col(1)), (std::vector<double>{3, 2, 1, 9}));
}

TEST(TableOps, SelectionBySubstringAndEquality) {
    Column col = {Cell("Баскетбол"), Cell("Бас"), Cell("бас"), Cell(), Cell("Футбол, Бас")};
    // The match may lie anywhere in the text, as in "Футбол, Бас", but case counts, so row 2 is
    // left out.
    EXPECT_EQ(rows_containing(col, "Бас"), (std::vector<std::size_t>{0, 1, 4}));
    EXPECT_EQ(rows_containing(col, "Баскетбол"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(rows_equal(col, "Бас"), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(rows_equal(col, "").empty()) << "a missing cell equals nothing";
}

TEST(TableOps, NumberSummaries) {
    struct Case {
        std::vector<double> values;
        NumberSummary expected;
    };
    // The inputs are unsorted, so the median cannot be read off by position: for 4, 1, 3, 2 it is
    // (2 + 3) / 2 = 2.5. The empty list must give zeros throughout, where a plain mean would
    // divide 0 by 0.
    const Case cases[] = {
        {{3, 1, 2}, {2, 6, 2, 1, 3, 3}},
        {{4, 1, 3, 2}, {2.5, 10, 2.5, 1, 4, 4}},
        {{-1.5}, {-1.5, -1.5, -1.5, -1.5, -1.5, 1}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto s = summarize(c.values);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        EXPECT_DOUBLE_EQ(s.sum, c.expected.sum);
        EXPECT_DOUBLE_EQ(s.median, c.expected.median);
        EXPECT_DOUBLE_EQ(s.min, c.expected.min);
        EXPECT_DOUBLE_EQ(s.max, c.expected.max);
        EXPECT_EQ(s.count, c.expected.count);
    }

    // Per group, cells read as numbers: "2,5" and a word count 0.
    Column keys = {Cell("А"), Cell("Б"), Cell("А"), Cell("А")};
    Column values = {Cell("2.5"), Cell(7), Cell("2,5"), Cell("слово")};
    // Group "А" takes rows 0, 2 and 3 with the values 2.5, 0 and 0, so the sum is 2.5 and the
    // median 0. Cells that read as 0 still count, hence the count of 3.
    auto per = summarize_groups(group_column(keys), values);
    ASSERT_EQ(per.size(), 2u);
    EXPECT_DOUBLE_EQ(per[0].sum, 2.5);
    EXPECT_DOUBLE_EQ(per[0].median, 0);
    EXPECT_EQ(per[0].count, 3u);
    EXPECT_DOUBLE_EQ(per[1].max, 7);
}
