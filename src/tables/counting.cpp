/*
 * Cuts the ranges named by a parameter workbook out of the report workbooks and adds them up cell
 * by cell, one total per range entry. The number of report workbooks found picks the mode passed
 * around as one_file: with several, an entry names its sheet and is summed across files; with one,
 * it is summed across that file's sheets. A Tally carries an entry's totals and check list from
 * file to file, beside one error table and one count of check cells shared by the run. Trouble
 * with a range or a report becomes an error row and counting goes on; an Error ends the run with a
 * message box. The three result workbooks are written after the last file.
 */
#include "tables/counting.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_cells.h"
#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::counting {

namespace {

namespace sf = support_functions;

using Block = std::vector<std::vector<Cell>>;

using xlsx::kMaxCols;
using xlsx::kMaxRows;
// The check lists are bounded: each fits on a sheet, and all of them hold
// at most kMaxCheckCells cells (about 400 MB); a range that would pass
// either limit is left out of the count with its error row.
constexpr std::size_t kMaxCheckRows = kMaxRows - 1;
// Counted over the whole run as rows times (width + 2), the 2 being the label columns: 11 rows of
// 3 columns cost 11 * 5 = 55.
constexpr std::size_t kMaxCheckCells = 10'000'000;

constexpr const char* kParamsFile = "Ошибка в файле параметров";
constexpr const char* kRangeFormatMany =
    " . Правильный формат написания 1 или 2 буквы латинского алфавита потом число потом двоеточие потом одна или 2 "
    "буквы латинского алфавита потом число. Например F2:AZ10";
constexpr const char* kRangeFormatOne =
    " . Правильный формат написания 1,2,3 буквы латинского алфавита потом число потом двоеточие потом одна или "
    "1,2,3 буквы латинского алфавита потом число. Например F2:AZ10,XFD5:XFD7";

// A range as written: its corners by column (0-based, up to ZZZ) and row
// (as written, possibly 0 or past the sheet's end).
struct Corners {
    std::uint64_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
};

// One corner: 1 to 3 upper-case Latin letters, then digits.
bool parse_corner(std::string_view s, std::uint64_t& col, std::uint64_t& row) {
    std::size_t i = 0;
    // Letters are base 26 digits from A = 1 to Z = 26, so XFD is 24 * 676 + 6 * 26 + 4 = 16384,
    // made 0-based as 16383 at the end.
    col = 0;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') col = col * 26 + static_cast<std::uint64_t>(s[i++] - 'A' + 1);
    if (i == 0 || i > 3 || i == s.size()) return false;
    row = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // The cap keeps a long run of digits from overflowing and still leaves the row above
        // kMaxRows, so sheet_range refuses it. Row 0 passes here too and is refused there.
        row = std::min<std::uint64_t>(row * 10 + static_cast<std::uint64_t>(s[i] - '0'), kMaxRows + 1);
    }
    --col;
    return true;
}

// The pattern "^([A-Z]{1,3})(\d+):([A-Z]{1,3})(\d+)$".
std::optional<Corners> parse_corners(std::string_view s) {
    // Splits at the first colon; a second one lands in the second corner and fails its digit test.
    // Lower-case letters and blanks fail as well, since nothing is trimmed or converted here.
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Corners c;
    if (!parse_corner(s.substr(0, colon), c.col1, c.row1) || !parse_corner(s.substr(colon + 1), c.col2, c.row2))
        return std::nullopt;
    return c;
}

// An empty result does not drop the entry: it is kept, and range_problem reports it for each sheet
// it applies to. The test for row 0 must come before the subtraction, which would wrap around in
// an unsigned type.
std::optional<xlsx::Range> sheet_range(const Corners& c) {
    if (c.row1 < 1 || c.row2 < 1 || c.row1 > kMaxRows || c.row2 > kMaxRows || c.col1 >= kMaxCols || c.col2 >= kMaxCols)
        return std::nullopt;
    return xlsx::Range{{c.row1 - 1, c.col1}, {c.row2 - 1, c.col2}};
}

