/*
 * Finds the program's files on disk by walking an ordered list of folders and taking the first
 * hit. The list is worked out anew on each call, so a folder set through the override takes effect
 * at once, for the guide as well as for the resource files.
 */
#include "shell/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltara::shell {

namespace {
QString& override_folder() {
    static QString folder;
    return folder;
}
}  // namespace

void set_resource_folder(const QString& folder) { override_folder() = folder; }

QStringList resource_folders() {
    // The override replaces both default folders instead of going before them.
    if (!override_folder().isEmpty()) return {override_folder()};
    // applicationDirPath() needs an application object.
    if (!QCoreApplication::instance()) return {QDir::currentPath()};
    const QDir program(QCoreApplication::applicationDirPath());
    return {program.path(), QDir::cleanPath(program.filePath("../share/veltara"))};
}

QString resource_path(const QString& name) {
    for (const QString& folder : resource_folders()) {
        const QString file = QDir(folder).filePath(name);
        if (QFileInfo::exists(file)) return file;
    }
    // This path is not checked for existence, so opening it may still fail.
    return QDir::current().filePath(name);
}

bool read_resource_text(const QString& name, QString& text) {
    QFile f(resource_path(name));
    // On failure `text` keeps what it held.
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

QString guide_folder() {
    for (const QString& folder : resource_folders()) {
        const QString guide = QDir(folder).filePath("guide");
        if (QFileInfo(QDir(guide).filePath("index.html")).isFile()) return guide;
    }
    return {};
}

QString guide_page(int tab, const QString& command) {
    return QString("%1-%2.html").arg(tab, 2, 10, QChar('0')).arg(command.isEmpty() ? QString("about") : command);
}

}  // namespace veltara::shell
