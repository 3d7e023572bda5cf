// The tool tabs as commands: each names its tool operation, lists the values
// of its form under the names of the operation's parameters, and runs the
// tab's handler on them. The window and veltara-cli share it; a new tab adds
// one entry to commands().
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "forms/form_common.h"

namespace veltara::forms {

// The former command list; the window and veltara-cli move to descriptor.h.
inline namespace v1 {

enum class ParamKind { Path, Folder, Radio, Check, Entry };

const char* kind_label(ParamKind kind);  // "path", "folder", "radio", "check", "entry"

struct Param {
    std::string name;                    // the tool operation's parameter name
    ParamKind kind;
    std::optional<std::string> initial;  // the form's value at start; nullopt: picker never used
    int choices = 0;                     // radio: values 0 .. choices-1
    std::string description;             // one line for the usage text
};

// Every parameter of a command, under its name: given values, the rest at
// their initial value.
using Values = std::map<std::string, std::optional<std::string>>;

struct Command {
    std::string name;     // the tool operation, e.g. "create_standart_report"
    std::string handler;  // the tab's handler, e.g. "processing_standart_report"
    std::string caption;  // the tab's caption
    std::vector<Param> params;
    // Builds the tab's form from the values and runs its handler.
    std::function<void(const Values&, MessageSink&)> run;
};

const std::vector<Command>& commands();
const Command* find_command(std::string_view name);

// Checks the given (name, value) pairs against the command's parameters and
// fills in the rest at their initial values. Returns the usage error: an
// unknown or repeated parameter, a radio value out of range, a check value
// other than "Yes" or "No".
std::optional<std::string> collect_values(const Command& command,
                                          const std::vector<std::pair<std::string, std::string>>& given,
                                          Values& values);

// Runs the command's handler; a failure that escapes it becomes an error box
// and an error log entry. Returns false in that case.
bool run_command(const Command& command, const Values& values, MessageSink& sink);

// Helpers for the form builders.
const PathVar& path_value(const Values& values, const std::string& name);
std::string text_value(const Values& values, const std::string& name);
int radio_value(const Values& values, const std::string& name);

// The entry of each tab, kept beside its form.
Command standart_report_command();
Command diffrence_command();         // tab 9
Command union_file_xlsx_command();   // tab 11
Command split_table_command();       // tab 15

}  // namespace v1
}  // namespace veltara::forms
