#include "tables/collecting_report.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/folders.h"
#include "core/read_ahead.h"
#include "core/table.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_cells.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_copy.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::collecting_report {

namespace {

namespace sf = support_functions;

// One sheet of the output, laid out as the reference sheet of that name.
struct OutputSheet {
    std::string name;
    std::size_t cols = 0;      // the reference sheet's columns up to its last value
    std::size_t next_row = 0;  // where the next merged row goes (0-based)
};

struct Output {
    xlsx::Workbook book{false};
    std::vector<OutputSheet> sheets;  // in the reference's order
    std::optional<std::size_t> find(std::string_view name) const {
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].name == name) return i;
        return std::nullopt;
    }
};

// A sheet of the parameter workbook of variant В and its header rows.
struct SheetParam {
    std::string sheet;
    std::size_t skip = 0;
};

// A sheet of a data file matched to a sheet of the output.
struct Match {
    std::size_t output = 0;
    std::string sheet;
    std::size_t skip = 0;
};

// A data sheet as merged: its columns up to its last value in any row, and
// its rows below the skipped ones that hold anything.
struct DataSheet {
    std::size_t cols = 0;
    std::vector<std::vector<Cell>> rows;
};

class Errors {
public:
    Errors() : table_({"Название файла", "Наименование листа", "Тип ошибки", "Описание ошибки"}) {}
    void add(const std::string& file, const std::string& sheet, const std::string& kind, const std::string& text) {
        table_.add_row({Cell(file), Cell(sheet), Cell(kind), Cell(text)});
    }
    const Table& table() const { return table_; }
    // The rows of `other` after these.
    void append(const Errors& other) {
        for (std::size_t r = 0; r < other.table_.rows(); ++r) table_.add_row(other.table_.row(r));
    }

private:
    Table table_;
};

constexpr const char* kSheetsDiffer = "Не совпадает количество или название листов в файле";

std::size_t read_skip_rows(const std::string& text) {
    const auto n = text::parse_whole_number(text);
    if (!n || *n < 0) throw Error(Failure::NotWholeNumber, "rows to skip: \"" + text + "\"");
    return static_cast<std::size_t>(*n);
}

// The output prepared from the reference: every sheet up to its last row
// holding a value, moved one column to the right under "Файл откуда взяты
// данные" in A1. Without `keep_first_widths` the first sheet's column
// settings are left behind (its widths are fitted to the merged text).
Output prepare_output(const std::string& reference_file, bool keep_first_widths) {
    Output out;
    try {
        const fs::path path = u8path(reference_file);
        xlsx::Reader reader(path);
        xlsx::FormatReader formats(path);
        const auto& names = reader.sheet_names();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const xlsx::SheetExtent extent = xlsx::read_extent(reader, names[i]);
            sf::CopyPlacement at;
            at.col_offset = 1;
            at.last_row = extent.rows == 0 ? std::nullopt : std::optional<std::size_t>(extent.rows - 1);
            at.column_settings = keep_first_widths || i > 0;
            xlsx::Sheet& sheet = out.book.add_sheet(names[i]);
            if (extent.rows > 0) sf::copy_sheet(formats, names[i], out.book, sheet, at);
            sheet.set(0, 0, Cell(kFileColumn));
            out.sheets.push_back(OutputSheet{names[i], extent.cols, std::max<std::size_t>(extent.rows, 1)});
        }
    } catch (const std::exception& e) {
        throw Error(Failure::BadEtalonFile, std::string("reference workbook: ") + e.what());
    }
    return out;
}

