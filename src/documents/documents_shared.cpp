/*
 * Shared steps for turning table rows into document files: making text fit for file names, keeping
 * names apart, converting tables to text and template maps, and joining documents. The name
 * cleaners work byte by byte, which keeps UTF-8 whole because ASCII bytes never occur inside a
 * longer character. Failures of the document library are handed back as outcomes, or wrapped as
 * system errors for callers that throw.
 */
#include "documents/documents_shared.h"


#include "core/folders.h"
#include "core/text.h"
#include "platform/docx/docx_compose.h"

namespace veltara::documents {

namespace {

// The characters sets A, B and C replace: those no file name may hold on
// Windows; line breaks, tab and backspace among the control characters.
bool forbidden_in_name(char c) {
    switch (c) {
        case '"': case '<': case '>': case ':': case '?': case '*': case '|': case '\\': case '/':
            return true;
        default:
            // The cast matters where char is signed: the bytes of Cyrillic letters would be
            // negative there and count as control characters.
            return static_cast<unsigned char>(c) < 0x20;
    }
}


}  // namespace

std::string clean_name(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (forbidden_in_name(c)) c = '_';
    return out;
}

std::string clean_temp_name(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (forbidden_in_name(c) || c == ' ') c = '_';
    return out;
}

std::string clean_tree_name(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (forbidden_in_name(c)) c = ' ';
    return out;
}

// Names are compared by their folded first kNameChars characters, so differences in case or past
// the cut do not tell them apart. With "Иванов" used, "ИВАНОВ" at idx 3 becomes "ИВАНОВ_3" if the
// limits leave room.
std::string UsedNames::claim(const std::string& name, std::size_t idx) {
    std::string n = name;
    if (keys_.count(text::fold_case(text::utf8_prefix(n, kNameChars))))
        n = text::utf8_prefix(n, kRepeatedNameChars) + "_" + std::to_string(idx);
    std::string used = text::utf8_prefix(n, kNameChars);
    keys_.insert(text::fold_case(used));
    return used;
}

std::string safe_component(std::string name) {
    if (name.empty()) return "_";
    // Names of dots alone include "." and "..", which mean folders; ".." becomes "__".
    if (name.find_first_not_of('.') == std::string::npos) return std::string(name.size(), '_');
    if (is_reserved_device_name(name)) return "_" + name;
    return name;
}

FileFault classify(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy ||
        ec == std::errc::read_only_file_system)
        return FileFault::Locked;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::filename_too_long ||
        ec == std::errc::not_a_directory)
        return FileFault::MissingPath;
    return FileFault::Other;
}

TextTable text_table(const Table& t) {
    TextTable out;
    out.columns = t.names();
    // Cells start as empty text, and a missing one stays so; its flag in `missing` tells it from a
    // cell holding empty text.
    out.rows.assign(t.rows(), std::vector<std::string>(t.cols()));
    out.missing.assign(t.rows(), std::vector<bool>(t.cols(), false));
    for (std::size_t c = 0; c < t.cols(); ++c) {
        const Column& col = t.col(c);
        for (std::size_t r = 0; r < t.rows(); ++r) {
            if (col[r].missing()) out.missing[r][c] = true;
            else out.rows[r][c] = col[r].to_text();
        }
    }
    return out;
}

// `row` needs at least as many values as there are columns.
docx::Map row_map(const std::vector<std::string>& columns, const std::vector<std::string>& row) {
    docx::Map m;
    m.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) m.set(columns[c], docx::Value(row[c]));
    return m;
}

// `files` must not be empty. The first file starts the result and the rest follow in order; saving
// waits until all are appended.
docx::Outcome combine_documents(const std::vector<fs::path>& files, const fs::path& target) {
    docx::Composer composer;
    if (docx::Outcome r = composer.start(files.front()); !r.ok()) return r;
    for (std::size_t i = 1; i < files.size(); ++i)
        if (docx::Outcome r = composer.append(files[i]); !r.ok()) return r;
    return composer.save(target);
}

std::system_error as_system_error(const docx::Outcome& outcome) {
    // An outcome without a system code is given io_error, so the exception never carries a code
    // meaning success.
    const std::error_code ec = outcome.error ? outcome.error : std::make_error_code(std::errc::io_error);
    return std::system_error(ec, outcome.detail);
}

}  // namespace veltara::documents
