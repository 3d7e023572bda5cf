// The error log "error.log" in the working directory: emptied at start,
// warnings and errors one per line as
// "%H:%M:%S - module - LEVEL - function: line - message".
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltara::error_log {

// Creates (or empties) the log file. Without a call, entries go nowhere.
void init(const std::filesystem::path& file = "error.log");
// Closes the log; later entries go nowhere.
void shutdown();

void write(std::string_view level, std::string_view module, std::string_view function, int line,
           std::string_view message);

// "AN ERROR HAS OCCURRED" followed by the failure's kind and text, as a trace.
void log_exception(std::string_view module, std::string_view function, int line, const std::exception& e);
void log_unknown(std::string_view module, std::string_view function, int line);

// The module name of a source file: its stem.
std::string module_of(std::string_view file);

}  // namespace veltara::error_log

#define VELTARA_LOG_WARNING(msg) \
    ::veltara::error_log::write("WARNING", ::veltara::error_log::module_of(__FILE__), __func__, __LINE__, (msg))
#define VELTARA_LOG_ERROR(msg) \
    ::veltara::error_log::write("ERROR", ::veltara::error_log::module_of(__FILE__), __func__, __LINE__, (msg))
#define VELTARA_LOG_EXCEPTION(e) \
    ::veltara::error_log::log_exception(::veltara::error_log::module_of(__FILE__), __func__, __LINE__, (e))
