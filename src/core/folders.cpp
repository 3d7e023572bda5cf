/*
 * Turns file system paths into UTF-8 text and back, lists input folders, and looks after temporary
 * files and folders. Names made by temp_name_in() begin with the same "~$" that is_lock_file()
 * tests, which is what keeps half-written files out of list_folder() and walk_folder(). Files
 * being written are registered in one mutex-guarded list: PendingFile adds and removes its path
 * there, and remove_pending_files() deletes whatever is still listed.
 */
#include "core/folders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>

#include "core/text.h"

namespace veltara {

namespace {

// Windows-1251 bytes 0x80..0xFF as Unicode code points; 0x98 names no character.
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F,
};

// The bytes of one name as UTF-8 text (see path_text), appended to out.
void append_name_text(std::string_view bytes, std::string& out) {
    // The UTF-8 test comes first because the table gives some reading to every byte, so trying
    // Windows-1251 first would garble good names.
    if (text::is_valid_utf8(bytes)) {
        out += bytes;
        return;
    }
    // The unsigned type keeps b - 0x80 within 0..127 for the table.
    for (unsigned char b : bytes) {
        char32_t cp = b < 0x80 ? b : kCp1251[b - 0x80];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Two bytes: 0xCF becomes U+041F, written as D0 9F.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Three bytes: 0x88 becomes U+20AC, written as E2 82 AC. The table holds 16-bit
            // values, so a four-byte form is not needed.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

// A path's bytes as UTF-8 text, each name of it read on its own: a folder
// named in UTF-8 keeps its name beside a file named in Windows-1251.
std::string path_bytes_text(std::string_view bytes) {
    if (text::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = bytes.find('/', start);
        // For the last name slash is npos; the count is then larger than what is left and substr
        // cuts it to the end.
        append_name_text(bytes.substr(start, slash - start), out);
        if (slash == std::string_view::npos) return out;
        out.push_back('/');
        start = slash + 1;
    }
}

}  // namespace

fs::path u8path(std::string_view utf8) {
    // The char8_t type tells fs::path that the bytes are UTF-8; plain char would be read in the
    // system's code page on Windows.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_text(const fs::path& p) {
#ifdef _WIN32
    auto u = p.u8string();
    return text::replace_invalid_utf8(std::string_view(reinterpret_cast<const char*>(u.data()), u.size()));
#else
    return path_bytes_text(p.native());
#endif
}

std::string system_path_text(const fs::path& p) {
#ifdef _WIN32
    auto u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
#else
    return p.native();
#endif
}

std::string file_name_text(const fs::path& p) { return path_text(p.filename()); }

// A name shorter than two characters gives a shorter substr and compares unequal, without
// throwing.
bool is_lock_file(std::string_view name) { return name.substr(0, 2) == "~$"; }

fs::path temp_name_in(const fs::path& folder) {
    // Tells apart names asked for within one clock tick; atomic because several threads may ask at
    // once.
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Kept short: a long target name plus a suffix could pass the system's
    // limit for one name.
    std::string name = "~$veltara-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++) + ".tmp";
    // Only a name is made here; nothing is created on disk.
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
    // The error_code form is used because an exception leaving a destructor ends the program; a
    // folder that cannot be removed stays behind silently.
    fs::remove_all(path_, ec);
}

bool is_reserved_device_name(std::string_view name) {
    std::string upper;
    // Letters are raised by hand, ASCII only, so the locale has no say. Without a point find()
    // gives npos and the whole name is taken.
    for (char c : name.substr(0, name.find('.'))) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : kNames)
        if (upper == n) return true;
    // "lpt1.txt" arrives as "LPT1" and leaves "1", which is reserved; "COM10" leaves "10" and is
    // an ordinary name.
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

// Keeps the folders still to visit in a queue that is refilled at its front. With sub-folders A
// and B, and C inside A, the queue goes A B, then C B, then B, so the visits are folder, A, C, B.
std::vector<fs::path> walk_folder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::deque<fs::path> pending{folder};
    while (!pending.empty()) {
        fs::path dir = std::move(pending.front());
        pending.pop_front();
        std::vector<fs::path> subdirs;
        std::error_code ec;
        // After a failed open or increment the iterator equals end and ec is set; entries found
        // before the failure stay in the result.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const auto& p = it->path();
            // Kept apart from ec, which steers the loop: one entry whose type cannot be read must
            // not end the listing.
            std::error_code tec;
            // A linked folder is not entered: a link back up the tree would
            // make the walk endless.
            if (it->is_directory(tec) && !it->is_symlink(tec)) {
                subdirs.push_back(p);
            } else if (it->is_directory(tec)) {
                // is_directory() follows links, so a directory that reaches this branch is a
                // linked one.
                continue;
            } else if (!is_lock_file(file_name_text(p))) {
                out.push_back(p);
            }
        }
        // Only the starting folder is worth an exception; a sub-folder that fails is skipped and
        // the walk goes on.
        if (ec && dir == folder) throw fs::filesystem_error("cannot read folder", folder, ec);
        // Depth-first, top-down: sub-folders in listing order, each fully before the next.
        pending.insert(pending.begin(), subdirs.begin(), subdirs.end());
    }
    return out;
}

namespace {

// Guards the list in pending_files(); take it before calling that function and hold it while using
// the reference.
std::mutex g_pending_mutex;

std::vector<fs::path>& pending_files() {
    static std::vector<fs::path> files;
    return files;
}

}  // namespace

// The list gets its own copy of the path, and temp_ is kept to find that entry again on
// destruction.
PendingFile::PendingFile(fs::path temp) : temp_(std::move(temp)) {
    std::lock_guard lock(g_pending_mutex);
    pending_files().push_back(temp_);
}

PendingFile::~PendingFile() {
    std::lock_guard lock(g_pending_mutex);
    auto& files = pending_files();
    // Takes one matching entry off the list and leaves the file itself alone. After
    // remove_pending_files() there is nothing to find, which is fine.
    if (auto it = std::find(files.begin(), files.end(), temp_); it != files.end()) files.erase(it);
}

void remove_pending_files() {
    std::lock_guard lock(g_pending_mutex);
    for (const auto& f : pending_files()) {
        // A fresh error code for each file: one that is already gone or cannot be removed does not
        // keep the rest from being tried.
        std::error_code ec;
        fs::remove(f, ec);
    }
    pending_files().clear();
}

}  // namespace veltara
