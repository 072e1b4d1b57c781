// The words of the command-line front end for what the core reports: the
// window's texts, without the line break its boxes begin with as a margin.
#pragma once

#include <vector>

#include "mipas/settings.h"
#include "mipas/texts.h"

namespace sondrik::cli {

using SettingsWarning = texts::Warning;

// The problems validate_settings found, worded as the window words them.
SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems);

}  // namespace sondrik::cli
