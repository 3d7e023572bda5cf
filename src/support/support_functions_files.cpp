#include "support/support_functions_files.h"

#include <algorithm>
#include <system_error>

#include "core/folders.h"
#include "platform/xlsx/xlsx_save_queue.h"

namespace veltara::support_functions {

std::vector<fs::path> excel_files_below(const std::string& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path root = u8path(folder);
    if (folder.empty() || !fs::is_directory(root, ec)) return out;
    std::vector<fs::path> all;
    try {
        all = walk_folder(root);
    } catch (const fs::filesystem_error&) {
        return out;
    }
    for (auto& p : all) {
        const std::string name = file_name_text(p);
        if (is_lock_file(name)) continue;
        if (name.ends_with(".xlsx") || name.ends_with(".xlsm")) out.push_back(std::move(p));
    }
    return out;
}

std::string excel_file_stem(const std::string& file_name) {
    const std::size_t cut = std::min(file_name.find(".xlsx"), file_name.find(".xlsm"));
    std::string_view stem = std::string_view(file_name).substr(0, cut);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!stem.empty() && blank(stem.front())) stem.remove_prefix(1);
    while (!stem.empty() && blank(stem.back())) stem.remove_suffix(1);
    return std::string(stem);
}

Table read_first_sheet(const fs::path& file, xlsx::CellMode mode) {
    const xlsx::Reader reader(file);
    if (reader.sheet_names().empty()) throw xlsx::XlsxError("the workbook has no sheet");
    return reader.read_table(reader.sheet_names().front(), mode);
}

namespace {

bool path_too_long(const fs::path& p) {
    std::error_code ec;
    (void)fs::status(p, ec);
    return ec == std::errc::filename_too_long;
}

}  // namespace

void save_output(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink) {
    using Problem = OutputNotSaved::Problem;
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec)) throw OutputNotSaved(Problem::PathNotFound, "no folder " + path_text(folder));
    if (path_too_long(file)) throw OutputNotSaved(Problem::PathNotFound, "path too long: " + path_text(file));
    try {
        wb.save(file);
    } catch (const xlsx::SaveError& e) {
        throw OutputNotSaved(path_too_long(file) ? Problem::PathNotFound : Problem::FileNotWritable, e.what());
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
    using Problem = OutputNotSaved::Problem;
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec)) throw OutputNotSaved(Problem::PathNotFound, "no folder " + path_text(folder));
    if (path_too_long(file)) throw OutputNotSaved(Problem::PathNotFound, "path too long: " + path_text(file));
    impl_->queue.submit(std::move(wb), file);
    // The queue saves every workbook it took, also when the run stops early.
    impl_->sink.output_written(path_text(file));
}

void OutputSaves::finish() {
    try {
        impl_->queue.wait();
    } catch (const xlsx::SaveError& e) {
        throw OutputNotSaved(OutputNotSaved::Problem::FileNotWritable, e.what());
    }
}

void make_output_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directory(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw OutputNotSaved(OutputNotSaved::Problem::PathNotFound,
                             "cannot create folder " + path_text(folder) + ": " + ec.message());
}

}  // namespace veltara::support_functions
