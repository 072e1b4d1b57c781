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
    const std::size_t checked = result.dhcp == 1 ? 1 : std::size(sent);
    for (std::size_t i = 0; i < checked; ++i) {
        if (has_control_character(*sent[i].second)) return Problems{sent[i].first};
    }
    if (count_characters(result.password) > MAX_PASSWORD_CHARACTERS)
        return Problems{SettingsProblem::password_too_long};
    if (result.dhcp == 0 && (result.ip.empty() || result.netmask.empty()))
        return Problems{SettingsProblem::addresses_missing};
    if (result.dhcp == 0) {
        Problems problems;
        if (!has_format(result.ip, IP_ADDRESS_RE)) problems.push_back(SettingsProblem::ip_format);
        if (!has_format(result.netmask, NET_MASK_RE))
            problems.push_back(SettingsProblem::netmask_format);
        if (!result.gateway.empty() && !has_format(result.gateway, IP_ADDRESS_RE))
            problems.push_back(SettingsProblem::gateway_format);
        if (!problems.empty()) return problems;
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
