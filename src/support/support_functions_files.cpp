#include "support/support_functions_files.h"

#include <system_error>
#include <type_traits>

#include "core/folders.h"

namespace veltara::support_functions {

namespace {

// The longest path and the longest single name the system takes: Windows
// (paths of UTF-16 units) without its long-path mode, and the others.
constexpr bool kWindowsPaths = std::is_same_v<fs::path::value_type, wchar_t>;
constexpr std::size_t kMaxPathUnits = kWindowsPaths ? 259 : 4095;
constexpr std::size_t kMaxNameUnits = 255;

bool too_long(const fs::path& file) {
    return file.native().size() > kMaxPathUnits || file.filename().native().size() > kMaxNameUnits;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return !b.empty() && fs::exists(a, ec) && fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::optional<Table> read_first_sheet(const std::string& file, xlsx::CellMode mode) {
    std::error_code ec;
    const fs::path path = u8path(file);
    if (file.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    try {
        xlsx::Reader reader(path);
        if (reader.sheet_names().empty()) return std::nullopt;
        return reader.read_table(reader.sheet_names().front(), mode);
    } catch (const xlsx::XlsxError&) {
        return std::nullopt;
    }
}

std::optional<SaveProblem> save_output(const xlsx::Workbook& wb, const fs::path& folder, const std::string& name,
                                       const fs::path& input, MessageSink& sink) {
    sink.check_cancel();
    sink.progress(name);
    const fs::path file = folder / u8path(name);
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || too_long(file))
        return SaveProblem{SaveProblem::Kind::PathNotFound, "путь не найден или слишком длинный: " + path_text(file)};
    if (same_file(file, input))
        return SaveProblem{SaveProblem::Kind::NotWritten,
                           "файл «" + path_text(file) + "» — это исходный файл, он не будет перезаписан"};
    try {
        wb.save(file);
    } catch (const xlsx::SaveError& e) {
        // The folder may have gone while the file was written.
        if (!fs::is_directory(folder, ec)) return SaveProblem{SaveProblem::Kind::PathNotFound, e.what()};
        return SaveProblem{SaveProblem::Kind::NotWritten, e.what()};
    }
    sink.output_written(path_text(file));
    return std::nullopt;
}

}  // namespace veltara::support_functions
