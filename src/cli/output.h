// The search's result as a person or a script reads it: an aligned text
// table, JSON, or CSV (RFC 4180).
#pragma once

#include <string>
#include <string_view>

#include "cli/cli_search.h"

namespace sondrik::cli {

std::string to_json(const SearchOutcome& outcome);
std::string to_csv(const SearchOutcome& outcome);
std::string to_text(const SearchOutcome& outcome);

// One CSV field: quoted when it holds a comma, a quote, CR or LF, with its
// quotes doubled.
std::string csv_field(std::string_view text);

// Text from the network made safe for a terminal: control characters shown
// as '?', so that no escape sequence reaches it.
std::string printable(std::string_view text);

}  // namespace sondrik::cli
