// ЕГИССО upload files built from the school-wide register: one recipient row
// per pupil and benefit, checked; the good rows matched with the rows of the
// ЕГИССО parameters workbook give the upload table; the rest go to the
// unmatched and error workbooks; the matched pupils also go to print lists by
// class. The standard and the custom report call build_egisso_from_register.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::egisso {

enum class Failure {
    BadParameters,  // the parameters workbook cannot be read
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The 16 columns of a recipient row, in their order.
const std::vector<std::string>& recipient_columns();
// The 48 columns of the upload table, in their order.
const std::vector<std::string>& upload_columns();

// The checks of a recipient row, one per column kind; each gives the value or
// its error text (a text holding "Ошибка").
std::string check_fio_egisso(const std::string& value);
std::string check_gender_egisso(const std::string& value);
std::string check_date_egisso(const std::string& value);
// Passport series and both document numbers: 4 (6) digits; a value without a
// leading zero becomes a number.
Cell check_series_passport_egisso(const std::string& value);
Cell check_number_doc_egisso(const std::string& value);

struct EgissoWorkbooks {
    xlsx::Workbook upload;     // "ЕГИССО полные данные"
    xlsx::Workbook unmatched;  // "ЕГИССО Не найденные льготы"
    xlsx::Workbook errors;     // "ЕГИССО перс данные ОШИБКИ"
};

// Builds the three workbooks from `df` (a copy of the register) and the
// usable parameter rows, and writes the print lists into `path_end_folder`.
// Throws support_functions::Error (kind ExceedingQuantity) (253 or more classes) before
// anything is written; saving failures pass through as xlsx::SaveError.
EgissoWorkbooks create_full_egisso_data(const Table& df, const Table& params_egisso_df,
                                        const std::filesystem::path& path_end_folder, MessageSink& sink);

// The ЕГИССО step of the reports. Nothing happens for the path "" or
// "Не выбрано". Otherwise the parameters are read against the register's
// columns, the folder "ЕГИССО" is made in `path_end_folder`, and, when usable
// rows came back, the three workbooks are saved there with `current_time` in
// their names (through xlsx::save_or_queue). Returns the error rows for the
// report's error list, in the columns "Название файла", "Название листа",
// "Значение ошибки", "Описание ошибки". Throws Error when the parameters
// workbook cannot be read.
Table build_egisso_from_register(const Table& reg, const std::string& path_egisso_params,
                                 const std::filesystem::path& path_end_folder, const std::string& current_time,
                                 MessageSink& sink);

}  // namespace veltara::egisso
