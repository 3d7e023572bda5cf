#include "core/folders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

fs::path temp_name_in(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Kept short: a long target name plus a suffix could pass the system's
    // limit for one name.
    std::string name = "~$veltara-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++) + ".tmp";
    return folder / u8path(name);
}

TempFolder::TempFolder(std::string_view prefix) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / u8path(std::string(prefix) + "-" + std::to_string(stamp % 1000000007) + "-" +
                                               std::to_string(counter++));
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool is_reserved_device_name(std::string_view name) {
    std::string upper;
    for (char c : name.substr(0, name.find('.'))) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : kNames)
        if (upper == n) return true;
    if (upper.size() >= 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
        std::string rest = upper.substr(3);
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
        // COM¹, COM², COM³ and the same for LPT.
        if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
    }
    return false;
}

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
