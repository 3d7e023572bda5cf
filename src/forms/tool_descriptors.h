// The descriptor function of every tool tab, one per tool, each defined in
// forms/<module>_form.cpp beside nothing else of its tab.
#pragma once

#include "forms/descriptor.h"

namespace veltara::forms {

Descriptor fix_files_egisso_descriptor();               // tab 3
Descriptor final_checking_files_egisso_descriptor();    // tab 4

}  // namespace veltara::forms
