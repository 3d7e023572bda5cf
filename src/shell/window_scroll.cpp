/*
 * Couples the scroll area's bar with the bar of the current tab's steps. update_sizes sets the
 * sizes of the board and the holder, and with them the bar's range; follow_scroll_bar turns the
 * bar's value into positions of the board and the steps, and steps_scrolled carries movement the
 * other way. Resizes of the view, layout requests of the board and tab changes all lead to
 * update_sizes.
 */
#include "shell/window_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "shell/steps_area.h"
#include "shell/tab_strip.h"

namespace veltara::shell {

void Notebook::set_room(const QSize& room) {
    // updateGeometry makes the board's layout ask for a new pass, which calls update_sizes and so
    // set_room again; stopping at an unchanged room ends that circle.
    if (room == room_) return;
    room_ = room;
    updateGeometry();
}

QSize Notebook::sizeHint() const { return room_.expandedTo(minimumSizeHint()); }

WindowScroll::WindowScroll(QScrollArea* area, QWidget* holder, QWidget* board, TabStrip* names, Notebook* notebook)
    : QObject(area), area_(area), holder_(holder), board_(board), names_(names), notebook_(notebook) {
    area_->setWidgetResizable(false);
    area_->setWidget(holder_);
    area_->viewport()->installEventFilter(this);
    board_->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &WindowScroll::follow_scroll_bar);
    connect(notebook_, &QTabWidget::currentChanged, this, &WindowScroll::tab_changed);
    // The first page may have become current before the connection above, so its steps are taken
    // up here.
    tab_changed();
}

StepsArea* WindowScroll::current_steps() const {
    QWidget* page = notebook_->currentWidget();
    return page ? page->findChild<StepsArea*>() : nullptr;
}

void WindowScroll::tab_changed() {
    if (watched_steps_) {
        // Drops both connections to the old bar, so a tab out of view cannot move the window.
        disconnect(watched_steps_->verticalScrollBar(), nullptr, this, nullptr);
        watched_steps_->removeEventFilter(this);
    }
    watched_steps_ = current_steps();
    if (watched_steps_) {
        QScrollBar* bar = watched_steps_->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &WindowScroll::steps_scrolled);
        connect(bar, &QScrollBar::rangeChanged, this, [this] { update_sizes(); });
        bar->setValue(0);
    }
    area_->verticalScrollBar()->setValue(0);
    update_sizes();
}

void WindowScroll::update_sizes() {
    const QSize view = area_->viewport()->size();
    const QSize smallest = board_->minimumSizeHint();
    const int width = std::max(view.width(), smallest.width());
    // The names take more rows as the board narrows.
    const QMargins m = board_->layout() ? board_->layout()->contentsMargins() : QMargins();
    const int spacing = board_->layout() ? board_->layout()->spacing() : 0;
    const int names = names_->heightForWidth(width - m.left() - m.right()) + spacing;
    const int lowest = names + notebook_->minimumSizeHint().height() + m.top() + m.bottom();
    const int height = std::max(view.height(), lowest);
    notebook_->set_room(QSize(width - m.left() - m.right(), height - names - m.top() - m.bottom()));
    if (board_->size() != QSize(width, height)) board_->resize(width, height);
    const StepsArea* steps = current_steps();
    // Read after the board has its new size, since the reach depends on the room the steps have.
    const int reach = steps ? steps->overflow() : 0;
    if (holder_->size() != QSize(width, height + reach)) holder_->resize(width, height + reach);
    // The bar sends no signal when its value stays the same, though the reach may have changed.
    follow_scroll_bar();
}

void WindowScroll::follow_scroll_bar() {
    // Moving the steps may change how far they reach (the fold of their
    // view); the positions are then taken again.
    if (moving_) {
        again_ = true;
        return;
    }
    moving_ = true;
    do {
        again_ = false;
        StepsArea* steps = current_steps();
        const int reach = steps ? steps->overflow() : 0;
        // Up to the reach, the board goes down as far as the holder goes up. With a reach of 200
        // and the bar at 150, the board stands still in the view and the steps are at 150; at 250
        // the steps stop at 200 and the board moves up by 50.
        const int inside = std::min(area_->verticalScrollBar()->value(), reach);
        board_->move(0, inside);
        if (steps) steps->verticalScrollBar()->setValue(inside);
    } while (again_);
    moving_ = false;
}

void WindowScroll::steps_scrolled(int value) {
    // The wheel, or the focus moving to a step out of view, scrolled the steps.
    if (moving_) return;
    area_->verticalScrollBar()->setValue(value);
}

bool WindowScroll::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == area_->viewport()) update_sizes();
    if (event->type() == QEvent::LayoutRequest && watched == board_) update_sizes();
    return QObject::eventFilter(watched, event);
}

}  // namespace veltara::shell
