/*
 * Runs the list preparation from the input workbook to the last saved output. prepare_list reads
 * the sheet, checks the typed column numbers, cleans the table in place and puts it under one
 * shared pointer from which the output workbooks are built and saved one after another. The
 * processed workbook takes the table itself, so it has to come after the outputs that only look at
 * it. Helpers signal trouble by throwing this module's Error, and prepare_list turns that into a
 * single message to the sink; exceptions of other types mostly pass on to its caller.
 */
#include "lists/preparation_list.h"

#include <memory>
#include <utility>

#include "core/cell.h"
#include "core/error_log.h"
#include "core/folders.h"
#include "lists/preparation_list_outputs.h"
#include "lists/preparation_list_rules.h"
#include "support/support_functions_files.h"
#include "support/support_functions_write.h"

namespace veltara::preparation_list {

namespace {

namespace sf = support_functions;

// Saves the outputs of one run into the result folder.
class Outputs {
public:
    // Only a reference to the sink is kept, so the sink must outlive this object.
    Outputs(const std::string& folder, const std::string& input, MessageSink& sink)
        : folder_(u8path(folder)), input_(u8path(input)), sink_(sink) {}

    // A progress line with the name, the save (never over the input), and the
    // save's faults as this tool's.
    void save(const xlsx::Workbook& wb, const std::string& name) {
        // Checked before the name is shown and the file is written, so the gap between two outputs
        // is a point where a run can stop.
        sink_.check_cancel();
        sink_.progress(name);
        try {
            sf::save_output(wb, folder_ / u8path(name), sink_, {.input = input_});
        } catch (const sf::Error& e) {
            // The three kinds share one type, so exchanging two of them would still compile and
            // show the user the wrong message.
            sf::throw_save_failure_as(e, Failure::NotFoundPath, Failure::FileNotWritten, Failure::TooLarge);
        }
    }

private:
    fs::path folder_;
    fs::path input_;
    MessageSink& sink_;
};

// Only a workbook fault becomes BadFile; an exception of another type leaves unchanged.
Table read_list(const std::string& file_data) {
    try {
        return sf::read_first_sheet(u8path(file_data), xlsx::CellMode::Text);
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadFile, "the list cannot be read: " + std::string(e.what()));
    }
}

// Every cell through the general cleaning, its column's rules and the
// mixed-alphabet rule, column by column.
Table prepare_table(Table df, MessageSink& sink) {
    // Taken once, so that every date of the table is judged against the same moment even when the
    // run passes midnight.
    const DateTime today = DateTime::now();
    for (std::size_t c = 0; c < df.cols(); ++c) {
        // Once per column and not per cell, so a cancel takes effect when the current column is
        // finished.
        sink.check_cancel();
        const std::vector<ColumnKind> kinds = column_kinds(df.name(c));
        Column& col = df.col(c);
        // Declared outside the try so that the handler still knows the failing row. Table row 0 is
        // sheet row 2, so a failure at r = 3 is reported as "строка 5".
        std::size_t r = 0;
        try {
            for (; r < col.size(); ++r) col[r] = prepare_cell(col[r], kinds, today);
        } catch (const std::exception& e) {
            throw Error(Failure::NotProcessedValue, "колонка «" + df.name(c) + "», строка " + std::to_string(r + 2) +
                                                        ": " + e.what());
        }
    }
    return df;
}

// A workbook of a sheet per column takes at most 252 columns.
std::shared_ptr<const Table> sheet_per_column(std::shared_ptr<const Table> df) {
    // Exactly 252 columns pass and 253 throw. The pointer is handed back so that the check can
    // wrap the argument of the call it protects, before any sheet is built.
    if (df->cols() > kMaxColumns)
        throw Error(Failure::ExceedingQuantity, std::to_string(df->cols()) + " columns for a sheet per column");
    return df;
}

// Saves exactly one workbook on either path, which the progress total in prepare_list counts on.
void write_many_duplicates(const Table& df, const std::vector<std::size_t>& chosen, const std::string& current_time,
                           Outputs& out) {
    sf::DfMap sheets = many_duplicates(df, chosen);
    if (sheets.empty()) {
        out.save(xlsx::Workbook(true), "Дублей не обнаружено.xlsx");
        return;
    }
    out.save(sf::write_df_to_excel_error_prep_list(std::move(sheets)),
             "Дубли по нескольким колонкам " + current_time + ".xlsx");
}

// The processed table, then its error lists. The table is handed over to the
// processed workbook: nothing else holds it by then.
void write_processed_and_errors(Table df, const std::string& name_file, const std::string& current_time,
                                Outputs& out) {
    // Both looks at the table must come before it is moved away below. The error lists hold copies
    // of the faulty cells, so they stay valid afterwards.
    const bool errors = has_errors(df);
    sf::DfMap error_sheets = errors ? error_lists(df) : sf::DfMap{};
    sf::DfMap processed;
    processed.emplace_back("Лист1", std::move(df));
    out.save(sf::write_df_highlighting_error_to_excel(std::move(processed)),
             "Обработанный " + name_file + " " + current_time + ".xlsx");
    if (errors)
        out.save(sf::write_df_to_excel_error_prep_list(std::move(error_sheets)), "Ошибки " + name_file + ".xlsx");
    else
        out.save(xlsx::Workbook(true), "Ошибок " + name_file + ".xlsx");
}

bool is_logged(Failure kind) {
    return kind == Failure::NotNumbers || kind == Failure::NumberBeyondTable || kind == Failure::NotProcessedValue;
}

void report(const Error& e, MessageSink& sink) {
    if (is_logged(e.kind())) VELTARA_LOG_EXCEPTION(e);
    std::string text(message(e.kind()));
    // The fixed message ends with a blank, so the column and row from the exception continue the
    // same line.
    if (e.kind() == Failure::NotProcessedValue) text += e.what();
    if (e.kind() == Failure::FileNotWritten || e.kind() == Failure::TooLarge) text += std::string("\n") + e.what();
    sink.error(text);
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadFile: return sf::kDamagedFileMessage;
        case Failure::NotNumbers: return "Введите числа через запятую. Например 3,8,25,1";
        case Failure::NumberBeyondTable:
            return "Введите числа не превышающие количество колонок в таблице которую вы хотите обработать";
        case Failure::NotProcessedValue: return "Ошибка при обработке значения ";
        case Failure::NotFoundPath: return sf::kPathProblemMessage;
        case Failure::ExceedingQuantity:
            return "Результат не помещается в один файл: в нем получилось бы больше 252 листов.\n"
                   "Уменьшите количество колонок в таблице или снимите галочки поиска дубликатов в каждой колонке "
                   "и смешения букв.";
        case Failure::FileNotWritten:
            return "Не удалось сохранить файл с результатом. Закройте файлы, созданные программой, в Excel и "
                   "других программах и запустите обработку снова.";
        case Failure::TooLarge: return sf::kTooLargeMessage;
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new kind is left without a message.
    return "";
}

std::vector<std::size_t> read_column_numbers(const std::string& number_dupl_columns, std::size_t columns) {
    std::string kept;
    // Digits around a dropped character join up: "1 2" is read as column 12, while "3, 8.25"
    // becomes "3,8,25" and gives three numbers.
    for (char ch : number_dupl_columns) {
        if (ch == '.' || ch == ',') kept += ',';
        else if (ch >= '0' && ch <= '9') kept += ch;
    }
    std::vector<std::size_t> positions;
    bool beyond = false;
    std::size_t start = 0;
    while (start <= kept.size()) {
        std::size_t comma = kept.find(',', start);
        if (comma == std::string::npos) comma = kept.size();
        const std::string piece = kept.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        // A number too long to hold lies beyond any table.
        std::size_t n = 0;
        // Once n exceeds the column count it stops growing, so a long run of digits cannot
        // overflow. With 12 columns "1234" goes 1, 12, 123 and stays at 123.
        for (char d : piece) n = n > columns ? n : n * 10 + static_cast<std::size_t>(d - '0');
        // Without this the n - 1 below would wrap round to a huge position.
        if (n == 0) n = 1;
        if (n > columns) beyond = true;
        positions.push_back(n - 1);
    }
    if (positions.empty()) throw Error(Failure::NotNumbers, "no column number in \"" + number_dupl_columns + "\"");
    // Thrown only after all pieces are read, so positions that are returned always lie inside the
    // table and can be used as column indexes.
    if (beyond)
        throw Error(Failure::NumberBeyondTable, "a column number in \"" + number_dupl_columns + "\" exceeds " +
                                                    std::to_string(columns) + " columns");
    return positions;
}

std::string list_name(const std::string& file_data) {
    std::string name = file_name_text(u8path(file_data));
    if (name.size() >= 5) {
        std::string ext = name.substr(name.size() - 5);
        // Only ASCII capitals change, so "List.XLSX" loses its ending too, and the bytes of
        // Cyrillic letters are left alone.
        for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (ext == ".xlsx" || ext == ".xlsm") name.resize(name.size() - 5);
    }
    return name;
}

void prepare_list(const std::string& file_data, const std::string& path_end_folder, bool checkbox_dupl,
                  bool checkbox_mix_alphabets, bool checkbox_many_dupl, const std::string& number_dupl_columns,
                  MessageSink& sink) {
    try {
        sink.progress(file_name_text(u8path(file_data)));
        Table df = read_list(file_data);
        std::vector<std::size_t> chosen;
        // Needs the column count, so it follows the reading, but it precedes the cleaning so that
        // a typing mistake ends the run before the long work and before any file is written.
        if (checkbox_many_dupl) chosen = read_column_numbers(number_dupl_columns, df.cols());
        auto prepared = std::make_shared<Table>(prepare_table(std::move(df), sink));
        const std::string current_time = file_time_text();

        Outputs out(path_end_folder, file_data, sink);
        // The 3 stands for the counts, the processed list and the error workbook, which are saved
        // in every full run; each ticked box adds one, so two boxes give 5. A new output must be
        // added here as well.
        sink.progress_total((checkbox_dupl ? 1 : 0) + (checkbox_mix_alphabets ? 1 : 0) + (checkbox_many_dupl ? 1 : 0) + 3);
        if (checkbox_dupl)
            out.save(duplicates_workbook(sheet_per_column(prepared)), "Дубликаты в каждой колонке " + current_time + ".xlsx");
        if (checkbox_mix_alphabets)
            out.save(mixing_workbook(sheet_per_column(prepared)),
                     "Смешения русских и английских букв в словах " + current_time + ".xlsx");
        out.save(counts_workbook(prepared), "Количество " + current_time + ".xlsx");
        if (checkbox_many_dupl) write_many_duplicates(*prepared, chosen, current_time, out);
        // Must stay the last use of prepared, as it empties the shared table. The workbooks built
        // from it above were temporaries, gone at the end of their statements, so none still reads
        // it.
        write_processed_and_errors(std::move(*prepared), list_name(file_data), current_time, out);
        sink.info(sf::kDoneMessage);
    } catch (const Error& e) {
        report(e, sink);
    } catch (const sf::Error& e) {
        // Only too many sheets gets this module's wording; the other support failures go on to the
        // caller as they came.
        if (e.kind() != sf::Failure::ExceedingQuantity) throw;
        report(Error(Failure::ExceedingQuantity, e.what()), sink);
    }
}

}  // namespace veltara::preparation_list