// A parameter row ends in one of three ways: skipped without an error row when too few cells are
// filled or the column count is below 1, turned into an error row when the range is badly written,
// or kept as an entry.
CheckedRanges check(const Table& df, bool one_file) {
    CheckedRanges out{{}, error_table()};
    auto cell = [&](std::size_t r, std::size_t c) { return c < df.cols() ? df.at(r, c) : Cell(); };
    for (std::size_t r = 0; r < df.rows(); ++r) {
        std::size_t filled = 0;
        for (std::size_t c = 0; c < 3; ++c) filled += cell(r, c).empty_or_missing() ? 0 : 1;
        // With one report workbook the sheet cell may stay blank, so a range and a count are
        // enough.
        if (filled < (one_file ? 2u : 3u)) continue;
        RangeEntry e;
        e.sheet = one_file ? std::string() : cell(r, 0).to_text();
        e.range = cell(r, 1).to_text();
        e.columns = sf::convert_to_int(cell(r, 2));
        if (e.columns < 1) continue;
        const auto corners = parse_corners(e.range);
        // A range whose first corner lies below or right of its second is written wrong too.
        if (!corners || corners->row1 > corners->row2 || corners->col1 > corners->col2) {
            const std::string text = "Ошибка в написании диапазона- " + e.range + (one_file ? kRangeFormatOne : kRangeFormatMany);
            out.errors.add_row({Cell(kParamsFile), Cell(one_file ? std::string() : "Строка " + e.sheet), Cell(text)});
            continue;
        }
        e.cells = sheet_range(*corners);
        // Sheet "Лист1" with range A5:C15 gives the key "Лист1_A5-C15"; with one workbook the key
        // is A5:C15 itself.
        std::string range_key = e.range;
        std::replace(range_key.begin(), range_key.end(), ':', '-');
        e.key = one_file ? e.range : e.sheet + "_" + range_key;
        // In single-workbook mode the sheet is not part of the key, so two rows for A5:C15 with
        // counts 2 and 3 leave one entry, with count 3, at the first row's position.
        auto same = std::find_if(out.entries.begin(), out.entries.end(), [&](const RangeEntry& x) { return x.key == e.key; });
        if (same != out.entries.end()) *same = std::move(e);
        else out.entries.push_back(std::move(e));
    }
    return out;
}

// An entry's totals and its check list.
struct Tally {
    const RangeEntry* entry = nullptr;
    Block totals;  // empty until the first block
    Table check;
};

// This header must match the rows add_check_rows builds: row label, name, then one value per
// column of the range.
Table check_table(const RangeEntry& e, bool one_file) {
    std::vector<std::string> names{"Номер строки", one_file ? "Название листа" : "Название файла"};
    for (std::int64_t c = 1; c <= e.columns; ++c) names.push_back("Колонка " + std::to_string(c));
    return Table(std::move(names));
}

// The values a block adds: in a column that holds numbers and nothing but
// numbers and empty cells, the empty cells stay empty; elsewhere every cell
// is a number (text that reads as none, and an empty cell, give 0).
Block summing_values(const Block& block) {
    const std::size_t width = block.empty() ? 0 : block[0].size();
    // A column of 5, empty, 7 keeps its gap; "x", empty, 7 becomes 0, 0, 7; a column of empty
    // cells alone becomes zeros, because any_number stays false.
    std::vector<bool> keep_empty(width);
    for (std::size_t c = 0; c < width; ++c) {
        bool any_number = false, only_numbers = true;
        for (const auto& row : block) {
            any_number = any_number || row[c].is_number();
            only_numbers = only_numbers && (row[c].is_number() || row[c].empty_or_missing());
        }
        keep_empty[c] = any_number && only_numbers;
    }
    Block out(block.size());
    for (std::size_t r = 0; r < block.size(); ++r) {
        out[r].reserve(width);
        for (std::size_t c = 0; c < width; ++c) {
            const Cell& v = block[r][c];
            if (v.empty_or_missing()) out[r].push_back(keep_empty[c] ? Cell() : Cell(0.0));
            else out[r].emplace_back(sf::convert_to_float(v));
        }
    }
    return out;
}

