// Writers of the ЕГИССО tools: the upload workbook and its error twin, the
// workbook of unmatched rows and the lists of pupils with benefits by class.
// Their plain and highlighting map writers are the common ones
// (write_df_to_excel_error_prep_list, write_df_highlighting_error_to_excel).
//
// Every sheet starts with the table's header in row 1; missing values stay
// empty cells, text stays text and numbers stay numbers. Orange rows have the
// solid fill ffa500 and a black font. None of them writes row labels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_write.h"

namespace veltara::support_functions {

// The two layouts of the upload table: the upload workbook ("Чистый") and the
// workbook of recipients with faulty personal data ("Ошибки").
enum class FullEgissoMode { Clean, Errors };

// "Общий список" (the whole table), "Несколько льгот" (the rows whose СНИЛС
// occurs more than once, by СНИЛС), then one sheet per benefit ("Льгота") in
// the order of first appearance, its name shortened to 25.
xlsx::Workbook write_to_excel_full_egisso(const Table& table, FullEgissoMode mode);

// "Получатели без льгот": the recipient rows without a parameter row, in the
// recipient columns followed by the parameter columns that describe no
// measure (empty); "Льготы без получателей": the parameter rows without a
// recipient, in the columns of the parameters sheet. `parameter_columns` are
// those columns in their order.
xlsx::Workbook write_to_excel_non_find_ben_egisso(const Table& recipients_without_parameters,
                                                  const Table& parameters_without_recipients,
                                                  const std::vector<std::string>& parameter_columns);

// The print list ("№ п/п", "Льгота", "Статус_льготы", "Класс", "ФИО",
// "Справка", "Дата_окончания_справки", sorted by "Класс") as
// "Льготники {time}.xlsx" with one sheet per class, and one workbook per class
// in the folder "Льготники по классам". Throws ExceedingQuantity for 253 or
// more classes before writing anything. Saves through xlsx::save_or_queue;
// its failures (xlsx::SaveError, std::filesystem::filesystem_error for the
// folder) pass through.
void write_to_excel_print_group_egisso(const Table& print_list, const std::filesystem::path& folder,
                                       MessageSink& sink);

}  // namespace veltara::support_functions
