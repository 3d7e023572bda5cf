/*
 * Splits the first sheet of a workbook by the values of one column. split_table checks the column
 * number, reads the table as text, lets make_parts clean the column and group the row numbers, and
 * hands table and groups to the writer of the chosen variant. Both writers fill sheets through
 * write_part and keep a UniqueNames set for the whole run, since different values can shorten or
 * clean to the same name. Failures travel as Error up to split_table, which shows them.
 */
#include "tables/split_table.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_failure.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::split_table {

namespace {

namespace sf = support_functions;

// Counted in characters rather than bytes, so a Cyrillic name is not cut in the middle of a
// letter.
constexpr std::size_t kFileNameChars = 40;

bool is_control(char c) {
    // Plain char may be signed. Without the cast the bytes of UTF-8 letters could be negative,
    // compare below 0x20 and be taken for control characters.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Characters that never stand in a file name of ours: the separators and the
// characters Windows refuses, the blank, and every control character (NUL,
// tab, line breaks included).
bool is_replaced_in_file_name(char c) {
    switch (c) {
        case '\'': case '+': case '(': case ')': case '<': case '>': case ' ': case ':':
        case '"': case '?': case '*': case '|': case '\\': case '/':
            return true;
        default:
            return is_control(c);
    }
}

// Header in row 1, the part's rows below it, no styling; every column as wide
// as its longest text plus 2.
void write_part(xlsx::Sheet& sheet, const Table& table, const std::vector<std::size_t>& rows) {
    sf::ColumnWidths widths(table.cols());
    for (std::size_t c = 0; c < table.cols(); ++c) {
        Cell name(table.name(c));
        // The width is noted before the cell is moved into the sheet.
        widths.see(c, name);
        sheet.set(0, c, std::move(name));
    }
    // i is the row within the part and rows[i] the row in the table: table rows 0 and 4 land in
    // sheet rows 1 and 2, below the header in row 0.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t c = 0; c < table.cols(); ++c) {
            const Cell& v = table.at(rows[i], c);
            // A missing cell is neither written nor measured.
            if (v.missing()) continue;
            widths.see(c, v);
            sheet.set(i + 1, c, v);
        }
    }
    widths.apply(sheet);
}

// Throws Error with NotFoundPath, BadWorkbook or TooLargeTable, so split_table needs no handler
// for XlsxError.
Table read_first_sheet(const std::string& file) {
    std::error_code ec;
    const fs::path path = u8path(file);
    if (file.empty() || !fs::exists(path, ec)) throw Error(Failure::NotFoundPath, "no file " + file);
    try {
        xlsx::Reader reader(path);
        // This is an Error, not an XlsxError, so the handler below does not touch it.
        if (reader.sheet_names().empty()) throw Error(Failure::BadWorkbook, "no sheet in " + file);
        return reader.read_table(reader.sheet_names().front(), xlsx::CellMode::Text);
    } catch (const xlsx::XlsxError& e) {
        if (e.kind() == xlsx::XlsxError::Kind::TableTooLarge) throw Error(Failure::TooLargeTable, e.what());
        throw Error(Failure::BadWorkbook, e.what());
    }
}

// The folder must already exist; it is not created here.
fs::path result_folder(const std::string& folder) {
    std::error_code ec;
    const fs::path path = u8path(folder);
    if (folder.empty() || !fs::is_directory(path, ec)) throw Error(Failure::NotFoundPath, "no result folder " + folder);
    return path;
}

// Saves a result, never over the input file.
void save(const xlsx::Workbook& wb, const fs::path& file, const fs::path& input, MessageSink& sink) {
    sf::save_output_as(wb, file, sink, Failure::NotFoundPath, Failure::FileNotWritten, Failure::FileNotWritten,
                       {.input = input, .stop_on_cancel = true});
}

// The next part, unless the user asked the run to stop.
void begin_part(const std::string& value, MessageSink& sink) {
    sink.check_cancel();
    sink.progress(value);
}

// Variant А: every part on a sheet of one workbook.
void write_one_workbook(const Table& table, const SplitGroups& parts, const fs::path& file, const fs::path& input,
                        MessageSink& sink) {
    // Nothing is saved until every part has its sheet, so stopping between parts leaves no file.
    xlsx::Workbook wb(true);
    // "Sheet" is there from the start: no part may take its name.
    text::UniqueNames used;
    used.add("Sheet");
    for (std::size_t i = 0; i < parts.values.size(); ++i) {
        begin_part(parts.values[i], sink);
        std::string name = sf::big_dct_sheet_name(parts.values[i], i, used);
        // Inserting at i pushes the initial "Sheet" back each time: with three parts they take
        // positions 0 to 2 and "Sheet" ends at 3.
        write_part(wb.insert_sheet(std::move(name), i), table, parts.rows[i]);
    }
    save(wb, file, input, sink);
}

