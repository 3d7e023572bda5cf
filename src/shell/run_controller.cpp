/*
 * Carries one run at a time from the window's thread to a worker and its results back. start()
 * launches the handler with the worker's sink; the sink posts boxes, progress and totals to the
 * controller's event queue, and the last post calls finish(), which joins the thread and reports
 * the end. The window's thread must therefore keep processing events, or a worker with a box to
 * show waits on.
 */
#include "shell/run_controller.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace veltara::shell {

// The sink of the worker: boxes go to the window's thread and the worker
// waits for them; progress is posted without waiting.
class RunController::WorkerSink : public MessageSink {
public:
    explicit WorkerSink(RunController* owner) : owner_(owner) {}

    void show(MessageKind kind, const std::string& title, const std::string& text) override {
        if (kind == MessageKind::Error) error_shown = true;
        if (kind == MessageKind::Warning) warning_shown = true;
        // A box asked for on the controller's own thread is shown directly: waiting here for a
        // queued call would block the thread that has to run it.
        if (QThread::currentThread() == owner_->thread()) {
            owner_->show_box(kind, title, text);
            return;
        }
        // Shared with the posted call, because after abandon() the worker may leave this function
        // while that call still holds the flag.
        auto closed = std::make_shared<bool>(false);
        std::unique_lock lock(mutex_);
        if (abandoned_) return;
        QMetaObject::invokeMethod(
            owner_,
            [this, closed, kind, title, text] {
                {
                    std::lock_guard l(mutex_);
                    if (abandoned_) return;
                }
                // The mutex is free while the box is open, so abandon() can take it in the
                // meantime.
                owner_->show_box(kind, title, text);
                std::lock_guard l(mutex_);
                *closed = true;
                changed_.notify_all();
            },
            Qt::QueuedConnection);
        // wait() releases the mutex, which lets the posted call set the flag; the condition also
        // covers wake-ups without cause.
        changed_.wait(lock, [&] { return *closed || abandoned_; });
    }
    void progress(const std::string& line) override {
        MessageSink::progress(line);  // the console keeps its lines too
        const QString text = QString::fromStdString(line);
        QMetaObject::invokeMethod(owner_, [o = owner_, text] { emit o->progress_line(text); }, Qt::QueuedConnection);
    }
    void progress_total(std::size_t total) override {
        const auto n = static_cast<qulonglong>(total);
        QMetaObject::invokeMethod(owner_, [o = owner_, n] { emit o->progress_total(n); }, Qt::QueuedConnection);
    }
    // The window goes: no more boxes, and a worker waiting for one goes on.
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        abandoned_ = false;
        error_shown = false;
        warning_shown = false;
    }

    std::atomic<bool> error_shown{false};
    std::atomic<bool> warning_shown{false};

private:
    RunController* owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool abandoned_ = false;
};

RunController::RunController(MessageSink* box_sink, QObject* parent)
    : QObject(parent), box_sink_(box_sink), sink_(std::make_unique<WorkerSink>(this)) {}

RunController::~RunController() {
    // The order matters: abandon() must come before join(), since a worker waiting for a box would
    // otherwise wait for this thread while this thread waits for it.
    if (!worker_.joinable()) return;
    sink_->request_cancel();
    sink_->abandon();
    worker_.join();
}

bool RunController::start(const forms::Descriptor& d, const forms::Values& values) {
    if (running()) return false;
    const auto folder = values.find(d.result_folder);
    result_folder_ = folder != values.end() && folder->second ? QString::fromStdString(*folder->second) : QString();
    sink_->reset();
    // The descriptor and values are captured by copy, so edits in the tab during the run do not
    // reach it.
    worker_ = std::thread([this, d, values] {
        const forms::RunOutcome outcome = forms::run_handler(d, values, *sink_);
        QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void RunController::cancel() {
    if (running()) sink_->request_cancel();
}

void RunController::show_box(MessageKind kind, const std::string& title, const std::string& text) {
    if (box_sink_) box_sink_->show(kind, title, text);
}

void RunController::finish(forms::RunOutcome outcome) {
    // Until this join running() stays true, even if the handler has returned. Joining before the
    // signal lets a slot start the next run.
    worker_.join();
    QStringList outputs;
    for (const auto& o : sink_->finished_outputs()) outputs << QString::fromStdString(o);
    emit run_finished(static_cast<int>(outcome), sink_->error_shown, sink_->warning_shown, outputs, result_folder_);
}

}  // namespace veltara::shell
