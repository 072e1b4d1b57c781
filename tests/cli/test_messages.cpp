// The command line's words for the settings problems the core reports: the
// window's texts, without the leading line break the box uses as a margin.
#include <gtest/gtest.h>

#include "cli/messages.h"

namespace sondrik::cli {
namespace {

TEST(SettingsWarning, WordsEveryProblemAsTheWindowDoes) {
    using enum SettingsProblem;
    const std::string required =
        "Required format: #.#.#.#, where # stands for number from 0 to 255.\n";
    const std::string ip_wrong =
        "IP Address format is incorrect.\n" + required + "Example: 192.168.1.1.";
    const std::string mask_wrong =
        "Network Mask format is incorrect.\n" + required + "Example: 255.255.0.0.";
    const std::string gateway_wrong =
        "Gateway Address format is incorrect.\n" + required + "Example: 192.168.1.1.";
    auto refused = [](const std::string& field) {
        return field + " can't contain control characters such as line breaks or tabs.";
    };
    struct Case {
        std::vector<SettingsProblem> problems;
        std::string title;
        std::string text;
    } cases[] = {
        {{password_control_character}, "Warning", refused("Password")},
        {{ip_control_character}, "Warning", refused("IP Address")},
        {{netmask_control_character}, "Warning", refused("Network Mask")},
        {{gateway_control_character}, "Warning", refused("Gateway Address")},
        {{password_too_long},
         "Password is too long",
         "Password of this device can be 20 or less symbols long."},
        {{addresses_missing},
         "Warning",
         "Please insert new IP address and Network Mask or choose DHCP server for IP "
         "configuration."},
        {{ip_format}, "Warning", ip_wrong},
        {{netmask_format}, "Warning", mask_wrong},
        {{gateway_format}, "Warning", gateway_wrong},
        // After the first message the mask's own line break stays: three in a row.
        {{ip_format, netmask_format}, "Warning", ip_wrong + "\n\n\n" + mask_wrong},
        {{netmask_format, gateway_format}, "Warning", mask_wrong + "\n\n" + gateway_wrong},
        {{ip_format, netmask_format, gateway_format},
         "Warning",
         ip_wrong + "\n\n\n" + mask_wrong + "\n\n" + gateway_wrong},
    };
    for (const Case& c : cases) {
        const SettingsWarning warning = settings_warning(c.problems);
        EXPECT_EQ(warning.title, c.title) << c.text;
        EXPECT_EQ(warning.text, c.text);
    }
}

}  // namespace
}  // namespace sondrik::cli
