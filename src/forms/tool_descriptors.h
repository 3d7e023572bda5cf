// The descriptor function of every tool tab, one per tool, each defined in
// forms/<module>_form.cpp beside nothing else of its tab. Some take the tool
// operation their run calls (the real one unless a test gives a recorder);
// the others are tested by replacing the run on a copy.
#pragma once

#include <functional>

#include "documents/batch_documents.h"
#include "documents/generate_docs.h"
#include "forms/descriptor.h"
#include "reports/custom_report.h"
#include "reports/standart_report.h"
#include "tables/diff_tables.h"
#include "tables/split_table.h"
#include "tables/union_file_xlsx.h"

namespace veltara::forms {

// Tab 1, the standard report.
Descriptor standart_report_descriptor(
    Tool<decltype(standart_report::create_standart_report)> tool = standart_report::create_standart_report);
// Tab 2, the custom report.
Descriptor custom_report_descriptor(
    Tool<decltype(custom_report::create_local_report)> tool = custom_report::create_local_report);
// Tab 9, the difference of two tables.
Descriptor diffrence_descriptor(Tool<decltype(diff_tables::find_diffrence)> tool = diff_tables::find_diffrence);
// Tab 11, the union of workbooks into one file.
Descriptor union_file_xlsx_descriptor(
    Tool<decltype(union_file_xlsx::union_files_xlsx)> tool = union_file_xlsx::union_files_xlsx);
// Tab 15, the split of a table.
Descriptor split_table_descriptor(Tool<decltype(split_table::split_table)> tool = split_table::split_table);
Descriptor fix_files_egisso_descriptor();               // tab 3
Descriptor final_checking_files_egisso_descriptor();    // tab 4
using GenerateDocsTool = Tool<decltype(generate_docs::generate_docs_from_template)>;
using BatchDocumentsTool = Tool<decltype(batch_documents::processing_create_batch_documents)>;
// Tab 7, documents from a template.
Descriptor generate_docs_descriptor(GenerateDocsTool tool = generate_docs::generate_docs_from_template);
// Tab 8, documents from a folder of templates.
Descriptor batch_documents_descriptor(BatchDocumentsTool tool = batch_documents::processing_create_batch_documents);
// The data collection tabs.
Descriptor structuring_data_descriptor();       // tab 10
Descriptor counting_descriptor();               // tab 12
Descriptor collecting_report_descriptor();      // tab 13
Descriptor extract_data_from_xlsx_descriptor();  // tab 14
// The list tabs.
Descriptor processing_birthday_descriptor();  // tab 5
Descriptor preparation_list_descriptor();     // tab 6

}  // namespace veltara::forms
