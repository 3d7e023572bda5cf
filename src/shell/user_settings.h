// What the window remembers between starts, in QSettings: its size and
// position, and the folder each picker last used. Nothing of a form is kept.
// Tests point the store to a file of their own, so that they neither read nor
// write the user's settings.
#pragma once

#include <QByteArray>
#include <QString>

namespace veltara::shell {

// The settings file to use instead of the user's settings of the program
// (an INI file); an empty name gives back the user's settings.
void set_settings_file(const QString& file);
QString settings_file();

// The folder a picker's dialog opens in: the folder that picker last used;
// for a picker never used, the folder any picker last used; else the home
// folder. A folder that no longer exists gives way to its nearest existing
// parent. `picker` is the picker's widget name.
QString start_folder(const QString& picker);
// Remembers the folder of a path the picker took: the folder itself, or the
// folder that holds the file.
void remember_path(const QString& picker, const QString& path, bool is_folder);

// The window's saved geometry (QWidget::saveGeometry), empty when none.
QByteArray saved_geometry();
void save_geometry(const QByteArray& geometry);

}  // namespace veltara::shell
