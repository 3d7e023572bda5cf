// The one way a tool talks to the user: message boxes, progress and the
// user's request to cancel. The window shows boxes with QMessageBox, the
// command line prints them, tests record them.
//
// Progress: a tool that knows how many steps (files, documents, row batches)
// lie ahead says so with progress_total(n), then reports each step with
// progress(line); without a total the lines are shown as they come.
//
// Cancel: a run may be asked to stop. Tools poll check_cancel() at file,
// document or row-batch boundaries, where everything written so far is whole;
// it throws RunCancelled, which the runner turns into the cancelled-run box.
// A tool that holds a half-written output removes it before letting the
// exception pass.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltara {

enum class MessageKind { Error, Warning, Info };

const char* kind_name(MessageKind k);  // "error", "warning", "info"

// Title of most message boxes.
inline constexpr const char* kTitle = "Вельтара Школьная отчетность";

class MessageSink {
public:
    MessageSink() = default;
    MessageSink(const MessageSink& o) : cancel_(o.cancel_requested()), outputs_(o.finished_outputs()) {}
    MessageSink& operator=(const MessageSink& o) {
        if (this == &o) return *this;
        cancel_.store(o.cancel_requested());
        auto outputs = o.finished_outputs();
        std::lock_guard lock(outputs_mutex_);
        outputs_ = std::move(outputs);
        return *this;
    }
    virtual ~MessageSink() = default;
    virtual void show(MessageKind kind, const std::string& title, const std::string& text) = 0;
    // A progress line (the name of the file being read); printed to the console.
    virtual void progress(const std::string& line);
    // How many progress steps the run will report from here on; 0: unknown.
    virtual void progress_total(std::size_t total);
    // An output the run has finished (a whole file or folder), for the
    // cancelled-run box and the "open the result folder" button. Thread-safe:
    // workbooks saved in the background report themselves from their thread.
    void output_written(const std::string& path) {
        std::lock_guard lock(outputs_mutex_);
        outputs_.push_back(path);
    }
    std::vector<std::string> finished_outputs() const {
        std::lock_guard lock(outputs_mutex_);
        return outputs_;
    }

    // The user asked the run to stop. Thread-safe; request_cancel() only
    // stores a lock-free flag, so a signal handler may call it.
    bool cancel_requested() const { return cancel_.load(std::memory_order_relaxed); }
    void request_cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // Clears the cancel request and the finished outputs before a run.
    void begin_run() {
        cancel_.store(false, std::memory_order_relaxed);
        std::lock_guard lock(outputs_mutex_);
        outputs_.clear();
    }
    // Throws RunCancelled when the user asked the run to stop.
    void check_cancel() const;

    void error(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Error, title, text); }
    void warning(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Warning, title, text); }
    void info(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Info, title, text); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag is set from signal handlers");
    std::atomic<bool> cancel_{false};
    mutable std::mutex outputs_mutex_;
    std::vector<std::string> outputs_;
};

// Thrown by MessageSink::check_cancel(); not a failure of the tool.
class RunCancelled : public std::runtime_error {
public:
    RunCancelled() : std::runtime_error("the run was cancelled") {}
};

struct Message {
    MessageKind kind;
    std::string title;
    std::string text;
};

// Keeps every box shown; progress lines are kept too.
class RecordingSink : public MessageSink {
public:
    void show(MessageKind kind, const std::string& title, const std::string& text) override {
        messages.push_back({kind, title, text});
    }
    void progress(const std::string& line) override { progress_lines.push_back(line); }
    void progress_total(std::size_t total) override { totals.push_back(total); }
    bool has_error() const;
    std::vector<Message> messages;
    std::vector<std::string> progress_lines;
    std::vector<std::size_t> totals;
};

}  // namespace veltara
