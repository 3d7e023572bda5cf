#include "tables/union_file_xlsx.h"

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_copy.h"
#include "support/support_functions_failure.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::union_file_xlsx {

namespace {

using text::utf8_length;
using text::utf8_prefix;

void save(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink) {
    // Nothing the union writes is past a sheet's limits: its sheets are
    // copies of sheets. Its large result stops saving when the run is cancelled.
    support_functions::save_output_as(wb, file, sink, Failure::BadResultPath, Failure::FileNotWritten,
                                      Failure::FileNotWritten, {.stop_on_cancel = true});
}

// The error table as a plain table export with its running numbers.
xlsx::Workbook error_workbook(const std::vector<std::pair<std::string, std::string>>& errors) {
    Table t({kColumnFile, kColumnDescription});
    for (const auto& [file, text] : errors) t.add_row({Cell(file), Cell(text)});
    return support_functions::write_table_export(t, true);
}

// The result workbook being gathered and the problems met on the way.
struct Gathering {
    xlsx::Workbook wb{false};
    text::UniqueNames sheet_names;  // compared without regard to case
    std::set<std::string> taken;  // short names, letter case counting
    std::size_t counter = 1;
    std::vector<std::pair<std::string, std::string>> errors;
};

// Copies every sheet of one source workbook into the result, each under a
// sheet name of its own; a workbook or sheet that cannot be read becomes an
// error row.
void gather_file(const fs::path& file, const std::string& stem, Gathering& g) {
    std::string name = short_name(stem);
    if (g.taken.count(name)) name += "_" + std::to_string(g.counter);
    else g.taken.insert(name);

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
        g.errors.emplace_back(stem, support_functions::kDamagedFileMessage);
        return;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string sheet_name =
            result_sheet_name(name, i + 1, [&](const std::string& n) { return g.sheet_names.taken(n); });
        g.sheet_names.add(sheet_name);
        xlsx::Sheet& target = g.wb.add_sheet(sheet_name);
        try {
            support_functions::copy_sheet(*book, sheets[i], g.wb, target);
            ++g.counter;
        } catch (const std::exception& e) {
            VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheets[i] + " cannot be copied: " + e.what());
            g.errors.emplace_back(stem, "Не удалось обработать лист " + sheets[i] + ". Возможно лист поврежден");
        }
    }
}

}  // namespace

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

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadResultPath: return support_functions::kLongResultPathMessage;
        case Failure::FileNotWritten: return support_functions::kCloseFilesMessage;
    }
    return {};
}

void union_files_xlsx(const std::string& data_folder, const std::string& end_folder, MessageSink& sink) {
    const std::string current_time = file_time_text();
    try {
        std::error_code ec;
        const fs::path out_folder = u8path(end_folder);
        if (end_folder.empty() || !fs::is_directory(out_folder, ec))
            throw Error(Failure::BadResultPath, "no result folder " + end_folder);

        Gathering g;
        g.wb.add_sheet(kAloneSheet);
        g.sheet_names.add(kAloneSheet);
        const std::vector<fs::path> files = support_functions::workbook_files(data_folder);
        sink.progress_total(files.size());
        for (const fs::path& file : files) {
            sink.check_cancel();
            const std::string stem = support_functions::data_file_short_name(file_name_text(file));
            sink.progress(stem);
            gather_file(file, stem, g);
        }

        if (g.wb.sheet_count() == 1) {
            save(g.wb, out_folder / u8path("Отсутствуют целые файлы " + current_time + ".xlsx"), sink);
        } else {
            g.wb.remove_sheet(kAloneSheet);
            save(g.wb, out_folder / u8path("Свод " + current_time + ".xlsx"), sink);
        }
        if (!g.errors.empty())
            save(error_workbook(g.errors), out_folder / u8path("Ошибки " + current_time + ".xlsx"), sink);
        sink.info(kDoneMessage);
    } catch (const Error& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text());
    }
}

}  // namespace veltara::union_file_xlsx
