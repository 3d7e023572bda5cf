// Fuzzing the workbook reader. The first byte of an input picks what the rest is:
//   0: a whole file (zip level: damaged archives, odd entries);
//   1: the XML of the only sheet, packed with a fixed workbook;
//   2: the shared strings XML, with a sheet that uses the first strings;
//   3: the styles XML, with a sheet of numbers in the first styles;
//   4: the workbook XML and its relationships, split at the first NUL byte.
// Every sheet is then read in every mode, with its header and layout settings,
// and once more with its formats, links and comments. An XlsxError is the expected answer
// to bad input; anything else (crash, sanitizer report, other exception, hang)
// is a finding.
//
// Run with the seeds beside this file (one per kind above) and the corpus
// workbooks of the tests (tests/fixtures/corpus, whole files) copied into a
// fresh corpus folder, one job:
//   mkdir corpus && cp tests/fuzz/seeds/* corpus/ && scripts/fuzz-seeds corpus/
//   nice fuzz_xlsx_reader -max_total_time=300 -rss_limit_mb=4096 -timeout=20 -max_len=65536 corpus/
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/zip_builder.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
const char* kSheet =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s" s="1"><v>1</v></c></row><row r="2"><c r="A2" s="1"><v>45306.25</v></c><c r="B2" s="2"><v>0.5</v></c><c r="C2" s="3"><v>12</v></c></row></sheetData></worksheet>)";
const char* kStrings =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>a</t></si><si><r><t>b</t></r></si></sst>)";
const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="164" formatCode="dd.mm.yyyy"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="21"/></cellXfs></styleSheet>)";

// Every sheet in every mode, with a header row and the layout settings.
void read_all_sheets(const xlsx::Reader& r) {
    for (const auto& name : r.sheet_names()) {
        for (auto mode : {xlsx::CellMode::Text, xlsx::CellMode::Typed, xlsx::CellMode::Formula}) {
            try {
                Table t = r.read_table(name, mode);
                (void)t;
            } catch (const xlsx::XlsxError&) {
            }
        }
        try {
            (void)r.read_header(name, 2);
            (void)r.read_sheet_info(name);
        } catch (const xlsx::XlsxError&) {
        }
    }
}

void read_everything(const fs::path& file) {
    try {
        xlsx::Reader r(file);
        read_all_sheets(r);
    } catch (const xlsx::XlsxError&) {
        return;  // the format reader opens the package the same way
    }
    try {
        xlsx::FormatReader f(file);
        for (const auto& name : f.sheet_names()) {
            try {
                std::size_t cells = 0;
                (void)f.read_sheet(name, [&](xlsx::FormattedCell&&) { ++cells; });
            } catch (const xlsx::XlsxError&) {
            }
        }
    } catch (const xlsx::XlsxError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // In memory where the system offers it: the file is written at every run.
    static const fs::path file = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                                 ("fuzz-xlsx-" + std::to_string(std::random_device{}()) + ".xlsx");
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string workbook = kWorkbook, rels = kRels, sheet = kSheet, strings = kStrings, styles = kStyles;
    switch (data[0] % 5) {
        case 0: {
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << body;
            }
            read_everything(file);
            return 0;
        }
        case 1: sheet = body; break;
        case 2: strings = body; break;
        case 3: styles = body; break;
        default: {
            auto nul = body.find('\0');
            workbook = body.substr(0, nul);
            if (nul != std::string::npos) rels = body.substr(nul + 1);
            break;
        }
    }
    test::write_zip(file, {{"xl/workbook.xml", workbook},
                           {"xl/_rels/workbook.xml.rels", rels},
                           {"xl/worksheets/sheet1.xml", sheet},
                           {"xl/sharedStrings.xml", strings},
                           {"xl/styles.xml", styles}},
                    true);
    read_everything(file);
    return 0;
}
