#include "support/support_functions_files.h"

#include <algorithm>
#include <system_error>

#include "core/folders.h"
#include "core/text.h"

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

std::string_view message(SaveFault fault) {
    switch (fault) {
        case SaveFault::PathNotFound: return "the result folder is missing or the path is too long";
        case SaveFault::NotWritable: return "the result file cannot be written";
        case SaveFault::TooLarge: return kTooLargeMessage;
    }
    return "the result file cannot be written";
}

void save_output(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink) {
    constexpr std::size_t kMaxRows = 1048576, kMaxCols = 16384;
    for (std::size_t i = 0; i < wb.sheet_count(); ++i) {
        const xlsx::Sheet& s = wb.sheet_at(i);
        if (s.row_count() > kMaxRows || s.col_count() > kMaxCols)
            throw SaveFailure(SaveFault::TooLarge, std::string(kTooLargeMessage) + " (лист «" + s.name() + "»)");
    }
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec))
        throw SaveFailure(SaveFault::PathNotFound, "Папка не найдена: " + path_text(folder));
    try {
        wb.save(file);
    } catch (const xlsx::SaveError& e) {
        (void)fs::status(file, ec);
        if (ec == std::errc::filename_too_long) throw SaveFailure(SaveFault::PathNotFound, e.what());
        throw SaveFailure(SaveFault::NotWritable, e.what());
    }
    sink.output_written(path_text(file));
}

}  // namespace veltara::support_functions
