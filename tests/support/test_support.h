// Helpers shared by the tests: temporary folders and small workbook fixtures.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/cell.h"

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

// A sheet given as rows of cells (row 0 is sheet row 1).
struct SheetSpec {
    std::string name;
    std::vector<std::vector<Cell>> rows;
};

// Writes a plain workbook with these sheets through our own writer.
void write_workbook(const fs::path& file, const std::vector<SheetSpec>& sheets);

// Writes bytes to a file (for damaged-file fixtures).
void write_bytes(const fs::path& file, const std::string& bytes);
std::string read_bytes(const fs::path& file);

// The cells of a column as text (Cell::to_text).
std::vector<std::string> texts(const std::vector<Cell>& col);
// Names of the entries of a folder, sorted; none when it does not exist.
std::vector<std::string> file_names(const fs::path& dir);
// The first entry name of a folder that starts with `prefix` ("" when none).
std::string file_with_prefix(const fs::path& dir, const std::string& prefix);

// soffice on PATH (LibreOffice checks are skipped without it).
bool have_soffice();
// Converts a file with LibreOffice into `to` ("csv" gives UTF-8 CSV of the first
// sheet, "xlsx", "pdf", ...) inside outdir; returns the result's bytes, "" on failure.
std::string soffice_convert(const fs::path& file, const std::string& to, const fs::path& outdir);

}  // namespace veltara::test
