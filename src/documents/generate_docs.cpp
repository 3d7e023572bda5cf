/*
 * Fills a Word template from the rows of a workbook's first sheet and writes the results as
 * documents, PDFs or both. The entry function packs its arguments into Inputs, and run() reads and
 * checks the table, loads the template and picks one of the ways of walking the rows. The ways
 * share a Context that refers to objects living in run(), and hand each document to Writer, which
 * renders it at once but only queues its PDF. Writer::finish() therefore has to follow the last
 * render, and abandon() takes its place when the run is cancelled. Failures travel up as
 * exceptions and become one error box in the entry function, while a cancellation passes on to the
 * caller.
 */
#include "documents/generate_docs.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "documents/documents_shared.h"
#include "platform/docx/docx_template.h"
#include "platform/docx/docx_xml.h"
#include "platform/pdf/pdf_converter.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_failure.h"

namespace veltara::generate_docs {

namespace fs = std::filesystem;
using documents::TextTable;

// The switch names each Failure, so the return after it serves only a value outside the
// enumeration.
std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::PdfLinux:
            return "Создание PDF работает только в Windows! Уберите галочки из чекбоксов краткого режима и создания "
                   "дополнительных pdf файлов";
        case Failure::BadDataFile: return documents::kBadDataMessage;
        // Ends in a blank because show() appends the name of the missing column to it.
        case Failure::NotFoundColumn: return "В таблице не найдена указанная колонка ";
        case Failure::FileLocked: return "Закройте все файлы Word созданные Дорвеной";
        case Failure::MissingPath:
            return "Перенесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может быть\n в "
                   "слишком длинном пути к обрабатываемым файлам или конечной папке.\nПроверьте количество символов в "
                   "ячейках колонки по значениям которой создаются названия файлов.\nПопробуйте сократить количество "
                   "символов в колонке по значениям которой создаются названия файлов.";
        case Failure::TemplateSyntax: return documents::kTemplateSyntaxMessage;
        case Failure::CheckBoxException:
            return "Уберите галочку из чекбокса Поставьте галочку, если вам нужно создать один документ\nдля конкретного "
                   "значения (например для определенного ФИО)";
        case Failure::NotFoundValue:
            return "Указанное значение не найдено в выбранной колонке\nПроверьте наличие такого значения в таблице";
        case Failure::NotNumberColumn:
            return "Колонки с таким порядковым номером нет в таблице.\nПроверьте правильность введенных данных.";
        case Failure::NoMoreNumberColumn:
            return "Проверьте количество введенных порядковых номеров колонок.\nНе более 3 чисел разделенных "
                   "запятыми.\nНапример 3,12,8";
        case Failure::PathTooLong:
            return "Слишком длинный путь к файлу. Выберите конечную папку в корне диска или выберите другие колонки "
                   "для создания структуры папок";
        case Failure::BadTemplate:
            return "Не удалось открыть шаблон документа. Возможно файл поврежден или это не документ Word (.docx)";
        case Failure::PdfNotCreated:
            return "Не удалось создать PDF для части документов. Документы Word сохранены в конечной папке.\n"
                   "Закройте LibreOffice и попробуйте еще раз";
        case Failure::Unexpected: return support_functions::kUnexpectedMessage;
    }
    return support_functions::kUnexpectedMessage;
}

// Digits gather in `piece`, and a separator or the end of the text turns them into an index.
// Dropped characters do not split a number: "3, 1x2.8" yields the pieces 3, 12 and 8, and so 2, 11
// and 7. Order and repeats are kept as typed.
std::vector<std::size_t> prepare_entry_str(std::string_view text) {
    std::vector<std::size_t> out;
    std::string piece;
    auto flush = [&] {
        // Two separators in a row leave nothing to convert, and std::stoul throws on an empty
        // string.
        if (piece.empty()) return;
        // Past 9 digits a number is beyond any table anyway.
        const std::size_t n = piece.size() > 9 ? 1000000000 : std::stoul(piece);
        // Without the test, 0 - 1 would wrap round to the largest std::size_t.
        out.push_back(n == 0 ? 0 : n - 1);
        piece.clear();
    };
    for (char c : text) {
        if (c == '.' || c == ',') flush();
        else if (c >= '0' && c <= '9') piece.push_back(c);
    }
    // The last number has no separator behind it, so it is still waiting here.
    flush();
    return out;
}

