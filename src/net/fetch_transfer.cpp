#include "net/fetch_transfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "net/fetch_clock.h"
#include "net/location.h"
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
    // A URL that names an address is fetched from that address alone: a
    // redirect elsewhere (another host, this computer's loopback) gets no
    // connection.
    std::optional<in_addr> only_peer;
    bool refused_peer = false;

    void stop() {
        std::lock_guard lock(mutex);
        ended = true;
        for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
    }
};

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->only_peer) {
        bool same = false;
        if (address->family == AF_INET &&
            address->addrlen >= static_cast<unsigned>(sizeof(sockaddr_in))) {
            const auto* to = reinterpret_cast<const sockaddr_in*>(&address->addr);
            same = to->sin_addr.s_addr == transfer->only_peer->s_addr;
        }
        if (!same) {
            std::lock_guard lock(transfer->mutex);
            transfer->refused_peer = true;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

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

// What the progress and header callbacks watch: a stop, and the read rule.
struct Progress {
    Progress(std::stop_token stop_token, std::chrono::milliseconds read_timeout)
        : stop(std::move(stop_token)), watch(read_timeout) {}
    const std::stop_token stop;
    ReadWatch watch;
    curl_off_t body_bytes = 0;
    long status = 0;  // of the answer whose head is being read
    bool stalled = false;
};

// The head of each answer, a line at a time (redirects' included).
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* progress = static_cast<Progress*>(user);
    const size_t n = size * count;
    progress->watch.received(std::chrono::steady_clock::now());
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 200 OK": the status after the first space.
        const auto space = line.find(' ');
        long status = 0;
        for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
            status = status * 10 + (line[i] - '0');
        progress->status = status;
    } else if (line == "\r\n" || line == "\n") {
        progress->watch.head_ended(progress->status);
    }
    return n;
}

// libcurl reports progress while it waits (a few times a second during a
// name lookup, once a second while a connection is silent) and as bytes
// come: a requested stop aborts, and so does an answer that stalled.
int on_progress(void* user, curl_off_t, curl_off_t body_bytes, curl_off_t, curl_off_t) {
    auto* progress = static_cast<Progress*>(user);
    if (fetch_stopped(progress->stop)) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (body_bytes != progress->body_bytes) {
        // Counted as they arrive, before any content decoding.
        progress->body_bytes = body_bytes;
        progress->watch.received(now);
    }
    if (progress->watch.stalled(now)) {
        progress->stalled = true;
        return 1;
    }
    return 0;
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
    Easy(std::size_t max_body, std::stop_token stop, std::chrono::milliseconds read_timeout)
        : body{{}, max_body, false}, progress(std::move(stop), read_timeout) {}
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    Body body;
    Transfer transfer;
    Progress progress;
    // An empty Authorization header keeps libcurl from making one out of
    // user information in the URL or in a redirect's.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{
        curl_slist_append(nullptr, "Authorization:"), &curl_slist_free_all};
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
    if (fetch_stopped(stop)) return attempt;
    if (limits.total_timeout <= std::chrono::milliseconds::zero() ||
        limits.connect_timeout <= std::chrono::milliseconds::zero()) {
        // No time left: libcurl would read a zero as no limit at all.
        attempt.outcome = FetchOutcome::lost;
        return attempt;
    }
    global_init();
    Easy easy(limits.max_body, stop, limits.read_timeout);
    if (!easy.handle) {
        attempt.outcome = FetchOutcome::local;
        return attempt;
    }
    CURL* h = easy.handle.get();
    Body& body = easy.body;
    Transfer& transfer = easy.transfer;
    if (!easy.headers) {
        attempt.outcome = FetchOutcome::local;
        return attempt;
    }
    if (const std::optional<Location> location = parse_location(url)) {
        in_addr peer{};
        if (inet_pton(AF_INET, location->host.c_str(), &peer) == 1) transfer.only_peer = peer;
    }

    Options options(h);
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, limits.max_redirects)
        .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()))
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_NOPROXY, "*")
        .set(CURLOPT_HTTPHEADER, easy.headers.get())
        .set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED))
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body))
        // Offer every content encoding libcurl can decode; the body cap in
        // append() holds for the decoded body, so a small compressed body
        // that expands without end fails at the cap.
        .set(CURLOPT_ACCEPT_ENCODING, "")
        .set(CURLOPT_WRITEFUNCTION, &append)
        .set(CURLOPT_WRITEDATA, &body)
        .set(CURLOPT_HEADERFUNCTION, &on_header)
        .set(CURLOPT_HEADERDATA, &easy.progress)
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()))
        .set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket)
        .set(CURLOPT_OPENSOCKETDATA, &transfer)
        .set(CURLOPT_SOCKOPTFUNCTION, &on_socket_open)
        .set(CURLOPT_SOCKOPTDATA, &transfer)
        .set(CURLOPT_CLOSESOCKETFUNCTION, &on_socket_close)
        .set(CURLOPT_CLOSESOCKETDATA, &transfer)
        .set(CURLOPT_NOPROGRESS, 0L)
        .set(CURLOPT_XFERINFOFUNCTION, &on_progress)
        .set(CURLOPT_XFERINFODATA, &easy.progress);
    if (!options.ok()) return attempt;
#if LIBCURL_VERSION_NUM >= 0x075700
    // A stop during a name lookup returns at once instead of waiting for
    // the resolver's thread, which ends on its own; a libcurl without the
    // option waits.
    (void)curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif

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
    // A redirect away from the address: the device's answer, and the same
    // question gets the same one.
    if (transfer.refused_peer) return attempt;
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
        case CURLE_ABORTED_BY_CALLBACK:
            // An answer that stalled halfway: what a loss looks like.
            attempt.outcome = FetchOutcome::lost;
            return attempt;
        case CURLE_OPERATION_TIMEDOUT: {
            // A server that answered and was still sending when the attempt's
            // time ran out is too slow, not lost: asking again costs as much.
            // One that took the connection and never answered is lost.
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
            // all, see neighbour_shortage_for().
            return false;
    }
}

}  // namespace sondrik::net
