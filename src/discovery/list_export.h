// A search's result written for other programs: JSON (the adapters' report
// and the devices) or CSV (RFC 4180, the devices). The command line prints
// it and the window saves it, byte for byte the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "discovery/search_report.h"

namespace sondrik {

std::string list_json(const std::vector<AdapterReport>& adapters,
                      const std::vector<FoundDevice>& devices);
std::string list_csv(const std::vector<FoundDevice>& devices);

// One event of a followed device on one line, without its line end:
// {"event": ..., "time": ..., "device": <the device as list_json writes it>}.
std::string device_event_json(std::string_view event, std::string_view time,
                              const FoundDevice& device);

// One CSV field: quoted when it holds a comma, a quote, CR or LF, with its
// quotes doubled.
std::string csv_field(std::string_view text);

}  // namespace sondrik
