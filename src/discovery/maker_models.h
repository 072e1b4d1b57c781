// The maker's own models: which SERVER tokens name one, and from which
// firmware on each takes the settings change.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sondrik {

// A model that supports the settings change and NOTIFY in answer to a search.
struct SSDPEnhancedDevice {
    std::string_view ssdp_device_name;
    // Lowest firmware with the settings change; empty means no limit.
    std::string_view enhanced_ssdp_support_min_fw;
};

inline constexpr std::array<SSDPEnhancedDevice, 3> SSDP_ENHANCED_DEVICES{{
    {"XQ7-AX", "4.7.9"},
    {"LX4-SER", "1.0.13"},
    {"Vimbrel", "4.7.9"},
}};

// Position of the first model whose name equals device_name, ignoring case.
std::optional<std::size_t> find_ssdp_enhanced_device(std::string_view device_name);

enum class FirmwareCheck { supported, too_old, unreadable };

// Compares dotted versions number by number, the first difference deciding;
// a component that one side lacks counts as 0.
FirmwareCheck check_firmware(std::string_view version, std::string_view minimum);

}  // namespace sondrik
