/*
 * Keeps one process-wide log stream behind one mutex and turns failures into entries for it. Both
 * exception loggers only build text and hand it to write(), which locks, stamps and flushes;
 * init() and shutdown() take the same lock, so the stream is not swapped halfway through an entry.
 * The mutex is not recursive: code that holds it must not call back into these functions.
 */
#include "core/error_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#endif

namespace veltara::error_log {

namespace {
std::mutex g_mutex;
std::ofstream g_out;

std::string clock_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[16];
    // Eight characters and the terminator, such as "09:05:07", fit the 16 bytes.
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// typeid looks through the reference to the thrown type, so a std::out_of_range passed as
// std::exception is logged under its own name.
std::string type_name(const std::exception& e) {
    const char* raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> dem(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && dem) return dem.get();
#endif
    return raw;
}
}  // namespace

void init(const std::filesystem::path& file) {
    std::lock_guard lock(g_mutex);
    // open() fails on a stream that is already open, so a repeated init() closes first.
    if (g_out.is_open()) g_out.close();
    g_out.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
}

void shutdown() {
    std::lock_guard lock(g_mutex);
    if (g_out.is_open()) g_out.close();
}

void write(std::string_view level, std::string_view module, std::string_view function, int line,
           std::string_view message) {
    std::lock_guard lock(g_mutex);
    if (!g_out.is_open()) return;
    g_out << clock_text() << " - " << module << " - " << level << " - " << function << ": " << line << " - "
          << message << '\n';
    // Flushed per entry, so entries survive a crash that follows.
    g_out.flush();
}

void log_exception(std::string_view module, std::string_view function, int line, const std::exception& e) {
    std::string msg = "AN ERROR HAS OCCURRED\nTraceback (most recent call last):\n  in ";
    msg += function;
    msg += " (";
    msg += module;
    msg += ':';
    msg += std::to_string(line);
    msg += ")\n";
    msg += type_name(e);
    msg += ": ";
    msg += e.what();
    write("ERROR", module, function, line, msg);
}

void log_unknown(std::string_view module, std::string_view function, int line) {
    write("ERROR", module, function, line, "AN ERROR HAS OCCURRED\nunknown failure");
}

std::string module_of(std::string_view file) {
    auto slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    // Searched after the folders are cut off, so their points do not count: "a.b/table.test.cpp"
    // gives "table".
    auto dot = file.find('.');
    return std::string(file.substr(0, dot));
}

}  // namespace veltara::error_log
