#include "net/http_fetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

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

// The transfer's sockets are known to stop_network(), which ends a fetch at
// once at program exit.
int on_socket_open(void*, curl_socket_t fd, curlsocktype) {
    watch_socket(fd);
    return CURL_SOCKOPT_OK;
}

int on_socket_close(void*, curl_socket_t fd) {
    forget_socket(fd);
    return ::close(fd);
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits) {
    if (network_stopped()) return std::nullopt;
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::nullopt;
    CURL* h = curl.get();
    Body body{{}, limits.max_body};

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
        .set(CURLOPT_CLOSESOCKETFUNCTION, &on_socket_close);
    if (!options.ok()) return std::nullopt;

    if (curl_easy_perform(h) != CURLE_OK || body.too_long) return std::nullopt;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return std::nullopt;
    if (status < 200 || status >= 300) return std::nullopt;
    return std::move(body.text);
}

}  // namespace sondrik::net
