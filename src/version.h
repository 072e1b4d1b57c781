// The program's version, shown in the title and the start-up line.
#pragma once

#include <string>

namespace sondrik {

struct Version {
    static constexpr int major = 2;
    static constexpr int minor = 0;
    static constexpr int release = 5;
    static std::string full() {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
    }
};

}  // namespace sondrik
