// When a description fetch tries again, and how long it may take in all:
// the network's losses spend the device's attempts and time, this host's
// own shortage spends neither and is waited out, within a bound.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "net/connection_pacer.h"
#include "net/fetch_clock.h"
#include "net/fetch_limits.h"

namespace sondrik::net {

// Makes one attempt with the limits given (its share of the time left).
using AttemptFunction = std::function<FetchAttempt(const FetchLimits&)>;

// The body of the first attempt that gets one, or nothing: every attempt
// failed, the device answered without a description, or a stop was
// requested (through `stop`, or the program's stop_network()). The first
// attempt waits for the pacing of new connections; each attempt after a
// failure counts as a start without waiting. An attempt is never started
// with less than limits.min_attempt left; the whole fetch ends by its
// deadline plus the host's patience, counted from its call.
std::optional<std::string> fetch_with_retries(const AttemptFunction& attempt,
                                              const FetchLimits& limits, ConnectionPacer& pacer,
                                              std::stop_token stop = {},
                                              FetchClock& clock = FetchClock::steady());

}  // namespace sondrik::net
