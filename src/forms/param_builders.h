// Short ways to write a descriptor: its place and names, then one call per
// picker, entry, radio group, check button or check, the rest at its default.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "forms/descriptor.h"

namespace veltara::forms {

// A descriptor with its place and names filled in; steps, checks and run to add.
inline Descriptor tab_descriptor(int tab, std::string command, std::string handler, std::string caption,
                                 std::string banner, bool organisation) {
    Descriptor d;
    d.tab = tab;
    d.command = std::move(command);
    d.handler = std::move(handler);
    d.caption = std::move(caption);
    d.banner = std::move(banner);
    d.organisation = organisation;
    return d;
}

inline Param folder_param(std::string name, std::string caption, std::string widget, std::string help) {
    Param p;
    p.name = std::move(name);
    p.kind = ParamKind::Folder;
    p.caption = std::move(caption);
    p.widget = std::move(widget);
    p.help = std::move(help);
    return p;
}

inline Param file_param(std::string name, std::string caption, std::string widget, FileKind kind, std::string help) {
    Param p = folder_param(std::move(name), std::move(caption), std::move(widget), std::move(help));
    p.kind = ParamKind::File;
    p.file = kind;
    return p;
}

// An entry field whose variable is named like the parameter, below its label
// of instructions (with `padding` around it); empty at start.
inline Param entry_param(std::string name, std::string caption, std::string help, int padding = 0) {
    Param p = folder_param(name, std::move(caption), name, std::move(help));
    p.kind = ParamKind::Entry;
    p.initial = "";
    p.padding = padding;
    return p;
}

// The first option chosen at start.
inline Param radio_param(std::string name, std::string caption, std::vector<std::string> options, std::string help) {
    Param p = folder_param(name, std::move(caption), name, std::move(help));
    p.kind = ParamKind::Radio;
    p.initial = "0";
    p.options = std::move(options);
    return p;
}

// Not ticked at start; `padding` around the button.
inline Param check_param(std::string name, std::string caption, std::string help, int padding = 0) {
    Param p = folder_param(name, std::move(caption), name, std::move(help));
    p.padding = padding;
    p.kind = ParamKind::Check;
    p.initial = kNo;
    return p;
}

// The check that every path in `params` was chosen.
inline Check chosen_check(std::vector<std::string> params, std::string message, bool logged = false) {
    Check c;
    c.kind = Check::Kind::Chosen;
    c.params = std::move(params);
    c.message = std::move(message);
    c.logged = logged;
    return c;
}

inline Check same_folder_check(std::string source, std::string result, std::string message,
                               std::string choose_message) {
    Check c;
    c.kind = Check::Kind::SameFolder;
    c.params = {std::move(source), std::move(result)};
    c.message = std::move(message);
    c.choose_message = std::move(choose_message);
    return c;
}

inline FinalButton final_button(std::string caption, int font_size, bool inside_frame = false) {
    FinalButton b;
    b.caption = std::move(caption);
    b.font_size = font_size;
    b.inside_frame = inside_frame;
    return b;
}

}  // namespace veltara::forms
