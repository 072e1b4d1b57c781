// The search's result as a person or a script reads it: an aligned text
// table, or the JSON and CSV the window's export writes too.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli_search.h"
#include "discovery/list_export.h"

namespace sondrik::cli {

std::string to_json(const SearchOutcome& outcome);
std::string to_csv(const SearchOutcome& outcome);
std::string to_text(const SearchOutcome& outcome);

// One CSV field, as the CSV output quotes it.
using sondrik::csv_field;

// Text from the network made safe for a terminal: control characters shown
// as '?', so that no escape sequence reaches it.
std::string printable(std::string_view text);

}  // namespace sondrik::cli
