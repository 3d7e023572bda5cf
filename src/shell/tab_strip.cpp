/*
 * Keeps a row of name buttons in step with a notebook. A click or a move key on a name only
 * changes the notebook's current index; its currentChanged signal then leads to show_current,
 * which updates the checked name, the focus and the layout, so a change made elsewhere takes the
 * same path. Row breaks come from row_starts alone, both for the height reported to the parent
 * layout and for placing the buttons, so the two agree.
 */
#include "shell/tab_strip.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <numeric>

namespace veltara::shell {

// Auto-exclusive, so a click on the checked name leaves it checked. It starts without focus;
// show_current gives the Tab key's focus to one name. WA_Hover repaints the button as the mouse
// enters or leaves, which the style's hover look needs.
TabButton::TabButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TabButton::set_row_place(bool first, bool last, bool previous_selected, bool next_selected) {
    first_ = first;
    last_ = last;
    previous_selected_ = previous_selected;
    next_selected_ = next_selected;
    update();
}

// Shared by sizeHint and paintEvent, so that a tab is measured with the same option it is drawn
// with.
void TabButton::init_option(QStyleOptionTab* option) const {
    option->initFrom(this);
    option->shape = QTabBar::RoundedNorth;
    option->text = text();
    if (isChecked()) option->state |= QStyle::State_Selected;
    if (isDown()) option->state |= QStyle::State_Sunken;
    if (first_ && last_)
        option->position = QStyleOptionTab::OnlyOneTab;
    else if (first_)
        option->position = QStyleOptionTab::Beginning;
    else if (last_)
        option->position = QStyleOptionTab::End;
    else
        option->position = QStyleOptionTab::Middle;
    option->selectedPosition = previous_selected_ ? QStyleOptionTab::PreviousIsSelected
                               : next_selected_   ? QStyleOptionTab::NextIsSelected
                                                  : QStyleOptionTab::NotAdjacent;
}

QSize TabButton::sizeHint() const {
    QStyleOptionTab option;
    init_option(&option);
    const QSize text_size = fontMetrics().size(Qt::TextShowMnemonic, text());
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                     QSize(text_size.width() + hspace, text_size.height() + vspace), this);
}

void TabButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTab option;
    init_option(&option);
    painter.drawControl(QStyle::CE_TabBarTab, option);
}

// The four move keys stop here, so the base class's own arrow handling does not also move the
// focus; TabStrip picks the target, since a button does not know its neighbours.
void TabButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: emit move_requested(event->key()); return;
        default: QAbstractButton::keyPressEvent(event);
    }
}

TabStrip::TabStrip(QTabWidget* notebook, QWidget* parent) : QWidget(parent), notebook_(notebook) {
    setObjectName("tab_names");
    setAccessibleName("Вкладки");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    notebook_->tabBar()->setProperty("veltara_hidden", true);
    notebook_->tabBar()->hide();
    notebook_->tabBar()->setFocusPolicy(Qt::NoFocus);
    notebook_->setFocusPolicy(Qt::NoFocus);
    connect(notebook_, &QTabWidget::currentChanged, this, &TabStrip::show_current);
}

void TabStrip::add_tab(const QString& caption) {
    // Both handlers capture this index. Names are only appended, so it goes on matching the tab as
    // long as the notebook keeps its order.
    const int index = count();
    auto* b = new TabButton(caption, this);
    b->setObjectName(QString("tab_name_%1").arg(index + 1));
    b->setAccessibleName(QString(caption).replace('\n', ' '));
    connect(b, &QAbstractButton::clicked, this, [this, index] { notebook_->setCurrentIndex(index); });
    connect(b, &TabButton::move_requested, this, [this, index](int key) { move_from(index, key); });
    buttons_.push_back(b);
    // An empty notebook has the current index -1; the first name is checked then. show_current
    // returns early when the current tab has no name yet, so place runs below in any case.
    show_current(std::max(notebook_->currentIndex(), 0));
    updateGeometry();
    place();
}

// Left and Right wrap around: with 5 names, Left on index 0 goes to 4 and Right on 4 goes to 0.
// Only the notebook is told; show_current moves the check and the focus.
void TabStrip::move_from(int index, int key) {
    int to = index;
    switch (key) {
        case Qt::Key_Left: to = index > 0 ? index - 1 : count() - 1; break;
        case Qt::Key_Right: to = index + 1 < count() ? index + 1 : 0; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = count() - 1; break;
        default: return;
    }
    notebook_->setCurrentIndex(to);
}

