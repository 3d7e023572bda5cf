/*
 * Supplies Qt with accessible interfaces for a few of the window's widgets. Qt calls the installed
 * factory when a widget's interface is first requested. The factory picks an interface by widget
 * type and returns null for the rest, leaving them to Qt's own handling.
 */
#include "shell/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QTabBar>

#include "shell/choice_label.h"
#include "shell/tab_strip.h"

namespace veltara::shell {

namespace {

// A name of a tab: a page tab, selected while its tab is on show, pressed to show it.
class TabNameAccessible : public QAccessibleWidget {
public:
    explicit TabNameAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Read from the button at each query, so no separate copy of the selection has to be kept
        // in step.
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // click() does nothing on a disabled button, and emits the same signals as a user's click.
        if (action == pressAction()) button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The unchecked cast relies on the factory creating this class for TabButton alone.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The notebook's own tab bar, hidden: no page tabs of its own.
class HiddenTabBarAccessible : public QAccessibleWidget {
public:
    explicit HiddenTabBarAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
    // These three overrides must agree: no children, so no child and no index.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* factory(const QString& class_name, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (qobject_cast<TabButton*>(w)) return new TabNameAccessible(w);
    if (qobject_cast<TabStrip*>(w)) return new QAccessibleWidget(w, QAccessible::PageTabList);
    if (qobject_cast<ChoiceLabel*>(w)) return new QAccessibleWidget(w, QAccessible::StaticText);
    // Tab bars without the property fall through to null and keep their page tabs.
    if (class_name == QLatin1String("QTabBar") && w->property("veltara_hidden").toBool())
        return new HiddenTabBarAccessible(w);
    return nullptr;
}

}  // namespace

void install_accessibility() {
    // The static's initialiser runs on the first call only; later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

}  // namespace veltara::shell
