// The program's entry: the error log, then the main window.
#include <QApplication>

#include "core/error_log.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
    veltara::error_log::init("error.log");
    QApplication app(argc, argv);
    veltara::shell::MainWindow window;
    window.show();
    const int rc = app.exec();
    veltara::error_log::shutdown();
    return rc;
}
