/*
 * Builds the folder of example files and the commands.txt that goes with it. make_examples fixes
 * the school year from one date, lets the five parts write their inputs and add commands to a
 * shared list, then sorts that list by tab, makes the result folders and turns the commands into
 * shell lines. The rest is what the parts share: dates of the school year, tables from rows, and
 * writers that fail with a std::runtime_error naming the path.
 */
#include "examples/examples.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/folders.h"
#include "examples/examples_common.h"
#include "support/support_functions_write.h"

namespace veltara::examples {

// September opens a new school year: 15.03.2027 gives 2026, 01.09.2027 gives 2027. The time of day
// is dropped so that in_year compares whole days.
SchoolYear::SchoolYear(const DateTime& now) : first_year(now.month >= 9 ? now.year : now.year - 1), today(now.date_only()) {}

std::string SchoolYear::start_text() const { return date_text(DateTime{first_year, 9, 1}); }

// Months 1 to 8 fall in the second calendar year. With today at 10.10.2026, in_year(3, 5) means
// 05.03.2027, which is later, so 10.10.2026 comes back; different days can thus collapse into one.
DateTime SchoolYear::in_year(int month, int day) const {
    const DateTime d{month >= 9 ? first_year : first_year + 1, month, day};
    return d > today ? today : d;
}

std::string SchoolYear::label() const { return std::to_string(first_year) + "/" + std::to_string(first_year + 1); }

std::string date_text(const DateTime& d) { return d.ddmmyyyy(); }

DateTime add_days(const DateTime& d, int days) { return DateTime::from_days(d.days() + days); }

Table make_table(std::vector<std::string> names, const std::vector<std::vector<Cell>>& rows) {
    Table t(std::move(names));
    // Taken by value because the caller's rows are const; the copy is blanked where needed and
    // moved into the table.
    for (auto r : rows) {
        // An empty text is an empty cell, as a user leaves it.
        for (Cell& c : r)
            if (c.is_text() && c.text().empty()) c = Cell();
        t.add_row(std::move(r));
    }
    return t;
}

void write_book(const fs::path& file, std::vector<std::pair<std::string, Table>> sheets) {
    try {
        // Tables with rows get the common look; a workbook with a sheet of a
        // header alone is written by the writer that keeps the header of an
        // empty table.
        const bool header_alone = std::any_of(sheets.begin(), sheets.end(), [](const auto& s) { return s.second.empty(); });
        // One sheet without rows switches the whole workbook to the other writer. The check has to
        // come first, since either branch moves the sheets away.
        xlsx::Workbook wb = header_alone ? support_functions::write_df_to_excel_error_prep_list(std::move(sheets))
                                         : support_functions::write_df_to_excel(std::move(sheets));
        support_functions::del_sheet(wb, {"Sheet"});
        wb.save(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("Не удалось записать файл " + path_text(file) + ": " + e.what());
    }
}

void make_folder(const fs::path& folder) {
    std::error_code ec;
    // The error_code overload keeps the library from throwing its own error. A folder that already
    // exists is no failure; a plain file under that name is.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw std::runtime_error("Не удалось создать папку " + path_text(folder) + ": " + ec.message());
}

std::string result_folder(int tab, const std::string& name) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", tab);
    return std::string("Результаты/") + number + " " + name;
}

namespace {

// Characters a POSIX shell takes as they are outside quotes; bytes of
// non-ASCII letters are among them.
bool shell_safe(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./,:=+@%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string shell_quoted(const std::string& value) {
    // An empty value must be quoted, or the shell would drop the argument. 1,8 stays bare, a path
    // with a blank gets quotes, and it's becomes 'it'\''s': close, escaped quote, reopen.
    if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return shell_safe(static_cast<unsigned char>(c)); }))
        return value;
    std::string out = "'";
    for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A short guide to the folder, for a user who opens it without the guide.
const char* const kReadme =
    "Примеры файлов программы «Вельтара Школьная отчетность»\n"
    "\n"
    "Все люди в этих файлах выдуманы, совпадения случайны.\n"
    "\n"
    "Эталон.xlsx, Классы/ - эталонный файл и классные файлы школы\n"
    "    (вкладки «Стандартный отчет» и «Настраиваемый отчет»);\n"
    "Параметры настраиваемого отчета.xlsx - что считать в настраиваемом отчете;\n"
    "Параметры ЕГИССО.xlsx - льготы и коды ЕГИССО для файлов из отчетов;\n"
    "ЕГИССО/ - реестр мер ЛМСЗ, файлы для загрузки и файлы выверки\n"
    "    (вкладки «Подготовка данных для ЕГИССО» и «Выверка ЕГИССО»);\n"
    "Списки/ - список сотрудников с датами рождения и список родителей\n"
    "    с типичными ошибками (вкладки «Обработка дат рождения», «Обработка списка»);\n"
    "Документы/ - шаблоны Word и таблицы с данными для них\n"
    "    (вкладки «Создание документов» и «Пакетное создание документов»);\n"
    "Таблицы/ - файлы для вкладок «Разница 2 таблиц», «Структурирование данных»,\n"
    "    «Свод в один файл», «Подсчет данных», «Сбор данных», «Извлечение данных»\n"
    "    и «Разделение таблицы»;\n"
    "Результаты/ - пустые папки, в которые удобно сохранять результаты.\n"
    "\n"
    "В файле commands.txt - те же действия для командной строки (veltara-cli),\n"
    "по одной строке на вкладку; запускайте их из этой папки.\n";

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may fail only when it is flushed; a failed
    // open is caught by the same test.
    out.close();
    if (!out) throw std::runtime_error("Не удалось записать файл " + path_text(file));
}

}  // namespace

std::string command_line(const Command& c) {
    std::string line = "veltara-cli " + c.command;
    for (const auto& [name, value] : c.params) line += " --" + name + " " + shell_quoted(value);
    return line;
}

std::vector<Command> make_examples(const fs::path& folder, const DateTime& today) {
    make_folder(folder);
    const SchoolYear year(today);
    Commands commands;
    write_school(folder, year, commands);
    write_egisso(folder, year, commands);
    write_lists(folder, year, commands);
    write_documents(folder, year, commands);
    write_tables(folder, year, commands);
    // Lines follow the tab numbers whatever the order of the calls above; commands of one tab keep
    // the order they were added in.
    std::stable_sort(commands.by_tab.begin(), commands.by_tab.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Command> out;
    std::string lines;
    for (auto& [tab, command] : commands.by_tab) {
        make_folder(folder / u8path(command.result_folder));
        // The line must be built before the command is moved into the result.
        lines += command_line(command) + "\n";
        out.push_back(std::move(command));
    }
    write_text(folder / kCommandsFile, lines);
    write_text(folder / u8path("Прочитайте.txt"), kReadme);
    return out;
}

}  // namespace veltara::examples
