/*
 * Sums or counts the cells that a parameter workbook names, across the workbooks of a folder. The
 * entry point wraps run, which lists the files, reads and validates the parameters, resolves the
 * addresses, reads the data workbooks one by one and writes the results at the end. One Gathered
 * object carries the state through the run: its indicators, totals and collections share one
 * index, so they must be sized together before the first sheet is applied. Whether the folder
 * holds exactly one workbook decides the parameter layout, the reading function and the first
 * column of the check table.
 */
#include "tables/extract_data_from_xlsx.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_cells.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::extract_data_from_xlsx {

namespace {

namespace sf = support_functions;


// Both check_range and Gathered start from this header, so run can take over the parameter errors
// as a whole table and go on adding data file rows to it.
Table error_table() { return Table({"Название файла", "Описание ошибки"}); }

// An indicator as it is read: its cell, or why its address names none.
struct Indicator {
    // Cell is read; BadAddress and Range both yield an error row for each sheet applied, with
    // different texts.
    enum class Kind { Cell, BadAddress, Range };
    std::string name;
    std::string address;
    Kind kind = Kind::BadAddress;
    // Meaningful when kind is Cell; otherwise it stays at its default and must not be read.
    xlsx::CellRef ref;
};

// Keeps one entry per checked item, in the same order, including addresses that name no cell:
// those still need their column in the check table and their error rows. check_range looks at the
// beginning of an address, so the full parse happens here. For example, "A1:B2" passes there
// because it begins with a letter and a digit, and becomes a Range here if parse_range accepts it.
std::vector<Indicator> resolve(const Indicators& checked) {
    std::vector<Indicator> out;
    for (const auto& [name, address] : checked.items) {
        Indicator ind{name, address, Indicator::Kind::BadAddress, {}};
        if (auto ref = xlsx::parse_cell_ref(address)) {
            ind.kind = Indicator::Kind::Cell;
            ind.ref = *ref;
        } else if (address.find(':') != std::string::npos && xlsx::parse_range(address)) {
            ind.kind = Indicator::Kind::Range;
        }
        out.push_back(std::move(ind));
    }
    return out;
}

// What the run gathers.
struct Gathered {
    bool text_mode = false;
    // The order here fixes the index used by totals and collections, and the columns of check
    // after its first one.
    std::vector<Indicator> indicators;
    // Running sums of numeric mode; they stay 0 in text mode.
    std::vector<double> totals;
    // Running text of text mode, each answer closed by ";", which count_text_value later takes
    // apart.
    std::vector<std::string> collections;
    Table check;
    Table errors = error_table();
    std::size_t file_errors = 0;  // error rows of data files
    // Workbooks whose cells were applied. A workbook still counts when some of its indicators gave
    // error rows.
    std::size_t processed = 0;

