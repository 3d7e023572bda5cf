#include "reports/standart_report_soc.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "support/support_functions.h"

namespace veltara::standart_report {

namespace ops = table_ops;
namespace sf = support_functions;

namespace {

constexpr const char* kActivities = "Список_Внеурочная_деятельность";
constexpr const char* kSummer = "Список_Летняя_занятость";

// The count columns of one slice, keyed by the slice value's text.
using Counts = std::unordered_map<std::string, double>;

// Appends a column, or, when one of that name is there, names the earlier
// "{name}_first" and the new one "{name}_second".
void add_column(Table& t, std::string name, Column values) {
    if (auto c = t.find(name)) {
        t.rename(*c, name + "_first");
        name += "_second";
    }
    t.insert_column(t.cols(), std::move(name), std::move(values));
}

// The item columns of a list summary table (its slice column first, "Итого"
// last), matched to `keys` by the text of the slice value.
void add_item_columns(Table& out, const std::vector<std::string>& keys, const ListSummaries& summaries,
                      const std::string& slice, const char* list_column) {
    auto by_slice = summaries.find(slice);
    if (by_slice == summaries.end()) return;
    const Table* summary = nullptr;
    for (const auto& [name, table] : by_slice->second)
        if (name == list_column) summary = &table;
    if (!summary || summary->cols() == 0) return;

    std::unordered_map<std::string, std::size_t> row_of;
    std::string scratch;
    const Column& first = summary->col(0);
    for (std::size_t r = 0; r < first.size(); ++r) {
        std::string k(ops::key_text(first[r], scratch));
        if (k != ops::kTotal) row_of.emplace(std::move(k), r);
    }
    for (std::size_t c = 1; c < summary->cols(); ++c) {
        Column col;
        col.reserve(keys.size());
        for (const auto& k : keys) {
            auto it = row_of.find(k);
            if (it == row_of.end()) col.emplace_back();
            else col.push_back(summary->at(it->second, c));
        }
        add_column(out, summary->name(c), std::move(col));
    }
}

// The text of a slice value as its sheet row shows it.
std::vector<std::string> slice_keys(const Column& col, const std::string& slice) {
    std::vector<std::string> keys;
    keys.reserve(col.size());
    std::string scratch;
    for (const auto& c : col) keys.emplace_back(ops::key_text(c, scratch));
    if (slice == "Текущий_возраст" || slice == "Год_рождения") keys = convert_index_float(keys);
    return keys;
}

ops::Order soc_slice_order(const std::string& slice) {
    if (slice == "Текущий_возраст" || slice == "Год_рождения" || slice == "Статус_Номер_класса")
        return ops::Order::Numeric;
    return sf::slice_order(slice);
}

}  // namespace

const SliceSheets& soc_report_slices() {
    static const SliceSheets slices = {
        {"Статус_Номер_класса", "По номерам классов"}, {"Класс_буква", "По классам"},
        {"Текущий_возраст", "По возрастам"},           {"Год_рождения", "По годам рождения"},
        {"Статус_Пол", "По полам"},
    };
    return slices;
}

std::vector<std::string> convert_index_float(const std::vector<std::string>& lst_index) {
    std::vector<std::string> out;
    out.reserve(lst_index.size());
    for (const auto& v : lst_index) {
        const auto d = text::parse_decimal(v);
        if (d && std::isfinite(*d) && std::fabs(*d) < 9.2e18) out.push_back(number_to_text(std::trunc(*d)));
        else out.push_back(v);
    }
    return out;
}

TextColumn::TextColumn(const Table& df, std::string_view name) {
    if (auto c = df.find(name)) col_ = &df.col(*c);
}

std::string_view TextColumn::text(std::size_t row) const {
    if (!col_) return kNoStatusMark;
    return ops::key_text((*col_)[row], scratch_);
}

bool TextColumn::is(std::size_t row, std::string_view value) const { return text(row) == value; }

bool TextColumn::holds(std::size_t row, std::string_view part) const {
    return text(row).find(part) != std::string_view::npos;
}

std::vector<std::size_t> all_rows(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t r = 0; r < n; ++r) out[r] = r;
    return out;
}

