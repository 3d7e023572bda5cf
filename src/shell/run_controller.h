// Runs the handler of a tool tab on a worker thread, one run at a time, so
// that the window keeps redrawing and answering while a tool works.
//
// Boxes are shown on the window's thread, through the box sink, in the order
// the run shows them: the worker waits until each box is closed, as the tool
// would on one thread. Progress lines and totals reach the window as signals.
// cancel() asks the run to stop at its next file or document boundary.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

#include "core/messages.h"
#include "forms/descriptor.h"

namespace veltara::shell {

class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(MessageSink* box_sink, QObject* parent = nullptr);
    // A run still going is asked to stop; its boxes are no longer shown, and
    // the destructor waits for it to reach its next boundary.
    ~RunController() override;

    // Where boxes are shown, on the window's thread.
    void set_box_sink(MessageSink* sink) { box_sink_ = sink; }
    // Starts the handler of `d` on `values`; false while another run is going.
    bool start(const forms::Descriptor& d, const forms::Values& values);
    bool running() const { return worker_.joinable(); }
    void cancel();

signals:
    void progress_total(qulonglong total);
    void progress_line(const QString& line);
    // `error_shown`, `warning_shown`: the run showed an error or a warning box
    // (the tool's own included); `outputs`: the files the run finished;
    // `result_folder`: the path its result folder parameter held.
    void run_finished(int outcome, bool error_shown, bool warning_shown, const QStringList& outputs,
                      const QString& result_folder);

private:
    class WorkerSink;
    void show_box(MessageKind kind, const std::string& title, const std::string& text);
    void finish(forms::RunOutcome outcome);

    MessageSink* box_sink_;
    std::unique_ptr<WorkerSink> sink_;
    std::thread worker_;
    QString result_folder_;
};

}  // namespace veltara::shell
