/*
 * Fills a folder tree of Word templates from one workbook and writes the documents into a matching
 * tree. The workbook is read as text; prepare() then turns the records into template maps with the
 * constants merged in, and keeps a parallel list of names for the files. The folders are mirrored
 * next and the templates listed, so that the progress total is known before the first document is
 * rendered. Filler takes the templates one by one and chooses the way of filling from the file
 * name. Failures travel up as Error, and the entry function turns them into one message for the
 * sink.
 */
#include "documents/batch_documents.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "documents/documents_shared.h"
#include "platform/dates/dates.h"
#include "platform/docx/docx_template.h"
#include "platform/xlsx/xlsx_reader.h"

namespace veltara::batch_documents {

namespace fs = std::filesystem;

namespace {

// Starts with a line break because show() puts it straight after the failure detail, and does so
// for FileNotCreated alone.
constexpr const char* kFileTail =
    "\nУменьшите количество символов в соответствующей строке файла с данными в колонке по которой создаются имена "
    "файлов или выберите более короткий путь к итоговой папке";

}  // namespace

// The texts for SameNameColumn and FileNotCreated end in a blank because show() appends the detail
// to them; the others are complete as they stand.
std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::SamePathFolder:
            return "Выберите разные папки: папка с шаблонами не может быть конечной папкой";
        case Failure::NotReqSheet: return "В файле с данными должно быть минимум 2 листа";
        case Failure::NotColumn:
            return "На листе с изменяемыми данными (т.е. второй лист по порядку) отсутствует колонка по значениям "
                   "которой будут создаваться названия файлов";
        case Failure::SameNameColumn:
            return "Константа на первом листе называется так же, как колонка на втором листе. Переименуйте одну из "
                   "них: ";
        case Failure::NotFileSource: return "В папке с шаблонами не найдены файлы docx !!!";
        case Failure::BadDataFile: return documents::kBadDataMessage;
        case Failure::FileNotCreated: return "Не удалось создать файл с названием ";
        case Failure::TemplateSyntax: return documents::kTemplateSyntaxMessage;
    }
    return "";
}

// U8_NEXT moves i past one character and gives a negative c for malformed bytes, which fits none
// of the ranges, so broken UTF-8 is refused too. Digits and blanks are refused as well: "ФИО"
// passes, "ФИО 1" does not.
bool is_valid_name(std::string_view name) {
    if (name.empty()) return false;
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(name.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(name.data(), i, n, c);
        const bool latin = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Ё (0401) and ё (0451) lie outside the run А to я (0410 to 044F), so they are tested
        // separately.
        const bool cyrillic = (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
        if (!latin && !cyrillic && c != '_') return false;
    }
    return true;
}

std::string convert_to_date(std::string_view text) {
    if (auto d = dates::parse_iso_datetime(text)) return d->ddmmyyyy();
    if (auto d = dates::parse_ddmmyyyy(text)) return d->ddmmyyyy();
    // The length test comes first because it makes the reads at 4 and 7, and those in digits(),
    // stay inside the text. "2024-03-05" gives y = 2024, m = 3, d = 5 and so "05.03.2024".
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        auto digits = [&](std::size_t from, std::size_t len) {
            int v = 0;
            for (std::size_t i = from; i < from + len; ++i) {
                if (text[i] < '0' || text[i] > '9') return -1;
                v = v * 10 + (text[i] - '0');
            }
            return v;
        };
        // A part holding a non-digit comes back as -1, and the sign tests stop it before the
        // calendar check.
        const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
        if (y >= 0 && m >= 0 && d >= 0 && DateTime::is_valid_date(y, m, d)) return DateTime{y, m, d}.ddmmyyyy();
    }
    return {};
}

std::string convert_string_date(std::string_view text) {
    const auto d = dates::parse_date_general(text);
    return d ? d->ddmmyyyy() : std::string();
}

