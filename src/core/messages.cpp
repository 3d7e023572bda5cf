/*
 * Default behaviour behind the message sinks: progress goes to the error stream, and a pending
 * cancel request becomes an exception when a tool polls for it.
 */
#include "core/messages.h"

#include <cstdio>

namespace veltara {

const char* kind_name(MessageKind k) {
    switch (k) {
        case MessageKind::Error: return "error";
        case MessageKind::Warning: return "warning";
        case MessageKind::Info: return "info";
    }
    // Reached only by a value outside the three kinds.
    return "info";
}

void MessageSink::progress(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void MessageSink::progress_total(std::size_t) {}

void MessageSink::check_cancel() const {
    if (cancel_requested()) throw RunCancelled();
}

bool RecordingSink::has_error() const {
    for (const auto& m : messages)
        if (m.kind == MessageKind::Error) return true;
    return false;
}

}  // namespace veltara
