// Reconciliation of ЕГИССО's own reconciliation workbooks: person by person,
// assignments loaded twice and assignments of one measure and period with
// different amounts; faulty СНИЛС and empty period ends; the recipient's
// СНИЛС against that of the person through whom the right arises; sums by
// measure and period and by person. Input files are only read.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"

namespace veltara::final_checking_egisso {

enum class Failure {
    NoExcelFiles,  // no workbook in the folder tree
    PathNotFound,  // an output path not found (too long)
    OutputOpen,    // an output file is open in another program
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The 18 columns a processed sheet holds, in their order.
const std::array<const char*, 18>& reconciliation_columns();

// The work on one sheet (the 18 columns, read with their types), as the
// outputs show it.
struct SheetReport {
    Table duplicates;  // "№ строки дубликата" and the 18 columns, a blank row after each person
    Table hand_check;  // "№ строки ручная проверка" and the 18 columns, likewise
    Table snils;       // "№ строки в исходном файле", the 18 columns, "Разные СНИЛС"
    Table period_sums; // "Наименование ЛМСЗ", "Период назначения С", "Сумма", and "Итого"
    Table person_sums; // "СНИЛС", "Период назначения С", "Наименование ЛМСЗ", "Сумма", and "Итого"
};

// Period-end and СНИЛС errors found on a sheet: "Название файла",
// "Название листа", "№ строки с ошибкой" and the cell.
struct SheetErrors {
    Table period;
    Table snils;
};
SheetErrors empty_sheet_errors();

// Fills, normalises and searches one sheet; adds its period and СНИЛС errors.
SheetReport check_sheet(Table sheet, const std::string& file, const std::string& sheet_name, SheetErrors& errors);

// The tool of the tab "Выверка\nЕГИССО". Reports its outcome in a message
// box; polls the sink's cancel request between workbooks.
void final_checking_files_egisso(const std::string& data_folder, const std::string& end_folder, MessageSink& sink);

}  // namespace veltara::final_checking_egisso
