// What a picker holds, shown under its button: the name of the chosen file
// or folder, cut in the middle when it is too long for the line, or
// "Не выбрано" until something is chosen (a cancelled dialog chooses nothing
// either). The full path is its tooltip and its accessible name, read as a
// label by screen readers.
#pragma once

#include <QString>
#include <QWidget>

namespace veltara::shell {

class ChoiceLabel : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceLabel(QWidget* parent = nullptr);

    // The picker's path; empty text shows "Не выбрано".
    void set_path(const QString& path);
    // The text on show before any cutting: the name, or "Не выбрано".
    const QString& shown_text() const { return shown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont shown_font() const;
    QString shown_;
    bool chosen_ = false;
};

}  // namespace veltara::shell