namespace {

// How rows become documents. The folder tree is a flag of its own in Options because it goes
// together with PerRow and with Combined.
enum class Way { PerRow, SingleValue, Combined };
// Copies keeps the .docx beside its PDF; with Only the .docx is an intermediate file that goes
// once its PDF exists.
enum class PdfMode { None, Copies, Only };

struct Options {
    Way way = Way::PerRow;
    bool tree = false;
    PdfMode pdf = PdfMode::None;
    // Also set for a single value together with a folder tree. run() reports it only after the
    // table has been read, so a faulty workbook or name column is reported first.
    bool refused = false;  // combined and single value together
};

// The arguments of one run. `value` stays as given because it is compared with the cells, and
// `numbers` stays text until tree_columns() parses it.
struct Inputs {
    fs::path template_file, data_file, out;
    std::string name_column, type, value, numbers;
    Options options;
};

// The PDF-only mode is decided first and returns early, so with it mode_pdf and mode_group have no
// effect: all rows are taken and nothing is refused. Combining and the folder tree still apply to
// it.
Options choose_way(bool mode_pdf, bool mode_combine, bool mode_group, bool mode_structure_folder, bool mode_full) {
    Options o;
    o.tree = mode_structure_folder;
    o.way = mode_combine ? Way::Combined : Way::PerRow;
    if (mode_full) {
        o.pdf = PdfMode::Only;
        return o;
    }
    o.pdf = mode_pdf ? PdfMode::Copies : PdfMode::None;
    if (mode_group && (mode_combine || mode_structure_folder)) o.refused = true;
    else if (mode_group) o.way = Way::SingleValue;
    return o;
}

// A locked file and a missing or too long path have messages of their own;
// every other file-system failure has the long-path one.
Failure file_failure(const std::error_code& ec) {
    switch (documents::classify(ec)) {
        case documents::FileFault::Locked: return Failure::FileLocked;
        case documents::FileFault::MissingPath: return Failure::MissingPath;
        case documents::FileFault::Other: return Failure::PathTooLong;
    }
    return Failure::PathTooLong;
}

[[noreturn]] void fail_file(const std::error_code& ec, const std::string& detail) {
    throw Error(file_failure(ec), detail);
}

// Callers test ok() first: a status other than the two named here, success included, would be
// reported as a bad template.
[[noreturn]] void fail_docx(const docx::Outcome& r) {
    switch (r.status) {
        case docx::Status::TemplateError: throw Error(Failure::TemplateSyntax, r.detail);
        // Needs no break, since fail_file() does not return.
        case docx::Status::WriteFailed: fail_file(r.error, r.detail);
        default: throw Error(Failure::BadTemplate, r.detail);
    }
}

std::string now_text() { return file_time_text(DateTime::now()); }

// Counts characters, not bytes: a Cyrillic letter takes two bytes in UTF-8, so a byte count would
// overstate the length of a Russian path.
std::size_t chars(const fs::path& p) { return text::utf8_length(path_text(p)); }

// ---------------------------------------------------------------- the table

struct Data {
    TextTable table;
    std::size_t name_col = 0;
    // One flag per column, under the same index as table.columns.
    std::vector<bool> date_col;
};

TextTable read_first_sheet(const fs::path& file) {
    try {
        std::error_code ec;
        // With the error_code form a check that fails counts as "no file" and ends in the same
        // message, instead of throwing a filesystem_error.
        if (!fs::is_regular_file(file, ec)) throw Error(Failure::BadDataFile, "no data workbook " + path_text(file));
        xlsx::Reader reader(file);
        if (reader.sheet_names().empty()) throw Error(Failure::BadDataFile, "no sheet in " + path_text(file));
        Table t = reader.read_table(reader.sheet_names().front(), xlsx::CellMode::Text);
        // Empty rows go before anything is numbered, so the row positions used in file names count
        // only the rows that remain.
        return documents::text_table(table_ops::drop_empty_rows(t));
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadDataFile, e.what());
    }
}