    void error(const std::string& file, const std::string& text) {
        errors.add_row({Cell(file), Cell(text)});
        ++file_errors;
    }
};

// The cells of every indicator of one sheet (missing for those whose
// address names no cell). Throws XlsxError.
std::vector<Cell> read_sheet_cells(const xlsx::Reader& reader, const std::string& sheet,
                                   const std::vector<Indicator>& indicators) {
    // Just the real cells are requested, so this list can be shorter than the indicators.
    std::vector<xlsx::CellRef> refs;
    for (const auto& i : indicators)
        if (i.kind == Indicator::Kind::Cell) refs.push_back(i.ref);
    std::vector<Cell> read = xlsx::read_cells(reader, sheet, refs, xlsx::CellMode::Typed);
    std::vector<Cell> cells(indicators.size());
    // k advances only on indicators of kind Cell, which puts the shorter result back in step with
    // the indicators. With the kinds Cell, Range, Cell, two cells are read: read[0] goes to
    // cells[0], read[1] to cells[2], and cells[1] stays at its default.
    for (std::size_t i = 0, k = 0; i < indicators.size(); ++i)
        if (indicators[i].kind == Indicator::Kind::Cell) cells[i] = std::move(read[k++]);
    return cells;
}

// One sheet's cells into the totals and a check row named `row_name`; each
// indicator without a cell gets its error row instead.
void apply_sheet(const std::string& row_name, const std::vector<Cell>& cells, const std::string& file, Gathered& g) {
    // The row must end up with one cell more than there are indicators, to match the columns run
    // gives the check table.
    std::vector<Cell> row{Cell(row_name)};
    for (std::size_t i = 0; i < g.indicators.size(); ++i) {
        const Indicator& ind = g.indicators[i];
        if (ind.kind != Indicator::Kind::Cell) {
            const std::string lead = "При извлечении данных показателя " + ind.name + " из ячейки " + ind.address;
            g.error(file, ind.kind == Indicator::Kind::BadAddress
                              ? lead + " возникла ошибка. Проверьте правильность написания адреса ячейки. Правильный "
                                       "адрес это A2,F1211"
                              : lead + " возникла неопределенная ошибка");
            // The blank keeps the later indicators under their own headers.
            row.emplace_back();
            continue;
        }
        // The total takes the converted value while the check row below takes the cell as it was
        // read. A text in numeric mode therefore adds 0 but remains visible in the check table.
        const Cell add = check_data(cells[i], g.text_mode);
        if (g.text_mode) g.collections[i] += add.text();
        else g.totals[i] += add.number();
        row.push_back(cells[i]);
    }
    g.check.add_row(std::move(row));
}

// Builds the list for the error text, for example two names as "[", the first quoted, ", ", the
// second quoted, "]"; no names give "[]".
std::string sheet_list_text(const std::vector<std::string>& names) {
    std::string s = "[";
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + text::quoted_name(names[i]);
    return s + "]";
}

// Every sheet of the workbook becomes a check row named after the sheet, and all of them add to
// the same totals.
void read_single(const fs::path& file, Gathered& g) {
    const std::string name = file_name_text(file);
    try {
        xlsx::Reader reader(file);
        std::vector<std::vector<Cell>> sheets;
        // All sheets are read before the first is applied. If a later sheet throws, the totals and
        // the check table hold nothing of this workbook and it gets a single error row.
        for (const auto& sheet : reader.sheet_names()) sheets.push_back(read_sheet_cells(reader, sheet, g.indicators));
        for (std::size_t s = 0; s < sheets.size(); ++s) apply_sheet(reader.sheet_names()[s], sheets[s], name, g);
        g.processed = 1;
    } catch (const xlsx::XlsxError&) {
        g.error(name, sf::kDamagedFileMessage);
    }
}

// One workbook gives one check row, named after the file. A workbook without the wanted sheet, or
// one that cannot be read, gives an error row, leaves processed as it is and lets the run go on
// with the next file.
void read_one_of_many(const fs::path& file, const std::string& sheet, Gathered& g) {
    const std::string name = file_name_text(file);
    try {
        xlsx::Reader reader(file);
        if (!reader.has_sheet(sheet)) {
            g.error(name, "Среди листов " + sheet_list_text(reader.sheet_names()) + " не найден лист " + sheet +
                              ". Название листа из которого вы хотите получить данные должно быть на 2 строке файла "
                              "параметров в ячейке B2");
            return;
        }
        // The reading, which can throw XlsxError, is finished before anything is added to g.
        const std::vector<Cell> cells = read_sheet_cells(reader, sheet, g.indicators);
        apply_sheet(sf::data_file_short_name(name), cells, name, g);
        ++g.processed;
    } catch (const xlsx::XlsxError&) {
        g.error(name, sf::kDamagedFileMessage);
    }
}

// The parameter workbook: the sheet to read (B2, multi-workbook mode) and
// the indicator rows below the header (row 2 there, row 1 otherwise).
struct Params {
    // Stays empty in single-workbook mode, where every sheet is read.
    std::string sheet;
    Table rows;
};

// Throws Error with NotFoundPath when the file is not there and BadParamsFile when it cannot be
// read; run has written nothing yet at that point.
Params read_params(const std::string& file, bool one_file) {
    std::error_code ec;
    const fs::path path = u8path(file);
    // The error_code overload reports a failed check as false instead of throwing, so such a path
    // also ends as NotFoundPath.
    if (file.empty() || !fs::is_regular_file(path, ec)) throw Error(Failure::NotFoundPath, "no parameter workbook " + file);
    try {
        xlsx::Reader reader(path);
        // Guards front() below. The handler of this same try block catches it and turns it into
        // BadParamsFile.
        if (reader.sheet_names().empty()) throw xlsx::XlsxError("no sheet");
        const std::string& first = reader.sheet_names().front();
        Params p;
        // Rows and columns count from 0 here, so {1, 1} is B2.
        if (!one_file) p.sheet = xlsx::read_cells(reader, first, {{1, 1}}, xlsx::CellMode::Text)[0].to_text();
        // The header row counts from 1: with several workbooks row 2 holds the sheet name and
        // serves as the header, so indicators begin in row 3; with one workbook they begin in row
        // 2.
        p.rows = reader.read_table(first, xlsx::CellMode::Text, one_file ? 1 : 2);
        return p;
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadParamsFile, std::string("parameter workbook: ") + e.what());
    }
}

