// The command line's words for the settings problems the core reports: the
// window's texts, without the leading line break the box uses as a margin.
#include <gtest/gtest.h>

#include "cli/messages.h"

namespace sondrik::cli {
namespace {

using enum SettingsProblem;

TEST(SettingsWarning, IsTheWindowsTextWithoutItsLeadingLineBreak) {
    const std::vector<std::vector<SettingsProblem>> cases = {
        {password_control_character},
        {password_too_long},
        {addresses_missing},
        {ip_format},
        {netmask_format},
        {ip_format, netmask_format, gateway_format},
        {ip_broadcast_address},
        {ip_loopback, netmask_not_contiguous, gateway_is_ip},
    };
    for (const auto& problems : cases) {
        const texts::Warning window = texts::settings_warning(problems);
        const SettingsWarning warning = settings_warning(problems);
        EXPECT_EQ(warning.title, window.title);
        EXPECT_EQ(warning.text, window.text.front() == '\n' ? window.text.substr(1) : window.text);
        EXPECT_NE(warning.text.front(), '\n');
    }
}

}  // namespace
}  // namespace sondrik::cli