// Variant В: the sheets and their header rows, a later row for a sheet
// replacing an earlier one in its place.
std::vector<SheetParam> read_params(const std::string& params_file) {
    std::error_code ec;
    const fs::path path = u8path(params_file);
    if (params_file.empty() || !fs::is_regular_file(path, ec))
        throw Error(Failure::NotFoundPath, "no parameter workbook " + params_file);
    std::vector<SheetParam> params;
    try {
        xlsx::Reader reader(path);
        if (reader.sheet_names().empty()) throw xlsx::XlsxError("no sheet");
        reader.for_each_row(reader.sheet_names().front(), xlsx::CellMode::Text, [&](xlsx::RowView row) {
            const std::string sheet = row.cells.empty() ? std::string() : row.cells[0].to_text();
            if (sheet.empty()) return true;
            const auto skip = text::parse_whole_number(row.cells.size() > 1 ? row.cells[1].to_text() : "");
            if (!skip || *skip < 0) throw Error(Failure::BadParamsRows, sheet);
            auto same = std::find_if(params.begin(), params.end(), [&](const SheetParam& p) { return p.sheet == sheet; });
            if (same != params.end()) same->skip = static_cast<std::size_t>(*skip);
            else params.push_back(SheetParam{sheet, static_cast<std::size_t>(*skip)});
            return true;
        });
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadParamsFile, std::string("parameter workbook: ") + e.what());
    }
    return params;
}

void check_params_sheets(const std::vector<SheetParam>& params, const Output& out) {
    std::vector<std::string> missing;
    for (const auto& p : params)
        if (!out.find(p.sheet)) missing.push_back(p.sheet);
    if (!missing.empty()) throw Error(Failure::NotSameSheets, text::name_set_text(missing));
}

// The file's sheets matched to the output's, or nothing when they do not
// match (the error row is then added).
std::optional<std::vector<Match>> match_sheets(HarvestVariant variant, const std::vector<std::string>& file_sheets,
                                               const Output& out, const std::vector<SheetParam>& params,
                                               std::size_t skip, const std::string& name, Errors& errors) {
    auto has = [&](const std::string& s) { return std::find(file_sheets.begin(), file_sheets.end(), s) != file_sheets.end(); };
    auto differ = [&] {
        errors.add(name, "", kSheetsDiffer, "Листы, которые есть в файле: " + text::join(file_sheets, ","));
        return std::nullopt;
    };
    std::vector<Match> matches;
    switch (variant) {
        case HarvestVariant::ByName: {
            for (std::size_t i = 0; i < out.sheets.size(); ++i) {
                if (has(out.sheets[i].name)) {
                    matches.push_back(Match{i, out.sheets[i].name, skip});
                    continue;
                }
                if (file_sheets.size() != out.sheets.size()) return differ();
                std::vector<std::string> extra;
                for (const auto& s : file_sheets)
                    if (!out.find(s)) extra.push_back(s);
                errors.add(name, "", "Названия листов отличаются от эталонных",
                           "Отличаются следующие названия листов " + text::name_set_text(extra));
                return std::nullopt;
            }
            break;
        }
        case HarvestVariant::ByPosition:
            if (file_sheets.size() != out.sheets.size()) return differ();
            for (std::size_t i = 0; i < out.sheets.size(); ++i) matches.push_back(Match{i, file_sheets[i], skip});
            break;
        case HarvestVariant::ByParams:
            for (const auto& p : params) {
                if (!has(p.sheet)) return differ();
                matches.push_back(Match{*out.find(p.sheet), p.sheet, p.skip});
            }
            break;
    }
    return matches;
}

DataSheet read_data_sheet(const xlsx::Reader& reader, const std::string& sheet, std::size_t skip) {
    DataSheet data;
    reader.for_each_row(sheet, xlsx::CellMode::Text, [&](xlsx::RowView row) {
        data.cols = std::max(data.cols, row.cells.size());
        if (row.number <= skip) return true;
        if (std::all_of(row.cells.begin(), row.cells.end(), [](const Cell& c) { return c.empty_or_missing(); }))
            return true;
        data.rows.push_back(std::move(row.cells));
        return true;
    });
    return data;
}

