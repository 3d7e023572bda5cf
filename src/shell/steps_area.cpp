#include "shell/steps_area.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "shell/choice_label.h"

namespace veltara::shell {

namespace {

// Whether the lower edge of the view should not cut `w`.
bool kept_whole(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const ChoiceLabel*>(w);
}

}  // namespace

StepsArea::StepsArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName("steps_area");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tab wider than the window scrolls sideways on its own.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWidget(content);
    // The page's own background shows through, as below the area.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    // The view changes height without the area doing so when the sideways
    // scroll bar comes or goes.
    viewport()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &StepsArea::update_fold);
}

int StepsArea::overflow() const { return verticalScrollBar()->maximum(); }

QSize StepsArea::sizeHint() const { return widget()->sizeHint(); }

QSize StepsArea::minimumSizeHint() const {
    // A few lines of the content; a wide tab does not widen the others.
    const int line = fontMetrics().height();
    return {line * 10, line * 3};
}

bool StepsArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget()) {
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        // The content's controls take their places after this event.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &StepsArea::update_fold, Qt::QueuedConnection);
    } else if (watched == viewport() && event->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(this, &StepsArea::update_fold, Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

void StepsArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    update_fold();
}

void StepsArea::update_fold() {
    if (folding_ || !widget()) return;
    folding_ = true;
    // The lower edge of the view without its margin, in the content's coordinates.
    const int top = verticalScrollBar()->value();
    const int room = viewport()->height() + fold_;
    const int edge = top + room;
    int fold = 0;
    for (QWidget* w : widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(widget()) || !kept_whole(w)) continue;
        const QRect r(w->mapTo(widget(), QPoint(0, 0)), w->size());
        if (r.height() > room / 3 || r.top() < top) continue;
        if (r.top() < edge && r.bottom() >= edge) fold = std::max(fold, edge - r.top());
    }
    if (fold != fold_) {
        fold_ = fold;
        setViewportMargins(0, 0, 0, fold_);
    }
    folding_ = false;
}

}  // namespace veltara::shell
