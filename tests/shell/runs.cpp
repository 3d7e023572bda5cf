// Tabs built from descriptors, and runs on the worker thread, on Qt's
// offscreen platform: the window keeps working during a slow tool, buttons,
// progress, cancel, the order of boxes, drops onto pickers, accessibility.
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/folders.h"
#include "core/messages.h"
#include "forms/descriptor.h"
#include "forms/tool_descriptors.h"
#include "shell/main_window.h"
#include "shell_test_main.h"
#include "shell/pickers.h"
#include "shell/progress_area.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::shell;
using forms::Descriptor;
using forms::Param;
using forms::ParamKind;

namespace {

// A tab with one step of every kind.
Descriptor every_kind_tab() {
    // Also the base of slow_tab and of the ordering test. The tests find the controls by the
    // widget names given here, and the values by the step names.
    Descriptor d;
    d.tab = 3;
    d.command = "every_kind";
    d.handler = "processing_every_kind";
    d.caption = "Все\nшаги";
    d.banner = "Описание\nвторая строка";
    // The radio's start value is a position counted from zero, so "1" ticks "Б) второй". The file
    // step sets no font size and is expected to get 14; the check and folder steps ask for 12 and
    // 8. The label step has neither name nor widget, as it holds no value.
    d.steps = {
        {.name = "file", .kind = ParamKind::File, .caption = "1) Выберите файл", .widget = "select_file",
         .file = forms::FileKind::Docx},
        {.kind = ParamKind::Label, .caption = "Пояснение без поля", .padding = 10},
        {.name = "text", .kind = ParamKind::Entry, .caption = "2) Введите текст\n", .widget = "text_entry",
         .initial = "начало", .padding = 10, .entry_width = 20},
        {.name = "variant", .kind = ParamKind::Radio, .caption = "3) Выберите вариант", .widget = "variant_frame",
         .initial = "1", .options = {"А) первый", "Б) второй", "В) третий"}},
        {.name = "flag", .kind = ParamKind::Check, .caption = "4) Отметка", .widget = "flag_check", .initial = "Yes",
         .font_size = 12},
        {.name = "folder", .kind = ParamKind::Folder, .caption = "5) Выберите папку", .widget = "select_folder",
         .font_size = 8},
    };
    // With inside_frame set, the button is the last widget of the "preparation" frame, where
    // frame_widgets finds it.
    d.final_button = {.caption = "6) Выполнить", .font_size = 20, .inside_frame = true};
    // This is the name of the folder step, not of its widget.
    d.result_folder = "folder";
    d.run = [](const forms::Form&, MessageSink&) {};
    return d;
}

// A tool that takes `steps` steps of `step_ms` each, reporting each and
// stopping between them when asked.
Descriptor slow_tab(int steps, int step_ms, std::atomic<int>* done = nullptr) {
    // A run lasts at least steps times step_ms: 20 steps of 25 ms take half a second. The tests
    // choose the numbers so that the run is still going while they act on the window.
    Descriptor d = every_kind_tab();
    d.command = "slow";
    d.handler = "processing_slow";
    d.final_button.caption = "Медленно";
    d.checks.clear();
    // The numbers are captured by value because the handler is called after this function has
    // returned. The counter is only a pointer, so it must outlive the run; it is atomic because
    // the worker thread writes it while the test reads it.
    d.run = [steps, step_ms, done](const forms::Form&, MessageSink& sink) {
        sink.progress_total(static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            // No result is looked at here, so a cancel has to leave the handler from inside this
            // call. A cancel that arrives during the sleep takes effect at the start of the next
            // step.
            sink.check_cancel();
            sink.progress("шаг " + std::to_string(i + 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
            // Counted after the sleep, so this is the number of finished steps, while the progress
            // lines count the steps begun.
            if (done) ++*done;
        }
        // Reached only when no step was cancelled, so this message tells a full run from a stopped
        // one.
        sink.info("Готово");
    };
    return d;
}

QString accessible_name(QWidget* w) {
    // This is the name a screen reader would get. A widget that was not found has no interface and
    // gives an empty name, so the comparison in the test fails instead of crashing.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// qWait handles events between looks at the window, and the worker's reports need that to reach
// it; a plain sleep would hold them up. The result is false if the run is still going after ms
// milliseconds.
bool wait_idle(MainWindow& w, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (w.running() && t.elapsed() < ms) QTest::qWait(5);
    return !w.running();
}

// Widgets of the frame "Подготовка" in their layout order.
QList<QWidget*> frame_widgets(QWidget* page) {
    auto* frame = page->findChild<QGroupBox*>("preparation");
    QList<QWidget*> out;
    // A missing frame gives an empty list. Layout items that hold no widget, such as spacers and
    // nested layouts, are skipped.
    for (int i = 0; frame && i < frame->layout()->count(); ++i)
        if (QWidget* w = frame->layout()->itemAt(i)->widget()) out << w;
    return out;
}

// Sends the events straight to the widget, with no real drag. As in a real one, the drop follows
// only if the widget accepted the drag's entry, and accepted holds the answer to the last event
// sent.
void drop_onto(QWidget* target, const QString& path, bool* accepted) {
    // The events keep only a pointer to this object. It can live on the stack because sendEvent
    // returns after the event has been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    *accepted = enter.isAccepted();
    if (!*accepted) return;
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    *accepted = drop.isAccepted();
}

}  // namespace

// Qt Test runs the private slots as tests, so open_url is public to stay out of them. The tests
// build their own windows; opened_ is what they share, and a test that reads it has to clear it
// first.
class RunsTest : public QObject {
    Q_OBJECT

public slots:
    // The handler of "file:" links during the tests.
    void open_url(const QUrl& url) { opened_ << url; }

private:
    QList<QUrl> opened_;

private slots:
    // Qt calls the handler by its name, so open_url must stay a slot that takes one QUrl. While it
    // is set, opening a local file or folder adds to opened_ and starts no other program.
    void initTestCase() { QDesktopServices::setUrlHandler("file", this, "open_url"); }
    // The handler must not outlive this object, which Qt would otherwise still call.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void tabFollowsItsDescriptor() {
        // The only descriptor in the window stands at index 0, although its own tab number is 3.
        MainWindow w({every_kind_tab()});
        QCOMPARE(w.tabs()->tabText(0), QString("Все\nшаги"));
        QWidget* page = w.tabs()->widget(0);
        QCOMPARE(page->objectName(), QString("tab_every_kind"));
        QCOMPARE(page->findChild<QLabel*>("banner_text")->text(), QString("Описание\nвторая строка"));

        // The steps in order inside the frame, the final button last in it.
        QStringList order;
        // The prefix tells the kind of widget, so a step built as the wrong kind fails the
        // comparison even when its text is right.
        for (QWidget* x : frame_widgets(page)) {
            if (auto* b = qobject_cast<QPushButton*>(x)) order << "button:" + b->text();
            else if (auto* l = qobject_cast<QLabel*>(x)) order << "label:" + l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(x)) order << "entry:" + e->objectName();
            else if (auto* g = qobject_cast<QGroupBox*>(x)) order << "radio:" + g->title();
            else if (auto* c = qobject_cast<QCheckBox*>(x)) order << "check:" + c->text();
        }
        // Six steps give eight widgets: the entry step makes a label and a field, and the final
        // button comes at the end.
        QCOMPARE(order, QStringList({"button:1) Выберите файл", "label:Пояснение без поля", "label:2) Введите текст\n",
                                     "entry:text_entry", "radio:3) Выберите вариант", "check:4) Отметка",
                                     "button:5) Выберите папку", "button:6) Выполнить"}));

        struct Font { const char* name; int size; };
        for (const Font f : {Font{"select_file", 14}, Font{"select_folder", 8}, Font{"flag_check", 12},
                             Font{"processing_every_kind", 20}}) {
            auto* x = page->findChild<QWidget*>(f.name);
            QVERIFY2(x, f.name);
            QCOMPARE(x->font().pointSize(), f.size);
            QVERIFY(x->font().bold());
        }
        // Start values: the entry's text, the radio value 1, the check ticked.
        QCOMPARE(page->findChild<QLineEdit*>("text_entry")->text(), QString("начало"));
        // The buttons are found in the order of the options, so index 1 is the button for the
        // value "1".
        QVERIFY(page->findChild<QGroupBox*>("variant_frame")->findChildren<QRadioButton*>()[1]->isChecked());
        QVERIFY(page->findChild<QCheckBox*>("flag_check")->isChecked());
        // A reference to the tab's own values, so the checks after the edits below read the new
        // state through it.
        const forms::Values& v = w.tool_tab("every_kind")->values();
        QCOMPARE(v.at("text"), std::optional<std::string>("начало"));
        QCOMPARE(v.at("variant"), std::optional<std::string>("1"));
        QCOMPARE(v.at("flag"), std::optional<std::string>("Yes"));
        // The step has its key from the start, without a value; at() would throw if the key were
        // missing.
        QVERIFY(!v.at("file").has_value());

        // Every widget reads with its own caption, the entry with its label's.
        struct Name { const char* widget; const char* name; };
        // The entry has no caption of its own and reads with its label's, less the line break at
        // the end: "2) Введите текст\n" becomes "2) Введите текст".
        for (const Name n : {Name{"preparation", "Подготовка"}, Name{"select_file", "1) Выберите файл"},
                             Name{"text_entry", "2) Введите текст"}, Name{"variant_frame", "3) Выберите вариант"},
                             Name{"flag_check", "4) Отметка"}, Name{"select_folder", "5) Выберите папку"},
                             Name{"processing_every_kind", "6) Выполнить"}})
            QCOMPARE(accessible_name(page->findChild<QWidget*>(n.widget)), QString(n.name));
        QStringList radios;
        for (auto* r : page->findChild<QGroupBox*>("variant_frame")->findChildren<QRadioButton*>())
            radios << accessible_name(r);
        QCOMPARE(radios, QStringList({"А) первый", "Б) второй", "В) третий"}));

        // Edits reach the form's values.
        page->findChild<QLineEdit*>("text_entry")->setText("другое");
        // Index 2 is the third option, so the value becomes "2". The click on the ticked check box
        // clears it, and that is stored as the text "No", not as a missing value.
        page->findChild<QGroupBox*>("variant_frame")->findChildren<QRadioButton*>()[2]->click();
        page->findChild<QCheckBox*>("flag_check")->click();
        QCOMPARE(v.at("text"), std::optional<std::string>("другое"));
        QCOMPARE(v.at("variant"), std::optional<std::string>("2"));
        QCOMPARE(v.at("flag"), std::optional<std::string>("No"));
    }

    // Every step of every real tab is there under its widget name and reads
    // with its caption; no entry or radio frame takes the frame's name.
    void realTabsReadWithTheirCaptions() {
        MainWindow w;
        for (const auto& d : forms::descriptors()) {
            ToolTab* tab = w.tool_tab(d.command);
            QVERIFY2(tab, d.command.c_str());
            for (const auto& p : d.steps) {
                if (p.kind == ParamKind::Label) continue;
                // Looked up inside the tab and not in the whole window, because a widget name may
                // occur in several tabs.
                auto* x = tab->findChild<QWidget*>(QString::fromStdString(p.widget));
                QVERIFY2(x, p.widget.c_str());
                QCOMPARE(accessible_name(x), accessible_text(p.caption));
                QVERIFY(accessible_name(x) != "Подготовка");
            }
            QCOMPARE(accessible_name(tab->final_button()), accessible_text(d.final_button.caption));
            QCOMPARE(tab->final_button()->objectName(), QString::fromStdString(d.handler));
        }
        // Both report tabs have a "checkbox_expelled", with different step numbers. A search from
        // the window would find just one of them.
        QCOMPARE(accessible_name(w.tool_tab("create_standart_report")->findChild<QGroupBox*>("checkbox_expelled")),
                 QString("4) Выберите вариант подсчета"));
        QCOMPARE(accessible_name(w.tool_tab("create_local_report")->findChild<QGroupBox*>("checkbox_expelled")),
                 QString("5) Выберите вариант подсчета"));
        QCOMPARE(accessible_name(w.findChild<QGroupBox*>("checkbox_split")), QString("1) Выберите вариант разделения"));
        // A line break inside a caption is kept in the name; only the one at the end is dropped.
        QCOMPARE(accessible_name(w.findChild<QLineEdit*>("number_column")),
                 QString("3) Введите порядковый номер колонки начиная с 1\nпо значениям которой нужно разделить таблицу"));
    }

    // While a slow tool runs, the window redraws and its timers fire; every
    // final button is disabled, the other tabs still take input; progress
    // shows the lines and a bar of the total.
    void windowWorksDuringASlowRun() {
        // The run takes at least 20 times 25 ms, or 500 ms, which leaves room for about 50 ticks
        // of the 10 ms timer below. The check asks for 10, so a loaded machine passes while a
        // blocked window does not.
        MainWindow w({forms::split_table_descriptor(), slow_tab(20, 25)});
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        int paints = 0;
        struct PaintCounter : QObject {
            int* n;
            explicit PaintCounter(int* c) : n(c) {}
            // Returning false passes the event on, so the box still paints itself while it is
            // being counted.
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*n;
                return false;
            }
        } counter(&paints);
        // The filter goes on the viewport because a scrolling text box gets its paint events there
        // and not on the box itself.
        w.progress_area()->lines()->viewport()->installEventFilter(&counter);

        QPushButton* slow = w.tool_tab("slow")->final_button();
        QPushButton* split = w.tool_tab("split_table")->final_button();
        slow->click();
        // The click only starts the run and returns; the window must already count as running,
        // with its final buttons off, before any event is handled.
        QVERIFY(w.running());
        QVERIFY(!slow->isEnabled());
        QVERIFY(!split->isEnabled());
        QVERIFY(w.progress_area()->cancel_button()->isEnabled());
        // The other tab is filled in meanwhile.
        auto* number = w.findChild<QLineEdit*>("number_column");
        number->setText("7");
        // The bar appears once the total has come over from the worker thread, so the test waits
        // for it before reading the maximum.
        QTRY_VERIFY(w.progress_area()->bar()->isVisible());
        QCOMPARE(w.progress_area()->bar()->maximum(), 20);
        QVERIFY(wait_idle(w));
        timer.stop();

        QVERIFY2(ticks >= 10, qPrintable(QString("timer fired %1 times").arg(ticks)));
        // Qt merges repaints that are close together, so twenty lines need not give twenty paints;
        // the bound is low for that reason.
        QVERIFY2(paints >= 2, qPrintable(QString("%1 repaints").arg(paints)));
        QCOMPARE(w.tool_tab("split_table")->values().at("number_column"), std::optional<std::string>("7"));
        QVERIFY(slow->isEnabled());
        QVERIFY(split->isEnabled());
        QVERIFY(!w.progress_area()->cancel_button()->isEnabled());
        // Twenty reported steps fill the bar of 20 and leave twenty lines, with no empty one at
        // the end.
        QCOMPARE(w.progress_area()->bar()->value(), 20);
        QCOMPARE(w.progress_area()->lines()->toPlainText().split('\n').size(), 20);
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sink.messages[0].text), QString("Готово"));
    }

    // The boxes of a run come in the order the tool shows them, as when the
    // handler runs on the calling thread.
    void boxesKeepTheirOrder() {
        Descriptor d = every_kind_tab();
        // The pause falls between the second and third boxes, so the window gets time to handle
        // the first ones while the handler is still at work.
        d.run = [](const forms::Form&, MessageSink& sink) {
            sink.warning("первое");
            sink.progress("строка");
            sink.info("второе", "Заголовок");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sink.error("третье");
            sink.info("четвертое");
        };
        // The same handler is run on this thread first, and what it records is the expected result
        // for the run in the window.
        RecordingSink direct;
        forms::Values values;
        forms::collect_values(d, {}, values);
        forms::run_handler(d, values, direct);

        MainWindow w({d});
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.tool_tab("every_kind")->final_button()->click();
        QVERIFY(wait_idle(w));
        // The sizes are compared first because a mismatch ends the test here, so the loop cannot
        // read past the end of direct.messages.
        QCOMPARE(sink.messages.size(), direct.messages.size());
        for (std::size_t i = 0; i < sink.messages.size(); ++i) {
            QCOMPARE(sink.messages[i].kind, direct.messages[i].kind);
            QCOMPARE(sink.messages[i].title, direct.messages[i].title);
            QCOMPARE(sink.messages[i].text, direct.messages[i].text);
        }
    }

    // "Отменить" stops the real split between two parts: the files finished
    // stay whole, nothing half-written is left, the box names what is
    // finished, and the result folder can be opened.
    void cancelStopsAtABoundary() {
        // Declared before the window, so the folder is removed only after the window is gone.
        test::TempDir dir;
        std::vector<test::SheetContent> sheet{{"Лист", {{Cell("ФИО"), Cell("Класс")}}}};
        // The second column differs in every row, so a split by it has 400 parts to make. That is
        // work enough for the cancel to arrive long before the end.
        for (int i = 0; i < 400; ++i)
            sheet[0].rows.push_back({Cell("Ученик " + std::to_string(i)), Cell("Класс " + std::to_string(i))});
        test::write_workbook(dir / "t.xlsx", sheet);
        fs::create_directories(dir / "out");

        MainWindow w({forms::split_table_descriptor()});
        RecordingSink sink;
        w.set_message_sink(&sink);
        w.set_picker([&](PickerKind kind, QWidget*) {
            return QString::fromStdString(path_text(kind == PickerKind::Folder ? dir / "out" : dir / "t.xlsx"));
        });
        w.findChild<QPushButton*>("select_file_split")->click();
        w.findChild<QPushButton*>("select_end_folder_split")->click();
        // Columns are counted from 1, so this is "Класс", the column with the different values.
        w.findChild<QLineEdit*>("number_column")->setText("2");
        w.findChild<QGroupBox*>("checkbox_split")->findChildren<QRadioButton*>()[1]->click();
        // Cancel as soon as the third part begins.
        connect(w.progress_area()->lines(), &QPlainTextEdit::textChanged, [&] {
            // An empty box already counts as one block, and the first line fills it, so three
            // blocks mean three lines: two parts are finished and the third has been announced.
            // The connection is made before the run starts, so the third line cannot be missed.
            if (w.progress_area()->lines()->blockCount() == 3 && w.progress_area()->cancel_button()->isEnabled())
                w.progress_area()->cancel_button()->click();
        });
        w.tool_tab("split_table")->final_button()->click();
        QVERIFY(wait_idle(w));

        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir / "out")) files.push_back(file_name_text(e.path()));
        // Two parts were finished when the cancel was pressed, hence the lower bound. The worker
        // may finish more before it notices the request, so the exact number is left open; 400
        // files would mean the cancel had no effect.
        QVERIFY2(files.size() >= 2 && files.size() < 400, qPrintable(QString::number(files.size())));
        std::string listed;
        for (const auto& f : files) {
            // rfind with position 0 looks only at the start of the name. Names beginning with "~$"
            // are those of temporary files, which must be gone once the run has stopped.
            QVERIFY2(f.rfind("~$", 0) != 0, f.c_str());
            listed += "\n" + f;
        }
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(sink.messages[0].kind, MessageKind::Info);
        const std::string text = sink.messages[0].text;
        QVERIFY2(text.rfind("Обработка отменена.\nГотовые файлы в конечной папке:", 0) == 0, text.c_str());
        // Every file in the folder is named, and no other.
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), static_cast<long>(files.size()) + 1);
        for (const auto& f : files) QVERIFY2(text.find("\n" + f) != std::string::npos, f.c_str());
        QCOMPARE(w.progress_area()->status()->text(), QString("Обработка отменена"));

        QVERIFY(w.progress_area()->open_button()->isEnabled());
        // Emptied so that the comparison sees just this click. The button opens the folder through
        // QDesktopServices, whose handler here is open_url.
        opened_.clear();
        w.progress_area()->open_button()->click();
        QCOMPARE(opened_, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(path_text(dir / "out")))}));
    }

    // A picker that serves one radio variant only (tab 13's parameter file):
    // with another variant chosen, a click opens no dialog and a drop takes
    // no path; both show the refusal in an error box and keep the value.
    void pickerServesOnlyItsVariant() {
        test::TempDir dir;
        test::write_workbook(dir / "Параметры.xlsx", {{"Лист", {{Cell("x")}}}});
        const QString params = QString::fromStdString(path_text(dir / "Параметры.xlsx"));
        MainWindow w({forms::collecting_report_descriptor()});
        RecordingSink sink;
        w.set_message_sink(&sink);
        int dialogs = 0;
        w.set_picker([&](PickerKind, QWidget*) {
            ++dialogs;
            return params;
        });
        QPushButton* picker = w.findChild<QPushButton*>("select_params_file_merger");
        QVERIFY(picker);
        // Refers to the tab's live values, so the checks below see what the clicks and drops
        // changed.
        const forms::Values& values = w.tool_tab("union_tables")->values();
        const QString refusal("Выберите вариант слияния В и попробуйте снова ");
        const auto radios = w.findChild<QGroupBox*>("checkbox_harvest")->findChildren<QRadioButton*>();
        // Makes sure that the indexes 0 to 2 used below exist.
        QCOMPARE(radios.size(), 3);

        bool accepted = false;
        // Two variants, each with one click and one drop, give the four messages expected below
        // and no dialog.
        for (int variant : {0, 1}) {
            radios[variant]->click();
            picker->click();
            drop_onto(picker, params, &accepted);
        }
        QCOMPARE(dialogs, 0);
        QCOMPARE(sink.messages.size(), size_t(4));
        for (const auto& m : sink.messages) {
            QCOMPARE(m.kind, MessageKind::Error);
            QCOMPARE(QString::fromStdString(m.title), QString(kTitle));
            QCOMPARE(QString::fromStdString(m.text), refusal);
        }
        QVERIFY(!values.at("params_harvest").has_value());

        // Index 2 is variant "В", the one the refusal asks for. From here the dialog opens, and
        // the count of messages must stay at four.
        radios[2]->click();
        picker->click();
        QCOMPARE(dialogs, 1);
        QCOMPARE(values.at("params_harvest"), std::optional<std::string>(path_text(dir / "Параметры.xlsx")));
        QCOMPARE(sink.messages.size(), size_t(4));
        // The path stays when another variant is chosen again; the tool does not take it then.
        radios[0]->click();
        picker->click();
        // The click is refused again, so the count of dialogs stays at the one opened under
        // variant "В".
        QCOMPARE(dialogs, 1);
        QCOMPARE(values.at("params_harvest"), std::optional<std::string>(path_text(dir / "Параметры.xlsx")));
    }

    // A file or folder dropped onto a picker button sets the same form state
    // as the dialog; what the dialog would not give is refused.
    void dropSetsTheFormLikeTheDialog() {
        test::TempDir dir;
        test::write_workbook(dir / "Список.xlsx", {{"Лист", {{Cell("x")}}}});
        test::write_workbook(dir / "Книга.XLSM", {{"Лист", {{Cell("x")}}}});
        test::write_bytes(dir / "заметки.txt", "текст");
        fs::create_directories(dir / "папка");
        const QString table = QString::fromStdString(path_text(dir / "Список.xlsx"));
        const QString macro = QString::fromStdString(path_text(dir / "Книга.XLSM"));
        const QString folder = QString::fromStdString(path_text(dir / "папка"));

        // This window is filled through the dialogs and gives the values that the window filled by
        // drops must match at the end.
        MainWindow by_dialog({forms::split_table_descriptor()});
        by_dialog.set_picker([&](PickerKind kind, QWidget*) { return kind == PickerKind::Folder ? folder : table; });
        by_dialog.findChild<QPushButton*>("select_file_split")->click();
        by_dialog.findChild<QPushButton*>("select_end_folder_split")->click();

        MainWindow by_drop({forms::split_table_descriptor()});
        QPushButton* file_picker = by_drop.findChild<QPushButton*>("select_file_split");
        QPushButton* folder_picker = by_drop.findChild<QPushButton*>("select_end_folder_split");
        bool accepted = false;
        // The three cases are a file with the wrong ending, a folder, and a path with the right
        // ending but no file behind it.
        for (const QString& refused : {QString::fromStdString(path_text(dir / "заметки.txt")), folder,
                                       QString::fromStdString(path_text(dir / "нет.xlsx"))}) {
            drop_onto(file_picker, refused, &accepted);
            QVERIFY2(!accepted, qPrintable(refused));
        }
        drop_onto(folder_picker, table, &accepted);
        QVERIFY(!accepted);
        // The refused drops must leave the value unset; checked here because the accepted drops
        // below would hide a wrong path.
        QVERIFY(!by_drop.tool_tab("split_table")->values().at("file_data_split").has_value());

        drop_onto(file_picker, macro, &accepted);  // .xlsm of any letter case is offered by this picker
        QVERIFY(accepted);
        // A second drop replaces the first. The final comparison depends on it, as the dialog
        // window chose this table and not the .xlsm file.
        drop_onto(file_picker, table, &accepted);
        QVERIFY(accepted);
        drop_onto(folder_picker, folder, &accepted);
        QVERIFY(accepted);
        QCOMPARE(by_drop.tool_tab("split_table")->values(), by_dialog.tool_tab("split_table")->values());
        // The chosen path is also what a screen reader gets as the button's description.
        QCOMPARE(file_picker->accessibleDescription(), table);
    }

    // Closing the window during a run asks first; "no" keeps it running,
    // "yes" cancels the run, and the window closes once it has stopped.
    void closingDuringARunAsks() {
        // Declared before the window, so the counter is still there while the window's destructor
        // runs. The same order is kept in destroyedDuringARun.
        std::atomic<int> done{0};
        MainWindow w({slow_tab(400, 10, &done)});
        RecordingSink sink;
        w.set_message_sink(&sink);
        QStringList asked;
        bool answer = false;
        w.set_confirm([&](QWidget*, const QString& q) {
            asked << q;
            return answer;
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tool_tab("slow")->final_button()->click();
        // Waits for a finished step, so the questions that follow meet a run that has really
        // begun. 400 steps of 10 ms leave about four seconds for them.
        QTRY_VERIFY(done > 0);
        // close() gives false when the window refuses the close event, which is what the answer
        // "no" leads to.
        QVERIFY(!w.close());
        QCOMPARE(asked, QStringList({"Идет обработка. Отменить ее и закрыть программу?"}));
        QVERIFY(w.isVisible());
        QVERIFY(w.running());
        answer = true;
        // The result is not checked because the window stays open until the worker has stopped;
        // the two waits below follow that order.
        w.close();
        QVERIFY(wait_idle(w));
        QTRY_VERIFY(!w.isVisible());
        // Fewer than 400 steps shows that the run was cut short and did not just reach its end
        // before the window closed.
        QVERIFY(done < 400);
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sink.messages[0].text), QString("Обработка отменена.\nГотовых файлов нет."));
        // Without a run the window closes without asking.
        MainWindow idle({every_kind_tab()});
        // The answer is "no", so a question asked here by mistake would keep the window open and
        // fail the check.
        idle.set_confirm([&](QWidget*, const QString&) { return false; });
        idle.show();
        QVERIFY(idle.close());
    }

    // A window destroyed during a run stops it and waits for it.
    void destroyedDuringARun() {
        std::atomic<int> done{0};
        {
            // Declared before the window, so it is destroyed after it: the window's destructor
            // waits for the run, and the sink must still exist until then.
            RecordingSink sink;
            MainWindow w({slow_tab(400, 10, &done)});
            w.set_message_sink(&sink);
            w.tool_tab("slow")->final_button()->click();
            QTRY_VERIFY(done > 0);
        }
        // Taken right after the window is gone. The pause below lasts as long as five steps, so a
        // worker still alive would raise the counter in that time.
        const int at_end = done;
        QVERIFY(at_end < 400);
        QTest::qWait(50);
        QCOMPARE(done.load(), at_end);
    }
};

VELTARA_SHELL_TEST_MAIN(RunsTest)

#include "runs.moc"