// An empty value adds nothing; two empty ones stay empty.
void add_block(Block& totals, const Block& values) {
    // The first block is copied and fixes the shape. Later blocks index into it without a bounds
    // test, so all blocks of one entry must have the same rows and columns.
    if (totals.empty()) {
        totals = values;
        return;
    }
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < values[r].size(); ++c) {
            // Empty and 4 give 4, 4 and empty leave 4, 4 and 3 give 7. The sum needs numbers on
            // both sides, which is why blocks pass through summing_values first.
            Cell& t = totals[r][c];
            const Cell& v = values[r][c];
            if (t.missing()) t = v;
            else if (!v.missing()) t = Cell(t.number() + v.number());
        }
}

void add_check_rows(Table& check, const Block& cells, const std::string& name) {
    for (std::size_t r = 0; r < cells.size(); ++r) {
        // Rows are numbered within the range, not the sheet: for A5:C15 "Строка 1" is sheet row 5.
        std::vector<Cell> row{Cell("Строка " + std::to_string(r + 1)), Cell(name)};
        row.insert(row.end(), cells[r].begin(), cells[r].end());
        check.add_row(std::move(row));
    }
}

// One range of one sheet to count, or the reason it cannot be.
struct Job {
    Tally* tally = nullptr;
    std::string sheet;
    std::string problem;  // the error text; "" when the range is read
    std::size_t block = 0;
};

std::string range_lead(const RangeEntry& e, const std::string& sheet, bool one_file) {
    return one_file ? "Указанный диапазон " + e.range : "Указанный для листа " + sheet + " диапазон " + e.range;
}

// The first test must stay first, because the later ones dereference e.cells. F2:AZ10 spans the
// 0-based columns 5 to 51, so its width is 47 and the parameter row must give 47. That match is
// what lets the headers be built from e.columns before anything is read.
std::string range_problem(const RangeEntry& e, const std::string& sheet, bool one_file) {
    const std::string lead = range_lead(e, sheet, one_file);
    if (!e.cells) return lead + " превышает допустимые для листа xlsx значения. Допустимые значения от 1 до 1048576";
    const std::size_t width = e.cells->last.col - e.cells->first.col + 1;
    if (static_cast<std::int64_t>(width) != e.columns)
        return lead + " не совпадает с количество обрабатываемых колонок. В параметрах отчета указано количество "
                      "обрабатываемых колонок равное " +
               std::to_string(e.columns) + ", а указанный диапазон занимает " + std::to_string(width);
    if (xlsx::range_cells(*e.cells) > kMaxRangeCells)
        return lead + " слишком велик: в нем больше " + std::to_string(kMaxRangeCells) +
               " ячеек. Разделите его на несколько диапазонов";
    return {};
}

// The ranges of one workbook: every range of its sheet (multi-workbook
// mode) or of every sheet (single-workbook mode), each sheet read once.
// Every sheet is read before anything counts, so that a sheet damaged past
// the workbook's opening (XlsxError) leaves the totals as they were.
void count_workbook(const xlsx::Reader& reader, std::vector<Tally>& tallies, bool one_file, const std::string& name,
                    Table& errors, std::size_t& check_cells) {
    // Jobs hold their problems back until all reading has succeeded, so a workbook that fails
    // while being read gets its damage row alone, without range rows beside it.
    std::vector<Job> jobs;
    std::map<std::string, std::vector<xlsx::Range>> wanted;
    for (Tally& t : tallies) {
        const std::vector<std::string> sheets = one_file ? reader.sheet_names() : std::vector{t.entry->sheet};
        for (const auto& sheet : sheets) {
            Job job{&t, sheet, range_problem(*t.entry, sheet, one_file), 0};
            if (job.problem.empty()) {
                // The index is taken before the push: a sheet's first range gets 0, the next 1.
                // The lookup after reading relies on read_ranges returning its blocks in the order
                // of the ranges.
                job.block = wanted[sheet].size();
                wanted[sheet].push_back(*t.entry->cells);
            }
            jobs.push_back(std::move(job));
        }
    }
    // A sheet whose ranges all have problems never enters wanted, so it is not read.
    std::map<std::string, std::vector<xlsx::CellBlock>> blocks;
    for (const auto& [sheet, ranges] : wanted)
        blocks[sheet] = xlsx::read_ranges(reader, sheet, ranges, xlsx::CellMode::Typed);
    for (const Job& job : jobs) {
        if (!job.problem.empty()) {
            errors.add_row({Cell(name), Cell(job.sheet), Cell(job.problem)});
            continue;
        }
        const Block& cells = blocks[job.sheet][job.block].rows;
        const std::size_t block_cells = cells.size() * (cells.empty() ? 0 : cells[0].size() + 2);
        // A refused block is left out of the totals and the check list alike, so the two keep
        // describing the same data. It does not raise check_cells either, so a smaller range can
        // still fit afterwards.
        if (job.tally->check.rows() + cells.size() > kMaxCheckRows || check_cells + block_cells > kMaxCheckCells) {
            errors.add_row({Cell(name), Cell(job.sheet),
                            Cell(range_lead(*job.tally->entry, job.sheet, one_file) +
                                 " слишком велик: данные для проверки подсчета не поместятся в файл. Уменьшите "
                                 "диапазон или обработайте файлы по частям")});
            continue;
        }
        check_cells += block_cells;
        const Block values = summing_values(cells);
        add_block(job.tally->totals, values);
        // With one workbook the list shows the converted numbers under the sheet's name; with
        // several it shows the cells as read under the file's name.
        add_check_rows(job.tally->check, one_file ? values : cells, one_file ? job.sheet : name);
    }
}

