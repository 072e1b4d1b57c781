#include "cli/messages.h"

namespace sondrik::cli {

SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems) {
    SettingsWarning warning = texts::settings_warning(problems);
    if (!warning.text.empty() && warning.text.front() == '\n') warning.text.erase(0, 1);
    return warning;
}

}  // namespace sondrik::cli
