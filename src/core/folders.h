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
