#include "cli/messages.h"

namespace sondrik::cli {

namespace {

const std::string REQUIRED = "Required format: #.#.#.#, where # stands for number from 0 to 255.\n";

std::string text_of(SettingsProblem problem) {
    switch (problem) {
        case SettingsProblem::password_control_character:
            return "\nPassword can't contain control characters such as line breaks or tabs.";
        case SettingsProblem::ip_control_character:
            return "\nIP Address can't contain control characters such as line breaks or tabs.";
        case SettingsProblem::netmask_control_character:
            return "\nNetwork Mask can't contain control characters such as line breaks or tabs.";
        case SettingsProblem::gateway_control_character:
            return "\nGateway Address can't contain control characters such as line breaks or "
                   "tabs.";
        case SettingsProblem::password_too_long:
            return "\nPassword of this device can be " + std::to_string(MAX_PASSWORD_CHARACTERS) +
                   " or less symbols long.";
        case SettingsProblem::addresses_missing:
            return "\nPlease insert new IP address and Network Mask or choose DHCP server for IP "
                   "configuration.";
        case SettingsProblem::ip_format:
            return "IP Address format is incorrect.\n" + REQUIRED + "Example: 192.168.1.1.";
        case SettingsProblem::netmask_format:
            return "\nNetwork Mask format is incorrect.\n" + REQUIRED + "Example: 255.255.0.0.";
        case SettingsProblem::gateway_format:
            return "Gateway Address format is incorrect.\n" + REQUIRED + "Example: 192.168.1.1.";
    }
    return {};
}

}  // namespace

SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems) {
    SettingsWarning warning{"Warning", {}};
    for (SettingsProblem problem : problems) {
        if (problem == SettingsProblem::password_too_long) warning.title = "Password is too long";
        if (!warning.text.empty()) warning.text += "\n\n";
        warning.text += text_of(problem);
    }
    if (!warning.text.empty() && warning.text.front() == '\n') warning.text.erase(0, 1);
    return warning;
}

}  // namespace sondrik::cli
