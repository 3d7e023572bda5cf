// Documents from a template: 1,000 rows into a one-page template with 20
// placeholders (a third of them split over runs, as Word leaves them), one
// document per row and all rows in one document, against python3-docxtpl
// rendering the same template with the same rows in the same run (and
// python3-docxcompose joining them, when installed).
//
// Usage: bench_docs [rows]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "documents/generate_docs.h"
#include "platform/docx/docx_package.h"
#include "platform/xlsx/xlsx_writer.h"

using namespace veltara;

namespace {

// Renders one generated template with the same rows by our generator and by docxtpl, first as a
// document per row and then as one combined document. make_template builds the docx by hand and
// make_rows writes the data twice, as a workbook for us and as JSON for Python. Ours runs in this
// process and docxtpl in a child, and each gives seconds and peak memory. This count sets the
// placeholders in the template and the value columns in both data files.
constexpr int kFields = 20;

// On Linux, writing 5 here lowers the peak resident size (VmHWM), which bench::peak_rss_mib reads,
// to the present size. Without it the second run would also show the peak of the first. Memory
// still held at this point is counted.
void reset_peak_rss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// The one source of the names in the template, the sheet header and the JSON keys, which must
// agree for values to be found. Numbering starts at 1: field(0) is "Поле_1".
std::string field(int i) { return "Поле_" + std::to_string(i + 1); }

std::string run_xml(const std::string& text, bool bold) {
    // xml:space="preserve" keeps spaces at the ends of a run, such as the one before "}}". The
    // text is put in unescaped, so callers pass none with markup characters.
    return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

// Every third placeholder is split over three runs with a spell-check mark between.
std::string placeholder_para(int i) {
    const std::string label = "Значение " + std::to_string(i + 1) + ": ";
    if (i % 3 != 0) return "<w:p>" + run_xml(label + "{{ " + field(i) + " }}", false) + "</w:p>";
    const std::string name = field(i);
    // The cut is in bytes. Cyrillic letters take two bytes in UTF-8, so 4 bytes are "По" and the
    // rest is "ле_1"; an odd number would split a letter. The middle run is bold, so the
    // placeholder also crosses a change of formatting.
    return "<w:p>" + run_xml(label + "{{ " + name.substr(0, 4), false) + "<w:proofErr w:type=\"spellStart\"/>" +
           run_xml(name.substr(4), true) + "<w:proofErr w:type=\"spellEnd\"/>" + run_xml(" }}", false) + "</w:p>";
}

void make_template(const fs::path& file) {
    const char* ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    std::string body = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run_xml("СПРАВКА", true) + "</w:p>";
    for (int i = 0; i < kFields; ++i) body += placeholder_para(i);
    body += "<w:p>" + run_xml("Директор ____________", false) + "</w:p>";
    docx::Package pkg;
    // Three parts make up the package: the content types, the root relationship that leads to the
    // document, and the document itself. The part name must be the same in all three places.
    pkg.set("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
    pkg.set("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");
    // The section properties come last in the body, where WordprocessingML expects them.
    pkg.set("word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document ") +
                                     ns + "><w:body>" + body +
                                     "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>");
    if (!pkg.save(file).ok()) {
        std::fprintf(stderr, "cannot write the template\n");
        std::exit(1);
    }
}

std::string value(std::size_t row, int col) {
    // The "<&>" at the end makes both sides escape each value for XML. It has no quote or
    // backslash, so make_rows can put it into JSON as it is.
    return "Иванов Иван Иванович " + std::to_string(row) + " / " + std::to_string(col) + " <&>";
}

// Both files are filled in the same loop, so the two sides get identical rows. The JSON stream
// closes when the function returns, before the script reads it.
void make_rows(const fs::path& xlsx, const fs::path& json, std::size_t rows) {
    xlsx::Workbook wb(false);
    auto& s = wb.add_sheet("Лист1");
    s.set(0, 0, Cell("ФИО"));
    for (int c = 0; c < kFields; ++c) s.set(0, static_cast<std::size_t>(c + 1), Cell(field(c)));
    std::ofstream j(json);
    j << "[";
    for (std::size_t r = 0; r < rows; ++r) {
        // Sheet row 0 is the header and column 0 the name, so data row r goes to r + 1 and field c
        // to column c + 1.
        s.set(r + 1, 0, Cell("Ученик " + std::to_string(r)));
        j << (r ? "," : "") << "{\"ФИО\":\"Ученик " << r << "\"";
        for (int c = 0; c < kFields; ++c) {
            s.set(r + 1, static_cast<std::size_t>(c + 1), Cell(value(r, c)));
            j << ",\"" << field(c) << "\":\"" << value(r, c) << "\"";
        }
        j << "}";
    }
    j << "]";
    wb.save(xlsx);
}

// Negative seconds mean that nothing was measured; main then prints no comparison.
struct Result {
    double seconds = -1;
    double peak_mib = 0;
};

Result run_ours(const fs::path& tmpl, const fs::path& data, const fs::path& out, bool combine) {
    // The folder is emptied before the peak is reset and the clock started, so neither old files
    // nor their removal affect the result.
    fs::remove_all(out);
    fs::create_directories(out);
    reset_peak_rss();
    RecordingSink sink;
    const auto t0 = std::chrono::steady_clock::now();
    generate_docs::generate_docs_from_template(path_text(tmpl), path_text(data), "ФИО", "Справка", path_text(out), "",
                                               false, combine, false, false, "", false, sink);
    // Values in braces are evaluated from left to right, so the time is taken before the peak is
    // read from /proc.
    Result r{bench::seconds_since(t0), bench::peak_rss_mib()};
    // Exactly one message is accepted, the one for a finished run. Even a single extra message
    // stops the benchmark, so a partly failed run is not timed as a good one.
    if (sink.messages.size() != 1 || sink.messages[0].text != generate_docs::kDoneMessage) {
        std::fprintf(stderr, "run failed: %s\n", sink.messages.empty() ? "no message" : sink.messages[0].text.c_str());
        std::exit(1);
    }
    return r;
}

// The same work with docxtpl (and docxcompose for the combined document).
Result run_docxtpl(const fs::path& tmpl, const fs::path& json, const fs::path& out, bool combine) {
    // The clock starts after the rows are loaded, and the template is opened anew for each row. In
    // combined mode each document is still saved on its own and then joined; without docxcompose a
    // note goes to stderr and the time covers rendering only.
    static const char* kScript = R"PY(
import json, os, resource, sys, time
from docxtpl import DocxTemplate
tmpl, rows_file, out, combine = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
rows = json.load(open(rows_file, encoding="utf-8"))
t0 = time.perf_counter()
files = []
for i, row in enumerate(rows):
    doc = DocxTemplate(tmpl)
    doc.render(row, autoescape=True)
    if combine:
        doc.add_page_break()
    name = os.path.join(out, "Справка " + row["ФИО"] + ".docx")
    doc.save(name)
    files.append(name)
if combine:
    try:
        from docx import Document
        from docxcompose.composer import Composer
        master = Composer(Document(files[0]))
        for f in files[1:]:
            master.append(Document(f))
        master.save(os.path.join(out, "combined.docx"))
    except ImportError:
        print("no docxcompose: rendering only", file=sys.stderr)
print(time.perf_counter() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
)PY";
    if (std::system("/usr/bin/python3 -c 'import docxtpl' >/dev/null 2>&1") != 0) return {};
    fs::remove_all(out);
    fs::create_directories(out);
    // The script is placed beside the output folder, because that folder is emptied at each run.
    const fs::path script = out.parent_path() / "docxtpl_bench.py";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // popen starts python.
    std::ofstream(script) << kScript;
    const std::string cmd = "/usr/bin/python3 '" + path_text(script) + "' '" + path_text(tmpl) + "' '" +
                            path_text(json) + "' '" + path_text(out) + "' " + (combine ? "1" : "0");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    Result r;
    // Fewer than two numbers means that the script did not finish, so the seconds are set back to
    // -1 even if the first number was read.
    if (std::fscanf(p, "%lf %lf", &r.seconds, &r.peak_mib) != 2) r.seconds = -1;
    pclose(p);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 1000;
    const fs::path dir = fs::temp_directory_path() /
                         ("veltara-bench-docs-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    make_template(dir / "Шаблон.docx");
    make_rows(dir / "rows.xlsx", dir / "rows.json", rows);
    // Indexes 0, 3, 6 up to 18 are split, which (20 + 2) / 3 = 7 counts by rounding up.
    std::printf("%zu rows, template with %d placeholders (%d split over runs)\n", rows, kFields, (kFields + 2) / 3);
    // The output folders are shared by both modes; each run clears its own before it starts.
    for (bool combine : {false, true}) {
        const Result ours = run_ours(dir / "Шаблон.docx", dir / "rows.xlsx", dir / "out", combine);
        const Result theirs = run_docxtpl(dir / "Шаблон.docx", dir / "rows.json", dir / "py", combine);
        std::printf("%-22s ours %7.2f s  peak %6.1f MiB", combine ? "combined document" : "one document per row",
                    ours.seconds, ours.peak_mib);
        if (theirs.seconds > 0)
            std::printf("   docxtpl %7.2f s  peak %6.1f MiB   ours x%.1f faster", theirs.seconds, theirs.peak_mib,
                        theirs.seconds / ours.seconds);
        else
            std::printf("   (python3-docxtpl not installed)");
        std::printf("\n");
    }
    fs::remove_all(dir);
    return 0;
}
