// What the parts of the example generator share: the school year the dates
// follow, tables built from rows, and the writing of workbooks through the
// tools' own writers.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/table.h"
#include "examples/examples.h"

namespace veltara::examples {

namespace fs = std::filesystem;

// The school year the examples are dated in: it begins on 1 September of
// `first_year`; `today` bounds every date of the examples.
struct SchoolYear {
    explicit SchoolYear(const DateTime& today);
    int first_year = 0;
    DateTime today;
    // "01.09.2026": the reference date of the age columns.
    std::string start_text() const;
    // A date of the school year: month 9 to 12 in the first year, 1 to 8 in
    // the second; never after `today` (moved back to it).
    DateTime in_year(int month, int day) const;
    // "2026/2027"
    std::string label() const;
};

// "dd.mm.yyyy"
std::string date_text(const DateTime& d);
DateTime add_days(const DateTime& d, int days);

// A table with these column names and rows (each as long as the names); an
// empty text becomes an empty cell.
Table make_table(std::vector<std::string> names, const std::vector<std::vector<Cell>>& rows);

// Writes one table per sheet, in order, through the common writer (header in
// row 1, widths fitted, "Итого" rows orange). Sheets without rows hold only
// their header. Throws std::runtime_error naming the file on failure.
void write_book(const fs::path& file, std::vector<std::pair<std::string, Table>> sheets);

// The folder (and its parents) made; throws std::runtime_error on failure.
void make_folder(const fs::path& folder);

// A person of the invented school.
struct Person {
    std::string surname, name, patronymic;
    std::string sex;  // "М" or "Ж"
    DateTime birth;
    std::string snils;  // "123-456-789 01"
    std::string fio() const { return surname + " " + name + " " + patronymic; }
};

// An identity document: the birth certificate ("05") or the passport ("03").
struct IdDocument {
    std::string type, series, number, issuer;
    DateTime issued;
};

struct Pupil {
    Person person;
    int class_number = 0;
    std::string class_letter;
    IdDocument document;  // the passport from the age of 14, else the birth certificate
    Person mother;
    IdDocument mother_passport;
    std::string father;   // full name, empty when the family has none
    bool free_meals = false;  // "Статус_Льгота_Питание" is "да"
    bool svo_parent = false;  // "Статус_Родитель_СВО" is "да"
    std::string class_name() const { return std::to_string(class_number) + class_letter; }
};

// The pupils of the school, class by class.
std::vector<Pupil> school_pupils(const SchoolYear& year);

// The measures of social support of the ЕГИССО examples: the registry, the
// parameters of the reports and the upload files name the same ones.
struct Measure {
    std::string id, code, name, category_id, category_code, category_name;
};
const Measure& meals_measure();  // free meals, for "Статус_Льгота_Питание" "да"
const Measure& svo_measure();    // meals of the children of СВО participants
inline constexpr const char* kOnmszCode = "4601.000123";
inline constexpr const char* kSchoolName = "МОУ «Средняя школа № 1 г. Энска»";

// The parts of the generator, each writing the inputs of some tools under
// `folder` and returning their commands (tab numbers as in the window).
struct Commands {
    std::vector<std::pair<int, Command>> by_tab;
    void add(int tab, Command c) { by_tab.emplace_back(tab, std::move(c)); }
};
void write_school(const fs::path& folder, const SchoolYear& year, Commands& out);     // tabs 1, 2
void write_egisso(const fs::path& folder, const SchoolYear& year, Commands& out);     // tabs 3, 4
void write_lists(const fs::path& folder, const SchoolYear& year, Commands& out);      // tabs 5, 6
void write_documents(const fs::path& folder, const SchoolYear& year, Commands& out);  // tabs 7, 8
void write_tables(const fs::path& folder, const SchoolYear& year, Commands& out);     // tabs 9 to 15

// The result folder of a tab: "Результаты/03 Подготовка данных для ЕГИССО".
std::string result_folder(int tab, const std::string& name);

}  // namespace veltara::examples
