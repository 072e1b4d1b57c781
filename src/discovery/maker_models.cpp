/*
 * Finds a device name in the table of the maker's models and compares dotted firmware versions.
 * The comparison parses both strings into lists of numbers first, so versions are ordered by value
 * and not as text, and a string that does not parse has its own result instead of being guessed
 * at.
 */
#include "discovery/maker_models.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "discovery/text_util.h"

namespace sondrik {
namespace {

// Whole numbers separated by dots, each digits with an optional sign.
std::optional<std::vector<long long>> read_version(std::string_view text) {
    // Empty text, an empty part ("4..7", "4.7.") or a number too large for long long gives nullopt
    // for the whole version.
    std::vector<long long> parts;
    while (true) {
        const auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        std::string_view digits = part;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        if (digits.empty()) return std::nullopt;
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        long long value = 0;
        // from_chars takes a leading minus but no plus, so only a plus is stepped over.
        const char* begin = part.data() + (part.front() == '+' ? 1 : 0);
        if (std::from_chars(begin, part.data() + part.size(), value).ec != std::errc())
            return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<std::size_t> find_ssdp_enhanced_device(std::string_view device_name) {
    for (std::size_t i = 0; i < SSDP_ENHANCED_DEVICES.size(); ++i)
        if (equal_ignoring_case(SSDP_ENHANCED_DEVICES[i].ssdp_device_name, device_name)) return i;
    return std::nullopt;
}

FirmwareCheck check_firmware(std::string_view version, std::string_view minimum) {
    const auto device = read_version(version);
    const auto needed = read_version(minimum);
    if (!device || !needed) return FirmwareCheck::unreadable;
    const std::size_t n = std::max(device->size(), needed->size());
    // "4.7.10" against "4.7.9" is decided by 10 > 9, while "4.7" has 0 < 9 there and is too old.
    for (std::size_t i = 0; i < n; ++i) {
        const long long have = i < device->size() ? (*device)[i] : 0;
        const long long want = i < needed->size() ? (*needed)[i] : 0;
        if (have < want) return FirmwareCheck::too_old;
        if (have > want) return FirmwareCheck::supported;
    }
    return FirmwareCheck::supported;
}

}  // namespace sondrik
