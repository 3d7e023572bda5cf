// Small helpers shared by the benchmark programs.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace veltara::bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory of this process in MiB (Linux; 0 elsewhere).
inline double peak_rss_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Processor time (user and system) of this process, or of its ended children,
// in seconds (Linux; 0 elsewhere). On a machine that others share, this tells
// the work done where the time on the clock also counts the waiting.
inline double cpu_seconds(bool children = false) {
#ifdef __linux__
    rusage u{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
#else
    (void)children;
    return 0;
#endif
}

}  // namespace veltara::bench