namespace {

// ---------------------------------------------------------------- the workbook

struct Constant {
    std::string name;
    std::string value;
    bool missing = false;
};

// White space runs as one blank, none at either end.
std::string collapse_space(std::string_view s) {
    std::string out;
    // Remembers a run of blanks until the next visible byte. The blank is written only then, and
    // only after some output, which drops runs at both ends: "  a \t b " becomes "a b".
    bool space = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The no-break space is two bytes in UTF-8, C2 A0. Both must match, since C2 also begins
        // other characters, and the second byte is then skipped along with the first.
        const bool nbsp = static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
                          static_cast<unsigned char>(s[i + 1]) == 0xA0;
        const bool blank = nbsp || s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' ||
                           s[i] == '\v';
        if (blank) {
            space = true;
            if (nbsp) ++i;
            continue;
        }
        if (space && !out.empty()) out.push_back(' ');
        space = false;
        out.push_back(s[i]);
    }
    return out;
}

// Row 1 is passed over as the heading. Rows may hold fewer than two cells, so absent ones are
// replaced by an empty Cell instead of being indexed.
std::vector<Constant> read_constants(const xlsx::Reader& reader, const std::string& sheet) {
    std::vector<Constant> out;
    reader.for_each_row(sheet, xlsx::CellMode::Text, [&](xlsx::RowView row) {
        if (row.number == 1) return true;
        const Cell a = row.cells.size() > 0 ? row.cells[0] : Cell();
        const Cell b = row.cells.size() > 1 ? row.cells[1] : Cell();
        // A row is dropped only when both cells are missing; a name without a value stays, marked
        // as missing.
        if (a.missing() && b.missing()) return true;
        out.push_back({a.to_text(), collapse_space(b.to_text()), b.missing()});
        return true;
    });
    return out;
}

struct Workbook {
    std::vector<Constant> constants;
    documents::TextTable records;
};

Workbook read_workbook(const fs::path& file) {
    // With an error code the test does not throw: a path that cannot be examined simply counts as
    // not being a file.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw Error(Failure::FileNotCreated, "[Errno 2] No such file or directory: " + text::quoted_name(path_text(file)));
    try {
        xlsx::Reader reader(file);
        // Must come before the sheets are taken by position, as both index 0 and index 1 are used
        // below.
        if (reader.sheet_names().size() < 2) throw Error(Failure::NotReqSheet, path_text(file));
        Workbook w;
        w.constants = read_constants(reader, reader.sheet_names()[0]);
        const Table records = reader.read_table(reader.sheet_names()[1], xlsx::CellMode::Text);
        // Empty rows go before the conversion, so they yield no documents and do not count in the
        // record indexes used for file names.
        w.records = documents::text_table(table_ops::drop_empty_rows(records));
        return w;
    } catch (const xlsx::XlsxError& e) {
        throw Error(Failure::BadDataFile, e.what());
    }
}

// Matches anywhere in the name and in any case, so "Дата_рождения" counts as a date. The name
// alone decides this, not the content of the cells.
bool has_date_word(const std::string& name) { return text::to_lower(name).find("дата") != std::string::npos; }

// What the templates see: the row maps of the records with the constants
// after them, the constants alone, and the names of the documents.
struct Data {
    // rows and names run in parallel: names[i] is the raw file name text for rows[i], cleaned only
    // when a file is written.
    std::vector<docx::Map> rows;
    docx::Map constants;
    std::vector<std::string> names;
};

// Names are compared byte for byte, so a difference in case is no clash. Constants whose names
// would never reach a template are compared too.
void check_names(const Workbook& w, const std::string& name_column) {
    const auto& cols = w.records.columns;
    if (std::find(cols.begin(), cols.end(), name_column) == cols.end()) throw Error(Failure::NotColumn, name_column);
    for (const auto& c : w.constants)
        if (std::find(cols.begin(), cols.end(), c.name) != cols.end()) throw Error(Failure::SameNameColumn, c.name);
}

docx::Map constants_map(const std::vector<Constant>& constants) {
    docx::Map m;
    for (const auto& c : constants) {
        if (!is_valid_name(c.name)) continue;
        // Under a date name, text that is not a date becomes empty. Under other names a missing
        // value becomes a single blank.
        std::string value = has_date_word(c.name) ? convert_string_date(c.missing ? "" : c.value)
                                                  : (c.missing ? " " : c.value);
        m.set(c.name, docx::Value(std::move(value)));
    }
    return m;
}