// Adds one number per indicator to pieces_per_indicator, 0 included, so the numbers sum to the
// rows of the table and text_counts_workbook can find each indicator's block.
Table text_counts_table(const Gathered& g, std::vector<std::size_t>& pieces_per_indicator) {
    Table t({"Название показателя", "Вариант показателя", "Количество"});
    for (std::size_t i = 0; i < g.indicators.size(); ++i) {
        const auto counts = count_text_value(g.collections[i]);
        pieces_per_indicator.push_back(counts.size());
        for (const auto& [piece, n] : counts)
            t.add_row({Cell(g.indicators[i].name), Cell(piece), Cell(static_cast<double>(n))});
    }
    return t;
}

// The text counts: the indicator's cell spans the rows of its pieces; the
// indicator and piece columns are written in the header's style.
xlsx::Workbook text_counts_workbook(const Gathered& g) {
    std::vector<std::size_t> spans;
    const Table t = text_counts_table(g, spans);
    xlsx::Workbook wb = sf::write_table_export(t, false);
    xlsx::Sheet& s = wb.sheet_at(0);
    xlsx::CellStyle style = sf::export_header_style();
    // Registered before the vertical alignment changes, so the piece column keeps the header style
    // as it is and just the name column is aligned to the top.
    const xlsx::StyleId piece_style = wb.add_style(style);
    style.valign = xlsx::VAlign::Top;
    const xlsx::StyleId name_style = wb.add_style(style);
    // Row 0 is the header. With spans 3 and 1 the first indicator covers rows 1 to 3 and the
    // second row 4; a span of 0 takes no row and leaves the position unchanged.
    std::size_t row = 1;
    for (std::size_t span : spans) {
        for (std::size_t k = 0; k < span; ++k) {
            s.set_style(row + k, 0, name_style);
            s.set_style(row + k, 1, piece_style);
        }
        // The last row is inclusive, hence the minus 1. A block of one row needs no merge.
        if (span > 1) s.add_merged_range(xlsx::MergedRange{row, 0, row + span - 1, 0});
        row += span;
    }
    return wb;
}

// Turns the support module's missing path into this module's Error, so that the entry point shows
// the path message; other kinds pass on unchanged.
void save(const xlsx::Workbook& wb, const fs::path& folder, const std::string& name, MessageSink& sink) {
    try {
        sf::save_output(wb, folder / u8path(name), sink);
    } catch (const sf::Error& e) {
        if (e.kind() == sf::Failure::PathNotFound) throw Error(Failure::NotFoundPath, e.what());
        throw;
    }
}

