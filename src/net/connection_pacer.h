// Paces new connections across the program. Each connection to an address
// on the LAN takes an entry of the kernel's neighbour table, which the whole
// machine shares and which frees an entry only once it has been idle for
// some seconds; when it is full, the SYN is dropped without a word and the
// connection stalls like a lost one. So no more than `budget` connections
// start within any `window`. A stall or a local failure shrinks the budget,
// down to `floor` (other programs hold entries too); each connection that
// succeeds lets it grow back.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "net/fetch_clock.h"
#include "net/neighbours.h"

namespace sondrik::net {

struct PacerSize {
    std::size_t budget;
    std::size_t floor;
    bool operator==(const PacerSize&) const = default;
};

// The budget and floor for a neighbour table of this size; for the kernel's
// default table when it could not be read.
PacerSize pacer_size_for(const std::optional<NeighbourTable>& table);

class ConnectionPacer {
  public:
    using time_point = FetchClock::time_point;

    ConnectionPacer(std::size_t budget, std::chrono::milliseconds window, std::size_t floor,
                    FetchClock& clock = FetchClock::steady());
    // Waits for room, then counts one start; false when a stop was requested
    // or the network was stopped meanwhile, or when no room came by `until`.
    bool acquire(std::stop_token stop = {}, std::optional<time_point> until = std::nullopt);
    // Counts a start without waiting (another attempt at the same device).
    void count();
    void connected();
    void stalled();
    std::size_t budget() const;
    // A table of another size: the new budget and floor; the budget starts
    // again from the top. The same size changes nothing.
    void resize(PacerSize size);
    // When a fetch last made a connection (ok or answered); the pacer's
    // creation until one has.
    time_point last_connected() const;

    // The one the program's fetches share, sized from the neighbour table
    // and sized again when its limit changes.
    static ConnectionPacer& shared();

  private:
    void _forget_old(time_point now);

    FetchClock& _clock;
    mutable std::mutex _mutex;
    std::deque<time_point> _starts;
    std::size_t _ceiling;
    std::size_t _floor;
    std::size_t _budget;
    std::chrono::milliseconds _window;
    time_point _last_connected;
};

}  // namespace sondrik::net