// The name column cleaned, empty cells as one blank, date columns as dates.
Data read_data(const Inputs& in) {
    Data d;
    d.table = read_first_sheet(in.data_file);
    TextTable& t = d.table;
    // The heading must match exactly, case included, and of two equal headings the left one is
    // taken.
    const auto it = std::find(t.columns.begin(), t.columns.end(), in.name_column);
    if (it == t.columns.end())
        throw Error(Failure::NotFoundColumn, "(" + text::quoted_name(in.name_column) + ",)");
    d.name_col = static_cast<std::size_t>(it - t.columns.begin());
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        std::string& name = t.rows[r][d.name_col];
        // Only a missing cell, an empty one and a single blank get the placeholder. Longer runs of
        // blanks stay, which is why the PDF-only ways test with blank_only() again.
        if (t.missing[r][d.name_col] || name.empty() || name == " ") name = documents::kNotFilled;
    }
    // The name column is left out because its `missing` flags are still set: without that test the
    // placeholder written above would be overwritten with a blank.
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (c != d.name_col && t.missing[r][c]) t.rows[r][c] = " ";
    // A column counts as a date column when its heading contains this word in upper or lower case;
    // the cells themselves are not looked at.
    for (const auto& name : t.columns) d.date_col.push_back(text::to_lower(name).find("дата") != std::string::npos);
    // Runs after the fills above, so the conversion also receives blanks and, if the name column
    // is a date column, the placeholder.
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        if (!d.date_col[c]) continue;
        for (auto& row : t.rows) row[c] = support_functions::create_doc_convert_date_generate_docs(row[c]);
    }
    return d;
}

// ---------------------------------------------------------------- writing

struct PendingPdf {
    pdf::PdfJob job;
    bool remove_document = false;  // the .docx only served the PDF
};

// Writes the documents of a run and makes their PDFs at the end, all at once.
class Writer {
public:
    // The template and the sink are kept by reference and must outlive the writer. The converter
    // may be empty, which is fine as long as no PDF is queued.
    Writer(const docx::Template& tmpl, std::optional<fs::path> converter, MessageSink& sink)
        : tmpl_(tmpl), converter_(std::move(converter)), sink_(sink) {}

    // The cancel check stands before the rendering, so a cancelled run stops between two documents
    // and not inside one.
    void render(const docx::Template& tmpl, const docx::Map& context, const fs::path& file) {
        sink_.check_cancel();
        sink_.progress(file_name_text(file));
        if (docx::Outcome r = tmpl.render_to(context, file); !r.ok()) fail_docx(r);
    }
    void render(const docx::Map& context, const fs::path& file) { render(tmpl_, context, file); }

    // Kept apart from render() because not each rendered file is a result: parts of a combined
    // document and sources of a PDF are not announced.
    void written(const fs::path& file) { sink_.output_written(path_text(file)); }

    // Nothing is converted here. The document has to stay in place until finish() or abandon().
    void pdf(const fs::path& document, const fs::path& target, bool remove_document) {
        pending_.push_back({{document, target}, remove_document});
    }

    // Converts what is queued; documents that only served a PDF are removed.
    void finish() {
        if (pending_.empty()) return;
        std::vector<pdf::PdfJob> jobs;
        for (const auto& p : pending_) jobs.push_back(p.job);
        sink_.progress("Создание PDF: " + std::to_string(jobs.size()));
        // The converter is set whenever the queue is not empty: the ways queue PDFs only in a PDF
        // mode, and run() refuses such a mode without a converter.
        const pdf::ConvertOutcome r = pdf::convert_to_pdf(*converter_, jobs);
        std::vector<PendingPdf> done;
        // Empties the queue, so that a further finish() would return at once instead of converting
        // the same jobs again.
        done.swap(pending_);
        for (const auto& p : done) {
            const bool missing = std::any_of(r.missing.begin(), r.missing.end(),
                                             [&](const pdf::PdfJob& j) { return j.pdf == p.job.pdf; });
            // A document whose PDF is missing is kept even if it only served the PDF; otherwise
            // its row would be left with no result at all.
            if (missing) continue;
            written(p.job.pdf);
            std::error_code ec;
            // The error goes into `ec` and is ignored, so one document that cannot be removed does
            // not stop the others.
            if (p.remove_document) fs::remove(p.job.document, ec);
        }
        // Thrown only after the loop, so the PDFs that were made are announced and their documents
        // cleared first.
        if (!r.ok()) throw Error(Failure::PdfNotCreated, r.detail + " " + std::to_string(r.missing.size()) + " missing");
    }

