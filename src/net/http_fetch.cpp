#include "net/http_fetch.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "net/neighbours.h"
#include "net/udp_socket.h"

namespace sondrik::net {
namespace {

struct Body {
    std::string text;
    std::size_t max;
    bool too_long = false;
};

size_t append(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->text.size() + n > body->max) {
        body->too_long = true;
        return 0;  // makes curl fail the transfer
    }
    body->text.append(data, n);
    return n;
}

// The sockets of one transfer. A stop requested for the fetch shuts them
// down, which ends a connection attempt or a read at once; the program's
// stop_network() knows them too. libcurl closes them as usual.
struct Transfer {
    std::mutex mutex;
    std::set<int> sockets;
    bool ended = false;

    void stop() {
        std::lock_guard lock(mutex);
        ended = true;
        for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
    }
};

int on_socket_open(void* user, curl_socket_t fd, curlsocktype) {
    auto* transfer = static_cast<Transfer*>(user);
    watch_socket(fd);
    std::lock_guard lock(transfer->mutex);
    transfer->sockets.insert(fd);
    if (transfer->ended) return CURL_SOCKOPT_ERROR;
    return CURL_SOCKOPT_OK;
}

int on_socket_close(void* user, curl_socket_t fd) {
    auto* transfer = static_cast<Transfer*>(user);
    {
        std::lock_guard lock(transfer->mutex);
        transfer->sockets.erase(fd);
    }
    forget_socket(fd);
    return ::close(fd);
}

bool stopped(const std::stop_token& stop) {
    return stop.stop_requested() || network_stopped();
}

// Between socket events (name resolution, waits): a requested stop aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stopped(*static_cast<const std::stop_token*>(user)) ? 1 : 0;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle with everything its callbacks reach through their user
// pointers. libcurl calls them until the handle is cleaned up, and a server
// that keeps the connection alive leaves its socket open until then, to be
// closed through on_socket_close: so the handle is the last member, and is
// cleaned up first, while the rest still stands. Not movable: the callbacks
// hold its members' addresses.
struct Easy {
    explicit Easy(std::size_t max_body, std::stop_token stop_token)
        : body{{}, max_body, false}, stop(std::move(stop_token)) {}
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    Body body;
    Transfer transfer;
    const std::stop_token stop;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{curl_easy_init(),
                                                                     &curl_easy_cleanup};
};

// Sets every option or none: a transfer whose limits could not all be set
// (the protocol restriction above all) is not started.
class Options {
  public:
    explicit Options(CURL* handle) : _handle(handle) {}
    template <typename Value>
    Options& set(CURLoption option, Value value) {
        if (_ok) _ok = curl_easy_setopt(_handle, option, value) == CURLE_OK;
        return *this;
    }
    bool ok() const { return _ok; }

  private:
    CURL* _handle;
    bool _ok = true;
};

}  // namespace

