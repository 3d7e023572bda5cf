// The window's layout on the screens schools have, on Qt's offscreen
// platform: every tab's final button in view without scrolling, no control
// cut by the edge of the view, every tab shown from its top, all the tabs'
// names in view, and a status line of one row while nothing runs.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "forms/descriptor.h"
#include "shell/choice_label.h"
#include "shell/main_window.h"
#include "shell/progress_area.h"
#include "shell/resources.h"
#include "shell/steps_area.h"
#include "shell/tab_strip.h"
#include "shell_test_main.h"

using namespace veltara;
using namespace veltara::shell;

namespace {

// The window at the size set_window_size gives a screen.
struct Screen {
    const char* name;
    int width;
    int height;
};
constexpr Screen kLaptop{"1366x768", 1366, 768};
constexpr Screen kDesktop{"1920x1080", 1920, 1080};
constexpr Screen kNetbook{"1024x600", 1024, 600};

void show_at(MainWindow& w, const Screen& s) {
    const auto g = forms::set_window_size(s.width, s.height);
    w.setGeometry(g.x, g.y, g.width, g.height);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
}

// Shows a tab and lets its layout settle.
void show_tab(MainWindow& w, int index) {
    w.tabs()->setCurrentIndex(index);
    QTest::qWait(20);
}

QRect in_window(const QWidget* x) { return QRect(x->mapTo(x->window(), QPoint(0, 0)), x->size()); }

// What the window shows of the notebook.
QRect view_of(const MainWindow& w) { return in_window(w.scroll_area()->viewport()); }

// The controls the lower edge of a steps area never cuts.
bool is_control(const QWidget* x) {
    return qobject_cast<const QAbstractButton*>(x) || qobject_cast<const QLineEdit*>(x) ||
           qobject_cast<const QLabel*>(x) || qobject_cast<const ChoiceLabel*>(x);
}

// Every control of the tab on show is whole in view or out of it. Scrolled
// down, a control may be cut by the upper edge of the view as it leaves it;
// the lower edge, above the final button, cuts none.
void check_nothing_cut(const MainWindow& w, const QString& tab, bool scrolled = false) {
    auto* steps = w.tabs()->currentWidget()->findChild<StepsArea*>();
    QVERIFY(steps);
    const QRect view = view_of(w).intersected(in_window(steps->viewport()));
    for (QWidget* x : steps->widget()->findChildren<QWidget*>()) {
        if (!x->isVisibleTo(steps->widget()) || !is_control(x) || x->height() > steps->viewport()->height() / 3)
            continue;
        const QRect r = in_window(x);
        if (scrolled && r.top() < view.top()) continue;
        QVERIFY2(view.contains(r) || !view.intersects(r),
                 qPrintable(tab + ": " + x->objectName() + " cut by the view"));
    }
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The real logo, whose size shapes the banners.
        set_resource_folder(VELTARA_RESOURCES);
    }

    // On a laptop's and a desktop's screen, every tool tab opens with its
    // final button whole in view, without scrolling, and no control cut.
    void finalButtonInViewOnEveryTab() {
        for (const Screen& s : {kLaptop, kDesktop}) {
            MainWindow w;
            show_at(w, s);
            for (int i = 0; i + 1 < w.tabs()->count(); ++i) {
                show_tab(w, i);
                const QString tab = QString("%1, tab %2").arg(s.name).arg(i + 1);
                auto* tool = qobject_cast<ToolTab*>(w.tabs()->currentWidget());
                QVERIFY2(tool, qPrintable(tab));
                QCOMPARE(w.scroll_area()->verticalScrollBar()->value(), 0);
                const QRect final_button = in_window(tool->final_button());
                QVERIFY2(view_of(w).contains(final_button), qPrintable(tab + ": final button out of view"));
                QVERIFY(w.rect().contains(final_button));
                check_nothing_cut(w, tab);
            }
        }
    }

