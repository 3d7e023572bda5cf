/*
 * Shows the run under way and keeps the result of the last run of each tab. run_started,
 * set_total, add_line and run_finished come in that order and change the widgets and fields, and
 * show_state works out from them what the tab on show displays. During a run the log and the bar
 * belong to that run whichever tab is looked at; afterwards each tab gets its own record back from
 * runs_.
 */
#include "shell/progress_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace veltara::shell {

namespace {
// Qt drops the oldest lines beyond this number, so the text stored in runs_ holds at most the last
// 500.
constexpr int kKeptLines = 500;
constexpr int kShownLines = 4;
constexpr const char* kIdle = "Обработка не запускалась";
constexpr const char* kRunning = "Идет обработка";
}  // namespace

ProgressArea::ProgressArea(QWidget* parent) : QFrame(parent) {
    setObjectName("progress_area");
    setAccessibleName("Ход обработки");
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    lines_ = new QPlainTextEdit(this);
    lines_->setObjectName("progress_lines");
    lines_->setAccessibleName("Журнал обработки");
    lines_->setReadOnly(true);
    lines_->setFocusPolicy(Qt::ClickFocus);
    lines_->setMaximumBlockCount(kKeptLines);
    lines_->setFixedHeight(lines_->fontMetrics().lineSpacing() * kShownLines + 2 * lines_->frameWidth() + 8);
    lines_->setVisible(false);
    layout->addWidget(lines_);

    auto* row = new QHBoxLayout();
    status_ = new QLabel(kIdle, this);
    status_->setObjectName("progress_status");
    row->addWidget(status_, 1);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress_bar");
    bar_->setAccessibleName("Выполнено");
    bar_->setFormat("%v / %m");
    bar_->setVisible(false);
    row->addWidget(bar_, 1);
    cancel_ = new QPushButton("Отменить", this);
    cancel_->setObjectName("cancel_button");
    cancel_->setAccessibleName("Отменить");
    cancel_->setEnabled(false);
    cancel_->setVisible(false);
    row->addWidget(cancel_);
    log_ = new QPushButton("Журнал обработки", this);
    log_->setObjectName("log_button");
    log_->setAccessibleName("Журнал обработки");
    log_->setCheckable(true);
    log_->setVisible(false);
    row->addWidget(log_);
    open_ = new QPushButton("Открыть папку с результатом", this);
    open_->setObjectName("open_result_button");
    open_->setAccessibleName("Открыть папку с результатом");
    open_->setEnabled(false);
    open_->setVisible(false);
    row->addWidget(open_);
    layout->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Disabled at once, so one run gets one request from this button. The area stays in its
        // running state until run_finished arrives, as the run may still have a file to complete.
        cancel_->setEnabled(false);
        running_status_ = "Отмена: обработка остановится после текущего файла";
        show_state();
        emit cancel_requested();
    });
    // The log button is the only switch for the lines: setChecked in the methods below opens or
    // folds them through this signal.
    connect(log_, &QPushButton::toggled, lines_, &QWidget::setVisible);
    connect(open_, &QPushButton::clicked, this, [this] {
        const auto it = runs_.find(shown_tab_);
        if (it != runs_.end()) emit open_requested(it->second.result_folder);
    });
}

void ProgressArea::run_started(int tab, const QString& tab_name) {
    running_tab_ = tab;
    running_name_ = tab_name;
    running_status_ = kRunning;
    lines_seen_ = 0;
    lines_->clear();
    // A maximum of 0 stands for a total not known yet: add_line then leaves the value alone and
    // show_state hides the bar.
    bar_->setRange(0, 0);
    bar_->setValue(0);
    bar_->setVisible(false);
    cancel_->setEnabled(true);
    log_->setChecked(true);
    show_state();
}

// A total of 0 keeps the bar hidden. QProgressBar counts in int, so larger totals are cut to
// INT_MAX.
void ProgressArea::set_total(qulonglong total) {
    bar_->setVisible(total > 0);
    bar_->setRange(0, static_cast<int>(std::min<qulonglong>(total, INT_MAX)));
    bar_->setValue(0);
    lines_seen_ = 0;
}

// With a total of 3 the lines set the bar to 1, 2 and again 2, since maximum - 1 is the limit;
// run_finished sets 3, and only when the run was done.
void ProgressArea::add_line(const QString& line) {
    lines_->appendPlainText(line);
    ++lines_seen_;
    // A step reported is one begun: the bar fills only when the run has ended.
    if (bar_->maximum() > 0)
        bar_->setValue(
            static_cast<int>(std::min<qulonglong>(lines_seen_, static_cast<qulonglong>(bar_->maximum() - 1))));
}

void ProgressArea::run_finished(const QString& status, bool done, const QString& result_folder) {
    if (done && bar_->maximum() > 0) bar_->setValue(bar_->maximum());
    // Has to come before running_tab_ is reset, as that is the key of the record. A later run on
    // the same tab replaces it.
    runs_[running_tab_] = {status, lines_->toPlainText(), result_folder};
    running_tab_ = -1;
    cancel_->setEnabled(false);
    log_->setChecked(false);
    show_state();
}

void ProgressArea::show_tab(int tab) {
    if (tab == shown_tab_) return;
    shown_tab_ = tab;
    show_state();
}

void ProgressArea::show_state() {
    cancel_->setVisible(running());
    bar_->setVisible(running() && bar_->maximum() > 0);
    if (running()) {
        status_->setText(shown_tab_ == running_tab_ ? running_status_
                                                    : running_status_ + " на вкладке «" + running_name_ + "»");
        log_->setVisible(true);
        open_->setVisible(false);
        open_->setEnabled(false);
        return;
    }
    // find adds no entry for a tab without runs; none stands in for it, and has to live as long as
    // the reference run.
    const auto it = runs_.find(shown_tab_);
    const TabRun none{kIdle, {}, {}};
    const TabRun& run = it == runs_.end() ? none : it->second;
    status_->setText(run.status);
    // Setting the same text again would lose the scroll position and the selection, so equal text
    // is left alone.
    if (lines_->toPlainText() != run.lines) lines_->setPlainText(run.lines);
    // Hiding the button would not hide the lines; unchecking it does, so the log is folded on each
    // change of tab outside a run.
    log_->setChecked(false);
    log_->setVisible(!run.lines.isEmpty());
    open_->setVisible(!run.result_folder.isEmpty());
    open_->setEnabled(!run.result_folder.isEmpty());
}

}  // namespace veltara::shell
