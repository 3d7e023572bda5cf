// The user guide and the example files from the window: F1 asks the browser
// for the guide's page on the tab on show, the About tab opens the guide's
// contents and makes the examples in a folder the user picks.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "core/messages.h"
#include "forms/descriptor.h"
#include "shell/main_window.h"
#include "shell/resources.h"
#include "shell_test_main.h"

using namespace veltara;
using namespace veltara::shell;

namespace {

// A failing QVERIFY returns from this function only: the test is marked as failed, but the caller
// goes on to its next line. The file is closed when f goes out of scope.
void touch(const QString& file) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
}

// The guide's page file names of every tab, in tab order.
QStringList expected_pages() {
    // The list index is zero-based while the number in a page's name starts from 1, so pages[0] is
    // the "01-" page. The About tab has no descriptor: it comes last, with the number after the
    // last tool's (15 descriptors give 16) and no command.
    QStringList pages;
    for (const auto& d : forms::descriptors()) pages << guide_page(d.tab, QString::fromStdString(d.command));
    pages << guide_page(static_cast<int>(forms::descriptors().size()) + 1, QString());
    return pages;
}

}  // namespace

// The tests share one setting, the program's resource folder. initTestCase points it at
// resources_, and a test that changes it has to set it back for those after it.
class GuideTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir resources_;

