// Small helpers shared by the benchmark programs.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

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

}  // namespace veltara::bench
