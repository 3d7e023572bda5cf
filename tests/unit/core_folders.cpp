/*
 * Checks folder listing, temporary folders and the test for reserved device names. The walk and
 * list cases build a small tree on disk and compare paths made relative to its root, so the
 * temporary location does not matter. The other cases rely on scope exit for removal and on plain
 * name lists.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/folders.h"
#include "support/test_support.h"

using namespace veltara;

namespace {
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(path_text(fs::relative(p, root)));
    return out;
}
}  // namespace

TEST(WalkFolder, OwnFilesFirstThenEachSubFolderWholeNoLocksNoLinkedLoops) {
    test::TempDir dir;
    fs::create_directories(dir / "b" / "c");
    fs::create_directories(dir / "d");
    for (const char* f : {"a.xlsx", "~$a.xlsx", "b/b1.xlsx", "b/c/c1.xlsx", "d/d1.xlsx"})
        test::write_bytes(dir / f, "x");
    // The link points back to the root, so a walk that followed it would meet the same files again
    // and break the count of four below.
    fs::create_directory_symlink(dir.path(), dir / "b" / "loop");

    auto files = relative(walk_folder(dir.path()), dir.path());
    // Sub-folders come in the order the system lists them; each one whole.
    auto b = std::find(files.begin(), files.end(), "b/b1.xlsx");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], "a.xlsx");
    ASSERT_NE(b, files.end());
    EXPECT_EQ(*(b + 1), "b/c/c1.xlsx");
    EXPECT_NE(std::find(files.begin(), files.end(), "d/d1.xlsx"), files.end());

    auto top = relative(list_folder(dir.path()), dir.path());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"a.xlsx", "b", "d"}));
    EXPECT_THROW(list_folder(dir / "missing"), fs::filesystem_error);
}

TEST(Folders, TemporaryFoldersGoWithTheirContents) {
    fs::path kept;
    {
        // Both objects are alive under one prefix, so the prefix alone cannot decide the path.
        TempFolder a("veltara-test-temp"), b("veltara-test-temp");
        EXPECT_NE(a.path(), b.path());
        fs::create_directories(a.path() / "sub");
        test::write_bytes(a.path() / "sub" / "f.docx", "x");
        kept = a.path();
        EXPECT_TRUE(fs::is_directory(kept));
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(Folders, ReservedDeviceNames) {
    for (const char* n : {"CON", "con.docx", "Nul", "COM1", "lpt9.txt", "CONIN$"}) EXPECT_TRUE(is_reserved_device_name(n)) << n;
    // The part before the first dot decides: "con.docx" is reserved, "x.CON" is not. COM takes a
    // single digit, so "COM10" passes.
    for (const char* n : {"CONSOLE", "COM10", "COM", "x.CON", "", " CON"}) EXPECT_FALSE(is_reserved_device_name(n)) << n;
}