// A file that cannot be opened, lacks a named sheet or fails while being read costs one error row
// and adds nothing to the totals; the caller goes on with the next file.
void count_file(const fs::path& file, std::vector<Tally>& tallies, bool one_file, Table& errors,
                std::size_t& check_cells) {
    const std::string file_name = file_name_text(file);
    std::optional<xlsx::Reader> reader;
    try {
        reader.emplace(file);
    } catch (const xlsx::XlsxError&) {
        errors.add_row({Cell(file_name), Cell(""), Cell(sf::kDamagedFileMessage)});
        return;
    }
    if (!one_file) {
        // One missing sheet rules out the whole file, even if the other sheets exist. A name
        // shared by several entries is listed once.
        std::vector<std::string> missing;
        for (const Tally& t : tallies)
            if (!reader->has_sheet(t.entry->sheet) &&
                std::find(missing.begin(), missing.end(), t.entry->sheet) == missing.end())
                missing.push_back(t.entry->sheet);
        if (!missing.empty()) {
            errors.add_row(
                {Cell(file_name), Cell(""), Cell("В файле отсутствуют указанные листы :" + text::join(missing, ";"))});
            return;
        }
    }
    try {
        count_workbook(*reader, tallies, one_file, sf::data_file_short_name(file_name), errors, check_cells);
    } catch (const xlsx::XlsxError&) {
        errors.add_row({Cell(file_name), Cell(""), Cell(sf::kDamagedFileMessage)});
    }
}

Table read_params(const std::string& file_params) {
    try {
        xlsx::Reader reader(u8path(file_params));
        // Tested because front() needs at least one sheet; thrown as XlsxError so that the handler
        // below turns it into BadParamsFile.
        if (reader.sheet_names().empty()) throw xlsx::XlsxError("no sheet");
        Table t = reader.read_table(reader.sheet_names().front(), xlsx::CellMode::Typed);
        while (t.cols() < 3) t.set_column("_" + std::to_string(t.cols()), Column(t.rows()));
        return t;
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadParamsFile, std::string("parameter workbook: ") + e.what());
    }
}

// Numbers the rows as the check list does, so the two can be compared. An entry for which nothing
// was counted gives a table without rows.
Table totals_table(const Tally& t) {
    std::vector<std::string> names;
    for (std::int64_t c = 1; c <= t.entry->columns; ++c) names.push_back("Колонка " + std::to_string(c));
    Table out(std::move(names));
    Column labels;
    for (std::size_t r = 0; r < t.totals.size(); ++r) {
        out.add_row(t.totals[r]);
        labels.emplace_back("Строка " + std::to_string(r + 1));
    }
    out.labels.level_names = {""};
    out.labels.levels = {std::move(labels)};
    return out;
}

