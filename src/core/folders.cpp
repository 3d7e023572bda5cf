#include "core/folders.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <system_error>

namespace veltara {

fs::path u8path(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_text(const fs::path& p) {
    auto u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

std::string file_name_text(const fs::path& p) { return path_text(p.filename()); }

bool is_lock_file(std::string_view name) { return name.substr(0, 2) == "~$"; }

std::vector<fs::path> list_folder(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (is_lock_file(file_name_text(e.path()))) continue;
        out.push_back(e.path());
    }
    return out;
}

std::vector<fs::path> walk_folder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::deque<fs::path> pending{folder};
    while (!pending.empty()) {
        fs::path dir = std::move(pending.front());
        pending.pop_front();
        std::vector<fs::path> subdirs;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const auto& p = it->path();
            std::error_code tec;
            // A linked folder is not entered: a link back up the tree would
            // make the walk endless.
            if (it->is_directory(tec) && !it->is_symlink(tec)) {
                subdirs.push_back(p);
            } else if (it->is_directory(tec)) {
                continue;
            } else if (!is_lock_file(file_name_text(p))) {
                out.push_back(p);
            }
        }
        if (ec && dir == folder) throw fs::filesystem_error("cannot read folder", folder, ec);
        // Depth-first, top-down: sub-folders in listing order, each fully before the next.
        pending.insert(pending.begin(), subdirs.begin(), subdirs.end());
    }
    return out;
}

namespace {

std::mutex g_pending_mutex;

std::vector<fs::path>& pending_files() {
    static std::vector<fs::path> files;
    return files;
}

}  // namespace

PendingFile::PendingFile(fs::path temp) : temp_(std::move(temp)) {
    std::lock_guard lock(g_pending_mutex);
    pending_files().push_back(temp_);
}

PendingFile::~PendingFile() {
    std::lock_guard lock(g_pending_mutex);
    auto& files = pending_files();
    if (auto it = std::find(files.begin(), files.end(), temp_); it != files.end()) files.erase(it);
}

void remove_pending_files() {
    std::lock_guard lock(g_pending_mutex);
    for (const auto& f : pending_files()) {
        std::error_code ec;
        fs::remove(f, ec);
    }
    pending_files().clear();
}

}  // namespace veltara
