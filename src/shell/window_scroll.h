// The window's one scroll bar, along its right edge, over the notebook: it
// moves the banner and steps of the tab on show, while the names of the tabs
// above them and the final button below them stay in view.
//
// The scrollable region is the notebook's extent: the board (the names of the
// tabs and the notebook) at the size of the view, or at its smallest size
// where the view is smaller, plus how far the steps of the tab on show reach
// below their area. While the scroll bar moves within that reach, the board
// stays in view and the steps move inside it; beyond it (a view smaller than
// the board) the board itself moves. Every tab shows from its top when it is
// chosen.
#pragma once

#include <QObject>
#include <QTabWidget>

class QScrollArea;
class QWidget;

namespace veltara::shell {

class StepsArea;
class TabStrip;

// The notebook of the window: it asks for the room the view gives it below
// the names of the tabs, and no less than its pages need.
class Notebook : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    void set_room(const QSize& room);
    QSize sizeHint() const override;

private:
    QSize room_;
};

class WindowScroll : public QObject {
    Q_OBJECT
public:
    // `area` shows `holder`, which holds `board`; the board holds the names
    // of the tabs above the notebook.
    WindowScroll(QScrollArea* area, QWidget* holder, QWidget* board, TabStrip* names, Notebook* notebook);

    // The steps area of the tab on show (nullptr for a page without one).
    StepsArea* current_steps() const;
    // Sizes the board and the scrollable region to the view.
    void update_sizes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow_scroll_bar();
    void steps_scrolled(int value);
    void tab_changed();

    QScrollArea* area_;
    QWidget* holder_;
    QWidget* board_;
    TabStrip* names_;
    Notebook* notebook_;
    StepsArea* watched_steps_ = nullptr;
    bool moving_ = false;
    bool again_ = false;
};

}  // namespace veltara::shell
