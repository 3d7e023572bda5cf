// .docx to PDF through LibreOffice without a window ("soffice --headless
// --convert-to pdf"), found on PATH or in its usual install places.
//
// Many documents go to one start of the converter (a start costs seconds);
// documents whose names would give the same PDF name go to separate starts.
// Every conversion runs with a user profile of its own in a temporary folder,
// so that a LibreOffice the user has open neither blocks nor is disturbed by
// it, and under a time limit. The converter can end without writing a PDF:
// every expected PDF is looked for afterwards, and those missing are named.
// PDFs are written into a temporary folder first and then moved to their
// names, so that a PDF may be named otherwise than its document.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltara::pdf {

namespace fs = std::filesystem;

// The converter program, or nothing when LibreOffice is not installed.
std::optional<fs::path> find_converter();

// Where find_converter looks, replaced for the life of the object (tests).
class ScopedConverterSearch {
public:
    explicit ScopedConverterSearch(std::vector<fs::path> places);
    ~ScopedConverterSearch();
    ScopedConverterSearch(const ScopedConverterSearch&) = delete;
    ScopedConverterSearch& operator=(const ScopedConverterSearch&) = delete;
};

struct PdfJob {
    fs::path document;  // the .docx
    fs::path pdf;       // where its PDF goes
};

struct ConvertOutcome {
    bool ok() const { return missing.empty() && detail.empty(); }
    std::vector<PdfJob> missing;  // the jobs whose PDF was not written
    std::string detail;           // why the converter failed, for the error log
    int starts = 0;               // how many times the converter was started
};

ConvertOutcome convert_to_pdf(const fs::path& converter, const std::vector<PdfJob>& jobs);

}  // namespace veltara::pdf
