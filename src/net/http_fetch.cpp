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

// The per-read time-out: libcurl has none as such, so progress is checked
// every 100 ms and the transfer fails once no byte has come for too long.
struct Stall {
    std::chrono::steady_clock::time_point last_progress;
    curl_off_t last_bytes = -1;
    std::chrono::milliseconds limit;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    // Program exit ends every transfer at its next progress report.
    if (network_stopped()) return 1;
    auto* stall = static_cast<Stall*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (received != stall->last_bytes) {
        stall->last_bytes = received;
        stall->last_progress = now;
        return 0;
    }
    return now - stall->last_progress > stall->limit ? 1 : 0;
}

// The transfer's sockets are known to stop_network(), which ends a fetch at
// once at program exit instead of at its next progress report.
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

}  // namespace

std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits) {
    if (network_stopped()) return std::nullopt;
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::nullopt;
    CURL* h = curl.get();
    Body body{{}, limits.max_body};
    Stall stall{std::chrono::steady_clock::now(), -1, limits.read_timeout};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
    // Offer every content encoding libcurl can decode; the body cap in
    // append() holds for the decoded body, so a small compressed body that
    // expands without end fails at the cap.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &on_socket_open);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &on_socket_close);

    if (curl_easy_perform(h) != CURLE_OK || body.too_long) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return std::nullopt;
    return std::move(body.text);
}

}  // namespace sondrik::net