// Takes the tallies over so that the check lists, which may be large, are moved and not copied.
// The entries they point to must still be alive, as they supply the keys.
void write_outputs(std::vector<Tally>&& tallies, Table&& errors, const fs::path& folder, const std::string& time,
                   MessageSink& sink) {
    sf::DfMap totals, checks;
    for (Tally& t : tallies) {
        totals.emplace_back(t.entry->key, totals_table(t));
        checks.emplace_back(t.entry->key, std::move(t.check));
    }
    // The index flag is on for the totals alone: their row labels stand outside the columns, while
    // the check lists hold theirs as the first column.
    auto save = [&](const sf::DfMap& map, bool index, const std::string& name) {
        xlsx::Workbook wb = sf::write_df_big_dct_to_excel(map, index);
        sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
        sf::save_output(wb, folder / u8path(name + " " + time + ".xlsx"), sink);
    };
    save(totals, true, "Итог подсчета");
    save(checks, false, "Данные для проверки подсчета");
    sf::DfMap error_map;
    error_map.emplace_back("Ошибки", std::move(errors));
    save(error_map, false, "Ошибки при подсчете");
}

void run(const std::string& file_params, const std::string& report_dir, const std::string& end_folder,
         MessageSink& sink) {
    // Taken once, so that the three result files carry the same time in their names.
    const std::string time = file_time_text();
    const std::vector<fs::path> files = sf::folder_files(report_dir);
    const auto workbooks = static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const fs::path& p) { return sf::is_workbook_name(file_name_text(p)); }));
    if (workbooks == 0) throw Error(Failure::NotFile, "no report workbook in " + report_dir);
    const bool one_file = workbooks == 1;

    const Table df = read_params(file_params);
    CheckedRanges checked = one_file ? check_range_one_file(df) : check_range(df);
    // Thrown before any report is opened, so the run ends with the message alone and no result
    // files.
    if (checked.entries.empty()) throw Error(Failure::NotCorrectParams);
    std::vector<Tally> tallies;
    // Each tally points into checked.entries, so that vector must not change until write_outputs
    // returns. Moving checked.errors out does not touch it.
    for (const RangeEntry& e : checked.entries) tallies.push_back(Tally{&e, {}, check_table(e, one_file)});
    Table errors = std::move(checked.errors);

    std::size_t check_cells = 0;
    sink.progress_total(workbooks);
    for (const fs::path& file : files) {
        // Tested between files, before anything is written, so a run stopped here leaves no result
        // files.
        sink.check_cancel();
        const std::string name = file_name_text(file);
        if (sf::is_old_spreadsheet_name(name)) {
            errors.add_row({Cell(name), Cell(""),
                            Cell(one_file ? "Программа обрабатывает файлы с разрешением xlsx, xlsm. XLS и ODS файлы не "
                                            "обрабатываются !"
                                          : "Программа обрабатывает файлы с разрешением xlsx. XLS и ODS файлы не "
                                            "обрабатываются !")});
            continue;
        }
        if (!sf::is_workbook_name(name)) continue;
        sink.progress(sf::data_file_short_name(name));
        count_file(file, tallies, one_file, errors, check_cells);
    }
    write_outputs(std::move(tallies), std::move(errors), u8path(end_folder), time, sink);
    sink.info(kDoneMessage);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::NotFile: return "Не найдено ни одного файла Excel (xlsx).";
        case Failure::BadParamsFile:
            return "Не удалось обработать файл с параметрами обработки отчетов!\nПроверьте файл на повреждения. "
                   "Пересохраните в новом файле.";
        case Failure::NotCorrectParams:
            return "Не найдено ни одного корректного диапазона ячеек. Адрес ячейки должен выглядить так A5:C15, "
                   "H20:H155 и т.п.";
    }
    return "";
}

Table error_table() { return Table({"Название файла", "Название листа", "Описание ошибки"}); }

CheckedRanges check_range(const Table& df) { return check(df, false); }

CheckedRanges check_range_one_file(const Table& df) { return check(df, true); }

void counting_table_report(const std::string& file_params, const std::string& report_dir,
                           const std::string& path_end_folder, MessageSink& sink) {
    // Error alone becomes a message box here; other exceptions pass through to the caller.
    try {
        run(file_params, report_dir, path_end_folder, sink);
    } catch (const Error& e) {
        sink.error(std::string(message(e.kind())));
    }
}

}  // namespace veltara::counting