    // A cancelled run makes no PDFs; the documents that only served them go.
    void abandon() {
        for (const auto& p : pending_) {
            std::error_code ec;
            if (p.remove_document) fs::remove(p.job.document, ec);
        }
        pending_.clear();
    }

private:
    const docx::Template& tmpl_;
    std::optional<fs::path> converter_;
    MessageSink& sink_;
    std::vector<PendingPdf> pending_;
};

// What the ways work with; it refers to objects of run() and must not outlive them. `data` is not
// const because tree_leaves() writes placeholders into the table.
struct Context {
    const Inputs& in;
    Data& data;
    Writer& writer;
    // Null unless documents are combined; only combine() follows it.
    const docx::Template* page_break_template = nullptr;
};

// Takes the row and not an index, since single_value() and the folder tree pass copied rows that
// have positions of their own.
const std::string& name_of(const Context& c, const std::vector<std::string>& row) { return row[c.data.name_col]; }

docx::Map map_of(const Context& c, const std::vector<std::string>& row) {
    return documents::row_map(c.data.table.columns, row);
}

// ---------------------------------------------------------------- the ways

void per_row(Context& c, const std::vector<std::vector<std::string>>& rows, const fs::path& folder) {
    documents::UsedNames used;
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        // The name is cleaned before it is claimed, because different cells can become equal
        // through cleaning: "А/1" and "А:1" both turn into "А_1".
        const std::string n = used.claim(documents::clean_name(name_of(c, rows[idx])), idx);
        const fs::path file = folder / u8path(c.in.type + " " + n + ".docx");
        c.writer.render(map_of(c, rows[idx]), file);
        c.writer.written(file);
        if (c.in.options.pdf == PdfMode::Copies)
            c.writer.pdf(file, folder / u8path(c.in.type + " " + n + ".pdf"), false);
    }
}

void single_value(Context& c) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : c.data.table.rows)
        if (name_of(c, row) == c.in.value) rows.push_back(row);
    // Checked before the first rendering, so an unknown value leaves no files behind.
    if (rows.empty()) throw Error(Failure::NotFoundValue, "no row with " + c.in.value);
    const std::string n = text::utf8_prefix(documents::clean_name(c.in.value), documents::kNameChars);
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        // A single match gets the plain name; three matches end in "_0", "_1" and "_2", counted
        // among the matches and not in the table.
        const std::string stem = c.in.type + " " + n + (rows.size() == 1 ? "" : "_" + std::to_string(idx));
        const fs::path file = c.in.out / u8path(stem + ".docx");
        c.writer.render(map_of(c, rows[idx]), file);
        c.writer.written(file);
        if (c.in.options.pdf == PdfMode::Copies) c.writer.pdf(file, c.in.out / u8path(stem + ".pdf"), false);
    }
}

