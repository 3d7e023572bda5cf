#include "shell/progress_area.h"

#include <QDesktopServices>
#include <algorithm>
#include <climits>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace veltara::shell {

namespace {
constexpr int kKeptLines = 500;
constexpr int kShownLines = 4;
}  // namespace

ProgressArea::ProgressArea(QWidget* parent) : QGroupBox("Ход обработки", parent) {
    setObjectName("progress_area");
    setAccessibleName("Ход обработки");
    auto* layout = new QVBoxLayout(this);

    lines_ = new QPlainTextEdit(this);
    lines_->setObjectName("progress_lines");
    lines_->setAccessibleName("Ход обработки");
    lines_->setReadOnly(true);
    lines_->setMaximumBlockCount(kKeptLines);
    lines_->setFixedHeight(lines_->fontMetrics().lineSpacing() * kShownLines + 2 * lines_->frameWidth() + 8);
    layout->addWidget(lines_);

    auto* row = new QHBoxLayout();
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress_bar");
    bar_->setAccessibleName("Выполнено");
    bar_->setFormat("%v / %m");
    bar_->setVisible(false);
    row->addWidget(bar_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("progress_status");
    row->addWidget(status_, 1);
    cancel_ = new QPushButton("Отменить", this);
    cancel_->setObjectName("cancel_button");
    cancel_->setAccessibleName("Отменить");
    cancel_->setEnabled(false);
    row->addWidget(cancel_);
    open_ = new QPushButton("Открыть папку с результатом", this);
    open_->setObjectName("open_result_button");
    open_->setAccessibleName("Открыть папку с результатом");
    open_->setEnabled(false);
    row->addWidget(open_);
    layout->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_->setEnabled(false);
        status_->setText("Отмена: обработка остановится после текущего файла");
        emit cancel_requested();
    });
    connect(open_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(result_folder_)); });
}

void ProgressArea::run_started() {
    lines_->clear();
    bar_->setVisible(false);
    bar_->setRange(0, 0);
    status_->setText("Идет обработка");
    cancel_->setEnabled(true);
    open_->setEnabled(false);
    result_folder_.clear();
}

void ProgressArea::set_total(qulonglong total) {
    bar_->setVisible(total > 0);
    bar_->setRange(0, static_cast<int>(std::min<qulonglong>(total, INT_MAX)));
    bar_->setValue(0);
}

void ProgressArea::add_line(const QString& line) {
    lines_->appendPlainText(line);
    if (bar_->isVisible() && bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
}

void ProgressArea::run_finished(const QString& status, const QString& result_folder) {
    status_->setText(status);
    cancel_->setEnabled(false);
    result_folder_ = result_folder;
    open_->setEnabled(!result_folder.isEmpty());
}

}  // namespace veltara::shell
