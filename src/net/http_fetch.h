// HTTP(S) GET of a device's description document: one transfer at a time
// with the limits a hostile peer calls for (fetch_transfer.h), retried when
// the network lost it or this host ran short (fetch_retries.h), and paced
// so that thousands of devices at once do not exhaust the host
// (connection_pacer.h).
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "net/connection_pacer.h"
#include "net/fetch_limits.h"
#include "net/fetch_retries.h"
#include "net/fetch_transfer.h"

namespace sondrik::net {

// The body of a successful (2xx) GET, or nothing when every attempt failed
// or the device answered without a description. An attempt that could not
// connect because the neighbour table was full is the host's shortage: it
// is recorded (neighbour_table_held_back()) and waited out. A stop
// requested through `stop` ends the fetch at once, in any of its steps
// (a name lookup included), with nothing; so does the program's
// stop_network().
std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits = {},
                                    std::stop_token stop = {});

}  // namespace sondrik::net
