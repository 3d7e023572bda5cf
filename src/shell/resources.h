// The resource files beside the program: "logo.png" and the texts of the
// About tab.
#pragma once

#include <QString>

namespace veltara::shell {

// Where the resource files are looked up first. By default the program's own
// folder; a test may point it elsewhere. An empty folder restores the default.
void set_resource_folder(const QString& folder);
QString resource_folder();

// The file `name` in the resource folder; when it is not there (the program
// runs without its files beside it), the same name in the working directory.
QString resource_path(const QString& name);

// The UTF-8 text of a resource file, or nothing when it cannot be read.
bool read_resource_text(const QString& name, QString& text);

}  // namespace veltara::shell
