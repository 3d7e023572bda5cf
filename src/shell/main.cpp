// The program's entry: the error log, Qt's texts in Russian, then the main
// window. "--tab N" opens the window on its N-th tab (counted from 1).
#include <QApplication>
#include <QTabWidget>

#include "core/error_log.h"
#include "shell/main_window.h"
#include "shell/translations.h"

int main(int argc, char** argv) {
    veltara::error_log::init("error.log");
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Veltara");
    QApplication::setApplicationName("veltara");
    veltara::shell::install_russian_translations(app);
    veltara::shell::MainWindow window;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf("--tab");
    if (at >= 0 && at + 1 < args.size()) {
        const int tab = args[at + 1].toInt();
        if (tab >= 1 && tab <= window.tabs()->count()) window.tabs()->setCurrentIndex(tab - 1);
    }
    window.show();
    const int rc = app.exec();
    veltara::error_log::shutdown();
    return rc;
}