Data prepare(Workbook& w, const std::string& name_column) {
    check_names(w, name_column);
    Data d;
    d.constants = constants_map(w.constants);
    documents::TextTable& t = w.records;
    // check_names() has already proved that the column exists, so this index is within the row.
    // With repeated headings the first one counts.
    const std::size_t name_col =
        static_cast<std::size_t>(std::find(t.columns.begin(), t.columns.end(), name_column) - t.columns.begin());
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        docx::Map m;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            std::string v = t.rows[r][c];
            // Gaps differ by column: empty text in a date column, "_" in the file-name column, a
            // blank elsewhere. The date rule is tested first, so it also governs a file-name
            // column that is a date.
            if (has_date_word(t.columns[c])) v = t.missing[r][c] ? std::string() : convert_to_date(v);
            else if (t.missing[r][c]) v = c == name_col ? "_" : " ";
            // Has to run before v is moved into the map below. It stands outside the name check,
            // so a column such as "ФИО 1" can name the files though templates never see it. An
            // empty date gives the name "_".
            if (c == name_col) d.names.push_back(v.empty() ? "_" : v);
            if (is_valid_name(t.columns[c])) m.set(t.columns[c], docx::Value(std::move(v)));
        }
        // Constants go into each record's map, so a template filled per record can use both.
        // check_names() has ruled out a constant sharing a key with a column.
        for (const auto& [k, v] : d.constants.items()) m.set(k, v);
        d.rows.push_back(std::move(m));
    }
    return d;
}

// ---------------------------------------------------------------- the folders

bool same_folder(const fs::path& a, const fs::path& b) {
    // equivalent() compares the folders themselves, not the spelling of their paths. On an error,
    // such as a folder that does not exist, the answer is false.
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Sub-folders below `folder`, depth first in name order; linked folders and
// the result folder (when it lies inside) are not entered.
void sub_folders(const fs::path& folder, const fs::path& skip, std::vector<fs::path>& out, bool& has_file) {
    // Folders are gathered and sorted before descending, because the order of a directory listing
    // is unspecified. If listing fails, the loop ends and what was found so far is used.
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        // Tested before is_directory(), which follows links. A linked file is passed over here too
        // and does not set has_file.
        if (it->is_symlink(tec)) continue;
        if (it->is_directory(tec)) {
            // Without this, a result folder inside the template folder would be mirrored into
            // itself.
            if (!same_folder(it->path(), skip)) dirs.push_back(it->path());
        } else if (!is_lock_file(file_name_text(it->path()))) {
            has_file = true;
        }
    }
    std::sort(dirs.begin(), dirs.end());
    for (const auto& d : dirs) {
        out.push_back(d);
        sub_folders(d, skip, out, has_file);
    }
}

std::vector<std::pair<fs::path, fs::path>> copy_folder_structure(const fs::path& source, const fs::path& destination) {
    std::vector<fs::path> subs;
    bool has_file = false;
    sub_folders(source, destination, subs, has_file);
    std::vector<std::pair<fs::path, fs::path>> pairs;
    for (const auto& sub : subs) {
        // The part below the source is carried over: with source T and destination R, T/a/b gets
        // the twin R/a/b.
        const fs::path twin = destination / sub.lexically_relative(source);
        // Accepts a folder that already exists. Other failures throw filesystem_error, which the
        // entry function reports.
        fs::create_directories(twin);
        pairs.emplace_back(sub, twin);
    }
    if (!has_file) throw Error(Failure::NotFileSource, path_text(source));
    // The source folder itself is paired only when it has no sub-folders.
    if (pairs.empty()) pairs.emplace_back(source, destination);
    return pairs;
}

std::vector<fs::path> templates_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = file_name_text(it->path());
        std::error_code tec;
        // Unlike the walk over sub-folders, is_regular_file() follows links, so a linked template
        // is taken.
        if (!it->is_regular_file(tec) || is_lock_file(name)) continue;
        // The length test keeps the unsigned subtraction from wrapping round on short names. The
        // ending must be lower case.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".docx") == 0) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------- filling

