// Paths as UTF-8 text and the walking of input folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltara {

namespace fs = std::filesystem;

// UTF-8 text <-> path, the same on every system.
fs::path u8path(std::string_view utf8);
std::string path_text(const fs::path& p);
std::string file_name_text(const fs::path& p);

// A lock file of an open workbook: its name begins with "~$".
bool is_lock_file(std::string_view name);

// A device name that Windows gives no file of its own, whatever the
// extension: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also
// with the superscript digits 1-3), in any letter case; `stem` is the file
// name up to its first point.
bool is_reserved_device_name(std::string_view stem);

// Entries (files and folders) directly in `folder`, in the order the system
// lists them; lock files are left out. Throws fs::filesystem_error when the
// folder cannot be read.
std::vector<fs::path> list_folder(const fs::path& folder);

// Every file below `folder`, top-down: a folder's own files before those of
// its sub-folders; lock files are left out, linked folders are not entered,
// unreadable sub-folders are passed over.
std::vector<fs::path> walk_folder(const fs::path& folder);

}  // namespace veltara
