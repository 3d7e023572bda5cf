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
// A path as text to show and to write into files: always valid UTF-8. This is
// where names from the file system enter the program. Windows gives names as
// UTF-16; elsewhere a name is bytes, read as UTF-8, else (names copied from
// old Windows archives and USB sticks) as Windows-1251, any byte that names
// no character there becoming U+FFFD. Such a name opens no file: use the
// path itself (or system_path_text) for that.
std::string path_text(const fs::path& p);
std::string file_name_text(const fs::path& p);
// A path as the C libraries of this system take it to open a file: the
// name's own bytes, on Windows UTF-8.
std::string system_path_text(const fs::path& p);

// A lock file of an open workbook: its name begins with "~$".
bool is_lock_file(std::string_view name);

// Entries (files and folders) directly in `folder`, in the order the system
// lists them; lock files are left out. Throws fs::filesystem_error when the
// folder cannot be read.
std::vector<fs::path> list_folder(const fs::path& folder);

// Every file below `folder`, top-down: a folder's own files before those of
// its sub-folders; lock files are left out, linked folders are not entered,
// unreadable sub-folders are passed over.
std::vector<fs::path> walk_folder(const fs::path& folder);

}  // namespace veltara