private slots:
    void initTestCase() {
        QVERIFY(resources_.isValid());
        QVERIFY(QDir(resources_.path()).mkpath("guide"));
        touch(resources_.filePath("guide/index.html"));
        for (const QString& page : expected_pages()) touch(resources_.filePath("guide/" + page));
        set_resource_folder(resources_.path());
    }

    // Runs after the last test but before resources_ is destroyed, so the setting does not keep
    // the path of a deleted folder.
    void cleanupTestCase() { set_resource_folder(QString()); }

    // Every tab has its page in the guide's sources, named as F1 asks for it.
    void everyTabHasItsPage() {
        const QStringList pages = expected_pages();
        // Fifteen tools and the About tab. A new descriptor changes this count and the number in
        // the About page's name.
        QCOMPARE(pages.size(), 16);
        QCOMPARE(pages.first(), QString("01-create_standart_report.html"));
        QCOMPARE(pages.last(), QString("16-about.html"));
        // The page is taken by value because its ending is changed: the window asks for
        // "16-about.html", whose source is "16-about.md".
        for (QString page : pages) {
            page.replace(".html", ".md");
            QVERIFY2(QFileInfo::exists(QDir(VELTARA_GUIDE_SOURCE).filePath(page)), qPrintable(page));
        }
    }

    void f1OpensThePageOfTheTabOnShow() {
        MainWindow w;
        RecordingSink sink;
        w.set_message_sink(&sink);
        QList<QUrl> asked;
        // Takes the browser's place. Returning true reports the page as opened, so no message is
        // due.
        w.set_url_opener([&](const QUrl& url) {
            asked << url;
            return true;
        });
        w.show();
        // Without an active window there may be no focus widget to send the key to; the window
        // itself is then the target.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QStringList pages = expected_pages();
        // Index 14 is the last tool's tab and 15 the About tab, so both ends of the list are
        // covered.
        for (int i : {0, 2, 8, 14, 15}) {
            w.tabs()->setCurrentIndex(i);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F1);
            QTRY_COMPARE(asked.size(), 1);
            QVERIFY(asked.first().isLocalFile());
            QVERIFY2(asked.first().toLocalFile() == QDir(resources_.path()).filePath("guide/" + pages[i]),
                     qPrintable(QString("tab %1 opened %2").arg(i).arg(asked.first().toString())));
            // Without this the next round would find two addresses, and so would the check after
            // the button's click.
            asked.clear();
        }
        // The About tab's button opens the contents.
        w.findChild<QPushButton*>("guide_button")->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().toLocalFile(), QDir(resources_.path()).filePath("guide/index.html"));
        QVERIFY(sink.messages.empty());
    }

    // Without the guide beside the program, or without a browser, a box says so.
    void missingGuideOrBrowserIsToldInABox() {
        QTemporaryDir empty;
        // The folder exists but holds no guide, so the page's file is what is missing.
        set_resource_folder(empty.path());
        {
            MainWindow w;
            RecordingSink sink;
            w.set_message_sink(&sink);
            int opened = 0;
            w.set_url_opener([&](const QUrl&) { return ++opened, true; });
            // A missing page gives an empty address, and open_guide then warns without calling the
            // opener.
            QVERIFY(w.guide_url(0).isEmpty());
            w.open_guide(0);
            QCOMPARE(opened, 0);
            QCOMPARE(sink.messages.size(), std::size_t(1));
            QCOMPARE(sink.messages[0].kind, MessageKind::Warning);
            QVERIFY(QString::fromStdString(sink.messages[0].text).startsWith("Руководство пользователя не найдено"));
        }
        // Put back before the second window, which needs the page to exist so that only the
        // opener's refusal is left to report. The next test relies on it too.
        set_resource_folder(resources_.path());
        MainWindow w;
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_url_opener([](const QUrl&) { return false; });
        w.open_guide(3);
        QCOMPARE(sink.messages.size(), std::size_t(1));
        const QString text = QString::fromStdString(sink.messages[0].text);
        QVERIFY(text.startsWith("Не удалось открыть руководство в браузере"));
        QVERIFY(text.contains(QDir::toNativeSeparators(resources_.filePath("guide/" + expected_pages()[3]))));
    }

    void aboutTabMakesTheExamples() {
        QTemporaryDir target;
        MainWindow w;
        RecordingSink sink;
        w.set_message_sink(&sink);
        int dialogs = 0;
        // The picker captures this by reference: left unset it acts as a cancelled dialog, and
        // each later assignment is what the next click picks.
        QString answer;
        w.set_picker([&](PickerKind kind, QWidget*) {
            ++dialogs;
            return kind == PickerKind::Folder ? answer : QString("not a folder picker");
        });
        auto* make = w.findChild<QPushButton*>("examples_button");
        QVERIFY(make);

        // A cancelled dialog makes nothing.
        make->click();
        QCOMPARE(dialogs, 1);
        QVERIFY(sink.messages.empty());
        QVERIFY(QDir(target.path()).isEmpty());

        answer = target.path();
        make->click();
        const QString folder = QDir(target.path()).filePath("Примеры Вельтара");
        QVERIFY(QFileInfo(QDir(folder).filePath("commands.txt")).isFile());
        QVERIFY(QFileInfo(QDir(folder).filePath("Эталон.xlsx")).isFile());
        QVERIFY(QFileInfo(QDir(folder).filePath("Документы/Шаблон справки.docx")).isFile());
        QCOMPARE(sink.messages.size(), std::size_t(1));
        QCOMPARE(sink.messages[0].kind, MessageKind::Info);
        QVERIFY(QString::fromStdString(sink.messages[0].text).contains(QDir::toNativeSeparators(folder)));

        // A folder that cannot be written: an error box naming what failed.
        QFile blocker(QDir(target.path()).filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // An ordinary file is given as the target folder. Nothing can be created beneath a file,
        // whatever rights the account running the test has.
        answer = blocker.fileName();
        make->click();
        QCOMPARE(sink.messages.size(), std::size_t(2));
        QCOMPARE(sink.messages[1].kind, MessageKind::Error);
        QVERIFY(QString::fromStdString(sink.messages[1].text).startsWith("Не удалось создать файлы примеров."));
    }
};

// The moc file is included after the class because Q_OBJECT stands in a .cpp file and moc's code
// needs the full class definition.
VELTARA_SHELL_TEST_MAIN(GuideTest)
#include "guide.moc"
