// The search's result as a person or a script reads it: an aligned text
// table, or the JSON and CSV the window's export writes too.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cli/cli_search.h"
#include "discovery/list_export.h"

namespace sondrik::cli {

std::string to_json(const SearchOutcome& outcome);
std::string to_csv(const SearchOutcome& outcome);
std::string to_text(const SearchOutcome& outcome);

// One event of `watch` on one line, without its line end: as JSON
// (device_event_json), or for a person: time, event, name, address, UUID.
// `when` as local_time_text writes it with milliseconds.
std::string watch_json(std::string_view event, const FoundDevice& device,
                       std::chrono::system_clock::time_point when);
std::string watch_text(std::string_view event, const FoundDevice& device,
                       std::chrono::system_clock::time_point when);

// One CSV field, as the CSV output quotes it.
using sondrik::csv_field;

// Text from the network made safe for a terminal: control characters shown
// as '?', so that no escape sequence reaches it.
std::string printable(std::string_view text);

}  // namespace sondrik::cli
