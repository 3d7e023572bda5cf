/*
 * Gives the tests temporary folders, workbooks written and read through the program's own xlsx
 * code, file listings and snapshots to compare, and conversion by LibreOffice. RunFolders builds
 * on TempDir, and its inputs() on folder_snapshot, which reads each file with read_bytes. Linking
 * this code also has an effect of its own: a static initialiser makes the workbook writer refuse
 * invalid UTF-8, and DamagedTextMended lifts that for its lifetime.
 */
#include "support/test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::test {

namespace {

// In the tests, text that is no UTF-8 reaching the workbook writer is the
// programming error it is: the writer refuses it instead of mending it.
const bool kInvalidTextRefused = [] {
    // The constant exists for this call, which runs during static initialisation, so no test has
    // to switch the refusal on.
    xlsx::refuse_invalid_utf8(true);
    return true;
}();

}  // namespace

DamagedTextMended::DamagedTextMended() { xlsx::refuse_invalid_utf8(false); }
// Turns refusal on instead of restoring an earlier state, so two of these must not overlap: the
// first to go would end the mending for both.
DamagedTextMended::~DamagedTextMended() { xlsx::refuse_invalid_utf8(true); }

std::vector<std::string> texts(const std::vector<Cell>& col) {
    std::vector<std::string> out;
    for (const auto& c : col) out.push_back(c.to_text());
    return out;
}

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    // Directory iteration has no fixed order, hence the sort. Subfolders are listed too.
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(path_text(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

std::string file_with_prefix(const fs::path& dir, const std::string& prefix) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. The names
    // are sorted, so the first match does not depend on the file system.
    for (const auto& name : file_names(dir))
        if (name.rfind(prefix, 0) == 0) return name;
    return {};
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    auto base = fs::temp_directory_path();
    for (;;) {
        auto p = base / ("veltara-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory returns false when the folder already exists, and the loop then tries
        // another name, so two objects never share a folder. The counter separates objects of one
        // process, the random number those of different processes.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

fs::path TempDir::operator/(const std::string& name) const { return path_ / u8path(name); }

// `data` and `out` are initialised from `root`, which works because `root` is declared before
// them.
RunFolders::RunFolders() {
    fs::create_directories(data);
    fs::create_directories(out);
}

std::map<std::string, std::string> RunFolders::inputs() const {
    auto all = folder_snapshot(root.path());
    // The slash matters: "out/a.xlsx" is left out, while a file "out.xlsx" in the root still
    // counts as an input.
    std::erase_if(all, [](const auto& f) { return f.first.rfind("out/", 0) == 0; });
    return all;
}

void RunFolders::clear_out() const {
    fs::remove_all(out);
    fs::create_directories(out);
}

// Row and column indexes count from 0 here. Missing cells are not set at all, so they leave no
// empty cell in the file.
void write_workbook(const fs::path& file, const std::vector<SheetContent>& sheets) {
    xlsx::Workbook wb;
    for (const auto& s : sheets) {
        auto& sh = wb.add_sheet(s.name);
        for (std::size_t r = 0; r < s.rows.size(); ++r)
            for (std::size_t c = 0; c < s.rows[r].size(); ++c)
                if (!s.rows[r][c].missing()) sh.set(r, c, s.rows[r][c]);
    }
    wb.save(file);
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(path_text(e.path().lexically_relative(folder)));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::vector<std::string>> sheet_text(const fs::path& file, const std::string& sheet) {
    xlsx::Reader reader(file);
    std::vector<std::vector<std::string>> rows;
    reader.for_each_row(sheet, xlsx::CellMode::Text, [&](xlsx::RowView v) {
        // Rows are placed by their sheet number, which counts from 1: if only rows 1 and 3 arrive,
        // rows[1] stays empty and the third lands in rows[2].
        if (rows.size() < v.number) rows.resize(v.number);
        for (const Cell& c : v.cells) rows[v.number - 1].push_back(c.to_text());
        return true;
    });
    return rows;
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> folder_snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[path_text(fs::relative(e.path(), folder))] = read_bytes(e.path());
    return out;
}

std::map<std::string, fs::path> files_by_name_without_time(const fs::path& folder) {
    std::map<std::string, fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = file_name_text(e.path());
        // The 14 characters are the space, eight for "14_05_31" and five for ".xlsx"; the
        // underscores are 3 and 6 past the space. Files that differ only in their time share one
        // key, and just one of them stays in the map.
        const auto sp = name.rfind(' ');
        // "... 14_05_31.xlsx": the last word is the time.
        const bool timed = sp != std::string::npos && name.size() - sp == 14 && name[sp + 3] == '_' && name[sp + 6] == '_';
        out[timed ? name.substr(0, sp) : name] = e.path();
    }
    return out;
}

std::vector<std::vector<Cell>> sheet_rows(const fs::path& file, const std::string& sheet) {
    std::vector<std::vector<Cell>> rows;
    xlsx::Reader(file).for_each_row(sheet, xlsx::CellMode::Typed, [&](xlsx::RowView r) {
        // Growing to the row's number leaves empty rows for gaps and makes back() the current row.
        // This relies on rows arriving in ascending order.
        rows.resize(r.number);
        rows.back() = std::move(r.cells);
        return true;
    });
    return rows;
}

bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// HOME points into outdir, so LibreOffice keeps its profile there and not in the user's own. After
// 120 seconds `timeout` ends a hanging conversion, which then counts as a failure.
std::string soffice_convert(const fs::path& file, const std::string& to, const fs::path& outdir) {
    // CSV is asked for in UTF-8 so that Cyrillic text survives.
    const std::string filter = to == "csv" ? "csv:Text - txt - csv (StarCalc):44,34,76" : to;
    std::error_code ec;
    fs::create_directories(outdir, ec);
    std::string cmd = "cd '" + outdir.string() + "' && HOME='" + outdir.string() +
                      "' timeout 120 soffice --headless --norestore --convert-to '" + filter + "' --outdir '" +
                      outdir.string() + "' '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    // "txt:Text (encoded):UTF8" writes a .txt.
    auto out = outdir / file.filename().replace_extension(to.substr(0, to.find(':')));
    // LibreOffice can exit with 0 without having written a result, so the file itself is checked
    // as well.
    if (!fs::exists(out)) return {};
    return read_bytes(out);
}

}  // namespace veltara::test
