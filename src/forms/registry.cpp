/*
 * Serves the commands by name: one is looked up in a fixed list, the given texts are checked
 * against its parameters, gaps are filled with initial values, and the command is run on the
 * result. The readers at the end expect a map completed by collect_values; a name that is absent
 * makes them throw.
 */
#include "forms/registry.h"

#include <stdexcept>

namespace veltara::forms {
inline namespace v1 {

const char* kind_label(ParamKind kind) {
    switch (kind) {
        case ParamKind::Path: return "path";
        case ParamKind::Folder: return "folder";
        case ParamKind::Radio: return "radio";
        case ParamKind::Check: return "check";
        case ParamKind::Entry: return "entry";
    }
    return "entry";
}

const std::vector<Command>& commands() {
    // Built once, on the first call, and constant afterwards, so the pointers from find_command
    // stay valid.
    static const std::vector<Command> all = {
        standart_report_command(),
        diffrence_command(),
        union_file_xlsx_command(),
        split_table_command(),
    };
    return all;
}

const Command* find_command(std::string_view name) {
    for (const auto& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

namespace {
bool is_radio_value(const std::string& v, int choices) {
    // Three digits at most keep n within 999, so it cannot overflow. With 3 choices "2" and "002"
    // pass, while "3" and "-1" fail.
    if (v.empty() || v.size() > 3) return false;
    int n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    return n < choices;
}
}  // namespace

// Returns the error text, or nullopt on success. After an error `values` may be partly filled and
// lacks the defaults.
std::optional<std::string> collect_values(const Command& command,
                                          const std::vector<std::pair<std::string, std::string>>& given,
                                          Values& values) {
    values.clear();
    for (const auto& [name, value] : given) {
        const Param* param = nullptr;
        for (const auto& p : command.params)
            if (p.name == name) param = &p;
        if (!param) return "unknown parameter --" + name + " for " + command.name;
        // Until the defaults are filled in below, `values` holds only what was given.
        if (values.count(name)) return "parameter --" + name + " given twice";
        if (param->kind == ParamKind::Radio && !is_radio_value(value, param->choices))
            return "--" + name + " takes a whole number from 0 to " + std::to_string(param->choices - 1) +
                   ", not \"" + value + "\"";
        if (param->kind == ParamKind::Check && value != kYes && value != kNo)
            return "--" + name + " takes Yes or No, not \"" + value + "\"";
        values[name] = value;
    }
    for (const auto& p : command.params)
        if (!values.count(p.name)) values[p.name] = p.initial;
    return std::nullopt;
}

bool run_command(const Command& command, const Values& values, MessageSink& sink) {
    return run_guarded(sink, [&] { command.run(values, sink); });
}

const PathVar& path_value(const Values& values, const std::string& name) {
    auto it = values.find(name);
    if (it == values.end()) throw std::logic_error("form value missing: " + name);
    return it->second;
}

std::string text_value(const Values& values, const std::string& name) {
    // A picker never used and a cancelled one both read as empty text here; path_value keeps them
    // apart.
    return path_value(values, name).value_or("");
}

int radio_value(const Values& values, const std::string& name) {
    const std::string v = text_value(values, name);
    // Empty text counts as option 0, since std::stoi throws on it.
    return v.empty() ? 0 : std::stoi(v);
}

}  // namespace v1
}  // namespace veltara::forms
