// The contingent report: the statistical forms "Справка 2" (twenty-three
// indicators per class number and stage of schooling) and "Выпускные классы"
// (four indicators of the classes 9, 11 and 12 with their shares), and the
// data workbook with the pupils behind every indicator.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/table.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions_write.h"

namespace veltara::standart_report {

using support_functions::TableView;
using support_functions::ViewMap;

// One indicator: its text, the register rows it selects (a row may come
// twice), and its data sheet ("" when it has none).
struct Indicator {
    std::string text;
    std::vector<std::size_t> rows;
    std::string sheet;
};

// The country of a citizenship sheet: the part of its name between the
// first and the second underscore ("Гражд_Украина" gives "Украина").
std::string sheet_country(const std::string& sheet);

// A country's citizenship rows: when `sheet` is given, records it under
// the country's name among the data sheets and returns its rows; without a
// sheet, no rows and no data sheet (the indicator's counts are all zero).
Indicator count_sitizen_country(const std::string& text, const std::string& country, const TableView* sheet,
                                ViewMap& dct_df_data);

// The indicators of "Справка 2" in row order, and of "Выпускные классы";
// `df` marked "Нет статуса", `dct_citizenship` the citizenship list sheets
// (views of the register's rows). Data sheets are recorded in `data`.
std::vector<Indicator> spravka_indicators(const std::shared_ptr<const Table>& df, const ViewMap& dct_citizenship,
                                          ViewMap& data);
std::vector<Indicator> graduate_indicators(const std::shared_ptr<const Table>& df, ViewMap& data);

// The two sheets.
Table spravka_sheet(const Table& df, const std::vector<Indicator>& indicators);
Table graduate_sheet(const Table& df, const std::vector<Indicator>& indicators);

// Writes "Контингент стандарт Тальвик {current_time}.xlsx" (sheets "Справка 2"
// and "Выпускные классы") and "Данные для отчета по контингенту {current_time}.xlsx"
// into `path_end_folder`.
void create_report_contingent(const std::shared_ptr<const Table>& df, const fs::path& path_end_folder,
                              const ViewMap& dct_citizenship);

}  // namespace veltara::standart_report