void TabStrip::show_current(int index) {
    // An emptied notebook reports -1, and a page can become current before its name is added.
    if (index < 0 || index >= count()) return;
    bool had_focus = false;
    // The focus goes to the new name only if a name held it, so a tab switched from elsewhere
    // takes it from no other widget.
    for (TabButton* b : buttons_) had_focus |= b->hasFocus();
    for (int i = 0; i < count(); ++i) {
        TabButton* b = buttons_[static_cast<std::size_t>(i)];
        b->setChecked(i == index);
        b->setFocusPolicy(i == index ? Qt::TabFocus : Qt::NoFocus);
    }
    if (had_focus) button(index)->setFocus(Qt::TabFocusReason);
    place();
    QAccessible::State selected;
    selected.selected = true;
    QAccessibleStateChangeEvent event(button(index), selected);
    QAccessible::updateAccessibility(&event);
}

int TabStrip::row_height() const {
    int h = 0;
    for (TabButton* b : buttons_) h = std::max(h, b->sizeHint().height());
    return h;
}

// Fills rows greedily, then halves the range of limits down to the smallest that gives as few
// rows. Four names of 50 at width 160 first break into 150 and 50 ({0, 3}); the search ends at
// limit 100, which gives 100 and 100 ({0, 2}). It relies on a wider limit never needing more rows.
std::vector<int> TabStrip::row_starts(int width) const {
    std::vector<int> widths;
    for (TabButton* b : buttons_) widths.push_back(b->sizeHint().width());
    auto fill = [&](int limit) {
        std::vector<int> starts{0};
        int used = 0;
        for (int i = 0; i < count(); ++i) {
            // With used > 0, a name wider than the limit gets a row of its own, with no empty row
            // before it.
            if (used > 0 && used + widths[static_cast<std::size_t>(i)] > limit) {
                starts.push_back(i);
                used = 0;
            }
            used += widths[static_cast<std::size_t>(i)];
        }
        return starts;
    };
    const std::size_t rows = fill(width).size();
    if (rows <= 1 || widths.empty()) return {0};
    // The narrowest limit that needs no more rows: rows as even as the names allow.
    int lo = *std::max_element(widths.begin(), widths.end());
    int hi = std::max(lo, width);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fill(mid).size() <= rows)
            hi = mid;
        else
            lo = mid + 1;
    }
    return fill(lo);
}

int TabStrip::rows_at(int width) const { return static_cast<int>(row_starts(width).size()); }

int TabStrip::heightForWidth(int width) const { return rows_at(width) * row_height(); }

QSize TabStrip::sizeHint() const {
    int width = 0;
    for (TabButton* b : buttons_) width += b->sizeHint().width();
    return {width, row_height()};
}

QSize TabStrip::minimumSizeHint() const {
    int width = 0;
    for (TabButton* b : buttons_) width = std::max(width, b->sizeHint().width());
    return {width, row_height()};
}

void TabStrip::resizeEvent(QResizeEvent*) { place(); }

void TabStrip::place() {
    if (buttons_.empty()) return;
    const std::vector<int> starts = row_starts(width());
    const int h = row_height();
    const bool justify = starts.size() > 1;
    const int current = notebook_->currentIndex();
    for (std::size_t r = 0; r < starts.size(); ++r) {
        const int first = starts[r];
        const int end = r + 1 < starts.size() ? starts[r + 1] : count();
        int natural = 0;
        for (int i = first; i < end; ++i) natural += button(i)->sizeHint().width();
        // The room left in a row goes to its names, a share each.
        const int extra = justify ? std::max(0, width() - natural) : 0;
        int x = 0;
        for (int i = first; i < end; ++i) {
            // The shares are differences of running totals, so despite rounding they add up to
            // extra: 10 pixels over 3 names give 3, 3 and 4.
            const int share = extra * (i - first + 1) / (end - first) - extra * (i - first) / (end - first);
            const int w = button(i)->sizeHint().width() + share;
            button(i)->setGeometry(x, static_cast<int>(r) * h, w, h);
            button(i)->set_row_place(i == first, i == end - 1, i - 1 == current, i + 1 == current);
            x += w;
        }
    }
}

}  // namespace veltara::shell
