/*
 * Sets the locale first, so it holds even when no translation loads, then installs the first file
 * that does.
 */
#include "shell/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace veltara::shell {

bool install_russian_translations(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList folders = {QDir(QCoreApplication::applicationDirPath()).filePath("translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // The application does not own an installed translator, so app is made its parent to keep it
    // alive.
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (translator->load("qtbase_ru", folder)) return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

}  // namespace veltara::shell
