/*
 * Gathers matching rows from many workbooks, sorts them by a key column and writes one general
 * workbook, one workbook per key value and one workbook of errors. The typed numbers are checked
 * first, then run drives the steps in a fixed order: gather fills a Gathered, sort_by_key reorders
 * its table and returns the keys, and write_per_value groups rows by those keys. Problems with a
 * single file or value become rows in the shared error table and the work goes on. An Error ends
 * the run and is shown as a message box.
 */
#include "tables/structuring_data.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/folders.h"
#include "core/table.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::structuring_data {

namespace {

namespace sf = support_functions;

// Upper bound that convert_params puts on the number of gathered columns, before any row is
// resized to that width.
constexpr std::size_t kMaxColumns = xlsx::kMaxCols;
// The longest path of a per-value workbook, and of its folder, in characters.
constexpr std::size_t kMaxPathChars = 254;
// A folder near this limit leaves little room for names: with 246 characters, 246 + 1 + 2 + 5 =
// 254, so only names of up to two characters fit and longer ones become error rows.
constexpr std::size_t kMaxFolderChars = 250;
// A cut name leaves this many characters of the path for the folder.
constexpr std::size_t kCutBase = 245;
// The longest file name (with ".xlsx") most file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;
// Digits a number cell holds exactly.
constexpr std::size_t kMaxExactDigits = 15;

// Also the heading of column 0 in the gathered table, in front of the data columns.
constexpr const char* kFileColumn = "Название файла";

// What the steps hand on to each other. The error table stays open until the end, because
// write_per_value adds to it after gathering is over.
struct Gathered {
    Table table;
    Table errors{std::vector<std::string>{"Название файла", "Описание ошибки"}};
};

// For cols = 3 the headings are the file column, "1", "2" and "3". With the file name at index 0,
// a data column counted from 1 has that same number as its index here, so number_main_column is
// used on this table without an offset.
Table gathered_table(std::size_t cols) {
    std::vector<std::string> names{kFileColumn};
    for (std::size_t c = 1; c <= cols; ++c) names.push_back(std::to_string(c));
    return Table(std::move(names));
}

// The kept rows of one workbook: its first columns, padded, the short name
// in front, only rows whose key column holds a value. Throws XlsxError.
std::vector<std::vector<Cell>> read_rows(const xlsx::Reader& reader, const std::string& sheet, const std::string& name,
                                         const StructuringParams& p) {
    std::vector<std::vector<Cell>> rows;
    reader.for_each_row(sheet, xlsx::CellMode::Typed, [&](xlsx::RowView row) {
        if (row.number <= p.quantity_header) return true;
        // Must come before the key cell is read: a short row may end before it. convert_params
        // keeps the key column within quantity_cols, so after the resize the index on the next
        // line is in range.
        row.cells.resize(p.quantity_cols);
        if (row.cells[p.number_main_column - 1].empty_or_missing()) return true;
        std::vector<Cell> out{Cell(name)};
        out.insert(out.end(), std::make_move_iterator(row.cells.begin()), std::make_move_iterator(row.cells.end()));
        rows.push_back(std::move(out));
        return true;
    });
    return rows;
}

// A missing sheet or an XlsxError costs one error row and ends this file only; gather then goes on
// with the next.
void gather_file(const fs::path& file, const std::string& sheet, const StructuringParams& p, Gathered& g) {
    const std::string name = file_name_text(file);
    try {
        xlsx::Reader reader(file);
        if (!reader.has_sheet(sheet)) {
            g.errors.add_row({Cell(name), Cell("Не найден лист с указанным названием " + sheet)});
            return;
        }
        // read_rows returns the complete list before the first row is added, so a file that turns
        // out damaged halfway leaves none of its rows in the table.
        for (auto& row : read_rows(reader, sheet, sf::data_file_short_name(name), p)) g.table.add_row(std::move(row));
    } catch (const xlsx::XlsxError&) {
        g.errors.add_row({Cell(name), Cell(sf::kDamagedFileMessage)});
    }
}

Gathered gather(const std::string& data_folder, const std::string& sheet, const StructuringParams& p,
                MessageSink& sink) {
    Gathered g{gathered_table(p.quantity_cols)};
    const std::vector<fs::path> files = sf::folder_files(data_folder);
    // The total counts workbook names only, since progress is reported just for those. Files of
    // the old formats get an error row without progress, and other files are passed over.
    sink.progress_total(static_cast<std::size_t>(std::count_if(
        files.begin(), files.end(), [](const fs::path& f) { return sf::is_workbook_name(file_name_text(f)); })));
    for (const fs::path& file : files) {
        sink.check_cancel();
        const std::string name = file_name_text(file);
        if (sf::is_old_spreadsheet_name(name)) {
            g.errors.add_row({Cell(name), Cell("Программа обрабатывает файлы с разрешением xlsx,xlsm. XLS и ODS "
                                               "файлы не обрабатываются !")});
        } else if (sf::is_workbook_name(name)) {
            sink.progress(sf::data_file_short_name(name));
            gather_file(file, sheet, p, g);
        }
    }
    return g;
}

// The key column as text, the rows sorted by it (by character codes, rows
// of one key in the order gathered), then every digit-only text as a number.
// Returns the keys of the sorted rows as the table now holds them, as text
// (a key "0123" has become 123).
std::vector<std::string> sort_by_key(Table& t, std::size_t key_col) {
    std::vector<std::string> keys(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r) keys[r] = t.at(r, key_col).to_text();
    std::vector<std::size_t> order(t.rows());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keys are compared as text even when they came from number cells: "10" sorts before "9", and
    // "0123" before "05" before "123".
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    Table sorted = t.take_rows(order);
    // order holds each row index once, so each key is moved out only once. After this line keys no
    // longer holds usable values.
    for (std::size_t i = 0; i < order.size(); ++i) sorted.at(i, key_col) = Cell(std::move(keys[order[i]]));
    // Runs over the whole table, column 0 included, so a file short name made only of digits also
    // becomes a number.
    for (std::size_t c = 0; c < sorted.cols(); ++c)
        for (Cell& v : sorted.col(c)) v = save_convert_to_int(v);
    t = std::move(sorted);
    // Read again after the conversion, so that entry i is the key of row i in the final table.
    // write_per_value relies on this alignment when it collects row numbers.
    std::vector<std::string> sorted_keys(t.rows());
    for (std::size_t i = 0; i < t.rows(); ++i) sorted_keys[i] = t.at(i, key_col).to_text();
    return sorted_keys;
}

// Cuts to max_chars characters, then drops whole characters until the name and the 5 bytes of
// ".xlsx" fit the byte limit. A name of 130 two-byte letters takes 260 bytes and is cut to 125
// letters, 250 bytes.
std::string cut_name(const std::string& name, std::size_t max_chars) {
    std::string cut = text::utf8_prefix(name, max_chars);
    while (cut.size() + 5 > kMaxNameBytes) cut = text::utf8_prefix(cut, text::utf8_length(cut) - 1);
    return cut;
}

// The file name of the value at `position` in the folder of `folder_chars`
// characters, or nothing when no name fits.
std::optional<std::string> per_value_name(const std::string& value, std::size_t position, std::size_t folder_chars,
                                          text::UniqueNames& used) {
    std::string name = used.claim(value_file_name(value), position);
    const std::size_t chars = text::utf8_length(name);
    // The 1 is the separator and the 5 is ".xlsx". With a folder of 100 characters and a name of
    // 200 the path would have 306, so the name is cut to 245 - 100 = 145 characters and the path
    // has 251.
    const bool too_long = folder_chars + 1 + chars + 5 > kMaxPathChars;
    if (!too_long && name.size() + 5 <= kMaxNameBytes) return name;
    // Guards the unsigned subtraction below: a folder of 244 characters still leaves one character
    // for the name, a longer one leaves none.
    if (too_long && folder_chars + 1 > kCutBase) return std::nullopt;
    const std::size_t keep = too_long ? kCutBase - folder_chars : chars;
    std::string cut = cut_name(name, keep);
    if (used.taken(cut)) {
        // The cut made it equal to a name given before: the position tells them apart.
        const std::string suffix = "_" + std::to_string(position);
        // The suffix is plain ASCII, so its size is its length in characters. At least one
        // character of the name has to remain in front of it, and the subtraction below must not
        // wrap.
        if (keep <= suffix.size()) return std::nullopt;
        cut = cut_name(name, keep - suffix.size()) + suffix;
        if (used.taken(cut)) return std::nullopt;
    }
    used.add(cut);
    return cut;
}

// The one place where the three ways a save can fail are tied to this module's Failure kinds; the
// general, per-value and error workbooks all go through it.
void save(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink) {
    sf::save_output_as(wb, file, sink, Failure::NotFoundPath, Failure::FileLocked, Failure::TooLarge);
}

// One workbook per distinct key value in the folder "По отдельности".
void write_per_value(const Table& t, const std::vector<std::string>& keys, const fs::path& result, Table& errors,
                     MessageSink& sink) {
    const fs::path folder = result / u8path(kSubFolder);
    const std::string folder_text = path_text(folder);
    const std::size_t folder_chars = text::utf8_length(folder_text);
    // Checked once before the loop, because the folder is common to all values. The throw ends the
    // run, while a single name that does not fit only costs an error row.
    if (folder_chars > kMaxFolderChars) throw Error(Failure::OverLenPathDir, folder_text);
    // The distinct values in the order they first come, each with its rows:
    // keys that sorted apart ("0123", "123") may name one value once made numbers.
    std::vector<std::string> values;
    std::vector<std::vector<std::size_t>> rows_of;
    {
        // The views point into keys, which stays unchanged during the loop. Views into values
        // would dangle once that vector grows.
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t r = 0; r < keys.size(); ++r) {
            // The size is taken before the push, so it is the slot the new value is about to get.
            // Keys 123, 5, 123 give the values 123 and 5 with the rows {0, 2} and {1}.
            const auto [at, added] = index.emplace(keys[r], values.size());
            if (added) {
                values.push_back(keys[r]);
                rows_of.emplace_back();
            }
            rows_of[at->second].push_back(r);
        }
    }
    text::UniqueNames used;
    for (std::size_t position = 0; position < values.size(); ++position) {
        sink.check_cancel();
        const std::string& value = values[position];
        const std::vector<std::size_t>& rows = rows_of[position];
        const auto name = per_value_name(value, position, folder_chars, used);
        if (!name) {
            errors.add_row({Cell(value), Cell("Не удалось сохранить файл с названием: " + value +
                                              ". Слишком длинное название, попробуйте уменьшить длину значения или "
                                              "обработайте это значение вручную")});
            continue;
        }
        std::error_code ec;
        // Reached only when a value has a usable name, so a run without kept rows creates no
        // folder. The error_code form does not throw a filesystem_error, which the catch in
        // processing_structuring_data would not take.
        fs::create_directories(folder, ec);
        xlsx::Workbook wb(true);
        sf::write_df_up_to_sheet(wb, wb.sheet_at(0), t.take_rows(rows));
        save(wb, folder / u8path(*name + ".xlsx"), sink);
    }
}

