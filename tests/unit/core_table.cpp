/*
 * Checks the values a table holds and then the table itself: cells turned into text, dates
 * converted to and from Excel serial numbers, and columns and rows added, merged, filtered and
 * moved. The table test is one running sequence on the same table, so each step depends on the
 * column order and rows left by those before it.
 */
#include <gtest/gtest.h>

#include "core/cell.h"
#include "core/table.h"

using namespace veltara;

TEST(CellText, FormsOfASheetReadAsText) {
    struct Case { Cell cell; std::string text; };
    const Case cases[] = {
        {Cell("abc"), "abc"},
        {Cell(5.0), "5"},
        {Cell(-3.0), "-3"},
        {Cell(5.5), "5.5"},
        {Cell(0.1), "0.1"},
        {Cell(1e16), "10000000000000000"},
        {Cell(DateTime{2024, 1, 15}), "2024-01-15 00:00:00"},
        {Cell::boolean(true), "True"},
        {Cell::boolean(false), "False"},
        {Cell(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cell.to_text(), c.text);
    // An empty cell prints as "" but stays missing when converted, so the two states remain
    // distinct.
    EXPECT_TRUE(Cell().as_text_cell().missing());
}

TEST(DateTimeTest, ExcelSerialsRoundTrip) {
    EXPECT_EQ(DateTime::from_excel_serial(45306)->iso(), "2024-01-15 00:00:00");
    EXPECT_EQ(DateTime::from_excel_serial(1)->iso(), "1900-01-01 00:00:00");
    // Serials 1 and 61 are 60 apart, yet 1 January to 1 March 1900 is 59 days: Excel counts a 29
    // February 1900 that never existed.
    EXPECT_EQ(DateTime::from_excel_serial(61)->iso(), "1900-03-01 00:00:00");
    EXPECT_EQ(DateTime::from_excel_serial(45306.5)->iso(), "2024-01-15 12:00:00");
    EXPECT_DOUBLE_EQ((DateTime{2024, 1, 15}).to_excel_serial(), 45306);
    EXPECT_FALSE(DateTime::from_excel_serial(-1).has_value());
    EXPECT_FALSE(DateTime::is_valid_date(2023, 2, 29));
    EXPECT_TRUE(DateTime::is_valid_date(2024, 2, 29));
    EXPECT_EQ(DateTime::from_days((DateTime{2000, 3, 1}).days() - 1).ddmmyyyy(), "29.02.2000");
}

TEST(TableTest, ColumnsRowsAndAppend) {
    Table t({"a", "b"});
    t.add_row({Cell("1"), Cell("x")});
    t.add_row({Cell("2"), Cell()});
    EXPECT_EQ(t.rows(), 2u);
    t.set_column("b", {Cell("y"), Cell("z")});  // overwritten in place
    EXPECT_EQ(t.cols(), 2u);
    EXPECT_EQ(t.at(1, 1).text(), "z");
    t.insert_column(0, "c", {Cell("c1"), Cell("c2")});
    EXPECT_EQ(t.names(), (std::vector<std::string>{"c", "a", "b"}));

    Table u({"a", "d"});
    u.add_row({Cell("3"), Cell("d")});
    // Columns match by name, not position: "3" lands under "a" at index 1, "d" is added at the
    // end, and cells without a source are missing.
    t.append(u);
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_TRUE(t.at(2, 0).missing());
    EXPECT_EQ(t.at(2, 1).text(), "3");
    EXPECT_TRUE(t.at(0, 3).missing());

    // Taken instead of copied: the same rows, names matched the same way.
    Table moved = t, copied = t;
    Table w({"d", "a"});
    w.add_row({Cell("long text beyond the small-string size"), Cell("4")});
    // The copy is taken before the move, since w is not to be read afterwards.
    Table w2 = w;
    moved.append(std::move(w));
    copied.append(w2);
    ASSERT_EQ(moved.rows(), 4u);
    for (std::size_t c = 0; c < moved.cols(); ++c) EXPECT_EQ(moved.col(c), copied.col(c)) << moved.name(c);

    // The predicate gets a row index of t; rows 0 and 2 stay, so "3" becomes row 1 of the result.
    auto f = t.filter_rows([&](std::size_t r) { return t.at(r, 1).text() != "2"; });
    EXPECT_EQ(f.rows(), 2u);
    EXPECT_EQ(f.col("a")[1].text(), "3");
    t.move_column(3, 0);
    EXPECT_EQ(t.name(0), "d");
    EXPECT_THROW(t.add_row({Cell()}), std::invalid_argument);
}
