// The descriptor function of every tool tab, one per tool, each defined in
// forms/<module>_form.cpp beside nothing else of its tab.
#pragma once

#include "forms/descriptor.h"

namespace veltara::forms {

Descriptor processing_birthday_descriptor();  // tab 5
Descriptor preparation_list_descriptor();     // tab 6

}  // namespace veltara::forms
