// How the window answers while a tool runs for 10 seconds: every 20 ms a key
// press is posted to an entry field of another tab and the time until the
// field receives it is measured, together with the repaints of the progress
// area. A second run is cancelled half-way and the time until it stops is
// measured. The baseline is the same tool run on the window's own thread, the
// way a handler ran before the worker thread (2 seconds of it).
//
// Usage: bench_window [seconds]   (run under a display: xvfb-run -a bench_window)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "forms/tool_descriptors.h"
#include "shell/main_window.h"
#include "shell/progress_area.h"

using namespace veltara;

namespace {

constexpr int kStepMs = 50;
constexpr int kProbeMs = 20;

// A tool of `steps` steps of 50 ms, reporting each and stopping between them.
forms::Descriptor slow_tool(int steps) {
    forms::Descriptor d = forms::union_file_xlsx_descriptor();
    d.command = "slow_tool";
    d.handler = "processing_slow_tool";
    d.checks.clear();
    d.run = [steps](const forms::Form&, MessageSink& sink) {
        sink.progress_total(static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            sink.check_cancel();
            sink.progress("файл " + std::to_string(i + 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        }
    };
    return d;
}

// Posts key presses to an entry from a thread of its own, as input arrives
// whatever the window is doing, and measures how long each takes to arrive.
class Probe : public QObject {
public:
    explicit Probe(QLineEdit* entry) : entry_(entry) {
        entry_->installEventFilter(this);
        clock_.start();
    }
    ~Probe() override { stop(); }
    void start() {
        running_ = true;
        poster_ = std::thread([this] {
            while (running_) {
                {
                    std::lock_guard lock(mutex_);
                    sent_.push_back(clock_.nsecsElapsed());
                }
                QCoreApplication::postEvent(entry_, new QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1"));
                std::this_thread::sleep_for(std::chrono::milliseconds(kProbeMs));
            }
        });
    }
    void stop() {
        running_ = false;
        if (poster_.joinable()) poster_.join();
    }
    std::vector<double> latencies_ms;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        std::lock_guard lock(mutex_);
        if (!sent_.empty()) {
            latencies_ms.push_back((clock_.nsecsElapsed() - sent_.front()) / 1e6);
            sent_.pop_front();
        }
        return false;
    }

private:
    QLineEdit* entry_;
    QElapsedTimer clock_;
    std::mutex mutex_;
    std::deque<qint64> sent_;
    std::atomic<bool> running_{false};
    std::thread poster_;
};

struct Figures {
    double max = 0, p99 = 0, mean = 0;
    std::size_t samples = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    f.samples = v.size();
    f.max = v.back();
    f.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    for (double x : v) f.mean += x;
    f.mean /= static_cast<double>(v.size());
    return f;
}

void wait_until_idle(shell::MainWindow& w) {
    while (w.running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int steps = seconds * 1000 / kStepMs;
    shell::MainWindow w({slow_tool(steps), forms::split_table_descriptor()});
    RecordingSink boxes;
    w.set_message_sink(&boxes);
    w.show();
    auto* entry = w.findChild<QLineEdit*>("number_column");
    auto* lines = w.progress_area()->lines();
    int repaints = 0;
    struct PaintCounter : QObject {
        int* n;
        explicit PaintCounter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            return false;
        }
    } counter(&repaints);
    lines->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The whole run on the worker thread.
    Probe probe(entry);
    QElapsedTimer run_clock;
    run_clock.start();
    probe.start();
    w.tool_tab("slow_tool")->final_button()->click();
    wait_until_idle(w);
    probe.stop();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double run_s = run_clock.elapsed() / 1000.0;
    const Figures threaded = figures(probe.latencies_ms);
    const int bar = w.progress_area()->bar()->value();
    const int shown_lines = lines->blockCount();

    // A second run cancelled half-way.
    w.tool_tab("slow_tool")->final_button()->click();
    QElapsedTimer half;
    half.start();
    while (half.elapsed() < seconds * 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer stop_clock;
    stop_clock.start();
    w.progress_area()->cancel_button()->click();
    wait_until_idle(w);
    const double stop_ms = stop_clock.nsecsElapsed() / 1e6;
    const bool cancelled_box =
        !boxes.messages.empty() && boxes.messages.back().text.rfind("Обработка отменена.", 0) == 0;

    // Baseline: the handler on the window's thread, as before the worker thread.
    Probe blocked(entry);
    blocked.start();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    RecordingSink direct;
    forms::Values values;
    const forms::Descriptor baseline = slow_tool(2000 / kStepMs);
    forms::collect_values(baseline, {}, values);
    forms::run_handler(baseline, values, direct);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    blocked.stop();
    const Figures single = figures(blocked.latencies_ms);

    std::printf("platform %s, tool of %d s (%d steps of %d ms), key press posted every %d ms\n",
                qPrintable(QGuiApplication::platformName()), seconds, steps, kStepMs, kProbeMs);
    std::printf("%-36s %8s %10s %10s %10s\n", "", "samples", "max ms", "p99 ms", "mean ms");
    std::printf("%-36s %8zu %10.1f %10.1f %10.2f\n", "worker thread (this build)", threaded.samples, threaded.max,
                threaded.p99, threaded.mean);
    std::printf("%-36s %8zu %10.1f %10.1f %10.2f\n", "baseline: handler on window thread", single.samples,
                single.max, single.p99, single.mean);
    std::printf("run %.2f s; progress lines %d, bar %d / %d, repaints of the progress lines %d\n", run_s,
                shown_lines, bar, steps, repaints);
    std::printf("cancel half-way: stopped %.1f ms after \"Отменить\"; cancelled box %s\n", stop_ms,
                cancelled_box ? "shown" : "MISSING");
    return threaded.max < 100.0 && cancelled_box ? 0 : 1;
}