// The error and check workbooks are written first and in every case, because the closing messages
// refer the user to the error file. The totals or text counts follow if at least one workbook was
// processed.
void write_results(const Gathered& g, const std::string& end_folder, const std::string& time, std::size_t workbooks,
                   MessageSink& sink) {
    const fs::path folder = u8path(end_folder);
    const std::string errors_name = "Ошибки " + time + ".xlsx";
    save(sf::write_table_export(g.errors, false), folder, errors_name, sink);
    save(sf::write_table_export(g.check, false), folder, "Проверка вычисления " + time + ".xlsx", sink);
    const std::string counts = std::to_string(g.processed) + " из " + std::to_string(workbooks);
    if (g.processed == 0) {
        sink.warning("Обработано " + counts + " файлов.\n Причины необработки файлов указаны в файле " + end_folder +
                     "/" + errors_name);
        return;
    }
    if (g.text_mode) {
        save(text_counts_workbook(g), folder, "Подсчет текстовых значений " + time + ".xlsx", sink);
    } else {
        Table totals({"Наименование показателя", "Значение показателя"});
        for (std::size_t i = 0; i < g.indicators.size(); ++i)
            totals.add_row({Cell(g.indicators[i].name), Cell(g.totals[i])});
        save(sf::write_table_export(totals, false), folder, "Итоговые значения " + time + ".xlsx", sink);
    }
    // Counts rows from data files. Invalid addresses found by check_range are in the error
    // workbook too, but do not by themselves change the closing message.
    if (g.file_errors > 0)
        sink.info("В некоторых файлах обнаружены ошибки!\nОбработано файлов:  " + counts +
                  "\n Необработанные файлы указаны в файле " + end_folder + "/" + errors_name);
    else
        sink.info("Обработка файлов успешно завершена!\nОбработано файлов:  " + counts);
}

// Throws Error for failures that end the whole run; trouble with a single data file becomes a row
// in g.errors instead. Results are written after the loop, so a run stopped inside it leaves no
// output.
void run(bool text_mode, const std::string& params_file, const std::string& data_folder,
         const std::string& end_folder, MessageSink& sink) {
    const std::vector<fs::path> files = sf::folder_files(data_folder);
    // Taken once, so all result files of a run carry the same time text.
    const std::string time = file_time_text();
    const auto workbooks = static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const fs::path& p) { return sf::is_workbook_name(file_name_text(p)); }));
    if (workbooks == 0) throw Error(Failure::NotFile, "no data workbook in " + data_folder);
    const bool one_file = workbooks == 1;

    const Params params = read_params(params_file, one_file);
    const Indicators checked = check_range(params.rows);
    // Ends the run before any output, so the error rows of the addresses are not written in this
    // case.
    if (checked.items.empty()) throw Error(Failure::NotCorrectParams);

    Gathered g;
    g.text_mode = text_mode;
    g.indicators = resolve(checked);
    // apply_sheet indexes both lists by indicator without a check, so both need their full size
    // before the first file.
    g.totals.assign(g.indicators.size(), 0.0);
    g.collections.assign(g.indicators.size(), std::string());
    std::vector<std::string> names{one_file ? "Название листа" : "Название файла"};
    for (const auto& i : g.indicators) names.push_back(i.name);
    g.check = Table(std::move(names));
    // Replaces the empty table and keeps the parameter errors ahead of the data file errors;
    // file_errors stays 0.
    g.errors = checked.errors;

    sink.progress_total(workbooks);
    for (const fs::path& file : files) {
        sink.check_cancel();
        const std::string name = file_name_text(file);
        if (!sf::is_workbook_name(name)) {
            // Other files get an error row when there are several workbooks and are passed over
            // silently when there is one.
            if (!one_file) g.error(name, "Неверное расширение файла! Обрабатываются только файлы с расширением XLSX!");
            continue;
        }
        sink.progress(sf::data_file_short_name(name));
        if (one_file) read_single(file, g);
        else read_one_of_many(file, params.sheet, g);
    }
    write_results(g, end_folder, time, workbooks, sink);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotFile: return "В выбранной папке отсутствуют файлы Excel (xlsx))";
        case Failure::BadParamsFile: return "Не удалось обработать файл с параметрами. Возможно файл поврежден";
        case Failure::NotCorrectParams:
            return "Не найдено ни одного корректного адреса ячейки. Адрес ячейки должен выглядить так A5, AB14 и т.п.";
        case Failure::NotFoundPath: return sf::kPathProblemMessage;
        case Failure::Unexpected: return sf::kUnexpectedMessage;
    }
    return "";
}