FetchAttempt http_get_once(const std::string& url, const FetchLimits& limits,
                           std::stop_token stop) {
    FetchAttempt attempt;
    attempt.outcome = FetchOutcome::answered;
    if (stopped(stop)) return attempt;
    global_init();
    Easy easy(limits.max_body, stop);
    if (!easy.handle) {
        attempt.outcome = FetchOutcome::local;
        return attempt;
    }
    CURL* h = easy.handle.get();
    Body& body = easy.body;
    Transfer& transfer = easy.transfer;

    Options options(h);
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, limits.max_redirects)
        .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()))
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_NOPROXY, "*")
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body))
        // Offer every content encoding libcurl can decode; the body cap in
        // append() holds for the decoded body, so a small compressed body
        // that expands without end fails at the cap.
        .set(CURLOPT_ACCEPT_ENCODING, "")
        .set(CURLOPT_WRITEFUNCTION, &append)
        .set(CURLOPT_WRITEDATA, &body)
        .set(CURLOPT_LOW_SPEED_LIMIT, 1L)
        .set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.read_timeout.count()))
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()))
        .set(CURLOPT_SOCKOPTFUNCTION, &on_socket_open)
        .set(CURLOPT_SOCKOPTDATA, &transfer)
        .set(CURLOPT_CLOSESOCKETFUNCTION, &on_socket_close)
        .set(CURLOPT_CLOSESOCKETDATA, &transfer)
        .set(CURLOPT_NOPROGRESS, 0L)
        .set(CURLOPT_XFERINFOFUNCTION, &on_progress)
        .set(CURLOPT_XFERINFODATA, &easy.stop);
    if (!options.ok()) return attempt;

    CURLcode result;
    {
        const std::stop_callback wake(stop, [&transfer] { transfer.stop(); });
        result = curl_easy_perform(h);
    }
    // A stopped fetch is given up, whatever it had got so far.
    if (stop.stop_requested()) {
        attempt.outcome = FetchOutcome::answered;
        return attempt;
    }
    long status = 0;
    (void)curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && !body.too_long) {
        if (status >= 200 && status < 300) {
            attempt.outcome = FetchOutcome::ok;
            attempt.body = std::move(body.text);
        }
        return attempt;  // any other status is the device's answer
    }
    if (body.too_long) return attempt;
    long os_error = 0;
    (void)curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error);
    curl_off_t connected_us = 0;
    (void)curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected_us);
    attempt.connected = connected_us > 0;
    attempt.os_error = static_cast<int>(os_error);
    switch (result) {
        // The device, or what it redirects to, answered with something that
        // is no description; the same question gets the same answer.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_WRITE_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP_RETURNED_ERROR:
            return attempt;
        case CURLE_COULDNT_CONNECT:
            attempt.outcome =
                is_local_failure(attempt.os_error) ? FetchOutcome::local : FetchOutcome::lost;
            return attempt;
        case CURLE_OPERATION_TIMEDOUT: {
            // A server that answered and was still sending when the attempt's
            // time ran out is too slow, not lost: asking again costs as much.
            curl_off_t total_us = 0;
            (void)curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total_us);
            const bool sending = status != 0 && !body.text.empty();
            const bool ran_out = total_us >= std::chrono::duration_cast<std::chrono::microseconds>(
                                                 limits.total_timeout)
                                                     .count() -
                                                 100'000;
            attempt.outcome = sending && ran_out && attempt.connected ? FetchOutcome::answered
                                                                      : FetchOutcome::lost;
            return attempt;
        }
        default:
            // Resets, a body cut off, nothing received: what losses look like.
            attempt.outcome = FetchOutcome::lost;
            return attempt;
    }
}

bool is_local_failure(int os_error) {
    switch (os_error) {
        case ENOBUFS:  // socket buffers are full
        case ENOMEM:
        case EAGAIN:         // no ephemeral port, or a resource for a moment
        case EADDRNOTAVAIL:  // no local address and port left
        case EMFILE:
        case ENFILE:
            return true;
        default:
            // EHOSTUNREACH is ARP left unanswered (the device or the link);
            // a neighbour table too full for the device shows no error at
            // all, see http_get().
            return false;
    }
}

namespace {

// Sleeps, waking early when a stop is requested or the network is stopped;
// false then.
bool pause_for(std::chrono::milliseconds pause, const std::stop_token& stop) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
        if (stopped(stop)) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), until - std::chrono::steady_clock::now()));
    }
    return !stopped(stop);
}

// Another attempt with less time than this left is not started.
constexpr std::chrono::milliseconds MIN_ATTEMPT{250};

}  // namespace