enum class Kind { Separate, Combined, Summary };

// Case does not matter, and "раздельный" is looked for first, so a name holding both words gives
// separate documents.
Kind kind_of(const std::string& file_name) {
    const std::string lower = text::to_lower(file_name);
    if (lower.find("раздельный") != std::string::npos) return Kind::Separate;
    if (lower.find("общий") != std::string::npos) return Kind::Combined;
    return Kind::Summary;
}

// The search resumes at the cut, so a match that forms across it stays: removing "ab" from "aabb"
// leaves "ab". `what` must not be empty, or the loop would never end.
std::string remove_every(std::string s, std::string_view what) {
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
    return s;
}

// Cuts at the first ".docx", so "a.docx.docx" gives "a".
std::string stem_of(const std::string& file_name) { return file_name.substr(0, file_name.find(".docx")); }

// Removal is case-sensitive, unlike kind_of(). "Шаблон Договор раздельный.docx" becomes "Договор
// ", with the blank before the removed word kept.
std::string template_name(const std::string& file_name) {
    std::string s = remove_every(stem_of(file_name), "Шаблон ");
    s = remove_every(remove_every(s, "общий"), "раздельный");
    return documents::clean_name(s);
}

std::string summary_name(const std::string& file_name) {
    return text::utf8_prefix(documents::clean_name(remove_every(stem_of(file_name), "Шаблон ")), documents::kNameChars);
}

// Never returns, so callers go on only with a good outcome. A template error carries just its
// detail; for others the system's reason is preferred to the detail, and the file is named.
[[noreturn]] void fail_docx(const docx::Outcome& r, const fs::path& file) {
    if (r.status == docx::Status::TemplateError) throw Error(Failure::TemplateSyntax, r.detail);
    const std::string why = r.error ? r.error.message() : r.detail;
    throw Error(Failure::FileNotCreated, why + ": " + text::quoted_name(path_text(file)));
}

// Keeps references, so the data and the sink must outlive it. The data is shared by all templates
// and never changed.
class Filler {
public:
    Filler(const Data& data, MessageSink& sink) : data_(data), sink_(sink) {}

    void fill(const fs::path& file, const fs::path& destination) {
        const std::string name = file_name_text(file);
        // Taken before loading and used for the summary's name only; combined() takes its own time
        // once its parts are rendered.
        const std::string time = file_time_text(DateTime::now());
        docx::Template t;
        if (docx::Outcome r = docx::Template::load(file, t); !r.ok()) fail_docx(r, file);
        switch (kind_of(name)) {
            case Kind::Separate: separate(t, destination, template_name(name)); break;
            case Kind::Combined: combined(t, destination, template_name(name)); break;
            case Kind::Summary: summary(t, destination / u8path(summary_name(name) + " " + time + ".docx")); break;
        }
    }

private:
    const Data& data_;
    MessageSink& sink_;

    void render(const docx::Template& t, const docx::Map& context, const fs::path& file) {
        // Checked before each document. The one progress report per call is what
        // documents_to_make() counts.
        sink_.check_cancel();
        sink_.progress(file_name_text(file));
        if (docx::Outcome r = t.render_to(context, file); !r.ok()) fail_docx(r, file);
    }

    void separate(const docx::Template& t, const fs::path& destination, const std::string& tname) {
        // Made anew for each template, so repeated names are counted within one template's output.
        documents::UsedNames used;
        for (std::size_t idx = 0; idx < data_.rows.size(); ++idx) {
            const std::string n = used.claim(documents::clean_name(data_.names[idx]), idx);
            const fs::path file = destination / u8path(tname + "_" + n + ".docx");
            render(t, data_.rows[idx], file);
            sink_.output_written(path_text(file));
        }
    }

