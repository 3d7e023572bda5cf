// The window as a user meets it, on Qt's offscreen platform: Qt's own texts
// in Russian, what each picker holds shown on the tab, dialogs that open where
// the picker was last used, a status line that says how a run ended, the
// keyboard, the window's place remembered between starts.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/messages.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"
#include "shell/choice_label.h"
#include "shell/main_window.h"
#include "shell/pickers.h"
#include "shell/progress_area.h"
#include "shell/tab_strip.h"
#include "shell/translations.h"
#include "shell/user_settings.h"
#include "shell_test_main.h"

using namespace veltara;
using namespace veltara::shell;
using forms::Descriptor;
using forms::ParamKind;

namespace {

// A tab with a file picker, a result folder and a check, whose run is `run`.
Descriptor small_tab(const std::string& command, std::function<void(const forms::Form&, MessageSink&)> run) {
    Descriptor d;
    d.tab = 1;
    d.command = command;
    d.handler = "processing_" + command;
    d.caption = "Вкладка\n" + command;
    d.banner = "Описание";
    d.steps = {
        {.name = "table",
         .kind = ParamKind::File,
         .caption = "1) Выберите файл\nс таблицей",
         .widget = "select_table_" + command,
         .file = forms::FileKind::XlsxXlsm},
        {.name = "end",
         .kind = ParamKind::Folder,
         .caption = "2) Выберите конечную папку",
         .widget = "select_end_" + command},
    };
    d.final_button = {.caption = "3) Выполнить", .font_size = 14};
    d.checks = {{.kind = forms::Check::Kind::Chosen, .params = {"end"}, .message = "Выберите конечную папку"}};
    d.result_folder = "end";
    d.run = std::move(run);
    return d;
}

bool wait_idle(MainWindow& w) {
    QElapsedTimer t;
    t.start();
    while (w.running() && t.elapsed() < 20000) QTest::qWait(5);
    return !w.running();
}

QString plain(QString text) { return text.remove('&'); }

// The picker buttons, the choice labels and the status of a window.
QPushButton* button(const MainWindow& w, const QString& name) { return w.findChild<QPushButton*>(name); }

}  // namespace

class UsageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt's standard buttons and file dialogs speak Russian whatever the
    // system's language.
    void qtTextsAreRussian() {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(install_russian_translations(*qApp), "qtbase_ru.qm not found (qt6-translations-l10n)");
        QCOMPARE(QLocale().language(), QLocale::Russian);

        QMessageBox question(QMessageBox::Question, "Вопрос", "Закрыть?", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(plain(question.button(QMessageBox::Yes)->text()), QString("Да"));
        QCOMPARE(plain(question.button(QMessageBox::No)->text()), QString("Нет"));

        // The dialogs Qt draws itself, as on Linux without a desktop theme.
        struct Dialog {
            QFileDialog::FileMode mode;
            QString accept;
        };
        for (const Dialog& d :
             {Dialog{QFileDialog::ExistingFile, "Открыть"}, Dialog{QFileDialog::Directory, "Выбрать"}}) {
            QFileDialog dialog(nullptr, "1) Выберите файл", QDir::tempPath(), picker_filters(PickerKind::ExcelXlsx));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(d.mode);
            dialog.show();
            QStringList texts;
            for (auto* l : dialog.findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) texts << plain(l->text());
            for (auto* b : dialog.findChildren<QAbstractButton*>())
                if (b->isVisible()) texts << plain(b->text().isEmpty() ? b->toolTip() : b->text());
            QVERIFY(texts.contains(d.accept));
            QVERIFY(texts.contains("Отмена"));
            static const QRegularExpression latin("[A-Za-z]");
            for (const QString& t : texts) QVERIFY2(!t.contains(latin), qPrintable(t));
            dialog.close();
        }
    }

    // Under every picker its choice: "Не выбрано" until chosen, then the
    // name, the whole path on hover and to screen readers; a cancelled
    // dialog chooses nothing; a drop shows the same.
    void pickerShowsItsChoice() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Итоги 2024"));
        const QString folder = QDir(dir.path()).filePath("Итоги 2024");
        MainWindow w({forms::standart_report_descriptor()});
        ToolTab* tab = w.tool_tab("create_standart_report");
        QString answer = folder;
        w.set_picker([&](PickerKind, QWidget*) { return answer; });

        ChoiceLabel* end = tab->choice_label("path_end_folder");
        ChoiceLabel* egisso = tab->choice_label("path_egisso_params");
        QVERIFY(end && egisso);
        QCOMPARE(end->shown_text(), QString("Не выбрано"));
        QCOMPARE(egisso->shown_text(), QString("Не выбрано"));
        button(w, "select_end_folder_standart_report")->click();
        QCOMPARE(end->shown_text(), QString("Итоги 2024"));
        QCOMPARE(end->toolTip(), QDir::toNativeSeparators(folder));
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(end);
        QCOMPARE(read->role(), QAccessible::StaticText);
        QCOMPARE(read->text(QAccessible::Name), QDir::toNativeSeparators(folder));

        answer.clear();  // cancelled
        button(w, "select_end_folder_standart_report")->click();
        QCOMPARE(end->shown_text(), QString("Не выбрано"));

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder)});
        QPushButton* picker = button(w, "select_end_folder_standart_report");
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picker, &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picker, &drop);
        QCOMPARE(end->shown_text(), QString("Итоги 2024"));

        // Shown, the name is readable on the tab: not cut.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20);
        QVERIFY(end->isVisible());
        QVERIFY(end->width() >= end->sizeHint().width());
    }

    // The dialog is titled with its step and opens where that picker was
    // last used, also after the window was closed and opened again; a picker
    // never used opens where any picker was last used.
    void dialogsOpenWhereTheyWereLastUsed() {
        QTemporaryDir settings, dir;
        const QString own_settings = settings_file();
        set_settings_file(settings.filePath("remembered.ini"));
        QVERIFY(QDir(dir.path()).mkpath("данные/классы"));
        const QString data = QDir(dir.path()).filePath("данные");
        const QString table = QDir(data).filePath("список.xlsx");
        std::vector<PickerRequest> asked;
        auto answer_with = [&](const QString& path) {
            return [&asked, path](const PickerRequest& r) {
                asked.push_back(r);
                return path;
            };
        };
        {
            MainWindow w({small_tab("one", [](auto&&...) {})});
            w.set_picker_dialog(answer_with(table));
            button(w, "select_table_one")->click();
            QCOMPARE(asked.back().kind, PickerKind::ExcelXlsxXlsm);
            QCOMPARE(asked.back().title, QString("1) Выберите файл с таблицей"));
            QCOMPARE(asked.back().folder, QDir::homePath());
            w.set_picker_dialog(answer_with(QDir(data).filePath("классы")));
            button(w, "select_end_one")->click();
            QCOMPARE(asked.back().kind, PickerKind::Folder);
            QCOMPARE(asked.back().title, QString("2) Выберите конечную папку"));
        }
        MainWindow again({small_tab("one", [](auto&&...) {})});
        again.set_picker_dialog(answer_with(QString()));
        button(again, "select_table_one")->click();
        QCOMPARE(asked.back().folder, data);
        button(again, "select_end_one")->click();
        QCOMPARE(asked.back().folder, QDir(data).filePath("классы"));
        // A cancelled dialog changes nothing; a folder since removed gives way to its parent.
        QVERIFY(QDir(QDir(data).filePath("классы")).removeRecursively());
        button(again, "select_end_one")->click();
        QCOMPARE(asked.back().folder, data);
        set_settings_file(own_settings);
    }

    // The status line says how each run ended, on the tab of the run.
    void statusTellsHowTheRunEnded() {
        struct Case {
            const char* name;
            std::function<void(const forms::Form&, MessageSink&)> run;
            bool choose_end;
            QString status;
        };
        const Case cases[] = {
            {"done", [](auto&, MessageSink& s) { s.info("Данные успешно обработаны"); }, true, "Обработка завершена"},
            {"tool_error", [](auto&, MessageSink& s) { s.error("Не найден лист"); }, true,
             "Обработка завершена с ошибкой"},
            {"warning",
             [](auto&, MessageSink& s) {
                 s.warning("Есть ошибки в файлах");
                 s.info("Готово");
             },
             true, "Обработка завершена с предупреждением"},
            {"check", [](auto&, MessageSink&) {}, false, "Обработка не начата: проверьте заполнение вкладки"},
            {"thrown", [](auto&, MessageSink&) { throw std::runtime_error("сбой"); }, true,
             "Обработка прервана ошибкой"},
            {"cancelled",
             [](auto&, MessageSink& s) {
                 s.request_cancel();
                 s.check_cancel();
             },
             true, "Обработка отменена"},
        };
        std::vector<Descriptor> tabs;
        for (const Case& c : cases) tabs.push_back(small_tab(c.name, c.run));
        MainWindow w(tabs);
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_picker([](PickerKind, QWidget*) { return QDir::tempPath(); });
        for (const Case& c : cases) {
            ToolTab* tab = w.tool_tab(c.name);
            if (c.choose_end) button(w, QString("select_end_") + c.name)->click();
            tab->final_button()->click();
            QVERIFY(wait_idle(w));
            QCOMPARE(w.tabs()->currentWidget(), tab);
            QVERIFY2(w.progress_area()->status()->text() == c.status, c.name);
        }
        // Each tab keeps its own; a tab that never ran says so.
        w.tabs()->setCurrentIndex(1);
        QCOMPARE(w.progress_area()->status()->text(), cases[1].status);
        MainWindow fresh(tabs);
        fresh.tabs()->setCurrentIndex(3);
        QCOMPARE(fresh.progress_area()->status()->text(), QString("Обработка не запускалась"));
    }

    // During a run the status names the working tab on the other tabs; the
    // bar is never full before the run has ended; afterwards the lines stay
    // behind "Журнал обработки" and the other tabs keep their own status.
    void progressBelongsToItsTab() {
        std::atomic<bool> release{false};
        Descriptor slow = small_tab("slow", [&](auto&, MessageSink& s) {
            s.progress_total(3);
            for (int i = 1; i <= 3; ++i) s.progress("файл " + std::to_string(i));
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        MainWindow w({small_tab("other", [](auto&&...) {}), slow});
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_picker([](PickerKind, QWidget*) { return QDir::tempPath(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ProgressArea* p = w.progress_area();
        w.tool_tab("other")->final_button()->click();  // no end folder: the check fails
        QVERIFY(wait_idle(w));
        const QString other_status = p->status()->text();

        w.tabs()->setCurrentIndex(1);
        button(w, "select_end_slow")->click();
        w.tool_tab("slow")->final_button()->click();
        QTRY_COMPARE(p->lines()->blockCount(), 3);
        QTest::qWait(30);
        QVERIFY(p->bar()->isVisible());
        QCOMPARE(p->bar()->maximum(), 3);
        QVERIFY2(p->bar()->value() < 3, "the bar is full while the tool still works");
        QVERIFY(p->lines()->isVisible());
        QVERIFY(p->cancel_button()->isVisible());
        w.tabs()->setCurrentIndex(0);
        QCOMPARE(p->status()->text(), QString("Идет обработка на вкладке «Вкладка slow»"));
        QVERIFY(p->cancel_button()->isVisible());

        release = true;
        QVERIFY(wait_idle(w));
        QCOMPARE(p->status()->text(), other_status);
        w.tabs()->setCurrentIndex(1);
        QCOMPARE(p->status()->text(), QString("Обработка завершена"));
        QCOMPARE(p->bar()->value(), 3);
        QVERIFY(!p->lines()->isVisible());
        QVERIFY(!p->cancel_button()->isVisible());
        QVERIFY(p->log_button()->isVisible());
        p->log_button()->click();
        QVERIFY(p->lines()->isVisible());
        QCOMPARE(p->lines()->toPlainText(), QString("файл 1\nфайл 2\nфайл 3"));
    }

    // "Открыть папку с результатом" that cannot open the folder says so and
    // names it; a folder gone since the run is named too.
    void openFolderFailureNamesTheFolder() {
        QTemporaryDir dir;
        const QString end = QDir(dir.path()).filePath("Итоги");
        QVERIFY(QDir().mkpath(end));
        MainWindow w({small_tab("writes", [](const forms::Form& f, MessageSink& s) {
            s.output_written(f.path_text("end") + "/Сводка.xlsx");
        })});
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_picker([&](PickerKind, QWidget*) { return end; });
        QStringList opened;
        bool opens = false;
        w.set_folder_opener([&](const QString& f) {
            opened << f;
            return opens;
        });
        button(w, "select_end_writes")->click();
        w.tool_tab("writes")->final_button()->click();
        QVERIFY(wait_idle(w));
        QPushButton* open = w.progress_area()->open_button();
        QVERIFY(open->isEnabled());

        open->click();
        QCOMPARE(opened, QStringList({end}));
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(sink.messages[0].kind, MessageKind::Warning);
        QCOMPARE(QString::fromStdString(sink.messages[0].text),
                 "Не удалось открыть папку с результатом. Откройте ее вручную:\n" + QDir::toNativeSeparators(end));
        opens = true;
        open->click();
        QCOMPARE(sink.messages.size(), size_t(1));
        QVERIFY(QDir(end).removeRecursively());
        open->click();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(QString::fromStdString(sink.messages.back().text),
                 "Папка с результатом не найдена:\n" + QDir::toNativeSeparators(end));
    }

    // Tab reaches only controls one can see and use, each brought into view;
    // Enter presses the focused button; Ctrl+PgDn and Ctrl+PgUp, like
    // Ctrl+Tab, go from tab to tab.
    void keyboard() {
        MainWindow w;
        const auto g = forms::set_window_size(1366, 768);
        w.setGeometry(g.x, g.y, g.width, g.height);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.tabs()->setCurrentIndex(0);
        QWidget* start = w.tab_names()->button(0);
        start->setFocus();
        QCOMPARE(QApplication::focusWidget(), start);
        QStringList stops;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::qWait(5);
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            if (f == start) break;
            stops << f->objectName();
            const bool control = qobject_cast<QAbstractButton*>(f) || qobject_cast<QLineEdit*>(f);
            QVERIFY2(control && f->isVisible() && f->isEnabled(), qPrintable("focus on " + f->objectName()));
            const QRect r(f->mapTo(&w, QPoint(0, 0)), f->size());
            const QRect view(w.scroll_area()->viewport()->mapTo(&w, QPoint(0, 0)), w.scroll_area()->viewport()->size());
            QVERIFY2(view.contains(r), qPrintable(f->objectName() + " focused out of view"));
        }
        QCOMPARE(QApplication::focusWidget(), start);
        QVERIFY(stops.contains("processing_standart_report"));
        QVERIFY(stops.contains("var_select_date"));

        // Enter on a picker opens its dialog, as a click does.
        int dialogs = 0;
        w.set_picker([&](PickerKind, QWidget*) {
            ++dialogs;
            return QString();
        });
        QWidget* picker = button(w, "select_file_etalon_standart_report");
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Return);
        QTRY_COMPARE(dialogs, 1);
        QTest::keyClick(picker, Qt::Key_Enter);
        QTRY_COMPARE(dialogs, 2);

        struct Move {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int to;
        };
        w.tabs()->setCurrentIndex(0);
        for (const Move m :
             {Move{Qt::Key_PageDown, Qt::ControlModifier, 1}, Move{Qt::Key_PageDown, Qt::ControlModifier, 2},
              Move{Qt::Key_PageUp, Qt::ControlModifier, 1}, Move{Qt::Key_PageUp, Qt::ControlModifier, 0},
              Move{Qt::Key_PageUp, Qt::ControlModifier, 15}, Move{Qt::Key_Tab, Qt::ControlModifier, 0},
              Move{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 15}}) {
            QTest::keyClick(QApplication::focusWidget(), m.key, m.modifiers);
            QCOMPARE(w.tabs()->currentIndex(), m.to);
            QCOMPARE(QApplication::focusWidget(), w.tab_names()->button(m.to));
        }
        // The arrows move along the names.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(w.tabs()->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(w.tabs()->currentIndex(), 15);
    }

    // The first start opens the window as set_window_size says; later starts
    // where it was closed.
    void windowPlaceIsRemembered() {
        QTemporaryDir settings;
        const QString own_settings = settings_file();
        set_settings_file(settings.filePath("window.ini"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto g = forms::set_window_size(screen.width(), screen.height());
        {
            MainWindow first;
            QCOMPARE(first.geometry(), QRect(g.x, g.y, g.width, g.height));
            first.show();
            first.setGeometry(40, 30, 700, 420);
            QTest::qWait(10);
            QVERIFY(first.close());
        }
        MainWindow second;
        QCOMPARE(second.geometry(), QRect(40, 30, 700, 420));
        set_settings_file(own_settings);
    }

    // Tab 7: the options in their own frame "Дополнительные опции" below
    // "Подготовка", the final button below both.
    void documentsTabHasItsOptionsFrame() {
        MainWindow w({forms::generate_docs_descriptor()});
        ToolTab* tab = w.tool_tab("generate_docs_from_template");
        QGroupBox* preparation = tab->findChild<QGroupBox*>("preparation");
        QGroupBox* options = nullptr;
        for (auto* g : tab->findChildren<QGroupBox*>())
            if (g->title() == "Дополнительные опции") options = g;
        QVERIFY(preparation && options);
        QCOMPARE(options->accessibleName(), QString("Дополнительные опции"));
        QStringList in_options;
        for (int i = 0; i < options->layout()->count(); ++i)
            if (QWidget* x = options->layout()->itemAt(i)->widget(); x && !x->objectName().isEmpty())
                in_options << x->objectName();
        QCOMPARE(in_options, QStringList({"mode_structure_folder", "number_structure_folder", "mode_full",
                                          "mode_combine", "mode_pdf", "mode_group", "name_value_column"}));
        for (const char* step : {"select_file_template_doc", "select_file_data_doc", "name_column", "name_type_file",
                                 "select_end_folder_doc"})
            QVERIFY2(preparation->findChild<QWidget*>(step), step);
        QVERIFY(!preparation->isAncestorOf(options));
        QVERIFY(!options->isAncestorOf(tab->final_button()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20);
        auto top = [&](QWidget* x) { return x->mapTo(tab, QPoint(0, 0)).y(); };
        QVERIFY(top(options) > top(preparation) + preparation->height() - 1);
    }

    // Accessible names keep the captions' blanks, also at their end, and their
    // line breaks; only a line break at the end is dropped.
    void accessibleNamesKeepTheCaptions() {
        QCOMPARE(accessible_text("В) Подсчет ВСЕХ "), QString("В) Подсчет ВСЕХ "));
        QCOMPARE(accessible_text("6) Произвести слияние \nфайлов"), QString("6) Произвести слияние \nфайлов"));
        QCOMPARE(accessible_text("2) Введите текст\n"), QString("2) Введите текст"));
        MainWindow w;
        auto name = [](QWidget* x) { return QAccessible::queryAccessibleInterface(x)->text(QAccessible::Name); };
        const auto radios = w.tool_tab("create_standart_report")
                                ->findChild<QGroupBox*>("checkbox_expelled")
                                ->findChildren<QRadioButton*>();
        QCOMPARE(name(radios[2]), QString("В) Подсчет ВСЕХ (включая отсеянных, семейная форма, самообразование) "));
        QCOMPARE(name(w.findChild<QCheckBox*>("mode_text")),
                 QString("Поставьте галочку, если вам нужно подсчитать текстовые данные "));
        // The names of the tabs read as page tabs of one list, the hidden tab bar not at all.
        QAccessibleInterface* names = QAccessible::queryAccessibleInterface(w.tab_names());
        QCOMPARE(names->role(), QAccessible::PageTabList);
        QCOMPARE(names->childCount(), 16);
        QCOMPARE(names->child(2)->role(), QAccessible::PageTab);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.tabs()->tabBar())->childCount(), 0);
    }
};

VELTARA_SHELL_TEST_MAIN(UsageTest)
#include "usage.moc"