// Every matched sheet must have the reference sheet's columns; each one
// that has not gets its error row.
bool columns_fit(const std::vector<Match>& matches, const std::vector<DataSheet>& data, const Output& out,
                 const std::string& name, Errors& errors) {
    bool fit = true;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const OutputSheet& ref = out.sheets[matches[i].output];
        if (data[i].cols == ref.cols) continue;
        fit = false;
        errors.add(name, ref.name, "Количество колонок отличается от эталонного",
                   "Ожидалось " + std::to_string(ref.cols) + " колонок, а в листе " + std::to_string(data[i].cols));
    }
    return fit;
}

// The file's short name, the row's cells, then its position among the data
// rows of its sheet.
void append_rows(Output& out, std::size_t output, DataSheet& data, const std::string& name) {
    OutputSheet& target = out.sheets[output];
    xlsx::Sheet& sheet = out.book.sheet_at(output);
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        const std::size_t row = target.next_row++;
        auto& cells = data.rows[i];
        sheet.reserve_row(row, cells.size() + 2);
        sheet.set(row, 0, Cell(name));
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (!cells[c].empty_or_missing()) sheet.set(row, c + 1, std::move(cells[c]));
        sheet.set(row, target.cols + 1, Cell(static_cast<double>(i + 1)));
    }
}

// One data file as read: its error rows, and its sheets' rows when they
// are to be merged.
struct FileRead {
    std::string name;
    Errors errors;
    std::vector<Match> matches;
    std::vector<DataSheet> data;
};

// Reads one data file: its sheets matched, their columns checked. Touches
// nothing but the file and the output's sheet names and column counts.
FileRead read_file(const fs::path& file, HarvestVariant variant, const std::vector<SheetParam>& params,
                   std::size_t skip, const Output& out) {
    FileRead f;
    f.name = sf::data_file_short_name(file_name_text(file));
    try {
        xlsx::Reader reader(file);
        auto matches = match_sheets(variant, reader.sheet_names(), out, params, skip, f.name, f.errors);
        if (!matches) return f;
        std::vector<DataSheet> data;
        for (const Match& m : *matches) data.push_back(read_data_sheet(reader, m.sheet, m.skip));
        if (!columns_fit(*matches, data, out, f.name, f.errors)) return f;
        f.matches = std::move(*matches);
        f.data = std::move(data);
    } catch (const xlsx::XlsxError&) {
        f.errors.add(f.name, "Не удалось обработать файл", "При открытии файла возникла ошибка",
                     "Проверьте указанный файл на целостность и соответствие содержимого эталонному файлу");
    }
    return f;
}

// A file as read merged into the output, its error rows after the others.
void merge_file(FileRead&& f, Output& out, Errors& errors) {
    errors.append(f.errors);
    for (std::size_t i = 0; i < f.matches.size(); ++i) append_rows(out, f.matches[i].output, f.data[i], f.name);
}

// Variants А and Б: every column of the first sheet as wide as its longest
// text plus 2.
void fit_first_sheet(xlsx::Sheet& sheet) {
    sf::ColumnWidths widths(sheet.col_count());
    for (std::size_t r = 0; r < sheet.row_count(); ++r)
        for (const auto& e : sheet.row_entries(r)) widths.see(e.col, e.value);
    widths.apply(sheet);
}

void save(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink) {
    sf::save_output_as(wb, file, sink, Failure::NotFoundPath, Failure::FileLocked, Failure::TooLarge);
}

std::string box_text(const Error& e) {
    switch (e.kind()) {
        case Failure::NotSameSheets: return std::string(message(e.kind())) + e.what() + "!";
        case Failure::BadParamsRows: return std::string(message(e.kind())) + e.what();
        default: return std::string(message(e.kind()));
    }
}

