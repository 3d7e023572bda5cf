#include "platform/pdf/pdf_converter.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>

#include "core/folders.h"
#include "platform/pdf/process.h"

namespace veltara::pdf {

namespace {

#ifdef _WIN32
constexpr const char* kProgram = "soffice.exe";
constexpr char kPathSeparator = ';';
#else
constexpr const char* kProgram = "soffice";
constexpr char kPathSeparator = ':';
#endif

// A start may take this long, and every document this much more.
constexpr std::chrono::seconds kStartTime{120};
constexpr std::chrono::seconds kPerDocument{20};

std::optional<std::vector<fs::path>>& search_override() {
    static std::optional<std::vector<fs::path>> places;
    return places;
}

std::vector<fs::path> path_folders() {
    std::vector<fs::path> out;
    const char* path = std::getenv("PATH");
    if (!path) return out;
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto sep = rest.find(kPathSeparator);
        const std::string_view dir = rest.substr(0, sep);
        if (!dir.empty()) out.push_back(u8path(dir));
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
    return out;
}

std::vector<fs::path> install_folders() {
    std::vector<fs::path> out;
#ifdef _WIN32
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (const char* v = std::getenv(var)) out.push_back(u8path(v) / "LibreOffice" / "program");
#elif defined(__APPLE__)
    out.push_back("/Applications/LibreOffice.app/Contents/MacOS");
#else
    out.push_back("/usr/lib/libreoffice/program");
    out.push_back("/usr/local/lib/libreoffice/program");
    std::error_code ec;
    for (fs::directory_iterator it("/opt", ec), end; !ec && it != end; it.increment(ec))
        if (file_name_text(it->path()).rfind("libreoffice", 0) == 0) out.push_back(it->path() / "program");
    out.push_back("/snap/libreoffice/current/lib/libreoffice/program");
#endif
    return out;
}

// A file URL for the profile folder, every byte outside the plain ones escaped.
std::string file_url(const fs::path& folder) {
    std::string p = path_text(fs::absolute(folder));
#ifdef _WIN32
    for (char& c : p)
        if (c == '\\') c = '/';
    p = "/" + p;
#endif
    std::string out = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : p) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The jobs split into groups whose documents have different names.
std::vector<std::vector<PdfJob>> batches_of(const std::vector<PdfJob>& jobs) {
    std::vector<std::vector<PdfJob>> out;
    std::vector<std::set<std::string>> stems;
    for (const auto& job : jobs) {
        const std::string stem = path_text(job.document.stem());
        std::size_t i = 0;
        while (i < out.size() && stems[i].count(stem)) ++i;
        if (i == out.size()) {
            out.emplace_back();
            stems.emplace_back();
        }
        out[i].push_back(job);
        stems[i].insert(stem);
    }
    return out;
}

bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Another file system: copy, then remove the original.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::remove(from, ec);
    return true;
}

void convert_batch(const fs::path& converter, const std::vector<PdfJob>& batch, const TempFolder& work,
                   int number, ConvertOutcome& outcome) {
    const fs::path out = work.path() / u8path("out" + std::to_string(number));
    std::error_code ec;
    fs::create_directories(out, ec);
    std::vector<std::string> args = {"-env:UserInstallation=" + file_url(work.path() / "profile"),
                                     "--headless", "--norestore", "--nolockcheck", "--convert-to", "pdf",
                                     "--outdir", path_text(out)};
    // Absolute paths: a document name cannot be read as an option.
    for (const auto& job : batch) args.push_back(path_text(fs::absolute(job.document)));
    const auto limit = kStartTime + kPerDocument * static_cast<long>(batch.size());
    const ProcessResult run = run_process(converter, args, limit);
    ++outcome.starts;
    if (run.status != ProcessResult::Status::Exited || run.exit_code != 0)
        outcome.detail += path_text(converter) + ": " +
                          (run.detail.empty() ? "exit code " + std::to_string(run.exit_code) : run.detail) + "; ";
    for (const auto& job : batch) {
        const fs::path pdf = out / u8path(path_text(job.document.stem()) + ".pdf");
        if (!fs::is_regular_file(pdf, ec) || !move_file(pdf, job.pdf)) outcome.missing.push_back(job);
    }
}

}  // namespace

ScopedConverterSearch::ScopedConverterSearch(std::vector<fs::path> places) { search_override() = std::move(places); }
ScopedConverterSearch::~ScopedConverterSearch() { search_override().reset(); }

std::optional<fs::path> find_converter() {
    std::vector<fs::path> places;
    if (search_override()) {
        places = *search_override();
    } else {
        places = path_folders();
        for (auto& f : install_folders()) places.push_back(std::move(f));
    }
    for (const auto& dir : places) {
        std::error_code ec;
        const fs::path candidate = dir / kProgram;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

ConvertOutcome convert_to_pdf(const fs::path& converter, const std::vector<PdfJob>& jobs) {
    ConvertOutcome outcome;
    if (jobs.empty()) return outcome;
    std::optional<TempFolder> work;
    try {
        work.emplace("veltara-pdf");
        fs::create_directories(work->path() / "profile");
    } catch (const fs::filesystem_error& e) {
        outcome.detail = e.what();
        outcome.missing = jobs;
        return outcome;
    }
    int number = 0;
    for (const auto& batch : batches_of(jobs)) convert_batch(converter, batch, *work, number++, outcome);
    if (outcome.missing.empty()) outcome.detail.clear();
    return outcome;
}

}  // namespace veltara::pdf