// Every row rendered from the page-break template into a temporary folder,
// then joined into `target`. No rows: nothing is written.
bool combine(Context& c, const std::vector<std::vector<std::string>>& rows, const fs::path& target, bool numbered_names,
             MessageSink& sink) {
    if (rows.empty()) return false;
    // Has to live until combine_documents() has read the parts, so it belongs to this scope and
    // not to the loop.
    documents::TempFolder temp;
    // progress_lines() counts this line only when the names are not numbered, so the two
    // conditions must change together.
    if (!numbered_names) sink.progress("created temporary directory " + path_text(temp.path()));
    std::vector<fs::path> files;
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        // The position at the end of each stem keeps the parts apart even when names repeat, so no
        // UsedNames is needed here.
        const std::string stem =
            numbered_names ? std::to_string(idx)
                           : text::utf8_prefix(documents::clean_temp_name(name_of(c, rows[idx])), documents::kNameChars) +
                                 "_" + std::to_string(idx);
        files.push_back(temp.path() / u8path(stem + ".docx"));
        c.writer.render(*c.page_break_template, map_of(c, rows[idx]), files.back());
    }
    // The last point at which a cancellation is noticed before the target is written.
    sink.check_cancel();
    if (docx::Outcome r = documents::combine_documents(files, target); !r.ok()) fail_docx(r);
    return true;
}

void combined(Context& c, const std::vector<std::vector<std::string>>& rows, const fs::path& folder, MessageSink& sink) {
    // The combined .docx is not announced here, as it goes once its PDF is made. With no rows
    // combine() returns false and no PDF is queued for a file that does not exist.
    if (c.in.options.pdf == PdfMode::Only) {
        const fs::path file = folder / u8path("Объединенный файл.docx");
        if (combine(c, rows, file, true, sink)) c.writer.pdf(file, folder / u8path("Объединенный файл.pdf"), true);
        return;
    }
    // The time in the name lets runs made at different times leave their results side by side.
    const fs::path file = folder / u8path("Объединенный файл от " + now_text() + ".docx");
    if (!combine(c, rows, file, false, sink)) return;
    c.writer.written(file);
    // replace_extension() changes the path it is called on, hence the copy of `file`.
    if (c.in.options.pdf == PdfMode::Copies) c.writer.pdf(file, fs::path(file).replace_extension(".pdf"), false);
}

bool blank_only(const std::string& s) { return text::trim_ascii_blank(s).empty(); }

// A path of 255 characters passes and one of 256 throws. The message chosen is the one that
// advises a shorter path and shorter names.
void check_pdf_path(const fs::path& pdf) {
    if (chars(pdf) > 255) throw Error(Failure::MissingPath, "the PDF path is longer than 255 characters: " + path_text(pdf));
}

// A check that fails reads as "does not exist" instead of throwing.
bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

void pdf_only_per_row(Context& c) {
    documents::UsedNames used;
    const auto& rows = c.data.table.rows;
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        std::string n = used.claim(documents::clean_name(name_of(c, rows[idx])), idx);
        if (blank_only(n)) n = std::string(documents::kNotFilled) + "_" + std::to_string(idx);
        // The .docx carries the name without the type in front, so a cell such as "CON" would
        // become a reserved device name; here it turns into "_CON".
        n = documents::safe_component(n);
        // The .docx will be removed after the conversion, so a document already in the folder must
        // not be used under its own name: it would be overwritten and then deleted.
        if (file_exists(c.in.out / u8path(n + ".docx"))) n += "_" + std::to_string(idx);
        const fs::path file = c.in.out / u8path(n + ".docx");
        const fs::path pdf = c.in.out / u8path(c.in.type + " " + n + ".pdf");
        c.writer.render(map_of(c, rows[idx]), file);
        check_pdf_path(pdf);
        // Only queued, so the documents of all rows lie in the result folder until finish() runs.
        c.writer.pdf(file, pdf, true);
    }
}

// ---------------------------------------------------------------- the folder tree

struct Leaf {
    fs::path folder;
    std::size_t path_chars = 0;  // of out, "/" and the folder names
    std::vector<std::size_t> rows;
};

// The order matters: trimming can leave an empty text, which safe_component() then turns into "_".
// " А/Б " becomes " А_Б ", then "А_Б".
std::string folder_name(const std::string& value) {
    return documents::safe_component(std::string(text::trim_ascii_blank(documents::clean_name(value))));
}

