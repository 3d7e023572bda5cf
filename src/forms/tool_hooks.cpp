/*
 * Keeps the one set of hooks the tab handlers call through, filled with the real tools.
 */
#include "forms/tool_hooks.h"

#include "reports/standart_report.h"
#include "tables/diff_tables.h"
#include "tables/split_table.h"
#include "tables/union_file_xlsx.h"

namespace veltara::forms {

namespace {
ToolHooks real_tools() {
    ToolHooks t;
    t.create_standart_report = &standart_report::create_standart_report;
    t.find_diffrence = &diff_tables::find_diffrence;
    t.union_files_xlsx = &union_file_xlsx::union_files_xlsx;
    t.split_table = &split_table::split_table;
    return t;
}
}  // namespace

ToolHooks& tools() {
    // Built on the first call and shared afterwards, so an assignment through the returned
    // reference affects later calls.
    static ToolHooks hooks = real_tools();
    return hooks;
}

}  // namespace veltara::forms