// Variant Б: every part in a workbook of its own.
void write_separate_files(const Table& table, const SplitGroups& parts, const fs::path& folder, const fs::path& input,
                          MessageSink& sink) {
    text::UniqueNames used;
    // In the input's own folder a part named like the input takes another name.
    std::error_code ec;
    // With the error_code overload a failed comparison gives false, and no name is set aside. save
    // receives the input path in either case.
    if (fs::equivalent(folder, input.parent_path(), ec)) {
        used.add(file_name_text(input.stem()));
    }
    for (std::size_t i = 0; i < parts.values.size(); ++i) {
        begin_part(parts.values[i], sink);
        std::string name = file_name(parts.values[i], i, used);
        // Each part is saved before the next begins, so one part's workbook is held at a time and
        // finished files remain when a later part fails.
        xlsx::Workbook wb(true);
        write_part(wb.sheet_at(0), table, parts.rows[i]);
        save(wb, folder / u8path(name + ".xlsx"), input, sink);
    }
}

}  // namespace

// Just one single blank counts as empty; two blanks or an empty text stay as they are. A cell that
// already holds the text of kNotFilled falls into the same part as the empty ones.
std::string clean_value(const Cell& value) {
    if (value.missing()) return kNotFilled;
    std::string text = value.to_text();
    if (text == " ") return kNotFilled;
    return text;
}

// values and rows share one index, and index maps a value to it. The column a, b, a gives the
// values a, b with the rows {0, 2} and {1}. A table without rows gives no parts.
SplitGroups make_parts(Table& table, std::size_t column) {
    SplitGroups parts;
    std::unordered_map<std::string, std::size_t> index;
    Column& col = table.col(column);
    for (std::size_t r = 0; r < col.size(); ++r) {
        std::string v = clean_value(col[r]);
        auto [it, added] = index.try_emplace(v, parts.values.size());
        if (added) {
            parts.values.push_back(v);
            parts.rows.emplace_back();
        }
        parts.rows[it->second].push_back(r);
        // The cleaned value goes back into the table, so the written parts show it too. It is
        // moved last because the lookup and the list above still need it.
        col[r] = Cell(std::move(v));
    }
    return parts;
}

// The order of steps matters: cutting and replacing come first, then the checks for points,
// emptiness and reserved names look at the cleaned text, and claim comes last so that uniqueness
// applies to the final form. For example, "a/b" and "a:b" both become "a_b", and claim has to tell
// them apart.
std::string file_name(const std::string& value, std::size_t position, text::UniqueNames& used) {
    std::string name = text::utf8_prefix(value, kFileNameChars);
    // Every replaced character is ASCII, so bytes are replaced in place.
    for (char& c : name)
        if (is_replaced_in_file_name(c)) c = '_';
    // Names made of points only ("." and "..") are no names of files.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos) std::fill(name.begin(), name.end(), '_');
    // Reached when the value itself is an empty text, as replacing keeps the length.
    if (name.empty()) name = "_" + std::to_string(position);
    if (is_reserved_device_name(name)) name = "_" + name;
    return used.claim(name, position);
}

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotCorrectNumber: return "Порядковые номера колонок начинаются с 1 !!!";
        case Failure::BadWorkbook: return sf::kDamagedFileMessage;
        case Failure::NotFoundColumn: return "В таблице нет колонки с таким порядковым номером";
        case Failure::ExceedingQuantity:
            return "Количество уникальных значений в выбранной колонке больше 253!!!\nВыберите вариант Б для создания "
                   "отдельных файлов или уменьшите количество уникальных значений";
        case Failure::FileNotWritten: return sf::kCloseFilesMessage;
        case Failure::NotFoundPath: return sf::kPathProblemMessage;
        case Failure::TooLargeTable: return xlsx::kTableTooLargeMessage;
    }
    return {};
}

void split_table(const std::string& file_data_split, std::int64_t number_column, SplitVariant checkbox_split,
                 const std::string& path_to_end_folder, MessageSink& sink) {
    try {
        // Checked before the file is opened. It also makes the unsigned cast and the subtraction
        // of 1 below valid.
        if (number_column < 1) throw Error(Failure::NotCorrectNumber, "column position " + std::to_string(number_column));
        Table table = read_first_sheet(file_data_split);
        if (static_cast<std::uint64_t>(number_column) > table.cols())
            throw Error(Failure::NotFoundColumn, "no column " + std::to_string(number_column));
        // The user counts columns from 1, the table from 0. This call also changes the table, so
        // it must precede the writing.
        SplitGroups parts = make_parts(table, static_cast<std::size_t>(number_column - 1));
        const std::string current_time = file_time_text();

        const bool one_workbook = checkbox_split == SplitVariant::OneWorkbook;
        // The limit concerns sheets in one workbook; separate files have none here.
        if (one_workbook && parts.values.size() > kMaxParts)
            throw Error(Failure::ExceedingQuantity, std::to_string(parts.values.size()) + " distinct values");
        const fs::path folder = result_folder(path_to_end_folder);

        sink.progress_total(parts.values.size());
        if (one_workbook)
            write_one_workbook(table, parts, folder / u8path("Вариант А один файл " + current_time + ".xlsx"),
                               u8path(file_data_split), sink);
        else
            write_separate_files(table, parts, folder, u8path(file_data_split), sink);
        // Reached once every part is saved, as a failure or a cancellation leaves the block
        // earlier.
        sink.info(kSuccessMessage);
    } catch (const Error& e) {
        // These two kinds are logged as well as shown; the others are just shown. Exceptions other
        // than Error, cancellation among them, go on to the caller.
        if (e.kind() == Failure::FileNotWritten || e.kind() == Failure::TooLargeTable) VELTARA_LOG_EXCEPTION(e);
        sink.error(e.text());
    }
}

}  // namespace veltara::split_table
