/*
 * Runs workbook saves on worker threads fed from one bounded deque. submit() adds a job and raises
 * in_flight_; work() pops it, saves it outside the lock and then lowers the count that wait(), the
 * destructor and blocked submitters watch. One mutex guards the deque, the count, the stop flag
 * and the kept failure. save_or_queue() finds its queue through a thread-local pointer.
 */
#include "platform/xlsx/xlsx_save_queue.h"

#include <algorithm>
#include <thread>

#include "platform/xlsx/xlsx_write_zip.h"

namespace veltara::xlsx {

namespace {
thread_local SaveQueue* t_queue = nullptr;
}

SaveQueue::SaveQueue(unsigned threads, std::size_t max_pending, MessageSink* sink)
    : max_pending_(max_pending ? max_pending : 1), sink_(sink) {
    // No more workers than the machine has cores.
    threads = std::clamp(threads, 1u, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

SaveQueue::~SaveQueue() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return in_flight_ == 0; });
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : workers_) t.join();
}

void SaveQueue::submit(Workbook wb, std::filesystem::path file) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return in_flight_ < max_pending_; });
        jobs_.push_back(Job{std::move(wb), std::move(file)});
        ++in_flight_;
    }
    // Submitters, waiters and workers share this condition variable, so notify_one could wake a
    // thread that cannot take the job.
    changed_.notify_all();
}

void SaveQueue::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return in_flight_ == 0; });
    if (failure_) {
        auto f = failure_;
        // Cleared so that a later wait() does not throw the same failure again.
        failure_ = nullptr;
        std::rethrow_exception(f);
    }
}

void SaveQueue::work() {
    detail::keep_save_buffers_on_this_thread();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::exception_ptr failed;
        try {
            if (sink_) job.wb.save(job.file, *sink_);
            else job.wb.save(job.file);
        } catch (...) {
            failed = std::current_exception();
        }
        job.wb = Workbook();  // free the cells before taking the lock
        {
            std::lock_guard lock(mutex_);
            if (failed && !failure_) failure_ = failed;
            // Lowered after the save, not at the pop: with max_pending_ 2, one running and one
            // queued job block a third submit().
            --in_flight_;
        }
        changed_.notify_all();
    }
}

// Scopes nest by restoring the outer queue, so they must end in reverse order on the thread that
// made them.
SaveScope::SaveScope(SaveQueue& queue) : previous_(t_queue) { t_queue = &queue; }
SaveScope::~SaveScope() { t_queue = previous_; }

SaveQueue* current_save_queue() { return t_queue; }

void save_or_queue(Workbook&& wb, const std::filesystem::path& file) {
    if (t_queue) t_queue->submit(std::move(wb), file);
    else wb.save(file);
}

void save_or_queue(Workbook&& wb, const std::filesystem::path& file, MessageSink& sink) {
    if (t_queue) t_queue->submit(std::move(wb), file);
    else wb.save(file, sink);
}

}  // namespace veltara::xlsx
