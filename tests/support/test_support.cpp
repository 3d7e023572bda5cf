#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/folders.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::test {

namespace {

// In the tests, text that is no UTF-8 reaching the workbook writer is the
// programming error it is: the writer refuses it instead of mending it.
const bool kInvalidTextRefused = [] {
    xlsx::refuse_invalid_utf8(true);
    return true;
}();

}  // namespace


TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    auto base = fs::temp_directory_path();
    for (;;) {
        auto p = base / ("veltara-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempDir::operator/(const std::string& name) const { return path_ / u8path(name); }

void write_workbook(const fs::path& file, const std::vector<SheetSpec>& sheets) {
    xlsx::Workbook wb;
    for (const auto& s : sheets) {
        auto& sh = wb.add_sheet(s.name);
        for (std::size_t r = 0; r < s.rows.size(); ++r)
            for (std::size_t c = 0; c < s.rows[r].size(); ++c)
                if (!s.rows[r][c].missing()) sh.set(r, c, s.rows[r][c]);
    }
    wb.save(file);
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

bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

std::string soffice_convert(const fs::path& file, const std::string& to, const fs::path& outdir) {
    // CSV is asked for in UTF-8 so that Cyrillic text survives.
    const std::string filter = to == "csv" ? "csv:Text - txt - csv (StarCalc):44,34,76" : to;
    std::string cmd = "cd '" + outdir.string() + "' && HOME='" + outdir.string() +
                      "' timeout 120 soffice --headless --norestore --convert-to '" + filter + "' --outdir '" +
                      outdir.string() + "' '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    auto out = outdir / file.filename().replace_extension(to);
    if (!fs::exists(out)) return {};
    return read_bytes(out);
}

}  // namespace veltara::test