// Groups the rows by the value in one column and calls itself for each group with the next column.
// The path is carried along as text too, so that a leaf knows its length in characters, with one
// "/" per level.
void split_level(const Data& d, const std::vector<std::size_t>& cols, std::size_t level, const std::vector<std::size_t>& rows,
                 const fs::path& folder, const std::string& path_text_so_far, std::vector<Leaf>& leaves) {
    // All columns are used up: these rows agree in each of them and share one folder.
    if (level == cols.size()) {
        leaves.push_back({folder, text::utf8_length(path_text_so_far), rows});
        return;
    }
    // Holds the values in the order of their first appearance, which the unordered map does not
    // keep. Rows with А, Б, А give the values А, Б and the groups {0, 2} and {1}.
    std::vector<std::string> values;
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t r : rows) {
        const std::string& v = d.table.rows[r][cols[level]];
        auto [it, added] = groups.try_emplace(v);
        if (added) values.push_back(v);
        it->second.push_back(r);
    }
    for (const auto& v : values) {
        const std::string name = folder_name(v);
        split_level(d, cols, level + 1, groups[v], folder / u8path(name), path_text_so_far + "/" + name, leaves);
    }
}

std::vector<std::size_t> tree_columns(const Inputs& in, const Data& d) {
    const auto cols = prepare_entry_str(in.numbers);
    // An input without a digit, such as "," or an empty field, gives no columns and ends here too.
    if (cols.empty() || cols.size() > 3) throw Error(Failure::NoMoreNumberColumn, "folder columns: " + in.numbers);
    // In a table of ten columns a typed "11" is index 10 and is refused. The message adds 1 to
    // return to the number as typed.
    for (std::size_t c : cols)
        if (c >= d.table.columns.size()) throw Error(Failure::NotNumberColumn, "folder column " + std::to_string(c + 1));
    return cols;
}

// Changes the shared table: blank cells of the folder columns get the placeholder, which then
// serves as the folder name. leaf_rows() takes it out again before rendering.
std::vector<Leaf> tree_leaves(const Inputs& in, Data& d, const std::vector<std::size_t>& cols) {
    for (std::size_t c : cols)
        for (auto& row : d.table.rows)
            if (row[c] == " " || (d.date_col[c] && row[c].empty())) row[c] = documents::kNotFilled;
    std::vector<std::size_t> all(d.table.rows.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<Leaf> leaves;
    split_level(d, cols, 0, all, in.out, path_text(in.out), leaves);
    return leaves;
}

// The leaf's rows with "Не заполнено" taken out of every cell.
std::vector<std::vector<std::string>> leaf_rows(const Data& d, const Leaf& leaf) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t r : leaf.rows) {
        // A copy, so that the table itself keeps the placeholders.
        auto row = d.table.rows[r];
        // The name column loses the placeholder as well, so a row without a name gets its file
        // name from the type alone.
        for (auto& cell : row) cell = docx::replace_every(cell, documents::kNotFilled, "");
        out.push_back(std::move(row));
    }
    return out;
}

// The file name of a row in a leaf folder, cut to what the path leaves.
std::string tree_name(const Context& c, const Leaf& leaf, const std::vector<std::string>& row) {
    // A folder path of 120 characters leaves 200 - 130 = 70 for the name. The sum is signed
    // because at 195 characters it is -5, which an unsigned type would turn into a huge limit.
    const long long limit = 200 - static_cast<long long>(leaf.path_chars + 10);
    if (limit <= 0) throw Error(Failure::PathTooLong, "no room for names in " + path_text(leaf.folder));
    // Cut after the cleaning and by whole characters, so no UTF-8 sequence is split.
    return text::utf8_prefix(documents::clean_tree_name(c.in.type + " " + name_of(c, row)),
                             static_cast<std::size_t>(limit));
}

void tree_per_row(Context& c, const Leaf& leaf, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        const std::string f = tree_name(c, leaf, rows[idx]);
        fs::path file = leaf.folder / u8path(f + ".docx");
        // Each document is on disk before the next name is tested, so this finds names repeated
        // within the leaf as well as files from earlier runs.
        if (file_exists(file)) file = leaf.folder / u8path(f + "_" + std::to_string(idx) + ".docx");
        c.writer.render(map_of(c, rows[idx]), file);
        c.writer.written(file);
        if (c.in.options.pdf != PdfMode::Copies) continue;
        std::error_code ec;
        // Reports no error when the folder is already there, so it can be called for each row.
        fs::create_directories(leaf.folder / "PDF", ec);
        if (ec) fail_file(ec, "cannot create " + path_text(leaf.folder / "PDF"));
        // Built from the final file name, so a position added above appears in the PDF's name too.
        c.writer.pdf(file, leaf.folder / "PDF" / u8path(path_text(file.stem()) + ".pdf"), false);
    }
}

