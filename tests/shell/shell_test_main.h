// The main function of a window test: Qt's offscreen platform unless another
// is asked for, and settings in a folder of the test's own (the window's, and
// those Qt keeps for its file dialogs), so that no test reads or writes the
// user's settings.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/user_settings.h"

#define VELTARA_SHELL_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv);                                                               \
        QTemporaryDir settings;                                                                     \
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})                         \
            QSettings::setPath(format, QSettings::UserScope, settings.path());                      \
        veltara::shell::set_settings_file(settings.filePath("veltara.ini"));                       \
        TestClass t;                                                                                \
        return QTest::qExec(&t, argc, argv);                                                        \
    }
