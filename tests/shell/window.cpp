// The main window on Qt's offscreen platform.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <optional>
#include <stdexcept>

#include "core/messages.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"
#include "shell/main_window.h"
#include "shell_test_main.h"
#include "shell/pickers.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/text_menu.h"

using namespace veltara;
using namespace veltara::shell;

namespace {

// Encodes the text as UTF-8, so the Cyrillic contents do not depend on the system locale. The
// QFile is local and closes on return, so the data is on disk before a window reads it.
void write_text(const QString& file, const QString& text) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Searches the whole widget tree by object name and gives null when nothing matches, so a renamed
// button shows up here first.
QPushButton* button(const MainWindow& w, const char* name) { return w.findChild<QPushButton*>(name); }

// Presses a final button and waits until its run has ended.
void run_and_wait(MainWindow& w, const char* name) {
    // The click only starts the run. The macro below keeps the event loop turning while it polls,
    // so queued results can arrive, and it fails the test if the run is still going after 20
    // seconds.
    button(w, name)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 20000);
}

// The report tab alone, its tool replaced.
std::vector<forms::Descriptor> report_tab(forms::Tool<decltype(standart_report::create_standart_report)> tool) {
    // The stub is moved into the descriptor, and a window built from this one-element list runs it
    // instead of the real report code when the final button is pressed.
    return {forms::standart_report_descriptor(std::move(tool))};
}

}  // namespace

// The sixteen tabs in their order.
const QStringList kTabCaptions = {
    "Стандартный\n отчет", "Настраиваемый\n отчет", "Подготовка данных\nдля ЕГИССО", "Выверка\nЕГИССО",
    "Обработка\nдат рождения", "Обработка\nсписка", "Создание\nдокументов", "Пакетное создание\nдокументов",
    "Разница\n2 таблиц", "Структурирование\n данных", "Свод\nв один файл", "Подсчет\nданных", "Сбор\nданных",
    "Извлечение\nданных", "Разделение\n таблицы", "О ПРОГРАММЕ"};

// Each private slot is a test that Qt Test runs in order of declaration, between initTestCase and
// cleanupTestCase. Nearly all build their own MainWindow, so widget state does not carry over;
// what they share is the process-wide resource folder. A test that changes that folder has to put
// it back before it ends.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // A member rather than a local, because the windows of all tests read from it. The directory
    // is deleted together with the test object.
    QTemporaryDir resources_;

