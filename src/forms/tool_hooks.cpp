#include "forms/tool_hooks.h"

#include "reports/standart_report.h"

namespace veltara::forms {

namespace {
ToolHooks real_tools() {
    ToolHooks t;
    t.create_standart_report = &standart_report::create_standart_report;
    return t;
}
}  // namespace

ToolHooks& tools() {
    static ToolHooks hooks = real_tools();
    return hooks;
}

void reset_tools() { tools() = real_tools(); }

}  // namespace veltara::forms
