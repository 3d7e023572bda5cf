// Qt's own texts in Russian, whatever the system's language: the standard
// buttons of message boxes ("Да", "Нет", "Отмена"), the file dialogs and the
// context menus of text areas. Qt's translation file "qtbase_ru.qm" is looked
// for in the folder "translations" beside the program first (where a Windows
// installation keeps it), then in Qt's own translations folder.
#pragma once

class QCoreApplication;

namespace veltara::shell {

// Installs the translation into `app` and makes Russian the default locale of
// the program's widgets (dates and sizes in the file dialogs). False when the
// translation file was found nowhere; the texts of Qt stay English then.
bool install_russian_translations(QCoreApplication& app);

}  // namespace veltara::shell
