/*
 * Sorts the register's pupils into indicators and turns these into two statistical sheets and a
 * workbook of the pupils behind them. An indicator carries row numbers of the register table, not
 * copies of rows, so the functions here must be given the same table. spravka_indicators and
 * graduate_indicators select the rows and, along the way, append views of them to a shared
 * ViewMap. spravka_sheet and graduate_sheet then only count the selected rows by class.
 * create_report_contingent runs the selection first, because the data workbook is built from what
 * that step has left in the map.
 */
#include "reports/standart_report_kontingent.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>

#include "core/folders.h"
#include "core/table_ops.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "reports/standart_report_soc.h"
#include "support/support_functions.h"

namespace veltara::standart_report {

namespace ops = table_ops;
namespace sf = support_functions;

namespace {

constexpr const char* kClassNumber = "Статус_Номер_класса";
constexpr const char* kHigher = "высшее";
constexpr const char* kFull = "Полная семья";
constexpr const char* kMother = "Неполная семья, воспитывает мать";
constexpr const char* kFather = "Неполная семья, воспитывает отец";
constexpr const char* kGuardianFamily = "Опекунская, попечительская семья, детский дом";

// The eight countries of rows 12 to 19: the country of the sheet and the row text.
constexpr std::array<std::pair<const char*, const char*>, 8> kCountries = {{
    {"Украина", "из них граждане:Украины"},
    {"Белоруссия", "Белоруссии"},
    {"Таджикистан", "Таджикистана"},
    {"Туркменистан", "Туркменистана"},
    {"Узбекистан", "Узбекистана"},
    {"Азербайджан", "Азербайджана"},
    {"Казахстан", "Казахстана"},
    {"Киргизия", "Киргизии"},
}};
// Citizenships that are not foreign.
constexpr std::array<const char*, 4> kHome = {"РФ", "Россия", "Российская Федерация", kNoStatusMark};

// Professional (P), middle or initial professional (M) and not professional
// (N) education.
using Set = std::span<const char* const>;
// kP is kM together with kHigher. The breakdown rows of the form rely on this: a parent found in
// kP is then either kHigher or in kM, so a new professional level has to be added to kP and to one
// of the two.
constexpr const char* kP[] = {"начальное профессиональное", "среднее специальное", "высшее"};
constexpr const char* kM[] = {"среднее специальное", "начальное профессиональное"};
// The marker of an unfilled cell belongs to this set, so a parent whose education is not given
// counts as one without professional education.
constexpr const char* kN[] = {"среднее общее", "основное общее ", "начальное общее", "без образования",
                              kNoStatusMark};

// The parents' education and family of every row.
class Family {
public:
    explicit Family(const Table& df)
        : family_(df, "Статус_Состав_семьи"), father_(df, "Статус_Образование_отца"),
          mother_(df, "Статус_Образование_матери"), guardian_(df, "Статус_Образование_опекуна") {}

