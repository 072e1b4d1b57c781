#include "net/connection_pacer.h"

#include <algorithm>

namespace sondrik::net {

ConnectionPacer::ConnectionPacer(std::size_t budget, std::chrono::milliseconds window,
                                 std::size_t floor, FetchClock& clock)
    : _clock(clock),
      _ceiling(budget),
      _floor(std::min(floor, budget)),
      _budget(budget),
      _window(window),
      _last_connected(clock.now()) {}

void ConnectionPacer::_forget_old(time_point now) {
    while (!_starts.empty() && now - _starts.front() >= _window) _starts.pop_front();
}

bool ConnectionPacer::acquire(std::stop_token stop, std::optional<time_point> until) {
    while (true) {
        time_point wake;
        {
            std::lock_guard lock(_mutex);
            const time_point now = _clock.now();
            _forget_old(now);
            if (_starts.size() < _budget) {
                _starts.push_back(now);
                return true;
            }
            if (until && now >= *until) return false;
            // Room comes with the clock alone (when the oldest start leaves
            // the window), or sooner when the budget grows back: looked at
            // again every tenth of a second.
            wake = std::min(_starts.front() + _window, now + std::chrono::milliseconds(100));
            if (until) wake = std::min(wake, *until);
        }
        if (!_clock.wait_until(wake, stop)) return false;
    }
}

void ConnectionPacer::count() {
    std::lock_guard lock(_mutex);
    _starts.push_back(_clock.now());
}

void ConnectionPacer::connected() {
    std::lock_guard lock(_mutex);
    if (_budget < _ceiling) ++_budget;
    _last_connected = _clock.now();
}

ConnectionPacer::time_point ConnectionPacer::last_connected() const {
    std::lock_guard lock(_mutex);
    return _last_connected;
}

void ConnectionPacer::stalled() {
    std::lock_guard lock(_mutex);
    _budget = std::max(_floor, _budget - _budget / 16);
}

std::size_t ConnectionPacer::budget() const {
    std::lock_guard lock(_mutex);
    return _budget;
}

ConnectionPacer& ConnectionPacer::shared() {
    // 1,000 of the 1,024 entries the kernel allows by default: a farm of
    // thousands gets its first thousand at once. An entry can be dropped
    // only once it has been idle for 5 s, and one that answered ARP first
    // stays for the reachable time (15 to 45 s): later devices get theirs
    // as entries free, whatever the pacing, and the pool's few threads
    // bound how many connections wait for one meanwhile. Other programs'
    // entries shrink the budget through stalls, never below 3/4 of it:
    // a stall does not say the table is full, and a budget that collapsed
    // would slow the rest of the farm long after entries have freed.
    static ConnectionPacer pacer(1000, std::chrono::milliseconds(5300), 750);
    return pacer;
}

}  // namespace sondrik::net
