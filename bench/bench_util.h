// What the window benchmarks share: a figure of this process from
// /proc/self/status, and a named command-line argument.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// The number after a field of /proc/self/status such as "VmRSS:"; -1 when absent.
inline long status_field(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

// The value after `name` on the command line, or `fallback`.
inline std::string arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace bench
