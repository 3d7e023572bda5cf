/*
 * Turns the personal fields of a register into a workbook of faults. A fixed list of columns and
 * rules drives the work: a cell of a listed column is read as text and, unless it is a passport
 * cell skipped because of age, its rule returns either the value to keep or a text describing the
 * fault. Faults travel in the cells themselves, so the sheet builder recognises them by their text
 * and cuts the table down to the rows and columns that hold one. The saving step calls the sheet
 * builder, which calls the check; the register is only read.
 */
#include "support/support_functions_pers_data.h"

#include <algorithm>

#include "core/folders.h"
#include "platform/dates/dates.h"
#include "platform/names/names.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "support/support_functions_convert.h"
#include "support/support_functions_field_rules.h"

namespace veltara::support_functions {

namespace {

// Stands for a missing date cell; pers_data_check_table compares with it again to blank unchecked
// passport dates.
constexpr const char* kNaT = "NaT";
constexpr const char* kNotFilled = "Ошибка: не заполнено";
constexpr const char* kCellSays = "В ячейке указано - ";

enum class Rule { Sex, Snils, Date, Filled, Number, Series, NamePart };

struct CheckedColumn {
    const char* name;
    Rule rule;
    bool passport;  // checked only from the age of 14
};

// The order here is the order of the result columns and of the sheets. A date column needs "дата"
// in its name, since is_date_name picks the text for its missing cells. The names also become
// sheet names without shortening, so they must fit Excel's limit of 31 characters; the longest
// here have 30.
constexpr CheckedColumn kColumns[] = {
    {"Статус_Пол", Rule::Sex, false},
    {"СНИЛС", Rule::Snils, false},
    {"Дата_рождения", Rule::Date, false},
    {"Серия_свидетельство_о_рождении", Rule::Filled, false},
    {"Номер_свидетельство_о_рождении", Rule::Number, false},
    {"Дата_выдачи_свидетельства", Rule::Date, false},
    {"Кем_выдано_свидетельство", Rule::Filled, false},
    {"Серия_паспорта", Rule::Series, true},
    {"Номер_паспорта", Rule::Number, true},
    {"Код_подразделения", Rule::Filled, true},
    {"Кем_выдан", Rule::Filled, true},
    {"Дата_выдачи_паспорта", Rule::Date, true},
    {"Адрес_регистрации", Rule::Filled, false},
    {"Фактический_адрес", Rule::Filled, false},
    {"Фамилия", Rule::NamePart, false},
    {"Имя", Rule::NamePart, false},
    {"Отчество", Rule::NamePart, false},
};

constexpr std::size_t kPassportAge = 14;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The size is in bytes, which equals the number of characters once all of them are ASCII digits:
// with n = 4, "0343" passes while "343" and "03 43" fail.
bool digits_only(std::string_view s, std::size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), ascii_digit);
}

// Every white-space character (the Unicode ones too) written as "Пробельный символ".
std::string spaces_named(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // The length is in bytes and 0 where no white space starts, so "12 34" becomes
        // "12Пробельный символ34". Other bytes are copied one by one, which keeps multi-byte
        // letters whole.
        if (const std::size_t n = names::space_length_at(s, i)) {
            out += "Пробельный символ";
            i += n;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// An upper-case Cyrillic letter (А to Я or Ё) followed by one or more
// Cyrillic letters of either case or hyphens.
bool name_part_form(std::string_view s) {
    // i walks bytes, count counts characters; the two differ because a Cyrillic letter takes two
    // bytes in UTF-8.
    std::size_t i = 0, count = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        bool upper = false, ok = false;
        std::size_t len = 1;
        if (b == '-') {
            ok = true;
        } else if (i + 1 < s.size()) {
            // A lead byte with nothing after it never gets here, so a cut-off letter leaves ok
            // false and is rejected.
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            len = 2;
            if (b == 0xD0 && (b1 == 0x81 || (b1 >= 0x90 && b1 <= 0xAF))) ok = upper = true;   // Ё, А-Я
            else if (b == 0xD0 && b1 >= 0xB0 && b1 <= 0xBF) ok = true;                        // а-п
            else if (b == 0xD1 && ((b1 >= 0x80 && b1 <= 0x8F) || b1 == 0x91)) ok = true;      // р-я, ё
        }
        // The first character must be a capital, so a leading hyphen fails too. "Анна-Мария"
        // passes, "анна" fails here, and "И" fails the final count.
        if (!ok || (count == 0 && !upper)) return false;
        i += len;
        ++count;
    }
    return count >= 2;
}

// The Snils rule is the one that changes a good value; the others return it as it came. Sex, Date
// and NamePart have no message of their own for an unfilled cell.
std::string check_value(Rule rule, const std::string& v) {
    const bool empty = v == kNoStatus;
    switch (rule) {
        case Rule::Sex:
            if (v == "М" || v == "Ж") return v;
            return "Ошибка: Допустимые значения М и Ж. В ячейке указано " + v;
        case Rule::Snils: {
            if (empty) return "Ошибка СНИЛС не заполнен!";
            std::string digits;
            // Separators are dropped before counting: "123-456-789 01" gives "12345678901", while
            // a text with ten digits is reported with its count.
            for (char c : v)
                if (ascii_digit(c)) digits += c;
            if (digits.size() == 11) return digits;
            return "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке " + std::to_string(digits.size()) +
                   " цифр(ы). " + kCellSays + v;
        }
        case Rule::Date:
            if (dates::is_ddmmyyyy_form(v)) return v;
            return std::string("Ошибка: ") + kCellSays + v;
        case Rule::Filled:
            // Both forms of blank are caught: the marker for an unfilled cell and a truly empty
            // text.
            if (empty || v.empty()) return kNotFilled;
            return v;
        case Rule::Number:
            if (empty) return "Ошибка номер паспорта(свидетельства) не заполнен!";
            if (digits_only(v, 6)) return v;
            // White space is spelled out in the message because a stray blank in the quoted value
            // would be hard to see.
            return "Ошибка: Номер паспорта(свидетельства) должен состоять из 6 цифр без пробелов, например 420343. " +
                   std::string(kCellSays) + spaces_named(v);
        case Rule::Series:
            if (empty) return "Ошибка Серия паспорта не заполнена!";
            if (digits_only(v, 4)) return v;
            return "Ошибка: Серия паспорта должна состоять из 4 цифр без пробелов, например 0343. " +
                   std::string(kCellSays) + spaces_named(v);
        case Rule::NamePart:
            if (name_part_form(v)) return v;
            return "Ошибка: ФИО должно начинаться с большой буквы и содержать только буквы кириллицы и дефис. " +
                   std::string(kCellSays) + v;
    }
    return v;
}

// The text of a register cell as the checks read it.
std::string value_text(const Cell& c, bool date_column) {
    if (c.missing()) return date_column ? kNaT : kNoStatus;
    return c.to_text();
}

bool is_date_name(std::string_view name) {
    return text::to_lower(name).find("дата") != std::string::npos;
}

// "Текущий_возраст" as a whole number; a value that is no number counts as 0.
std::int64_t age_of(const Cell& c) {
    if (c.is_number()) return convert_to_int(c);
    return convert_to_int(c.as_text_cell());
}

bool holds_error(const Cell& c) { return c.is_text() && is_error_text(c.text()); }

}  // namespace

