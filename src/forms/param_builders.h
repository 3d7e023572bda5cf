// Short builders of the common steps and checks of a descriptor, so that a
// tab's steps read as one line of facts each.
#pragma once

#include <string>
#include <vector>

#include "forms/descriptor.h"

namespace veltara::forms {

// A picker of one file.
inline Param file_param(std::string name, std::string caption, std::string widget, FileKind file, std::string help) {
    Param p;
    p.name = std::move(name);
    p.kind = ParamKind::File;
    p.caption = std::move(caption);
    p.widget = std::move(widget);
    p.file = file;
    p.help = std::move(help);
    return p;
}

// A picker of one folder.
inline Param folder_param(std::string name, std::string caption, std::string widget, std::string help) {
    Param p = file_param(std::move(name), std::move(caption), std::move(widget), FileKind::Xlsx, std::move(help));
    p.kind = ParamKind::Folder;
    return p;
}

// An entry field, empty at start, below its label of instructions.
inline Param entry_param(std::string name, std::string caption, std::string widget, int padding, std::string help) {
    Param p = file_param(std::move(name), std::move(caption), std::move(widget), FileKind::Xlsx, std::move(help));
    p.kind = ParamKind::Entry;
    p.initial = "";
    p.padding = padding;
    return p;
}

// A check button, "No" at start.
inline Param check_param(std::string name, std::string caption, int padding, std::string help) {
    Param p = entry_param(name, std::move(caption), name, padding, std::move(help));
    p.kind = ParamKind::Check;
    p.initial = kNo;
    return p;
}

// The check that every path in `params` was chosen.
inline Check chosen_check(std::vector<std::string> params, std::string message, bool logged) {
    Check c;
    c.kind = Check::Kind::Chosen;
    c.params = std::move(params);
    c.message = std::move(message);
    c.logged = logged;
    return c;
}

}  // namespace veltara::forms
