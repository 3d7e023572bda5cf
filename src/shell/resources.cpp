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

QString resource_folder() {
    if (!override_folder().isEmpty()) return override_folder();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString resource_path(const QString& name) {
    const QString own = QDir(resource_folder()).filePath(name);
    if (QFileInfo::exists(own)) return own;
    return QDir::current().filePath(name);
}

bool read_resource_text(const QString& name, QString& text) {
    QFile f(resource_path(name));
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

}  // namespace veltara::shell
