// The search's result as a person or a script reads it: an aligned text
// table, or the JSON and CSV the window's export writes too.
#pragma once

#include <chrono>
#include <cstddef>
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

// Text from the network made safe for a terminal (visible_text): control,
// bidi and zero-width characters shown as escapes, so that no escape
// sequence reaches it and no name reads as another.
std::string printable(std::string_view text);

// The widest a cell of the text table gets, in characters: longer values
// end in an ellipsis there (JSON and CSV hold them whole). Links are given
// room for a description path with a UUID in its query.
inline constexpr std::size_t TABLE_CELL_MAX = 60;
inline constexpr std::size_t TABLE_LINK_MAX = 120;

}  // namespace sondrik::cli
