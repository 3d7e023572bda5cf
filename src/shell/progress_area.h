// The status line at the bottom of the window, and what follows a run: while
// nothing runs it is one line, the status of the tab on show ("Обработка не
// запускалась", or how its last run ended). While a run goes on it shows the
// run's progress lines, a bar where the tool said how many steps lie ahead
// (never full before the run has ended) and "Отменить". After a run its lines
// stay behind "Журнал обработки", and "Открыть папку с результатом" opens the
// folder where it wrote its outputs.
//
// What a run leaves belongs to its tab: another tab shows its own status, and
// while a run goes on elsewhere, which tab is working.
#pragma once

#include <QFrame>
#include <QString>
#include <map>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace veltara::shell {

class ProgressArea : public QFrame {
    Q_OBJECT
public:
    explicit ProgressArea(QWidget* parent = nullptr);

    // A run of the tab `tab`, named `tab_name`, begins.
    void run_started(int tab, const QString& tab_name);
    void set_total(qulonglong total);
    void add_line(const QString& line);
    // The run ended; `done` when it ran to its end; `result_folder` is where
    // its outputs went (empty: none).
    void run_finished(const QString& status, bool done, const QString& result_folder);
    // The tab on show.
    void show_tab(int tab);

    QPlainTextEdit* lines() const { return lines_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* log_button() const { return log_; }
    QLabel* status() const { return status_; }

signals:
    void cancel_requested();
    // "Открыть папку с результатом" was pressed.
    void open_requested(const QString& folder);

private:
    // What a tab's last run left.
    struct TabRun {
        QString status;
        QString lines;
        QString result_folder;
    };
    void show_state();
    bool running() const { return running_tab_ >= 0; }

    QPlainTextEdit* lines_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* log_;
    QPushButton* open_;
    std::map<int, TabRun> runs_;
    int shown_tab_ = 0;
    int running_tab_ = -1;
    QString running_name_;
    QString running_status_;
    qulonglong lines_seen_ = 0;
};

}  // namespace veltara::shell
