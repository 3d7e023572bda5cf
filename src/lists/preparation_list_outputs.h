// The workbooks of the list preparation, built from the prepared table:
// duplicates of every column, words mixing Russian and Latin letters, the
// counts of every column's values, duplicates over several chosen columns and
// the error lists. Row numbers are those of the source sheet (header row 1,
// so table row 0 is row 2).
//
// The large workbooks take their rows from the shared table while they are
// saved (nothing is copied), so a list of 100,000 rows costs little memory
// beyond the table itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_write.h"

namespace veltara::preparation_list {

// A sheet per column with repeated values, named from the column (20
// characters, odd characters replaced, made unique by "_" and the column's
// position), led by "№ строки дубликата "; plain values. One empty sheet
// when no column has repeats.
xlsx::Workbook duplicates_workbook(const std::shared_ptr<const Table>& df);

// A sheet per column with mixed words: its rows whose cell tells of mixing,
// ordered by that cell, led by "№ строки смешения "; plain values. One empty
// sheet when there are none.
xlsx::Workbook mixing_workbook(const std::shared_ptr<const Table>& df);

// A sheet per column named by its position from 1: A1 empty, "Количество" in
// B1, then every distinct non-empty value with its number of rows, most
// frequent first (equal counts in order of first occurrence), and "Итого"
// with the sum last (orange); column A 50 wide.
xlsx::Workbook counts_workbook(const std::shared_ptr<const Table>& df);

// Duplicates over the chosen columns c1..ck (positions from 0, in the user's
// order): for n = k down to 1, the rows whose values in c1..cn together occur
// more than once, as the sheet "n" (no sheet when there are none). Each row
// is led by "№ строки дубликата" and "ID_дубликата" (the values of c1..cn
// joined by "_", an empty cell as "nan"), followed by all columns, c1..cn as
// text ("nan" for an empty cell); rows grouped by identifier in order of
// first occurrence, each group followed by a blank row.
support_functions::DfMap many_duplicates(const Table& df, const std::vector<std::size_t>& columns);

// A table per column (named "Unnamed..." excepted) whose cells hold "Ошибка":
// "№ строки с ошибкой в исходном файле" and the column, one row per faulty
// cell; keyed by the column name cut to 27 characters, odd characters
// replaced, made unique without regard to case by "_" and its position.
support_functions::DfMap error_lists(const Table& df);

// Whether any cell of the table holds "Ошибка".
bool has_errors(const Table& df);

}  // namespace veltara::preparation_list
