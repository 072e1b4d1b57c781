// HTTP(S) GET of a device's description document with the limits a hostile
// peer calls for (connect, per-read and whole-fetch time-outs, http and https
// only, also on redirects, a bounded number of redirects, a cap on the body
// size), retried when the network lost it, and paced so that thousands of
// devices at once do not exhaust the host.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace sondrik::net {

// How one attempt ended.
enum class FetchOutcome {
    ok,
    // The network lost it: no connection (time-out, refused, reset), a
    // silent server, a body cut off. Worth another attempt.
    lost,
    // This host ran short (neighbour table, buffers, ports): says nothing
    // about the device. Worth another attempt once the host has had time,
    // and not counted against the device.
    local,
    // The device answered, and the answer is no description: an HTTP error
    // status, a body over the cap, a refused protocol or redirect, a server
    // that keeps sending too slowly. Asking again gives the same answer.
    answered,
};

// The numbers below are sized together; see the reasoning at each.
struct FetchLimits {
    // TCP sends its first SYN again after 1 s and its second after 3 s: a
    // lost SYN or SYN-ACK costs a second, and 3 s leaves room for it. A
    // handshake lost twice is left to the next attempt.
    std::chrono::milliseconds connect_timeout{3000};
    // No byte for this long fails the attempt (less than one byte a second
    // over that time, as libcurl measures it, in whole seconds).
    std::chrono::seconds read_timeout{1};
    // One attempt, connection and redirects included. A description is a
    // few kilobytes that a device on the LAN sends in milliseconds once
    // connected; the rule above already ends a silent server after a second,
    // so this only ends one that keeps sending slowly. It must exceed the
    // connect time-out (a connection made late still gets half a second).
    std::chrono::milliseconds total_timeout{3500};
    std::size_t max_body = 1024 * 1024;
    long max_redirects = 5;

    // Attempts after a loss, and the pause before each further one: short,
    // as a loss on a LAN is a dropped packet, not a busy server, but long
    // enough that a burst of drops (a switch's queue) has passed.
    int attempts = 3;
    std::array<std::chrono::milliseconds, 2> backoff{std::chrono::milliseconds(500),
                                                     std::chrono::milliseconds(1000)};
    // The whole fetch, all attempts: 3 x 3.5 s + 0.5 s + 1 s = 12 s, so that
    // the three attempts always fit; the last one is cut short to end by it.
    // Time lost to this host's own shortage is not the device's: attempts
    // that ended for a local reason, and the pauses after them, move the
    // deadline on.
    std::chrono::milliseconds deadline{12000};
    // How long a fetch held back by the host's shortage keeps trying while
    // no fetch in the program makes a connection. A full neighbour table
    // frees entries only once they have been idle for some seconds after
    // the kernel's reachable time (15 to 45 s, drawn at random per
    // interface): 60 s covers the longest such wait.
    std::chrono::milliseconds host_patience{60000};
    // The pause after a local failure: the neighbour table frees entries
    // some seconds after their last use, buffers and ports sooner.
    std::chrono::milliseconds local_backoff{700};
};

// The body of a successful (2xx) GET, or nothing when every attempt failed
// or the device answered without a description. The first attempt waits for
// the pacing of new connections (below); that wait is not part of the
// deadline. A stop requested through `stop` ends the fetch at once, in any
// of its steps, with nothing; so does the program's stop_network().
std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits = {},
                                    std::stop_token stop = {});

// One attempt, without pacing or retries. os_error is the system's error
// number of a failed transfer, as libcurl reports it, or 0.
struct FetchAttempt {
    FetchOutcome outcome = FetchOutcome::lost;
    std::string body;
    int os_error = 0;
    bool connected = false;  // a connection was made (also when it failed later)
};
FetchAttempt http_get_once(const std::string& url, const FetchLimits& limits,
                           std::stop_token stop = {});

// Whether a connection that failed with this system error failed for a
// reason of this host's, not of the device's.
bool is_local_failure(int os_error);

class ConnectionPacer;

// The retries and pauses of http_get around attempts made by `attempt`
// (given each attempt's limits), with the pacing of `pacer`; apart so that
// the rules can be tried without a network.
using AttemptFunction = std::function<FetchAttempt(const FetchLimits&)>;
std::optional<std::string> fetch_with_retries(const AttemptFunction& attempt,
                                              const FetchLimits& limits, ConnectionPacer& pacer,
                                              std::stop_token stop = {});

// Paces new connections across the program. Each connection to an address
// on the LAN takes an entry of the kernel's neighbour table, which the whole
// machine shares (1,024 entries by default) and which frees an entry only
// once it has been idle for some seconds; when it is full, the SYN is
// dropped without a word and the connection stalls like a lost one. So no
// more than `budget` connections start within any `window`. A stall or a
// local failure shrinks the budget, down to `floor` (other programs hold
// entries too); each connection that succeeds lets it grow back.
class ConnectionPacer {
  public:
    ConnectionPacer(std::size_t budget, std::chrono::milliseconds window, std::size_t floor);
    // Waits for room, then counts one start; false when a stop was requested
    // or the network was stopped meanwhile.
    bool acquire(std::stop_token stop = {});
    // Counts a start without waiting (another attempt at the same device).
    void count();
    void connected();
    void stalled();
    std::size_t budget() const;
    // When a fetch last made a connection (ok or answered); the pacer's
    // creation until one has.
    std::chrono::steady_clock::time_point last_connected() const;

    // The one the program's fetches share.
    static ConnectionPacer& shared();

  private:
    void _forget_old(std::chrono::steady_clock::time_point now);

    mutable std::mutex _mutex;
    std::condition_variable _room;
    std::deque<std::chrono::steady_clock::time_point> _starts;
    std::size_t _ceiling;
    std::size_t _floor;
    std::size_t _budget;
    std::chrono::milliseconds _window;
    std::chrono::steady_clock::time_point _last_connected;
};

}  // namespace sondrik::net