// Rows with an invalid address go to errors, the others to items. Fewer than two columns give two
// empty lists, which run reports as NotCorrectParams.
Indicators check_range(const Table& df) {
    Indicators out{{}, error_table()};
    if (df.cols() < 2) return out;
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t r = 0; r < df.rows(); ++r) {
        bool complete = true;
        // An empty cell in any column, not just the first two, drops the row without an error row.
        for (std::size_t c = 0; c < df.cols() && complete; ++c) complete = !df.at(r, c).empty_or_missing();
        if (!complete) continue;
        const std::string name = df.at(r, 0).to_text();
        const std::string address = df.at(r, 1).to_text();
        std::size_t letters = 0;
        while (letters < address.size() && address[letters] >= 'A' && address[letters] <= 'Z') ++letters;
        // The length is tested before the character is read. "AB14" has 2 letters followed by a
        // digit and passes; "A" ends after its letter, "ABCD1" has 4 letters and "a5" has none, so
        // these fail.
        const bool valid = letters >= 1 && letters <= 3 && letters < address.size() && address[letters] >= '0' &&
                           address[letters] <= '9';
        if (!valid) {
            out.errors.add_row({Cell("Ошибка в файле параметров"),
                                Cell("Ошибка в написании адреса ячейки- " + address +
                                     " . Правильный формат написания 1,2,3 буквы латинского алфавита потом число. "
                                     "Например AZ10")});
            continue;
        }
        // The map remembers where a name stands in items. The rows X A1, Y B1, X C1 give X C1, Y
        // B1. An invalid later row was left above, so it does not replace a valid earlier one.
        auto [it, fresh] = position.emplace(name, out.items.size());
        if (fresh) out.items.emplace_back(name, address);
        else out.items[it->second].second = address;
    }
    return out;
}

Cell check_data(const Cell& cell, bool text_mode) {
    if (!text_mode) return Cell(cell.is_number() ? cell.number() : 0.0);
    // The empty text has no ";", so an empty cell adds no piece to the counts.
    if (cell.empty_or_missing()) return Cell(std::string());
    return Cell(cell.to_text() + ";");
}

// Collects the pieces in order of appearance, then sorts. For "b;a;a;" the list grows to b 1, a 2
// and is returned as a 2, b 1. An empty collection gives an empty list.
std::vector<std::pair<std::string, std::size_t>> count_text_value(const std::string& collection) {
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::unordered_map<std::string, std::size_t> position;
    std::size_t start = 0;
    // The piece after the last ";" is left out.
    for (std::size_t semi = collection.find(';'); semi != std::string::npos; semi = collection.find(';', start)) {
        std::string piece = collection.substr(start, semi - start);
        start = semi + 1;
        // The map copies the piece as its key, so moving it into counts afterwards is fine.
        auto [it, fresh] = position.emplace(piece, counts.size());
        if (fresh) counts.emplace_back(std::move(piece), 1);
        else ++counts[it->second].second;
    }
    // Must come last, as the indexes held in position no longer match once the order changes;
    // stability keeps equal counts in order of appearance.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

void extract_data_from_hard_xlsx(bool mode_text, const std::string& name_file_params_calculate_data,
                                 const std::string& files_calculate_data,
                                 const std::string& path_to_end_folder_calculate_data, MessageSink& sink) {
    // Known failures are shown with their own message. Cancellation has to be caught ahead of
    // std::exception and passed to the caller, so that it is not logged and shown as an unexpected
    // error.
    try {
        run(mode_text, name_file_params_calculate_data, files_calculate_data, path_to_end_folder_calculate_data,
            sink);
    } catch (const Error& e) {
        sink.error(std::string(message(e.kind())));
    } catch (const RunCancelled&) {
        throw;
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(std::string(message(Failure::Unexpected)));
    }
}

}  // namespace veltara::extract_data_from_xlsx