std::string box_text(const Error& e) {
    switch (e.kind()) {
        case Failure::OverLenPathDir:
            return std::string(message(e.kind())) + e.what() + "\nВыберите другую папку с более коротким путем к ней.";
        case Failure::NotFoundPath:
        case Failure::FileLocked: return "Ошибка " + std::string(e.what()) + std::string(message(e.kind()));
        // These show the fixed message alone; the detail stored in the Error, such as the three
        // typed texts, stays out of the box.
        case Failure::NotCorrectParams:
        case Failure::TooLarge: break;
    }
    return std::string(message(e.kind()));
}

// The general workbook is saved before the per-value ones, so it remains if their folder path
// proves too long. The error workbook comes last because write_per_value may still add rows to it.
// The time is taken once, which gives both file names the same stamp.
void run(const std::string& data_folder, const std::string& result_folder, const std::string& name_sheet,
         const StructuringParams& p, MessageSink& sink) {
    Gathered g = gather(data_folder, name_sheet, p, sink);
    const std::string time = file_time_text();
    const std::vector<std::string> keys = sort_by_key(g.table, p.number_main_column);
    const fs::path result = u8path(result_folder);

    xlsx::Workbook general = sf::write_df_up_to_excel({{"Общий свод", g.table}});
    sf::del_sheet(general, {"Sheet"});
    save(general, result / u8path("Общий результат " + time + ".xlsx"), sink);
    write_per_value(g.table, keys, result, g.errors, sink);
    save(sf::write_error_sheet(g.errors, {30, 40, 50}), result / u8path("ОШИБКИ от " + time + ".xlsx"), sink);

    if (g.errors.rows() > 0) sink.warning(kErrorsWarning);
    sink.info(kDoneMessage);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotCorrectParams:
            return "Неправильные параметры! Количество строк заголовка, порядковый номер колонки с извлекаемыми "
                   "данными, количество колонок с данными которые нужно извлечь\nдолжны быть записаны ЦЕЛЫМИ числами "
                   "например 5.";
        case Failure::OverLenPathDir: return "Указан слишком длинный путь к конечной папке ";
        case Failure::NotFoundPath:
            return "\n\nПеренесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может быть\n "
                   "в слишком длинном пути к обрабатываемым файлам или конечной папке.";
        case Failure::FileLocked: return "\n\nЗакройте все файлы созданные Тарисой.";
        case Failure::TooLarge: return sf::kTooLargeMessage;
    }
    // Reached only for a value outside the enum, as each kind returns above.
    return "";
}

