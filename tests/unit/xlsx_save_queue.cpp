/*
 * Checks that save_or_queue leaves a failure for wait() to throw while a SaveScope is open on a
 * queue, and that without a scope the file exists, or SaveError is thrown, by the time the call
 * ends.
 */
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "support/test_support.h"

using namespace veltara;

namespace {
xlsx::Workbook small_workbook(const std::string& value) {
    xlsx::Workbook wb;
    wb.add_sheet("Лист").set(0, 0, Cell(value));
    return wb;
}
}  // namespace

TEST(SaveQueue, SavesEveryWorkbookAndReportsTheFirstFailure) {
    test::TempDir dir;
    xlsx::SaveQueue queue(2, 2);
    {
        xlsx::SaveScope scope(queue);
        for (int i = 0; i < 6; ++i)
            xlsx::save_or_queue(small_workbook("v" + std::to_string(i)), dir / ("f" + std::to_string(i) + ".xlsx"));
        // The folder is never created, so this save must fail, yet an exception escaping here
        // would fail the test.
        xlsx::save_or_queue(small_workbook("x"), dir / "no such folder" / "f.xlsx");
    }
    EXPECT_THROW(queue.wait(), xlsx::SaveError);
    // Six good saves survive the seventh's failure: their files must be readable once wait() has
    // thrown.
    for (int i = 0; i < 6; ++i) {
        xlsx::Reader r(dir / ("f" + std::to_string(i) + ".xlsx"));
        EXPECT_EQ(r.read_header("Лист"), (std::vector<std::string>{"v" + std::to_string(i)}));
    }
    queue.wait();  // the failure was collected once
}

TEST(SaveQueue, WithoutAScopeSavesAtOnce) {
    test::TempDir dir;
    xlsx::save_or_queue(small_workbook("a"), dir / "a.xlsx");
    EXPECT_TRUE(fs::exists(dir / "a.xlsx"));
    EXPECT_THROW(xlsx::save_or_queue(small_workbook("a"), dir / "missing" / "a.xlsx"), xlsx::SaveError);
}
