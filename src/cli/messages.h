// The words of the command-line front end for what the core reports: the
// window's texts, without the line break its boxes begin with as a margin,
// and the neighbour table's limit when it holds a search back.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "mipas/settings.h"
#include "mipas/texts.h"
#include "net/neighbours.h"

namespace sondrik::cli {

using SettingsWarning = texts::Warning;

// The problems validate_settings found, worded as the window words them.
SettingsWarning settings_warning(const std::vector<SettingsProblem>& problems);

// Said once, while a search runs, when the table begins to hold its
// descriptions back.
std::string neighbour_table_holding_back(const net::NeighbourHoldBack& held);

// Said after the search: when the table held descriptions back, its
// limit, and the settings that lift it for `devices` devices.
std::string neighbour_table_held_back(const net::NeighbourHoldBack& held,
                                      std::chrono::steady_clock::time_point search_start,
                                      std::size_t devices);

// The table's entries and limits, for doctor.
std::string neighbour_table_state(const net::NeighbourTable& table);

// The command that raises the limits for `devices` devices.
std::string neighbour_limit_advice(const net::NeighbourTable& table, std::size_t devices);

}  // namespace sondrik::cli