    // A tab scrolled down is left; the next one, and the first one again,
    // show from their top.
    void everyTabOpensAtItsTop() {
        MainWindow w;
        show_at(w, kLaptop);
        QScrollBar* bar = w.scroll_area()->verticalScrollBar();
        int scrolled = 0;
        for (int i = 0; i < w.tabs()->count(); ++i) {
            show_tab(w, i);
            auto* steps = w.tabs()->currentWidget()->findChild<StepsArea*>();
            QCOMPARE(bar->value(), 0);
            QCOMPARE(steps->verticalScrollBar()->value(), 0);
            if (bar->maximum() == 0) continue;
            // The window's scroll bar moves the steps; the final button stays.
            ++scrolled;
            auto* tool = qobject_cast<ToolTab*>(w.tabs()->currentWidget());
            bar->setValue(bar->maximum());
            QTest::qWait(10);
            QCOMPARE(steps->verticalScrollBar()->value(), steps->verticalScrollBar()->maximum());
            if (tool) QVERIFY(view_of(w).contains(in_window(tool->final_button())));
            check_nothing_cut(w, QString("tab %1 scrolled down").arg(i + 1), true);
            bar->setValue(bar->maximum() / 2);
            QTest::qWait(10);
            check_nothing_cut(w, QString("tab %1 scrolled half-way").arg(i + 1), true);
        }
        QVERIFY2(scrolled >= 3, "the test needs tabs that scroll on a laptop's screen");
        show_tab(w, 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(w.tabs()->currentWidget()->findChild<StepsArea*>()->verticalScrollBar()->value(), 0);
    }

    // The wheel over the steps moves them as the window's scroll bar does.
    void wheelOverTheStepsMovesTheScrollBar() {
        MainWindow w;
        show_at(w, kLaptop);
        show_tab(w, 6);  // the longest tab
        auto* steps = w.tabs()->currentWidget()->findChild<StepsArea*>();
        QVERIFY(steps->overflow() > 0);
        steps->verticalScrollBar()->setValue(40);
        QTest::qWait(10);
        QCOMPARE(w.scroll_area()->verticalScrollBar()->value(), 40);
        QVERIFY(view_of(w).contains(in_window(w.tab_names())));
    }

    // All sixteen names at once: one row on a desktop, two on a laptop, and
    // on a netbook still every name in view, a click away.
    void allTabNamesInView() {
        struct Case {
            Screen screen;
            int rows;
        };
        for (const Case& c : {Case{kDesktop, 1}, Case{kLaptop, 2}, Case{kNetbook, 0}}) {
            MainWindow w;
            show_at(w, c.screen);
            TabStrip* names = w.tab_names();
            QCOMPARE(names->count(), 16);
            if (c.rows > 0) QVERIFY2(names->rows_at(names->width()) == c.rows, c.screen.name);
            for (int i = 0; i < names->count(); ++i) {
                QVERIFY2(view_of(w).contains(in_window(names->button(i))),
                         qPrintable(QString(c.screen.name) + ": " + names->button(i)->text()));
                QCOMPARE(names->button(i)->text(), w.tabs()->tabText(i));
            }
            QTest::mouseClick(names->button(12), Qt::LeftButton);
            QCOMPARE(w.tabs()->currentIndex(), 12);
            QVERIFY(names->button(12)->isChecked());
            QVERIFY(!names->button(0)->isChecked());
            QVERIFY(!w.tabs()->tabBar()->isVisible());
        }
    }

    // While nothing runs, the status line is one row of at most 48 pixels.
    void idleStatusLineIsOneRow() {
        MainWindow w;
        show_at(w, kLaptop);
        ProgressArea* p = w.progress_area();
        QVERIFY2(p->height() <= 48, qPrintable(QString::number(p->height())));
        QVERIFY(p->status()->isVisible());
        QCOMPARE(p->status()->text(), QString("Обработка не запускалась"));
        const QList<QWidget*> hidden = {p->lines(), p->bar(), p->cancel_button(), p->open_button(), p->log_button()};
        for (QWidget* x : hidden) QVERIFY2(!x->isVisible(), qPrintable(x->objectName()));
    }
};

VELTARA_SHELL_TEST_MAIN(LayoutTest)
#include "layout.moc"