    bool family(std::size_t r, const char* v) const { return family_.is(r, v); }
    bool father(std::size_t r, const char* v) const { return father_.is(r, v); }
    bool mother(std::size_t r, const char* v) const { return mother_.is(r, v); }
    bool guardian(std::size_t r, const char* v) const { return guardian_.is(r, v); }
    bool father_in(std::size_t r, Set set) const { return any(father_, r, set); }
    bool mother_in(std::size_t r, Set set) const { return any(mother_, r, set); }
    bool guardian_in(std::size_t r, Set set) const { return any(guardian_, r, set); }

private:
    TextColumn family_, father_, mother_, guardian_;
    // True when the cell of row r matches at least one value of the set; an empty set gives false.
    static bool any(const TextColumn& c, std::size_t r, Set set) {
        return std::any_of(set.begin(), set.end(), [&](const char* v) { return c.is(r, v); });
    }
};

// The register rows of a citizenship sheet, in its order.
std::vector<std::size_t> rows_of(const TableView& v) {
    // Translates view positions into row numbers of the table below the view. The results are
    // later used as rows of the register, so the view has to be one of that same table. Order and
    // repeats are kept.
    std::vector<std::size_t> out;
    out.reserve(v.rows());
    for (std::size_t r = 0; r < v.rows(); ++r) out.push_back(v.table_row(r));
    return out;
}

// Records an indicator with a data sheet of its own.
Indicator with_sheet(const std::shared_ptr<const Table>& df, ViewMap& data, std::string text, std::string sheet,
                     std::vector<std::size_t> rows) {
    // The view is made from `rows` and `sheet` before both are moved into the result; the other
    // way round the data sheet would be built from moved-from values. The marker is blanked in the
    // view only, as the table is const and the selections still test for the marker.
    data.emplace_back(sheet, TableView(df, rows).blank_text(kNoStatusMark));
    return Indicator{std::move(text), std::move(rows), std::move(sheet)};
}

// A count as the forms show it: "-" for none.
Cell count_cell(double v) { return v == 0 ? Cell("-") : Cell(v); }

// `n` counts from 1, so callers pass the indicator's index plus one: index 0 gives "стр. 1".
std::string stroke(std::size_t n) { return "стр. " + std::to_string(n); }

}  // namespace

std::string sheet_country(const std::string& sheet) {
    // With "A_B_C" the underscores are at 1 and 3, so the part taken starts at 2 and is 3 - 1 - 1
    // = 1 long: "B". Without a second underscore the rest of the name is taken, and without a
    // first one the result is the empty text.
    const auto first = sheet.find('_');
    if (first == std::string::npos) return {};
    const auto second = sheet.find('_', first + 1);
    return sheet.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

Indicator count_sitizen_country(const std::string& text, const std::string& country, const TableView* sheet,
                                ViewMap& dct_df_data) {
    // A country without pupils still gives an indicator, so its row stays in the form with "-" in
    // the counts and the numbers of the rows after it do not shift.
    if (!sheet) return Indicator{text, {}, {}};
    dct_df_data.emplace_back(country, TableView(*sheet).blank_text(kNoStatusMark));
    return Indicator{text, rows_of(*sheet), country};
}

std::vector<Indicator> spravka_indicators(const std::shared_ptr<const Table>& df, const ViewMap& dct_citizenship,
                                          ViewMap& data) {
    const Table& t = *df;
    // The order of the add calls is the row numbering of the form, since spravka_sheet numbers
    // indicators by position. Some texts name other rows by number (04, 05, 06 and 08, 09), so
    // inserting or moving an indicator means changing those texts too.
    const std::vector<std::size_t> every = all_rows(t.rows());
    const Family f(t);
    const TextColumn foreigner(t, "Статус_Иностранец"), account(t, "Статус_Учёт"), form(t, "Статус_Формат_обучения");
    std::vector<Indicator> out;
    auto add = [&](const char* text, const char* sheet, std::vector<std::size_t> rows) {
        out.push_back(with_sheet(df, data, text, sheet, std::move(rows)));
    };

    add("Численность детей, для которых русский язык не является родным", "Иностранцы",
        rows_where(every, [&](std::size_t r) { return foreigner.is(r, "да"); }));
    // Anything but the marker counts as being on record, which is why the table has to be marked
    // before it comes here: a cell left as the empty text would not equal the marker and would be
    // selected.
    add("Численность детей, состоящих на различных видах учёта (внутришкольный, КДН и т.д.)", "Стоящие на учетах",
        rows_where(every, [&](std::size_t r) { return !account.is(r, kNoStatusMark); }));

    // A full family needs both parents in kP, an incomplete one only the parent who raises the
    // child. The guardian's education is enough whatever the family value is. The three indicators
    // that follow filter s3 rather than the whole register, so they stay subsets of it.
    const auto s3 = rows_where(every, [&](std::size_t r) {
        return (f.family(r, kFull) && f.father_in(r, kP) && f.mother_in(r, kP)) ||
               (f.family(r, kMother) && f.mother_in(r, kP)) ||
               (f.family(r, kFather) && f.father_in(r, kP)) || f.guardian_in(r, kP);
    });
    add("Число семей, где родители или единственный родитель в неполной семье имеют профессиональное образование  "
        "(сумма строк 04,05,06)**",
        "Родители с проф.обр", s3);
    add("из них:высшее профессиональное", "Только высшее", rows_where(s3, [&](std::size_t r) {
            return (f.family(r, kMother) && f.mother(r, kHigher)) || (f.family(r, kFather) && f.father(r, kHigher)) ||
                   (f.father(r, kHigher) && f.mother(r, kHigher)) || f.guardian(r, kHigher);
        }));
    add("среднее или начальное профессиональное", "Среднее,начальное", rows_where(s3, [&](std::size_t r) {
            return (f.family(r, kMother) && f.mother_in(r, kM)) ||
                   (f.family(r, kFather) && f.father_in(r, kM)) ||
                   (f.father_in(r, kM) && f.mother_in(r, kM)) || f.guardian_in(r, kM);
        }));
    // Both orders are tested, as either parent may be the one with higher education. A full family
    // with father "высшее" and mother "среднее специальное" passes s3 and is selected here, while
    // neither parent pair of the two indicators above matches it.
    add("один из родителей имеет высшее, а другой - среднее или начальное профессиональное образование",
        "Высшее и ср,нач проф", rows_where(s3, [&](std::size_t r) {
            return f.family(r, kFull) && ((f.father(r, kHigher) && f.mother_in(r, kM)) ||
                                          (f.mother(r, kHigher) && f.father_in(r, kM)));
        }));
    // One parent has to be in kP and the other in kN, in either order: father "высшее" and mother
    // "среднее общее" match, and so does a mother whose education holds the marker. In a full or
    // guardian family a guardian in kP is enough without looking at the parents, so such a row is
    // in s3 as well.
    const auto s7 = rows_where(every, [&](std::size_t r) {
        return (f.family(r, kFull) || f.family(r, kGuardianFamily)) &&
               ((f.father_in(r, kP) && f.mother_in(r, kN)) ||
                (f.mother_in(r, kP) && f.father_in(r, kN)) || f.guardian_in(r, kP));
    });
    add("Число семей, где только один из родителей имеет профессиональное образование (сумма строк 08,09), а второй "
        "не имеет профессионального образования (неполные семьи не учитываются) ",
        "Проф и не проф", s7);
    // Where s7 took a row by its parents, one of them is known to be outside kP, so a single match
    // is enough here and the other parent need not be tested again.
    add("из них: высшее профессиональное", "Высшее и не проф", rows_where(s7, [&](std::size_t r) {
            return f.father(r, kHigher) || f.mother(r, kHigher) || f.guardian(r, kHigher);
        }));
    add("среднее или начальное профессиональное", "Сред,нач. и не проф", rows_where(s7, [&](std::size_t r) {
            return f.father_in(r, kM) || f.mother_in(r, kM) || f.guardian_in(r, kM);
        }));
    add("Численность детей из неполных семей", "Неполные семьи",
        rows_where(every, [&](std::size_t r) { return f.family(r, kMother) || f.family(r, kFather); }));

    // Citizenships: every foreign sheet together, the eight countries, the others together.
    std::vector<const std::pair<std::string, TableView>*> foreign;
    // kHome also holds the marker, so the sheet of pupils without a stated citizenship is not
    // taken as foreign. `foreign` keeps pointers into dct_citizenship, which must not change while
    // they are in use.
    for (const auto& entry : dct_citizenship) {
        const std::string country = sheet_country(entry.first);
        if (std::find(kHome.begin(), kHome.end(), country) == kHome.end()) foreign.push_back(&entry);
    }
    std::vector<std::size_t> all_foreign, other_foreign;
    for (const auto* entry : foreign) {
        const auto rows = rows_of(entry->second);
        // Rows are appended sheet by sheet without removing repeats, so a pupil on two foreign
        // sheets is counted twice, here as in the rows per country.
        all_foreign.insert(all_foreign.end(), rows.begin(), rows.end());
        const std::string country = sheet_country(entry->first);
        const bool listed = std::any_of(kCountries.begin(), kCountries.end(),
                                        [&](const auto& c) { return country == c.first; });
        if (!listed) other_foreign.insert(other_foreign.end(), rows.begin(), rows.end());
    }
    add("Численность детей, имеющих гражданство отличное от РФ", "Гражданства", all_foreign);
    // The loop goes over kCountries and not over the sheets, so it adds exactly eight indicators
    // (rows 12 to 19) in a fixed order, whichever sheets exist. `sheet` stays null when no
    // citizenship sheet names the country.
    for (const auto& [country, text] : kCountries) {
        const TableView* sheet = nullptr;
        for (const auto* entry : foreign)
            if (sheet_country(entry->first) == country) {
                sheet = &entry->second;
                break;
            }
        out.push_back(count_sitizen_country(text, country, sheet, data));
    }
    add("других стран", "Другие гражданства", other_foreign);

    // The next two indicators divide this one by the same two values, so a further form of study
    // has to be added both here and as an indicator of its own.
    add("Численность обучающихся вне организации", "Обучение вне школы", rows_where(every, [&](std::size_t r) {
            return form.is(r, "семейная форма") || form.is(r, "самообразование");
        }));
    add("в форме семейного образования", "Семейная форма",
        rows_where(every, [&](std::size_t r) { return form.is(r, "семейная форма"); }));
    add("в форме самообразования", "Самообразование",
        rows_where(every, [&](std::size_t r) { return form.is(r, "самообразование"); }));
    return out;
}

std::vector<Indicator> graduate_indicators(const std::shared_ptr<const Table>& df, ViewMap& data) {
    const Table& t = *df;
    const TextColumn number(t, kClassNumber), foreigner(t, "Статус_Иностранец"), account(t, "Статус_Учёт");
    const Family f(t);
    // The same three classes are listed in graduate_sheet. A class added only here would show its
    // pupils in the data sheets while the form would not count them.
    const auto graduates = rows_where(all_rows(t.rows()), [&](std::size_t r) {
        return number.is(r, "9") || number.is(r, "11") || number.is(r, "12");
    });
    std::vector<Indicator> out;
    auto add = [&](const char* text, const char* sheet, std::vector<std::size_t> rows) {
        out.push_back(with_sheet(df, data, text, sheet, std::move(rows)));
    };
    // The data sheet names must differ from those of spravka_indicators, as both functions append
    // to the same map.
    add("из семей, где оба родителя имеют высшее образование", "Выпуск высшее",
        rows_where(graduates, [&](std::size_t r) {
            return (f.family(r, kFull) && f.father(r, kHigher) && f.mother(r, kHigher)) ||
                   (f.family(r, kMother) && f.mother(r, kHigher)) || (f.family(r, kFather) && f.father(r, kHigher)) ||
                   f.guardian(r, kHigher);
        }));
    add("из неполных семей", "Выпуск неполные с.",
        rows_where(graduates, [&](std::size_t r) { return f.family(r, kMother) || f.family(r, kFather); }));
    add("состоящих на различных видах учёта", "Выпуск на учете",
        rows_where(graduates, [&](std::size_t r) { return !account.is(r, kNoStatusMark); }));
    add("для которых русский язык не является родным", "Выпуск Иностранцы",
        rows_where(graduates, [&](std::size_t r) { return foreigner.is(r, "да"); }));
    return out;
}

Table spravka_sheet(const Table& df, const std::vector<Indicator>& indicators) {
    // Class values: 1 to 12, then every other value met, in order of first appearance.
    std::vector<std::string> classes;
    // The twelve numbers are put in first whether or not they occur, so class k is always at index
    // k - 1; the sums and the fixed columns below depend on that.
    for (int k = 1; k <= 12; ++k) classes.push_back(std::to_string(k));
    std::vector<std::vector<std::string>> values(indicators.size());
    {
        std::string scratch;
        const Column* col = df.has(kClassNumber) ? &df.col(kClassNumber) : nullptr;
        for (std::size_t i = 0; i < indicators.size(); ++i)
            for (auto r : indicators[i].rows) {
                // Without a class column all rows go under the marker. They are then still part of
                // the total, in a column of their own after class 12.
                std::string v = col ? std::string(ops::key_text((*col)[r], scratch)) : std::string(kNoStatusMark);
                // `v` is copied into `classes` before it is moved into `values`. The whole pass
                // has to end before the header is built, because it decides how many columns the
                // sheet has.
                if (std::find(classes.begin(), classes.end(), v) == classes.end()) classes.push_back(v);
                values[i].push_back(std::move(v));
            }
    }
    std::unordered_map<std::string, std::size_t> class_index;
    for (std::size_t k = 0; k < classes.size(); ++k) class_index.emplace(classes[k], k);

    // The header has 18 fixed columns: four leading ones, classes 1 to 4, a stage, classes 5 to 9,
    // a stage, classes 10 to 12. Other class values follow from column 19 on. The rows below push
    // their cells in this same order, so a change here needs the same change there.
    std::vector<std::string> names = {"Наименование показателя", "стр", "Итого", "первой ступени"};
    auto class_name = [&](int k) { return std::to_string(k) + "-х классов"; };
    for (int k = 1; k <= 4; ++k) names.push_back(class_name(k));
    names.emplace_back("второй ступени");
    for (int k = 5; k <= 9; ++k) names.push_back(class_name(k));
    names.emplace_back("третьей ступени");
    for (int k = 10; k <= 12; ++k) names.push_back(class_name(k));
    for (std::size_t k = 12; k < classes.size(); ++k) names.push_back(classes[k]);

    Table out(names);
    // The numbering row: 1, 2, 3, ... over every column.
    {
        std::vector<Cell> row;
        for (std::size_t c = 0; c < names.size(); ++c) row.emplace_back(static_cast<double>(c + 1));
        out.add_row(std::move(row));
    }
    for (std::size_t i = 0; i < indicators.size(); ++i) {
        std::vector<double> n(classes.size(), 0.0);
        // at() finds each value, since the first pass put all of them into `classes`. A row
        // selected twice adds two.
        for (const auto& v : values[i]) n[class_index.at(v)] += 1;
        // Takes class numbers, both ends included, and shifts them to indexes: sum(5, 9) adds n[4]
        // to n[8].
        auto sum = [&](int from, int to) {
            double s = 0;
            for (int k = from; k <= to; ++k) s += n[static_cast<std::size_t>(k - 1)];
            return s;
        };
        // The total runs over all class values, the stages only over 1 to 12. With three pupils in
        // class 2, one in class 7 and two under the marker the total is 6, while the stages show
        // 3, 1 and "-".
        double total = 0;
        for (double v : n) total += v;
        std::vector<Cell> row = {Cell(indicators[i].text), Cell(stroke(i + 1)), count_cell(total), count_cell(sum(1, 4))};
        for (int k = 1; k <= 4; ++k) row.push_back(count_cell(n[static_cast<std::size_t>(k - 1)]));
        row.push_back(count_cell(sum(5, 9)));
        for (int k = 5; k <= 9; ++k) row.push_back(count_cell(n[static_cast<std::size_t>(k - 1)]));
        row.push_back(count_cell(sum(10, 12)));
        for (int k = 10; k <= 12; ++k) row.push_back(count_cell(n[static_cast<std::size_t>(k - 1)]));
        for (std::size_t k = 12; k < classes.size(); ++k) row.push_back(count_cell(n[k]));
        out.add_row(std::move(row));
    }
    return out;
}

Table graduate_sheet(const Table& df, const std::vector<Indicator>& indicators) {
    const TextColumn number(df, kClassNumber);
    const std::array<const char*, 3> classes = {"9", "11", "12"};
    // Counted over the whole table, not over the indicators: these are the denominators of the
    // shares.
    std::array<double, 3> pupils{};
    for (std::size_t r = 0; r < df.rows(); ++r)
        for (std::size_t k = 0; k < classes.size(); ++k)
            if (number.is(r, classes[k])) pupils[k] += 1;

    std::vector<std::string> names = {"Выпускные классы", "стр"};
    // Two columns per class, the count and then the share; the row loop below pushes its cells in
    // the same pairs.
    for (const char* k : classes) {
        names.push_back(std::string("Численность обучающихся ") + k + "-х классов");
        names.push_back(std::string("% от общего количества школьников ") + k + " классов");
    }
    Table out(names);
    for (std::size_t i = 0; i < indicators.size(); ++i) {
        std::array<double, 3> n{};
        for (auto r : indicators[i].rows)
            for (std::size_t k = 0; k < classes.size(); ++k)
                if (number.is(r, classes[k])) n[k] += 1;
        std::vector<Cell> row = {Cell(indicators[i].text), Cell(stroke(i + 1))};
        for (std::size_t k = 0; k < classes.size(); ++k) {
            row.push_back(count_cell(n[k]));
            // The test avoids dividing by zero when the register has no pupils of the class; the
            // share is then shown as "-", like a share of zero. 5 of 20 pupils give 25, and the
            // value is not rounded here.
            row.push_back(count_cell(pupils[k] > 0 ? n[k] / pupils[k] * 100 : 0.0));
        }
        out.add_row(std::move(row));
    }
    return out;
}

void create_report_contingent(const std::shared_ptr<const Table>& df, const fs::path& path_end_folder,
                              const ViewMap& dct_citizenship) {
    ViewMap data;
    const auto spravka = spravka_indicators(df, dct_citizenship, data);
    // Appends to the map that spravka_indicators has already filled, so the graduates' sheets are
    // recorded after those of "Справка 2".
    const auto graduates = graduate_indicators(df, data);

    DfMap sheets;
    sheets.emplace_back("Справка 2", spravka_sheet(*df, spravka));
    sheets.emplace_back("Выпускные классы", graduate_sheet(*df, graduates));
    // Taken once, so that both workbooks of a run carry the same time in their names.
    const std::string current_time = file_time_text();
    xlsx::Workbook wb = sf::write_df_kontingent_to_excel(sheets);
    // Has to come before the save, which takes the workbook by move.
    sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(wb),
                        path_end_folder / u8path("Контингент стандарт Тальвик " + current_time + ".xlsx"));

    // `data` is complete only after both indicator functions have run.
    xlsx::Workbook data_wb = sf::write_df_big_dct_to_excel(data);
    sf::del_sheet(data_wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(data_wb),
                        path_end_folder / u8path("Данные для отчета по контингенту " + current_time + ".xlsx"));
}

}  // namespace veltara::standart_report
