/*
 * Turns a register of pupils and a table of ЕГИССО parameters into upload data, lists of what
 * found no counterpart, and a list of rows with errors. build_egisso_from_register reads the
 * parameters, has create_full_egisso_data do the work and saves the three workbooks it returns.
 * Inside, the register is unfolded into one row per benefit and pupil, each row is checked, and
 * only rows without an error text go on to be matched with parameter rows by benefit and category.
 * The steps pass row positions to one another, so the tables must keep their order between
 * matching and building the upload.
 */
#include "egisso/egisso.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

#include "core/error_log.h"
#include "core/folders.h"
#include "platform/dates/dates.h"
#include "platform/names/names.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "egisso/cheking_egisso_rules.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_egisso_params.h"
#include "support/support_functions_field_rules.h"
#include "support/support_functions_write_egisso.h"

namespace veltara::egisso {

namespace sf = support_functions;

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadParameters: return "Не удалось прочитать файл с параметрами ЕГИССО. Возможно файл поврежден";
    }
    // Reached only by a value outside the cases above; the text is then empty.
    return {};
}

// The order is a contract: recipient_row fills its cells in this order and check_recipient_row
// addresses them by position. A column added or moved here has to be changed in both.
const std::vector<std::string>& recipient_columns() {
    static const std::vector<std::string> cols = {
        "Льгота", "Статус льготы", "Реквизиты", "Дата окончания льготы", "Файл", "СНИЛС", "Фамилия", "Имя",
        "Отчество", "Статус_Пол", "Дата_рождения", "Тип документа", "Серия_документа", "Номер_документа",
        "Дата_выдачи_документа", "Кем_выдан"};
    return cols;
}

// The five leading columns carry the same names as in recipient_columns(), which lets upload_table
// copy them by name. With the 43 columns of the rules the list has 48.
const std::vector<std::string>& upload_columns() {
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> c = {"Льгота", "Статус льготы", "Реквизиты", "Дата окончания льготы", "Файл"};
        for (const auto& u : cheking_egisso::upload_columns()) c.emplace_back(u.name);
        return c;
    }();
    return cols;
}

namespace {

// Stands in for a missing cell before the checks, so that their error texts have something to
// quote. It passes none of the name, sex, date or digit checks.
constexpr const char* kNotFilled = "не заполнено";
constexpr const char* kStatusPrefix = "Статус_";

// Every whitespace character of the value written as "Пробельный символ".
std::string spaces_named(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        // The length is in bytes and is 0 where no white space starts. Other characters are copied
        // byte by byte, which leaves multi-byte letters whole. Two blanks in a row give the phrase
        // twice.
        if (const std::size_t n = names::space_length_at(value, i)) {
            out += "Пробельный символ";
            i += n;
            continue;
        }
        out += value[i++];
    }
    return out;
}

// The count is in bytes, yet equals the number of characters, because every byte has to be an
// ASCII digit.
bool all_digits(const std::string& s, std::size_t count) {
    return s.size() == count && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits that keep a leading zero as text; the others become a number.
Cell digits_cell(const std::string& s) {
    // Needs a non-empty string of digits; both callers make sure of it with all_digits first.
    // "0343" stays text, since a number would lose the zero, while "4512" becomes the number 4512.
    if (s[0] == '0') return Cell(s);
    return Cell(static_cast<double>(std::stoll(s)));
}

// Removes the prefix wherever it stands and as often as it occurs: "Статус_Питание" gives
// "Питание". Benefits and parameter rows both go through it, so their names can be compared in
// match_parameters.
std::string without_status_prefix(std::string name) {
    for (std::size_t at; (at = name.find(kStatusPrefix)) != std::string::npos;)
        name.erase(at, std::string_view(kStatusPrefix).size());
    return name;
}


}  // namespace

// ---------------------------------------------------------------------------
// The checks of a recipient row.

std::string check_fio_egisso(const std::string& value) {
    // Decoded first because a Cyrillic letter takes two bytes in UTF-8: the minimum of 2 is meant
    // in characters, so "Я" fails and "Ян" passes. The length test also guards s[0]. Nothing is
    // trimmed, so a blank at either end is an error, which spaces_named makes visible in the text.
    const std::u32string s = names::to_u32(value);
    bool ok = s.size() >= 2 && sf::is_cyrillic_capital(s[0]);
    for (std::size_t i = 1; ok && i < s.size(); ++i) ok = sf::is_cyrillic_letter(s[i]) || s[i] == U'-';
    if (ok) return value;
    return "Ошибка: ФИО должно начинаться с большой буквы и содержать только буквы кириллицы и дефис. В ячейке "
           "указано - " +
           spaces_named(value);
}

