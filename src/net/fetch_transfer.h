// One attempt at an HTTP(S) GET of a description document, through libcurl,
// with the limits a hostile peer calls for (connect, read and whole-attempt
// time-outs, http and https only, also on redirects, a bounded number of
// redirects, a cap on the body size, no credentials sent, and a URL naming
// an IPv4 address fetched from that address alone, whatever a redirect
// says); no pacing, no retries.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "net/fetch_limits.h"

namespace sondrik::net {

FetchAttempt http_get_once(const std::string& url, const FetchLimits& limits,
                           std::stop_token stop = {});

// Whether a connection that failed with this system error failed for a
// reason of this host's, not of the device's.
bool is_local_failure(int os_error);

// The read rule of one attempt. Until an answer's first byte the server has
// the attempt's whole time; from then on, a gap of more than the read
// time-out between bytes fails the attempt. An answer that another one
// follows (a redirect, an interim 1xx) gives the next one its own first
// byte to wait for.
class ReadWatch {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    explicit ReadWatch(std::chrono::milliseconds read_timeout) : _read_timeout(read_timeout) {}
    // Bytes of an answer arrived.
    void received(time_point now) {
        _answering = true;
        _last_byte = now;
    }
    // An answer's head ended with this status.
    void head_ended(long status) {
        if ((status >= 100 && status < 200) || (status >= 300 && status < 400)) _answering = false;
    }
    bool stalled(time_point now) const { return _answering && now - _last_byte > _read_timeout; }

  private:
    std::chrono::milliseconds _read_timeout;
    bool _answering = false;
    time_point _last_byte{};
};

}  // namespace sondrik::net
