#include "shell/choice_label.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "forms/form_common.h"

namespace veltara::shell {

namespace {
// The longest name shown whole, in average characters of the font.
constexpr int kWidestChars = 60;
// Room beside the text, so that the measure of the text on screen, which may
// differ by a pixel from the painter's, never cuts it.
constexpr int kSide = 4;
}  // namespace

ChoiceLabel::ChoiceLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    set_path({});
}

void ChoiceLabel::set_path(const QString& path) {
    chosen_ = !path.isEmpty() && path != QString::fromUtf8(forms::kNotChosen);
    if (chosen_) {
        const QFileInfo info(QDir::cleanPath(path));
        shown_ = info.fileName().isEmpty() ? QDir::toNativeSeparators(info.filePath()) : info.fileName();
    } else {
        shown_ = QString::fromUtf8(forms::kNotChosen);
    }
    const QString full = chosen_ ? QDir::toNativeSeparators(path) : shown_;
    setToolTip(full);
    setAccessibleName(full);
    updateGeometry();
    update();
}

QFont ChoiceLabel::shown_font() const {
    QFont f = font();
    f.setItalic(!chosen_);  // "Не выбрано" set apart from a name
    return f;
}

QSize ChoiceLabel::sizeHint() const {
    const QFontMetrics fm(shown_font());
    const int widest = fm.averageCharWidth() * kWidestChars;
    return {std::min(fm.horizontalAdvance(shown_), widest) + 2 * kSide, fm.height() + 2};
}

QSize ChoiceLabel::minimumSizeHint() const {
    const QFontMetrics fm(shown_font());
    return {std::min(fm.horizontalAdvance(shown_), fm.averageCharWidth() * 12) + 2 * kSide, fm.height() + 2};
}

void ChoiceLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(shown_font());
    const QString text = p.fontMetrics().elidedText(shown_, Qt::ElideMiddle, width() - kSide);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text);
}

}  // namespace veltara::shell