StructuringParams convert_params(const std::string& quantity_header, const std::string& number_main_column,
                                 const std::string& quantity_cols) {
    const auto header = text::parse_whole_number(quantity_header);
    const auto key = text::parse_whole_number(number_main_column);
    const auto cols = text::parse_whole_number(quantity_cols);
    // The values are read only after all three are known to be present, and compared while still
    // signed: a header of -1 would turn into a huge count once cast. Key 4 with 3 columns is
    // refused, because that column would not be gathered.
    if (!header || !key || !cols || *header < 0 || *cols < 1 || *cols > static_cast<std::int64_t>(kMaxColumns) ||
        *key < 1 || *key > *cols)
        throw Error(Failure::NotCorrectParams, "header \"" + quantity_header + "\", key column \"" +
                                                   number_main_column + "\", columns \"" + quantity_cols + "\"");
    return StructuringParams{static_cast<std::size_t>(*header), static_cast<std::size_t>(*key),
                             static_cast<std::size_t>(*cols)};
}

Cell save_convert_to_int(const Cell& value) {
    const std::string* t = value.text_if();
    // The empty text must be turned away here, since all_of accepts it and stoll would throw. The
    // length limit also keeps stoll from overflowing.
    if (!t || t->empty() || t->size() > kMaxExactDigits) return value;
    // Signs, blanks and decimal points keep a text as it is: "007" becomes 7, while "-5" and
    // "12.5" stay text.
    if (!std::all_of(t->begin(), t->end(), [](char c) { return c >= '0' && c <= '9'; })) return value;
    return Cell(static_cast<double>(std::stoll(*t)));
}

