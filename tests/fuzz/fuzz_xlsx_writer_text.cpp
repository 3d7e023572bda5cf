// Fuzzing the writer's text path: any bytes go into a cell, a formula's
// saved text result and a sheet name, and (when the input's length is odd)
// a comment, which takes the writer out of its constant-memory mode. When
// the length is a multiple of three there is neither formula nor comment:
// the workbook goes out on the plain path, which writes its own XML. The saved workbook
// must open in our reader and give every cell back in its documented
// nearest form: the text itself, or (bytes that are no UTF-8) with each
// faulty byte as U+FFFD, cut to 32767 characters. A SaveError is the only
// refusal allowed (a sheet name Excel would not take); anything else is a
// finding. With VELTARA_FUZZ_OPENPYXL=1 in the environment each workbook is
// also opened with python3-openpyxl (slow: for replaying a corpus).
//
//   nice fuzz_xlsx_writer_text -max_total_time=300 -max_len=70000 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

// The text as the writer documents it comes back.
std::string nearest_form(const std::string& text) {
    std::string s = text::replace_invalid_utf8(text);
    return text::utf8_prefix(s, 32767);
}

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

void check_with_openpyxl(const fs::path& file) {
    static const bool on = std::getenv("VELTARA_FUZZ_OPENPYXL") != nullptr;
    if (!on) return;
    const std::string cmd = "/usr/bin/python3 -c \"import sys, openpyxl; wb = openpyxl.load_workbook(sys.argv[1]); "
                            "[list(ws.values) for ws in wb.worksheets]\" '" + path_text(file) + "'";
    if (std::system(cmd.c_str()) != 0) finding("openpyxl cannot open the workbook");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = [] {
        fs::path d = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                     ("fuzz-writer-" + std::to_string(std::random_device{}()));
        fs::create_directories(d);
        return d;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = dir / "out.xlsx";
    {
        const bool plain = size % 3 == 0;
        const bool with_comment = !plain && size % 2 == 1;
        xlsx::Workbook wb;
        xlsx::Sheet& s = wb.add_sheet("Лист");
        s.set(0, 0, Cell("h"));
        s.set(1, 0, Cell(bytes));
        if (!plain) s.set_formula(1, 1, "A2", Cell(bytes));
        if (with_comment) s.set_comment(1, 0, xlsx::Comment{bytes.substr(0, 40), bytes});
        // A sheet name from the bytes: taken, or refused with a SaveError. The
        // name of the data sheet itself is left out: removing it again would
        // remove the data sheet.
        const std::string name = bytes.substr(0, 31);
        const bool named = name != "Лист";
        if (named) wb.add_sheet(name);
        try {
            wb.save(file);
        } catch (const xlsx::SaveError&) {
            if (!named) throw;
            wb.remove_sheet(name);
            wb.save(file);
        }
        xlsx::Reader r(file);
        Table t = r.read_table("Лист", xlsx::CellMode::Typed);
        const std::string want = nearest_form(bytes);
        // An empty text writes no cell: alone in its row, it leaves no row.
        if (plain && want.empty() && t.rows() == 0) {
            check_with_openpyxl(file);
            return 0;
        }
        if (t.rows() != 1) finding("the text row is missing");
        const Cell& got = t.at(0, 0);
        if (want.empty() ? !(got.missing() || got == Cell("")) : !(got == Cell(want))) finding("the cell text changed");
        if (!plain && !want.empty() && !(t.at(0, 1) == Cell(want))) finding("the formula's saved text changed");
        check_with_openpyxl(file);
    }
    return 0;
}