std::vector<SocCategory> soc_categories(const Table& df) {
    const std::vector<std::size_t> every = all_rows(df.rows());
    const TextColumn meal(df, "Статус_Льгота_Питание"), father(df, "Статус_Сфера_деятельности_отца"),
        mother(df, "Статус_Сфера _деятельности_матери"), guardian(df, "Статус_Сфера_деятельности_опекуна"),
        account(df, "Статус_Учёт"), activities(df, kActivities), poor(df, "Статус_Малоимущая"),
        family(df, "Статус_Состав_семьи"), children(df, "Статус_Количество_детей_в_семье"), ovz(df, "Статус_ОВЗ"),
        disability(df, "Статус_Инвалидность");
    constexpr const char* kStaff = "работник данной школы";
    auto extra = [&](std::size_t r) { return !activities.is(r, kNoStatusMark); };
    auto has_ovz = [&](std::size_t r) { return !ovz.is(r, kNoStatusMark); };
    auto disabled = [&](std::size_t r) { return disability.is(r, "да"); };

    std::vector<SocCategory> out;
    auto add = [&](const char* column, const char* sheet, auto pick) {
        out.push_back(SocCategory{column, sheet, rows_where(every, pick)});
    };
    add("Кол-во детей", "Обучается", [](std::size_t) { return true; });
    add("Кол-во детей, охваченных горячим питанием в школе", "Льгота_питание",
        [&](std::size_t r) { return meal.is(r, "да"); });
    add("Дети работников школы", "Дети работников школы",
        [&](std::size_t r) { return father.is(r, kStaff) || mother.is(r, kStaff) || guardian.is(r, kStaff); });
    add("Состоящие на учёте в ПДН", "ПДН", [&](std::size_t r) { return account.holds(r, "ПДН"); });
    add("Состоящие на учёте в КДН", "КДН", [&](std::size_t r) { return account.holds(r, "КДН"); });
    add("Состоящие на ВШК", "ВШК", [&](std::size_t r) { return account.holds(r, "ВШК"); });
    add("Занятые дополнительным образованием", "Доп образование", extra);
    add("С низким материальным обеспечением", "Малоимущие", [&](std::size_t r) { return poor.is(r, "да"); });
    add("Опекунские семьи", "Опекунские семьи", [&](std::size_t r) { return family.holds(r, "Опекунская"); });
    add("Многодетные семьи", "Многодетные семьи", [&](std::size_t r) {
        return !children.is(r, "1") && !children.is(r, "2") && !children.is(r, "0") &&
               !children.is(r, kNoStatusMark);
    });
    add("Дети ОВЗ", "Дети ОВЗ", has_ovz);
    add("Дети ОВЗ занятые допобразованием", "Дети ОВЗ_Доп_Обр",
        [&](std::size_t r) { return has_ovz(r) && extra(r); });
    add("Дети инвалиды", "Дети инвалиды", disabled);
    add("Дети инвалиды занятые допобразованием", "Дети инвалиды_Доп_Обр",
        [&](std::size_t r) { return disabled(r) && extra(r); });
    add("Неполная семья воспитывает мать", "Воспитывает мать",
        [&](std::size_t r) { return family.is(r, "Неполная семья, воспитывает мать"); });
    add("Неполная семья воспитывает отец", "Воспитывает отец",
        [&](std::size_t r) { return family.is(r, "Неполная семья, воспитывает отец"); });
    return out;
}

Table soc_report_sheet(const Table& df, const std::string& slice, const std::vector<SocCategory>& categories,
                       const ListSummaries& dct_value_list_cols) {
    const std::vector<std::string> row_keys =
        df.has(slice) ? slice_keys(df.col(slice), slice) : std::vector<std::string>(df.rows(), kNoStatusMark);

    // Distinct slice values, ordered as the sheet shows them.
    std::vector<std::string> keys;
    {
        std::unordered_map<std::string_view, bool> seen;
        for (const auto& k : row_keys)
            if (seen.emplace(k, true).second) keys.push_back(k);
        ops::sort_texts(keys, soc_slice_order(slice));
    }

    Table out;
    {
        Column first;
        for (const auto& k : keys) first.emplace_back(k);
        out.insert_column(0, slice, std::move(first));
    }
    for (const auto& cat : categories) {
        Counts counts;
        for (auto r : cat.rows) counts[row_keys[r]] += 1;
        Column col;
        col.reserve(keys.size());
        for (const auto& k : keys) {
            auto it = counts.find(k);
            if (it == counts.end()) col.emplace_back();
            else col.emplace_back(it->second);
        }
        add_column(out, cat.column, std::move(col));
    }
    const std::size_t activities_at = out.cols();
    add_column(out, "Доп_образование", Column(keys.size(), Cell("Доп_образование")));
    add_item_columns(out, keys, dct_value_list_cols, slice, kActivities);
    const std::size_t summer_at = out.cols();
    add_column(out, "Летняя_занятость", Column(keys.size(), Cell("Летняя занятость")));
    add_item_columns(out, keys, dct_value_list_cols, slice, kSummer);

    // The totals row: every count column summed, the two text columns empty.
    std::vector<Cell> total(out.cols());
    total[0] = Cell(ops::kTotal);
    for (std::size_t c = 1; c < out.cols(); ++c) {
        if (c == activities_at || c == summer_at) {
            total[c] = Cell(std::string());
            continue;
        }
        double sum = 0;
        for (const auto& cell : out.col(c)) sum += ops::cell_number(cell);
        total[c] = Cell(sum);
    }
    out.add_row(std::move(total));

    // A count of 0 shows as an empty cell.
    for (std::size_t c = 1; c < out.cols(); ++c) {
        if (c == activities_at || c == summer_at) continue;
        for (auto& cell : out.col(c))
            if (cell.is_number() && cell.number() == 0) cell = Cell();
    }
    return out;
}

void create_soc_report(const std::shared_ptr<const Table>& df, const SliceSheets& dct_slice,
                       const fs::path& path_end_folder, const ListSummaries& dct_value_list_cols,
                       const ViewMap& dct_df_list_in_columns) {
    const std::vector<SocCategory> categories = soc_categories(*df);

    DfMap report;
    for (const auto& [slice, sheet] : dct_slice)
        report.emplace_back(sheet, soc_report_sheet(*df, slice, categories, dct_value_list_cols));
    const std::string current_time = file_time_text();
    xlsx::Workbook wb = sf::write_df_big_dct_to_excel(std::move(report));
    sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(wb),
                        path_end_folder / u8path("Соцпаспорт стандарт Тальвик " + current_time + ".xlsx"));

    ViewMap data;
    for (const auto& cat : categories)
        data.emplace_back(cat.sheet, TableView(df, cat.rows).blank_text(kNoStatusMark));
    for (const auto& [name, view] : dct_df_list_in_columns) data.emplace_back(name, TableView(view).blank_text(kNoStatusMark));
    save_sheets_split(data, path_end_folder, "Данные для соцпаспорта ", "Данные для соцпаспорта ", current_time);
}

}  // namespace veltara::standart_report
