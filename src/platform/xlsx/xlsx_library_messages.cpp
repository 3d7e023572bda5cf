/*
 * Diverts libxlsxwriter's message lines from stderr. With glibc, the first LibraryMessages swaps
 * stderr for an unbuffered stream for the rest of the process, and its write function sorts by
 * prefix: library lines go to the thread's collector or the log, other text to the real
 * descriptor. Each object saves the thread's previous collector and restores it, so nested objects
 * must end in reverse order.
 */
#include "platform/xlsx/xlsx_library_messages.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "core/error_log.h"

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace veltara::xlsx {

namespace {

thread_local std::vector<std::string>* t_lines = nullptr;

bool library_line(std::string_view s) { return s.starts_with("[ERROR]") || s.starts_with("[WARNING]"); }

#if defined(__GLIBC__)

// The stream put in the place of stderr. libxlsxwriter writes each of its
// lines with one fprintf, which an unbuffered stream hands over whole.
ssize_t filtered_write(void*, const char* buf, std::size_t n) {
    std::string_view s(buf, n);
    if (library_line(s)) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
        if (t_lines) t_lines->emplace_back(s);
        else VELTARA_LOG_WARNING("libxlsxwriter: " + std::string(s));
        return static_cast<ssize_t>(n);
    }
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(STDERR_FILENO, buf + done, n - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    return static_cast<ssize_t>(n);
}

void route_stderr() {
    static std::once_flag once;
    std::call_once(once, [] {
        cookie_io_functions_t io{};
        io.write = filtered_write;
        if (FILE* f = fopencookie(nullptr, "w", io)) {
            setvbuf(f, nullptr, _IONBF, 0);
            // Text still held by the old stream goes out before the switch, so it keeps its place
            // ahead of later output.
            std::fflush(stderr);
            stderr = f;
        }
    });
}

#else

void route_stderr() {}

#endif

}  // namespace

LibraryMessages::LibraryMessages() : previous_(t_lines) {
    route_stderr();
    t_lines = &lines_;
}

LibraryMessages::~LibraryMessages() { t_lines = previous_; }

}  // namespace veltara::xlsx