const std::vector<std::string>& pers_data_columns() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& c : kColumns) out.emplace_back(c.name);
        return out;
    }();
    return names;
}

Table pers_data_check_table(const Table& df) {
    Table out;
    // These three are inserted even when the register lacks them, as empty texts, because
    // pers_data_error_sheets counts on them at positions 0 to 2.
    for (const char* name : {"Файл", "Класс_буква", "ФИО"}) {
        if (auto c = df.find(name)) out.insert_column(out.cols(), name, df.col(*c));
        else out.insert_column(out.cols(), name, Column(df.rows(), Cell(std::string())));
    }
    const Column* ages = df.has("Текущий_возраст") ? &df.col("Текущий_возраст") : nullptr;
    for (const auto& checked : kColumns) {
        const auto c = df.find(checked.name);
        if (!c) continue;
        const Column& src = df.col(*c);
        const bool date_column = is_date_name(checked.name);
        Column col;
        col.reserve(df.rows());
        for (std::size_t r = 0; r < df.rows(); ++r) {
            std::string v = value_text(src[r], date_column);
            // Age 14 is already checked, 13 is not. Without an age column this is false for every
            // row, so passport columns go through unchecked.
            const bool passport_age = ages && age_of((*ages)[r]) >= static_cast<std::int64_t>(kPassportAge);
            if (checked.passport && !passport_age) {
                // Below passport age the passport is not checked.
                col.emplace_back(v == kNoStatus || v == kNaT ? std::string() : std::move(v));
                continue;
            }
            col.emplace_back(check_value(checked.rule, v));
        }
        out.insert_column(out.cols(), checked.name, std::move(col));
    }
    return out;
}

DfMap pers_data_error_sheets(const Table& df) {
    const Table checks = pers_data_check_table(df);
    std::vector<std::size_t> faulty;
    for (std::size_t r = 0; r < checks.rows(); ++r)
        for (std::size_t c = 0; c < checks.cols(); ++c)
            if (holds_error(checks.at(r, c))) {
                faulty.push_back(r);
                // One fault is enough; going on would list the row again for its next fault.
                break;
            }
    // Rows are renumbered from 0 here, so later row indices refer to this table and not to the
    // register.
    Table kept = checks.take_rows(faulty);

    constexpr std::size_t kFixed = 3;  // "Файл", "Класс_буква", "ФИО"
    std::vector<std::string> columns(kept.names().begin(), kept.names().begin() + kFixed);
    std::vector<std::string> faulty_columns;
    for (std::size_t c = kFixed; c < kept.cols(); ++c) {
        const Column& col = kept.col(c);
        // Looking at the kept rows alone loses nothing, since the dropped rows held no fault.
        if (std::any_of(col.begin(), col.end(), holds_error)) faulty_columns.push_back(kept.name(c));
    }
    columns.insert(columns.end(), faulty_columns.begin(), faulty_columns.end());
    Table all = kept.select(columns);
    for (std::size_t c = kFixed; c < all.cols(); ++c)
        for (auto& cell : all.col(c))
            if (!cell.is_text()) cell = Cell(cell.to_text());

    DfMap sheets;
    for (const auto& name : faulty_columns) {
        const Column& col = all.col(name);
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < col.size(); ++r)
            if (holds_error(col[r])) rows.push_back(r);
        sheets.emplace_back(name, all.select({"Файл", "Класс_буква", "ФИО", name}).take_rows(rows));
    }
    // Comes after the loop because the column sheets are cut from this table before it is moved
    // away; inserting at the front makes it the first sheet.
    sheets.emplace(sheets.begin(), "Общий список ошибок", std::move(all));
    return sheets;
}

void check_error_in_pers_data(const Table& df, const std::filesystem::path& path_end_folder,
                              const std::string& current_time) {
    xlsx::Workbook wb = write_df_to_excel(pers_data_error_sheets(df));
    // The writer adds an empty "Sheet" of its own, which is removed here. The general list is
    // there even without faults, so the workbook keeps at least one sheet.
    del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(wb),
                        path_end_folder / u8path("Ошибки в персональных данных от " + current_time + ".xlsx"));
}

}  // namespace veltara::support_functions
