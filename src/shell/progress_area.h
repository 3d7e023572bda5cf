// The area at the bottom of the window that follows a run: its progress
// lines, a progress bar where the tool said how many steps lie ahead, the
// button "Отменить" while it runs and, after a run that wrote outputs, the
// button "Открыть папку с результатом".
#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace veltara::shell {

class ProgressArea : public QGroupBox {
    Q_OBJECT
public:
    explicit ProgressArea(QWidget* parent = nullptr);

    void run_started();
    void set_total(qulonglong total);
    void add_line(const QString& line);
    // The run ended; `result_folder` is where its outputs went (empty: none).
    void run_finished(const QString& status, const QString& result_folder);

    QPlainTextEdit* lines() const { return lines_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* open_button() const { return open_; }
    QLabel* status() const { return status_; }

signals:
    void cancel_requested();

private:
    QPlainTextEdit* lines_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* open_;
    QString result_folder_;
};

}  // namespace veltara::shell
