// The descriptor function of every tool tab, one per tool, each defined in
// forms/<module>_form.cpp beside nothing else of its tab.
#pragma once

#include "forms/descriptor.h"

namespace veltara::forms {

Descriptor structuring_data_descriptor();       // tab 10
Descriptor counting_descriptor();               // tab 12
Descriptor collecting_report_descriptor();      // tab 13
Descriptor extract_data_from_xlsx_descriptor();  // tab 14

}  // namespace veltara::forms
