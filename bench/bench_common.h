// Small helpers shared by the benchmark programs.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Runs `script` (Python source) with `python` and the arguments in `dir`, and
// gives the number it prints (the seconds it measured itself), or -1 when it
// could not run.
inline double python_seconds(const std::filesystem::path& dir, const std::string& python, const std::string& script,
                             const std::vector<std::string>& args) {
    const auto file = dir / "bench_script.py";
    const auto result = dir / "bench_result.txt";
    {
        std::ofstream out(file);
        out << script;
    }
    std::string cmd = python + " '" + file.string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " > '" + result.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return -1;
    std::ifstream in(result);
    double secs = -1;
    in >> secs;
    return secs;
}

// The first python interpreter that has openpyxl (Debian's own first), or "".
inline std::string openpyxl_python() {
    for (const char* cand : {"/usr/bin/python3", "python3"}) {
        const std::string cmd = std::string(cand) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return cand;
    }
    return {};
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
