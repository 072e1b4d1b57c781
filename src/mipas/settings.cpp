#include "mipas/settings.h"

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

bool has_control_character(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::variant<MIPASSettings, SettingsWarning> validate_settings(const MIPASSettings& typed) {
    MIPASSettings result = typed;
    // The values go into the request as they are: a line break would add
    // lines to it. Checked first, on every value that is sent (with DHCP the
    // addresses are replaced by the filler values).
    const std::pair<const char*, const std::string*> sent[] = {
        {"Password", &result.password},
        {"IP Address", &result.ip},
        {"Network Mask", &result.netmask},
        {"Gateway Address", &result.gateway},
    };
    const std::size_t checked = result.dhcp == 1 ? 1 : std::size(sent);
    for (std::size_t i = 0; i < checked; ++i) {
        if (has_control_character(*sent[i].second))
            return SettingsWarning{"Warning", "\n" + std::string(sent[i].first) +
                                                  " can't contain control characters such as "
                                                  "line breaks or tabs."};
    }
    if (count_characters(result.password) > MAX_PASSWORD_CHARACTERS)
        return SettingsWarning{"Password is too long",
                               "\nPassword of this device can be 20 or less symbols long."};
    if (result.dhcp == 0 && (result.ip.empty() || result.netmask.empty()))
        return SettingsWarning{"Warning",
                               "\nPlease insert new IP address and Network Mask or choose DHCP "
                               "server for IP configuration."};
    if (result.dhcp == 0) {
        const std::string required = "Required format: #.#.#.#, where # stands for number from 0 to 255.\n";
        std::string messages;
        auto add = [&](const std::string& message) {
            if (!messages.empty()) messages += "\n\n";
            messages += message;
        };
        if (!has_format(result.ip, IP_ADDRESS_RE))
            add("IP Address format is incorrect.\n" + required + "Example: 192.168.1.1.");
        if (!has_format(result.netmask, NET_MASK_RE))
            add("\nNetwork Mask format is incorrect.\n" + required + "Example: 255.255.0.0.");
        if (!result.gateway.empty() && !has_format(result.gateway, IP_ADDRESS_RE))
            add("Gateway Address format is incorrect.\n" + required + "Example: 192.168.1.1.");
        if (!messages.empty()) return SettingsWarning{"Warning", messages};
    }
    if (result.dhcp == 1) {
        result.ip = DHCP_FILLER_IP;
        result.netmask = DHCP_FILLER_NETMASK;
        result.gateway = DHCP_FILLER_GATEWAY;
    }
    if (result.gateway.empty()) result.gateway = NO_GATEWAY;
    return result;
}

}  // namespace sondrik
