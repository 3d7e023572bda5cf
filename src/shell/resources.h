// The files of the program beside its executable: the resource files
// ("logo.png" and the texts of the About tab) and the user guide. In a build
// they lie beside the program (the guide in its folder "guide"); installed,
// in the data folder of the installation ("../share/veltara" from the
// program's folder, /usr/share/veltara on Debian).
#pragma once

#include <QString>
#include <QStringList>

namespace veltara::shell {

// Where the resource files are looked up first. By default the program's own
// folder, then the installation's data folder; a test may point it elsewhere.
// An empty folder restores the default.
void set_resource_folder(const QString& folder);
// The folders the resource files are looked up in, in order.
QStringList resource_folders();

// The file `name` in the first resource folder that holds it; when none does
// (the program runs without its files), the same name in the working directory.
QString resource_path(const QString& name);

// The UTF-8 text of a resource file, or nothing when it cannot be read.
bool read_resource_text(const QString& name, QString& text);

// The folder of the user guide in HTML: the first of "guide" in the resource
// folders that holds "index.html"; empty when there is none.
QString guide_folder();

// The page of the user guide on tab `tab` (counted from 1), named after the
// tool's command: "03-fix_files_egisso.html"; the About tab, which has no
// command, "16-about.html".
QString guide_page(int tab, const QString& command);

}  // namespace veltara::shell
