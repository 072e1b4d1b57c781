#include "mipas/settings.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <regex>
#include <utility>

namespace sondrik {

namespace {

// The two formats are compiled once; any other is compiled when asked for.
const std::regex& compiled(std::string_view re_format, std::optional<std::regex>& other) {
    static const std::regex ip{std::string(IP_ADDRESS_RE)};
    static const std::regex mask{std::string(NET_MASK_RE)};
    if (re_format == IP_ADDRESS_RE) return ip;
    if (re_format == NET_MASK_RE) return mask;
    other.emplace(std::string(re_format));
    return *other;
}

// The value of dotted text that has the IP or the mask format (the mask's
// zeros may be written with several digits).
std::uint32_t address_value(std::string_view dotted) {
    std::uint32_t value = 0, part = 0;
    for (char c : dotted) {
        if (c == '.') {
            value = (value << 8) | part;
            part = 0;
        } else {
            part = part * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    return (value << 8) | part;
}

// Ones followed by zeros only.
bool is_contiguous(std::uint32_t mask) {
    const std::uint32_t zeros = ~mask;
    return (zeros & (zeros + 1)) == 0;
}

// A mask of the right format: the mask format, or four numbers like an IP
// address whose bits are not contiguous (worded apart: the format is fine).
bool has_mask_format(std::string_view mask) {
    return has_format(mask, NET_MASK_RE) ||
           (has_format(mask, IP_ADDRESS_RE) && !is_contiguous(address_value(mask)));
}

// What would leave a device with these addresses (all of the right format)
// unreachable.
std::vector<SettingsProblem> stranding_problems(const MIPASSettings& s) {
    std::vector<SettingsProblem> problems;
    const std::uint32_t ip = address_value(s.ip);
    const std::uint32_t mask = address_value(s.netmask);
    std::optional<SettingsProblem> ip_problem;
    if (ip == 0)
        ip_problem = SettingsProblem::ip_unspecified;
    else if ((ip >> 24) == 127)
        ip_problem = SettingsProblem::ip_loopback;
    else if ((ip >> 28) == 0xE)
        ip_problem = SettingsProblem::ip_multicast;
    else if ((ip >> 28) == 0xF)
        ip_problem = SettingsProblem::ip_reserved;
    std::optional<SettingsProblem> mask_problem;
    if (!is_contiguous(mask))
        mask_problem = SettingsProblem::netmask_not_contiguous;
    else if (mask == 0)
        mask_problem = SettingsProblem::netmask_zero;
    // The subnet is known only from a sound mask; every such mask leaves at
    // least two addresses for devices.
    if (!ip_problem && !mask_problem) {
        if ((ip & ~mask) == 0)
            ip_problem = SettingsProblem::ip_network_address;
        else if ((ip & ~mask) == ~mask)
            ip_problem = SettingsProblem::ip_broadcast_address;
    }
    if (ip_problem) problems.push_back(*ip_problem);
    if (mask_problem) problems.push_back(*mask_problem);
    if (!s.gateway.empty() && s.gateway != NO_GATEWAY) {
        const std::uint32_t gateway = address_value(s.gateway);
        if (gateway == ip)
            problems.push_back(SettingsProblem::gateway_is_ip);
        else if (!mask_problem && (gateway & mask) != (ip & mask))
            problems.push_back(SettingsProblem::gateway_outside_subnet);
    }
    return problems;
}

}  // namespace

bool has_format(std::string_view text, std::string_view re_format) {
    std::optional<std::regex> other;
    return std::regex_match(std::string(text), compiled(re_format, other));
}

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool reachable_after(const MIPASSettings& settings, const std::vector<net::Subnet>& subnets) {
    return settings.dhcp || net::reachable_from(settings.ip, subnets);
}

bool has_control_character(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::variant<MIPASSettings, std::vector<SettingsProblem>> validate_settings(
    const MIPASSettings& typed) {
    using Problems = std::vector<SettingsProblem>;
    MIPASSettings result = typed;
    // The values go into the request as they are: a line break would add
    // lines to it. Checked first, on every value that is sent (with DHCP the
    // addresses are replaced by the filler values).
    const std::pair<SettingsProblem, const std::string*> sent[] = {
        {SettingsProblem::password_control_character, &result.password},
        {SettingsProblem::ip_control_character, &result.ip},
        {SettingsProblem::netmask_control_character, &result.netmask},
        {SettingsProblem::gateway_control_character, &result.gateway},
    };
    const std::size_t checked = result.dhcp ? 1 : std::size(sent);
    for (std::size_t i = 0; i < checked; ++i) {
        if (has_control_character(*sent[i].second)) return Problems{sent[i].first};
    }
    if (count_characters(result.password) > MAX_PASSWORD_CHARACTERS)
        return Problems{SettingsProblem::password_too_long};
    if (!result.dhcp && (result.ip.empty() || result.netmask.empty()))
        return Problems{SettingsProblem::addresses_missing};
    if (!result.dhcp) {
        Problems problems;
        if (!has_format(result.ip, IP_ADDRESS_RE)) problems.push_back(SettingsProblem::ip_format);
        if (!has_mask_format(result.netmask)) problems.push_back(SettingsProblem::netmask_format);
        if (!result.gateway.empty() && !has_format(result.gateway, IP_ADDRESS_RE))
            problems.push_back(SettingsProblem::gateway_format);
        if (!problems.empty()) return problems;
        problems = stranding_problems(result);
        if (!problems.empty()) return problems;
    }
    if (result.dhcp) {
        result.ip = DHCP_FILLER_IP;
        result.netmask = DHCP_FILLER_NETMASK;
        result.gateway = DHCP_FILLER_GATEWAY;
    }
    if (result.gateway.empty()) result.gateway = NO_GATEWAY;
    return result;
}

}  // namespace sondrik