    void combined(const docx::Template& t, const fs::path& destination, const std::string& tname) {
        // combine_documents() needs at least one file, so without records nothing is written.
        // documents_to_make() allows for this.
        if (data_.rows.empty()) return;
        // Holds the parts until they are joined, so it has to live past combine_documents().
        documents::TempFolder temp;
        sink_.progress("created temporary directory " + path_text(temp.path()));
        std::vector<fs::path> files;
        for (std::size_t idx = 0; idx < data_.rows.size(); ++idx) {
            // The name is cut before the index is added, so the index always survives and keeps
            // the parts apart even when names are equal.
            const std::string stem = text::utf8_prefix(documents::clean_temp_name(data_.names[idx]), documents::kNameChars);
            files.push_back(temp.path() / u8path(stem + "_" + std::to_string(idx) + ".docx"));
            render(t, data_.rows[idx], files.back());
        }
        sink_.check_cancel();
        const fs::path target =
            destination / u8path(tname + "_ОБЩИЙ файл от " + file_time_text(DateTime::now()) + ".docx");
        if (docx::Outcome r = documents::combine_documents(files, target); !r.ok()) fail_docx(r, target);
        sink_.output_written(path_text(target));
    }

    void summary(const docx::Template& t, const fs::path& file) {
        auto list = std::make_shared<docx::List>();
        // Each row is copied into a map of its own, leaving data_ intact for the next template.
        // Without records the list is empty, but the document is still written.
        for (const auto& row : data_.rows) list->emplace_back(std::shared_ptr<const docx::Map>(std::make_shared<docx::Map>(row)));
        docx::Map context;
        context.set("Итог", docx::Value(std::shared_ptr<const docx::List>(std::move(list))));
        for (const auto& [k, v] : data_.constants.items()) context.set(k, v);
        render(t, context, file);
        sink_.output_written(path_text(file));
    }
};

std::size_t documents_to_make(const std::vector<std::vector<fs::path>>& templates, std::size_t records) {
    std::size_t n = 0;
    for (const auto& folder : templates)
        for (const auto& t : folder) {
            // Must match the progress reports made by Filler. With 10 records and one template of
            // each kind the total is 10 + 11 + 1 = 22; without records it is 1.
            const Kind kind = kind_of(file_name_text(t));
            // A combined document also reports its temporary folder.
            n += kind == Kind::Summary ? 1 : records + (kind == Kind::Combined && records > 0 ? 1 : 0);
        }
    return n;
}

void run(const std::string& data_file, const std::string& folder_template, const std::string& result_folder,
         const std::string& name_file_column, MessageSink& sink) {
    if (folder_template == result_folder) throw Error(Failure::SamePathFolder, folder_template);
    // The workbook is read and checked before the folders are created, so bad data leaves the
    // result folder untouched.
    Workbook workbook = read_workbook(u8path(data_file));
    const Data data = prepare(workbook, name_file_column);
    const auto pairs = copy_folder_structure(u8path(folder_template), u8path(result_folder));
    // templates[i] belongs to pairs[i]; the filling loop relies on this shared index.
    std::vector<std::vector<fs::path>> templates;
    for (const auto& [source, twin] : pairs) templates.push_back(templates_in(source));
    sink.progress_total(documents_to_make(templates, data.rows.size()));
    Filler filler(data, sink);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (const auto& t : templates[i]) filler.fill(t, pairs[i].second);
}

// The detail is shown for two kinds only; for the others the fixed text stands alone.
void show(const Error& e, MessageSink& sink) {
    std::string text(message(e.kind()));
    if (e.kind() == Failure::FileNotCreated) text += e.what() + std::string(kFileTail);
    if (e.kind() == Failure::SameNameColumn) text += e.what();
    sink.error(text);
}

}  // namespace

void processing_create_batch_documents(const std::string& data_file, const std::string& folder_template,
                                       const std::string& result_folder, const std::string& name_file_column,
                                       MessageSink& sink) {
    try {
        run(data_file, folder_template, result_folder, name_file_column, sink);
        // Reached only when run() returns normally. Exceptions other than the two caught below
        // pass on to the caller.
        sink.info(kDoneMessage);
    } catch (const Error& e) {
        show(e, sink);
    } catch (const fs::filesystem_error& e) {
        const fs::path p = e.path1();
        show(Error(Failure::FileNotCreated, e.code().message() + ": " + text::quoted_name(path_text(p))), sink);
    }
}

}  // namespace veltara::batch_documents
