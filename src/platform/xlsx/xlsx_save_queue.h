// Saving workbooks in the background.
//
// Compressing a large workbook takes far longer than building it, so a tool
// that writes many workbooks hands them to a SaveQueue and goes on building the
// next one; the queue saves on worker threads. While a SaveScope is alive,
// save_or_queue() on that thread queues instead of saving at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/xlsx/xlsx_writer.h"

namespace veltara::xlsx {

class SaveQueue {
public:
    // `threads` workers; at most `max_pending` workbooks wait or are being
    // saved at once (submit blocks beyond that, which bounds memory). With a
    // `sink`, every save is the run's (Workbook::save with the sink): it stops
    // on the run's cancel request and reports the finished file.
    explicit SaveQueue(unsigned threads = 2, std::size_t max_pending = 2, MessageSink* sink = nullptr);
    // Waits for every queued save; failures not collected by wait() are dropped.
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    void submit(Workbook wb, std::filesystem::path file);
    // Waits until every submitted workbook is saved; rethrows the first
    // failure (a SaveError, or RunCancelled, as thrown by Workbook::save).
    void wait();

private:
    struct Job {
        Workbook wb;
        std::filesystem::path file;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t in_flight_ = 0;  // queued + being saved
    std::size_t max_pending_;
    MessageSink* sink_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

// Makes save_or_queue() on this thread use `queue` while the scope lives.
class SaveScope {
public:
    explicit SaveScope(SaveQueue& queue);
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

private:
    SaveQueue* previous_;
};

// The queue of the SaveScope alive on this thread, or null: for work handed
// to another thread, which saves into the same queue under a scope of its own.
SaveQueue* current_save_queue();

// Saves at once, or queues when a SaveScope is alive on this thread.
void save_or_queue(Workbook&& wb, const std::filesystem::path& file);
// The same, and the finished file is reported to `sink` (by the queue, once
// it is written, when one is in use).
void save_or_queue(Workbook&& wb, const std::filesystem::path& file, MessageSink& sink);

}  // namespace veltara::xlsx
