/*
 * Reads and writes through a QSettings object opened anew for each call, so a change of the
 * settings file takes effect from the next call on.
 */
#include "shell/user_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace veltara::shell {

namespace {

QString& chosen_file() {
    static QString file;
    return file;
}

std::unique_ptr<QSettings> open_settings() {
    if (!chosen_file().isEmpty()) return std::make_unique<QSettings>(chosen_file(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Veltara", "veltara");
}

// Lies beside the pickers' own keys, so no picker may have the widget name "last".
const char* const kAnyPicker = "folders/last";

QString picker_key(const QString& picker) { return "folders/" + picker; }

// The folder itself when it exists, else its nearest existing parent; empty
// when none is left.
QString existing_folder(QString folder) {
    // Climbs one level at a time: if only /a is left of /a/b/c, the result is /a. A root is its
    // own parent, so a missing one, such as a removed drive, ends the loop.
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(folder).dir().absolutePath();
        if (parent == folder) break;
        folder = parent;
    }
    return {};
}

}  // namespace

void set_settings_file(const QString& file) { chosen_file() = file; }

QString settings_file() { return chosen_file(); }

QString start_folder(const QString& picker) {
    const auto s = open_settings();
    for (const QString& key : {picker_key(picker), QString(kAnyPicker)}) {
        const QString folder = existing_folder(s->value(key).toString());
        if (!folder.isEmpty()) return folder;
    }
    return QDir::homePath();
}

void remember_path(const QString& picker, const QString& path, bool is_folder) {
    if (path.isEmpty()) return;
    // Stored as an absolute path, as the working folder may differ at the next start.
    const QFileInfo info(path);
    const QString folder = is_folder ? info.absoluteFilePath() : info.absolutePath();
    const auto s = open_settings();
    s->setValue(picker_key(picker), folder);
    s->setValue(kAnyPicker, folder);
}

QByteArray saved_geometry() { return open_settings()->value("window/geometry").toByteArray(); }

void save_geometry(const QByteArray& geometry) { open_settings()->setValue("window/geometry", geometry); }

}  // namespace veltara::shell