void tree_pdf_only_per_row(Context& c, const Leaf& leaf, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
        std::string f = tree_name(c, leaf, rows[idx]);
        // Reached when both the type and the name are blank.
        if (blank_only(f)) f = std::string(documents::kNotFilled) + "_" + std::to_string(idx);
        // Both names are tested because both files share this folder. PDFs of this run do not
        // exist yet, but the documents of earlier rows do, and through them a repeated name is
        // noticed.
        if (file_exists(leaf.folder / u8path(f + ".docx")) || file_exists(leaf.folder / u8path(f + ".pdf")))
            f += "_" + std::to_string(idx);
        const fs::path file = leaf.folder / u8path(f + ".docx");
        const fs::path pdf = leaf.folder / u8path(f + ".pdf");
        c.writer.render(map_of(c, rows[idx]), file);
        check_pdf_path(pdf);
        c.writer.pdf(file, pdf, true);
    }
}

void folder_tree(Context& c, const std::vector<std::size_t>& cols, MessageSink& sink) {
    for (const Leaf& leaf : tree_leaves(c.in, c.data, cols)) {
        std::error_code ec;
        fs::create_directories(leaf.folder, ec);
        if (ec) fail_file(ec, "cannot create " + path_text(leaf.folder));
        const auto rows = leaf_rows(c.data, leaf);
        // Asked first because combined() handles the PDF modes itself; the two branches below are
        // for one document per row.
        if (c.in.options.way == Way::Combined) combined(c, rows, leaf.folder, sink);
        else if (c.in.options.pdf == PdfMode::Only) tree_pdf_only_per_row(c, leaf, rows);
        else tree_per_row(c, leaf, rows);
    }
}

// ---------------------------------------------------------------- the run

docx::Template load_template(const fs::path& file, bool page_break) {
    docx::Template t;
    docx::TemplateOptions o;
    o.page_break_at_end = page_break;
    if (docx::Outcome r = docx::Template::load(file, t, o); !r.ok()) {
        if (r.status == docx::Status::TemplateError) throw Error(Failure::TemplateSyntax, r.detail);
        throw Error(Failure::BadTemplate, r.detail);
    }
    return t;
}

// The order of the tests carries meaning: the tree goes first because it chooses among the ways
// itself, and Combined comes before the PDF-only test because combined() deals with that mode on
// its own.
void write_documents(Context& c, const std::vector<std::size_t>& tree_cols, MessageSink& sink) {
    if (c.in.options.tree) folder_tree(c, tree_cols, sink);
    else if (c.in.options.way == Way::Combined) combined(c, c.data.table.rows, c.in.out, sink);
    else if (c.in.options.pdf == PdfMode::Only) pdf_only_per_row(c);
    else if (c.in.options.way == Way::SingleValue) single_value(c);
    else per_row(c, c.data.table.rows, c.in.out);
}

// The progress lines of a run: one per document, one for the temporary
// folder of a combined document, one for the PDFs; unknown (0) for combined
// documents per leaf folder.
std::size_t progress_lines(const Options& o, std::size_t rows) {
    if (o.tree && o.way == Way::Combined) return 0;
    // Has to match the progress() calls of Writer and combine(). Ten rows combined with PDF copies
    // make 10 + 1 + 1 = 12 lines; as PDF only they make 11, since combine() then reports no
    // folder.
    const bool temp_line = o.way == Way::Combined && o.pdf != PdfMode::Only && rows > 0;
    return rows + (temp_line ? 1 : 0) + (o.pdf != PdfMode::None && rows > 0 ? 1 : 0);
}