void run(HarvestVariant variant, const std::string& skip_text, const std::string& reference_file,
         const std::string& data_folder, const std::string& end_folder, const std::optional<std::string>& params_file,
         MessageSink& sink) {
    const std::size_t skip = variant == HarvestVariant::ByParams ? 0 : read_skip_rows(skip_text);
    Output out = prepare_output(reference_file, variant == HarvestVariant::ByParams);
    std::vector<SheetParam> params;
    if (variant == HarvestVariant::ByParams) {
        params = read_params(params_file.value_or(""));
        check_params_sheets(params, out);
    }
    std::error_code ec;
    const fs::path result = u8path(end_folder);
    if (end_folder.empty() || !fs::is_directory(result, ec)) throw Error(Failure::NotFoundPath, "no result folder " + end_folder);

    const std::string reference_name = file_name_text(u8path(reference_file));
    std::vector<fs::path> files = sf::workbook_files(data_folder);
    std::erase_if(files, [&](const fs::path& p) { return file_name_text(p) == reference_name; });
    Errors errors;
    sink.progress_total(files.size());
    // Files are read a few at a time while the ones before are merged; the
    // reads see only the output's sheet names and column counts, which the
    // merge leaves as they are.
    read_ahead_in_order(
        files, read_ahead_threads(),
        [&](const fs::path& file) { return read_file(file, variant, params, skip, out); },
        [&](const fs::path& file, FileRead&& f) {
            sink.check_cancel();
            sink.progress(sf::data_file_short_name(file_name_text(file)));
            merge_file(std::move(f), out, errors);
        });

    const std::string time = file_time_text();
    if (variant != HarvestVariant::ByParams && !out.sheets.empty()) fit_first_sheet(out.book.sheet_at(0));
    const std::string prefix = "Слияние по варианту " + std::string(variant_letter(variant));
    save(out.book, result / u8path(prefix + " Общая таблица от " + time + ".xlsx"), sink);
    save(sf::write_error_sheet(errors.table(), {40, 30, 55, 100}), result / u8path(prefix + " Ошибки от " + time + ".xlsx"),
         sink);
    sink.info(kDoneMessage);
}

}  // namespace

std::string_view variant_letter(HarvestVariant variant) {
    switch (variant) {
        case HarvestVariant::ByName: return "А";
        case HarvestVariant::ByPosition: return "Б";
        case HarvestVariant::ByParams: return "В";
    }
    return "А";
}

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotWholeNumber: return "Введите целое число в поле для ввода количества пропускаемых строк!!!";
        case Failure::BadEtalonFile: return "Не удалось обработать эталонный файл. Возможно файл поврежден";
        case Failure::BadParamsFile:
            return "Не удалось обработать файл с параметрами слияния. Возможно файл поврежден";
        case Failure::BadParamsRows:
            return "В файле с параметрами слияния в колонке B должно быть целое число строк, которые нужно "
                   "пропустить. Проверьте строку листа ";
        case Failure::NotSameSheets:
            return "Не совпадают следующие названия листов в файле параметров и в эталонном файле\n";
        case Failure::FileLocked: return "Закройте файл выбранный эталонным или файлы из обрабатываемой папки";
        case Failure::NotFoundPath:
            return "Выберите файл с параметрами!\nЕсли вы выбрали файл с параметрами, а ошибка повторяется,то "
                   "перенесите папку \nс файлами которые вы хотите обработать в корень диска. Проблема может быть в "
                   "\n в слишком длинном пути к обрабатываемым файлам или конечной папке";
        case Failure::TooLarge: return sf::kTooLargeMessage;
    }
    return "";
}

void union_tables(HarvestVariant checkbox_harvest, const std::string& merger_entry_skip_rows,
                  const std::string& file_standard_merger, const std::string& dir_name,
                  const std::string& path_to_end_folder_merger, const std::optional<std::string>& params_harvest,
                  MessageSink& sink) {
    try {
        run(checkbox_harvest, merger_entry_skip_rows, file_standard_merger, dir_name, path_to_end_folder_merger,
            params_harvest, sink);
    } catch (const Error& e) {
        sink.error(box_text(e));
    }
}

}  // namespace veltara::collecting_report
