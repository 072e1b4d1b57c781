// What the window benchmarks share: a figure of this process from
// /proc/self/status, a named command-line argument, and made-up devices.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include "discovery/device_list.h"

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

// Device n of a made-up farm: "Device n" at its own address in
// 198.18.0.0/15, with an empty description.
inline sondrik::ListedDevice farm_device(int n, const std::string& uuid, bool settings) {
    const std::string ip =
        "198.18." + std::to_string(n / 250 + 1) + "." + std::to_string(n % 250 + 1);
    sondrik::ListedDevice device;
    device.name = "Device " + std::to_string(n);
    device.link = "http://" + ip + "/";
    device.tag = sondrik::RowTag::local;
    device.record.host = ip;
    device.record.uuid = uuid;
    device.settings = settings ? sondrik::SettingsState::enabled : sondrik::SettingsState::none;
    device.description = sondrik::Properties{};
    return device;
}

}  // namespace bench
