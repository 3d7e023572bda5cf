// Small class workbooks and reference workbooks for the standard report's tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cell.h"

namespace veltara::test {

namespace fs = std::filesystem;

// Column lists of the three sheets; start as the required columns.
struct SchoolSheets {
    SchoolSheets();
    std::vector<std::string> soc, educ, other;
};

using RowValues = std::map<std::string, Cell>;

std::vector<Cell> header_cells(const std::vector<std::string>& names);
// A row laid out under `header`, with the named values and the rest missing.
std::vector<Cell> row_under(const std::vector<std::string>& header, const RowValues& values);

void write_reference(const fs::path& file, const SchoolSheets& s = {});

// A class workbook: pupils on "Соцпаспорт" and rows on the two event sheets.
void write_class(const fs::path& file, const SchoolSheets& s, const std::vector<RowValues>& pupils,
                 const std::vector<RowValues>& educ, const std::vector<RowValues>& other);
// A class workbook with two pupils of 7 А and one event row on each event sheet.
void write_class(const fs::path& file, const SchoolSheets& s = {});

// A ЕГИССО parameters workbook: its header (the parameter columns and a
// school's own note column) and a row for a benefit column, a category and a
// measure, the rest filled as a school fills it.
inline constexpr const char* kEgissoCategory = "c0000000-0000-4000-8000-000000000001";
std::vector<Cell> egisso_parameter_header();
std::vector<Cell> egisso_parameter_row(const std::string& benefit, const std::string& category,
                                       const std::string& measure);

}  // namespace veltara::test
