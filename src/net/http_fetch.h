// HTTP(S) GET of a device's description document with the limits a hostile
// peer calls for: connect, per-read and whole-fetch time-outs, http and https
// only (also on redirects), a bounded number of redirects and a cap on the
// body size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace sondrik::net {

struct FetchLimits {
    std::chrono::milliseconds connect_timeout{1000};
    // No byte for this long fails the transfer (less than one byte a second
    // over that time, as libcurl measures it, in whole seconds).
    std::chrono::seconds read_timeout{1};
    // The whole fetch, redirects included. A description is a few kilobytes
    // that a device on the LAN sends in milliseconds; the rule above already
    // ends a silent server after a second, so this only ends one that keeps
    // sending slowly. 3 s is still ample for a slow device (10 KB at 4 KB/s
    // is 2.5 s) and bounds what such servers cost the admission pool: each
    // holds a thread for 3 s, not until the body cap (hours at 256 B/s).
    std::chrono::milliseconds total_timeout{3000};
    std::size_t max_body = 1024 * 1024;
    long max_redirects = 5;
};

// The body of a successful (2xx) GET, or nothing on any failure.
std::optional<std::string> http_get(const std::string& url, const FetchLimits& limits = {});

}  // namespace sondrik::net
