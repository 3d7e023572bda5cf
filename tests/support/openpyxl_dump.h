// Reads a saved workbook back through python3-openpyxl, which sees what a
// second, independent program sees: cell types and values, fonts, fills,
// number formats and column widths. Tests skip when python3 or openpyxl is
// missing. Any warning openpyxl raises while loading counts as a failure,
// unless warnings are allowed (for workbooks other programs wrote).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace veltara::test {

// The first python interpreter that has openpyxl (Debian's own before any
// other on PATH), or "" when none has.
inline const std::string& openpyxl_python() {
    // A function-local static: the probe starts a process for each candidate, so it runs once per
    // test program and later calls reuse the answer.
    static const std::string py = [] {
        for (const char* cand : {"/usr/bin/python3", "python3"}) {
            std::string cmd = std::string(cand) + " -c 'import openpyxl' >/dev/null 2>&1";
            // The exit status is 0 only when the interpreter exists and the import succeeds, so
            // one check covers both.
            if (std::system(cmd.c_str()) == 0) return std::string(cand);
        }
        return std::string();
    }();
    return py;
}

// Ask this before openpyxl_dump, whose command line would otherwise have no interpreter to start
// with.
inline bool have_openpyxl() { return !openpyxl_python().empty(); }

// A cell that has a style but no value is recorded too, with type "e" and value "". openpyxl uses
// "e" for error cells as well, but those carry their text in `value`. The colours are "" when
// openpyxl has no RGB string for them, as with theme colours.
struct PyCell {
    std::string type;  // openpyxl data type: s, n, d, b
    std::string value; // text form (dates as "YYYY-MM-DD HH:MM:SS", whole numbers without ".0")
    std::string font_rgb;
    std::string fill_type;
    std::string fill_rgb;
    std::string num_format;
};

// `ok` turns true only after the whole dump has been parsed, so check it first: a failed load
// leaves the maps empty, and the lookups would merely report absent cells.
struct PyBook {
    bool ok = false;
    std::string error;  // stderr of python when not ok
    std::vector<std::string> sheets;
    std::map<std::tuple<std::string, int, int>, PyCell> cells;  // (sheet, row 1-based, col 1-based)
    std::map<std::pair<std::string, int>, double> widths;       // (sheet, col 1-based)
    std::map<std::string, std::pair<int, int>> dims;            // max_row, max_column

    // nullptr means the cell had neither value nor style. The pointer leads into `cells`, so it
    // must not outlive the book.
    const PyCell* cell(const std::string& sheet, int row, int col) const {
        auto it = cells.find({sheet, row, col});
        return it == cells.end() ? nullptr : &it->second;
    }
    // Gives "" both for an absent cell and for a styled empty one; use cell() to tell them apart.
    std::string value(const std::string& sheet, int row, int col) const {
        auto c = cell(sheet, row, col);
        return c ? c->value : std::string();
    }
    // -1 means the column has no width of its own, since the script writes only widths marked as
    // custom.
    double width(const std::string& sheet, int col) const {
        auto it = widths.find({sheet, col});
        return it == widths.end() ? -1 : it->second;
    }
};

// Undoes esc() of the script in a single pass from left to right. An escaped backslash followed by
// "t" therefore gives a backslash and a "t", not a tab, which replacing one sequence after another
// could get wrong. A lone backslash at the end is kept.
inline std::string unescape_field(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Runs a Python script on the workbook and parses the tab-separated lines it writes. The script
// and its output get fixed names beside the workbook, so that folder must be writable and take one
// dump at a time.
inline PyBook openpyxl_dump(const std::filesystem::path& xlsx, bool allow_warnings = false) {
    // Each line starts with its kind: S a sheet, D its dimensions, W a column width, C a cell. The
    // warning filter is set before openpyxl is imported, so warnings from the import count too.
    // openpyxl keeps one entry for a run of equal columns; the loop spreads it out, min 2 and max
    // 4 giving W lines for columns 2, 3 and 4.
    static const char* kScript = R"PY(
import sys, warnings, datetime
warnings.simplefilter("error" if sys.argv[3] == "strict" else "ignore")
import openpyxl
from openpyxl.utils import get_column_letter, column_index_from_string
def esc(s):
    return str(s).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
wb = openpyxl.load_workbook(sys.argv[1])
out = open(sys.argv[2], "w", encoding="utf-8")
for ws in wb.worksheets:
    out.write("S\t%s\n" % esc(ws.title))
    out.write("D\t%s\t%d\t%d\n" % (esc(ws.title), ws.max_row, ws.max_column))
    for key, dim in ws.column_dimensions.items():
        if dim.width is None or not dim.customWidth:
            continue
        lo = dim.min or column_index_from_string(key)
        hi = dim.max or lo
        for c in range(lo, hi + 1):
            out.write("W\t%s\t%d\t%r\n" % (esc(ws.title), c, dim.width))
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None and not c.has_style:
                continue
            if isinstance(v, bool):
                text = "True" if v else "False"
            elif isinstance(v, float) and v.is_integer():
                text = str(int(v))
            elif isinstance(v, datetime.datetime):
                text = v.strftime("%Y-%m-%d %H:%M:%S")
            elif v is None:
                text = ""
            else:
                text = str(v)
            font = c.font.color.rgb if (c.font is not None and c.font.color is not None and isinstance(c.font.color.rgb, str)) else ""
            ftype = c.fill.fill_type or ""
            frgb = c.fill.fgColor.rgb if (c.fill.fgColor is not None and isinstance(c.fill.fgColor.rgb, str)) else ""
            out.write("C\t%s\t%d\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n" % (esc(ws.title), c.row, c.column,
                      "e" if v is None else c.data_type, esc(text), font, ftype, frgb, esc(c.number_format)))
out.close()
)PY";
    PyBook book;
    namespace fs = std::filesystem;
    fs::path dir = xlsx.parent_path();
    fs::path script = dir / "openpyxl_dump.py";
    fs::path out = dir / "openpyxl_dump.txt";
    fs::path err = dir / "openpyxl_dump.err";
    {
        std::ofstream s(script);
        s << kScript;
    }
    // The quotes keep paths with spaces whole. stderr goes to a file because std::system returns
    // only a status, and the traceback is wanted in book.error.
    std::string cmd = openpyxl_python() + " '" + script.string() + "' '" + xlsx.string() + "' '" + out.string() + "' " +
                      (allow_warnings ? "lenient" : "strict") + " 2>'" + err.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::ifstream e(err);
        std::stringstream ss;
        ss << e.rdbuf();
        book.error = ss.str();
        return book;
    }
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits at real tabs first and unescapes each field after, so a tab inside a cell's text
        // does not split it. Empty fields are kept: a cell without font colour or fill still has
        // ten fields, with the number format in f[9].
        for (;;) {
            auto tab = line.find('\t', start);
            f.push_back(unescape_field(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (f[0] == "S" && f.size() >= 2) {
            book.sheets.push_back(f[1]);
        } else if (f[0] == "D" && f.size() >= 4) {
            book.dims[f[1]] = {std::stoi(f[2]), std::stoi(f[3])};
        } else if (f[0] == "W" && f.size() >= 4) {
            book.widths[{f[1], std::stoi(f[2])}] = std::stod(f[3]);
        } else if (f[0] == "C" && f.size() >= 10) {
            book.cells[{f[1], std::stoi(f[2]), std::stoi(f[3])}] = PyCell{f[4], f[5], f[6], f[7], f[8], f[9]};
        }
    }
    fs::remove(script);
    fs::remove(out);
    fs::remove(err);
    book.ok = true;
    return book;
}

}  // namespace veltara::test