// Different values can end up with one name, as "a/b" and "a:b" both give "a_b"; per_value_name
// keeps the files apart through UniqueNames.
std::string value_file_name(const std::string& value) {
    std::string name = value;
    for (char& c : name) {
        switch (c) {
            // Tab and line breaks are control characters too, so they have to be matched before
            // the default branch to become blanks and not "_".
            case ' ': case '\t': case '\n': case '\r': case '\f': case '\v': c = ' '; break;
            case '\b': case '\'': case '"': case '+': case '(': case ')': case '<': case '>':
            case ':': case '?': case '*': case '|': case '\\': case '/':
                c = '_';
                break;
            default:
                // The cast matters where char is signed: the bytes of a multi-byte UTF-8 letter
                // would be negative there, count as below 0x20 and be replaced.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
        }
    }
    if (is_reserved_device_name(name)) name = "_" + name;
    return name;
}

void processing_structuring_data(const std::string& data_folder, const std::string& result_folder,
                                 const std::string& name_sheet, const std::string& quantity_header,
                                 const std::string& number_main_column, const std::string& quantity_cols,
                                 MessageSink& sink) {
    try {
        // convert_params runs before the body of run, so wrong numbers are reported before any
        // folder is read or file written.
        run(data_folder, result_folder, name_sheet, convert_params(quantity_header, number_main_column, quantity_cols),
            sink);
    } catch (const Error& e) {
        sink.error(box_text(e));
    }
}

}  // namespace veltara::structuring_data
