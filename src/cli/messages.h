// The words of the command-line front end for what the core reports: the end
// of a settings exchange and the problems found in the settings given.
#pragma once

#include <string>
#include <vector>

#include "mipas/settings.h"

namespace sondrik::cli {

inline constexpr const char* EXCHANGE_SUCCESS_TEXT =
    "Success.\nNew settings were applied.\nPlease update list of the devices to find this device "
    "with the new IP address.";
inline constexpr const char* EXCHANGE_ERROR_TEXT =
    "Error.\nSomething went wrong while setting new settings.\nPlease check inserted values and "
    "try again.";

struct SettingsWarning {
    std::string title;
    std::string text;  // without a leading line break
};

// The problems validate_settings found, worded as the window words them.
SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems);

}  // namespace sondrik::cli