private slots:
    // Fills the folder before the first window is built. A failed check here makes Qt Test skip
    // the remaining tests, since they would all lack their resources.
    void initTestCase() {
        QVERIFY(resources_.isValid());
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QVERIFY(logo.save(resources_.filePath("logo.png")));
        write_text(resources_.filePath("Ссылки.txt"), "Материалы: папка «Обучение»\nвторая строка");
        write_text(resources_.filePath("License.txt"), "Текст лицензии MIT");
        write_text(resources_.filePath("Список изменений.txt"), "Версия 1.4\n- новое");
        // "LibraryLicense.txt" is left out on purpose.
        set_resource_folder(resources_.path());
    }

    // Takes the temporary path out of the global setting before the directory behind it is
    // deleted.
    void cleanupTestCase() { set_resource_folder(QString()); }

    void titleSizeAndTabsInOrder() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QString("Вельтара Школьная отчетность ver 1.4"));
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        // The expected size comes from the same helper that computes sizes from the screen, so the
        // check holds for whatever screen the platform reports.
        const auto g = forms::set_window_size(s.width(), s.height());
        QCOMPARE(w.geometry().size(), QSize(g.width, g.height));
        QStringList captions;
        for (int i = 0; i < w.tabs()->count(); ++i) captions << w.tabs()->tabText(i);
        QCOMPARE(captions, kTabCaptions);
        // Asks only that the tabs lie somewhere inside the scrolled widget, so extra containers
        // between the two are allowed.
        QVERIFY(w.scroll_area()->widget()->isAncestorOf(w.tabs()));
        QCOMPARE(w.scroll_area()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // No page is squeezed below what its elements need; the area scrolls instead.
        w.show();
        // Layouts get their final geometry once the window is shown, so the size checks below must
        // wait for exposure.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.tabs()->count(); ++i) {
            w.tabs()->setCurrentIndex(i);
            // Switching tabs posts layout requests; they have to be handled before the new page's
            // height and width mean anything.
            QApplication::processEvents();
            QWidget* page = w.tabs()->widget(i);
            QVERIFY2(page->height() >= page->minimumSizeHint().height(), qPrintable(QString("%1: %2 < %3, tabs %4 hint %5").arg(i).arg(page->height()).arg(page->minimumSizeHint().height()).arg(w.tabs()->height()).arg(w.tabs()->sizeHint().height())));
            QVERIFY(page->width() >= page->minimumSizeHint().width());
        }
        // Exact equality: the tab widget is neither stretched to fill the scroll area nor shrunk
        // to fit it.
        QCOMPARE(w.tabs()->size(), w.tabs()->sizeHint());
    }

    void standartReportTabWidgets() {
        MainWindow w;
        QWidget* page = w.tabs()->widget(0);
        auto* banner = page->findChild<QLabel*>("banner_text");
        QVERIFY(banner);
        QCOMPARE(banner->text(),
                 QString::fromUtf8(settings::kOrganisationLine) + "\nСоздание отчетов по стандарту Тальвик");
        QVERIFY(page->findChild<QLabel*>("logo"));
        auto* frame = page->findChild<QGroupBox*>("preparation");
        QVERIFY(frame);
        QCOMPARE(frame->title(), QString("Подготовка"));

        // One row per button: object name, exact caption, font size in points, and whether it sits
        // inside the preparation frame. Only the final button is expected outside it.
        struct Step { const char* name; const char* caption; int size; bool in_frame; };
        const Step steps[] = {
            {"select_file_etalon_standart_report", "1) Выберите эталонный файл", 14, true},
            {"select_folder_data_standart_report", "2) Выберите папку с исходными файлами", 14, true},
            {"select_file_params_egisso_standart_report",
             "Выберите файл с параметрами ЕГИССО.\nНеобязательно, если вам не нужны файлы ЕГИССО", 8, true},
            {"select_end_folder_standart_report", "5) Выберите конечную папку", 14, true},
            {"processing_standart_report", "6) Создать отчеты", 14, false},
        };
        for (const auto& s : steps) {
            auto* b = button(w, s.name);
            // The name is printed on failure to tell which row broke, and the check stops the test
            // before the null pointer is used.
            QVERIFY2(b, s.name);
            QCOMPARE(b->text(), QString(s.caption));
            QCOMPARE(b->font().pointSize(), s.size);
            QVERIFY(b->font().bold());
            QCOMPARE(frame->isAncestorOf(b), s.in_frame);
        }
        QVERIFY(frame->isAncestorOf(page->findChild<QLineEdit*>("var_select_date")));
        // The label is found by its text, not by an object name. One and the same label must have
        // both the expected beginning and the expected ending, including the final line break.
        bool date_label = false;
        for (auto* l : frame->findChildren<QLabel*>())
            date_label |= l->text().startsWith("3) Введите дату на которую будет считаться текущий возраст") &&
                          l->text().endsWith("на момент запуска программы\n");
        QVERIFY(date_label);

        auto* variants = page->findChild<QGroupBox*>("checkbox_expelled");
        QVERIFY(variants);
        QCOMPARE(variants->title(), QString("4) Выберите вариант подсчета"));
        // findChildren returns siblings in the order they were added to the parent, so the indexes
        // 0, 1 and 2 stand for variants А, Б and В.
        const auto radios = variants->findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 3);
        QCOMPARE(radios[0]->text(), QString("А) Подсчет БЕЗ семейной формы, самообразования,отсеянных"));
        QCOMPARE(radios[1]->text(), QString("Б) Подсчет БЕЗ отсеянных"));
        // The caption ends with a space, and the comparison counts it.
        QCOMPARE(radios[2]->text(), QString("В) Подсчет ВСЕХ (включая отсеянных, семейная форма, самообразование) "));
        QVERIFY(radios[0]->isChecked());
    }

    void contextMenuAndSelectAll() {
        MainWindow w;
        w.show();
        auto* entry = w.findChild<QLineEdit*>("var_select_date");
        QVERIFY(entry);
        entry->setText("на 01.09.2024 г.");
        // Starts with no selection, so a selection found later can only come from the menu action.
        entry->deselect();
        // The event carries the same point twice, in the entry's own coordinates and in screen
        // coordinates, as a real right click would.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), entry->mapToGlobal(QPoint(5, 5)));
        // sendEvent delivers synchronously, so the handler must return with the menu still open. A
        // menu run with a blocking exec would hang the test here.
        QApplication::sendEvent(entry, &event);
        QMenu* menu = w.text_menu()->menu();
        QVERIFY(menu->isVisible());
        QCOMPARE(w.text_menu()->target(), entry);
        QStringList items;
        // Separators have no text of their own, so they are written as "-" to keep their position
        // in the comparison.
        for (auto* a : menu->actions()) items << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(items, QStringList({"Вырезать", "Копировать", "Вставить", "-", "Выбрать все"}));
        // The last action is "Выбрать все"; it acts on the entry remembered as the menu's target.
        menu->actions().last()->trigger();
        QCOMPARE(entry->selectedText(), entry->text());
        menu->hide();

        // Clears the selection again so that the shortcut is tested apart from the menu. The menu
        // is hidden first because an open popup takes the keyboard input.
        entry->deselect();
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(entry->selectedText(), entry->text());
    }

    void finalButtonWithNothingChosenShowsTheChooseMessage() {
        bool called = false;
        MainWindow w(report_tab([&](auto&&...) { called = true; }));
        RecordingSink sink;
        w.set_message_sink(&sink);
        // Two presses must give two messages: the first refusal may not leave the window in a
        // running or disabled state.
        for (int press = 0; press < 2; ++press) run_and_wait(w, "processing_standart_report");
        QCOMPARE(sink.messages.size(), size_t(2));  // the form stays usable for a second press
        QCOMPARE(sink.messages[0].kind, MessageKind::Error);
        QCOMPARE(QString::fromStdString(sink.messages[0].title), QString("Вельтара Школьная отчетность"));
        // All missing choices are reported in one message, so a single press adds one entry to the
        // sink.
        QCOMPARE(QString::fromStdString(sink.messages[0].text),
                 QString("Выберите файл с параметрами,папку с данными, конечную папку"));
        // The check of the choices comes before the tool, so the stub must stay untouched after
        // both presses.
        QVERIFY(!called);
    }

    void pickersAndFormReachTheTool() {
        struct Call { std::string etalon, data, egisso, end; int expelled; DateTime date; };
        // Empty until the stub runs, which separates "never called" from "called with empty
        // values".
        std::optional<Call> call;
        MainWindow w(report_tab([&](const std::string& e, const std::string& d, const std::string& p,
                                    const std::string& o, standart_report::CountingVariant x, const DateTime& t,
                                    MessageSink&) { call = Call{e, d, p, o, static_cast<int>(x), t}; }));
        RecordingSink sink;
        w.set_message_sink(&sink);
        std::vector<PickerKind> asked;
        std::map<PickerKind, QString> answers = {
            {PickerKind::ExcelXlsx, "/шк/эталон.xlsx"},
            {PickerKind::Folder, ""},  // cancelled
        };
        // The stub picker replaces the native dialogs. It logs each request and looks the answer
        // up at the moment of the click, so changing the map between clicks changes the next
        // result.
        w.set_picker([&](PickerKind kind, QWidget*) {
            asked.push_back(kind);
            return answers[kind];
        });
        button(w, "select_file_etalon_standart_report")->click();
        button(w, "select_folder_data_standart_report")->click();
        // Both folder buttons ask for the same kind, so the answer is swapped here to tell the
        // data folder from the end folder.
        answers[PickerKind::Folder] = "/шк/итог";
        button(w, "select_end_folder_standart_report")->click();
        QCOMPARE(asked, (std::vector<PickerKind>{PickerKind::ExcelXlsx, PickerKind::Folder, PickerKind::Folder}));
        // The date stands inside other words. The tool must receive 2024-09-01, so the form
        // extracts day, month and year from the free text.
        w.findChild<QLineEdit*>("var_select_date")->setText("на 01.09.2024 г.");
        // The third radio button has index 2, and the stub must see a counting variant whose
        // integer value is also 2.
        w.findChild<QGroupBox*>("checkbox_expelled")->findChildren<QRadioButton*>()[2]->click();

        run_and_wait(w, "processing_standart_report");
        QVERIFY(sink.messages.empty());
        QVERIFY(call.has_value());
        QCOMPARE(QString::fromStdString(call->etalon), QString("/шк/эталон.xlsx"));
        // The answer of the cancelled dialog is passed on as it came and counts as a choice, so
        // the run is not refused. The parameters button was never pressed, so its field still
        // holds "Не выбрано", which does not block the run either.
        QCOMPARE(QString::fromStdString(call->data), QString(""));
        QCOMPARE(QString::fromStdString(call->egisso), QString("Не выбрано"));
        QCOMPARE(QString::fromStdString(call->end), QString("/шк/итог"));
        QCOMPARE(call->expelled, 2);
        QVERIFY(call->date == (DateTime{2024, 9, 1}));
    }

    void unexpectedFailureLeavesTheWindowUsable() {
        // The stub accepts any arguments and throws, standing in for a failure the tool does not
        // report itself. The exception must become a message and not escape from the run.
        MainWindow w(report_tab([](auto&&...) { throw std::runtime_error("сбой чтения"); }));
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_picker([](PickerKind kind, QWidget*) { return kind == PickerKind::Folder ? QString("/a") : QString("/e"); });
        button(w, "select_file_etalon_standart_report")->click();
        button(w, "select_folder_data_standart_report")->click();
        // Replaces the picker so that the end folder "/b" differs from the data folder "/a".
        w.set_picker([](PickerKind, QWidget*) { return QString("/b"); });
        button(w, "select_end_folder_standart_report")->click();
        run_and_wait(w, "processing_standart_report");
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(sink.messages[0].kind, MessageKind::Error);
        // Only the beginning is compared: the fixed prefix followed by the exception's own text.
        // Anything the window appends is left open.
        QVERIFY(QString::fromStdString(sink.messages[0].text).startsWith("Непредвиденная ошибка: сбой чтения"));
        // The button must be usable again after a failed run, just as after a successful one.
        QVERIFY(button(w, "processing_standart_report")->isEnabled());
    }

    void pickerFilters() {
        // Qt separates the filters in a dialog with ";;". The specific type comes first and "all
        // files" last; a folder choice has no filter at all.
        QCOMPARE(picker_filters(PickerKind::ExcelXlsx), QString("Excel files (*.xlsx);;all files (*.*)"));
        QCOMPARE(picker_filters(PickerKind::ExcelXlsxXlsm),
                 QString("Excel files (*.xlsx);;Excel files (*.xlsm);;all files (*.*)"));
        QCOMPARE(picker_filters(PickerKind::Word), QString("Word files (*.docx);;all files (*.*)"));
        QVERIFY(picker_filters(PickerKind::Folder).isEmpty());
    }

    void aboutTabReadsItsResources() {
        MainWindow w;
        // The about page is taken as the last tab, so it is found whatever the number of tool tabs
        // before it.
        QWidget* about = w.tabs()->widget(w.tabs()->count() - 1);
        auto* label = about->findChild<QLabel*>("about_text");
        QVERIFY(label);
        QVERIFY(label->text().startsWith(
            "Вельтара - Программа для создания школьной отчетности и типовых документов.\nВерсия 1.4\n"));
        QVERIFY(label->text().contains("Чтобы скопировать ссылку или текст переключитесь на\nанглийскую раскладку."));
        QCOMPARE(about->findChild<QGroupBox*>("about_frame")->title(), QString("О программе"));
        QCOMPARE(about->findChild<QGroupBox*>("links_frame")->title(),
                 QString("Ссылки для скачивания и обучающие материалы"));
        auto* links = about->findChild<QPlainTextEdit*>("links_text");
        // The box shows the file written in initTestCase unchanged, both lines included.
        QCOMPARE(links->toPlainText(), QString("Материалы: папка «Обучение»\nвторая строка"));
        QVERIFY(!links->isReadOnly());

        QStringList captions;
        for (auto* b : about->findChildren<QPushButton*>()) captions << b->text();
        // The guide and the examples beside the logo, then the four buttons below.
        QCOMPARE(captions, QStringList({"Руководство пользователя (F1)", "Создать файлы примеров…",
                                        "Список изменений", "Пионеры", "Лицензия",
                                        QString::fromUtf8(settings::kLibraryLicenceCaption)}));

        // Pairs each button with the title and full text of the window it opens. The last row
        // expects a notice naming the absent file in place of its contents.
        struct Window { const char* button; QString title; QString text; };
        const Window windows[] = {
            {"changes_button", "Список изменений", "Версия 1.4\n- новое"},
            {"licence_button", "Лицензия", "Текст лицензии MIT"},
            {"library_licence_button", QString::fromUtf8(settings::kLibraryLicenceCaption),
             "Файл «LibraryLicense.txt» не найден рядом с программой."},
        };
        for (const auto& win : windows) {
            button(w, win.button)->click();
            QWidget* found = nullptr;
            // The text windows are separate top-level widgets sharing one object name, so title
            // and visibility pick out the right one. Visibility matters because a closed window
            // may still be in the list.
            for (auto* top : QApplication::topLevelWidgets())
                if (top->objectName() == "text_window" && top->windowTitle() == win.title && top->isVisible())
                    found = top;
            QVERIFY2(found, win.button);
            QCOMPARE(found->findChild<QPlainTextEdit*>("text_area")->toPlainText(), win.text);
            found->close();
        }

        button(w, "credits_button")->click();
        QWidget* credits = nullptr;
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == "credits_window" && top->isVisible()) credits = top;
        QVERIFY(credits);
        QCOMPARE(credits->windowTitle(), QString("Пионеры проекта"));
        // The credits window covers the whole primary screen.
        QCOMPARE(credits->geometry().size(), QGuiApplication::primaryScreen()->geometry().size());
        auto* text = credits->findChild<QTextEdit*>("credits_text");
        QVERIFY(text->isReadOnly());
        const QString plain = text->toPlainText();
        const int a = plain.indexOf("Организаторы");
        const int b = plain.indexOf("Участники рабочей группы по внедрению");
        const int c = plain.indexOf("Педагоги участники пилотного внедрения");
        // indexOf gives -1 for a missing heading. With a at least 0 and a < b < c, all three
        // headings are present and in this order.
        QVERIFY(a >= 0 && a < b && b < c);
        QVERIFY(plain.contains("- " + QString::fromUtf8(settings::kCreditsOrganisers[0])));
        credits->close();
    }

    void missingResourcesLeaveTheWindowWhole() {
        QTemporaryDir empty, cwd;
        const QString old_cwd = QDir::currentPath();
        // The working folder is the fallback for resources, so it is pointed at an empty directory
        // too. Otherwise files lying in the real one could be picked up.
        QDir::setCurrent(cwd.path());
        set_resource_folder(empty.path());
        {
            // The links are already loaded once the constructor returns, so this window ends with
            // its scope and a new one is built after the file appears.
            MainWindow w;
            QCOMPARE(w.tabs()->count(), kTabCaptions.size());
            // Without an image the logo label is not created at all, while the links box stays in
            // place and is empty.
            QVERIFY(!w.findChild<QLabel*>("logo"));
            QCOMPARE(w.findChild<QPlainTextEdit*>("links_text")->toPlainText(), QString());
        }
        // A file missing beside the program is looked up in the working folder.
        write_text(cwd.filePath("Ссылки.txt"), "из рабочей папки");
        QCOMPARE(resource_path("Ссылки.txt"), QDir(cwd.path()).filePath("Ссылки.txt"));
        {
            MainWindow w;
            QCOMPARE(w.findChild<QPlainTextEdit*>("links_text")->toPlainText(), QString("из рабочей папки"));
        }
        // Both settings are process-wide. They are restored before the two temporary directories
        // are removed, and so that later windows find the shared resources again.
        QDir::setCurrent(old_cwd);
        set_resource_folder(resources_.path());
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it; without that include the meta-object code would be missing at link time.
VELTARA_SHELL_TEST_MAIN(WindowTest)

#include "window.moc"
