// Starting a program and waiting for it, with a time limit: the one place
// where the system starts other processes. The program gets its arguments
// as a vector (no shell is involved, so no file name can change what runs),
// no input, and its output is discarded. On the time limit the program is
// ended together with the processes it started itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace veltara::pdf {

struct ProcessResult {
    enum class Status { Exited, TimedOut, NotStarted };
    Status status = Status::NotStarted;
    int exit_code = -1;
    std::string detail;  // why it did not start or was ended
};

ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout);

}  // namespace veltara::pdf
