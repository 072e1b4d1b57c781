// The clock the fetch's rules measure time by and wait on: the steady clock
// for the program, a clock of their own for tests, which then run the rules
// (retries, pauses, pacing) without waiting for real.
#pragma once

#include <chrono>
#include <stop_token>

namespace sondrik::net {

class FetchClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~FetchClock() = default;
    virtual time_point now() = 0;
    // Waits until `until` (at once when it has passed); false, and sooner,
    // when a stop is requested through `stop` or the program's network is
    // stopped (stop_network()).
    virtual bool wait_until(time_point until, const std::stop_token& stop) = 0;

    // std::chrono::steady_clock, waiting for real.
    static FetchClock& steady();
};

// A stop requested for a fetch, or the program's stop_network().
bool fetch_stopped(const std::stop_token& stop);

}  // namespace sondrik::net