std::string check_gender_egisso(const std::string& value) {
    // An exact comparison: lower case or an added blank is an error.
    if (value == "М" || value == "Ж") return value;
    return "Ошибка: Допустимые значения М и Ж. В ячейке указано " + value;
}

std::string check_date_egisso(const std::string& value) {
    if (dates::is_ddmmyyyy_form(value)) return value;
    return "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ, например 21.10.2024. В ячейке указано - " + value;
}

Cell check_series_passport_egisso(const std::string& value) {
    if (all_digits(value, 4)) return digits_cell(value);
    return Cell("Ошибка: Серия паспорта должна состоять из 4 цифр без пробелов, например 0343. В ячейке указано - " +
                spaces_named(value));
}

Cell check_number_doc_egisso(const std::string& value) {
    // check_recipient_row applies this to both kinds of document, so the number of a birth
    // certificate must have 6 digits as well.
    if (all_digits(value, 6)) return digits_cell(value);
    return Cell("Ошибка: Номер паспорта должен состоять из 6 цифр без пробелов, например 420343. В ячейке указано - " +
                spaces_named(value));
}

namespace {

// ---------------------------------------------------------------------------
// Benefits and recipient rows.

struct Benefit {
    std::string name;    // the status column without "Статус_"
    std::string status;  // register columns; document and end date may be absent
    // Empty, like end_date, when the benefit is known only from the parameters; register_value
    // answers an empty name with a missing cell instead of the text about a column not found.
    std::string document;
    std::string end_date;
};

// Runs of "Статус_", "Реквизит_", "Дата_" columns in register order, then the
// status columns only the parameters name, in the order of their first row.
std::vector<Benefit> find_benefits(const Table& df, const Table& params) {
    std::vector<Benefit> out;
    auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
    const auto& n = df.names();
    // Written as c + 2 < size because size - 2 would wrap around for a table of fewer than two
    // columns. The three columns must stand side by side.
    for (std::size_t c = 0; c + 2 < n.size(); ++c)
        if (has(n[c], kStatusPrefix) && has(n[c + 1], "Реквизит_") && has(n[c + 2], "Дата_"))
            out.push_back({without_status_prefix(n[c]), n[c], n[c + 1], n[c + 2]});
    // Several parameter rows may name the same column; the first one adds it and the later ones
    // find it as known. A column the register lacks is passed over, so the lookup of b.status in
    // recipient_rows always has a column to find.
    for (const auto& cell : params.col("Название колонки с льготой")) {
        const std::string status = cell.to_text();
        const bool known = std::any_of(out.begin(), out.end(), [&](const Benefit& b) { return b.status == status; });
        if (!known && df.has(status)) out.push_back({without_status_prefix(status), status, "", ""});
    }
    return out;
}

// Where the values of one document kind are in the register.
struct DocumentColumns {
    // The value written to the row itself; the other four fields are names of register columns to
    // read from.
    const char* type;
    const char* series;
    const char* number;
    const char* issued;
    const char* issuer;
};
constexpr DocumentColumns kCertificate{"05", "Серия_свидетельство_о_рождении", "Номер_свидетельство_о_рождении",
                                       "Дата_выдачи_свидетельства", "Кем_выдано_свидетельство"};
constexpr DocumentColumns kPassport{"03", "Серия_паспорта", "Номер_паспорта", "Дата_выдачи_паспорта", "Кем_выдан"};

// A column that is not there gives a text, not a missing cell. check_recipient_row therefore does
// not replace it with "не заполнено", and the checks of names, sex and dates reject it, quoting
// the column name.
Cell register_value(const Table& df, const std::string& column, std::size_t r) {
    if (column.empty()) return Cell();
    if (auto c = df.find(column)) return df.at(r, *c);
    return Cell("В исходном файле не найдена колонка с названием " + column);
}

std::vector<Cell> recipient_row(const Table& df, const Benefit& b, const DocumentColumns& doc, std::size_t r) {
    auto v = [&](const std::string& column) { return register_value(df, column, r); };
    return {Cell(b.name), v(b.status),        v(b.document),   v(b.end_date),   v("Файл"),       v("СНИЛС"),
            v("Фамилия"), v("Имя"),           v("Отчество"),   v("Статус_Пол"), v("Дата_рождения"), Cell(doc.type),
            v(doc.series), v(doc.number),     v(doc.issued),   v(doc.issuer)};
}

// The checks in place; `passport` says which document the row names.
void check_recipient_row(std::vector<Cell>& row, bool passport) {
    // Positions in recipient_columns(), starting at 5 after benefit, status, document, end date
    // and file; kIssuer is 15, the last one.
    enum { kSnils = 5, kSurname, kName, kPatronymic, kSex, kBirth, kType, kSeries, kNumber, kIssued, kIssuer };
    // Must run before the checks, which work on text. It stops short of the issuer, which has no
    // check that would reject the filler and gets its own error text at the end.
    for (int c = kSnils; c <= kIssued; ++c)
        if (row[c].missing()) row[c] = Cell(kNotFilled);
    auto text = [&](int c) { return row[c].to_text(); };
    // Separators are dropped: "123-456-789 01" becomes "12345678901". Ten or twelve digits give an
    // error text.
    row[kSnils] = Cell(cheking_egisso::snils_digits_rule(text(kSnils)));
    for (int c : {kSurname, kName, kPatronymic}) row[c] = Cell(check_fio_egisso(text(c)));
    row[kSex] = Cell(check_gender_egisso(text(kSex)));
    row[kBirth] = Cell(check_date_egisso(text(kBirth)));
    // The series of a birth certificate is not checked and stays as read, or as "не заполнено" if
    // it was missing.
    if (passport) row[kSeries] = check_series_passport_egisso(text(kSeries));
    row[kNumber] = check_number_doc_egisso(text(kNumber));
    row[kIssued] = Cell(check_date_egisso(text(kIssued)));
    if (row[kIssuer].missing()) row[kIssuer] = Cell("Ошибка: не заполнено");
}

// One error text in any column is enough to move the whole row to the errors table. Number cells
// have no text and never count.
bool row_has_error(const std::vector<Cell>& row) {
    return std::any_of(row.begin(), row.end(), [](const Cell& c) {
        const std::string* t = c.text_if();
        return t && sf::is_error_text(*t);
    });
}

// Both tables share the same columns. Only `good` is matched with the parameters; `errors` goes
// straight into its own workbook.
struct Recipients {
    Table good{recipient_columns()};
    Table errors{recipient_columns()};
};

// Per benefit, the pupils under 14 with their birth certificate, then those
// of 14 or more with their passport, each in register order.
Recipients recipient_rows(const Table& df, const std::vector<Benefit>& benefits) {
    // Without an age column every age stays 0, so all rows are taken with the birth certificate.
    std::vector<std::int64_t> ages(df.rows(), 0);
    if (auto c = df.find("Текущий_возраст"))
        for (std::size_t r = 0; r < df.rows(); ++r) ages[r] = sf::convert_to_int(df.at(r, *c));
    Recipients out;
    for (const auto& b : benefits) {
        const Column& status = df.col(b.status);
        for (const bool passport : {false, true}) {
            for (std::size_t r = 0; r < df.rows(); ++r) {
                const Cell& s = status[r];
                // Only the exact text "нет" means no benefit; any other filled value counts as a
                // category and is later compared with the parameters.
                if (s.empty_or_missing() || (s.is_text() && s.text() == "нет")) continue;
                // Puts each pupil into exactly one of the two passes: age 13 is taken when
                // passport is false, age 14 when it is true.
                if ((ages[r] >= 14) != passport) continue;
                auto row = recipient_row(df, b, passport ? kPassport : kCertificate, r);
                check_recipient_row(row, passport);
                (row_has_error(row) ? out.errors : out.good).add_row(std::move(row));
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Matching with the parameter rows.

using PairKey = std::pair<std::string, std::string>;  // benefit, category

// Holds positions, not copies, so it is valid only with the very tables given to match_parameters.
// A position may occur in several matched pairs, but never both in a pair and in a lone list.
struct Matching {
    std::vector<std::pair<std::size_t, std::size_t>> matched;  // (good row, parameter row)
    std::vector<std::size_t> lone_recipients;
    std::vector<std::size_t> lone_parameters;
};

// Positions grouped by their key, the groups in order of first appearance.
std::vector<std::size_t> grouped_by_key(const std::vector<std::size_t>& positions,
                                        const std::function<PairKey(std::size_t)>& key) {
    std::map<PairKey, std::size_t> group_of;
    std::vector<std::vector<std::size_t>> groups;
    for (auto p : positions) {
        // groups.size() is the index the new group will get; for a key already present emplace
        // ignores it and returns the old index. With keys A, B, A at positions 0, 1, 2 the result
        // is 0, 2, 1.
        auto [it, fresh] = group_of.emplace(key(p), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(p);
    }
    std::vector<std::size_t> out;
    for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// Joins the two tables on benefit and category. The category of a parameter row is compared with
// the status text of the recipient, and both must agree exactly, letter case and blanks included.
Matching match_parameters(const Table& good, const Table& params) {
    const Column& p_benefit = params.col("Название колонки с льготой");
    const Column& p_category = params.col("Наименование категории");
    auto param_key = [&](std::size_t p) {
        return PairKey{without_status_prefix(p_benefit[p].to_text()), p_category[p].to_text()};
    };
    auto good_key = [&](std::size_t r) {
        return PairKey{good.col("Льгота")[r].to_text(), good.col("Статус льготы")[r].to_text()};
    };
    // A key may belong to several parameter rows, so each key keeps the list of their positions in
    // table order.
    std::map<PairKey, std::vector<std::size_t>> params_of;
    for (std::size_t p = 0; p < params.rows(); ++p) params_of[param_key(p)].push_back(p);

    std::vector<std::size_t> all_rows(good.rows()), all_params(params.rows());
    std::iota(all_rows.begin(), all_rows.end(), 0);
    std::iota(all_params.begin(), all_params.end(), 0);
    Matching m;
    std::vector<bool> used(params.rows(), false);
    for (auto r : grouped_by_key(all_rows, good_key)) {
        auto it = params_of.find(good_key(r));
        if (it == params_of.end()) {
            m.lone_recipients.push_back(r);
            continue;
        }
        // Every recipient is paired with every parameter row of its key: 2 recipients and 3 such
        // rows give 6 upload rows.
        for (auto p : it->second) {
            m.matched.emplace_back(r, p);
            used[p] = true;
        }
    }
    // Has to follow the loop above, since `used` is complete only after all recipients have been
    // seen.
    for (auto p : grouped_by_key(all_params, param_key))
        if (!used[p]) m.lone_parameters.push_back(p);
    return m;
}

// Builds one row per matched pair, column by column. A value comes from the recipient if its table
// has the column, directly or under the name in the map, otherwise from the parameter row,
// otherwise the cell is missing. Without any pairs the table still gets all its columns.
Table upload_table(const Table& good, const Table& params, const Matching& m) {
    static const std::map<std::string, std::string> kFromRecipient = {
        {"SNILS_recip", "СНИЛС"}, {"FamilyName_recip", "Фамилия"}, {"Name_recip", "Имя"},
        {"Patronymic_recip", "Отчество"}, {"Gender_recip", "Статус_Пол"}, {"BirthDate_recip", "Дата_рождения"},
        {"doctype_recip", "Тип документа"}, {"doc_Series_recip", "Серия_документа"},
        {"doc_Number_recip", "Номер_документа"}, {"doc_IssueDate_recip", "Дата_выдачи_документа"},
        {"doc_Issuer_recip", "Кем_выдан"}};
    Table out;
    for (const std::string& name : upload_columns()) {
        const Column* from_row = nullptr;
        if (good.has(name)) from_row = &good.col(name);
        else if (auto it = kFromRecipient.find(name); it != kFromRecipient.end()) from_row = &good.col(it->second);
        const Column* from_param = !from_row && params.has(name) ? &params.col(name) : nullptr;
        Column col;
        col.reserve(m.matched.size());
        for (auto [r, p] : m.matched) {
            // Tested first, so a RecType column in the parameters has no effect.
            if (name == "RecType") col.emplace_back("Fact");
            else if (from_row) col.push_back((*from_row)[r]);
            else if (from_param) col.push_back((*from_param)[p]);
            else col.emplace_back();
        }
        out.set_column(name, std::move(col));
    }
    return out;
}

Table print_list(const Table& upload) {
    Table out({"№ п/п", "Льгота", "Статус_льготы", "Класс", "ФИО", "Справка", "Дата_окончания_справки"});
    // Everything is turned into text cells, which the sort below relies on when it calls text() on
    // the class.
    auto text = [&](const char* col, std::size_t r) { return Cell(upload.col(col)[r].to_text()); };
    for (std::size_t r = 0; r < upload.rows(); ++r) {
        std::string fio = upload.col("FamilyName_recip")[r].to_text() + " " + upload.col("Name_recip")[r].to_text() +
                          " " + upload.col("Patronymic_recip")[r].to_text();
        // The number is that of the upload row, given before sorting, and the row keeps it when it
        // moves.
        out.add_row({Cell(static_cast<double>(r + 1)), text("Льгота", r), text("Статус льготы", r), text("Файл", r),
                     Cell(std::move(fio)), text("Реквизиты", r), text("Дата окончания льготы", r)});
    }
    std::vector<std::size_t> order(out.rows());
    std::iota(order.begin(), order.end(), 0);
    const Column& cls = out.col("Класс");
    // Compares the texts byte by byte, so "10А" comes before "5А". The stable sort keeps the
    // upload order within a class.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cls[a].text() < cls[b].text(); });
    return out.take_rows(order);
}

}  // namespace

EgissoWorkbooks create_full_egisso_data(const Table& df, const Table& params_egisso_df,
                                        const std::filesystem::path& path_end_folder, MessageSink& sink) {
    const std::vector<Benefit> benefits = find_benefits(df, params_egisso_df);
    const Recipients recipients = recipient_rows(df, benefits);
    const Matching m = match_parameters(recipients.good, params_egisso_df);
    const Table upload = upload_table(recipients.good, params_egisso_df, m);

    // The print list is written to the folder at this point, while the three workbooks below are
    // only built and left for the caller to save. The folder must therefore exist before this
    // function is called.
    sf::write_to_excel_print_group_egisso(print_list(upload), path_end_folder, sink);

    Table lone_params = params_egisso_df.take_rows(m.lone_parameters);
    // Changes only the copy made by take_rows. The names then have the same form as "Льгота" in
    // the recipient rows that go into the same workbook.
    for (auto& c : lone_params.col("Название колонки с льготой")) c = Cell(without_status_prefix(c.to_text()));
    return EgissoWorkbooks{
        sf::write_to_excel_full_egisso(upload, sf::FullEgissoMode::Clean),
        sf::write_to_excel_non_find_ben_egisso(recipients.good.take_rows(m.lone_recipients), lone_params,
                                               params_egisso_df.names()),
        sf::write_to_excel_full_egisso(recipients.errors, sf::FullEgissoMode::Errors),
    };
}

// Returns the table of parameter errors, not the data; the data goes into the saved workbooks. An
// unreadable parameter workbook ends in an Error, a path not chosen or an empty sheet in a table
// that says so.
Table build_egisso_from_register(const Table& reg, const std::string& path_egisso_params,
                                 const std::filesystem::path& path_end_folder, const std::string& current_time,
                                 MessageSink& sink) {
    if (path_egisso_params.empty() || path_egisso_params == "Не выбрано") return sf::egisso_parameter_error_table();
    sf::EgissoParameters params;
    try {
        params = sf::extract_parameters_egisso(path_egisso_params, reg.names());
    } catch (const xlsx::XlsxError& e) {
        // The path and the cause are logged here because the Error thrown next is given only the
        // kind of failure.
        VELTARA_LOG_WARNING("ЕГИССО parameters " + path_egisso_params + ": " + e.what());
        throw Error(Failure::BadParameters);
    }
    const std::filesystem::path folder = path_end_folder / u8path("ЕГИССО");
    // An existing folder is no error. It comes before the test for rows, so the folder appears
    // even when there is nothing to write.
    std::filesystem::create_directories(folder);
    if (params.rows.empty()) {
        params.errors.add_row({Cell(path_egisso_params), Cell(std::string()), Cell(std::string()),
                               Cell("На первом листе отсутствуют данные")});
        // params.errors is a member, which a plain return would copy; the explicit move avoids
        // that.
        return std::move(params.errors);
    }
    EgissoWorkbooks books = create_full_egisso_data(reg, params.rows, folder, sink);
    // Pointers, because an initialiser list would copy the workbooks. They refer to `books`, whose
    // workbooks are moved out one by one in the loop and must not be used afterwards.
    const std::pair<xlsx::Workbook*, std::string> files[] = {
        {&books.upload, "ЕГИССО полные данные от " + current_time + ".xlsx"},
        {&books.unmatched, "ЕГИССО Не найденные льготы " + current_time + ".xlsx"},
        {&books.errors, "ЕГИССО перс данные ОШИБКИ от " + current_time + ".xlsx"},
    };
    for (const auto& [wb, name] : files) {
        xlsx::save_or_queue(std::move(*wb), folder / u8path(name), sink);
    }
    return std::move(params.errors);
}

}  // namespace veltara::egisso
