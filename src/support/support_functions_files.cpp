#include "support/support_functions_files.h"

#include <algorithm>
#include <system_error>
#include <type_traits>

#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_save_queue.h"

namespace veltara::support_functions {

bool is_workbook_name(std::string_view file_name) {
    return file_name.ends_with(".xlsx") || file_name.ends_with(".xlsm");
}

bool is_old_spreadsheet_name(std::string_view file_name) {
    return file_name.ends_with(".xls") || file_name.ends_with(".ods");
}

std::string data_file_short_name(std::string_view file_name) {
    const std::size_t cut = std::min(file_name.find(".xlsx"), file_name.find(".xlsm"));
    return std::string(text::trim_ascii_blank(file_name.substr(0, cut)));
}

std::vector<fs::path> folder_files(const std::string& folder) {
    std::error_code ec;
    const fs::path path = u8path(folder);
    if (folder.empty() || !fs::is_directory(path, ec)) return {};
    try {
        return walk_folder(path);
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

std::vector<fs::path> workbook_files(const std::string& folder) {
    std::vector<fs::path> out = folder_files(folder);
    std::erase_if(out, [](const fs::path& p) { return !is_workbook_name(file_name_text(p)); });
    return out;
}

Table read_first_sheet(const fs::path& file, xlsx::CellMode mode) {
    const xlsx::Reader reader(file);
    if (reader.sheet_names().empty()) throw xlsx::XlsxError("the workbook has no sheet");
    return reader.read_table(reader.sheet_names().front(), mode);
}

namespace {

// The longest path and the longest single name the system takes: Windows
// (paths of UTF-16 units) without its long-path mode, and the others.
constexpr bool kWindowsPaths = std::is_same_v<fs::path::value_type, wchar_t>;
constexpr std::size_t kMaxPathUnits = kWindowsPaths ? 259 : 4095;
constexpr std::size_t kMaxNameUnits = 255;

bool path_too_long(const fs::path& file) {
    if (file.native().size() > kMaxPathUnits || file.filename().native().size() > kMaxNameUnits) return true;
    std::error_code ec;
    (void)fs::status(file, ec);
    return ec == std::errc::filename_too_long;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return !b.empty() && fs::exists(a, ec) && fs::equivalent(a, b, ec) && !ec;
}

// What a save is refused for before anything is written: a sheet past
// Excel's limits, a folder that is not there, a path too long, the input.
void check_output(const xlsx::Workbook& wb, const fs::path& file, const fs::path& input) {
    for (std::size_t i = 0; i < wb.sheet_count(); ++i) {
        const xlsx::Sheet& s = wb.sheet_at(i);
        if (s.row_count() > xlsx::kMaxRows || s.col_count() > xlsx::kMaxCols)
            throw Error(Failure::TooLarge, std::string(kTooLargeMessage) + " (лист «" + s.name() + "»)");
    }
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec)) throw Error(Failure::PathNotFound, "Папка не найдена: " + path_text(folder));
    if (path_too_long(file)) throw Error(Failure::PathNotFound, "Слишком длинный путь: " + path_text(file));
    if (same_file(file, input))
        throw Error(Failure::NotWritable, "файл «" + path_text(file) + "» — это исходный файл, он не будет перезаписан");
}

// A failed save: the folder or path at fault, or the file itself.
[[noreturn]] void throw_not_saved(const fs::path& file, const xlsx::SaveError& e) {
    std::error_code ec;
    // The folder may have gone while the file was written.
    const bool path = path_too_long(file) || !fs::is_directory(file.parent_path(), ec);
    throw Error(path ? Failure::PathNotFound : Failure::NotWritable, e.what());
}

}  // namespace

void save_output(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink, const SaveOptions& options) {
    check_output(wb, file, options.input);
    try {
        if (options.stop_on_cancel) {
            wb.save(file, sink);
            return;
        }
        wb.save(file);
    } catch (const xlsx::SaveError& e) {
        throw_not_saved(file, e);
    }
    sink.output_written(path_text(file));
}

struct OutputSaves::Impl {
    MessageSink& sink;
    xlsx::SaveQueue queue;
    Impl(MessageSink& s, unsigned threads) : sink(s), queue(threads, threads + 1) {}
};

OutputSaves::OutputSaves(MessageSink& sink, unsigned threads) : impl_(std::make_unique<Impl>(sink, threads)) {}
OutputSaves::~OutputSaves() = default;

void OutputSaves::save(xlsx::Workbook&& wb, const fs::path& file) {
    check_output(wb, file, {});
    impl_->queue.submit(std::move(wb), file);
    // The queue saves every workbook it took, also when the run stops early.
    impl_->sink.output_written(path_text(file));
}

void OutputSaves::finish() {
    try {
        impl_->queue.wait();
    } catch (const xlsx::SaveError& e) {
        throw Error(Failure::NotWritable, e.what());
    }
}

void make_output_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directory(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw Error(Failure::PathNotFound, "cannot create folder " + path_text(folder) + ": " + ec.message());
}

}  // namespace veltara::support_functions
