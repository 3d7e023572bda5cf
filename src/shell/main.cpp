// The program's entry: the error log, Qt's texts in Russian, then the main
// window. "--tab N" opens the window on its N-th tab (counted from 1);
// "--screenshot FILE" saves a picture of the window as PNG once it is laid
// out and ends the program (the guide's pictures are made so).
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "core/error_log.h"
#include "shell/main_window.h"
#include "shell/translations.h"

namespace {

// The value after `option` among the arguments, or an empty text.
QString option_value(const QStringList& args, const char* option) {
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

}  // namespace

int main(int argc, char** argv) {
    veltara::error_log::init("error.log");
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Veltara");
    QApplication::setApplicationName("veltara");
    veltara::shell::install_russian_translations(app);
    veltara::shell::MainWindow window;
    const QStringList args = QApplication::arguments();
    const int tab = option_value(args, "--tab").toInt();
    if (tab >= 1 && tab <= window.tabs()->count()) window.tabs()->setCurrentIndex(tab - 1);
    window.show();
    const QString screenshot = option_value(args, "--screenshot");
    int shot_failed = 0;
    if (!screenshot.isEmpty()) {
        // Once the window is laid out and painted.
        QTimer::singleShot(1000, &window, [&] {
            if (!window.grab().save(screenshot, "PNG")) {
                std::fprintf(stderr, "veltara: cannot save %s\n", screenshot.toLocal8Bit().constData());
                shot_failed = 1;
            }
            window.close();
        });
    }
    const int rc = app.exec();
    veltara::error_log::shutdown();
    return rc != 0 ? rc : shot_failed;
}
