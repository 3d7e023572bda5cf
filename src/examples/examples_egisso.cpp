// The ЕГИССО examples: the ЛМСЗ registry, two upload workbooks for the
// preparation tool (with faults it corrects and faults it marks) and a
// reconciliation workbook with duplicated and doubtful assignments.
#include "core/folders.h"
#include "core/text.h"
#include "egisso/cheking_egisso.h"
#include "egisso/final_checking_egisso.h"
#include "examples/examples_common.h"

namespace veltara::examples {

namespace {

const char* const kRegion = "Энская область";
const char* const kDecisionNote = "Приказ № 145";

void write_registry(const fs::path& file, const SchoolYear& y) {
    std::vector<std::vector<Cell>> rows;
    const std::string date = date_text(DateTime{y.first_year, 1, 15});
    for (const Measure* m : {&meals_measure(), &svo_measure()})
        rows.push_back({m->id, m->code, m->name, "92110030000000000300", m->category_id, m->category_code,
                        m->category_name, date});
    // A measure of the region that the school does not grant.
    rows.push_back({"e1c7a5d3-2b9f-4e6a-8d0c-3f5a7b9c1d55", "0101.000045",
                    "Компенсация стоимости питания обучающихся с ОВЗ на дому", "92110030000000000300",
                    "f2d8b6e4-3c0a-4f7b-9e1d-4a6b8c0d2e66", "0101.000045.01",
                    "Обучающиеся с ограниченными возможностями здоровья на дому", date});
    std::vector<std::string> names(cheking_egisso::registry_columns().begin(), cheking_egisso::registry_columns().end());
    write_book(file, {{"Реестр ЛМСЗ", make_table(names, rows)}});
}

// One upload row of a pupil (recipient) whose mother is the person through
// whom the right arises.
std::vector<Cell> upload_row(const Pupil& p, const Measure& m, const char* amount, const SchoolYear& y) {
    const IdDocument& d = p.document;
    const IdDocument& md = p.mother_passport;
    return {"Fact", "", m.id, m.category_id, kOnmszCode, "", "",
            p.person.snils, p.person.surname, p.person.name, p.person.patronymic, p.person.sex,
            date_text(p.person.birth), d.type, d.series, d.number, date_text(d.issued), d.issuer,
            p.mother.snils, p.mother.surname, p.mother.name, p.mother.patronymic, "Ж", date_text(p.mother.birth), "",
            "03", md.series, md.number, date_text(md.issued), md.issuer,
            date_text(DateTime{y.first_year, 8, 29}), date_text(DateTime{y.first_year, 9, 1}),
            date_text(DateTime{y.first_year + 1, 5, 31}), "Нет", "", "", "01", amount, "", "Нет", "", kDecisionNote, ""};
}

std::vector<std::string> upload_names() {
    std::vector<std::string> names;
    for (const auto& c : cheking_egisso::upload_columns()) names.push_back(c.name);
    return names;
}

void write_uploads(const fs::path& folder, const std::vector<Pupil>& pupils, const SchoolYear& y) {
    make_folder(folder);
    const auto names = upload_names();
    auto at = [&](std::vector<Cell>& row, const char* column) -> Cell& {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == column) return row[i];
        throw std::logic_error(column);
    };
    std::vector<std::vector<Cell>> meals, svo;
    for (const Pupil& p : pupils) {
        if (p.free_meals && p.class_number <= 4) meals.push_back(upload_row(p, meals_measure(), "95.50", y));
        if (p.svo_parent) svo.push_back(upload_row(p, svo_measure(), "190.00", y));
    }
    // What people type: a surname in small letters and an amount with a
    // comma (the tool mends both), an insurance number short of a digit and a
    // Latin "M" in a Russian name (marked as errors), a document type without
    // its leading zero and a series in small letters (mended).
    Cell& surname = at(meals[1], "FamilyName_recip");
    surname = Cell(text::to_lower(surname.text()));
    at(meals[1], "amount") = Cell("95,50");
    Cell& snils = at(meals[2], "SNILS_recip");
    snils = Cell(snils.text().substr(0, snils.text().size() - 1));
    at(meals[3], "Name_recip") = Cell("Mарк");
    at(meals[4], "doctype_recip") = Cell("5");
    Cell& series = at(meals[4], "doc_Series_recip");
    series = Cell(text::to_lower(series.text()));
    write_book(folder / u8path("Бесплатное питание.xlsx"), {{"Данные", make_table(names, meals)}});
    write_book(folder / u8path("Питание детей участников СВО.xlsx"), {{"Данные", make_table(names, svo)}});
}

// Monthly assignments of free meals as ЕГИССО gives them back: one row per
// pupil and month. The first pupil's October is loaded twice and once more
// with another amount; one insurance number lost digits; one period end is
// empty.
void write_reconciliation(const fs::path& folder, const std::vector<Pupil>& pupils, const SchoolYear& y) {
    make_folder(folder);
    const Measure& m = meals_measure();
    std::vector<std::vector<Cell>> rows;
    int uuid = 0;
    auto fact = [&](const Pupil& p, int month, double sum) {
        const int last = month == 9 || month == 11 ? 30 : 31;
        char inner[40], outer[40];
        std::snprintf(inner, sizeof inner, "0c4f2a1e-5b3d-4e8f-a7c6-%012d", ++uuid);
        std::snprintf(outer, sizeof outer, "a9d8e7f6-1b2c-4d3e-8f5a-%012d", uuid);
        std::vector<Cell> row = {kRegion, "46", "4600", "Министерство образования Энской области", kOnmszCode,
                                 kSchoolName, "0101", "Обеспечение питанием обучающихся", m.code, m.name,
                                 Cell(DateTime{y.first_year, month, 1}), Cell(DateTime{y.first_year, month, last}),
                                 date_text(DateTime{y.first_year, 8, 29}), Cell(sum), inner, outer, p.person.snils,
                                 "{" + p.mother.snils + "}"};
        rows.push_back(std::move(row));
    };
    std::vector<const Pupil*> fed;
    for (const Pupil& p : pupils)
        if (p.free_meals && fed.size() < 4) fed.push_back(&p);
    for (int month : {9, 10}) {
        for (const Pupil* p : fed) fact(*p, month, 1900.0);
        if (month == 10) {
            fact(*fed[0], 10, 1900.0);  // loaded twice
            fact(*fed[0], 10, 2100.0);  // the same month with another amount
        }
    }
    rows[1][16] = Cell(rows[1][16].text().substr(0, 9));  // digits lost
    rows[2][11] = Cell();                                  // period end left empty
    rows[3][17] = Cell("{NULL}");                          // no basis given
    std::vector<std::string> names(final_checking_egisso::reconciliation_columns().begin(),
                                   final_checking_egisso::reconciliation_columns().end());
    write_book(folder / u8path("Выверка питание.xlsx"), {{"Выверка", make_table(names, rows)}});
}

}  // namespace

void write_egisso(const fs::path& folder, const SchoolYear& year, Commands& out) {
    const auto pupils = school_pupils(year);
    const fs::path egisso = folder / u8path("ЕГИССО");
    make_folder(egisso);
    write_registry(egisso / u8path("Реестр ЛМСЗ.xlsx"), year);
    write_uploads(egisso / u8path("Файлы для загрузки"), pupils, year);
    write_reconciliation(egisso / u8path("Выверка"), pupils, year);
    const std::string prepared = result_folder(3, "Подготовка данных для ЕГИССО");
    out.add(3, {"fix_files_egisso",
                {{"data_lsmz", "ЕГИССО/Реестр ЛМСЗ.xlsx"},
                 {"data_folder", "ЕГИССО/Файлы для загрузки"},
                 {"end_folder", prepared}},
                prepared});
    const std::string checked = result_folder(4, "Выверка ЕГИССО");
    out.add(4, {"final_checking_files_egisso", {{"data_folder", "ЕГИССО/Выверка"}, {"end_folder", checked}}, checked});
}

}  // namespace veltara::examples
