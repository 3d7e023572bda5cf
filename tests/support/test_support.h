// Helpers shared by the tests: temporary folders and small workbook fixtures.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/messages.h"

namespace veltara::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const;

private:
    fs::path path_;
};

// While one lives, the workbook writer mends text that is no UTF-8 (as it
// does outside the tests) instead of refusing it.
class DamagedTextMended {
public:
    DamagedTextMended();
    ~DamagedTextMended();
    DamagedTextMended(const DamagedTextMended&) = delete;
    DamagedTextMended& operator=(const DamagedTextMended&) = delete;
};

// The folders of a tool's run: a fresh root holding the input folder "data"
// and the result folder "out", both created; inputs of other kinds go
// beside them in the root.
struct RunFolders {
    TempDir root;
    fs::path data = root / "data";
    fs::path out = root / "out";
    RunFolders();
    // Empties the result folder for a further run.
    void clear_out() const;
    // Every file of the root but those in the result folder, with its bytes:
    // equal before and after a run when the run changed no input and wrote
    // nothing outside its result folder.
    std::map<std::string, std::string> inputs() const;
};

// A sheet given as rows of cells (row 0 is sheet row 1).
struct SheetContent {
    std::string name;
    std::vector<std::vector<Cell>> rows;
};

// Writes a plain workbook with these sheets through our own writer.
void write_workbook(const fs::path& file, const std::vector<SheetContent>& sheets);

// Records like RecordingSink and asks the run to stop when it reports its
// `at`-th progress line (counted from 1).
class CancellingSink : public RecordingSink {
public:
    explicit CancellingSink(std::size_t at) : at_(at) {}
    void progress(const std::string& line) override {
        RecordingSink::progress(line);
        if (progress_lines.size() == at_) request_cancel();
    }

private:
    std::size_t at_;
};
// The files below a folder, as paths relative to it ("a/b.docx"), sorted.
std::vector<std::string> files_in(const fs::path& folder);
// A sheet as our reader sees it when every cell is text: rows from row 1 (the
// header) on, each cell's text ("" for an empty cell), trailing empty cells
// and rows left out.
std::vector<std::vector<std::string>> sheet_text(const fs::path& file, const std::string& sheet);

// Writes bytes to a file (for damaged-file fixtures).
void write_bytes(const fs::path& file, const std::string& bytes);
std::string read_bytes(const fs::path& file);

// Every file below a folder, by its path relative to it, with its bytes:
// compared before and after a run to see that inputs stayed as they were and
// nothing was written beside them.
std::map<std::string, std::string> folder_snapshot(const fs::path& folder);

// The files directly in a folder by their names without the time of the run
// ("Итог подсчета 14_05_31.xlsx" -> "Итог подсчета"; names without a time
// stay whole).
std::map<std::string, fs::path> files_by_name_without_time(const fs::path& folder);

// The rows of a sheet as read in the reader's Typed mode: row i is sheet row
// i + 1, trailing missing cells left out, rows without values empty.
std::vector<std::vector<Cell>> sheet_rows(const fs::path& file, const std::string& sheet);

// The cells of a column as text (Cell::to_text).
std::vector<std::string> texts(const std::vector<Cell>& col);
// Names of the entries of a folder, sorted; none when it does not exist.
std::vector<std::string> file_names(const fs::path& dir);
// The first entry name of a folder that starts with `prefix` ("" when none).
std::string file_with_prefix(const fs::path& dir, const std::string& prefix);

// soffice on PATH (LibreOffice checks are skipped without it).
bool have_soffice();
// Converts a file with LibreOffice into `to` ("csv" gives UTF-8 CSV of the first
// sheet, "xlsx", "pdf", "txt:Text (encoded):UTF8", ...) inside outdir (made
// when missing); returns the result's bytes, "" on failure.
std::string soffice_convert(const fs::path& file, const std::string& to, const fs::path& outdir);

}  // namespace veltara::test