std::optional<std::string> fetch_with_retries(const AttemptFunction& attempt,
                                              const FetchLimits& limits, ConnectionPacer& pacer,
                                              std::stop_token stop) {
    using clock = std::chrono::steady_clock;
    if (stopped(stop)) return std::nullopt;
    if (!pacer.acquire(stop)) return std::nullopt;
    const auto start = clock::now();
    auto deadline = start + limits.deadline;
    int losses = 0;
    while (true) {
        const auto attempt_start = clock::now();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - attempt_start);
        FetchLimits attempt_limits = limits;
        attempt_limits.total_timeout = std::min(limits.total_timeout, left);
        attempt_limits.connect_timeout =
            std::min(limits.connect_timeout, attempt_limits.total_timeout);
        FetchAttempt result = attempt(attempt_limits);
        if (stopped(stop)) return std::nullopt;
        std::chrono::milliseconds pause{0};
        switch (result.outcome) {
            case FetchOutcome::ok:
                pacer.connected();
                return std::move(result.body);
            case FetchOutcome::answered:
                pacer.connected();
                return std::nullopt;
            case FetchOutcome::lost:
                if (!result.connected) pacer.stalled();
                if (++losses >= limits.attempts) return std::nullopt;
                pause = limits.backoff[std::min<std::size_t>(static_cast<std::size_t>(losses - 1),
                                                             limits.backoff.size() - 1)];
                break;
            case FetchOutcome::local: {
                pacer.stalled();
                pause = limits.local_backoff;
                // The host's time, not the device's.
                deadline += clock::now() - attempt_start + pause;
                // Kept up while the program's other fetches get through: the
                // shortage is passing. When none has for this long, it is not.
                const auto progress = std::max(pacer.last_connected(), start);
                if (clock::now() + pause - progress > limits.host_patience) return std::nullopt;
                break;
            }
        }
        if (clock::now() + pause + MIN_ATTEMPT > deadline) return std::nullopt;
        if (!pause_for(pause, stop)) return std::nullopt;
        pacer.count();
    }
}

namespace {

// The address in a URL's authority, without brackets or port; empty when
// the URL cannot be read.
std::string url_host(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
        return {};
    std::string text(host);
    curl_free(host);
    return text;
}

}  // namespace

std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits,
                                    std::stop_token stop) {
    const std::string host = url_host(url);
    const AttemptFunction attempt = [&](const FetchLimits& attempt_limits) {
        // The kernel drops the SYN to a device it cannot make a neighbour
        // entry for and reports nothing: such an attempt looks lost. The
        // table's own count of refusals tells it apart.
        const std::optional<std::uint64_t> fulls_before = neighbour_table_fulls();
        FetchAttempt result = http_get_once(url, attempt_limits, stop);
        if (result.outcome == FetchOutcome::lost && !result.connected && !stopped(stop) &&
            lacked_neighbour_entry(host, fulls_before))
            result.outcome = FetchOutcome::local;
        return result;
    };
    return fetch_with_retries(attempt, limits, ConnectionPacer::shared(), stop);
}

ConnectionPacer::ConnectionPacer(std::size_t budget, std::chrono::milliseconds window,
                                 std::size_t floor)
    : _ceiling(budget),
      _floor(std::min(floor, budget)),
      _budget(budget),
      _window(window),
      _last_connected(std::chrono::steady_clock::now()) {}

void ConnectionPacer::_forget_old(std::chrono::steady_clock::time_point now) {
    while (!_starts.empty() && now - _starts.front() >= _window) _starts.pop_front();
}

bool ConnectionPacer::acquire(std::stop_token stop) {
    std::unique_lock lock(_mutex);
    while (true) {
        if (stopped(stop)) return false;
        const auto now = std::chrono::steady_clock::now();
        _forget_old(now);
        if (_starts.size() < _budget) {
            _starts.push_back(now);
            return true;
        }
        // Woken early by nothing but the clock; a stop is noticed within a
        // tenth of a second.
        _room.wait_until(lock,
                         std::min(_starts.front() + _window, now + std::chrono::milliseconds(100)));
    }
}

void ConnectionPacer::count() {
    std::lock_guard lock(_mutex);
    _starts.push_back(std::chrono::steady_clock::now());
}

void ConnectionPacer::connected() {
    std::lock_guard lock(_mutex);
    if (_budget < _ceiling) ++_budget;
    _last_connected = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point ConnectionPacer::last_connected() const {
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
