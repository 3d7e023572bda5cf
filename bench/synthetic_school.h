// Synthetic inputs for the benchmarks and the larger tests: plain lists and a
// whole school (reference workbook plus one workbook per class) with
// realistic Russian values. Everything is deterministic: the same arguments
// give the same files on every run.
#pragma once

#include <cstddef>
#include <filesystem>

namespace veltara::bench {

// One sheet "Лист1": a header in row 1 and `rows` data rows of `cols` columns
// mixing names, dates (as date cells), class names, numbers and free text.
void write_synthetic_list(const std::filesystem::path& file, std::size_t rows, std::size_t cols);

// One sheet "Лист1" with a list of `rows` people in 15 columns as schools
// receive them: names (some in the wrong case, with doubled or no-break
// spaces, a Latin letter now and then), birth dates as date cells and in
// several written forms, СНИЛС, ИНН, passport series, number and
// subdivision code, phones and e-mails in every spelling, with a few faulty
// and empty values in each column.
void write_synthetic_people(const std::filesystem::path& file, std::size_t rows);

// Writes folder/"etalon"/"Эталон.xlsx" (the three sheets with their required
// columns, header only) and `classes` class workbooks folder/"data"/"<number><letter>.xlsx",
// each with `pupils_per_class` pupils on "Соцпаспорт" and `events_per_pupil`
// rows per pupil on each event sheet (plus a "Группа" row now and then).
void write_synthetic_school(const std::filesystem::path& folder, std::size_t classes, std::size_t pupils_per_class,
                            std::size_t events_per_pupil);

// A parameter workbook of the custom report for that school: `triples`
// rows of sheet, column and value (one sheet "Лист1" under the header
// "Название листа", "Название Колонки", "Значение которое нужно подсчитать"),
// taken in turn from the pupils' sheet and the two event sheets and naming
// values the school's workbooks hold.
void write_synthetic_custom_params(const std::filesystem::path& file, std::size_t triples);

// A filled-in form of three styled sheets of `rows` rows each: a merged title,
// a framed bold header on a fill, numbers with formats, a formula column, a
// comment, a link, set heights and widths, a frozen header. `seed` varies the title.
void write_styled_form(const std::filesystem::path& file, std::size_t rows, std::size_t seed);

}  // namespace veltara::bench
