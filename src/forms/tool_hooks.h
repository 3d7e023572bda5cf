// The tool operations the tab handlers call. Each starts as the real tool; a
// test may put a fake in its place to see the arguments a handler passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/cell.h"
#include "core/messages.h"
#include "reports/counting_variant.h"

namespace veltara::forms {

struct ToolHooks {
    std::function<void(const std::string& etalon_file, const std::string& data_folder,
                       const std::string& path_egisso_params, const std::string& path_end_folder,
                       standart_report::CountingVariant checkbox_expelled, const DateTime& raw_date, MessageSink& sink)>
        create_standart_report;
    std::function<void(const std::string& first_sheet, const std::string& second_sheet, const std::string& first_df,
                       const std::string& second_df, const std::string& path_to_end_folder_diffrence,
                       MessageSink& sink)>
        find_diffrence;
    std::function<void(const std::string& data_folder, const std::string& end_folder, MessageSink& sink)>
        union_files_xlsx;
    std::function<void(const std::string& file_data_split, std::int64_t number_column, int checkbox_split,
                       const std::string& path_to_end_folder, MessageSink& sink)>
        split_table;
};

// The hooks in force.
ToolHooks& tools();

// Replaces the hooks for the life of the object, then puts back what was there.
class ScopedTools {
public:
    ScopedTools() : saved_(tools()) {}
    ~ScopedTools() { tools() = saved_; }
    ScopedTools(const ScopedTools&) = delete;
    ScopedTools& operator=(const ScopedTools&) = delete;

private:
    ToolHooks saved_;
};

}  // namespace veltara::forms