void run(const Inputs& in, MessageSink& sink) {
    std::optional<fs::path> converter;
    if (in.options.pdf != PdfMode::None) {
        converter = pdf::find_converter();
        if (!converter) throw Error(Failure::PdfLinux, "no PDF converter installed");
    }
    Data data = read_data(in);
    if (in.options.refused) throw Error(Failure::CheckBoxException, "combined and single-value options together");
    // The folder columns are checked before the template is loaded and before a folder is created.
    const std::vector<std::size_t> tree_cols = in.options.tree ? tree_columns(in, data) : std::vector<std::size_t>{};
    const docx::Template tmpl = load_template(in.template_file, false);
    std::optional<docx::Template> with_break;
    // The page break is an option of loading, so the combined document needs a second template
    // object from the same file.
    if (in.options.way == Way::Combined) with_break = load_template(in.template_file, true);

    Writer writer(tmpl, converter, sink);
    Context c{in, data, writer, with_break ? &*with_break : nullptr};
    std::size_t documents = data.table.rows.size();
    // Must use the same comparison as single_value(), or the announced total would not fit the
    // documents written.
    if (in.options.way == Way::SingleValue)
        documents = static_cast<std::size_t>(std::count_if(data.table.rows.begin(), data.table.rows.end(),
                                                           [&](const auto& row) { return row[data.name_col] == in.value; }));
    sink.progress_total(progress_lines(in.options, documents));
    try {
        write_documents(c, tree_cols, sink);
    } catch (const RunCancelled&) {
        writer.abandon();
        throw;
    } catch (...) {
        // What was written before the failure still gets its PDF.
        try {
            // A failure in here is only logged, so that the rethrow below passes on the first
            // failure, the one that ended the run.
            writer.finish();
        } catch (const std::exception& e) {
            VELTARA_LOG_EXCEPTION(e);
        }
        throw;
    }
    // Outside the try block: if the conversion fails here, the handlers above do not start it a
    // second time.
    writer.finish();
}

void show(const Error& e, MessageSink& sink) {
    // These three kinds are also written to the log; the others end with the box alone.
    if (e.kind() == Failure::FileLocked || e.kind() == Failure::Unexpected || e.kind() == Failure::PdfNotCreated)
        VELTARA_LOG_EXCEPTION(e);
    std::string text(message(e.kind()));
    if (e.kind() == Failure::NotFoundColumn) text += e.what();
    sink.error(text, kDocsTitle);
}

}  // namespace

void generate_docs_from_template(const std::string& name_file_template_doc, const std::string& name_file_data_doc,
                                 const std::string& name_column, const std::string& name_type_file,
                                 const std::string& path_to_end_folder_doc, const std::string& name_value_column,
                                 bool mode_pdf, bool mode_combine, bool mode_group, bool mode_structure_folder,
                                 const std::string& number_structure_folder, bool mode_full, MessageSink& sink) {
    Inputs in;
    in.template_file = u8path(name_file_template_doc);
    in.data_file = u8path(name_file_data_doc);
    in.out = u8path(path_to_end_folder_doc);
    in.name_column = name_column;
    // The type name is cleaned like the names from the table, so that every
    // file lands in the result folder itself.
    in.type = documents::clean_name(name_type_file);
    in.value = name_value_column;
    in.numbers = number_structure_folder;
    in.options = choose_way(mode_pdf, mode_combine, mode_group, mode_structure_folder, mode_full);
    // The handlers go from special to general. A cancellation leaves untouched, with neither box
    // shown; the std::exception handler has to be last because filesystem_error derives from it
    // and would lose its own message.
    try {
        run(in, sink);
        sink.info(kDoneMessage, kDocsTitle);
    } catch (const RunCancelled&) {
        throw;
    } catch (const Error& e) {
        show(e, sink);
    } catch (const fs::filesystem_error& e) {
        // Failures of throwing file-system calls are sorted by the same rule as those found
        // through an error code.
        show(Error(file_failure(e.code()), e.what()), sink);
    } catch (const std::exception& e) {
        show(Error(Failure::Unexpected, e.what()), sink);
    }
}

}  // namespace veltara::generate_docs
