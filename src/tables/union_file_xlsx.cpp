#include "tables/union_file_xlsx.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_copy.h"

namespace veltara::union_file_xlsx {

namespace {

using text::utf8_length;
using text::utf8_prefix;
using text::fold_case;

// The result folder is missing or its path too long for the system.
class BadResultPath : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A result file cannot be written (open in another program, no rights).
class FileNotWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void save(const xlsx::Workbook& wb, const fs::path& file) {
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec)) throw BadResultPath("no result folder " + path_text(folder));
    (void)fs::status(file, ec);
    if (ec == std::errc::filename_too_long) throw BadResultPath("path too long: " + path_text(file));
    try {
        wb.save(file);
    } catch (const xlsx::SaveError& e) {
        (void)fs::status(file, ec);
        if (ec == std::errc::filename_too_long) throw BadResultPath(e.what());
        throw FileNotWritten(e.what());
    }
}

// The error table as a plain table export: "Sheet1", A1 empty, the column
// names in B1 and C1, running numbers from 0 in column A; names and numbers
// bold, centred and framed by thin borders.
xlsx::Workbook error_workbook(const std::vector<std::pair<std::string, std::string>>& errors) {
    xlsx::Workbook wb;
    xlsx::Sheet& s = wb.add_sheet("Sheet1");
    xlsx::CellStyle head;
    head.bold = true;
    head.halign = xlsx::HAlign::Center;
    head.left.style = head.right.style = head.top.style = head.bottom.style = xlsx::BorderStyle::Thin;
    const xlsx::StyleId style = wb.add_style(head);
    s.set(0, 1, Cell(kColumnFile), style);
    s.set(0, 2, Cell(kColumnDescription), style);
    for (std::size_t i = 0; i < errors.size(); ++i) {
        s.set(i + 1, 0, Cell(static_cast<double>(i)), style);
        s.set(i + 1, 1, Cell(errors[i].first));
        s.set(i + 1, 2, Cell(errors[i].second));
    }
    return wb;
}

// Names of the sheets of the result workbook, compared without regard to case.
class SheetNames {
public:
    bool taken(const std::string& name) const { return folded_.count(fold_case(name)) > 0; }
    void add(const std::string& name) { folded_.insert(fold_case(name)); }

private:
    std::unordered_set<std::string> folded_;
};

}  // namespace

std::vector<fs::path> source_files(const std::string& data_folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path folder = u8path(data_folder);
    if (data_folder.empty() || !fs::is_directory(folder, ec)) return out;
    std::vector<fs::path> all;
    try {
        all = walk_folder(folder);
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

std::string file_stem(const std::string& file_name) {
    std::size_t cut = std::min(file_name.find(".xlsx"), file_name.find(".xlsm"));
    std::string_view stem = std::string_view(file_name).substr(0, cut);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!stem.empty() && blank(stem.front())) stem.remove_prefix(1);
    while (!stem.empty() && blank(stem.back())) stem.remove_suffix(1);
    return std::string(stem);
}

std::string short_name(const std::string& stem) {
    std::string name = stem;
    // Control characters, which a file name may hold on some systems, go too.
    text::replace_sheet_name_chars(name);
    return utf8_prefix(name, kShortNameChars);
}

std::string result_sheet_name(const std::string& base, std::size_t n, const std::function<bool(const std::string&)>& taken) {
    const std::string suffix = "_" + std::to_string(n);
    auto fit = [&](const std::string& tail) {
        const std::size_t room = kMaxSheetNameChars > utf8_length(tail) ? kMaxSheetNameChars - utf8_length(tail) : 0;
        return utf8_prefix(base, room) + tail;
    };
    std::string name = fit(suffix);
    for (std::size_t k = 2; taken(name); ++k) name = fit(suffix + "~" + std::to_string(k));
    return name;
}

void union_files_xlsx(const std::string& data_folder, const std::string& end_folder, MessageSink& sink) {
    const std::string current_time = file_time_text();
    std::vector<std::pair<std::string, std::string>> errors;
    try {
        std::error_code ec;
        const fs::path out_folder = u8path(end_folder);
        if (end_folder.empty() || !fs::is_directory(out_folder, ec)) throw BadResultPath("no result folder " + end_folder);

        xlsx::Workbook wb;
        wb.add_sheet(kAloneSheet);
        SheetNames sheet_names;
        sheet_names.add(kAloneSheet);
        std::set<std::string> taken;  // short names, letter case counting
        std::size_t counter = 1;

        for (const fs::path& file : source_files(data_folder)) {
            const std::string stem = file_stem(file_name_text(file));
            sink.progress(stem);
            std::string name = short_name(stem);
            if (taken.count(name)) name += "_" + std::to_string(counter);
            else taken.insert(name);

            std::unique_ptr<xlsx::FormatReader> book;
            std::vector<std::string> sheets;
            try {
                book = std::make_unique<xlsx::FormatReader>(file);
                sheets = book->sheet_names();
                // Styles and shared strings serve every sheet: damage there is the file's.
                book->styles();
                book->package().shared_strings();
            } catch (const std::exception& e) {
                VELTARA_LOG_WARNING("file " + path_text(file) + " cannot be read: " + e.what());
                errors.emplace_back(stem, kBadFileMessage);
                continue;
            }
            for (std::size_t i = 0; i < sheets.size(); ++i) {
                std::string sheet_name = result_sheet_name(name, i + 1, [&](const std::string& n) { return sheet_names.taken(n); });
                sheet_names.add(sheet_name);
                xlsx::Sheet& target = wb.add_sheet(sheet_name);
                try {
                    support_functions::copy_sheet(*book, sheets[i], wb, target);
                    ++counter;
                } catch (const std::exception& e) {
                    VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheets[i] + " cannot be copied: " + e.what());
                    errors.emplace_back(stem, "Не удалось обработать лист " + sheets[i] + ". Возможно лист поврежден");
                }
            }
        }

        if (wb.sheet_count() == 1) {
            save(wb, out_folder / u8path("Отсутствуют целые файлы " + current_time + ".xlsx"));
        } else {
            wb.remove_sheet(kAloneSheet);
            save(wb, out_folder / u8path("Свод " + current_time + ".xlsx"));
        }
        if (!errors.empty()) save(error_workbook(errors), out_folder / u8path("Ошибки " + current_time + ".xlsx"));
        sink.info(kDoneMessage);
    } catch (const BadResultPath& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kPathMessage);
    } catch (const FileNotWritten& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(kFileOpenMessage);
    }
}

}  // namespace veltara::union_file_xlsx
