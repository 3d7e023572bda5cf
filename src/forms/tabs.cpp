// The tool tabs in their order in the window. A new tool adds its descriptor
// function to the list; the list is put in tab order here.
#include <algorithm>

#include "forms/descriptor.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

const std::vector<Descriptor>& descriptors() {
    static const std::vector<Descriptor> all = [] {
        std::vector<Descriptor> v = {
            standart_report_descriptor(),
            custom_report_descriptor(),
            diffrence_descriptor(),
            union_file_xlsx_descriptor(),
            split_table_descriptor(),
            fix_files_egisso_descriptor(),
            final_checking_files_egisso_descriptor(),
            generate_docs_descriptor(),
            batch_documents_descriptor(),
            structuring_data_descriptor(),
            counting_descriptor(),
            collecting_report_descriptor(),
            extract_data_from_xlsx_descriptor(),
            processing_birthday_descriptor(),
            preparation_list_descriptor(),
        };
        std::stable_sort(v.begin(), v.end(), [](const Descriptor& a, const Descriptor& b) { return a.tab < b.tab; });
        return v;
    }();
    return all;
}

}  // namespace veltara::forms
