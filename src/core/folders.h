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

// A name in `folder` that every folder walk of ours skips ("~$" like a lock
// file), unique within this process: where a file is written before it is
// renamed to its final name, so that no half-written file is ever left.
fs::path temp_name_in(const fs::path& folder);

// A fresh folder under the system's temporary folder, named after `prefix`,
// removed with everything in it when the object goes (also when a run fails
// or is cancelled). Throws fs::filesystem_error when it cannot be made.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A device name that Windows gives no file of its own, whatever the
// extension: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also
// with the superscript digits 1-3), in any letter case, compared up to the
// name's first point ("con.xlsx" and "Con.2024.xlsx" are both refused).
bool is_reserved_device_name(std::string_view name);

// Entries (files and folders) directly in `folder`, in the order the system
// lists them; lock files are left out. Throws fs::filesystem_error when the
// folder cannot be read.
std::vector<fs::path> list_folder(const fs::path& folder);

// Every file below `folder`, top-down: a folder's own files before those of
// its sub-folders; lock files are left out, linked folders are not entered,
// unreadable sub-folders are passed over.
std::vector<fs::path> walk_folder(const fs::path& folder);

// A file being written under a temporary name: known from construction until
// destruction (when it has been renamed into place or removed), so that a
// process that must end at once, without unwinding (a command-line run stopped
// while a save cannot be interrupted), can remove what is half-written.
class PendingFile {
public:
    explicit PendingFile(fs::path temp);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

private:
    fs::path temp_;
};

// Removes every file still pending; the process ends right after.
void remove_pending_files();

}  // namespace veltara
