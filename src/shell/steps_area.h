// The scrolling part of a tab: its banner and frames of steps, above the
// final button that stays in view. The area shows its content from the top;
// its own scroll bar is hidden, the window's scroll bar moves it
// (WindowScroll).
//
// No control is cut by the lower edge of the view: where a button, entry,
// label or check button would show only in part, the view ends above it (its
// lower margin grows), so every control is either whole in view or out of it.
// Controls taller than a third of the area (the links text of the About tab)
// are cut as usual.
#pragma once

#include <QScrollArea>

namespace veltara::shell {

class StepsArea : public QScrollArea {
    Q_OBJECT
public:
    // `content` is laid out at its natural height; the area takes its width.
    explicit StepsArea(QWidget* content, QWidget* parent = nullptr);

    // How far the content reaches below the view.
    int overflow() const;
    // The height of the lower margin that hides controls the view would cut.
    int fold() const { return fold_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_fold();
    int fold_ = 0;
    bool folding_ = false;
};

}  // namespace veltara::shell
