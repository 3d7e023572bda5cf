#include "core/folders.h"

#include <deque>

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

bool is_reserved_device_name(std::string_view stem) {
    std::string_view base = stem.substr(0, stem.find('.'));
    std::string upper;
    for (char c : base) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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

}  // namespace veltara
