// The social report: the fixed-form social passport of the school, sixteen
// social categories counted per class, class number, age, year of birth and
// sex, followed by the counts of every extracurricular activity and summer
// occupation; and the data workbook with the pupils behind every category.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions_write.h"

namespace veltara::standart_report {

using support_functions::TableView;
using support_functions::ViewMap;

// Slice column and the name of its report sheet, in sheet order.
using SliceSheets = std::vector<std::pair<std::string, std::string>>;
// "Статус_Номер_класса" "По номерам классов", "Класс_буква" "По классам",
// "Текущий_возраст" "По возрастам", "Год_рождения" "По годам рождения",
// "Статус_Пол" "По полам".
const SliceSheets& soc_report_slices();

// Every value that can be read as a number as the text of its whole part
// (12.0 gives "12"); any other value as its text.
std::vector<std::string> convert_index_float(const std::vector<std::string>& lst_index);

// A register column read as text; a column the register lacks reads as
// "Нет статуса" in every row.
class TextColumn {
public:
    TextColumn(const Table& df, std::string_view name);
    bool is(std::size_t row, std::string_view value) const;
    bool holds(std::size_t row, std::string_view part) const;

private:
    const Column* col_ = nullptr;
    std::string_view text(std::size_t row) const;
    mutable std::string scratch_;
};

// The rows of `from` for which `pick` holds, in their order.
template <class Pick>
std::vector<std::size_t> rows_where(const std::vector<std::size_t>& from, Pick&& pick) {
    std::vector<std::size_t> out;
    for (auto r : from)
        if (pick(r)) out.push_back(r);
    return out;
}
// 0, 1, ..., n - 1.
std::vector<std::size_t> all_rows(std::size_t n);

// The sixteen categories: report column, data sheet, and the register rows
// they select.
struct SocCategory {
    std::string column;
    std::string sheet;
    std::vector<std::size_t> rows;
};
std::vector<SocCategory> soc_categories(const Table& df);

// The report sheet of one slice (`df` marked "Нет статуса"): the slice column,
// the sixteen counts, "Доп_образование" and the activity items, "Летняя_занятость"
// and the summer items, one row per slice value, a row "Итого"; empty where a
// count is 0.
Table soc_report_sheet(const Table& df, const std::string& slice, const std::vector<SocCategory>& categories,
                       const ListSummaries& dct_value_list_cols);

// Writes "Соцпаспорт стандарт Тальвик {current_time}.xlsx" (one sheet per slice)
// and "Данные для соцпаспорта {current_time}.xlsx" (the sixteen data sheets,
// then the list sheets) into `path_end_folder`. `df`: the register with its
// empty text cells marked "Нет статуса" (the data sheets show them empty);
// `dct_value_list_cols`: the list summaries by slice; `dct_df_list_in_columns`:
// the list sheets.
void create_soc_report(const std::shared_ptr<const Table>& df, const SliceSheets& dct_slice,
                       const fs::path& path_end_folder, const ListSummaries& dct_value_list_cols,
                       const ViewMap& dct_df_list_in_columns);

}  // namespace veltara::standart_report
