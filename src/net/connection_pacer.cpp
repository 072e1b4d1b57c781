#include "net/connection_pacer.h"

#include <algorithm>
#include <atomic>

namespace sondrik::net {

// A connection's entry can be dropped only once it has been idle for 5 s
// (and one that answered ARP first stays for the reachable time, 15 to
// 45 s): later devices get theirs as entries free, whatever the pacing, and
// the pool's few threads bound how many connections wait for one meanwhile.
// So the budget is nearly the whole table: a farm of thousands gets its
// first thousand at once on the kernel's default table (1,024 entries),
// all of it on a bigger one. A few entries stay for the routers and
// whatever else the machine talks to. Other programs' entries shrink the
// budget through stalls, never below 3/4 of it: a stall does not say the
// table is full, and a budget that collapsed would slow the rest of the
// farm long after entries have freed.
PacerSize pacer_size_for(const std::optional<NeighbourTable>& table) {
    constexpr std::size_t DEFAULT_LIMIT = 1024;
    constexpr std::size_t SMALLEST = 16;
    const std::size_t limit =
        table && table->gc_thresh3 > 0 ? std::size_t{table->gc_thresh3} : DEFAULT_LIMIT;
    const std::size_t kept = std::max<std::size_t>(24, limit / 64);
    const std::size_t budget = std::max(SMALLEST, limit > kept ? limit - kept : 0);
    return {budget, budget * 3 / 4};
}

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

void ConnectionPacer::resize(PacerSize size) {
    std::lock_guard lock(_mutex);
    if (size.budget == _ceiling && std::min(size.floor, size.budget) == _floor) return;
    _ceiling = size.budget;
    _floor = std::min(size.floor, size.budget);
    _budget = _ceiling;
}

ConnectionPacer& ConnectionPacer::shared() {
    // The window: an entry idle for 5 s can be dropped, and a little more.
    static ConnectionPacer pacer = [] {
        const PacerSize size = pacer_size_for(read_neighbour_table());
        return ConnectionPacer(size.budget, std::chrono::milliseconds(5300), size.floor);
    }();
    // The table's limit can be raised while the program runs (after its own
    // advice): read again at most every two seconds, which costs the kernel
    // one short dump.
    static std::atomic<FetchClock::duration::rep> last_read{
        FetchClock::steady().now().time_since_epoch().count()};
    const auto now = FetchClock::steady().now().time_since_epoch().count();
    auto seen = last_read.load();
    if (FetchClock::duration(now - seen) >= std::chrono::seconds(2) &&
        last_read.compare_exchange_strong(seen, now)) {
        if (const std::optional<NeighbourTable> table = read_neighbour_table())
            pacer.resize(pacer_size_for(table));
    }
    return pacer;
}

}  // namespace sondrik::net
