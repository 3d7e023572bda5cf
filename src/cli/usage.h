// What veltara-cli tells about itself, derived from the tabs' descriptors:
// the usage of --help, one command's usage, and the manual page (troff), so
// that the three never disagree with the commands they describe.
#pragma once

#include <string>

#include "forms/descriptor.h"

namespace veltara::cli {

// The text of `veltara-cli --help`.
std::string usage_text();
// The text of `veltara-cli COMMAND --help`.
std::string command_usage_text(const forms::Descriptor& d);
// The manual page veltara-cli(1) in Russian, in the man macros.
std::string manual_page();

}  // namespace veltara::cli
